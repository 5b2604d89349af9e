#pragma once
// The themes and languages every screen is pictured in, with the settings values that choose
// them; shared by the screenshot program and the tour of the real program.

namespace tenrik::test {

struct ShotTheme
{
    const char *name;  // the theme's resource, tk_<name>.rcc
    const char *label; // in picture names: what the player sees (the "night" resource is light)
    int setting;       // Config::Theme
};
struct ShotLanguage
{
    const char *code; // the translation's code
    int setting;      // Config::Lang
};

inline constexpr ShotTheme kShotThemes[] = {{"night", "light", 1}, {"dark", "dark", 2}};
inline constexpr ShotLanguage kShotLanguages[] = {{"zh_CN", 1}, {"en", 2}};

} // namespace tenrik::test
