/*
 * Shows one search result's source: the game's icon, name and size, who shared it and which site
 * supplied it, with a button that opens the disclaimer page in the browser. The texts are built by
 * applyTexts from the stored source record and game, and retranslateUi rebuilds them while keeping
 * the icon, which is loaded asynchronously after construction.
 */
#include "ui/source/SourceDialog.h"

#include "app/Config.h"
#include "common/StrUtil.h"
#include "ui/base/AppUtil2.h"
#include "ui/base/DesktopOpen.h"
#include "ui/base/LinkUtil.h"
#include "ui/base/TkUtilGui.h"
#include "ui/glide/DownloadItem.h"
#include "ui/glide/DownloadItemMgr.h"
#include "ui_SourceDialog.h"
#include "web/ServiceUrls.h"

#include <QPointer>
#include <QUrl>

namespace {
// Every occurrence of each word removed, then blanks at both ends.
std::string stripWords(std::string text, std::initializer_list<std::string_view> words)
{
    // After an erase the search resumes at the same offset, so text that joins up after a removal
    // is removed too.
    for (std::string_view word : words) {
        for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at))
            text.erase(at, word.size());
    }
    return StrUtil::trim(std::move(text));
}
} // namespace

SourceDialog::SourceDialog(const apifox::DownloadUrl &sources, const db::Game &game, QWidget *parent)
    : BaseDialog(parent), ui(new Ui_SourceDialog), m_source(sources.source_data), m_game(game)
{
    ui->setupUi(this);
    applyTexts();

    QPointer<QLabel> label(ui->lblIco);
    // The load finishes after the constructor returns. The QPointer lets the callback do nothing
    // if the label, with its dialog, is already gone.
    DownloadItemMgr::load(IMG_URL + game.icon)->into([label](QString file) {
        if (!label)
            return;
        const QPixmap picture(file);
        // Cropped to the label's shape, then given rounded corners of radius 8.
        const QPixmap square = TkUtil::cropPixmap(label->size(), picture);
        label->setPixmap(AppUtil2::roundPixmap(square, label->size(), 8));
    });

    initTitleBar(ui->wigTitleBar);
}

SourceDialog::~SourceDialog()
{
    // ui was allocated with new in the constructor and is owned only by this dialog.
    delete ui;
}

QString SourceDialog::sharerText(const std::string &shareName)
{
    // The template's own fixed words are removed from the name first, so a name that already
    // carries them does not show them twice.
    const std::string name = stripWords(shareName, {"来自", "的分享"});
    return tr("来自%1的分享").arg(QString::fromStdString(name));
}

QString SourceDialog::sourceText(const std::string &address)
{
    const std::string site = stripWords(address, {"来源"});
    return tr("本次搜索结果由%1提供").arg(QString::fromStdString(site));
}

void SourceDialog::applyTexts()
{
    setWindowTitle(tr("搜索结果"));
    ui->lblSharer->setText(sharerText(m_source.share_name));
    ui->lblSize->setText(tr("大小：%1M").arg(QString::fromStdString(m_game.size)));
    ui->lblName->setText(QString::fromStdString(m_game.name));
    ui->lblSharerUrl->setText(sourceText(m_source.address));
}

void SourceDialog::retranslateUi()
{
    // The form's texts clear the icon label: keep the icon.
    const QPixmap icon = ui->lblIco->pixmap();
    ui->retranslateUi(this);
    // The pixmap is read before the form's texts run and set back afterwards.
    ui->lblIco->setPixmap(icon);
    applyTexts();
}

QString SourceDialog::disclaimerUrl(int lang)
{
    // Lang 2, the id the settings dialog gives English, gets the English page; every other value
    // gets the default one.
    return LinkUtil::siteUrl(lang == 2 ? QStringLiteral("/m/dutynew_en.html") : QStringLiteral("/m/dutynew.html"));
}

void SourceDialog::on_btnStatement_clicked()
{
    DesktopOpen::webPage(QUrl(disclaimerUrl(Config::instance().Lang)), this);
}
