// Upload of files and the feedback form.
#include <gtest/gtest.h>

#include "WebTestBase.h"
#include "platform/WmiProvider.h"

using nlohmann::json;

namespace tenrik::test {

class UploadTest : public WebTest
{
protected:
    // Writes the content into the fixture's temporary folder and returns the wide path that upload
    // takes.
    std::wstring file(const std::string &name, const std::string &content)
    {
        writeBytes(dir().path() / name, content);
        return dir().wfile(name);
    }
};

TEST_F(UploadTest, UploadsFilesInOrderWithTheirTypes)
{
    const std::string picture(812, 'p');
    const auto a = file("a.png", picture);
    const auto b = file("报告.txt", "日志");
    std::vector<apifox::UploadResp> results;
    auto msg = std::make_shared<std::string>();
    // Each file goes in its own multipart request with one item named "file". Its type comes from
    // the extension: a.png gives image/png and .txt gives text/plain.
    ASSERT_EQ(TKHttp::upload({a, b}, results, msg), 1);
    ASSERT_EQ(results.size(), 2u);
    const auto sent = service.requests(endpoint::upload);
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_EQ(sent[0].items.size(), 1u);
    EXPECT_EQ(sent[0].items[0].name, "file");
    EXPECT_EQ(sent[0].items[0].filename, "a.png");
    EXPECT_EQ(sent[0].items[0].content_type, "image/png");
    EXPECT_EQ(sent[0].items[0].content, picture);
    EXPECT_EQ(sent[1].items[0].filename, "报告.txt");
    EXPECT_EQ(sent[1].items[0].content_type, "text/plain");
    // The second result holds the address the service returned for the second file, built on the
    // service's own URL.
    EXPECT_EQ(results[1].data->fullurl, service.url() + "/uploads/2-报告.txt");
    EXPECT_EQ(sink->count("{name:file ,content:812 size ,contentType:image/png ,filename:a.png}"), 1u);
    EXPECT_EQ(sink->count("upload file success"), 1u);
    // mimeType ignores the case of the extension and gives empty text for a name without one.
    EXPECT_EQ(TKHttp::mimeType("x.JPG"), "image/jpeg");
    EXPECT_EQ(TKHttp::mimeType("dump"), "");
}

TEST_F(UploadTest, MissingFileGives110BeforeAnyRequest)
{
    const auto good = file("a.log", "x");
    const auto missing = dir().wfile("nope.dmp");
    std::vector<apifox::UploadResp> results;
    auto msg = std::make_shared<std::string>();
    // With the missing file first, nothing is sent and msg stays empty. With it second, one
    // request has already gone out and its result is kept. So each file is checked in turn as the
    // loop reaches it, not all of them up front.
    EXPECT_EQ(TKHttp::upload({missing, good}, results, msg), 110);
    EXPECT_EQ(service.count(endpoint::upload), 0u);
    EXPECT_TRUE(msg->empty());

    EXPECT_EQ(TKHttp::upload({good, missing}, results, msg), 110);
    EXPECT_EQ(service.count(endpoint::upload), 1u);
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(UploadTest, StopsAtTheFirstFailure)
{
    const auto a = file("a.log", "a");
    const auto b = file("b.log", "b");
    std::vector<apifox::UploadResp> results;
    auto msg = std::make_shared<std::string>();

    Fault refused;
    refused.reply = json{{"code", 0}, {"msg", "x"}};
    service.setFault(endpoint::upload, refused);
    // A reply with code 0 stops the loop after the first file. It returns 0 with the service's
    // message and adds no result.
    EXPECT_EQ(TKHttp::upload({a, b}, results, msg), 0);
    EXPECT_EQ(*msg, "x");
    EXPECT_EQ(service.count(endpoint::upload), 1u);
    EXPECT_TRUE(results.empty());

    // a transport failure is not hidden by a later success
    Fault http502;
    http502.httpStatus = 502;
    service.setFault(endpoint::upload, http502);
    msg->clear();
    // The 502 shows up as one more request, not two, so the second file is never tried and the
    // failure is what gets returned.
    EXPECT_EQ(TKHttp::upload({a, b}, results, msg), 502);
    EXPECT_EQ(*msg, "网络错误(502)");
    EXPECT_EQ(service.count(endpoint::upload), 2u);

    Fault noUrl;
    // A null data.url makes the typed conversion fail, giving 900 and the parse-error text, with
    // no results added.
    noUrl.patch = json{{"data", {{"url", nullptr}}}};
    service.setFault(endpoint::upload, noUrl);
    msg->clear();
    EXPECT_EQ(TKHttp::upload({a, b}, results, msg), 900);
    EXPECT_EQ(*msg, "JSON解析错误");
    EXPECT_TRUE(results.empty());

    std::vector<apifox::UploadResp> none;
    // An empty list makes no request and returns 1.
    EXPECT_EQ(TKHttp::upload({}, none, msg), 1);
}

TEST_F(UploadTest, FeedbackItemsInOrder)
{
    apifox::UploadResp first;
    first.data = apifox::UploadData{"http://f/1.png", "/1.png"};
    apifox::UploadResp second;
    second.data = apifox::UploadData{"http://f/2.png", "/2.png"};
    // A result without data still adds an img_url field, with empty content.
    apifox::UploadResp noData; // a reply without "data" names no address
    auto msg = std::make_shared<std::string>();
    EXPECT_EQ(TKHttp::feedback("打不开", {first, second, noData}, "", "", "", msg), 1);
    EXPECT_EQ(*msg, "反馈成功");
    const auto sent = service.requests(endpoint::feedback);
    ASSERT_EQ(sent.size(), 1u);
    // Fields go in this order: desc, one img_url per upload result, then macid and info. The
    // second call shows that qq, mobile and attach are added only when given, before macid.
    EXPECT_EQ(sent[0].fieldNames(),
              (std::vector<std::string>{"desc", "img_url", "img_url", "img_url", "macid", "info"}));
    EXPECT_EQ(sent[0].items[0].content, "打不开");
    EXPECT_EQ(sent[0].items[1].content, "http://f/1.png");
    EXPECT_EQ(sent[0].items[2].content, "http://f/2.png");
    EXPECT_EQ(sent[0].items[3].content, "");
    for (const auto &item : sent[0].items) {
        EXPECT_TRUE(item.filename.empty());
        EXPECT_TRUE(item.content_type.empty());
    }
    const json info = json::parse(sent[0].field("info"));
    // Dumping the parsed info again gives the same text, so info is sent as compact JSON without
    // added spaces.
    EXPECT_EQ(sent[0].field("info"), info.dump()); // compact
    for (const char *key : {"v", "size", "dpi", "bit", "machineHostName", "kernelVersion", "prettyProductName", "gpu"})
        EXPECT_TRUE(info.contains(key)) << key;
    EXPECT_TRUE(info["gpu"].is_array());
    EXPECT_EQ(info["bit"], 64);
    EXPECT_EQ(info["v"].get<std::string>().rfind("1.0.6-", 0), 0u);

    EXPECT_EQ(TKHttp::feedback("d", {}, "http://f/log.zip", "123", "456", msg), 1);
    EXPECT_EQ(service.requests(endpoint::feedback)[1].fieldNames(),
              (std::vector<std::string>{"desc", "qq", "mobile", "attach", "macid", "info"}));
}

TEST_F(UploadTest, FeedbackNamesTheProcessorAndDisplayAdaptersFromTheMachineData)
{
    TempDir machine;
    // Two processors with the same model name must give a single cpu value.
    writeBytes(machine.path() / "proc/cpuinfo",
               "processor\t: 0\nmodel name\t: Test CPU 9000\nphysical id\t: 0\n\n"
               "processor\t: 1\nmodel name\t: Test CPU 9000\nphysical id\t: 0\n\n");
    // Two device folders whose vendor and device ids are looked up in the pci.ids file written
    // below, to give the adapter names checked later.
    for (const char *address : {"0000:00:02.0", "0000:01:00.0"}) {
        const auto dev = machine.path() / "sys/bus/pci/devices" / address;
        writeBytes(dev / "class", "0x030000\n");
        writeBytes(dev / "vendor", "0x8086\n");
        // address[6] is the last digit of the bus field: '0' for 0000:00:02.0 and '1' for
        // 0000:01:00.0, so the two devices get different ids.
        writeBytes(dev / "device", address[6] == '0' ? "0x3e92\n" : "0x56a0\n");
    }
    writeBytes(machine.path() / "usr/share/misc/pci.ids",
               "8086  Intel Corporation\n\t3e92  CoffeeLake-S GT2 [UHD Graphics 630]\n"
               "\t56a0  DG2 [Arc A770]\n");
    // The root is put back to "/" right after each feedback call and before any assert. A failing
    // assert, which returns early, then cannot leave it redirected for later tests.
    platform::WmiProvider::setRoot(machine.path().string());
    auto msg = std::make_shared<std::string>();
    const int code = TKHttp::feedback("d", {}, "", "", "", msg);
    platform::WmiProvider::setRoot("/");
    ASSERT_EQ(code, 1);
    const json info = json::parse(service.requests(endpoint::feedback).back().field("info"));
    EXPECT_EQ(info["cpu"], "Test CPU 9000");
    EXPECT_EQ(info["gpu"], json({"Intel UHD Graphics 630", "Intel Arc A770"}));

    // A machine whose data cannot be read sends neither, and still sends the report.
    platform::WmiProvider::setRoot(machine.file("missing"));
    EXPECT_EQ(TKHttp::feedback("d", {}, "", "", "", msg), 1);
    platform::WmiProvider::setRoot("/");
    const json bare = json::parse(service.requests(endpoint::feedback).back().field("info"));
    EXPECT_FALSE(bare.contains("cpu"));
    EXPECT_EQ(bare["gpu"], json::array());
}

TEST_F(UploadTest, FeedbackReplies)
{
    struct Case
    {
        json reply;
        int code;
        std::string msg;
    };
    // A missing code reads as 0, and a missing msg comes back as "success". A non-object reply or
    // a non-string msg gives 900.
    const std::vector<Case> cases = {
        {json{{"code", 1}}, 1, "success"},
        {json::object(), 0, "success"},
        {json{{"code", 0}, {"msg", "太频繁"}}, 0, "太频繁"},
        {json::array({1}), 900, "JSON解析错误"},
        {json{{"code", 1}, {"msg", 3}}, 900, "JSON解析错误"},
    };
    for (const auto &c : cases) {
        Fault fault;
        fault.reply = c.reply;
        service.setFault(endpoint::feedback, fault);
        auto msg = std::make_shared<std::string>();
        EXPECT_EQ(TKHttp::feedback("d", {}, "", "", "", msg), c.code) << c.reply.dump();
        EXPECT_EQ(*msg, c.msg) << c.reply.dump();
    }
}

} // namespace tenrik::test
