/*
 * Tests ComputerUtil's device identity against a machine built by the test. machine writes the
 * BIOS serial, disk serial and product UUID files under a temporary root that WmiProvider reads,
 * while the processor id comes from the real CPUID. The fixture sends the default spdlog logger
 * into a string so each test can compare the exact log. It clears ComputerUtil's cache before and
 * after each test so no identity carries over. TearDown also restores the WMI root and removes any
 * registered query class.
 */
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <cctype>
#include <sstream>
#include <stdexcept>

#include "app/ComputerUtil.h"
#include "common/AesUtil.h"
#include "common/Md5.h"
#include "common/StrUtil.h"
#include "platform/WmiProvider.h"
#include "support/TempDir.h"

using platform::WmiProvider;
using tenrik::test::TempDir;
using tenrik::test::writeBytes;

namespace {

// The key ComputerUtil uses to encipher its logged lines and its device info; the tests encipher
// the expected text with it to compare.
const std::string kKey = "QM738B4250096283";

class ComputerUtilTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = spdlog::default_logger();
        auto logger = std::make_shared<spdlog::logger>(
            "capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(m_log));
        // Level and message only, so the expected log is just "info ..." or "error ..." followed
        // by the message.
        logger->set_pattern("%l %v");
        spdlog::set_default_logger(logger);
        ComputerUtil::resetCache();
    }
    void TearDown() override
    {
        spdlog::set_default_logger(m_previous);
        WmiProvider::setRoot("/");
        WmiProvider::unregisterClass(L"Win32_DiskDrive");
        ComputerUtil::resetCache();
    }
    // An empty argument writes no file, which makes that source fail; each value is written with a
    // trailing newline, which the reader must strip.
    void machine(const std::string &bios, const std::string &disk, const std::string &uuid)
    {
        if (!bios.empty())
            writeBytes(tmp.path() / "sys/class/dmi/id/product_serial", bios + "\n");
        if (!disk.empty())
            writeBytes(tmp.path() / "sys/block/sda/device/serial", disk + "\n");
        if (!uuid.empty())
            writeBytes(tmp.path() / "sys/class/dmi/id/product_uuid", uuid + "\n");
        WmiProvider::setRoot(tmp.path().string());
    }
    std::string log() const { return m_log.str(); }

    TempDir tmp;

private:
    std::ostringstream m_log;
    std::shared_ptr<spdlog::logger> m_previous;
};

// The first four characters of the processor id, the part that the composite identity takes from
// it.
std::string cpu4()
{
    return StrUtil::wideToUtf8(WmiProvider::cpuidProcessorId()).substr(0, 4);
}

} // namespace

TEST_F(ComputerUtilTest, IdentityFromTheFourIdentifiers)
{
    if (WmiProvider::cpuidProcessorId().empty())
        GTEST_SKIP() << "no CPUID here";
    // Short values are padded; blanks count; the UUID gives its last 12 characters.
    machine("ab12", "  wd-wcc4", "4c4c4544-0033-3910-8051-b2c04f4b4d32");
    const std::string cpuId = StrUtil::wideToUtf8(WmiProvider::cpuidProcessorId());
    // The 28-character composite is built in four parts. The BIOS serial "ab12" is upper-cased and
    // zero-padded on the left to 8. The disk serial "  wd-wcc4" is upper-cased and cut to 4 with
    // its blanks kept. Then come 4 characters of the CPU id and the UUID's last 12, upper-cased:
    // 8+4+4+12 = 28.
    const std::string composite = "0000AB12" + std::string("  WD") + cpu4() + "B2C04F4B4D32";
    ASSERT_EQ(composite.size(), 28u);
    const std::string md5_32 = StrUtil::toUpper(Md5(composite).hexdigest());
    // The identity is the 16 hex digits starting at offset 8 of the upper-case MD5 of the
    // composite.
    const std::string expected = md5_32.substr(8, 16);

    EXPECT_EQ(ComputerUtil::getDeviceId3(), expected);
    const std::string info = "machineGuid:0000AB12, diskDriveSn:  WD-WCC4, cpuId:" + cpuId
                             + ", smBoisUuid:4C4C4544-0033-3910-8051-B2C04F4B4D32";
    // Three info lines, each prefixed "A-" and enciphered: the full identifiers, the composite,
    // then both digests.
    EXPECT_EQ(log(), "info A-" + AesUtil::encrypt(info, kKey) + "\n"
                         + "info A-" + AesUtil::encrypt("generate deviceId:" + composite, kKey) + "\n"
                         + "info A-" + AesUtil::encrypt("md5_32 " + md5_32 + ", md5_16 " + expected, kKey)
                         + "\n");

    // Served from memory: changed hardware is not read again.
    machine("zzzzzzzz", "", "");
    EXPECT_EQ(ComputerUtil::getDeviceId3(), expected);

    // The enciphered list has no cache and the whole values.
    machine("ab12", "  wd-wcc4", "4c4c4544-0033-3910-8051-b2c04f4b4d32");
    const std::string deviceInfo = ComputerUtil::getDeviceInfo();
    EXPECT_EQ(deviceInfo, AesUtil::encrypt(info, kKey));
    // The enciphered text is lower-case hex whose length is a multiple of 32, that is, whole
    // 16-byte blocks written as two digits per byte.
    EXPECT_EQ(deviceInfo.size() % 32, 0u);
    for (char c : deviceInfo)
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'));
}

