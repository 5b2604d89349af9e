#pragma once
// Starting a program with the user's desktop session, in place of a value under the Run key: an
// XDG autostart entry, $XDG_CONFIG_HOME/autostart/<name>.desktop (~/.config when the variable
// is unset or not absolute), which session managers run at log-in. The state read back is what
// the session would do: an entry that is hidden, switched off or names a program that cannot be
// run starts nothing and counts as off. Any thread (calls on one name are not coordinated).
#include <string>

namespace platform {

class Autostart
{
public:
    Autostart() = delete;

    // Where the entry of that name lives; empty when no configuration folder can be found.
    static std::string entryPath(const std::string &name);

    // Writes the entry (atomically, creating the folder) so that the session starts `program`
    // (an absolute path) without arguments. False with the reason in `error`.
    static bool enable(const std::string &name, const std::string &program, std::string &error);
    // Removes the entry; true when no entry is left (also when there was none).
    static bool disable(const std::string &name, std::string &error);
    // True when the entry exists, is not hidden or switched off, and its command's program is
    // an executable file.
    static bool isEnabled(const std::string &name);

    // The Exec value starting `program`: the path quoted and escaped by the desktop-entry rules.
    static std::string execValue(const std::string &program);
    // The program an Exec value starts (its first argument, unquoted and unescaped); empty for a
    // malformed value.
    static std::string execProgram(const std::string &exec);
};

} // namespace platform
