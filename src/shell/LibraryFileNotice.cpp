/*
 * Turns the library file's checked state into a critical message box. stateAfterStart picks which
 * state to tell, text builds the message for it, and show fetches the file path from DbUtil and
 * opens the box only when the text is not empty.
 */
#include "shell/LibraryFileNotice.h"

#include "ui/widgets/MessageBox2.h"

#include <QCoreApplication>

QString LibraryFileNotice::text(DbUtil::FileState state, const QString &path)
{
    QString text;
    switch (state) {
    case DbUtil::FileState::Usable:
    case DbUtil::FileState::Unchecked:
        // An empty text is what makes show skip the box.
        return {};
    case DbUtil::FileState::Ruined:
        text = QCoreApplication::translate("TK", "游戏库文件已损坏，无法读取。游戏库将显示为空，改动不会保存。文件保持原样：\n%1");
        break;
    case DbUtil::FileState::Damaged:
        // Damaged inside: the tables that still read are shown as they are.
        text = QCoreApplication::translate("TK", "游戏库文件已损坏。仍能读出的内容照常显示，改动不会保存。文件保持原样：\n%1");
        break;
    case DbUtil::FileState::Unwritable:
        text = QCoreApplication::translate("TK", "游戏库文件无法写入，游戏库的改动不会保存：\n%1");
        break;
    case DbUtil::FileState::Unreadable:
        text = QCoreApplication::translate("TK", "游戏库文件无法打开或读取（权限或磁盘出错）。游戏库将显示为空，改动不会保存。文件保持原样：\n%1");
        break;
    case DbUtil::FileState::Busy:
        text = QCoreApplication::translate("TK", "游戏库文件正被其他程序占用，占用期间游戏库的改动无法保存：\n%1");
        break;
    }
    // Each message ends with %1, which arg fills with the path.
    return text.arg(path);
}

void LibraryFileNotice::show(DbUtil::FileState state)
{
    const QString said = text(state, QString::fromStdString(DbUtil::filePath()));
    if (said.isEmpty())
        return;
    // No parent window: the box is not tied to the main window.
    MessageBox2::showMessageBox(nullptr, QCoreApplication::translate("TK", "错误"), said, QMessageBox::Critical,
                                QMessageBox::Ok, QMessageBox::NoButton);
}

DbUtil::FileState LibraryFileNotice::stateAfterStart(bool synced, db::Fault met)
{
    // Only a sync held back by another program's hold is tried again; init may overwrite met with
    // the fault it meets this time.
    if (!synced && met == db::Fault::Busy)
        synced = DbUtil::init(&met);
    const DbUtil::FileState state = DbUtil::fileState();
    // A file the check found unfit is told as such even after a good sync; a usable file that
    // synced yields Usable, which shows nothing.
    if (state != DbUtil::FileState::Usable || synced)
        return state;
    // The check found the file fit, yet the sync did not go through.
    return met == db::Fault::Busy ? DbUtil::FileState::Busy : DbUtil::FileState::Unwritable;
}
