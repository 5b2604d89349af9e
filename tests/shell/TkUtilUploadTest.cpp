// Automatic reports: the crash dump and the log after an identity change, zipped by the real
// 7-Zip library and sent to the test service; and the log tail they carry.
#include <gtest/gtest.h>

#include "support/GuiTestEnv.h"
#include "support/LogCapture.h"

#include "app/ComputerUtil.h"
#include "app/Config.h"
#include "app/Log.h"
#include "app/PoolHandOff.h"
#include "app/TkUtil.h"
#include "common/StrUtil.h"
#include "platform/Process.h"
#include "platform/WmiProvider.h"
#include "shell/TkUtilUpload.h"
#include "support/TempDir.h"
#include "support/TestService.h"
#include "web/ServiceUrls.h"

#include <QThreadPool>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;
using platform::WmiProvider;
using tenrik::test::Fault;
using tenrik::test::readBytes;
using tenrik::test::TempDir;
using tenrik::test::TestService;
using tenrik::test::writeBytes;
namespace endpoint = tenrik::test::endpoint;

namespace {

// Bytes that differ from one position to the next, so a tail taken from the wrong offset shows.
std::string pattern(size_t size, int seed = 0)
{
    // Byte i is (i * 7 + i / 251 + seed) mod 256. For example, with seed 0, byte 1 is 7 and byte
    // 251 is (1757 + 1) mod 256 = 222. The i / 251 term grows by at least one every 256 bytes, so
    // the sequence does not repeat with period 256.
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251 + seed) % 256);
    return bytes;
}

std::string tail(const std::string &bytes, size_t n)
{
    // Keeps the last n bytes, or the whole string when it is no longer than n. For example, 300000
    // bytes with n = 262144 start at offset 37856.
    return bytes.size() <= n ? bytes : bytes.substr(bytes.size() - n);
}

// The log file of the process: set up once, then the previous default logger is put back so
// nothing but the tests writes into it.
std::wstring logFile()
{
    // A function-local static runs this initializer once per process, so every test shares one log
    // path.
    static const std::wstring path = [] {
        const auto previous = spdlog::default_logger();
        logInit(guitest::home().wfile("logs/tenrik.log"));
        spdlog::set_default_logger(previous);
        return getLogFilePath();
    }();
    return path;
}

// What 7-Zip finds in an uploaded archive: its listing and the extracted files by name.
struct Unzipped
{
    // Output of "7z l -slt", whose technical listing includes a "Type = zip" line for zip
    // archives.
    std::string listing;
    // Maps each top-level extracted file name to its bytes.
    std::map<std::string, std::string> files;
};

// 7z runs through the platform layer's posix_spawn rather than QProcess: Qt's way of starting a
// child leaves ThreadSanitizer ignoring the starting thread from then on (test-tsan.sh).
std::string run7z(const std::vector<std::string> &args, const std::string &outputFile)
{
    // The child's output goes to this file, which is truncated first, so the bytes read back are
    // only this run's output.
    const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<std::string> argv{"7z"};
    argv.insert(argv.end(), args.begin(), args.end());
    const platform::Process p = platform::Process::spawn(
        {platform::Process::findInPath("7z"), argv, {}, {}, false, -1, out});
    ::close(out);
    // If the spawn failed there is nothing to wait for, and the file read back is empty.
    if (p)
        p.wait();
    return readBytes(outputFile);
}

// Writes the archive into a temporary folder, lists it, then extracts it into "out". If extraction
// yields nothing, files stays empty and the tests report the listing.
Unzipped unzip(const std::string &archiveBytes)
{
    TempDir dir;
    writeBytes(dir.path() / "up.zip", archiveBytes);
    Unzipped result;
    result.listing = run7z({"l", "-slt", dir.file("up.zip")}, dir.file("listing.txt"));
    // -y answers yes to every prompt; -o names the extraction folder.
    run7z({"x", "-y", "-o" + dir.file("out"), dir.file("up.zip")}, dir.file("extract.txt"));
    if (fs::exists(dir.path() / "out"))
        for (const auto &entry : fs::directory_iterator(dir.path() / "out"))
            result.files[entry.path().filename().string()] = readBytes(entry.path());
    return result;
}

