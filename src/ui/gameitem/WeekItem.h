#pragma once
// The tall card of the weekly hot list (156 x 208): the cover and the centred name, no button;
// a click opens the details like every tile. Adopted by the list it is put into. GUI thread.
#include "ui/gameitem/AbstractItem.h"

class WeekItem : public AbstractItem
{
    Q_OBJECT
public:
    WeekItem();

    QLabel *nameLabel() const override { return m_lblName; }
    QtFcLabel *iconWidget() const override { return m_lbl; }

private:
    QtFcLabel *m_lbl;
    QLabel *m_lblName;
};
