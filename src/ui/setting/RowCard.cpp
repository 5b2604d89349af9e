/*
 * Shared parts of the settings rows: the card frame and its layouts, the coloured install-state
 * label, and the error box shown when a row's download task fails.
 */
#include "ui/setting/RowCard.h"

#include "ui/base/AppUtil2.h"
#include "ui/gameitem/ProgressButton.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

QFrame *RowCard::build(QWidget *row, QVBoxLayout *&inner)
{
    // The outer layout keeps 8 pixels at the left and right and none at the top and bottom. The
    // inner layout is handed back through the reference, so the caller adds its contents inside
    // the card.
    auto *outer = new QVBoxLayout(row);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setSpacing(0);
    outer->setContentsMargins(8, 0, 8, 0);
    auto *card = new QFrame(row);
    card->setObjectName(QStringLiteral("frmCard"));
    card->setFrameShape(QFrame::StyledPanel);
    card->setFrameShadow(QFrame::Raised);
    outer->addWidget(card);
    inner = new QVBoxLayout(card);
    inner->setObjectName(QStringLiteral("verticalLayout"));
    inner->setContentsMargins(0, 0, 0, 0);
    return card;
}

void RowCard::showInstalled(QLabel *label, bool installed, const QString &installedText,
                            const QString &notInstalledText)
{
    // The label's text and colour always change together: green for installed, grey for not
    // installed.
    label->setText(installed ? installedText : notInstalledText);
    label->setStyleSheet(installed ? QStringLiteral(" color: rgba(44, 247, 64, 0.9);")
                                   : QStringLiteral("color: rgb(105, 105, 120);"));
}

void RowCard::tellFailures(ProgressButton *button, QWidget *row, std::function<QString(const QString &reason)> text)
{
    // Using the row as the context ends the connection when the row is destroyed. The error box
    // opens over the row's window, with the text built from the failure's reason.
    QObject::connect(button, &ProgressButton::taskFailed, row,
                     [row, text = std::move(text)](const QString &reason) { AppUtil2::error(text(reason), row->window()); });
}
