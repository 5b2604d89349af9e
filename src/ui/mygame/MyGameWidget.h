#pragma once
// The library page ("我的游戏"): every installed game as a tile in a wrapping grid, narrowed by
// origin (all, network, local), platform and a name keyword, ordered by install time or name in
// either direction; the folder scan and the local import. Each rebuild reads the installed games
// from the library again; filters only hide and show rows. Tiles are made as their rows scroll
// into view, so a library of thousands of games opens at once. Adopted by the main window's page
// stack, which calls initIfNeed on each visit (only the first that could read the library does
// anything). GUI thread.
#include "db/Game.h"

#include <QMap>
#include <QWidget>

#include <cstdint>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimer;
class MyGameItem;
class WaitOverlay;

class MyGameWidget : public QWidget
{
    Q_OBJECT
public:
    MyGameWidget();
    ~MyGameWidget() override;

    // The tile of a row; null while the row has not been in view yet.
    MyGameItem *tileAt(int row) const;
    // The game a row stands for.
    const db::Game *gameAt(int row) const;
    QListWidget *list() const;
    QPushButton *importButton() const { return m_importButton; }
    // Makes the tiles of the rows in view now (they are otherwise made from the event loop).
    void ensureTiles();

private slots:
    void on_cbEmulator_currentIndexChanged(int index);
    void onBtnImportClicked();
    void on_bgOrder_buttonClicked(QAbstractButton *btn);
    void on_bgGameType_buttonClicked(QAbstractButton *btn);
    void on_btnScan_clicked();

public slots:
    void filter();
    void onGameRemoved(uint64_t gameId);
    void initIfNeed();

private:
    struct Form;
    void buildForm();
    void retranslateUi();
    // Rebuilds the list from the library. A read that fails keeps the list as it was and is told,
    // unless `tellFailure` is off (an action that already told what the file met); false then.
    bool refresh(bool tellFailure = true);
    void setOrderButton(QAbstractButton *btn);
    void scheduleTiles();
    bool rowHidden(const db::Game &game, const QString &keyword, int platform, int origin) const;
    // Runs a job on the pool while the overlay shows its progress as "处理中 (n/N)"; answers
    // what the job returned, nothing when the page went away meanwhile.
    template <class Work>
    auto runWithProgress(WaitOverlay &overlay, Work work);

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Form *ui;
    QPushButton *m_importButton = nullptr;
    QMap<QAbstractButton *, bool> m_orderDescending;
    QAbstractButton *m_lastOrderButton = nullptr;
    QAbstractButton *m_lastOriginButton = nullptr;
    bool m_firstLoadPending = true;
    // The rows' games in grid order; a row's item carries its index here.
    std::vector<db::Game> m_games;
    QTimer *m_tileTimer = nullptr;
};
