/*
 * Runs WmiClient and the SysUtil hardware lookups over the platform WmiProvider, which reads its
 * data from files under a root folder. The fixture writes a DMI serial and UUID and a disk serial
 * into a temporary tree and points the provider there before each test. Afterwards it resets the
 * root to / and removes the two classes a test may register. The tests cover the query text, typed
 * rows, the value helpers, and how failures inside a class source or a missing data root come back
 * as codes or exceptions.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/SysUtil.h"
#include "common/WmiClient.h"
#include "platform/WmiProvider.h"
#include "support/TempDir.h"

using platform::WmiProvider;
using tenrik::test::TempDir;
using tenrik::test::writeBytes;

namespace {

class WmiClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The trailing newlines match how sysfs files end; the lookups below return the values
        // without them.
        writeBytes(tmp.path() / "sys/class/dmi/id/product_serial", "ab12\n");
        writeBytes(tmp.path() / "sys/class/dmi/id/product_uuid", "4c4c4544-0033-3910-8051-b2c04f4b4d32\n");
        writeBytes(tmp.path() / "sys/block/sda/device/serial", "WD-WCC4ABCD\n");
        WmiProvider::setRoot(tmp.path().string());
    }
    void TearDown() override
    {
        WmiProvider::setRoot("/");
        // Unregistering runs after every test, whether or not it registered the class, so a
        // throwing source set up by one test is gone before the next.
        WmiProvider::unregisterClass(L"Test_Failing");
        WmiProvider::unregisterClass(L"Win32_BIOS");
    }
    TempDir tmp;
};

} // namespace

TEST_F(WmiClientTest, QueryTextAndRows)
{
    // The WHERE clause is added only when a condition is given.
    EXPECT_EQ(WmiClient::queryText(L"Win32_Processor", {L"Name", L"NumberOfCores"}, L"DeviceID = 'CPU0'"),
              L"SELECT Name, NumberOfCores FROM Win32_Processor WHERE DeviceID = 'CPU0'");
    EXPECT_EQ(WmiClient::queryText(L"Win32_BIOS", {L"SerialNumber"}, L""),
              L"SELECT SerialNumber FROM Win32_BIOS");

    std::vector<WmiClient::Row> rows;
    // An empty property list is refused with this code and leaves rows empty.
    EXPECT_EQ(WmiClient::query(rows, L"Win32_BIOS", {}, L""), static_cast<int32_t>(0x80070057));
    EXPECT_TRUE(rows.empty());

    // The condition matches although it writes index in lower case. A property the class lacks is
    // left out of the row instead of failing the query.
    ASSERT_EQ(WmiClient::query(rows, L"Win32_DiskDrive", {L"SerialNumber", L"Index", L"Bogus"}, L"index = 0"), 0);
    ASSERT_EQ(rows.size(), 1u);
    // Text properties come back as std::wstring and numeric ones as int64_t inside the row's
    // variant.
    EXPECT_EQ(std::get<std::wstring>(rows[0].at(L"SerialNumber")), L"WD-WCC4ABCD");
    EXPECT_EQ(std::get<int64_t>(rows[0].at(L"Index")), 0);
    EXPECT_EQ(rows[0].count(L"Bogus"), 0u);

    WmiClient client;
    EXPECT_EQ(client.execQuery(L"SELECT Name FROM Nowhere"), WmiProvider::WBEM_E_INVALID_CLASS);
}

TEST_F(WmiClientTest, HardwareValues)
{
    std::wstring bios, disk, uuid, cpu;
    EXPECT_EQ(SysUtil::getBiosSerial(bios), 0);
    EXPECT_EQ(bios, L"ab12");
    EXPECT_EQ(SysUtil::getDiskDriveSerial(disk), 0);
    EXPECT_EQ(disk, L"WD-WCC4ABCD");
    EXPECT_EQ(SysUtil::getProductUuid(uuid), 0);
    // The file holds the UUID in lower case; the lookup returns it upper-cased.
    EXPECT_EQ(uuid, L"4C4C4544-0033-3910-8051-B2C04F4B4D32");
    EXPECT_EQ(SysUtil::getProcessorId(cpu), 0);
    // Compared with the provider's own cpuid value, which the fixture does not write.
    EXPECT_EQ(cpu, WmiProvider::cpuidProcessorId());

    // No instance, or a null value: success with the value left as it was.
    std::wstring none = L"kept";
    EXPECT_EQ(SysUtil::queryWmiValue(L"SerialNumber", L"Win32_DiskDrive", none, L"index = 3"), 0);
    EXPECT_EQ(none, L"kept");
    std::wstring model;
    // model starts empty, so this row only checks that asking for a Model the disk does not have
    // still succeeds.
    EXPECT_EQ(SysUtil::queryWmiValue(L"Model", L"Win32_DiskDrive", model, L"index = 0"), 0);
    EXPECT_EQ(model, L"");
    std::wstring bad;
    // A condition cut off after '=' is a malformed query, and that code is passed through.
    EXPECT_EQ(SysUtil::queryWmiValue(L"Name", L"Win32_BIOS", bad, L"Name = "),
              WmiProvider::WBEM_E_INVALID_QUERY);
}

TEST_F(WmiClientTest, FailuresInsideTheSourceGiveAnEmptyValue)
{
    // A registered source that throws makes the query fail with WBEM_E_FAILED and leaves no rows.
    WmiProvider::registerClass(L"Test_Failing", []() -> std::vector<platform::WmiRow> {
        throw std::runtime_error("broken source");
    });
    std::vector<WmiClient::Row> rows;
    EXPECT_EQ(WmiClient::query(rows, L"Test_Failing", {L"Name"}, L""), WmiClient::WBEM_E_FAILED);
    EXPECT_TRUE(rows.empty());

    // Overriding Win32_BIOS with a throwing source shows that getBiosSerial leaves its output
    // empty on failure; TearDown removes the override.
    WmiProvider::registerClass(L"Win32_BIOS", []() -> std::vector<platform::WmiRow> {
        throw std::out_of_range("broken firmware table");
    });
    std::wstring value;
    EXPECT_EQ(SysUtil::getBiosSerial(value), WmiClient::WBEM_E_FAILED);
    EXPECT_TRUE(value.empty());

    // No data to connect to at all.
    WmiProvider::setRoot(tmp.file("absent"));
    // Constructing a client with no data root throws; the try block below checks its message.
    EXPECT_THROW(WmiClient client, std::runtime_error);
    try {
        WmiClient client;
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "error connecting to WMI server");
    }
    // The value helpers do not throw here; they turn the failed connection into WBEM_E_FAILED.
    EXPECT_EQ(SysUtil::getDiskDriveSerial(value), WmiClient::WBEM_E_FAILED);
    EXPECT_TRUE(value.empty());
}
