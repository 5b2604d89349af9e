#pragma once
// The base of every game tile: a copy of the game's library record, its cover fetched through
// the image cache, its name elided once on first show, and the get/launch button captioned and
// aimed at the game. A left click on a catalogue game opens its details; a click on the button
// while no download is bound runs the get-or-launch flow. Every tile recomputes its caption when
// any game leaves the library. GUI thread.
#include <QWidget>

#include <cstdint>
#include <memory>

namespace apifox {
struct Game;
}
namespace db {
struct Game;
}
class ProgressButton;
class QLabel;
class QtFcLabel;
class QVBoxLayout;

class AbstractItem : public QWidget
{
    Q_OBJECT
public:
    explicit AbstractItem(QWidget *parent = nullptr);
    ~AbstractItem() override;

    // The label that shows the game's name.
    virtual QLabel *nameLabel() const = 0;
    // The cover; null for a tile without one.
    virtual QtFcLabel *iconWidget() const { return nullptr; }

    void setProgressButton(ProgressButton *button);
    ProgressButton *progressButton() const { return m_button; }
    // Copies the record into the tile: caption and target of the button, the cover.
    void setDbGame(const db::Game &game);
    // The tile's record; null before setDbGame.
    const db::Game *dbGame() const { return m_game.get(); }
    // A catalogue record shown by a list: setDbGame with its library form. A record whose
    // "gameid" or platform is no number still shows its name, cover and size, without a button
    // and without details (nothing could be fetched for it).
    void setCatalogueGame(const apifox::Game &game);
    // Appends chips to the cover.
    void addTags(const QStringList &tags);

    // The address a catalogue icon is fetched from: a path beginning with "/" lies on the image
    // host; full URLs, resource paths and empty texts are used as they are.
    static std::string coverUrl(const std::string &icon);

protected:
    // The parts the tile forms share: the tile's column layout (spacing 0, margins 2), a cover
    // "lbl" of a fixed height, and the row "wigName" (48 high) holding "lblName" (11 pt) and a
    // get/launch button "btnDownload" captioned "获取".
    static QVBoxLayout *tileColumn(QWidget *tile);
    static QtFcLabel *coverLabel(QWidget *parent, int height);
    static QLabel *makeNameLabel(QWidget *parent, int pointSize);
    static ProgressButton *downloadButton(QWidget *parent, const QString &caption);
    static QWidget *nameRow(QWidget *parent, QLabel *&name, ProgressButton *&button, const QString &caption);

    // The tile's own record, for subclasses that change it (the library tile's rename).
    db::Game *mutableGame() { return m_game.get(); }
    // The button's caption for the tile's game, read from the library again.
    void updateButton();

    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void onGameRemoved(uint64_t gameId);

private:
    // A click the button left to the tile (it follows no download): get or launch.
    void onButtonUnbound();
    ProgressButton *m_button = nullptr;
    std::unique_ptr<db::Game> m_game;
    bool m_elidePending = true;
};