// A machine for the identity queries: the BIOS serial tells machines apart; the other
// identifiers are long enough that the enciphered text exceeds what a setting reads back.
void machine(const TempDir &root, const std::string &biosSerial)
{
    // Builds a fake sysfs tree under root and points WmiProvider at it, so the identity is
    // computed from these files.
    writeBytes(root.path() / "sys/class/dmi/id/product_serial", biosSerial + "\n");
    writeBytes(root.path() / "sys/block/sda/device/serial", "WD-WCC4E0123456789ABC\n");
    writeBytes(root.path() / "sys/class/dmi/id/product_uuid", "4c4c4544-0033-3910-8051-b2c04f4b4d32\n");
    WmiProvider::setRoot(root.path().string());
}

// Redirects the temporary, dump and config paths into a TempDir and PC_URL to the test service,
// and saves every global it changes so TearDown can restore them.
class TkUtilUpload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        guitest::ensureEnvironment();
        logPath = logFile();
        ASSERT_FALSE(logPath.empty());
        // TearDown restores by position: 0 is tmpDir, 1 is dumpPath, 2 is configPath.
        m_saved = {TkUtil::tmpDir, TkUtil::dumpPath, TkUtil::configPath};
        m_savedPcUrl = PC_URL;
        m_savedConfig = &Config::instance();
        m_savedRoot = WmiProvider::root();

        fs::create_directories(dir.path() / "app/tmp");
        TkUtil::tmpDir = dir.wfile("app/tmp");
        TkUtil::dumpPath = dir.wfile("app/Tenrik.dmp");
        TkUtil::configPath = dir.wfile("app/tenrik.cfg");
        nextStart();
        PC_URL = service.url();

        // Capture begins after setup, and the debug level is enabled so the "D | " lines the tests
        // look for are recorded.
        log = std::make_unique<LogCapture>();
        spdlog::default_logger()->set_level(spdlog::level::debug);
    }

    void TearDown() override
    {
        log.reset();
        PC_URL = m_savedPcUrl;
        Config::setInstance(m_savedConfig);
        TkUtil::tmpDir = m_saved[0];
        TkUtil::dumpPath = m_saved[1];
        TkUtil::configPath = m_saved[2];
        WmiProvider::setRoot(m_savedRoot);
        ComputerUtil::resetCache();
        std::error_code ec;
        // The log file is shared across tests, so each test's content is removed. The error_code
        // overload keeps a missing file from throwing.
        fs::remove(StrUtil::wideToUtf8(logPath), ec);
    }

    // The settings as the next start of the program reads them from the file.
    Config &nextStart()
    {
        // Every Config made is kept alive in m_configs, so references that tests hold to earlier
        // instances stay valid after the next setInstance.
        m_configs.push_back(std::make_unique<Config>());
        Config::setInstance(m_configs.back().get());
        return *m_configs.back();
    }

    std::string dumpFile() const { return dir.file("app/Tenrik.dmp"); }
    std::string tmpFile(const std::string &name) const { return dir.file("app/tmp/" + name); }
    size_t tmpEntries() const
    {
        // Counts the entries in the temporary folder. The tests expect 0 after the crop copies,
        // archives and log copies are removed.
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir.path() / "app/tmp"),
                                                 fs::directory_iterator()));
    }

    TestService service;
    TempDir dir;
    std::wstring logPath;
    std::unique_ptr<LogCapture> log;

private:
    std::vector<std::wstring> m_saved;
    std::string m_savedPcUrl;
    Config *m_savedConfig = nullptr;
    std::string m_savedRoot;
    std::vector<std::unique_ptr<Config>> m_configs;
};

} // namespace

