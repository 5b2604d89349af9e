#pragma once
// The tile of the library page: an installed or imported game's cover, name and get/launch
// button, with three small buttons over the cover to delete the game (its library row and its
// own folder, removed on the pool; announced through SignalMgr::gameRemoved), open its folder
// and rename it (local imports). GUI thread.
#include "ui/gameitem/AbstractItem.h"

class QToolButton;

class MyGameItem : public AbstractItem
{
    Q_OBJECT
public:
    explicit MyGameItem(QWidget *parent = nullptr);

    QLabel *nameLabel() const override { return m_lblName; }
    QtFcLabel *iconWidget() const override { return m_lbl; }
    QToolButton *renameButton() const { return m_btnRename; }

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void on_btnRemove_clicked();
    void on_btnOpen_clicked();
    void on_btnRename_clicked();

private:
    void retranslateUi();

    QtFcLabel *m_lbl;
    QToolButton *m_btnRemove;
    QToolButton *m_btnOpen;
    QToolButton *m_btnRename;
    QLabel *m_lblName;
    ProgressButton *m_btnDownload;
};
