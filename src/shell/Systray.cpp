/*
 * A tray icon that brings the main window back and offers a show/quit menu. initIcon and initMenu
 * wire the signals, and the constructor shows the icon at once.
 */
#include "shell/Systray.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QWidget>
#include <spdlog/spdlog.h>

Systray::Systray(QWidget *mainWindow) : QSystemTrayIcon(mainWindow), m_mainWindow(mainWindow)
{
    initIcon();
    SPDLOG_DEBUG("Systray init");
    initMenu();
    show();
}

void Systray::initIcon()
{
    setToolTip(QStringLiteral("Tenrik"));
    setIcon(QIcon(QStringLiteral(":/tenrik.ico")));
    connect(this, &QSystemTrayIcon::activated, this, &Systray::onIconActivated);
    // A click on a balloon message restores the window just as a click on the icon does.
    connect(this, &QSystemTrayIcon::messageClicked, this, [this] { showMainWindow(); });
}

void Systray::initMenu()
{
    m_menu = new QMenu(m_mainWindow);
    auto *show = new QAction(QIcon(), QCoreApplication::translate("Systray", "显示"), m_menu);
    auto *quit = new QAction(QIcon(), QCoreApplication::translate("Systray", "退出"), m_menu);
    m_menu->addAction(show);
    m_menu->addAction(quit);
    connect(show, &QAction::triggered, this, [this] { showMainWindow(); });
    // Exit code 0 ends the event loop directly, without going through the main window's close
    // handling.
    connect(quit, &QAction::triggered, this, [] { QCoreApplication::exit(0); });
}

void Systray::onIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        showMainWindow();
        break;
    case QSystemTrayIcon::Context:
        // Blocks until the menu closes, shown at the pointer.
        m_menu->exec(QCursor::pos());
        break;
    default:
        break;
    }
}

void Systray::showMainWindow()
{
    m_mainWindow->activateWindow();
    // Raises the window, then restores it from minimized or hidden.
    m_mainWindow->showNormal();
}
