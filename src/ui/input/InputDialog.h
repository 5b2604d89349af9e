#pragma once
// Asks for one value: a line of text (getText) or one entry of a list (setItems, exec, then
// currentRow). Runs modally on the stack of its caller. GUI thread.
#include "ui/base/BaseDialog.h"

class QLineEdit;
class QListWidget;
class Ui_InputDialog;

class InputDialog : public BaseDialog
{
    Q_OBJECT
public:
    // An empty title shows "提示".
    explicit InputDialog(const QString &title, QWidget *parent = nullptr);
    ~InputDialog() override;

    // The text as typed when the user accepts; an empty string otherwise.
    static QString getText(QWidget *parent, const QString &title, const QString &label, const QString &text);

    void setLabelText(const QString &text);
    // List mode: the entries in order, the first one selected.
    void setItems(const QStringList &items);
    // The selected row of the list; -1 without a list.
    int currentRow() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    Ui_InputDialog *ui;
    QListWidget *m_listWidget = nullptr;
    QLineEdit *m_lineEdit = nullptr;
    bool m_firstShow = true;
};
