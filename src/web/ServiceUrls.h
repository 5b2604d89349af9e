#pragma once
// Base URLs of the maker's web services (scheme, host, optional port, no trailing slash).
// Each keeps its default unless the environment variable of the same name with the prefix
// TENRIK_ (TENRIK_UPDATE_URL, TENRIK_CLIENT_URL, TENRIK_PC_URL, TENRIK_IMG_URL, TENRIK_FAQ_URL)
// overrides it; the environment is read once, before main. Read from any thread afterwards;
// only test set-up assigns them, and only before any request starts.
#include <string>

extern std::string UPDATE_URL; // the version check
extern std::string CLIENT_URL; // the catalogue: every "/clientapi/" request
extern std::string PC_URL;     // data and uploads: every GET, uploads and feedback
extern std::string IMG_URL;    // pictures; screens prefix it to relative catalogue paths
extern std::string FAQ_URL;    // the help pages opened in the browser (tutorials, questions)
