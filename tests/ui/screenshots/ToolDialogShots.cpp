// The tool dialogs: settings (general page, licences, emulator and module rows), the update
// dialog, feedback (empty and filled) and the gamepad test with a pad held in a few positions.
#include "ShotCatalogue.h"
#include "ShotRegistry.h"
#include "db/DbUtil.h"
#include "download/ModuleUtil.h"
#include "platform/XInput.h"
#include "support/TempDir.h"
#include "support/TestAuthority.h"
#include "support/TlsFileServer.h"
#include "ui/feedback/FeedbackDialog.h"
#include "ui/gamepad/GamepadTestDialog.h"
#include "ui/setting/SettingDialog.h"
#include "ui/update/UpdateDialog.h"
#include "ui/widgets/QtToast.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

using namespace tenrik::shots;

namespace {

// Pad 1 with A, up and LB held, the left trigger pulled and both sticks pushed.
class HeldPad : public platform::XInputBackend
{
public:
    // Only pad index 0 is connected; every other index reports not connected. The trigger is at
    // 200 of a 0 to 255 range, and both sticks are at 32767, the int16 maximum: left stick fully
    // right, right stick fully up.
    uint32_t getState(uint32_t i, XINPUT_STATE *s) override
    {
        if (i != 0)
            return XINPUT_NOT_CONNECTED;
        s->Gamepad.wButtons = XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_DPAD_UP | XINPUT_GAMEPAD_LEFT_SHOULDER;
        s->Gamepad.bLeftTrigger = 200;
        s->Gamepad.sThumbLX = 32767;
        s->Gamepad.sThumbRY = 32767;
        return XINPUT_SUCCESS;
    }
    // Vibration requests are accepted and ignored.
    uint32_t setState(uint32_t, XINPUT_VIBRATION *) override { return XINPUT_SUCCESS; }
};

// Rendered without closing: closing would store the settings (and the autostart entry) of the
// machine taking the pictures.
const Registrar settingGeneral("setting-general", [](ShotContext &c) {
    SettingDialog dialog(c.window);
    return grabWidget(dialog);
});

const Registrar settingLicense("setting-license", [](ShotContext &c) {
    SettingDialog dialog(c.window);
    // Both the navigation button and the stack's page are set, so the picture shows the
    // highlighted button together with page 1.
    dialog.findChild<QPushButton *>("btnLicense")->setChecked(true);
    dialog.findChild<QWidget *>("stack")->setProperty("currentIndex", 1);
    return grabWidget(dialog);
});

// Opened on its own at start for a download folder that cannot be used: the reason over it.
const Registrar settingUnusableFolder("setting-unusable-folder", [](ShotContext &c) {
    SettingDialog dialog(c.window);
    dialog.explainUnusableFolder();
    // The shot is taken only once explainUnusableFolder has put a QtToast over the dialog.
    return grabWidget(dialog, [&dialog] { return dialog.findChild<QtToast *>() != nullptr; });
});

const Registrar feedbackEmpty("feedback-empty", [](ShotContext &c) {
    FeedbackDialog dialog(c.window);
    return grabWidget(dialog);
});

const Registrar feedbackFilled("feedback-filled", [](ShotContext &c) {
    // The two PNGs live in this TempDir for the lambda's lifetime, so they still exist while the
    // dialog reads them. Hues are 200 and 260.
    tenrik::test::TempDir pictures;
    QStringList files;
    for (int i = 0; i < 2; ++i) {
        files << QString::fromStdString(pictures.file("shot" + std::to_string(i) + ".png"));
        screenPicture(QSize(320, 224), 200 + 60 * i).save(files.back());
    }
    FeedbackDialog dialog(c.window);
    // Replaces the dialog's file picker with one that hands back the two saved paths without
    // opening any chooser.
    dialog.pickFiles = [files](QWidget *, const QString &, const QString &) { return files; };
    dialog.findChild<QTextEdit *>("edtDesc")->setPlainText(
        c.text("更新后游戏无法启动，点击启动后没有反应。", "The game does not start after the update; clicking start does nothing."));
    QTest::mouseClick(dialog.findChild<QWidget *>("updater"), Qt::LeftButton);
    return grabWidget(dialog);
});

const Registrar gamepad("gamepad-test", [](ShotContext &c) {
    HeldPad pad;
    // Installed before the dialog exists, so its first poll already sees the held pad.
    platform::setXInputBackend(&pad);
    QImage image;
    {
        // The inner scope destroys the dialog before the backend is reset to null, so the dialog
        // never polls after pad, a local, goes away.
        GamepadTestDialog dialog(c.window);
        // Reports one connected pad. The ready test waits until the A label shows its pressed
        // picture, proof that the held state was polled and drawn.
        dialog.onGamepadsChanged(1);
        auto *a = dialog.findChild<QLabel *>("lblAPressed");
        image = grabWidget(dialog, [a] { return a->property("picture") == "abxy_pressed"; });
    }
    platform::setXInputBackend(nullptr);
    return image;
});

} // namespace