TEST_F(TkUtilUpload, CropKeepsTheLastQuarterMebibyte)
{
    struct Case
    {
        size_t size;
        size_t kept;
    };
    // 262144 is 256 KiB. The cases cover more than that, one byte over, exactly that, less, and
    // empty.
    const std::vector<Case> cases = {{300000, 262144}, {262145, 262144}, {262144, 262144},
                                     {1000, 1000}, {0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        // Seeding with the size gives each case different bytes, so a stale copy would not pass.
        const std::string bytes = pattern(c.size, static_cast<int>(c.size));
        writeBytes(dir.path() / "logs/日志.log", bytes);
        // A longer copy from before is replaced, not overwritten in part.
        writeBytes(tmpFile("日志.log"), std::string(400000, 'x'));
        const std::wstring copy = TkUtil::cropFile(dir.wfile("logs/日志.log"));
        // The copy sits in tmpDir under the source's file name.
        EXPECT_EQ(copy, TkUtil::tmpDir + L"/日志.log");
        const std::string kept = readBytes(tmpFile("日志.log"));
        EXPECT_EQ(kept.size(), c.kept);
        // EXPECT_TRUE on the comparison avoids printing up to 256 KiB of bytes on failure.
        EXPECT_TRUE(kept == tail(bytes, c.kept));
        EXPECT_EQ(readBytes(dir.path() / "logs/日志.log"), bytes) << "the source stays as it was";
    }
    EXPECT_FALSE(log->contains("open file error"));
}

TEST_F(TkUtilUpload, CropAnswersEmptyWhenItCannotReadOrWrite)
{
    writeBytes(dir.path() / "logs/tenrik.log", "some lines\r\n");
    writeBytes(dir.path() / "full", pattern(5000));
    fs::create_directories(dir.path() / "a folder");

    // A missing file, a directory and an empty path each give an empty answer and leave no copy
    // behind.
    EXPECT_EQ(TkUtil::cropFile(dir.wfile("missing.log")), L"");
    EXPECT_EQ(TkUtil::cropFile(dir.wfile("a folder")), L"");
    EXPECT_EQ(TkUtil::cropFile(L""), L"");
    EXPECT_EQ(tmpEntries(), 0u);

    // The copy's folder is gone.
    TkUtil::tmpDir = dir.wfile("no/such/tmp");
    EXPECT_EQ(TkUtil::cropFile(dir.wfile("logs/tenrik.log")), L"");
    // The copy opens but its bytes do not fit on the disk: no path to a truncated copy.
    TkUtil::tmpDir = L"/dev";
    // The source is named "full", so the copy goes to /dev/full, which opens but fails every write
    // with "no space left".
    EXPECT_EQ(TkUtil::cropFile(dir.wfile("full")), L"");

    const std::string text = log->text();
    size_t lines = 0;
    for (size_t at = text.find("D | open file error"); at != std::string::npos;
         at = text.find("D | open file error", at + 1))
        ++lines;
    // One debug line for each of the five failing calls above.
    EXPECT_EQ(lines, 5u) << text;
}

TEST_F(TkUtilUpload, CrashDumpIsZippedWithTheLogTailUploadedAndDeleted)
{
    const std::string dump = pattern(70000, 3);
    const std::string logBytes = pattern(300000, 5);
    writeBytes(dumpFile(), dump);
    // At 300000 bytes the log is longer than 262144, so the archive must carry only its tail.
    writeBytes(StrUtil::wideToUtf8(logPath), logBytes);
    // An archive left by an attempt that did not finish.
    writeBytes(dir.path() / "app/Tenrik.zip", "half an archive");

    TkUtil::uploadCrashFile();

    const auto uploads = service.requests(endpoint::upload);
    ASSERT_EQ(uploads.size(), 1u);
    ASSERT_EQ(uploads[0].items.size(), 1u);
    EXPECT_EQ(uploads[0].items[0].name, "file");
    EXPECT_EQ(uploads[0].items[0].filename, "Tenrik.zip");
    // Feeds the uploaded multipart content, the archive bytes, to 7-Zip.
    const Unzipped zip = unzip(uploads[0].items[0].content);
    EXPECT_NE(zip.listing.find("Type = zip"), std::string::npos) << zip.listing;
    ASSERT_EQ(zip.files.size(), 2u) << zip.listing;
    EXPECT_TRUE(zip.files.at("Tenrik.dmp") == dump);
    EXPECT_TRUE(zip.files.at("tenrik.log") == tail(logBytes, 262144));

    const auto feedback = service.requests(endpoint::feedback);
    ASSERT_EQ(feedback.size(), 1u);
    // The desc field is that literal prefix followed by the build id.
    EXPECT_EQ(feedback[0].field("desc"), "崩溃文件-" + TkUtil::buildId());
    // The attach field is the URL the upload reply returned: the test service names the first
    // upload "1-" plus the file name.
    EXPECT_EQ(feedback[0].field("attach"), service.url() + "/uploads/1-Tenrik.zip");
    for (const char *absent : {"img_url", "qq", "mobile"})
        EXPECT_FALSE(feedback[0].hasField(absent)) << absent;

    // After a full success the dump, the archive and the cropped log copy are all removed.
    EXPECT_FALSE(fs::exists(dumpFile()));
    EXPECT_FALSE(fs::exists(dir.path() / "app/Tenrik.zip"));
    EXPECT_EQ(tmpEntries(), 0u) << "the log copy is gone";
    EXPECT_TRUE(log->contains("I | upload dump.\n"));
    EXPECT_TRUE(log->contains("D | dump url " + service.url() + "/uploads/1-Tenrik.zip\n"));
    EXPECT_TRUE(log->contains("I | upload dump file success. " + dumpFile() + "\n")) << log->text();
}

TEST_F(TkUtilUpload, CrashDumpWithoutLogOnTheStartUpPoolThread)
{
    const std::string dump = pattern(1234, 9);
    writeBytes(dumpFile(), dump);
    // Without a log file the crop fails, logging "open file error", and the archive holds only the
    // dump.
    fs::remove(StrUtil::wideToUtf8(logPath));

    // As the start-up task calls it: the feedback then waits on that pool thread.
    std::promise<void> done;
    PoolHandOff::start(TkUtil::threadPool(), [&done] {
        TkUtil::uploadCrashFile();
        done.set_value();
    });
    // Blocks the test thread until the pool job has finished both the upload and the feedback.
    done.get_future().wait();

    const auto uploads = service.requests(endpoint::upload);
    ASSERT_EQ(uploads.size(), 1u);
    const Unzipped zip = unzip(uploads[0].items[0].content);
    ASSERT_EQ(zip.files.size(), 1u) << zip.listing;
    EXPECT_TRUE(zip.files.at("Tenrik.dmp") == dump);
    EXPECT_EQ(service.count(endpoint::feedback), 1u);
    EXPECT_FALSE(fs::exists(dumpFile()));
    EXPECT_TRUE(log->contains("D | open file error"));
}

TEST_F(TkUtilUpload, NothingHappensWithoutADump)
{
    writeBytes(StrUtil::wideToUtf8(logPath), "a log\r\n");
    TkUtil::uploadCrashFile();
    EXPECT_TRUE(service.requests().empty());
    // With no dump, not even the log crop runs: nothing is logged and no copy is made.
    EXPECT_EQ(log->text(), "");
    EXPECT_EQ(tmpEntries(), 0u);
}

TEST_F(TkUtilUpload, FailedCrashReportKeepsTheDumpForTheNextStart)
{
    struct Case
    {
        const char *name;
        std::string endpoint;
        Fault fault;
        size_t feedbacks;
        std::string logged;
    };
    Fault refused;
    // A reply with code 0 counts as refused, and its msg text is what gets logged.
    refused.reply = json{{"code", 0}, {"msg", "空间不足"}};
    Fault badGateway;
    // An HTTP 502 is logged as the text with the status in parentheses.
    badGateway.httpStatus = 502;
    Fault feedbackRefused;
    feedbackRefused.reply = json{{"code", 0}, {"msg", "太频繁"}};
    const std::vector<Case> cases = {
        {"upload refused", endpoint::upload, refused, 0, "W | upload crash file error. 空间不足\n"},
        {"upload http 502", endpoint::upload, badGateway, 0, "W | upload crash file error. 网络错误(502)\n"},
        {"feedback refused", endpoint::feedback, feedbackRefused, 1, "W | upload dump file fail. 太频繁\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dump = pattern(4000, 1);
        writeBytes(dumpFile(), dump);
        writeBytes(StrUtil::wideToUtf8(logPath), "log\r\n");
        service.clearRequests();
        // The fault hits one endpoint only. A refused upload sends no feedback, while a refused
        // feedback follows one upload.
        service.setFault(c.endpoint, c.fault);
        LogCapture capture;

        TkUtil::uploadCrashFile();

        EXPECT_EQ(service.count(endpoint::upload), 1u);
        EXPECT_EQ(service.count(endpoint::feedback), c.feedbacks);
        EXPECT_TRUE(capture.contains(c.logged)) << capture.text();
        EXPECT_FALSE(capture.contains("success"));
        // The dump stays byte for byte for a later attempt, while the archive and the log copy are
        // still removed.
        EXPECT_EQ(readBytes(dumpFile()), dump);
        EXPECT_FALSE(fs::exists(dir.path() / "app/Tenrik.zip"));
        EXPECT_EQ(tmpEntries(), 0u);

        // The next start sends it again, and then it is gone.
        service.clearFaults();
        TkUtil::uploadCrashFile();
        // Requests are cleared only at the top of each case, so the retry brings the count to 2.
        EXPECT_EQ(service.count(endpoint::upload), 2u);
        EXPECT_EQ(service.count(endpoint::feedback), c.feedbacks + 1);
        EXPECT_FALSE(fs::exists(dumpFile()));
    }
}

TEST_F(TkUtilUpload, NoArchiveNoUpload)
{
    if (WmiProvider::cpuidProcessorId().empty())
        GTEST_SKIP() << "no CPUID here";
    writeBytes(dumpFile(), "dump");
    writeBytes(StrUtil::wideToUtf8(logPath), "log\r\n");
    TempDir machines;
    machine(machines, "SERIAL-A-0123456789-0123456789-01234567");
    Config &config = nextStart();
    // A stored identity that differs from this machine's would make the identity check report.
    config.LastDeviceId = L"an identity of another machine";

    // The 7-Zip library cannot be loaded: nothing to upload.
    TempDir work;
    writeBytes(work.path() / "7z.so", "this is not the 7-Zip library");
    const fs::path before = fs::current_path();
    // The working directory is process-wide, so it is switched only around the two calls and then
    // restored.
    fs::current_path(work.path());
    TkUtil::uploadCrashFile();
    TkUtil::uploadLogIfDeviceIdAbnormal();
    fs::current_path(before);

    EXPECT_EQ(service.count(endpoint::upload), 0u);
    EXPECT_EQ(service.count(endpoint::feedback), 0u);
    EXPECT_EQ(readBytes(dumpFile()), "dump");
    const std::string text = log->text();
    // The first and last positions differ only if the line appears at least twice: once for each
    // of the two calls.
    EXPECT_NE(text.find("W | zip compress fail.\n"), text.rfind("W | zip compress fail.\n")) << text;
    // Even with nothing sent, the stored identity is emptied.
    EXPECT_EQ(config.LastDeviceId, L"") << "the change counts as reported";
}

TEST_F(TkUtilUpload, IdentityChangeIsReportedOnce)
{
    if (WmiProvider::cpuidProcessorId().empty())
        GTEST_SKIP() << "no CPUID here";
    const std::string logBytes = pattern(5000, 7);
    writeBytes(StrUtil::wideToUtf8(logPath), logBytes);
    TempDir a, b, c;
    machine(a, "SERIAL-A-0123456789-0123456789-01234567");
    const std::string idA = ComputerUtil::getDeviceInfo();
    machine(b, "SERIAL-B-0123456789-0123456789-01234567");
    const std::string idB = ComputerUtil::getDeviceInfo();
    machine(c, "SERIAL-C-0123456789-0123456789-01234567");
    const std::string idC = ComputerUtil::getDeviceInfo();
    // The stored value reads back cut to 259 characters, so identities longer than that exercise
    // the cut.
    ASSERT_GT(idA.size(), 259u) << "longer than a setting reads back";
    ASSERT_NE(idA, idB);
    ASSERT_NE(idB, idC);

    // First start: recorded, nothing sent.
    machine(a, "SERIAL-A-0123456789-0123456789-01234567");
    // With no stored identity, the current one is recorded and nothing is sent.
    TkUtil::uploadLogIfDeviceIdAbnormal();
    EXPECT_EQ(Config::instance().LastDeviceId, StrUtil::utf8ToWide(idA));
    // Same machine again: the value read back from the file is cut, and is still the same one.
    EXPECT_EQ(nextStart().LastDeviceId, StrUtil::utf8ToWide(idA.substr(0, 259)));
    TkUtil::uploadLogIfDeviceIdAbnormal();
    EXPECT_TRUE(service.requests().empty());
    EXPECT_FALSE(log->contains("lastId"));

    // Another machine: the log goes up as a report and the stored value is emptied.
    nextStart();
    machine(b, "SERIAL-B-0123456789-0123456789-01234567");
    TkUtil::uploadLogIfDeviceIdAbnormal();
    const auto uploads = service.requests(endpoint::upload);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].items[0].filename, "report.zip");
    const Unzipped zip = unzip(uploads[0].items[0].content);
    ASSERT_EQ(zip.files.size(), 1u) << zip.listing;
    // At 5000 bytes the log is under the 262144 limit, so the archive carries it whole.
    EXPECT_TRUE(zip.files.at("tenrik.log") == logBytes);
    const auto feedback = service.requests(endpoint::feedback);
    ASSERT_EQ(feedback.size(), 1u);
    EXPECT_EQ(feedback[0].field("desc"), "设备ID异常-" + TkUtil::buildId());
    EXPECT_EQ(feedback[0].field("attach"), service.url() + "/uploads/1-report.zip");
    for (const char *absent : {"img_url", "qq", "mobile"})
        EXPECT_FALSE(feedback[0].hasField(absent)) << absent;
    EXPECT_EQ(Config::instance().LastDeviceId, L"");
    // The warning shows the stored (cut) value next to the full new identity.
    EXPECT_TRUE(log->contains("W | lastId " + idA.substr(0, 259) + ", id " + idB + "\n"));
    EXPECT_TRUE(log->contains("D | inetUrl " + service.url() + "/uploads/1-report.zip\n"));
    EXPECT_TRUE(log->contains("I | report success\n"));
    EXPECT_EQ(tmpEntries(), 0u) << "archive and log copy are gone";

    // The start after the report only records the new machine.
    EXPECT_EQ(nextStart().LastDeviceId, L"");
    // An empty stored value only records idB, so the upload count stays at 1.
    TkUtil::uploadLogIfDeviceIdAbnormal();
    EXPECT_EQ(service.count(endpoint::upload), 1u);
    EXPECT_EQ(Config::instance().LastDeviceId, StrUtil::utf8ToWide(idB));

    // A later change is reported again.
    nextStart();
    machine(c, "SERIAL-C-0123456789-0123456789-01234567");
    TkUtil::uploadLogIfDeviceIdAbnormal();
    EXPECT_EQ(service.count(endpoint::upload), 2u);
    EXPECT_EQ(service.count(endpoint::feedback), 2u);
    EXPECT_EQ(nextStart().LastDeviceId, L"");
}

