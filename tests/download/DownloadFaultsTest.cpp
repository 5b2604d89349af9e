// Mirrors that misbehave, each run to its end state: a task never ends FINISHED with a file that
// differs from the original, every failure carries its reason, a resume after the mirror is
// mended ends with the right file, and the worker goes on serving the next task.
#include "DownloadTestEnv.h"

#include <chrono>
#include <filesystem>

#include "common/StrUtil.h"
#include "download/TaskStatus.h"
#include "support/TestService.h"
#include "support/TricklingHeaders.h"
#include "web/ReplyDeadline.h"

namespace fs = std::filesystem;
using namespace tenrik::test;

namespace {

// Adds nothing to DownloadTest; the test bodies below reach the fixture's members through TEST_F.
class DownloadFaultsTest : public DownloadTest
{
};

// One looped scenario: the fault the mirror injects, the state of the target folder before the
// run, and what the first run must end with.
struct FaultCase
{
    // Passed to SCOPED_TRACE, so a failed expectation names its case.
    std::string name;
    // Copied per run in the loop, where its times field is set before the mirror gets it.
    MirrorFault fault{};
    std::size_t companion = 0;          // bytes of a partial download present before the run
    bool withMd5 = false;               // the item names the file's MD5
    // Only "/hop1", "/tls" and "/loop1" get redirects in the loop; the empty default makes the
    // task use the file's own URL.
    std::string path = "";              // the URL's path, when not the file's own ("/<case>.bin")
    // Compared with waitEnd's result; the reason is checked only when this is FAILED.
    int32_t status = FINISHED;          // end of the first run
    std::wstring reason{};              // its reason; a text ending in "(" is a prefix
    std::string range = "-";            // Range header of the first GET; "-": not checked
    // Checked only after a failed run: false requires the .cache to read back empty, true with a
    // companion requires at least the companion's bytes.
    bool companionKept = true;          // a failed run leaves its valid partial bytes
};

// Two modes: an expected text ending in "(" must only start the reason, so a tail after it may
// vary; any other text must match exactly. For example, expected L"X (" matches L"X (7)" but not
// L"X".
bool reasonMatches(const std::wstring &reason, const std::wstring &expected)
{
    // An empty expected text never counts as a prefix, so it matches only an empty reason.
    if (!expected.empty() && expected.back() == L'(')
        return reason.rfind(expected, 0) == 0;
    return reason == expected;
}

} // namespace

