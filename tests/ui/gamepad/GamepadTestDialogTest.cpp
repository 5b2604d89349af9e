// The gamepad test dialog: the drawing follows the selected pad, the motors follow the triggers
// and stop, and the polling job ends with the dialog. Exact values come from a pad of our own
// behind the XInput layer; the whole road from SDL virtual pads.
#include "CopyableBox.h"
#include "ModalDriver.h"
#include "ThemeFiles.h"
#include "UiWait.h"

#include "app/TkTasks.h"
#include "platform/SdlContext.h"
#include "platform/XInput.h"
#include "support/VirtualPad.h"
#include "ui/gamepad/GamepadTestDialog.h"
#include "web/ServiceUrls.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <mutex>

using tenrik::test::VirtualPad;
using tenrik::test::waitUntil;

namespace {

// Pads whose state the test sets; every vibration request is recorded.
class FakePads : public platform::XInputBackend
{
public:
    // Counts the read before taking the lock, so polling of unconnected slots is counted too. A
    // slot never passed to set() reports not connected and leaves *s untouched.
    uint32_t getState(uint32_t i, XINPUT_STATE *s) override
    {
        ++reads;
        std::lock_guard lock(m);
        if (!connected[i])
            return XINPUT_NOT_CONNECTED;
        *s = states[i];
        return XINPUT_SUCCESS;
    }
    // Records every vibration request, even one for an unconnected slot, before it reports that
    // slot's status.
    uint32_t setState(uint32_t i, XINPUT_VIBRATION *v) override
    {
        std::lock_guard lock(m);
        motors[i] = *v;
        ++motorCalls;
        return connected[i] ? XINPUT_SUCCESS : XINPUT_NOT_CONNECTED;
    }
    // Connects the slot and replaces its whole state. The packet number defaults to 0, so repeated
    // calls without one keep the same packet.
    void set(uint32_t i, const XINPUT_GAMEPAD &g, uint32_t packet = 0)
    {
        std::lock_guard lock(m);
        connected[i] = true;
        states[i].Gamepad = g;
        states[i].dwPacketNumber = packet;
    }
    XINPUT_VIBRATION motor(int i)
    {
        std::lock_guard lock(m);
        return motors[i];
    }

    // m guards the three arrays and motorCalls. reads is atomic so tests can sample it while the
    // dialog's job keeps polling.
    std::mutex m;
    // Four slots, one per XInput user index. Value-initialised, every slot starts unconnected, at
    // rest and with stopped motors.
    std::array<bool, 4> connected{};
    std::array<XINPUT_STATE, 4> states{};
    std::array<XINPUT_VIBRATION, 4> motors{};
    int motorCalls = 0;
    std::atomic<int> reads{0};
};

// Looks up the child by object name and records a test failure that names any label it cannot
// find.
QLabel *label(const QDialog &d, const char *name)
{
    auto *l = d.findChild<QLabel *>(QLatin1String(name));
    EXPECT_NE(l, nullptr) << name;
    return l;
}

QString shown(const QDialog &d, const char *name)
{
    QLabel *l = label(d, name);
    // Visibility is taken relative to the parent, so the result does not depend on whether the
    // dialog window itself is shown.
    return l->isVisibleTo(l->parentWidget()) ? l->property("picture").toString() : QStringLiteral("<hidden>");
}

QAbstractButton *padButton(const QDialog &d, int i)
{
    // Pad buttons are named from 1, so index i maps to btnGamepad(i + 1).
    return d.findChild<QAbstractButton *>(QStringLiteral("btnGamepad%1").arg(i + 1));
}

class GamepadDialogFake : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tenrik::test::useTheme("night");
        // The fake is installed before each test builds its dialog, so every read and every
        // vibration goes through pads. TearDown removes it before pads is destroyed.
        platform::setXInputBackend(&pads);
    }
    void TearDown() override { platform::setXInputBackend(nullptr); }

    // Sets pad 0 and waits until the dialog has drawn that state.
    void press(GamepadTestDialog &d, const XINPUT_GAMEPAD &g, const char *label, const QString &picture)
    {
        pads.set(0, g);
        // The dialog reads the pad on its own schedule, so the test polls until the expected
        // picture shows instead of checking at once.
        ASSERT_TRUE(waitUntil([&] { return shown(d, label) == picture; })) << label << " " << picture.toStdString();
    }

    FakePads pads;
};

