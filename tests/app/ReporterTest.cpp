/*
 * Tests Reporter, a global message channel with four kinds. Warnings and errors always go to the
 * log. When a sink function is set, every report is also passed to it with its kind, text and
 * optional context object. The fixture clears the sink after each test because the sink is
 * process-wide.
 */
#include <gtest/gtest.h>

#include "app/Reporter.h"
#include "support/LogCapture.h"

#include <QObject>

#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Received
{
    Reporter::Kind kind;
    QString text;
    QObject *context;
};

class ReporterTest : public ::testing::Test
{
protected:
    void TearDown() override { Reporter::setSink({}); }
};

} // namespace

TEST_F(ReporterTest, WithoutASinkOnlyWarningsAndErrorsReachTheLog)
{
    ASSERT_FALSE(Reporter::hasSink());
    LogCapture log;
    Reporter::info(QStringLiteral("i-text"));
    Reporter::success(QStringLiteral("s-text"));
    // The braces check that the text is logged as is, not used as a format string.
    Reporter::warning(QStringLiteral("w-text {}"));
    Reporter::error(QStringLiteral("不存在游戏文件"));
    const std::string text = log.text();
    // Info and success reach only a sink, so with none set they vanish.
    EXPECT_EQ(text.find("i-text"), std::string::npos);
    EXPECT_EQ(text.find("s-text"), std::string::npos);
    EXPECT_NE(text.find("W | w-text {}"), std::string::npos) << text;
    EXPECT_NE(text.find("E | 不存在游戏文件"), std::string::npos) << text;
}

TEST_F(ReporterTest, TheSinkGetsKindTextAndContextFromAnyThreadAndTheLogStaysTheSame)
{
    std::mutex mutex;
    std::vector<Received> received;
    // Reports call the sink on whichever thread makes them, so it guards the vector.
    Reporter::setSink([&](Reporter::Kind kind, const QString &text, QObject *context) {
        std::lock_guard<std::mutex> lock(mutex);
        received.push_back({kind, text, context});
    });
    ASSERT_TRUE(Reporter::hasSink());
    QObject page;
    LogCapture log;
    Reporter::success(QStringLiteral("saved"), &page);
    // A report from another thread without a context arrives with a null context.
    std::thread([] { Reporter::error(QStringLiteral("复制文件失败")); }).join();
    Reporter::report(Reporter::Kind::Warning, QStringLiteral("slow"));

    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].kind, Reporter::Kind::Success);
    EXPECT_EQ(received[0].text, QStringLiteral("saved"));
    EXPECT_EQ(received[0].context, &page);
    EXPECT_EQ(received[1].kind, Reporter::Kind::Error);
    EXPECT_EQ(received[1].text, QStringLiteral("复制文件失败"));
    EXPECT_EQ(received[1].context, nullptr);
    EXPECT_EQ(received[2].kind, Reporter::Kind::Warning);
    // Setting a sink does not stop warnings and errors from reaching the log.
    EXPECT_NE(log.text().find("E | 复制文件失败"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("W | slow"), std::string::npos) << log.text();

    Reporter::setSink({});
    EXPECT_FALSE(Reporter::hasSink());
    // Once the sink is cleared, reports no longer reach the old function.
    Reporter::error(QStringLiteral("after"));
    EXPECT_EQ(received.size(), 3u);
}
