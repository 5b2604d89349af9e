// A Windows program the Wine tests run in the test prefix: it reports what Windows itself makes
// of command lines, registry values and INI files, for the tests to compare with our layers.
// The first argument names the action, the second the file the report goes to (UTF-8; each
// item ended by a NUL). The exit code is the action's result (0: done).
//   args <out>                          working folder, then every argument after <out>
//   cmdline <out>                       GetCommandLineW, then CommandLineToArgvW's list
//   exit <code>                         ends with that code
//   sleep <ms>                          sleeps, then ends with 0
//   acp <out>                           GetACP and GetOEMCP in decimal
//   regset <out> <root> <key> <name> <type> <data> [32|64]
//                                       RegSetValueExW; type sz, expand, multi ('|' separates),
//                                       dword, qword (decimal) or binary (hex digits)
//   regget <out> <root> <key> <name> [32|64]
//                                       the value's type (decimal), then its bytes in hex
//   iniget <out> <file> <section|*> <key|*> <default> <size>
//                                       GetPrivateProfileStringW (* passes NULL): the result,
//                                       then the buffer's first result+2 characters, a NUL
//                                       shown as \0
//   iniset <out> <file> <section> <key|*> <value|*>
//                                       WritePrivateProfileStringW (* passes NULL): 1 or 0
//   inibatch <out> <script>             many INI calls in one run: the script (UTF-8) holds one
//                                       call a line, its fields separated by tabs, "*" for NULL:
//                                         get <file> <section> <key> <default> <size>
//                                         set <file> <section> <key> <value>
//                                         int <file> <section> <key> <default>
//                                       each reports as iniget and iniset do (int: the number)
//   splitlines <out> <file>            CommandLineToArgvW on "probe " + each line of the file
//                                       (UTF-8): per line the argument count, then the arguments
//                                       after the first
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring &w)
{
    if (w.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

class Report
{
public:
    explicit Report(const wchar_t *path) : m_file(_wfopen(path, L"wb")) {}
    ~Report()
    {
        if (m_file)
            std::fclose(m_file);
    }
    bool ok() const { return m_file != nullptr; }
    void item(const std::wstring &text) { itemBytes(utf8(text)); }
    void itemBytes(const std::string &bytes)
    {
        std::fwrite(bytes.data(), 1, bytes.size(), m_file);
        std::fputc('\0', m_file);
    }

private:
    FILE *m_file;
};

HKEY root(const wchar_t *name)
{
    if (!wcscmp(name, L"HKLM"))
        return HKEY_LOCAL_MACHINE;
    if (!wcscmp(name, L"HKCR"))
        return HKEY_CLASSES_ROOT;
    if (!wcscmp(name, L"HKU"))
        return HKEY_USERS;
    return HKEY_CURRENT_USER;
}

REGSAM view(int argc, wchar_t **argv, int index)
{
    if (argc > index && !wcscmp(argv[index], L"32"))
        return KEY_WOW64_32KEY;
    if (argc > index && !wcscmp(argv[index], L"64"))
        return KEY_WOW64_64KEY;
    return 0;
}

int hexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return 0;
}

int regSet(Report &out, int argc, wchar_t **argv)
{
    if (argc < 8)
        return 2;
    const std::wstring type = argv[6];
    const std::wstring data = argv[7];
    std::vector<BYTE> bytes;
    DWORD kind = REG_SZ;
    auto addText = [&](const std::wstring &text) {
        const BYTE *p = reinterpret_cast<const BYTE *>(text.c_str());
        bytes.insert(bytes.end(), p, p + (text.size() + 1) * sizeof(wchar_t));
    };
    if (type == L"sz" || type == L"expand") {
        kind = type == L"sz" ? REG_SZ : REG_EXPAND_SZ;
        addText(data);
    } else if (type == L"multi") {
        kind = REG_MULTI_SZ;
        size_t start = 0;
        for (;;) {
            const size_t bar = data.find(L'|', start);
            addText(data.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start));
            if (bar == std::wstring::npos)
                break;
            start = bar + 1;
        }
        bytes.push_back(0);
        bytes.push_back(0);
    } else if (type == L"dword") {
        kind = REG_DWORD;
        const DWORD v = static_cast<DWORD>(wcstoul(data.c_str(), nullptr, 10));
        bytes.assign(reinterpret_cast<const BYTE *>(&v), reinterpret_cast<const BYTE *>(&v) + 4);
    } else if (type == L"qword") {
        kind = REG_QWORD;
        const unsigned long long v = wcstoull(data.c_str(), nullptr, 10);
        bytes.assign(reinterpret_cast<const BYTE *>(&v), reinterpret_cast<const BYTE *>(&v) + 8);
    } else {
        kind = REG_BINARY;
        for (size_t i = 0; i + 1 < data.size(); i += 2)
            bytes.push_back(static_cast<BYTE>(hexValue(data[i]) * 16 + hexValue(data[i + 1])));
    }
    HKEY key;
    LONG rc = RegCreateKeyExW(root(argv[3]), argv[4], 0, nullptr, 0, KEY_SET_VALUE | view(argc, argv, 8),
                              nullptr, &key, nullptr);
    if (rc == ERROR_SUCCESS) {
        rc = RegSetValueExW(key, argv[5][0] ? argv[5] : nullptr, 0, kind, bytes.data(),
                            static_cast<DWORD>(bytes.size()));
        RegCloseKey(key);
    }
    out.item(std::to_wstring(rc));
    return rc == ERROR_SUCCESS ? 0 : 1;
}