XINPUT_GAMEPAD buttons(uint16_t mask)
{
    XINPUT_GAMEPAD g;
    g.wButtons = mask;
    return g;
}

} // namespace

TEST_F(GamepadDialogFake, ButtonsAndTriggersShowTheirPictures)
{
    pads.set(0, {});
    GamepadTestDialog d;
    // Pad 0 is already connected in the fake. This call tells the dialog one pad is present.
    d.onGamepadsChanged(1);
    d.show();
    press(d, buttons(XINPUT_GAMEPAD_A), "lblAPressed", "abxy_pressed");
    press(d, buttons(0), "lblAPressed", "abxy");
    press(d, buttons(XINPUT_GAMEPAD_DPAD_UP), "lblUpPressed", "up_pressed");
    // The d-pad's pressed label is hidden on release, while the A label falls back to its
    // unpressed picture.
    press(d, buttons(0), "lblUpPressed", "<hidden>");

    // Each row gives a button bit, its label, the picture while pressed and the value after
    // release. For d-pad rows that value is "<hidden>".
    const struct
    {
        uint16_t mask;
        const char *label;
        const char *pressed;
        const char *released;
    } table[] = {
        {XINPUT_GAMEPAD_DPAD_LEFT, "lblLeftPressed", "left_pressed", "<hidden>"},
        {XINPUT_GAMEPAD_DPAD_RIGHT, "lblRightPressed", "right_pressed", "<hidden>"},
        {XINPUT_GAMEPAD_DPAD_DOWN, "lblDownPressed", "down_pressed", "<hidden>"},
        {XINPUT_GAMEPAD_B, "lblBPressed", "abxy_pressed", "abxy"},
        {XINPUT_GAMEPAD_X, "lblXPressed", "abxy_pressed", "abxy"},
        {XINPUT_GAMEPAD_Y, "lblYPressed", "abxy_pressed", "abxy"},
        {XINPUT_GAMEPAD_START, "lblStartPressed", "sb_pressed", "sb"},
        {XINPUT_GAMEPAD_BACK, "lblBackPressed", "sb_pressed", "sb"},
        {XINPUT_GAMEPAD_LEFT_SHOULDER, "lblLBPressed", "lb_pressed", "lb"},
        {XINPUT_GAMEPAD_RIGHT_SHOULDER, "lblRBPressed", "rb_pressed", "rb"},
        {XINPUT_GAMEPAD_LEFT_THUMB, "lblThumbLPressed", "thumb_press", "thumb"},
        {XINPUT_GAMEPAD_RIGHT_THUMB, "lblThumbRPressed", "thumb_press", "thumb"},
    };
    for (const auto &row : table) {
        press(d, buttons(row.mask), row.label, row.pressed);
        // While another button is held, A's label keeps its unpressed picture.
        EXPECT_EQ(shown(d, "lblAPressed"), "abxy") << "only the pressed button lights up";
        press(d, buttons(0), row.label, row.released);
    }

    XINPUT_GAMEPAD t;
    t.bLeftTrigger = 101;
    // 101 lights the trigger and 100 does not, so the threshold lies between them.
    press(d, t, "lblLTPressed", "ls_pressed");
    t.bLeftTrigger = 100;
    press(d, t, "lblLTPressed", "ls");
    // bLeftTrigger stays at 100, so the left trigger keeps its released picture while the right
    // one is tested.
    t.bRightTrigger = 101;
    press(d, t, "lblRTPressed", "rs_pressed");
    t.bRightTrigger = 100;
    press(d, t, "lblRTPressed", "rs");
    // The pictures are the theme's.
    EXPECT_FALSE(label(d, "lblRTPressed")->pixmap().isNull());
    EXPECT_FALSE(label(d, "label_4")->pixmap().isNull());
}

