// The start-up task: its steps in order up to the first failure, the result the overlay shows,
// and the module list loaded from the test service.
#include <gtest/gtest.h>

#include "support/GuiTestEnv.h"
#include "support/ServiceFixtures.h"
#include "support/TestService.h"

#include "app/TkUtil.h"
#include "common/FileUtil.h"
#include "download/ModuleUtil.h"
#include "shell/StartupTask.h"
#include "web/ServiceUrls.h"
#include "web/TKHttp.h"

#include <string>
#include <vector>

using tenrik::test::Fault;
using tenrik::test::TestService;
namespace endpoint = tenrik::test::endpoint;
namespace fixtures = tenrik::test::fixtures;

namespace {

// Steps that record their calls and fail where told.
struct Script
{
    std::vector<std::string> calls;
    std::string failAt;
    std::vector<std::string> messagesSeen;

    // Builds a step closure that captures this, so the Script must outlive any task made from its
    // steps. A succeeding step returns 1. The failing step writes "<name> failed" into the message
    // and returns 1001 plus the number of calls so far. For example, "featured" failing as the
    // third call returns 1001 + 3 = 1004.
    StartupTask::Step step(const std::string &name)
    {
        // Each call records the step's name and the message it found on entry before deciding
        // whether to fail.
        return [this, name](StartupTask::MsgPtr msg) {
            calls.push_back(name);
            messagesSeen.push_back(*msg);
            if (name != failAt)
                return 1;
            *msg = name + " failed";
            return 1001 + static_cast<int>(calls.size());
        };
    }
    // Wires all five steps plus the upload callback, which returns nothing and only records
    // "uploads", so the test can see whether it ran.
    StartupTask::Steps steps()
    {
        StartupTask::Steps s;
        s.registerUser = step("register");
        s.updateEmulators = step("emulators");
        s.loadFeatured = step("featured");
        s.loadClassify = step("classify");
        s.loadModules = step("modules");
        s.uploadReports = [this] { calls.push_back("uploads"); };
        return s;
    }
};

using Calls = std::vector<std::string>;

} // namespace

// Each pass makes one step fail, runs the task, then runs the same task object again with no
// failure.
TEST(StartupTask, StepsRunInOrderUntilTheFirstFailureWhoseCodeAndMessageEndTheTask)
{
    const Calls all = {"register", "emulators", "featured", "classify", "modules"};
    for (std::size_t failing = 0; failing < all.size(); ++failing) {
        Script script;
        script.failAt = all[failing];
        const CbTask task = StartupTask::make(script.steps());
        const auto [code, message] = task();
        // Index failing is the position of the failing step, so its call count is failing + 1 and
        // the expected code is 1001 + failing + 1. For example, "register" at index 0 gives 1002.
        EXPECT_EQ(code, 1002 + static_cast<int>(failing)) << all[failing];
        EXPECT_EQ(message.toStdString(), all[failing] + " failed");
        // Only the prefix up to and including the failing step ran, and "uploads" is absent.
        EXPECT_EQ(script.calls, Calls(all.begin(), all.begin() + failing + 1)) << "no upload after a failure";

        // A retry runs every step again, with a fresh message.
        script.calls.clear();
        script.messagesSeen.clear();
        // Cleared, failAt matches none of the five non-empty step names, so every step returns 1.
        script.failAt.clear();
        const auto [again, text] = task();
        // With every step succeeding, the task's result is code 200 with the TKHttp translation of
        // that literal, and the upload callback runs last.
        EXPECT_EQ(again, 200);
        EXPECT_EQ(text, QCoreApplication::translate("TKHttp", "成功"));
        Calls expected = all;
        expected.push_back("uploads");
        EXPECT_EQ(script.calls, expected);
        // Each step starts with an empty message, so nothing from the failed run carries over.
        for (const std::string &seen : script.messagesSeen)
            EXPECT_EQ(seen, "");
    }
}

// Points the global PC_URL at this test's service and empties the module list and the reply cache
// before each test, restoring the URL afterwards.
class StartupModules : public ::testing::Test
{
protected:
    void SetUp() override
    {
        guitest::ensureEnvironment();
        // PC_URL is global, so its old value is kept for TearDown.
        m_oldPc = PC_URL;
        PC_URL = service.url();
        ModuleUtil::setModules({});
        // Clearing the cache makes loadModules ask the service rather than reuse an earlier reply.
        FileUtil::clearDir(TkUtil::cacheDir);
    }
    void TearDown() override
    {
        PC_URL = m_oldPc;
        ModuleUtil::setModules({});
    }
    // Returns the names of the loaded modules in list order.
    static std::vector<std::string> listedNames()
    {
        std::vector<std::string> names;
        for (const auto &module : ModuleUtil::modules())
            names.push_back(module->record().name);
        return names;
    }

    TestService service;

private:
    std::string m_oldPc;
};

TEST_F(StartupModules, TheModuleListIsAppendedInByteOrderOfTheNames)
{
    Fault f;
    f.host = TestService::dataHost;
    // The reply holds the names in the order "b", "A", "a". Byte order puts 'A' (0x41) before 'a'
    // (0x61) before 'b', which is the expected {"A", "a", "b"}.
    f.reply = nlohmann::json{{"code", 1},
                             {"data", nlohmann::json::array({fixtures::moduleItem(3, "b"), fixtures::moduleItem(4, "A"),
                                                             fixtures::moduleItem(5, "a")})}};
    service.setFault(endpoint::modules, f);
    auto msg = std::make_shared<std::string>();
    // A return of 1 means success.
    EXPECT_EQ(StartupTask::loadModules(msg), 1);
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"A", "a", "b"}));

    // A reply without a list appends nothing; a failure leaves the list as it was. (The replies
    // are cached; each case asks the service again.)
    FileUtil::clearDir(TkUtil::cacheDir);
    // The reply has a code but no "data" member.
    f.reply = nlohmann::json{{"code", 1}};
    service.setFault(endpoint::modules, f);
    EXPECT_EQ(StartupTask::loadModules(msg), 1);
    EXPECT_EQ(listedNames().size(), 3u);
    FileUtil::clearDir(TkUtil::cacheDir);
    // With the service stopped the request fails: the code is not 1, the message is filled, and
    // the three modules stay.
    service.stop();
    EXPECT_NE(StartupTask::loadModules(msg), 1);
    EXPECT_FALSE(msg->empty());
    EXPECT_EQ(listedNames().size(), 3u);
}

// Far more modules than the service offers: the hundred first in reply order join the list, in
// byte order of their names.
TEST_F(StartupModules, ALongReplyAppendsAHundredModules)
{
    nlohmann::json list = nlohmann::json::array();
    // Four hundred items named m1000 to m1399, already in byte order, so the first hundred are
    // m1000 to m1099.
    for (int i = 0; i < 400; ++i)
        list.push_back(fixtures::moduleItem(1000 + i, "m" + std::to_string(1000 + i)));
    Fault f;
    f.host = TestService::dataHost;
    f.reply = nlohmann::json{{"code", 1}, {"data", list}};
    service.setFault(endpoint::modules, f);
    ASSERT_EQ(StartupTask::loadModules(std::make_shared<std::string>()), 1);
    const std::vector<std::string> names = listedNames();
    // Only a hundred join the list although the reply offers four hundred.
    ASSERT_EQ(names.size(), 100u);
    EXPECT_EQ(names.front(), "m1000");
    EXPECT_EQ(names.back(), "m1099");
}
