#pragma once
// The catalogue's own vocabulary as the web service sends it (category names and short names,
// language names, the browse page's order names), translated in the context "TK". The texts
// arrive at run time, so they are listed here for the translation files. Any thread.
#include <vector>

namespace CatalogueWords {

// Every word, untranslated (UTF-8).
const std::vector<const char *> &all();

} // namespace CatalogueWords