TEST_F(GamepadDialogFake, SticksMoveTenPixelsAtMostAndUpIsUp)
{
    pads.set(0, {});
    GamepadTestDialog d;
    d.show();
    // Waits for the first draw at rest: the left stick's picture sits at (76, 99), and the right
    // one rests at (265, 169).
    ASSERT_TRUE(waitUntil([&] { return label(d, "lblThumbLPressed")->pos() == QPoint(76, 99); }));
    // The positions fit rest + value * 10 / 32768 truncated toward zero, with Y subtracted. For
    // example 32767 gives +9 (76 to 85), -32768 gives -10, and 3277 gives 1.00006, so 1.
    const struct
    {
        int16_t lx, ly, rx, ry;
        QPoint left, right;
    } cases[] = {
        {32767, 0, 0, 0, {85, 99}, {265, 169}},
        {-32768, 0, 0, 0, {66, 99}, {265, 169}},
        {0, 32767, 0, 0, {76, 90}, {265, 169}},
        {0, -32768, -32768, 32767, {76, 109}, {255, 160}},
        {1000, -1000, 3277, -3277, {76, 99}, {266, 170}}, // truncated toward zero
    };
    for (const auto &c : cases) {
        XINPUT_GAMEPAD g;
        g.sThumbLX = c.lx;
        g.sThumbLY = c.ly;
        g.sThumbRX = c.rx;
        g.sThumbRY = c.ry;
        pads.set(0, g);
        EXPECT_TRUE(waitUntil([&] {
            return label(d, "lblThumbLPressed")->pos() == c.left && label(d, "lblThumbRPressed")->pos() == c.right;
        })) << c.lx << "," << c.ly << " " << c.rx << "," << c.ry;
    }
}

TEST_F(GamepadDialogFake, TriggersDriveTheSelectedPadsMotorsUntilUntickedOrClosed)
{
    pads.set(0, {});
    pads.set(1, {});
    auto d = std::make_unique<GamepadTestDialog>();
    d->onGamepadsChanged(2);
    d->show();
    auto *vibration = d->findChild<QCheckBox *>("chkVibrationTest");
    // Vibration is ticked when the dialog opens.
    ASSERT_TRUE(vibration->isChecked());

    // Pad 2 selected: its triggers drive its motors, the other pads' are stopped.
    padButton(*d, 1)->click();
    EXPECT_EQ(d->selectedPad(), 1);
    XINPUT_GAMEPAD g;
    g.bLeftTrigger = 255;
    g.bRightTrigger = 255;
    pads.set(1, g);
    // A full trigger of 255 runs the motor at 255 * 256 = 65280.
    ASSERT_TRUE(waitUntil([&] { return pads.motor(1).wLeftMotorSpeed == 65280; }));
    EXPECT_EQ(pads.motor(1).wRightMotorSpeed, 65280);
    // The unselected pad 0 gets speed 0.
    EXPECT_EQ(pads.motor(0).wLeftMotorSpeed, 0);

    vibration->click();
    // Checked right after the click with no wait, so the motors are stopped within the click
    // itself.
    EXPECT_EQ(pads.motor(1).wLeftMotorSpeed, 0) << "unticking stops the motors";
    EXPECT_EQ(pads.motor(1).wRightMotorSpeed, 0);
    g.bLeftTrigger = 128;
    g.bRightTrigger = 0;
    pads.set(1, g);
    // The released right trigger proves the dialog has read the new state before the motor check.
    ASSERT_TRUE(waitUntil([&] { return shown(*d, "lblRTPressed") == "rs"; }));
    EXPECT_EQ(pads.motor(1).wLeftMotorSpeed, 0) << "unticked: the triggers drive nothing";

    vibration->click();
    // The held left trigger of 128 gives 128 * 256 = 32768 as soon as the box is ticked again.
    EXPECT_EQ(pads.motor(1).wLeftMotorSpeed, 128 * 256) << "ticked again: the held triggers drive again";
    d->reject();
    // Checked right after reject() with no wait, so the stop happens inside the close.
    EXPECT_EQ(pads.motor(1).wLeftMotorSpeed, 0) << "closing stops the motors";
    EXPECT_EQ(pads.motor(1).wRightMotorSpeed, 0);
}

