/*
 * Builds the 272 x 216 cover card: a cover 168 high above the name row, with the button held to 52
 * pixels wide. The button is registered with the tile last, once every part exists.
 */
#include "ui/gameitem/GameItem.h"

#include "ui/gameitem/ProgressButton.h"
#include "ui/gameitem/QtFcLabel.h"

#include <QVBoxLayout>

GameItem::GameItem() : AbstractItem(nullptr)
{
    setObjectName(QStringLiteral("GameItem"));
    setFixedSize(272, 216);
    QVBoxLayout *column = tileColumn(this);
    m_lbl = coverLabel(this, 168);
    column->addWidget(m_lbl);
    column->addWidget(nameRow(this, m_lblName, m_btnDownload, tr("获取")));
    m_btnDownload->setFixedWidth(52);
    setProgressButton(m_btnDownload);
}
