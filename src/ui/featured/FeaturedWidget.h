#pragma once
// The home page ("精选"): a carousel of banners, the weekly hot list beside the QR panel, the
// rank lists with five tabs beside the recommended list, and the new arrivals. Its data comes
// from the start-up task (initData on a pool thread), which tells the page through its queued
// httpSuccessful signal; the page then fills itself on the GUI thread. A banner opens a game's
// details or a web page (http and https only). Made inside the main window's page stack.
// initData: the start-up task's pool thread; everything else: GUI thread.
#include "records/Carousel.h"
#include "records/FeaturedPage.h"
#include "ui/widgets/BannerItem.h"

#include <QList>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <mutex>
#include <string>

class QListWidget;

class FeaturedWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FeaturedWidget(QWidget *parent = nullptr);
    ~FeaturedWidget() override;

    // Fetches the featured lists and the banners (waiting on the calling pool thread), keeps
    // them and emits httpSuccessful; a failure is an error toast and its code comes back with
    // its message in msg. 1 on success.
    int initData(std::shared_ptr<std::string> msg);
    // Fetches the QR picture of the panel.
    void initQr();

signals:
    void httpSuccessful();

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void onHotClicked();
    void onBannerItemClicked(int index, QVariant data);
    void onHttpSuccessful();

private:
    struct Form;
    void buildForm();
    void retranslateUi();
    // Replaces a list's tiles by the games, in order; an absent list shows as empty.
    void fillList(QListWidget *list, const std::optional<std::vector<apifox::Game>> &games);
    void onBannerPicture(const QString &path, const apifox::CarouselItem &record, int expected, int generation);

    Form *ui;
    // Written by initData on its pool thread, read on the GUI thread after httpSuccessful.
    std::mutex m_dataMutex;
    std::unique_ptr<apifox::FeaturedPage> m_page;
    std::unique_ptr<apifox::CarouselList> m_carousel;
    // The banners whose pictures arrived; shown together once all have.
    QList<BannerItem> m_banners;
    std::mutex m_bannerMutex;
    // Counts fillings: pictures asked for by an earlier filling are not mixed into a later one.
    int m_bannerGeneration = 0;
};