TEST_F(DownloadFaultsTest, EveryMisbehaviourEndsSoundly)
{
    // 256 KiB; the halfway mark of 100000 bytes lies inside it, so companion cases start with a
    // partial file of 100000 bytes.
    const std::size_t size = 256 * 1024;
    // Reference content that every finished file and every kept prefix is compared against.
    const std::string original = randomBytes(size, 7);
    const int64_t halfway = 100000;

    std::vector<FaultCase> cases;
    {
        // The mirror ignores the resume and sends the whole file with 200; the task must still
        // finish, and its first GET must ask from 100000, the companion's size.
        FaultCase c{"ranged request answered 200 with the whole file"};
        c.fault.ignoreRange = true;
        c.companion = halfway;
        c.range = "bytes=100000-";
        cases.push_back(c);
    }
    {
        // A 206 that starts at byte 0 although 100000 was asked; the task must still end with the
        // right file.
        FaultCase c{"ranged request answered 206 from byte 0"};
        c.fault.rangeFrom = 0;
        c.companion = halfway;
        cases.push_back(c);
    }
    {
        // A 206 from 50000 when 100000 was asked ends in failure, and the partial file must end
        // empty.
        FaultCase c{"206 with another range than asked for"};
        c.fault.rangeFrom = 50000;
        c.companion = halfway;
        c.status = FAILED;
        c.reason = L"服务器返回的数据范围错误";
        c.companionKept = false;
        cases.push_back(c);
    }
    {
        // Cut at 80000 with a Content-Length present; only the reason's prefix is fixed.
        FaultCase c{"connection closed in the middle of the body"};
        c.fault.cutAfter = 80000;
        c.status = FAILED;
        c.reason = L"网络错误 (";
        cases.push_back(c);
    }
    {
        // Same cut without a Content-Length, so the cut is not seen as a broken transfer; it must
        // fail with another reason than the previous case.
        FaultCase c{"body without a length cut short"};
        c.fault.cutAfter = 80000;
        c.fault.noContentLength = true;
        c.status = FAILED;
        c.reason = L"文件不完整";
        cases.push_back(c);
    }
    {
        // Fails on GET only, since statusOnHead is unset; the 100000-byte companion must survive
        // the failure.
        FaultCase c{"404 with an HTML page on GET"};
        c.fault.status = 404;
        c.companion = halfway;
        c.status = FAILED;
        c.reason = L"Not Found(404)";
        cases.push_back(c);
    }
    {
        FaultCase c{"500 with an HTML page"};
        c.fault.status = 500;
        c.status = FAILED;
        c.reason = L"Internal Server Error(500)";
        cases.push_back(c);
    }
    {
        // HEAD fails too; these cases get times -1 in the loop and are left out of the resume
        // check.
        FaultCase c{"404 on HEAD as well: no mirror answers"};
        c.fault.status = 404;
        c.fault.statusOnHead = true;
        c.status = FAILED;
        c.reason = L"无效地址(-2)";
        cases.push_back(c);
    }
    {
        // The ranged request is refused, and the companion must be emptied.
        FaultCase c{"416 to the ranged request"};
        c.fault.status = 416;
        c.companion = halfway;
        c.status = FAILED;
        c.reason = L"Range Not Satisfiable(416)";
        c.companionKept = false;
        cases.push_back(c);
    }
    {
        // The body pauses for 8000 ms after 60000 bytes; the run must fail with the network-error
        // prefix.
        FaultCase c{"stall longer than the read timeout"};
        c.fault.stallAfter = 60000;
        c.fault.stallMs = 8000;
        c.status = FAILED;
        c.reason = L"网络错误 (";
        cases.push_back(c);
    }
    {
        // HEAD sizes, like HEAD statuses, keep times -1 and skip the resume.
        FaultCase c{"HEAD announces more than the file has"};
        c.fault.headLength = size + 1000;
        c.status = FAILED;
        c.reason = L"文件大小不符";
        cases.push_back(c);
    }
    {
        // HEAD claims 1000 bytes fewer while the length-less body delivers all 256 KiB; the run
        // fails and nothing is kept.
        FaultCase c{"HEAD announces less, the body has no length and goes on"};
        c.fault.headLength = size - 1000;
        c.fault.noContentLength = true;
        c.status = FAILED;
        c.reason = L"文件大小不符";
        c.companionKept = false;
        cases.push_back(c);
    }
    {
        // withMd5 gives the item the original's MD5, so the byte flipped at 123456 fails the check
        // and no partial bytes may remain.
        FaultCase c{"body whose MD5 differs from the announced one"};
        c.fault.flipByteAt = 123456;
        c.withMd5 = true;
        c.status = FAILED;
        c.reason = L"文件校验失败";
        c.companionKept = false;
        cases.push_back(c);
    }
    {
        // 10000-byte chunks with a 1 ms pause between them; the download must finish.
        FaultCase c{"chunked body"};
        c.fault.chunked = true;
        c.fault.chunkSize = 10000;
        c.fault.chunkDelayMs = 1;
        cases.push_back(c);
    }
    {
        // A chunked body cut at 90000 must fail with the network-error prefix.
        FaultCase c{"chunked body cut off"};
        c.fault.chunked = true;
        c.fault.cutAfter = 90000;
        c.status = FAILED;
        c.reason = L"网络错误 (";
        cases.push_back(c);
    }
    {
        // Redirects to https on the mirror's own port; the task fails and, being "/tls", is not
        // resumed.
        FaultCase c{"redirect to a scheme the client does not take"};
        c.path = "/tls";
        c.status = FAILED;
        c.reason = L"无效地址(-2)";
        cases.push_back(c);
    }
    {
        // Four hops set up in the loop that end at the case's file; the task must finish.
        FaultCase c{"redirect chain"};
        c.path = "/hop1";
        cases.push_back(c);
    }
    {
        // "/loop1" and "/loop2" point at each other; the task must fail with the invalid-address
        // reason.
        FaultCase c{"redirect loop"};
        c.path = "/loop1";
        c.status = FAILED;
        c.reason = L"无效地址(-2)";
        cases.push_back(c);
    }

    // Each case gets its own file, fault, redirects and folder, runs once, is checked, and is
    // resumed when the fault was mended.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const FaultCase &c = cases[i];
        SCOPED_TRACE(c.name);
        // One name per index keeps faults and request logs apart; case 3, for instance, uses
        // "/c3.bin".
        const std::string file = "/c" + std::to_string(i) + ".bin";
        mirror.addFile(file, original);
        MirrorFault fault = c.fault;
        fault.times = 1; // the mirror is mended after the first GET
        // Faults in HEAD replies stay in force for every request.
        if (fault.statusOnHead || fault.headLength)
            fault.times = -1;
        mirror.setFault(file, fault);
        if (c.path == "/hop1") {
            // An absolute path, an absolute URL, a relative name and a permanent move.
            mirror.addRedirect("/hop1", "/sub/hop2");
            mirror.addRedirect("/sub/hop2", mirror.url("/sub/dir/hop3"));
            // "hop4" is relative, so from "/sub/dir/hop3" it resolves to "/sub/dir/hop4", the next
            // redirect's source.
            mirror.addRedirect("/sub/dir/hop3", "hop4", 307);
            mirror.addRedirect("/sub/dir/hop4", file, 301);
        } else if (c.path == "/tls") {
            // Same host and port as the mirror, only the scheme changes.
            mirror.addRedirect("/tls", "https://127.0.0.1:" + std::to_string(mirror.port()) + file);
        } else if (c.path == "/loop1") {
            mirror.addRedirect("/loop1", "/loop2");
            mirror.addRedirect("/loop2", "/loop1");
        }
        // One folder per case, "c<i>", so targets and companions of different cases never meet.
        const std::string dir = tmp.file("c" + std::to_string(i));
        const std::string target = dir + "/game.bin";
        // The partial download lives beside the target with ".cache" appended and holds the
        // original's first companion bytes.
        if (c.companion > 0)
            writeBytes(target + ".cache", original.substr(0, c.companion));

        // The case's path replaces the file URL when set; the MD5 is passed only for withMd5
        // cases, otherwise an empty string.
        const DownloadTaskPtr task = fileTask(mirror.url(c.path.empty() ? file : c.path), dir, "game.bin",
                                              c.withMd5 ? md5Of(original) : std::string());
        ASSERT_TRUE(DownloadMgr::insertTask(task));
        // The reason is read after the end state, from the task's last snapshot.
        const int32_t end = waitEnd(task->id);
        const std::wstring reason = lastInfo(task->id).reason;
        EXPECT_EQ(end, c.status) << StrUtil::wideToUtf8(reason);
        if (c.status == FAILED) {
            EXPECT_TRUE(reasonMatches(reason, c.reason)) << StrUtil::wideToUtf8(reason);
        }
        // Only cases that set range look at the first GET's Range header.
        if (c.range != "-") {
            const auto gets = mirror.requests(file, "GET");
            ASSERT_FALSE(gets.empty());
            EXPECT_EQ(gets[0].header("range"), c.range);
        }
        // Never a wrong file in place; a failed run keeps only a valid prefix.
        if (fs::exists(target)) {
            // Any target present, even after a failure, must equal the original.
            EXPECT_EQ(readBytes(target), original);
        }
        // A failed run leaves no target, and its .cache may hold only a prefix of the original.
        if (end == FAILED) {
            EXPECT_FALSE(fs::exists(target));
            const std::string kept = readBytes(target + ".cache");
            // Comparing with a prefix of the same length allows any length; only bytes that differ
            // from the original fail.
            EXPECT_EQ(kept, original.substr(0, kept.size())) << "the partial file holds foreign bytes";
            if (!c.companionKept) {
                EXPECT_TRUE(kept.empty()) << kept.size();
            } else if (c.companion > 0) {
                // At least the starting bytes must remain, since the run may have added more
                // before failing.
                EXPECT_GE(kept.size(), c.companion);
            }
        }

        // Resumes only where the mirror was mended after one GET: HEAD faults stay in force, and
        // the loop and https redirects would fail the same way again.
        if (end == FAILED && !fault.statusOnHead && !fault.headLength && c.path != "/loop1" && c.path != "/tls") {
            // Mended mirror: a resume ends with the original.
            ASSERT_TRUE(waitUntil([&] { return mgr->currentTaskId() == 0; }));
            DownloadMgr::resume(static_cast<int32_t>(task->id));
            EXPECT_EQ(waitEnd(task->id), FINISHED) << StrUtil::wideToUtf8(lastInfo(task->id).reason);
            EXPECT_EQ(readBytes(target), original);
            // A finished resume must leave no .cache behind.
            EXPECT_FALSE(fs::exists(target + ".cache"));
        }
    }

    // The worker still serves the next task.
    mirror.addFile("/last.bin", "last");
    // One plain task after all the faults shows the worker still takes new work.
    const DownloadTaskPtr last = fileTask(mirror.url("/last.bin"), tmp.file("last"), "last.bin");
    ASSERT_TRUE(DownloadMgr::insertTask(last));
    EXPECT_EQ(waitEnd(last->id), FINISHED);
}

