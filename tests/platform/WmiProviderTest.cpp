/*
 * Checks that WmiProvider answers WQL queries from files under a root that tests can set: DMI
 * files, block devices, cpuinfo, PCI devices, and the machine id when firmware tables are missing.
 * execQuery returns a status and fills rows that map property names to strings, integers or empty
 * values. The fixture builds a fake machine in a temporary folder and points the provider at it;
 * TearDown sets the root back to "/" for later tests. Queries are checked for syntax and class,
 * and WHERE conditions are evaluated against each row.
 */
#include <gtest/gtest.h>

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/WmiProvider.h"
#include "support/TempDir.h"

using platform::WmiProvider;
using platform::WmiRow;
using tenrik::test::TempDir;
using tenrik::test::writeBytes;

namespace {

// Three logical processors in two packages (physical id 0 and 1), which give two Win32_Processor
// rows; the core count comes from "cpu cores".
const char *const kCpuinfo = "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Test CPU A\n"
                             "physical id\t: 0\nsiblings\t: 4\ncpu cores\t: 2\n\n"
                             "processor\t: 1\nvendor_id\t: GenuineIntel\nmodel name\t: Test CPU A\n"
                             "physical id\t: 0\nsiblings\t: 4\ncpu cores\t: 2\n\n"
                             "processor\t: 2\nvendor_id\t: GenuineIntel\nmodel name\t: Test CPU B\n"
                             "physical id\t: 1\nsiblings\t: 8\ncpu cores\t: 4\n\n";

class Wmi : public ::testing::Test
{
protected:
    // The root is shared static state, so each test must leave it at the real file system.
    void TearDown() override { WmiProvider::setRoot("/"); }

    // A machine with firmware tables, three block devices and two processor packages.
    void fullMachine()
    {
        // sda has its serial and model under device/, vdb has its serial directly in its own
        // folder, and loop0 has only a size.
        const auto root = tmp.path();
        writeBytes(root / "sys/class/dmi/id/product_serial", "ab12\n");
        writeBytes(root / "sys/class/dmi/id/product_uuid", "4c4c4544-0033-3910-8051-b2c04f4b4d32\n");
        writeBytes(root / "sys/class/dmi/id/product_name", "Test Box\n");
        writeBytes(root / "sys/block/sda/device/serial", "  WD-WCC4 \n");
        writeBytes(root / "sys/block/sda/device/model", "Disk A\n");
        // The size is counted in 512-byte sectors: 2048 gives 1048576 bytes.
        writeBytes(root / "sys/block/sda/size", "2048\n");
        writeBytes(root / "sys/block/vdb/serial", "VDB-SERIAL\n");
        writeBytes(root / "sys/block/loop0/size", "8\n");
        writeBytes(root / "proc/cpuinfo", kCpuinfo);
        writeBytes(root / "etc/machine-id", "0123456789abcdef0123456789abcdef\n");
        WmiProvider::setRoot(tmp.path().string());
    }

    std::vector<WmiRow> run(const std::wstring &wql, int32_t expect = 0)
    {
        std::vector<WmiRow> rows;
        // Also checks the status; the message prints the query narrowed to one byte per character,
        // which is enough for these ASCII queries.
        EXPECT_EQ(WmiProvider::execQuery(wql, rows), expect) << std::string(wql.begin(), wql.end());
        return rows;
    }

    TempDir tmp;
};

std::wstring text(const WmiRow &row, const std::wstring &name)
{
    const auto it = row.find(name);
    if (it == row.end() || !std::holds_alternative<std::wstring>(it->second))
        return L"<none>";
    return std::get<std::wstring>(it->second);
}

} // namespace