TEST_F(GamepadDialogFake, OnlyAnInputChangeIsDrawnAndTheJobEndsWithTheDialog)
{
    pads.set(0, {});
    auto d = std::make_unique<GamepadTestDialog>();
    d->show();
    int drawn = 0;
    QObject::connect(d.get(), &GamepadTestDialog::buttonPress, d.get(), [&] { ++drawn; });
    XINPUT_GAMEPAD g = buttons(XINPUT_GAMEPAD_B);
    pads.set(0, g, 1);
    ASSERT_TRUE(waitUntil([&] { return drawn == 1; }));
    // The buttons are the same as before. A redraw here would come only from the packet number
    // changing.
    pads.set(0, g, 2); // only the packet number changed
    const int readsBefore = pads.reads.load();
    // Waits for more than three further reads, so the packet-only state has surely been polled
    // before the next real change.
    ASSERT_TRUE(waitUntil([&] { return pads.reads.load() > readsBefore + 3; }));
    pads.set(0, buttons(0), 3);
    ASSERT_TRUE(waitUntil([&] { return shown(*d, "lblBPressed") == "abxy"; }));
    // Two draws: B pressed and B released. The packet-only change drew nothing.
    EXPECT_EQ(drawn, 2);

    d.reset();
    // The job was joined: nothing reads the pads any more.
    const int after = pads.reads.load();
    // After the dialog is destroyed, the read count must stay the same across 100 ms of event
    // processing.
    tenrik::test::spin(100);
    EXPECT_EQ(pads.reads.load(), after);
}

namespace {

// Records the addresses that would have gone to the browser while it lives.
class BrowserCatch : public QObject
{
    Q_OBJECT
public:
    // Registers the open slot by name for http and https, so QDesktopServices::openUrl calls it
    // instead of a browser. The destructor removes both handlers.
    BrowserCatch()
    {
        for (const char *scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~BrowserCatch() override
    {
        for (const char *scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened << url; }
};

} // namespace

TEST_F(GamepadDialogFake, TheTutorialButtonOpensTheConnectionTutorial)
{
    BrowserCatch browser;
    GamepadTestDialog d;
    d.show();
    d.findChild<QPushButton *>(QStringLiteral("btnTutorial"))->click();
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened.front(), QUrl(QString::fromStdString(FAQ_URL) + QStringLiteral("/content/7_1066_zh.html")));
}

// With no pad connected, all four buttons are disabled, yet the first stays checked and the count
// reads "0".
TEST_F(GamepadDialogFake, PadButtonsFollowTheConnectedSlots)
{
    GamepadTestDialog none;
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(padButton(none, i)->isEnabled()) << i;
    EXPECT_TRUE(padButton(none, 0)->isChecked());
    EXPECT_EQ(none.findChild<QLabel *>("lblGamepadNumber")->text(), "0");

    pads.set(0, {});
    pads.set(2, buttons(XINPUT_GAMEPAD_A));
    GamepadTestDialog d;
    // Slots 0 and 2 are connected, and the enabled buttons follow those slots, not the first two
    // indexes.
    d.onGamepadsChanged(2);
    EXPECT_EQ(d.findChild<QLabel *>("lblGamepadNumber")->text(), "2");
    EXPECT_TRUE(padButton(d, 0)->isEnabled());
    EXPECT_FALSE(padButton(d, 1)->isEnabled());
    EXPECT_TRUE(padButton(d, 2)->isEnabled());
    d.show();
    padButton(d, 2)->click();
    ASSERT_TRUE(waitUntil([&] { return shown(d, "lblAPressed") == "abxy_pressed"; }));

    // The selected pad goes away: back to pad 1, drawn at rest.
    {
        // The fake has no call to disconnect a slot, so the test clears the flag under the fake's
        // own mutex.
        std::lock_guard lock(pads.m);
        pads.connected[2] = false;
    }
    d.onGamepadsChanged(1);
    EXPECT_EQ(d.selectedPad(), 0);
    EXPECT_TRUE(padButton(d, 0)->isChecked());
    // Checked without waiting: dropping the selected pad redraws pad 1 at rest at once.
    EXPECT_EQ(shown(d, "lblAPressed"), "abxy");
}

// The whole road: SDL virtual pads read through the platform layer, counted by the background
// loop, rumbled by the dialog.
class GamepadDialogSdl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The SDL tests are skipped where SDL cannot start.
        if (!platform::SdlContext::acquire())
            GTEST_SKIP() << "SDL cannot start here";
        tenrik::test::useTheme("dark");
        // With no backend set, the platform layer reads real devices, which here are the SDL
        // virtual pads.
        platform::setXInputBackend(nullptr);
        TkTasks::create()->start();
    }
};