// Each unusable address must end its own task FAILED with a non-empty reason, and a good task
// afterwards must still finish.
TEST_F(DownloadFaultsTest, AddressesTheClientCannotTakeFailTheirTaskNotTheWorker)
{
    // Covers an unsupported scheme, https to port 1, malformed text, a port beyond 65535 and a
    // closed port.
    const std::vector<std::string> urls = {
        "ftp://127.0.0.1/file.bin", "https://127.0.0.1:1/file.bin", "http//broken", "not a url at all", "http://",
        "http://127.0.0.1:99999/file.bin", TestService::closedPortUrl() + "/x.bin",
    };
    for (const std::string &url : urls) {
        SCOPED_TRACE(url);
        const DownloadTaskPtr task = fileTask(url, tmp.file("bad"), "x.bin");
        ASSERT_TRUE(DownloadMgr::insertTask(task));
        EXPECT_EQ(waitEnd(task->id), FAILED);
        EXPECT_FALSE(lastInfo(task->id).reason.empty());
    }
    // The same addresses as volumes of a multi-volume item.
    auto task = fileTask("ftp://127.0.0.1/a.zip.001", tmp.file("bad"), "a.zip");
    task->items[0]->multiFile = true;
    ASSERT_TRUE(DownloadMgr::insertTask(task));
    EXPECT_EQ(waitEnd(task->id), FAILED);
    EXPECT_EQ(lastInfo(task->id).reason, L"无效地址(-3)");

    // The worker must still finish a valid task after the failures.
    mirror.addFile("/fine.bin", "fine");
    const DownloadTaskPtr good = fileTask(mirror.url("/fine.bin"), tmp.file("good"), "fine.bin");
    ASSERT_TRUE(DownloadMgr::insertTask(good));
    EXPECT_EQ(waitEnd(good->id), FINISHED);
}