int regGet(Report &out, int argc, wchar_t **argv)
{
    if (argc < 6)
        return 2;
    HKEY key;
    LONG rc = RegOpenKeyExW(root(argv[3]), argv[4], 0, KEY_QUERY_VALUE | view(argc, argv, 6), &key);
    if (rc != ERROR_SUCCESS) {
        out.item(L"error " + std::to_wstring(rc));
        return 1;
    }
    DWORD type = 0, size = 0;
    const wchar_t *name = argv[5][0] ? argv[5] : nullptr;
    rc = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    std::vector<BYTE> data(size);
    if (rc == ERROR_SUCCESS)
        rc = RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) {
        out.item(L"error " + std::to_wstring(rc));
        return 1;
    }
    out.item(std::to_wstring(type));
    std::wstring hex;
    for (DWORD i = 0; i < size; ++i) {
        wchar_t b[3];
        swprintf(b, 3, L"%02x", data[i]);
        hex += b;
    }
    out.item(hex);
    return 0;
}

const wchar_t *orNull(const wchar_t *text)
{
    return wcscmp(text, L"*") ? text : nullptr;
}

int iniGet(Report &out, int argc, wchar_t **argv)
{
    if (argc < 8)
        return 2;
    const DWORD size = static_cast<DWORD>(wcstoul(argv[7], nullptr, 10));
    std::vector<wchar_t> buf(size + 4, L'#');
    const DWORD n = GetPrivateProfileStringW(orNull(argv[4]), orNull(argv[5]), orNull(argv[6]),
                                             size ? buf.data() : nullptr, size, argv[3]);
    out.item(std::to_wstring(n));
    // The buffer's first n+2 characters (lists end in two NULs), NULs shown as "\0".
    std::wstring shown;
    for (size_t i = 0; i < std::min<size_t>(size, n + 2); ++i)
        shown += buf[i] ? std::wstring(1, buf[i]) : std::wstring(L"\\0");
    out.item(shown);
    return 0;
}

int iniSet(Report &out, int argc, wchar_t **argv)
{
    if (argc < 7)
        return 2;
    const BOOL ok = WritePrivateProfileStringW(argv[4], orNull(argv[5]), orNull(argv[6]), argv[3]);
    out.item(ok ? L"1" : L"0");
    return ok ? 0 : 1;
}

