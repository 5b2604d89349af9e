/*
 * Builds the 272 x 68 new-arrival row: a 52-pixel square cover with all four corners rounded, the
 * name above the star rating, and a 52 x 28 get/launch button.
 */
#include "ui/gameitem/NewItem.h"

#include "ui/gameitem/ProgressButton.h"
#include "ui/gameitem/QtFcLabel.h"
#include "ui/gameitem/QtStarRating.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

NewItem::NewItem() : AbstractItem(nullptr)
{
    setObjectName(QStringLiteral("NewItem"));
    setFixedSize(272, 68);
    auto *horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(12, 6, 12, 6);

    // Height 0 skips coverLabel's fixed height, because both dimensions are fixed on the next
    // line.
    m_lbl = coverLabel(this, 0);
    m_lbl->setFixedSize(52, 52);
    m_lbl->roundAllCorners = true;
    horizontalLayout->addWidget(m_lbl);

    auto *verticalLayout = new QVBoxLayout;
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    // Stretches above and below centre the name and rating vertically against the cover.
    verticalLayout->addStretch();
    m_lblName = makeNameLabel(this, 11);
    verticalLayout->addWidget(m_lblName);
    m_rating = new QtStarRating(this);
    m_rating->setObjectName(QStringLiteral("rating"));
    verticalLayout->addWidget(m_rating);
    verticalLayout->addStretch();
    // Stretch factor 1 gives the column all spare width, which keeps the button at the right edge.
    horizontalLayout->addLayout(verticalLayout, 1);

    m_btnDownload = downloadButton(this, tr("获取"));
    m_btnDownload->setFixedSize(52, 28);
    horizontalLayout->addWidget(m_btnDownload);

    setProgressButton(m_btnDownload);
}