// A mirror that trickles its headers holds the worker's probe of it no longer than the probe's
// deadline (1.5 s here; the mirror itself would hold a connection 20 s): it counts as a failing
// mirror, the file comes from the next one, and without another the task fails as usual.
TEST_F(DownloadFaultsTest, AMirrorThatTricklesItsHeadersIsLeftAtTheProbesDeadline)
{
    // Sets the 1500 ms probe limit on construction and resets it to 0 on destruction, so the short
    // deadline ends with this test even when an ASSERT returns early.
    struct ShortDeadlines
    {
        ShortDeadlines() { ReplyDeadline::setLimitForTests(std::chrono::milliseconds(1500)); }
        ~ShortDeadlines() { ReplyDeadline::setLimitForTests(std::chrono::milliseconds(0)); }
    } deadlines;
    TricklingHeaders trickling;
    const std::string original = randomBytes(4096, 3);
    mirror.addFile("/pick.bin", original);

    // The trickling address comes first and the working mirror is appended as the next URL, so the
    // file must come from the second.
    const DownloadTaskPtr picked = fileTask(trickling.url() + "/pick.bin", tmp.file("picked"), "pick.bin");
    tagDownloadTaskItemUrl next;
    next.url = StrUtil::utf8ToWide(mirror.url("/pick.bin"));
    picked->items[0]->urls.push_back(next);
    ASSERT_TRUE(DownloadMgr::insertTask(picked));
    // Waits up to 15000 ms, well under the 20 s the trickling server would hold a connection.
    EXPECT_EQ(waitEnd(picked->id, 15000), FINISHED) << StrUtil::wideToUtf8(lastInfo(picked->id).reason);
    // Exactly one connection: the trickling mirror was tried once and given up at the deadline.
    EXPECT_EQ(trickling.connections(), 1);
    EXPECT_TRUE(readBytes(tmp.path() / "picked" / "pick.bin") == original) << "the file differs from the mirror's";

    // Tasks whose only address trickles, single and multi-volume, each with the reason it must
    // fail with.
    struct Case
    {
        const char *what;
        std::string path;
        bool multiFile;
        std::wstring reason;
    };
    const std::vector<Case> cases = {
        {"the only mirror", "/only.bin", false, L"无效地址(-2)"},
        {"a volume's size", "/a.zip.001", true, L"无效地址(-3)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const DownloadTaskPtr task = fileTask(trickling.url() + c.path, tmp.file("failed"), "x.bin");
        task->items[0]->multiFile = c.multiFile;
        ASSERT_TRUE(DownloadMgr::insertTask(task));
        EXPECT_EQ(waitEnd(task->id, 15000), FAILED);
        EXPECT_EQ(lastInfo(task->id).reason, c.reason);
    }
}