TEST_F(Wmi, HardwareClassesReadTheFirmwareTablesAndDevices)
{
    fullMachine();
    auto rows = run(L"SELECT SerialNumber FROM Win32_BIOS");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(text(rows[0], L"SerialNumber"), L"ab12");

    // Property names match regardless of case: "index" selects the Index property.
    rows = run(L"SELECT SerialNumber, Model, Size FROM Win32_DiskDrive WHERE index = 0");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(text(rows[0], L"SerialNumber"), L"  WD-WCC4 "); // blanks kept, line end gone
    EXPECT_EQ(text(rows[0], L"Model"), L"Disk A");
    EXPECT_EQ(std::get<int64_t>(rows[0].at(L"Size")), 2048 * 512);
    rows = run(L"SELECT SerialNumber FROM Win32_DiskDrive WHERE Index = 1");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(text(rows[0], L"SerialNumber"), L"VDB-SERIAL");
    // Only sda and vdb get an index; loop0 gives no row for index 2.
    EXPECT_TRUE(run(L"SELECT SerialNumber FROM Win32_DiskDrive WHERE index = 2").empty());

    rows = run(L"SELECT Name, NumberOfCores, ProcessorId FROM Win32_Processor");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(text(rows[0], L"Name"), L"Test CPU A");
    EXPECT_EQ(std::get<int64_t>(rows[1].at(L"NumberOfCores")), 4);
    // ProcessorId comes from the running CPU, not from the cpuinfo file.
    EXPECT_EQ(text(rows[0], L"ProcessorId"), WmiProvider::cpuidProcessorId());
    // DeviceID "cpu1" selects the second package.
    rows = run(L"SELECT Name FROM Win32_Processor WHERE DeviceID = 'cpu1'");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(text(rows[0], L"Name"), L"Test CPU B");

    // Class and property names are matched without regard to case; the UUID is returned in upper
    // case.
    rows = run(L"select uuid, name from win32_computersystemproduct");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(text(rows[0], L"uuid"), L"4C4C4544-0033-3910-8051-B2C04F4B4D32");
    EXPECT_EQ(text(rows[0], L"name"), L"Test Box");
}

TEST_F(Wmi, MachineIdStandsInForMissingFirmwareTables)
{
    writeBytes(tmp.path() / "etc/machine-id", "0123456789abcdef0123456789abcdef\n");
    WmiProvider::setRoot(tmp.path().string());
    // Without DMI files, the BIOS serial is the machine id itself.
    EXPECT_EQ(text(run(L"SELECT SerialNumber FROM Win32_BIOS").at(0), L"SerialNumber"),
              L"0123456789abcdef0123456789abcdef");
    // The UUID is the same 32 hex digits, grouped 8-4-4-4-12 and in upper case.
    EXPECT_EQ(text(run(L"SELECT UUID FROM Win32_ComputerSystemProduct").at(0), L"UUID"),
              L"01234567-89AB-CDEF-0123-456789ABCDEF");
    // The disk serial differs from the BIOS serial; for this input it is the id with its first
    // eight characters moved to the end.
    EXPECT_EQ(text(run(L"SELECT SerialNumber FROM Win32_DiskDrive WHERE index = 0").at(0),
                   L"SerialNumber"),
              L"89abcdef0123456789abcdef01234567");

    // Nothing readable at all: values are null and there is no disk.
    TempDir empty;
    WmiProvider::setRoot(empty.path().string());
    // The BIOS class always gives one row, even when its value is empty.
    const auto bios = run(L"SELECT SerialNumber FROM Win32_BIOS");
    ASSERT_EQ(bios.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(bios[0].at(L"SerialNumber")));
    EXPECT_TRUE(run(L"SELECT SerialNumber FROM Win32_DiskDrive").empty());
}

TEST_F(Wmi, ProcessorIdHasWindowsForm)
{
    const std::wstring id = WmiProvider::cpuidProcessorId();
#if defined(__x86_64__) || defined(__i386__)
    // On x86 the id is sixteen upper-case hex digits; on other processors it is empty.
    ASSERT_EQ(id.size(), 16u);
    for (wchar_t c : id)
        EXPECT_TRUE(std::iswdigit(c) || (c >= L'A' && c <= L'F'));
#else
    EXPECT_TRUE(id.empty());
#endif
}