TEST_F(GamepadDialogSdl, VirtualPadDrivesTheDialogAndItsRumbleStopsOnClose)
{
    GamepadTestDialog d;
    d.show();
    auto *number = d.findChild<QLabel *>("lblGamepadNumber");
    // The long timeout leaves time for the dialog to learn of SDL devices.
    ASSERT_TRUE(waitUntil([&] { return number->text() == "0"; }, 15000));

    VirtualPad pad(true);
    ASSERT_TRUE(waitUntil([&] { return number->text() == "1"; }, 15000)) << number->text().toStdString();
    EXPECT_TRUE(padButton(d, 0)->isEnabled());
    EXPECT_TRUE(padButton(d, 0)->isChecked());

    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    ASSERT_TRUE(waitUntil([&] { return shown(d, "lblAPressed") == "abxy_pressed"; }));
    EXPECT_EQ(shown(d, "lblLeftPressed"), "left_pressed");
    pad.button(SDL_CONTROLLER_BUTTON_A, false);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
    ASSERT_TRUE(waitUntil([&] { return shown(d, "lblAPressed") == "abxy"; }));
    EXPECT_EQ(shown(d, "lblLeftPressed"), "<hidden>");

    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    // SDL's -32768 on the right Y axis moves the picture up to y 160, the same as XInput's +32767
    // in the fake cases.
    pad.axis(SDL_CONTROLLER_AXIS_RIGHTY, -32768); // SDL's up
    ASSERT_TRUE(waitUntil([&] { return label(d, "lblThumbLPressed")->pos() == QPoint(85, 99); }));
    ASSERT_TRUE(waitUntil([&] { return label(d, "lblThumbRPressed")->pos() == QPoint(265, 160); }));

    // Full triggers: pressed pictures, and both motors of the pad run.
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    ASSERT_TRUE(waitUntil([&] { return shown(d, "lblLTPressed") == "ls_pressed" && shown(d, "lblRTPressed") == "rs_pressed"; }));
    // Full SDL triggers give the same 65280 motor speed as a full XInput trigger.
    ASSERT_TRUE(waitUntil([&] { return pad.rumble.low.load() == 65280 && pad.rumble.high.load() == 65280; }));

    d.reject();
    EXPECT_EQ(pad.rumble.low.load(), 0) << "closing stops the rumble";
    EXPECT_EQ(pad.rumble.high.load(), 0);

    pad.detach();
    ASSERT_TRUE(waitUntil([&] { return number->text() == "0"; }, 15000));
    // After the pad is detached the count returns to "0" and the first pad button is disabled
    // again.
    EXPECT_FALSE(padButton(d, 0)->isEnabled());
}

// With no browser to open it, "How to connect" names the tutorial's address in text the player
// can copy; the dialog stays.
TEST_F(GamepadDialogFake, HowToConnectWithoutABrowserTellsTheAddressInCopyableText)
{
    GamepadTestDialog d;
    d.show();
    tenrik::test::NoDesktopOpener none;
    tenrik::test::BoxCopy box;
    // onModal handles the next modal dialog by copying out its text. ran tells whether that dialog
    // appeared.
    auto ran = tenrik::test::onModal([&](QDialog *dialog) { box = tenrik::test::copyFromBox(dialog); });
    auto *tutorial = d.findChild<QAbstractButton *>(QStringLiteral("btnTutorial"));
    ASSERT_NE(tutorial, nullptr);
    tutorial->click();
    ASSERT_TRUE(*ran);
    const QString address = QString::fromStdString(FAQ_URL) + QStringLiteral("/content/7_1066_zh.html");
    EXPECT_TRUE(box.plain);
    // The expected text is the translated DesktopOpen message with the tutorial address filled in.
    EXPECT_EQ(box.text, QCoreApplication::translate("DesktopOpen", "系统未能打开浏览器，请手动访问：\n%1").arg(address));
    EXPECT_TRUE(box.copied.contains(address)) << box.copied.toStdString();
    // The gamepad dialog stays open after the message box is handled.
    EXPECT_TRUE(d.isVisible());
}

#include "GamepadTestDialogTest.moc"