// As the start-up task runs it, on a pool thread: the settings change reaches the GUI thread
// (the thread checks of the sanitizer build end the program if the pool thread saves them).
TEST_F(TkUtilUpload, OnThePoolThreadTheIdentityIsStoredByTheGuiThread)
{
    if (WmiProvider::cpuidProcessorId().empty())
        GTEST_SKIP() << "no CPUID here";
    writeBytes(StrUtil::wideToUtf8(logPath), "log\r\n");
    TempDir a, b;
    machine(a, "SERIAL-A-0123456789-0123456789-01234567");
    const std::string idA = ComputerUtil::getDeviceInfo();
    auto onPool = [] {
        // The flag is shared, so it stays alive if spinUntil gives up before the pool job ends.
        auto done = std::make_shared<std::atomic<bool>>(false);
        TkUtil::threadPool()->start([done] {
            TkUtil::uploadLogIfDeviceIdAbnormal();
            *done = true;
        });
        return guitest::spinUntil([&] { return done->load(); });
    };
    const std::string fileBefore = readBytes(dir.file("app/tenrik.cfg"));

    // First start: recorded.
    ASSERT_TRUE(onPool());
    // The recorded value can appear after the pool job ends, so the test spins again until it
    // does.
    ASSERT_TRUE(guitest::spinUntil([&] { return !Config::instance().LastDeviceId.empty(); }));
    EXPECT_EQ(Config::instance().LastDeviceId, StrUtil::utf8ToWide(idA));
    // The config file was rewritten with the recorded identity.
    EXPECT_NE(readBytes(dir.file("app/tenrik.cfg")), fileBefore);
    EXPECT_EQ(nextStart().LastDeviceId, StrUtil::utf8ToWide(idA.substr(0, 259)));

    // Another machine: reported, and the emptied value reaches the file.
    machine(b, "SERIAL-B-0123456789-0123456789-01234567");
    ASSERT_TRUE(onPool());
    EXPECT_EQ(service.count(endpoint::upload), 1u);
    EXPECT_TRUE(guitest::spinUntil([&] { return Config::instance().LastDeviceId.empty(); }));
    EXPECT_EQ(nextStart().LastDeviceId, L"");
}

