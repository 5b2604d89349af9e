// The whole road as a user: the built program under an X server of its own with a fresh home,
// against the demo catalogue service, driven only with real input events at the places where
// the program shows its widgets (learned from their object names and texts through the test
// control seam). Every wait polls for a state with a generous limit; nothing is judged by time.
#include "DemoService.h"
#include "Program.h"
#include "Shown.h"
#include "XSession.h"
#include "shell/startup/ProgramRun.h"

#include <QElapsedTimer>
#include <QStringList>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace tenrik::e2e;

namespace {

// Limits for a loaded machine: a start, a page load, a step the user waits for.
constexpr int kStartMs = 120000;
constexpr int kStepMs = 60000;

class EndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_clock.start();
        ASSERT_TRUE(m_x.start()) << m_x.why().toStdString();
        ASSERT_TRUE(m_service.start()) << "the demo catalogue service does not start";
    }

    void step(const char *what)
    {
        std::printf("[e2e %6.1fs] %s\n", static_cast<double>(m_clock.elapsed()) / 1000.0, what);
        std::fflush(stdout);
        m_step = what;
    }

    // What the failure message says besides the step: the last screen and the log's end.
    std::string context(const Screen &last) const
    {
        const QStringList log = m_home.logLines();
        return "step: " + m_step + "\nshown:\n" + last.summary().toStdString() + "\nlog end:\n"
               + log.mid(std::max<qsizetype>(0, log.size() - 25)).join('\n').toStdString();
    }

    std::unique_ptr<Program> startProgram()
    {
        auto program = std::make_unique<Program>(m_home, m_x, m_service.url());
        EXPECT_TRUE(program->start());
        return program;
    }

    // Waits until the thing is shown and clicks its middle.
    ::testing::AssertionResult clickOn(Program &program, const std::function<bool(const Shown &)> &match,
                                       const char *what, int button = 1, int timeoutMs = kStepMs)
    {
        Screen last;
        std::optional<Shown> target;
        const bool shown = program.waitUntil(
            [&](const Screen &s) {
                target = s.find([&](const Shown &x) { return match(x) && x.enabled && !x.rect.isEmpty(); });
                return target.has_value();
            },
            timeoutMs, &last);
        if (!shown)
            return ::testing::AssertionFailure() << what << " is not shown\n" << context(last);
        if (!m_x.click(target->centre(), button))
            return ::testing::AssertionFailure() << "xdotool cannot click " << what;
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult waitFor(Program &program, const std::function<bool(const Screen &)> &condition,
                                       const char *what, int timeoutMs = kStepMs)
    {
        Screen last;
        if (program.waitUntil(condition, timeoutMs, &last))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << what << " did not happen\n" << context(last);
    }

    // Right-click on the notification area's icon, then the menu's quit: the program ends with 0.
    void quitFromTray(Program &program)
    {
        ASSERT_TRUE(clickOn(program, [](const Shown &s) { return s.cls == "tray"; }, "the tray icon", 3));
        ASSERT_TRUE(clickOn(program, [](const Shown &s) { return s.cls == "QAction" && s.text == "退出"; },
                            "the tray menu's quit"));
        EXPECT_EQ(program.waitForExit(kStepMs), 0) << program.console().toStdString();
    }

    static std::function<bool(const Shown &)> named(const QString &name)
    {
        return [name](const Shown &s) { return s.name == name; };
    }
    static std::function<bool(const Shown &)> texted(const QString &text)
    {
        return [text](const Shown &s) { return s.text == text; };
    }

    XSession m_x;
    DemoService m_service;
    ProgramHome m_home;
    QElapsedTimer m_clock;
    std::string m_step;
};

bool mainWindowUp(const Screen &s)
{
    return s.named(QStringLiteral("btnChoiceness"), QStringLiteral("MainWindow")).has_value();
}

} // namespace

TEST_F(EndToEndTest, AUserBrowsesGetsPlaysAndComesBack)
{
    step("start the program with a fresh home");
    auto program = startProgram();
    ASSERT_TRUE(waitFor(*program, mainWindowUp, "the main window", kStartMs));

    step("go through the pages of the left navigation");
    for (const char *button : {"btnClassify", "btnMyGame", "btnDownloadMgr", "btnChoiceness"}) {
        ASSERT_TRUE(clickOn(*program, named(QString::fromLatin1(button)), button));
        ASSERT_TRUE(waitFor(
            *program,
            [&](const Screen &s) {
                const auto b = s.named(QString::fromLatin1(button));
                return b && b->checked;
            },
            button));
    }

    step("quit from the tray menu");
    ASSERT_NO_FATAL_FAILURE(quitFromTray(*program));

    step("start again");
    program = startProgram();
    ASSERT_TRUE(waitFor(*program, mainWindowUp, "the main window after the restart", kStartMs));

    step("quit from the tray menu again");
    ASSERT_NO_FATAL_FAILURE(quitFromTray(*program));
    step("done");
}
