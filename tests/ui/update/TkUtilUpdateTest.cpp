// The update check against the test service: which replies offer the update dialog and what the
// user is told otherwise.
#include <gtest/gtest.h>

#include "support/GuiTestEnv.h"
#include "support/LogCapture.h"

#include "app/Config.h"
#include "records/UpdateInfo.h"
#include "support/ServiceFixtures.h"
#include "support/TestService.h"
#include "ui/update/TkUtilUpdate.h"
#include "ui/widgets/QtToast.h"
#include "web/ServiceUrls.h"

#include <QDialog>
#include <QWidget>

#include <string>
#include <vector>

using tenrik::test::Fault;
using tenrik::test::TestService;
namespace endpoint = tenrik::test::endpoint;

namespace {

class TkUtilUpdate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        guitest::ensureEnvironment();
        // UPDATE_URL is global, so it is saved here and restored in TearDown.
        m_oldUrl = UPDATE_URL;
        UPDATE_URL = service.url();
        // The runner stands in for the update dialog: it records each offered version, checks the
        // dialog would sit over window, and answers with answer.
        TkUtil::setUpdateDialogRunner([this](const apifox::UpdateInfo &info, QWidget *parent) {
            offered.push_back(info.version);
            EXPECT_EQ(parent, &window);
            return answer;
        });
        // A skipped version left by another test would hide offers, so it is cleared both before
        // and after.
        Config::instance().SkipVersion.clear();
    }
    void TearDown() override
    {
        TkUtil::setUpdateDialogRunner(nullptr);
        UPDATE_URL = m_oldUrl;
        Config::instance().SkipVersion.clear();
    }

    // Only the reply's version field is replaced; the rest of the service's reply stays as it is.
    void serve(const std::string &version)
    {
        Fault f;
        f.patch = {{"version", version}};
        service.setFault(endpoint::version, f);
    }
    // The texts of the toasts shown over the window since the last call, then drops them.
    std::vector<std::string> toasts()
    {
        std::vector<std::string> texts;
        for (QtToast *t : window.findChildren<QtToast *>()) {
            texts.push_back(t->text().toStdString());
            // Each toast is deleted once read, so the next call sees only toasts shown after this
            // one.
            delete t;
        }
        return texts;
    }

    TestService service;
    QWidget window;
    std::vector<std::string> offered;
    int answer = QDialog::Rejected;

private:
    std::string m_oldUrl;
};

using Texts = std::vector<std::string>;

} // namespace

TEST_F(TkUtilUpdate, OnlyANewerVersionIsOffered)
{
    // The local version is 1.0.6: "1.0.06" counts as equal, "1..7" and a component beyond 64 bits
    // are still offered, "1.0.x" is not newer, and the two-part "2.0" is reported as a bad server
    // version.
    const struct
    {
        const char *version;
        bool offered;
        const char *toast;
    } cases[] = {
        {"1.0.6", false, "已是最新版本"},
        {"1.0.06", false, "已是最新版本"},
        {"1.1.0", true, nullptr},
        {"1.0.10", true, nullptr},
        {"1..7", true, nullptr},
        {"1.0.5", false, "已是最新版本"},
        {"1.0.x", false, "已是最新版本"},
        {"2.0", false, "服务器版本号错误"},
        {"1.0.99999999999999999999999", true, nullptr},
    };
    for (const auto &c : cases) {
        offered.clear();
        serve(c.version);
        // The runner answers Rejected, so needUpdate is false here even when the dialog is
        // offered.
        EXPECT_FALSE(TkUtil::needUpdate(true, &window)) << c.version;
        EXPECT_EQ(offered, c.offered ? Texts{c.version} : Texts{}) << c.version;
        EXPECT_EQ(toasts(), c.toast ? Texts{c.toast} : Texts{}) << c.version;
    }
    // One request per case shows that no reply is reused between checks.
    EXPECT_EQ(service.count(endpoint::version), std::size(cases));
}

TEST_F(TkUtilUpdate, AcceptedDialogAnswersTrueAndAnOlderVersionIsLogged)
{
    serve("1.0.7");
    answer = QDialog::Accepted;
    EXPECT_TRUE(TkUtil::needUpdate(false, &window));

    LogCapture log;
    serve("0.9.9");
    EXPECT_FALSE(TkUtil::needUpdate(false, &window));
    // An older server version is refused and logged with both versions, local first.
    EXPECT_TRUE(log.contains("degraded. local 1.0.6, inet 0.9.9")) << log.text();
    // Drops the toasts this test left so they do not outlive it.
    toasts();
}

TEST_F(TkUtilUpdate, SkippedVersionIsPassedOverOnlyByTheAutomaticCheck)
{
    serve("1.0.7");
    Config::instance().SkipVersion = L"1.0.7";
    LogCapture log;
    EXPECT_FALSE(TkUtil::needUpdate(false, &window));
    EXPECT_TRUE(offered.empty());
    EXPECT_TRUE(toasts().empty());
    EXPECT_TRUE(log.contains("skip check update. version 1.0.7")) << log.text();

    // The manual check ignores SkipVersion and still offers 1.0.7.
    EXPECT_FALSE(TkUtil::needUpdate(true, &window));
    EXPECT_EQ(offered, Texts{"1.0.7"});

    serve("1.0.8");
    offered.clear();
    EXPECT_FALSE(TkUtil::needUpdate(false, &window));
    // Only the exact skipped version is passed over; 1.0.8 is offered by the automatic check.
    EXPECT_EQ(offered, Texts{"1.0.8"}) << "another version than the skipped one";
}

TEST_F(TkUtilUpdate, FailedRequestShowsItsMessageAlsoForTheAutomaticCheck)
{
    Fault f;
    // Result 0 marks a failed reply; its message is shown even though the check is automatic.
    f.result = 0;
    f.msg = "维护中";
    service.setFault(endpoint::version, f);
    EXPECT_FALSE(TkUtil::needUpdate(false, &window));
    EXPECT_TRUE(offered.empty());
    EXPECT_EQ(toasts(), Texts{"维护中"});

    service.stop();
    EXPECT_FALSE(TkUtil::needUpdate(false, &window));
    const Texts shown = toasts();
    ASSERT_EQ(shown.size(), 1u);
    // A stopped service gives exactly one toast; only its presence and non-empty text are checked,
    // not its wording.
    EXPECT_FALSE(shown.front().empty());
}