TEST_F(TkUtilUpload, FailedIdentityReportIsNotRepeated)
{
    if (WmiProvider::cpuidProcessorId().empty())
        GTEST_SKIP() << "no CPUID here";
    struct Case
    {
        const char *name;
        std::string endpoint;
        Fault fault;
        size_t feedbacks;
        std::string logged;
    };
    Fault refused;
    refused.reply = json{{"code", 0}, {"msg", "x"}};
    const std::vector<Case> cases = {
        {"upload refused", endpoint::upload, refused, 0, "W | upload zip file error. x\n"},
        {"feedback refused", endpoint::feedback, refused, 1, "W | report fail. x\n"},
    };
    TempDir machines;
    machine(machines, "SERIAL-A-0123456789-0123456789-01234567");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(StrUtil::wideToUtf8(logPath), "log\r\n");
        service.clearRequests();
        service.setFault(c.endpoint, c.fault);
        LogCapture capture;
        // Each case starts from a fresh Config holding an identity that differs from this
        // machine's.
        nextStart().LastDeviceId = L"an identity of another machine";

        TkUtil::uploadLogIfDeviceIdAbnormal();

        EXPECT_EQ(service.count(endpoint::upload), 1u);
        EXPECT_EQ(service.count(endpoint::feedback), c.feedbacks);
        EXPECT_TRUE(capture.contains(c.logged)) << capture.text();
        EXPECT_FALSE(capture.contains("report success"));
        EXPECT_EQ(tmpEntries(), 0u);
        // The next start records the machine without another report.
        EXPECT_EQ(nextStart().LastDeviceId, L"");
        service.clearFaults();
        TkUtil::uploadLogIfDeviceIdAbnormal();
        EXPECT_EQ(service.count(endpoint::upload), 1u);
    }
}

