#pragma once
// The modal question and warning box: the application's frame and title strip around a
// standard QMessageBox body. Usable before the main window exists (no parent). GUI thread.
#include "ui/base/BaseDialog.h"

#include <QMessageBox>

namespace Ui {
class MessageBox;
}

class MessageBox2 : public BaseDialog
{
    Q_OBJECT
public:
    explicit MessageBox2(QWidget *parent = nullptr);
    ~MessageBox2() override;

    // How the body shows its text: as the message box decides, or as plain text the player can
    // select and copy (a folder or an address to use by hand).
    enum TextMode
    {
        AutoText,
        Copyable,
    };

    // Runs the box and answers the clicked standard button, NoButton when it was closed
    // without one. The default button is always shown; without one, the first accept-role
    // button in value order is the default.
    static QMessageBox::StandardButton showMessageBox(QWidget *parent, const QString &title,
                                                      const QString &text, QMessageBox::Icon icon,
                                                      QMessageBox::StandardButtons buttons,
                                                      QMessageBox::StandardButton defaultButton,
                                                      TextMode mode = AutoText);

    void retranslateUi() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    Ui::MessageBox *ui;
    bool m_firstShow = true;
};
