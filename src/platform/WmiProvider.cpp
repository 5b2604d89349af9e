/*
 * Answers WQL queries for a small set of hardware classes by reading files under a configurable
 * root (sysfs, /proc, /etc and the pci.ids database) or by calling a source registered for the
 * class. execQuery runs the text through Lexer and Query to get a property list, a class name and
 * an optional condition tree. It then takes a registered ClassSource before the built-in row
 * builders, keeps the rows the condition accepts and copies out only the requested properties. The
 * root and the class table are shared state behind g_mutex, and the builders reach the root
 * through root() on every path they build. Unreadable or blank files become null values, not
 * errors.
 */
#include "platform/WmiProvider.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "platform/JoystickList.h"
#include "platform/TextConversion.h"

namespace platform {
namespace {

// TENRIK_WMI_ROOT gives a whole program another root (a test seam: the start-up tests give the
// program a machine identity of its own).
std::string initialRoot()
{
    // An unset and an empty variable both leave the root at "/".
    const char *root = std::getenv("TENRIK_WMI_ROOT");
    return root && *root ? std::string(root) : std::string("/");
}

// Guards g_root and g_classes. It is held only while copying or looking up, never while a row
// source runs, so a source may call root() without locking itself out.
std::mutex g_mutex;
// Set during static initialisation, so the environment is read once at load; setRoot replaces it
// later.
std::string g_root = initialRoot();
// Keys are folded by lower(), so registering "Win32_Foo" and "win32_foo" names one entry, and the
// later call replaces the earlier.
std::map<std::wstring, WmiProvider::ClassSource> g_classes; // by lower-case name

// Folds through Qt's Unicode case rules, so non-ASCII letters fold as well as ASCII ones.
std::wstring lower(const std::wstring &s)
{
    return TextConversion::fromWide(s).toLower().toStdWString();
}

bool equalNoCase(const std::wstring &a, const std::wstring &b)
{
    return TextConversion::fromWide(a).compare(TextConversion::fromWide(b), Qt::CaseInsensitive) == 0;
}

// Trailing slashes on the root are dropped before joining: root "/tmp/r//" with "etc/x" gives
// "/tmp/r/etc/x", and root "/" gives "/etc/x". Callers pass relative paths without a leading
// slash.
std::string rootPath(const std::string &relative)
{
    std::string root = WmiProvider::root();
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root == "/" ? "/" + relative : root + "/" + relative;
}

// A sysfs-style text file without its final line end; false when it cannot be read.
bool readText(const std::string &path, std::string &out)
{
    // O_CLOEXEC keeps the descriptor from being inherited across exec.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    out.clear();
    char buf[4096];
    ssize_t n;
    // Loops until read returns 0 at end of file or -1 on error, so content that arrives in several
    // reads is joined.
    while ((n = read(fd, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(fd);
    // An error part-way reports failure, although out already holds the bytes read so far.
    if (n < 0)
        return false;
    // Strips every trailing newline, carriage return and NUL, so "ABC\n\0" becomes "ABC".
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '\0'))
        out.pop_back();
    return true;
}

// A file that exists but is blank yields null, the same as one that cannot be read.
WmiValue textOrNull(const std::string &path)
{
    std::string text;
    if (readText(path, text) && !text.empty())
        return TextConversion::wide(text);
    return std::monostate{};
}

bool isNull(const WmiValue &v)
{
    return std::holds_alternative<std::monostate>(v);
}

// Prefers /etc/machine-id and falls back to the D-Bus copy when the first is unreadable or empty.
// It keeps only hex digits and returns empty unless at least 16 remain.
std::string machineId()
{
    std::string id;
    if (!readText(rootPath("etc/machine-id"), id) || id.empty())
        readText(rootPath("var/lib/dbus/machine-id"), id);
    std::string out;
    for (char c : id)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            out.push_back(c);
    return out.size() >= 16 ? out : std::string();
}

std::string upper(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// One Win32_BIOS row. Its serial falls back to the machine id when the DMI serial is null, and
// Version copies SMBIOSBIOSVersion, null included.
std::vector<WmiRow> biosRows()
{
    WmiRow row;
    row[L"SerialNumber"] = textOrNull(rootPath("sys/class/dmi/id/product_serial"));
    if (isNull(row[L"SerialNumber"])) {
        const std::string id = machineId();
        if (!id.empty())
            row[L"SerialNumber"] = TextConversion::wide(id);
    }
    row[L"Manufacturer"] = textOrNull(rootPath("sys/class/dmi/id/bios_vendor"));
    row[L"SMBIOSBIOSVersion"] = textOrNull(rootPath("sys/class/dmi/id/bios_version"));
    row[L"Version"] = row[L"SMBIOSBIOSVersion"];
    return {row};
}

// Prefix match on /sys/block names: "loop0" and "dm-3" are skipped, while "sda" and "nvme0n1" are
// kept.
bool isPhysicalDisk(const std::string &name)
{
    static const char *const skipped[] = {"loop", "ram", "zram", "dm-", "md", "sr", "fd", "nbd", "zd"};
    for (const char *prefix : skipped)
        if (name.rfind(prefix, 0) == 0)
            return false;
    return true;
}

std::vector<WmiRow> diskRows()
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(rootPath("sys/block").c_str())) {
        while (dirent *e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != ".." && isPhysicalDisk(name))
                names.push_back(name);
        }
        closedir(dir);
    }
    // Sorting fixes Index and PHYSICALDRIVEn to name order, so "nvme0n1" becomes drive 0 ahead of
    // "sda".
    std::sort(names.begin(), names.end());
    // machineId is either empty or at least 16 digits, so substr(8) below cannot throw. For
    // "0123456789abcdef" the fallback is "89abcdef01234567".
    const std::string id = machineId();
    // The machine id, rotated, in place of a serial number the disk does not report.
    const std::string fallback = id.empty() ? std::string() : id.substr(8) + id.substr(0, 8);
    std::vector<WmiRow> rows;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string base = rootPath("sys/block/" + names[i]);
        WmiRow row;
        row[L"Index"] = static_cast<int64_t>(i);
        row[L"DeviceID"] = TextConversion::wide("\\\\.\\PHYSICALDRIVE" + std::to_string(i));
        row[L"Name"] = row[L"DeviceID"];
        row[L"Model"] = textOrNull(base + "/device/model");
        std::string serial;
        // The first non-empty file wins. The clear stops a failed or blank attempt from leaving
        // text that the empty check would accept.
        for (const char *file : {"/device/serial", "/serial", "/device/wwid"}) {
            if (readText(base + file, serial) && !serial.empty())
                break;
            serial.clear();
        }
        // Only the first disk borrows the fallback, so two disks without serials never share one.
        if (serial.empty() && i == 0)
            serial = fallback;
        row[L"SerialNumber"] = serial.empty() ? WmiValue{} : WmiValue{TextConversion::wide(serial)};
        std::string sectors;
        if (readText(base + "/size", sectors) && !sectors.empty())
            row[L"Size"] = static_cast<int64_t>(std::strtoll(sectors.c_str(), nullptr, 10)) * 512;
        rows.push_back(std::move(row));
    }
    if (rows.empty() && !fallback.empty()) {
        // No block device is visible (a container): one stand-in disk keeps the identity stable.
        WmiRow row;
        row[L"Index"] = static_cast<int64_t>(0);
        row[L"DeviceID"] = std::wstring(L"\\\\.\\PHYSICALDRIVE0");
        row[L"Name"] = row[L"DeviceID"];
        row[L"Model"] = std::monostate{};
        row[L"SerialNumber"] = TextConversion::wide(fallback);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Trims spaces and tabs only: "  a b\t" gives "a b", and an all-blank string gives "".
std::string trimmed(const std::string &s)
{
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Splits /proc/cpuinfo into blank-line-separated blocks, one per logical processor, and keys each
// block's fields by trimmed name.
std::vector<WmiRow> processorRows()
{
    std::string cpuinfo;
    readText(rootPath("proc/cpuinfo"), cpuinfo);
    // One instance per physical package; the fields of its first logical processor.
    std::map<std::string, std::map<std::string, std::string>> packages;
    std::map<std::string, std::string> current;
    // Keeps only the first block seen for each physical id. Blocks without a "physical id" field
    // all fall under "0" and so produce one row.
    auto flush = [&] {
        if (current.empty())
            return;
        const std::string id = current.count("physical id") ? current["physical id"] : "0";
        if (!packages.count(id))
            packages[id] = current;
        current.clear();
    };
    size_t start = 0;
    // Uses <= so that a last line without a newline is still read. When the text ends in "\n", or
    // is empty, the final pass sees an empty line and flushes; start then passes size and the loop
    // ends.
    while (start <= cpuinfo.size()) {
        size_t end = cpuinfo.find('\n', start);
        if (end == std::string::npos)
            end = cpuinfo.size();
        const std::string line = cpuinfo.substr(start, end - start);
        start = end + 1;
        if (trimmed(line).empty()) {
            flush();
            continue;
        }
        const size_t colon = line.find(':');
        if (colon != std::string::npos)
            current.emplace(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    }
    flush();
    const std::wstring processorId = WmiProvider::cpuidProcessorId();
    // With neither cpuinfo nor cpuid there are no rows at all, rather than one row of nulls.
    if (packages.empty() && processorId.empty())
        return {};
    // With cpuid alone, one row has only DeviceID and ProcessorId filled.
    if (packages.empty())
        packages["0"] = {};
    std::vector<WmiRow> rows;
    int index = 0;
    for (auto &[id, fields] : packages) {
        WmiRow row;
        // Numbered in the map's string order of physical ids, so package "10" becomes CPU1 ahead
        // of "2".
        row[L"DeviceID"] = TextConversion::wide("CPU" + std::to_string(index++));
        auto text = [&](const char *key) -> WmiValue {
            auto it = fields.find(key);
            if (it == fields.end() || it->second.empty())
                return std::monostate{};
            return TextConversion::wide(it->second);
        };
        // Requires a leading digit and parses up to the first non-digit: "4" gives 4, while "" or
        // a missing key gives null.
        auto number = [&](const char *key) -> WmiValue {
            auto it = fields.find(key);
            if (it == fields.end() || it->second.empty()
                || !std::isdigit(static_cast<unsigned char>(it->second[0])))
                return std::monostate{};
            return static_cast<int64_t>(std::strtoll(it->second.c_str(), nullptr, 10));
        };
        row[L"Name"] = text("model name");
        row[L"Manufacturer"] = text("vendor_id");
        row[L"NumberOfCores"] = number("cpu cores");
        row[L"NumberOfLogicalProcessors"] = number("siblings");
        // The same cpuid value goes on every package's row, because it is read from the processor
        // this call runs on.
        row[L"ProcessorId"] = processorId.empty() ? WmiValue{} : WmiValue{processorId};
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<WmiRow> productRows()
{
    WmiRow row;
    // A DMI UUID is upper-cased. Otherwise the machine id is formatted as a UUID, and with fewer
    // than 32 digits the UUID stays null.
    WmiValue uuid = textOrNull(rootPath("sys/class/dmi/id/product_uuid"));
    if (const std::wstring *text = std::get_if<std::wstring>(&uuid)) {
        uuid = TextConversion::fromWide(*text).toUpper().toStdWString();
    } else {
        const std::string id = upper(machineId());
        // "0123456789ABCDEF0123456789ABCDEF" becomes "01234567-89AB-CDEF-0123-456789ABCDEF".
        if (id.size() >= 32)
            uuid = TextConversion::wide(id.substr(0, 8) + "-" + id.substr(8, 4) + "-" + id.substr(12, 4) + "-"
                        + id.substr(16, 4) + "-" + id.substr(20, 12));
    }
    row[L"UUID"] = uuid;
    row[L"Name"] = textOrNull(rootPath("sys/class/dmi/id/product_name"));
    row[L"Vendor"] = textOrNull(rootPath("sys/class/dmi/id/sys_vendor"));
    row[L"IdentifyingNumber"] = textOrNull(rootPath("sys/class/dmi/id/product_serial"));
    return {row};
}

// One HIDClass row per device JoystickList::attached() reports. The running n makes the last field
// of each DeviceID differ within one call.
std::vector<WmiRow> pnpRows()
{
    std::vector<WmiRow> rows;
    int n = 0;
    for (const JoystickDevice &d : JoystickList::attached()) {
        // snprintf truncates, rather than overruns, if the formatted id ever exceeds the buffer.
        char id[96];
        // "IG_" marks the pads that are read as XInput controllers.
        std::snprintf(id, sizeof id, "HID\\VID_%04X&PID_%04X%s\\7&%08X&0&%04X", d.vendor, d.product,
                      d.gameController ? "&IG_00" : "", d.instanceGuid.Data1, n++);
        WmiRow row;
        row[L"DeviceID"] = TextConversion::wide(id);
        row[L"PNPDeviceID"] = row[L"DeviceID"];
        row[L"Name"] = TextConversion::wide(d.name);
        row[L"Description"] = TextConversion::wide(d.name);
        row[L"PNPClass"] = std::wstring(L"HIDClass");
        rows.push_back(std::move(row));
    }
    return rows;
}

// The names of a PCI vendor and device in the pci.ids database (Debian's "pci.ids"); empty
// where the database or the entry is missing.
void pciNames(const std::string &vendor, const std::string &device, std::string &vendorName,
              std::string &deviceName)
{
    std::string db;
    // Tries the misc path first and then the hwdata path; with neither, both names stay empty.
    if (!readText(rootPath("usr/share/misc/pci.ids"), db) && !readText(rootPath("usr/share/hwdata/pci.ids"), db))
        return;
    bool inVendor = false;
    size_t start = 0;
    // In pci.ids, vendor lines start with four hex digits, device lines with one tab and subsystem
    // lines with two. The scan finds the vendor line, then its device, and stops at the next
    // vendor line.
    while (start < db.size()) {
        size_t end = db.find('\n', start);
        if (end == std::string::npos)
            end = db.size();
        const std::string line = db.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] != '\t') {
            if (inVendor || line.rfind("C ", 0) == 0)
                return; // the vendor's block ended, or the class section began
            // The vendor argument must already be four upper-case digits, as pciId makes it. The
            // size check requires a name after the id.
            if (line.size() > 6 && upper(line.substr(0, 4)) == vendor) {
                inVendor = true;
                vendorName = trimmed(line.substr(4));
            }
            continue;
        }
        // The line[1] test skips subsystem lines, so "\t\t10de 1234 name" is never taken for a
        // device.
        if (inVendor && line.size() > 7 && line[1] != '\t' && upper(line.substr(1, 4)) == device) {
            deviceName = trimmed(line.substr(5));
            return;
        }
    }
}

// The part in square brackets, which pci.ids uses for the marketing name
// ("GP106 [GeForce GTX 1060 6GB]"); the whole text when there is none.
std::string bracketed(const std::string &text)
{
    // Uses the last brackets in the text. close < open + 2 rejects an empty "[]" and a ']' that
    // comes before '['.
    const size_t open = text.rfind('[');
    const size_t close = text.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close < open + 2)
        return text;
    return text.substr(open + 1, close - open - 1);
}

// "0x10de" to "10DE".
std::string pciId(const std::string &text)
{
    // Pads to at least four digits and never cuts: "0x030000" gives "030000", and "0x3" gives
    // "0003".
    std::string id = upper(trimmed(text));
    if (id.rfind("0X", 0) == 0)
        id = id.substr(2);
    while (id.size() < 4)
        id.insert(id.begin(), '0');
    return id;
}

// Display controllers (PCI class 0x03) in bus order, named as Windows names adapters:
// vendor, then the product ("NVIDIA GeForce GTX 1060 6GB").
std::vector<WmiRow> videoControllerRows()
{
    std::vector<std::string> entries;
    const std::string base = rootPath("sys/bus/pci/devices");
    if (DIR *dir = opendir(base.c_str())) {
        while (dirent *e = readdir(dir))
            if (e->d_name[0] != '.')
                entries.emplace_back(e->d_name);
        closedir(dir);
    }
    std::sort(entries.begin(), entries.end());
    std::vector<WmiRow> rows;
    for (const std::string &entry : entries) {
        const std::string path = base + "/" + entry;
        std::string cls;
        // The class is 24 bits, so the six-digit check together with the "03" prefix selects base
        // class 3 only.
        if (!readText(path + "/class", cls) || pciId(cls).rfind("03", 0) != 0 || pciId(cls).size() != 6)
            continue;
        std::string vendorText;
        std::string deviceText;
        readText(path + "/vendor", vendorText);
        readText(path + "/device", deviceText);
        const std::string vendor = pciId(vendorText);
        const std::string device = pciId(deviceText);
        std::string vendorName;
        std::string deviceName;
        pciNames(vendor, device, vendorName, deviceName);
        std::string name;
        if (!deviceName.empty()) {
            // "Advanced Micro Devices, Inc. [AMD/ATI]" is "AMD/ATI"; "NVIDIA Corporation" "NVIDIA".
            std::string shortVendor = bracketed(vendorName);
            if (shortVendor == vendorName)
                shortVendor = vendorName.substr(0, vendorName.find(' '));
            name = shortVendor.empty() ? bracketed(deviceName) : shortVendor + " " + bracketed(deviceName);
        } else {
            // Without a device name the ids stay visible, as in "Display Adapter [10DE:1C03]" when
            // the database is missing.
            name = (vendorName.empty() ? std::string("Display Adapter") : vendorName) + " [" + vendor + ":" + device + "]";
        }
        std::string driver;
        char link[4096];
        // readlink does not add a terminator, so one byte is kept free for it. The last path
        // component names the driver: "../../../bus/pci/drivers/nvidia" gives "nvidia".
        const ssize_t n = readlink((path + "/driver").c_str(), link, sizeof link - 1);
        if (n > 0) {
            link[n] = '\0';
            driver = link;
            driver = driver.substr(driver.find_last_of('/') + 1);
        }
        WmiRow row;
        // Counted among display controllers only, from 1, so the first is "VideoController1".
        row[L"DeviceID"] = TextConversion::wide("VideoController" + std::to_string(rows.size() + 1));
        row[L"PNPDeviceID"] = TextConversion::wide("PCI\\VEN_" + vendor + "&DEV_" + device + "\\" + upper(entry));
        row[L"Name"] = TextConversion::wide(name);
        row[L"Caption"] = row[L"Name"];
        row[L"Description"] = row[L"Name"];
        row[L"AdapterCompatibility"] = vendorName.empty() ? WmiValue{} : WmiValue{TextConversion::wide(vendorName)};
        row[L"VideoProcessor"] = deviceName.empty() ? WmiValue{} : WmiValue{TextConversion::wide(deviceName)};
        row[L"InstalledDisplayDrivers"] = driver.empty() ? WmiValue{} : WmiValue{TextConversion::wide(driver)};
        rows.push_back(std::move(row));
    }
    return rows;
}

// --- WQL -------------------------------------------------------------------------------------

struct Token
{
    // End is the default kind, so the empty token next() returns at end of input is End.
    enum Kind { Ident, Number, String, Symbol, End } kind = End;
    std::wstring text;
};

class Lexer
{
public:
    // Keeps only a reference, so the text must outlive the lexer. execQuery's wql does outlive its
    // Query.
    explicit Lexer(const std::wstring &s) : m_s(s) {}
    Token next()
    {
        while (m_i < m_s.size() && std::iswspace(m_s[m_i]))
            ++m_i;
        Token t;
        if (m_i >= m_s.size())
            return t;
        const wchar_t c = m_s[m_i];
        if (std::iswalpha(c) || c == L'_') {
            t.kind = Token::Ident;
            while (m_i < m_s.size() && (std::iswalnum(m_s[m_i]) || m_s[m_i] == L'_'))
                t.text.push_back(m_s[m_i++]);
        } else if (std::iswdigit(c) || (c == L'-' && m_i + 1 < m_s.size() && std::iswdigit(m_s[m_i + 1]))) {
            t.kind = Token::Number;
            t.text.push_back(m_s[m_i++]);
            while (m_i < m_s.size() && std::iswdigit(m_s[m_i]))
                t.text.push_back(m_s[m_i++]);
        } else if (c == L'\'' || c == L'"') {
            t.kind = Token::String;
            ++m_i;
            bool closed = false;
            while (m_i < m_s.size()) {
                wchar_t ch = m_s[m_i++];
                if (ch == L'\\' && m_i < m_s.size()) {
                    t.text.push_back(m_s[m_i++]);
                    continue;
                }
                if (ch == c) {
                    closed = true;
                    break;
                }
                t.text.push_back(ch);
            }
            if (!closed)
                throw std::invalid_argument("unterminated string");
        } else {
            // Builds the two-character operators !=, <=, >= and <>; anything else is one
            // character, which parsePrimary may then reject.
            t.kind = Token::Symbol;
            t.text.push_back(m_s[m_i++]);
            if ((c == L'!' || c == L'<' || c == L'>') && m_i < m_s.size()
                && (m_s[m_i] == L'=' || (c == L'<' && m_s[m_i] == L'>')))
                t.text.push_back(m_s[m_i++]);
        }
        return t;
    }

private:
    const std::wstring &m_s;
    size_t m_i = 0;
};

// Case-sensitive LIKE matching, so callers fold case first. '%' tries every split of the remaining
// text, '_' matches any one character, and "[abc]" matches one listed character, with no ranges.
// The whole text must be used: "s_%" matches "sda" but not "s".
bool likeMatch(const std::wstring &text, size_t ti, const std::wstring &pat, size_t pi)
{
    while (pi < pat.size()) {
        const wchar_t p = pat[pi];
        if (p == L'%') {
            for (size_t k = ti; k <= text.size(); ++k)
                if (likeMatch(text, k, pat, pi + 1))
                    return true;
            return false;
        }
        if (ti >= text.size())
            return false;
        if (p == L'[') {
            const size_t close = pat.find(L']', pi + 1);
            // A '[' with no closing ']' makes the pattern match nothing.
            if (close == std::wstring::npos)
                return false;
            const std::wstring set = pat.substr(pi + 1, close - pi - 1);
            if (set.find(text[ti]) == std::wstring::npos)
                return false;
            pi = close + 1;
            ++ti;
            continue;
        }
        if (p != L'_' && p != text[ti])
            return false;
        ++pi;
        ++ti;
    }
    return ti == text.size();
}

class Query
{
public:
    // Reads the first token at once, so parseHead starts on it.
    explicit Query(const std::wstring &wql) : m_lexer(wql) { advance(); }

    std::vector<std::wstring> properties; // empty: all
    std::wstring className;

    // Accepts "SELECT *" or a comma-separated property list, then "FROM class", then either WHERE
    // or the end of the text; anything else throws invalid_argument.
    void parseHead()
    {
        expectKeyword(L"SELECT");
        if (m_tok.kind == Token::Symbol && m_tok.text == L"*") {
            advance();
        } else {
            for (;;) {
                if (m_tok.kind != Token::Ident)
                    throw std::invalid_argument("property expected");
                properties.push_back(m_tok.text);
                advance();
                if (m_tok.kind == Token::Symbol && m_tok.text == L",") {
                    advance();
                    continue;
                }
                break;
            }
        }
        expectKeyword(L"FROM");
        if (m_tok.kind != Token::Ident)
            throw std::invalid_argument("class expected");
        className = m_tok.text;
        advance();
        if (isKeyword(L"WHERE")) {
            advance();
            m_hasWhere = true;
        } else if (m_tok.kind != Token::End) {
            throw std::invalid_argument("unexpected text");
        }
    }

    bool hasWhere() const { return m_hasWhere; }

    // The condition as a small tree, built once and evaluated against each instance.
    struct Node
    {
        enum Kind { And, Or, Cmp } kind = Cmp;
        std::unique_ptr<Node> left, right;
        std::wstring property, op;
        Token literal;
    };
    // OR binds loosest and AND tighter, both from the left: "a=1 OR b=2 AND c=3" parses as a=1 OR
    // (b=2 AND c=3).
    std::unique_ptr<Node> parseCondition()
    {
        auto node = parseAnd();
        while (isKeyword(L"OR")) {
            advance();
            auto n = std::make_unique<Node>();
            n->kind = Node::Or;
            n->left = std::move(node);
            n->right = parseAnd();
            node = std::move(n);
        }
        return node;
    }
    void expectEnd()
    {
        if (m_tok.kind != Token::End)
            throw std::invalid_argument("unexpected text");
    }

    // Finds the property ignoring case. A missing or null property makes the comparison false
    // under every operator, != included.
    static bool eval(const Node &n, const WmiRow &row)
    {
        if (n.kind == Node::And)
            return eval(*n.left, row) && eval(*n.right, row);
        if (n.kind == Node::Or)
            return eval(*n.left, row) || eval(*n.right, row);
        const WmiValue *value = nullptr;
        for (const auto &[name, v] : row)
            if (equalNoCase(name, n.property)) {
                value = &v;
                break;
            }
        if (!value || isNull(*value))
            return false;
        int cmp;
        // Strings compare ignoring case. LIKE lower-cases both sides first, and a numeric literal
        // is compared as text, so "9" > 10 is true.
        if (const std::wstring *text = std::get_if<std::wstring>(value)) {
            if (equalNoCase(n.op, L"LIKE"))
                return likeMatch(lower(*text), 0, lower(n.literal.text), 0);
            cmp = TextConversion::fromWide(*text).compare(TextConversion::fromWide(n.literal.text),
                                                         Qt::CaseInsensitive);
        } else if (const int64_t *num = std::get_if<int64_t>(value)) {
            // An integer property against a string or TRUE/FALSE literal is always false.
            if (n.literal.kind != Token::Number)
                return false;
            const int64_t lit = std::wcstoll(n.literal.text.c_str(), nullptr, 10);
            cmp = *num < lit ? -1 : (*num > lit ? 1 : 0);
        } else {
            // The remaining alternative is bool. The literal counts as true for TRUE in any case
            // or for "1", and a mismatch compares as greater.
            const bool b = std::get<bool>(*value);
            const bool lit = equalNoCase(n.literal.text, L"TRUE") || n.literal.text == L"1";
            cmp = b == lit ? 0 : 1;
        }
        // LIKE on a number or bool reaches none of these tests and ends false.
        if (n.op == L"=")
            return cmp == 0;
        if (n.op == L"!=" || n.op == L"<>")
            return cmp != 0;
        if (n.op == L"<")
            return cmp < 0;
        if (n.op == L">")
            return cmp > 0;
        if (n.op == L"<=")
            return cmp <= 0;
        if (n.op == L">=")
            return cmp >= 0;
        return false;
    }

private:
    std::unique_ptr<Node> parseAnd()
    {
        auto node = parsePrimary();
        while (isKeyword(L"AND")) {
            advance();
            auto n = std::make_unique<Node>();
            n->kind = Node::And;
            n->left = std::move(node);
            n->right = parsePrimary();
            node = std::move(n);
        }
        return node;
    }
    // Either a parenthesised condition or one comparison of a property, an operator and a string,
    // a number, TRUE or FALSE.
    std::unique_ptr<Node> parsePrimary()
    {
        if (m_tok.kind == Token::Symbol && m_tok.text == L"(") {
            advance();
            auto node = parseCondition();
            if (!(m_tok.kind == Token::Symbol && m_tok.text == L")"))
                throw std::invalid_argument("')' expected");
            advance();
            return node;
        }
        if (m_tok.kind != Token::Ident)
            throw std::invalid_argument("property expected");
        auto n = std::make_unique<Node>();
        n->property = m_tok.text;
        advance();
        if (isKeyword(L"LIKE")) {
            n->op = L"LIKE";
        } else if (m_tok.kind == Token::Symbol
                   && (m_tok.text == L"=" || m_tok.text == L"!=" || m_tok.text == L"<>"
                       || m_tok.text == L"<" || m_tok.text == L">" || m_tok.text == L"<="
                       || m_tok.text == L">=")) {
            n->op = m_tok.text;
        } else {
            throw std::invalid_argument("operator expected");
        }
        advance();
        if (m_tok.kind != Token::String && m_tok.kind != Token::Number
            && !(m_tok.kind == Token::Ident
                 && (equalNoCase(m_tok.text, L"TRUE") || equalNoCase(m_tok.text, L"FALSE"))))
            throw std::invalid_argument("value expected");
        n->literal = m_tok;
        advance();
        return n;
    }
    bool isKeyword(const wchar_t *word) const
    {
        return m_tok.kind == Token::Ident && equalNoCase(m_tok.text, word);
    }
    void expectKeyword(const wchar_t *word)
    {
        if (!isKeyword(word))
            throw std::invalid_argument("keyword expected");
        advance();
    }
    void advance() { m_tok = m_lexer.next(); }

    Lexer m_lexer;
    Token m_tok;
    bool m_hasWhere = false;
};

} // namespace

// An empty root resets to "/".
void WmiProvider::setRoot(const std::string &root)
{
    std::lock_guard lock(g_mutex);
    g_root = root.empty() ? "/" : root;
}

std::string WmiProvider::root()
{
    std::lock_guard lock(g_mutex);
    return g_root;
}

// Checks only that the root is an existing directory, not what it contains.
bool WmiProvider::available()
{
    struct stat st{};
    return stat(root().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A registered source takes precedence over a built-in class of the same name and can also add new
// class names.
void WmiProvider::registerClass(const std::wstring &className, ClassSource source)
{
    std::lock_guard lock(g_mutex);
    g_classes[lower(className)] = std::move(source);
}

void WmiProvider::unregisterClass(const std::wstring &className)
{
    std::lock_guard lock(g_mutex);
    g_classes.erase(lower(className));
}

// CPUID leaf 1 gives EDX then EAX as 16 upper-case hex digits. __get_cpuid returns 0 when the leaf
// is unsupported, which gives an empty string, as on other architectures.
std::wstring WmiProvider::cpuidProcessorId()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return {};
    char text[17];
    std::snprintf(text, sizeof text, "%08X%08X", edx, eax);
    return TextConversion::wide(text);
#else
    return {};
#endif
}

// Returns 0 on success, WBEM_E_INVALID_QUERY for any syntax error and WBEM_E_INVALID_CLASS for an
// unknown class. Rows are cleared first, so a failed call leaves none.
int32_t WmiProvider::execQuery(const std::wstring &wql, std::vector<WmiRow> &rows)
{
    rows.clear();
    // Kept by pointer so that the parsed query outlives the try block.
    std::unique_ptr<Query> parsed;
    std::unique_ptr<Query::Node> condition;
    try {
        parsed = std::make_unique<Query>(wql); // reads the first word already
        Query &query = *parsed;
        query.parseHead();
        if (query.hasWhere())
            condition = query.parseCondition();
        query.expectEnd();
    } catch (const std::invalid_argument &) {
        return WBEM_E_INVALID_QUERY;
    }
    const Query &query = *parsed;

    // The source is copied out under the lock and called after its release, so unregisterClass
    // during a query does not affect that query.
    ClassSource source;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_classes.find(lower(query.className));
        if (it != g_classes.end())
            source = it->second;
    }
    if (!source) {
        // A function-local static, so it is built once, and that build is thread-safe.
        static const std::map<std::wstring, std::vector<WmiRow> (*)()> builtIn = {
            {L"win32_bios", biosRows},
            {L"win32_diskdrive", diskRows},
            {L"win32_processor", processorRows},
            {L"win32_computersystemproduct", productRows},
            {L"win32_pnpentity", pnpRows},
            {L"win32_videocontroller", videoControllerRows},
        };
        auto it = builtIn.find(lower(query.className));
        if (it == builtIn.end())
            return WBEM_E_INVALID_CLASS;
        source = it->second;
    }

    // Rows are built anew for each query, so the result follows the current files and devices.
    for (const WmiRow &full : source()) {
        if (condition && !Query::eval(*condition, full))
            continue;
        if (query.properties.empty()) {
            rows.push_back(full);
            continue;
        }
        WmiRow row;
        for (const std::wstring &wanted : query.properties)
            for (const auto &[name, value] : full)
                if (equalNoCase(name, wanted)) {
                    // Keys keep the spelling written in the query. A property repeated in SELECT
                    // collapses into one key, and one the row lacks is left out.
                    row[wanted] = value;
                    break;
                }
        rows.push_back(std::move(row));
    }
    return 0;
}

} // namespace platform