TEST_F(TkUtilUpload, UnreadableIdentityEmptiesTheStoredValueSilently)
{
    Config &config = nextStart();
    config.LastDeviceId = L"an identity recorded before";
    // Writes the stored identity to the file, so the nextStart below would read it back if nothing
    // emptied it.
    Config::save(Config::Change::ProgramRecord);
    // No disk and no machine id to stand in: the device information cannot be read.
    TempDir root;
    // Only a short BIOS serial and a product uuid, with no disk serial, so the device information
    // comes back empty.
    writeBytes(root.path() / "sys/class/dmi/id/product_serial", "AB12\n");
    writeBytes(root.path() / "sys/class/dmi/id/product_uuid", "4c4c4544-0033-3910-8051-b2c04f4b4d32\n");
    WmiProvider::setRoot(root.path().string());
    ASSERT_EQ(ComputerUtil::getDeviceInfo(), "");

    TkUtil::uploadLogIfDeviceIdAbnormal();
    // The value is emptied in memory and in the file, with no request and no "lastId" warning.
    EXPECT_EQ(config.LastDeviceId, L"");
    EXPECT_EQ(nextStart().LastDeviceId, L"");
    EXPECT_TRUE(service.requests().empty());
    EXPECT_FALSE(log->contains("lastId"));
}