std::wstring fromUtf8(const std::string &s)
{
    if (s.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

// The lines of a UTF-8 file; false when it cannot be read.
bool readLines(const wchar_t *path, std::vector<std::string> &lines)
{
    FILE *f = _wfopen(path, L"rb");
    if (!f)
        return false;
    std::string bytes;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.append(chunk, n);
    std::fclose(f);
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        lines.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

int iniBatch(Report &out, const wchar_t *script)
{
    std::vector<std::string> lines;
    if (!readLines(script, lines))
        return 3;
    for (const std::string &line : lines) {
        std::vector<std::wstring> fields;
        size_t p = 0;
        for (;;) {
            const size_t tab = line.find('\t', p);
            if (tab == std::string::npos) {
                fields.push_back(fromUtf8(line.substr(p)));
                break;
            }
            fields.push_back(fromUtf8(line.substr(p, tab - p)));
            p = tab + 1;
        }
        std::vector<wchar_t *> argv{nullptr, nullptr}; // as on the command line: argv[3] is the file
        for (std::wstring &field : fields)
            argv.push_back(field.data());
        const int argc = static_cast<int>(argv.size());
        if (fields[0] == L"get")
            iniGet(out, argc, argv.data());
        else if (fields[0] == L"set")
            iniSet(out, argc, argv.data());
        else if (fields[0] == L"int" && argc >= 7)
            out.item(std::to_wstring(static_cast<int>(
                GetPrivateProfileIntW(orNull(argv[4]), orNull(argv[5]), _wtoi(argv[6]), argv[3]))));
        else
            out.item(L"bad call");
    }
    return 0;
}

int splitLines(Report &out, const wchar_t *file)
{
    std::vector<std::string> lines;
    if (!readLines(file, lines))
        return 3;
    for (const std::string &text : lines) {
        const std::wstring line = L"probe " + fromUtf8(text);
        int count = 0;
        wchar_t **list = CommandLineToArgvW(line.c_str(), &count);
        out.item(std::to_wstring(count));
        for (int i = 1; list && i < count; ++i)
            out.item(list[i]);
        LocalFree(list);
    }
    return 0;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc < 2)
        return 0;
    const std::wstring action = argv[1];
    if (action == L"exit")
        return argc > 2 ? _wtoi(argv[2]) : 0;
    if (action == L"sleep") {
        Sleep(static_cast<DWORD>(argc > 2 ? _wtoi(argv[2]) : 30000));
        return 0;
    }
    if (argc < 3)
        return 2;
    Report out(argv[2]);
    if (!out.ok())
        return 3;
    if (action == L"args") {
        wchar_t cwd[MAX_PATH * 4] = {};
        GetCurrentDirectoryW(MAX_PATH * 4, cwd);
        out.item(cwd);
        for (int i = 3; i < argc; ++i)
            out.item(argv[i]);
        return 0;
    }
    if (action == L"cmdline") {
        out.item(GetCommandLineW());
        int n = 0;
        wchar_t **list = CommandLineToArgvW(GetCommandLineW(), &n);
        for (int i = 0; list && i < n; ++i)
            out.item(list[i]);
        LocalFree(list);
        return 0;
    }
    if (action == L"acp") {
        out.item(std::to_wstring(GetACP()));
        out.item(std::to_wstring(GetOEMCP()));
        return 0;
    }
    if (action == L"regset")
        return regSet(out, argc, argv);
    if (action == L"regget")
        return regGet(out, argc, argv);
    if (action == L"iniget")
        return iniGet(out, argc, argv);
    if (action == L"iniset")
        return iniSet(out, argc, argv);
    if (action == L"inibatch")
        return argc > 3 ? iniBatch(out, argv[3]) : 2;
    if (action == L"splitlines")
        return argc > 3 ? splitLines(out, argv[3]) : 2;
    return 2;
}
