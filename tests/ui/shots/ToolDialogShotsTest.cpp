// Renders the settings, feedback and gamepad test dialogs in both themes and both languages into
// <build>/screenshots/, and checks that each picture is the dialog in that language.
#include "ThemeFiles.h"
#include "UiWait.h"
#include "support/GuiTestEnv.h"

#include "app/Config.h"
#include "platform/XInput.h"
#include "support/TempDir.h"
#include "ui/feedback/FeedbackDialog.h"
#include "ui/gamepad/GamepadTestDialog.h"
#include "ui/setting/SettingDialog.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// Pad state that never changes: only index 0 is connected, with A, D-pad up and the left shoulder
// held, the left trigger at 200 of 255, and the left stick's X and the right stick's Y at their
// full positive value, so the gamepad test dialog always has pressed inputs to draw.
class StillPad : public platform::XInputBackend
{
public:
    uint32_t getState(uint32_t i, XINPUT_STATE *s) override
    {
        // Every other index reports no pad, so the dialog sees exactly one connected pad.
        if (i != 0)
            return XINPUT_NOT_CONNECTED;
        s->Gamepad.wButtons = XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_DPAD_UP | XINPUT_GAMEPAD_LEFT_SHOULDER;
        s->Gamepad.bLeftTrigger = 200;
        s->Gamepad.sThumbLX = 32767;
        s->Gamepad.sThumbRY = 32767;
        return XINPUT_SUCCESS;
    }
    // Rumble requests succeed and do nothing, so no state changes between shots.
    uint32_t setState(uint32_t, XINPUT_VIBRATION *) override { return XINPUT_SUCCESS; }
};

// One look per instantiation; the theme and language also name the test and the saved files.
struct Look
{
    const char *theme;
    const char *lang;
};

class ToolDialogShots : public ::testing::TestWithParam<Look>
{
protected:
    void SetUp() override
    {
        guitest::ensureEnvironment();
        // XDG_CONFIG_HOME points into the test's own temporary directory until TearDown unsets it,
        // so configuration paths resolved through it do not reach the user's.
        setenv("XDG_CONFIG_HOME", m_xdg.file("xdg").c_str(), 1);
        ASSERT_TRUE(tenrik::test::useTheme(GetParam().theme));
        qApp->setStyleSheet(QStringLiteral("file:///:/style.css"));
        // Only "dark" maps to theme 2, so "night" gets 1; only "en" maps to language 2. TearDown
        // resets both to 1 for the next test.
        Config::instance().Theme = QString(GetParam().theme) == "dark" ? 2 : 1;
        Config::instance().Lang = QString(GetParam().lang) == "en" ? 2 : 1;
        // The source texts are Chinese (the zh cases expect "设置" with no translator), so only
        // English needs the catalogue; TearDown removes it in either case.
        if (Config::instance().Lang == 2) {
            ASSERT_TRUE(m_translator.load(QStringLiteral(":/i18n/tk_en.qm")));
            QCoreApplication::installTranslator(&m_translator);
        }
        // The shot directory must exist before the first save.
        QDir().mkpath(dir());
    }
    void TearDown() override
    {
        QCoreApplication::removeTranslator(&m_translator);
        qApp->setStyleSheet(QString());
        unsetenv("XDG_CONFIG_HOME");
        Config::instance().Lang = 1;
        Config::instance().Theme = 1;
    }
    static QString dir() { return QStringLiteral(TENRIK_BINARY_DIR "/screenshots"); }
    QString file(const char *name) const
    {
        // For example, shot "gamepad" in look {"dark", "en"} is saved as gamepad_dark_en.png.
        return dir() + QStringLiteral("/%1_%2_%3.png").arg(name, GetParam().theme, GetParam().lang);
    }
    // Shows the dialog, lets it settle and saves what it paints.
    QImage shoot(QDialog &d, const char *name, const std::function<bool()> &ready = {})
    {
        d.show();
        if (ready)
            EXPECT_TRUE(tenrik::test::waitUntil(ready));
        // The extra 150 ms after the ready check lets the first layout and painting finish before
        // the grab.
        tenrik::test::spin(150);
        // The grab paints the dialog widget itself, so the picture's size equals the dialog's,
        // which SettingsPages checks.
        const QImage image = d.grab().toImage();
        // A failed save fails the test with its path, but the picture is still returned for the
        // checks that follow.
        EXPECT_TRUE(image.save(file(name))) << file(name).toStdString();
        return image;
    }
    bool english() const { return QString(GetParam().lang) == "en"; }

    tenrik::test::TempDir m_xdg;
    QTranslator m_translator;
};

} // namespace

TEST_P(ToolDialogShots, SettingsPages)
{
    SettingDialog d;
    const QImage general = shoot(d, "setting_general");
    EXPECT_EQ(general.size(), d.size());
    EXPECT_EQ(d.windowTitle(), english() ? "Settings" : "设置");
    EXPECT_EQ(d.findChild<QPushButton *>("btnPathChange")->text(), english() ? "Change" : "更改");
    // The license button changes the page, so the second shot shows a different page of the same
    // dialog.
    d.findChild<QPushButton *>("btnLicense")->click();
    shoot(d, "setting_license");
    d.reject();
}

TEST_P(ToolDialogShots, Feedback)
{
    tenrik::test::TempDir pictures;
    QStringList files;
    // Two solid 160×90 pictures in distinct colours, written to a temporary directory so the file
    // picker has real files to return.
    for (const auto &[name, colour] : {std::pair{"one.png", QColor(64, 158, 255)}, std::pair{"two.png", QColor(245, 108, 108)}}) {
        QImage image(160, 90, QImage::Format_RGB32);
        image.fill(colour);
        files << QString::fromStdString(pictures.file(name));
        image.save(files.back());
    }
    FeedbackDialog d;
    // The picker hook returns the two files at once, so no native file dialog opens during the
    // test.
    d.pickFiles = [files](QWidget *, const QString &, const QString &) { return files; };
    shoot(d, "feedback_empty");
    d.findChild<QTextEdit *>("edtDesc")->setPlainText(english() ? "The game does not start after the update."
                                                                : "更新后游戏无法启动。");
    // The click comes before the second shot, so feedback_filled shows the state after it.
    QTest::mouseClick(d.findChild<QWidget *>("updater"), Qt::LeftButton);
    shoot(d, "feedback_filled");
    EXPECT_EQ(d.windowTitle(), english() ? "Feedback" : "意见反馈");
    d.reject();
}

TEST_P(ToolDialogShots, GamepadTest)
{
    StillPad pad;
    // The dialog lives in the inner block, so it is destroyed before the backend is reset and
    // before pad goes out of scope.
    platform::setXInputBackend(&pad);
    {
        GamepadTestDialog d;
        d.onGamepadsChanged(1);
        // The A label's picture changes to "abxy_pressed" once the dialog has read the held A
        // button; the shot waits for that.
        shoot(d, "gamepad", [&] { return d.findChild<QLabel *>("lblAPressed")->property("picture") == "abxy_pressed"; });
        EXPECT_EQ(d.windowTitle(), english() ? "Gamepad test" : "手柄测试");
    }
    platform::setXInputBackend(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Looks, ToolDialogShots,
                         ::testing::Values(Look{"night", "zh"}, Look{"night", "en"}, Look{"dark", "zh"}, Look{"dark", "en"}),
                         [](const auto &info) { return std::string(info.param.theme) + "_" + info.param.lang; });
