// The test service's file serving, which the download engine's tests build on: HEAD, Range,
// files read from disk, slowed transfers and closed ports.
#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "support/TestService.h"

namespace tenrik::test {

TEST(TestServiceTest, ServesFilesWithHeadAndRange)
{
    TestService service;
    TempDir dir;
    // Each byte is i * 7 cut to a char, so the bytes differ by position. A range taken from the
    // wrong offset would then not compare equal, which an all-zero body could not show.
    std::string big(100 * 1024, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    writeBytes(dir.path() / "big.bin", big);
    service.addFile("/mem.bin", "0123456789");
    service.addDiskFile("/disk.bin", dir.file("big.bin"));

    httplib::Client client(service.url());
    // HEAD must report the full Content-Length of the disk file while sending no body.
    const auto head = client.Head("/disk.bin");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(big.size()));
    EXPECT_TRUE(head->body.empty());

    const auto whole = client.Get("/disk.bin");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->body, big);

    // An open-ended range returns the tail, and Content-Range ends at size - 1: bytes
    // 50000-102399/102400 for the 100 KiB file.
    const auto part = client.Get("/disk.bin", {{"Range", "bytes=50000-"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, big.substr(50000));
    EXPECT_EQ(part->get_header_value("Content-Range"),
              "bytes 50000-" + std::to_string(big.size() - 1) + "/" + std::to_string(big.size()));

    // Both ends of "bytes=2-4" are included, so three characters of the in-memory file come back.
    const auto mem = client.Get("/mem.bin", {{"Range", "bytes=2-4"}});
    ASSERT_TRUE(mem);
    EXPECT_EQ(mem->status, 206);
    EXPECT_EQ(mem->body, "234");

    EXPECT_EQ(client.Get("/none.bin")->status, 404);
    const auto icon = client.Get("/icons/1001.png");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(icon->body.substr(1, 3), "PNG");
    // Only requests for /disk.bin are listed, in arrival order: the HEAD, the whole GET and the
    // ranged GET. That makes index 2 the ranged one.
    const auto requests = service.requests("/disk.bin");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "HEAD");
    EXPECT_EQ(requests[2].headers.find("Range")->second, "bytes=50000-");
}

TEST(TestServiceTest, SlowedTransferAndClosedPort)
{
    TestService service;
    service.addFile("/slow.bin", std::string(64 * 1024, 'x'));
    Fault slow;
    slow.chunkDelayMs = 50;
    service.setFault("/slow.bin", slow);
    httplib::Client client(service.url());
    size_t pieces = 0;
    std::string received;
    const auto res = client.Get("/slow.bin", [&](const char *data, size_t length) {
        received.append(data, length);
        ++pieces;
        return true;
    });
    ASSERT_TRUE(res);
    EXPECT_EQ(received.size(), 64u * 1024u);
    // A 50 ms delay per chunk over 64 KiB must reach the content receiver in at least four calls
    // rather than one.
    EXPECT_GE(pieces, 4u);

    service.stop();
    // After stop the same client fails with a connection error, the same kind the closed-port
    // address gives.
    EXPECT_EQ(client.Get("/slow.bin").error(), httplib::Error::Connection);
    httplib::Client closed(TestService::closedPortUrl());
    EXPECT_EQ(closed.Get("/").error(), httplib::Error::Connection);
}

} // namespace tenrik::test
