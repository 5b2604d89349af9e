#pragma once
// One catalogue game in full: icon, name and original name, language, platform, size, category,
// rating, the get/launch button, the description and a strip of screenshots that open the
// picture viewer. Run modally on its caller's stack (TkUtil::showGameInfo). GUI thread.
#include "records/Game.h"
#include "ui/base/BaseDialog.h"
#include "ui/widgets/BannerItem.h"

#include <QList>
#include <QSize>

#include <mutex>

class ProgressButton;
class QLabel;
class QTextEdit;
class QtCarousel;
class QtStarRating;

class GameInfoDialog : public BaseDialog
{
    Q_OBJECT
public:
    GameInfoDialog(const apifox::Game &game, QWidget *parent = nullptr);
    ~GameInfoDialog() override;

    void retranslateUi() override;

    const apifox::Game &game() const { return m_game; }
    // The size every screenshot is shown at: invalid until the first one arrived.
    QSize screenshotSize() const { return m_screenshotSize; }

private slots:
    void onCarouselClicked(int index, QVariant v);

private:
    struct Form;
    // A click the button left to the dialog (it follows no download): get or launch.
    void onStartUnbound();
    void buildForm();
    void fillView();
    void onScreenshot(const QString &path, int index);

    Form *ui;
    apifox::Game m_game;
    // In the catalogue's order; each slot filled when its picture arrives.
    QList<BannerItem> m_screenshots;
    QList<bool> m_screenshotArrived;
    int m_screenshotsArrived = 0;
    std::mutex m_screenshotMutex;
    QSize m_screenshotSize;
};
