#pragma once
// The foldable bar at the left edge of the main window: logo, name and version, and four
// exclusive items (featured, categories, my games, downloads) whose click reports the page index
// through itemChanged. The download item shows the number of active downloads; folding narrows
// the bar to icons only and is remembered in the settings. GUI thread.
#include <QWidget>

#include <cstddef>

namespace Ui {
class LeftNavWidget;
}

class QAbstractButton;
class QButtonGroup;

class LeftNavWidget : public QWidget
{
    Q_OBJECT
public:
    // The item ids, equal to the main window's page indexes.
    enum Item
    {
        ItemFeatured = 0,
        ItemClassify = 1,
        ItemMyGame = 2,
        ItemDownloadMgr = 3,
    };

    static constexpr int kUnfoldedWidth = 200;
    static constexpr int kFoldedWidth = 100;

    explicit LeftNavWidget(QWidget *parent = nullptr);
    ~LeftNavWidget() override;

    // Icons only, no title or version, 100 pixels wide; or the full bar, 200 pixels wide.
    void setFolded(bool folded);
    bool isFolded() const;

    // The exclusive group of the four items; the main window clicks its buttons.
    QButtonGroup *itemGroup() const;
    // Clicks the item's button, as the user would.
    void clickItem(int id);
    // The badge count of the download item.
    int downloadCount() const;

signals:
    void itemChanged(int index);

public slots:
    void on_tbFold_clicked();
    void onDownloadItemsChanged(size_t num);
    void onBgItemButtonClicked(QAbstractButton *btn);

protected:
    void changeEvent(QEvent *event) override;

private:
    void initView();
    void applyTexts();
    void updateIcons(int checkedId);

    Ui::LeftNavWidget *ui;
};
