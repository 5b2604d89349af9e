/*
 * Builds the weekly-list card: a fixed 156 x 208 tile whose column holds the cover label above a
 * centred name label, both returned through the item's accessors.
 */
#include "ui/gameitem/WeekItem.h"

#include "ui/gameitem/QtFcLabel.h"

#include <QLabel>
#include <QVBoxLayout>

WeekItem::WeekItem() : AbstractItem(nullptr)
{
    setObjectName(QStringLiteral("WeekItem"));
    setFixedSize(156, 208);
    QVBoxLayout *column = tileColumn(this);
    m_lbl = coverLabel(this, 158);
    column->addWidget(m_lbl);
    m_lblName = makeNameLabel(this, 12);
    m_lblName->setAlignment(Qt::AlignCenter);
    column->addWidget(m_lblName);
}
