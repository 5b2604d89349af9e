#pragma once
// The panel that drops down under the main window's user button: a round avatar, the user name
// (the device identity, copied by a click on it) and the entries settings, buy a gamepad,
// feedback, contact, about Qt, about and help. A frameless window of its own that hides itself
// when it loses the focus or on Escape; every dialog it opens has the main window as parent.
// GUI thread.
#include <QFrame>

namespace Ui {
class UserInfoWidget;
}

class UserInfoWidget : public QFrame
{
    Q_OBJECT
public:
    explicit UserInfoWidget(QWidget *parent);
    ~UserInfoWidget() override;

    // Fills the user name, sizes the panel and shows it above the main window, active (the
    // caller has placed it).
    void showInfo();

    // The page of the help host that the help entry opens.
    static QString helpUrl();

    // Runs the settings dialog over the main window: the panel's entry and the main window's
    // shortcut. (The start-up prompt for an unusable download folder opens its own, before the
    // panel exists.)
    void runSettings();

public:
    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void initView();
    // The entries; each runs after the panel has closed.
    void runQr();
    void runFeedback();
    void runContact();
    void runAboutQt();
    void runAbout();
    void openHelp();

    Ui::UserInfoWidget *ui;
    // The main window: parent of every dialog the panel opens.
    QWidget *m_window = nullptr;
};
