// The small dialogs: input (text and list), tip, picture, QR, download source, about, contact,
// and the message box.
#include "ShotRegistry.h"
#include "shell/LibraryFileNotice.h"
#include "ui/about/AboutDialog.h"
#include "ui/about/ContactUsDialog.h"
#include "ui/input/InputDialog.h"
#include "ui/input/TipDialog.h"
#include "ui/picture/PictureDialog.h"
#include "ui/picture/QrDialog.h"
#include "ui/source/SourceDialog.h"
#include "ui/widgets/MessageBox2.h"
#include "ui/widgets/QtCarousel.h"

#include <QLabel>
#include <QLineEdit>

using namespace tenrik::shots;

namespace {

// True only when the dialog has a QLabel of that object name and it holds a non-null pixmap. Shots
// whose picture arrives by a fetch from the test service use it as their ready test, so the grab
// waits for the image instead of catching an empty label.
bool labelHasPicture(QWidget &dialog, const char *name)
{
    auto *label = dialog.findChild<QLabel *>(name);
    return label && !label->pixmap().isNull();
}

// getText runs the dialog with exec and returns only when it closes, so the shot goes through
// grabModal, which grabs the dialog and then rejects it; the returned text is dropped.
const Registrar inputText("input-text", [](ShotContext &c) {
    return grabModal([&] {
        InputDialog::getText(c.window, c.text("重命名", "Rename"), c.text("请输入新的游戏名称", "Enter the game's new name"),
                             c.text("超级马里奥兄弟3", "Super Mario Bros. 3"));
    });
});

// Built directly rather than through a static helper, so the label and the three items can be set
// before grabWidget shows it.
const Registrar inputList("input-list", [](ShotContext &c) {
    InputDialog dialog(c.text("选择光盘", "Choose a disc"), c.window);
    dialog.setLabelText(c.text("该游戏有多张光盘，请选择要启动的光盘", "This game has several discs. Choose one to start"));
    dialog.setItems({"Final Fantasy VII (Disc 1).cue", "Final Fantasy VII (Disc 2).cue", "Final Fantasy VII (Disc 3).cue"});
    return grabWidget(dialog);
});

const Registrar tip("tip-dialog", [](ShotContext &c) {
    // Deliberately long in both languages, so the caption check in grabWidget sees the tip with
    // its widest text.
    TipDialog dialog(c.text("PC游戏启动前需要安装所需的运行库，首次启动时会自动下载并安装，请耐心等待安装完成后再开始游戏。",
                            "A PC game needs its runtime libraries. They are downloaded and installed automatically at the "
                            "first start; please wait until the installation has finished."),
                     c.window);
    return grabWidget(dialog);
});

const Registrar picture("picture-dialog", [](ShotContext &c) {
    QList<BannerItem> pictures;
    // Four screens with hues 190, 220, 250 and 280, so neighbouring slides differ visibly.
    for (int i = 0; i < 4; ++i) {
        BannerItem item;
        item.picture = QPixmap::fromImage(screenPicture(QSize(640, 448), 190 + 30 * i));
        pictures << item;
    }
    // Opens on index 1, the second picture. The ready test below waits until the carousel reports
    // that index, so the picture is not taken mid-move.
    PictureDialog dialog(c.text("超级马里奥兄弟3", "Super Mario Bros. 3"), pictures, 1, c.window);
    auto *carousel = dialog.findChild<QtCarousel *>();
    return grabWidget(dialog, [&] { return carousel->currentIndex() == 1; });
});

const Registrar qr("qr-dialog", [](ShotContext &c) {
    // Registered before the dialog is built, so the dialog's request for this path is answered by
    // the local service.
    c.service.addFile("/images/tksbnew.jpg", encode(qrPicture(258), "JPG"));
    QrDialog dialog(c.window);
    return grabWidget(dialog, [&] { return labelHasPicture(dialog, "lblQr"); });
});

const Registrar source("source-dialog", [](ShotContext &c) {
    // One path per language: the image cache keeps what it fetched for the other one.
    const std::string icon = "/icons/shot-1000123-" + c.language.toStdString() + ".png";
    // Served before the SourceDialog is built from game.icon, so its fetch finds the file; the
    // ready test waits for lblIco to hold the picture.
    c.service.addFile(icon,
                      encode(coverPicture(c.text("超级马里奥兄弟3", "Super Mario Bros. 3"), QSize(256, 256), 210), "PNG"));
    apifox::DownloadUrl reply;
    // Fixed text, the same in both languages' shots; only the game name follows the shot's
    // language.
    reply.source_data.share_name = "来自游戏达人小明的分享";
    reply.source_data.address = "来源：百度网盘";
    db::Game game;
    game.id = 1000123;
    game.name = c.text("超级马里奥兄弟3", "Super Mario Bros. 3").toStdString();
    game.size = "1024";
    game.icon = icon;
    SourceDialog dialog(reply, game, c.window);
    return grabWidget(dialog, [&] { return labelHasPicture(dialog, "lblIco"); });
});

const Registrar about("about-dialog", [](ShotContext &c) {
    AboutDialog dialog(c.window);
    return grabWidget(dialog);
});

// Qt's own box, as the user panel opens it: Qt's translation of the language and the theme's
// colours on a window of its own.
const Registrar aboutQt("about-qt-dialog", [](ShotContext &c) {
    // Run through grabModal because aboutQt blocks in its own exec; the empty title is passed as
    // it stands.
    return grabModal([&] { QMessageBox::aboutQt(c.window, QString()); });
});

const Registrar contact("contact-dialog", [](ShotContext &c) {
    apifox::ContactUs data;
    data.email = "support@tenrik.net";
    data.qq = "800123456";
    data.qq_group = "123456789";
    data.website = "https://www.tenrik.net";
    ContactUsDialog dialog(data, c.window);
    return grabWidget(dialog);
});

const Registrar messageBox("message-box", [](ShotContext &c) {
    return grabModal([&] {
        // Ok and Cancel with Cancel as the default button; the box is grabbed, then rejected by
        // grabModal.
        MessageBox2::showMessageBox(c.window, c.text("删除游戏", "Remove game"),
                                    c.text("确定要从游戏库中删除“超级马里奥兄弟3”及其文件吗？",
                                           "Remove \"Super Mario Bros. 3\" and its files from the library?"),
                                    QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
    });
});

// What the start tells of a library file that is not fit for use, one box for each state.
QImage libraryFileBox(ShotContext &c, DbUtil::FileState state)
{
    return grabModal([&] {
        // A fixed path, so every state's box shows the same path and only the state's text
        // differs.
        const QString path = QStringLiteral("/home/player/.local/share/Tenrik/tenrik.db");
        MessageBox2::showMessageBox(c.window, QCoreApplication::translate("TK", "错误"), LibraryFileNotice::text(state, path),
                                    QMessageBox::Critical, QMessageBox::Ok, QMessageBox::NoButton);
    });
}

// One registration per FileState; each name, taken as it stands, maps to exactly one state.
const Registrar libraryFileRuined("library-file-box",
                                  [](ShotContext &c) { return libraryFileBox(c, DbUtil::FileState::Ruined); });
const Registrar libraryFileDamaged("library-file-box-damaged",
                                   [](ShotContext &c) { return libraryFileBox(c, DbUtil::FileState::Damaged); });
const Registrar libraryFileUnwritable("library-file-box-unwritable",
                                      [](ShotContext &c) { return libraryFileBox(c, DbUtil::FileState::Unwritable); });
const Registrar libraryFileBusy("library-file-box-busy",
                                [](ShotContext &c) { return libraryFileBox(c, DbUtil::FileState::Busy); });
const Registrar libraryFileUnreadable("library-file-box-closed",
                                      [](ShotContext &c) { return libraryFileBox(c, DbUtil::FileState::Unreadable); });

} // namespace
