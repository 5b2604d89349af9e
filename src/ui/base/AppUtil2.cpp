#include "ui/base/AppUtil2.h"

#include "app/Config.h"
#include "app/Handler.h"
#include "common/QtFormat.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "db/Game.h"
#include "db/LibraryFault.h"
#include "records/UserInfo.h"
#include "ui/widgets/QtToast.h"
#include "web/TKHttp.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <spdlog/spdlog.h>

void AppUtil2::info(const QString &text, QWidget *parent)
{
    toast(QtToast::Info, text, parent);
}

void AppUtil2::success(const QString &text, QWidget *parent)
{
    toast(QtToast::Success, text, parent);
}

void AppUtil2::warning(const QString &text, QWidget *parent)
{
    SPDLOG_WARN("{}", text);
    toast(QtToast::Warning, text, parent);
}

void AppUtil2::error(const QString &text, QWidget *parent)
{
    SPDLOG_ERROR("{}", text);
    toast(QtToast::Error, text, parent);
}

void AppUtil2::libraryFailed(const QString &failed, db::Fault fault, QWidget *parent)
{
    error(LibraryFault::text(failed, fault), parent);
}

void AppUtil2::showReport(Reporter::Kind kind, const QString &text, QObject *context)
{
    int type = QtToast::Error;
    switch (kind) {
    case Reporter::Kind::Info:
        type = QtToast::Info;
        break;
    case Reporter::Kind::Success:
        type = QtToast::Success;
        break;
    case Reporter::Kind::Warning:
        type = QtToast::Warning;
        break;
    case Reporter::Kind::Error:
        break;
    }
    toast(type, text, qobject_cast<QWidget *>(context));
}

void AppUtil2::toast(int type, const QString &text, QWidget *parent)
{
    // Guarded: a parent destroyed before the request runs leaves a null pointer, and the toast
    // then goes to the main window (or only to the log when there is none).
    QPointer<QWidget> guarded(parent);
    Handler::runInMain([type, text, guarded] {
        QWidget *target = guarded.data();
        const int theme = Config::instance().Theme;
        switch (type) {
        case QtToast::Info:
            QtToast::info(target, text, theme);
            break;
        case QtToast::Success:
            QtToast::success(target, text, theme);
            break;
        case QtToast::Warning:
            QtToast::warning(target, text, theme);
            break;
        default:
            QtToast::error(target, text, theme);
            break;
        }
    });
}

QString AppUtil2::getGameBtnText(uint64_t gameId)
{
    return isLaunchable(gameId) ? QCoreApplication::translate("AppUtil2", "启动")
                                : QCoreApplication::translate("AppUtil2", "获取");
}

bool AppUtil2::isLaunchable(uint64_t gameId)
{
    if (gameId == 0)
        return true;
    db::Game game;
    // A read that failed offers the get, whose own read then says what the file met.
    const bool found = DbUtil::getById<db::Game>(static_cast<int64_t>(gameId), game).found();
    return found && (game.installed || game.type == 2);
}

QPixmap AppUtil2::roundPixmap(QPixmap pixmap, const QSize &size, int radius)
{
    if (pixmap.isNull())
        return pixmap;
    const QSize doubled = size * 2;
    const QPixmap scaled = pixmap.scaled(doubled, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap result(doubled);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath path;
    const QRect rect(QPoint(0, 0), doubled);
    path.addRoundedRect(rect, radius * 2, radius * 2, Qt::AbsoluteSize);
    painter.setClipPath(path);
    painter.drawPixmap(rect, scaled);
    painter.end();
    return result;
}

int AppUtil2::registerUserIfNeed(std::shared_ptr<std::string> msg)
{
    // The ticket goes through TKHttp's guarded functions: a request thread may clear it at any
    // moment when the service rejects it.
    // Runs on the start-up task's pool thread: the user id comes as a copy.
    const std::wstring storedUid = Config::snapshot().Uid;
    if (!storedUid.empty() && !TKHttp::ticket().empty()) {
        SPDLOG_INFO("user already registered. uid: {}", StrUtil::wideToUtf8(storedUid));
        return 1;
    }
    apifox::UserInfo user;
    const int code = TKHttp::registerUser(user, msg);
    if (code != 1) {
        SPDLOG_ERROR("user register fail");
        return code;
    }
    SPDLOG_INFO("user register success. uid: {}", user.uid);
    Config::setUid(StrUtil::utf8ToWide(user.uid));
    const std::wstring ticket = StrUtil::utf8ToWide(user.ticket);
    TKHttp::setTicket(ticket);
    // The file is written on the GUI thread; the values above are already in effect.
    Handler::runInMain([] { Config::save(Config::Change::ProgramRecord); });
    return !Config::snapshot().Uid.empty() && !ticket.empty() ? 1 : 0;
}
