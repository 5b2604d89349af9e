#pragma once
// The catalogue's own vocabulary as the web service sends it (category names and short names,
// language names, the browse page's order names), translated in the context "TK". The texts
// arrive at run time, so they are listed here for the translation files. Any thread.
#include <QString>

#include <string>
#include <vector>

namespace CatalogueWords {

// Every word, untranslated (UTF-8).
const std::vector<const char *> &all();

// The text shown for a word the service sent: translated in "TK". A category's short name
// ("act") reads as the category's Chinese name ("动作") first, so a Chinese word shows
// whenever no translator is loaded, never the code. Other words are shown as they came when
// no translation has them.
QString display(const std::string &word);

} // namespace CatalogueWords