namespace {

// Settings pages with rows: one installed emulator, one to download, and two modules.
const Registrar settingEmulators("setting-emulators", [](ShotContext &c) {
    // The emulator table is emptied before and after the grab, so exactly these two rows show and
    // none are left for later shots.
    ensurePageEnvironment();
    EXPECT_TRUE(DbUtil::removeAll<db::Emulator>().ok());
    db::Emulator fceux;
    fceux.id = 1250002;
    fceux.name = "fceux";
    fceux.version = "2.6.4";
    fceux.desc = "FC/NES emulator";
    fceux.emu_type = 125;
    fceux.installed = true;
    fceux.executes = {"fceux.exe"};
    // Copied from fceux, so the executables are shared. The id, name, version, type and installed
    // flag differ, giving one installed row and one row to download.
    db::Emulator snes = fceux;
    snes.id = 1210001;
    snes.name = "snes9x";
    snes.version = "1.62";
    snes.desc = "SFC/SNES emulator";
    snes.emu_type = 121;
    snes.installed = false;
    EXPECT_TRUE(DbUtil::replace(fceux).ok());
    EXPECT_TRUE(DbUtil::replace(snes).ok());
    SettingDialog dialog(c.window);
    dialog.findChild<QPushButton *>("btnEmu")->setChecked(true);
    // Page 2 of the stack, paired with the checked btnEmu.
    dialog.findChild<QWidget *>("stack")->setProperty("currentIndex", 2);
    const QImage shot = grabWidget(dialog);
    EXPECT_TRUE(DbUtil::removeAll<db::Emulator>().ok());
    return shot;
});

const Registrar settingModules("setting-modules", [](ShotContext &c) {
    ensurePageEnvironment();
    apifox::ModuleItem dx;
    dx.id = 1;
    dx.name = "DirectX9c x86";
    dx.desc = "DirectX 9.0c runtime";
    apifox::ModuleItem vs = dx;
    vs.id = 2;
    vs.name = "VS2015-2022 x86";
    vs.desc = "Visual C++ 2015-2022 runtime";
    // The two modules exist only for this grab; the list is reset to empty afterwards.
    ModuleUtil::setModules({dx, vs});
    SettingDialog dialog(c.window);
    dialog.findChild<QPushButton *>("btnModule")->setChecked(true);
    dialog.findChild<QWidget *>("stack")->setProperty("currentIndex", 3);
    const QImage shot = grabWidget(dialog);
    ModuleUtil::setModules({});
    return shot;
});

const Registrar update("update-dialog", [](ShotContext &c) {
    ensurePageEnvironment();
    apifox::UpdateInfo info;
    info.version = "1.0.7";
    info.description = "<b>1.0.7</b><ul><li>游戏手柄测试支持振动</li><li>下载管理器支持断点续传</li>"
                       "<li>Fixed the library scan of folders with Chinese names</li></ul>";
    info.downloadurl = "https://127.0.0.1/Tenrik-1.0.7.exe";
    UpdateDialog dialog(info, c.window);
    return grabWidget(dialog);
});

// After a download whose server certificate did not verify: the reason, and "更新" to try again.
const Registrar updateFailed("update-dialog-failed", [](ShotContext &c) {
    ensurePageEnvironment();
    tenrik::test::TempDir tmp;
    tenrik::test::TestAuthority stranger(tmp.file("authority"), "Unknown Authority");
    tenrik::test::TlsFileServer server(stranger.issue("update", {"IP:127.0.0.1"}));
    apifox::UpdateInfo info;
    info.version = "1.0.7";
    info.description = "<b>1.0.7</b><ul><li>游戏手柄测试支持振动</li></ul>";
    info.downloadurl = server.url("/Tenrik-1.0.7.exe");
    UpdateDialog dialog(info, c.window);
    // Shown before the click, so the toast is laid out over a visible dialog.
    dialog.show();
    dialog.findChild<QPushButton *>("btnOk")->click();
    // Once the toast has slid in.
    return grabWidget(
        dialog,
        [&] {
            const auto toasts = dialog.findChildren<QtToast *>();
            return !toasts.isEmpty() && toasts.first()->y() == 8;
        },
        30000);
});

} // namespace