TEST_F(ComputerUtilTest, ShortUuidIsPaddedToThirteen)
{
    if (WmiProvider::cpuidProcessorId().empty())
        GTEST_SKIP() << "no CPUID here";
    // "serial-number" is cut to its first 8 characters and upper-cased; a 12-character UUID is
    // used whole.
    machine("serial-number", "disk", "123456789abc");
    const std::string composite = "SERIAL-N" + std::string("DISK") + cpu4() + "123456789ABC";
    EXPECT_EQ(ComputerUtil::getDeviceId3(), StrUtil::toUpper(Md5(composite).hexdigest()).substr(8, 16));
}

TEST_F(ComputerUtilTest, FailingSourceGivesAnEmptyIdentity)
{
    // The disk has nothing to say (no disk and no machine id to stand in).
    machine("ab12", "", "4c4c4544-0033-3910-8051-b2c04f4b4d32");
    // A missing disk serial makes both calls fail, and each call logs one error line.
    EXPECT_EQ(ComputerUtil::getDeviceId3(), "");
    EXPECT_EQ(ComputerUtil::getDeviceInfo(), "");
    EXPECT_EQ(log(), "error failed to obtain device information. ps: A, vs: 0\n"
                     "error failed to obtain device information. ps: A, vs: 0\n");

    // A failing query is reported by its code even when the BIOS serial was good.
    WmiProvider::registerClass(L"Win32_DiskDrive", []() -> std::vector<platform::WmiRow> {
        throw std::runtime_error("broken");
    });
    EXPECT_EQ(ComputerUtil::getDeviceId3(), "");
    EXPECT_NE(log().find("error failed to obtain device information. ps: A, ns: -2147217407\n"),
              std::string::npos);

    // Nothing readable at all: the first source fails.
    TempDir empty;
    // An empty root with the disk class removed leaves every source unreadable, so the failure is
    // reported against the first source.
    WmiProvider::setRoot(empty.path().string());
    WmiProvider::unregisterClass(L"Win32_DiskDrive");
    EXPECT_EQ(ComputerUtil::getDeviceId3(), "");
    EXPECT_NE(log().find("ps: F, vs: 0"), std::string::npos);
}

TEST_F(ComputerUtilTest, FailureIsLoggedUnderTheCallingFunction)
{
    // "%!" prints the calling function's name, so the log shows which public call failed.
    spdlog::default_logger()->set_pattern("%! %v");
    machine("ab12", "", "4c4c4544-0033-3910-8051-b2c04f4b4d32");
    EXPECT_EQ(ComputerUtil::getDeviceId3(), "");
    EXPECT_EQ(ComputerUtil::getDeviceInfo(), "");
    EXPECT_EQ(log(), "getDeviceId3 failed to obtain device information. ps: A, vs: 0\n"
                     "getDeviceInfo failed to obtain device information. ps: A, vs: 0\n");

    // The enciphered lines of a computed identity too.
    if (WmiProvider::cpuidProcessorId().empty())
        GTEST_SKIP() << "no CPUID here";
    machine("ab12", "disk", "4c4c4544-0033-3910-8051-b2c04f4b4d32");
    ASSERT_EQ(ComputerUtil::getDeviceId3().size(), 16u);
    // The newline before the function name shows the enciphered line starts a fresh log line after
    // the earlier errors.
    EXPECT_NE(log().find("\ngetDeviceId3 A-"), std::string::npos) << log();
}

// The identifiers of a machine of the test's own: the host may show none (a minimal container
// has no firmware tables and no machine id); the platform tests check the real machine.
TEST_F(ComputerUtilTest, StableIdentityKeptOutOfTheLog)
{
    if (WmiProvider::cpuidProcessorId().empty())
        GTEST_SKIP() << "no CPUID here";
    machine("TK-SERIAL-77", "DISK-SERIAL-42", "4c4c4544-0033-3910-8051-b2c04f4b4d32");
    const std::string id = ComputerUtil::getDeviceId3();
    ASSERT_EQ(id.size(), 16u);
    for (char c : id)
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F'));
    // Computing again after clearing the cache gives the same identity, so it depends only on the
    // hardware values.
    ComputerUtil::resetCache();
    EXPECT_EQ(ComputerUtil::getDeviceId3(), id);

    // None of the identifiers appears in plain text.
    for (const auto &[wql, name] :
         {std::pair{L"SELECT SerialNumber FROM Win32_BIOS", L"SerialNumber"},
          std::pair{L"SELECT SerialNumber FROM Win32_DiskDrive WHERE index = 0", L"SerialNumber"},
          std::pair{L"SELECT ProcessorId FROM Win32_Processor", L"ProcessorId"},
          std::pair{L"SELECT UUID FROM Win32_ComputerSystemProduct", L"UUID"}}) {
        // Each raw identifier, as WmiProvider returns it, must be absent from the log both as read
        // and upper-cased, since the composite upper-cases the values.
        std::vector<platform::WmiRow> rows;
        ASSERT_EQ(WmiProvider::execQuery(wql, rows), 0);
        const std::string value = StrUtil::wideToUtf8(std::get<std::wstring>(rows.at(0).at(name)));
        ASSERT_GE(value.size(), 4u);
        EXPECT_EQ(log().find(value), std::string::npos) << value;
        EXPECT_EQ(log().find(StrUtil::toUpper(value)), std::string::npos) << value;
    }
    // The identity was still logged, in enciphered form.
    EXPECT_NE(log().find("info A-"), std::string::npos);
}