TEST_F(Wmi, QueriesAreCheckedAndConditionsEvaluated)
{
    fullMachine();
    const struct
    {
        const wchar_t *wql;
        int32_t result;
    } bad[] = {
        {L"", WmiProvider::WBEM_E_INVALID_QUERY},
        {L"SELECT FROM Win32_BIOS", WmiProvider::WBEM_E_INVALID_QUERY},
        {L"SELECT Name Win32_BIOS", WmiProvider::WBEM_E_INVALID_QUERY},
        {L"SELECT Name FROM Win32_BIOS WHERE", WmiProvider::WBEM_E_INVALID_QUERY},
        {L"SELECT Name FROM Win32_BIOS WHERE Name = 'open", WmiProvider::WBEM_E_INVALID_QUERY},
        {L"SELECT Name FROM Win32_BIOS extra", WmiProvider::WBEM_E_INVALID_QUERY},
        {L"'open", WmiProvider::WBEM_E_INVALID_QUERY},
        {L"SELECT Name FROM Win32_Nothing", WmiProvider::WBEM_E_INVALID_CLASS},
    };
    for (const auto &b : bad)
        run(b.wql, b.result);

    // String comparison ignores case: 'disk a' matches sda, and Index >= 1 matches vdb, so two
    // rows.
    EXPECT_EQ(run(L"SELECT Index FROM Win32_DiskDrive WHERE Index >= 1 OR Model = 'disk a'").size(), 2u);
    EXPECT_EQ(run(L"SELECT Index FROM Win32_DiskDrive WHERE Index >= 0 AND Model = 'Disk A'").size(), 1u);
    // Parentheses group before AND: only index 1 remains.
    EXPECT_EQ(run(L"SELECT Index FROM Win32_DiskDrive WHERE (Index = 0 OR Index = 1) AND Index <> 0").size(), 1u);
    // LIKE ignores case, % matches any run and _ one character: "  WD-WCC4 " matches through
    // "WCC4".
    EXPECT_EQ(run(L"SELECT Index FROM Win32_DiskDrive WHERE SerialNumber LIKE '%wcc_%'").size(), 1u);
    EXPECT_EQ(run(L"SELECT Index FROM Win32_DiskDrive WHERE Model = 'Disk B'").size(), 0u);

    // A property the class does not have is absent; "*" gives every property.
    const auto rows = run(L"SELECT SerialNumber, Nonsense FROM Win32_BIOS");
    // An unknown property is left out of the row instead of failing the query.
    EXPECT_EQ(rows.at(0).count(L"Nonsense"), 0u);
    EXPECT_GT(run(L"SELECT * FROM Win32_BIOS").at(0).size(), 1u);
}

// The real machine, as far as it shows identifiers: firmware tables, or a machine id that
// stands in for them.
TEST_F(Wmi, ThisMachineHasEveryIdentifier)
{
    // A file counts only if its first line has a character other than a blank, tab or carriage
    // return.
    auto hasText = [](const char *path) {
        std::ifstream in(path);
        std::string line;
        return in && std::getline(in, line) && line.find_first_not_of(" \t\r") != std::string::npos;
    };
    if (!std::filesystem::exists("/sys/class/dmi/id") && !hasText("/etc/machine-id") &&
        !hasText("/var/lib/dbus/machine-id"))
        GTEST_SKIP() << "this machine shows no identifiers (no /sys/class/dmi, no machine id); "
                        "the fixture machines of the other tests cover the provider";
    for (const wchar_t *wql : {L"SELECT SerialNumber FROM Win32_BIOS",
                               L"SELECT SerialNumber FROM Win32_DiskDrive WHERE index = 0",
                               L"SELECT UUID FROM Win32_ComputerSystemProduct"}) {
        const auto rows = run(wql);
        ASSERT_FALSE(rows.empty());
        // Each query selects one property, so the first entry of the row is that property.
        const auto &value = rows[0].begin()->second;
        ASSERT_TRUE(std::holds_alternative<std::wstring>(value));
        EXPECT_FALSE(std::get<std::wstring>(value).empty());
    }
}

