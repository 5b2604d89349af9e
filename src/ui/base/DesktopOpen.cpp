/*
 * Hands folders and web addresses to the desktop through QDesktopServices. When the desktop
 * reports failure, it logs the failure and shows a warning box over the given parent that names
 * the target. The web path checks the address with LinkUtil::isWebUrl before anything reaches the
 * desktop.
 */
#include "ui/base/DesktopOpen.h"

#include "common/QtFormat.h"
#include "ui/base/LinkUtil.h"
#include "ui/widgets/MessageBox2.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QUrl>
#include <spdlog/spdlog.h>

namespace {

// Shared by both openers: a warning box with only an OK button, whose text is copyable so the path
// or address can be pasted elsewhere.
void tell(QWidget *parent, const QString &text)
{
    MessageBox2::showMessageBox(parent, QCoreApplication::translate("DesktopOpen", "提示"), text,
                                QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok, MessageBox2::Copyable);
}

} // namespace

bool DesktopOpen::folder(const QString &path, QWidget *parent)
{
    SPDLOG_INFO("open folder {}", path);
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return true;
    SPDLOG_WARN("no file manager opened the folder {}", path);
    // Shown with the platform's separators, so the path pastes the way the file manager writes it.
    tell(parent, QCoreApplication::translate("DesktopOpen", "系统未能打开文件夹，请手动打开：\n%1")
                     .arg(QDir::toNativeSeparators(path)));
    return false;
}

bool DesktopOpen::webPage(const QUrl &url, QWidget *parent)
{
    // The check comes before the "open url" log, so a refused address is logged only as refused
    // and never reaches openUrl.
    if (!LinkUtil::isWebUrl(url)) {
        SPDLOG_WARN("refused to open url {}", url.toString());
        return false;
    }
    SPDLOG_INFO("open url {}", url.toString());
    if (QDesktopServices::openUrl(url))
        return true;
    SPDLOG_WARN("no browser opened the url {}", url.toString());
    tell(parent, QCoreApplication::translate("DesktopOpen", "系统未能打开浏览器，请手动访问：\n%1")
                     .arg(url.toString()));
    return false;
}
