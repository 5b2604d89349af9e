/*
 * Reads and writes the XDG autostart desktop entry for a program. entryPath finds the file under
 * the folder configHome picks, and enable writes a fixed entry whose Exec line comes from
 * execValue. isEnabled parses the [Desktop Entry] group back and uses execProgram, which undoes
 * execValue's quoting and escaping, to check that the program the entry starts is an executable
 * regular file.
 */
#include "platform/Autostart.h"

#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

std::string configHome()
{
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    // The XDG base-directory rules say a relative value is to be ignored.
    if (xdg && xdg[0] == '/')
        return xdg;
    // Falls back to ~/.config only when HOME is absolute; otherwise the result is empty, so enable
    // fails, disable succeeds and isEnabled is false.
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.config";
    return {};
}

std::string trimmed(const std::string &s)
{
    // Strips blanks, tabs and carriage returns at both ends, so CRLF files parse like LF ones;
    // all-blank input gives an empty string.
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// A desktop-entry string value with its escapes (\s \n \t \r \\) resolved.
std::string unescapeValue(const std::string &v)
{
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        // A backslash as the last character has nothing to escape and is kept; any escaped
        // character other than s, n, t and r stands for itself, so an escaped backslash gives one
        // backslash.
        if (v[i] != '\\' || i + 1 == v.size()) {
            out.push_back(v[i]);
            continue;
        }
        const char c = v[++i];
        out.push_back(c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c);
    }
    return out;
}

} // namespace

std::string Autostart::entryPath(const std::string &name)
{
    const std::string base = configHome();
    return base.empty() ? std::string() : base + "/autostart/" + name + ".desktop";
}

std::string Autostart::execValue(const std::string &program)
{
    // Quoted argument: ", `, $ and \ take a backslash; then the string value's own escaping
    // doubles every backslash, and % is doubled for the field codes.
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted.push_back('\\');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    // Example: /x$y/a%b becomes "/x\$y/a%b" after quoting and "/x\\$y/a%%b" as the stored value.
    std::string value;
    for (char c : quoted) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '%')
            value += "%%";
        else
            value.push_back(c);
    }
    return value;
}

std::string Autostart::execProgram(const std::string &exec)
{
    // The steps run in the reverse order of execValue: string escapes first, then the quoted
    // argument's backslashes, then %% back to %. The stored value "/x\\$y/a%%b" returns /x$y/a%b.
    const std::string v = unescapeValue(trimmed(exec));
    std::string out;
    size_t i = 0;
    if (!v.empty() && v[0] == '"') {
        for (i = 1; i < v.size() && v[i] != '"'; ++i) {
            if (v[i] == '\\' && i + 1 < v.size())
                ++i;
            out.push_back(v[i]);
        }
        if (i >= v.size())
            return {}; // unterminated quote
    } else {
        // Unquoted: the first argument ends at the first blank or tab.
        for (; i < v.size() && v[i] != ' ' && v[i] != '\t'; ++i)
            out.push_back(v[i]);
    }
    std::string program;
    for (size_t k = 0; k < out.size(); ++k) {
        if (out[k] == '%' && k + 1 < out.size() && out[k + 1] == '%')
            ++k;
        program.push_back(out[k]);
    }
    return program;
}

bool Autostart::enable(const std::string &name, const std::string &program, std::string &error)
{
    const std::string path = entryPath(name);
    if (path.empty()) {
        error = "no configuration folder (HOME and XDG_CONFIG_HOME unset)";
        return false;
    }
    if (program.empty() || program[0] != '/') {
        error = "not an absolute program path: " + program;
        return false;
    }
    std::error_code ec;
    // Creates the autostart folder and any missing parents; a folder that already exists is no
    // error.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    const std::string entry = "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=" + name + "\n"
                              "Exec=" + execValue(program) + "\n"
                              "Terminal=false\n"
                              "X-GNOME-Autostart-enabled=true\n";
    if (!writeWholeFile(path, entry)) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool Autostart::disable(const std::string &name, std::string &error)
{
    const std::string path = entryPath(name);
    if (path.empty())
        return true;
    bool ok = true;
    // removeEntry reports failure text through the callback. Either that text or a Failed result
    // makes the call false.
    const RemoveResult r = removeEntry(path, [&](const std::string &text) {
        error = text;
        ok = false;
    });
    return r != RemoveResult::Failed && ok;
}

bool Autostart::isEnabled(const std::string &name)
{
    std::string bytes;
    const std::string path = entryPath(name);
    if (path.empty() || !readWholeFile(path, bytes))
        return false;
    // Only keys inside the [Desktop Entry] group count: any other group header switches reading
    // off until that group appears again. The last Exec line wins.
    bool inMain = false;
    std::string exec;
    bool hidden = false;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        const std::string line = trimmed(bytes.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            inMain = line == "[Desktop Entry]";
            continue;
        }
        const size_t eq = line.find('=');
        if (!inMain || eq == std::string::npos)
            continue;
        const std::string key = trimmed(line.substr(0, eq));
        const std::string value = trimmed(line.substr(eq + 1));
        // Hidden=true or X-GNOME-Autostart-enabled=false makes the session skip the entry, so
        // either one reads as off whatever Exec says.
        if (key == "Exec")
            exec = value;
        else if (key == "Hidden" && value == "true")
            hidden = true;
        else if (key == "X-GNOME-Autostart-enabled" && value == "false")
            hidden = true;
    }
    if (hidden)
        return false;
    // A missing Exec line gives an empty program and false. stat follows symlinks, so a link to an
    // executable regular file counts.
    const std::string program = execProgram(exec);
    struct stat st {};
    return !program.empty() && stat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode)
           && access(program.c_str(), X_OK) == 0;
}

} // namespace platform