TEST_F(Wmi, VideoControllersAreTheDisplayDevicesNamedByPciIds)
{
    const auto root = tmp.path();
    // Writes the class, vendor and device files of one PCI device under its bus address.
    auto device = [&](const std::string &address, const char *cls, const char *vendor, const char *dev) {
        writeBytes(root / "sys/bus/pci/devices" / address / "class", std::string(cls) + "\n");
        writeBytes(root / "sys/bus/pci/devices" / address / "vendor", std::string(vendor) + "\n");
        writeBytes(root / "sys/bus/pci/devices" / address / "device", std::string(dev) + "\n");
    };
    device("0000:01:00.0", "0x030000", "0x10de", "0x1c03"); // VGA
    device("0000:00:02.0", "0x038000", "0x8086", "0x3e92"); // other display controller
    // Only class 0x03 devices become video controllers; the audio device is left out.
    device("0000:00:1f.3", "0x040300", "0x8086", "0xa348"); // audio: not a video controller
    device("0000:02:00.0", "0x030200", "0x1af4", "0x1050"); // 3D controller, vendor unknown
    // Device lines are indented under their vendor; subsystem lines (two tabs) and the lines under
    // a "C" class section are not used as device names.
    writeBytes(root / "usr/share/misc/pci.ids",
               "# comment\n"
               "10de  NVIDIA Corporation\n"
               "\t1c02  GP106 [GeForce GTX 1060 3GB]\n"
               "\t1c03  GP106 [GeForce GTX 1060 6GB]\n"
               "\t\t1043 85ac  Dual GeForce GTX 1060 6GB\n"
               "1af4  Red Hat, Inc.\n"
               "8086  Intel Corporation\n"
               "\t3e92  CoffeeLake-S GT2 [UHD Graphics 630]\n"
               "C 03  Display controller\n"
               "\t1c03  class entries are not devices\n");
    WmiProvider::setRoot(root.string());

    const auto rows = run(L"SELECT Name, AdapterCompatibility, PNPDeviceID FROM Win32_VideoController");
    ASSERT_EQ(rows.size(), 3u);
    // In bus order.
    EXPECT_EQ(text(rows[0], L"Name"), L"Intel UHD Graphics 630");
    EXPECT_EQ(text(rows[0], L"AdapterCompatibility"), L"Intel Corporation");
    EXPECT_EQ(text(rows[0], L"PNPDeviceID"), L"PCI\\VEN_8086&DEV_3E92\\0000:00:02.0");
    EXPECT_EQ(text(rows[1], L"Name"), L"NVIDIA GeForce GTX 1060 6GB");
    // A known vendor with an unknown device gives the vendor name and both ids in hex.
    EXPECT_EQ(text(rows[2], L"Name"), L"Red Hat, Inc. [1AF4:1050]");

    // Without the names database the adapters are still listed, by their ids.
    std::filesystem::remove(root / "usr/share/misc/pci.ids");
    const auto bare = run(L"SELECT Name FROM Win32_VideoController WHERE Name LIKE '%10DE%'");
    ASSERT_EQ(bare.size(), 1u);
    // Without pci.ids the name is generic and carries the ids, which LIKE can match.
    EXPECT_EQ(text(bare[0], L"Name"), L"Display Adapter [10DE:1C03]");

    TempDir empty;
    WmiProvider::setRoot(empty.path().string());
    // With no PCI devices, the class gives no rows.
    EXPECT_TRUE(run(L"SELECT Name FROM Win32_VideoController").empty());
}
