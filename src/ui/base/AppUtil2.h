#pragma once
// Message toasts that may be raised from any thread (shown on the GUI thread through Handler,
// over the main window when no parent is given), the caption of a game's action button, a
// rounded copy of a picture, and the guest registration of the start-up task.
// Toasts, showReport and registerUserIfNeed: any thread; the rest: GUI thread.
#include "app/Reporter.h"
#include "db/Result.h"

#include <QPixmap>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

class QSize;
class QWidget;

namespace db {
struct Game;
}

class AppUtil2
{
public:
    AppUtil2() = delete;

    static void info(const QString &text, QWidget *parent = nullptr);
    static void success(const QString &text, QWidget *parent = nullptr);
    // Also logged (as the whole message) at warning level.
    static void warning(const QString &text, QWidget *parent = nullptr);
    // Also logged (as the whole message) at error level.
    static void error(const QString &text, QWidget *parent = nullptr);
    // The error toast of an action whose library read or write failed, naming what the file
    // met and its path (LibraryFault::text), e.g. "<failed>：游戏库文件已损坏（<path>）".
    static void libraryFailed(const QString &failed, db::Fault fault, QWidget *parent = nullptr);
    // The reporter's sink (Reporter::setSink(&AppUtil2::showReport)): the toast of the kind over
    // the context when it is a widget, else over the main window. Logs nothing (the reporter
    // logs warnings and errors itself).
    static void showReport(Reporter::Kind kind, const QString &text, QObject *context);

    // "启动" for id 0 and for installed or locally imported games, else "获取".
    static QString getGameBtnText(uint64_t gameId);
    // Whether a game's button offers launch (getGameBtnText's "启动") rather than get.
    static bool isLaunchable(uint64_t gameId);
    // The same for a game the caller holds a copy of: when the library cannot be read, the copy
    // decides, so that a failed read never offers the get of a game the caller knows installed.
    static bool isLaunchable(const db::Game &known);
    // The picture scaled to twice the size with corners rounded by twice the radius.
    static QPixmap roundPixmap(QPixmap pixmap, const QSize &size, int radius);
    // Registers a guest account unless one is stored; 1 on success, else the request's code
    // with its message in msg.
    static int registerUserIfNeed(std::shared_ptr<std::string> msg);

private:
    static void toast(int type, const QString &text, QWidget *parent);
};
