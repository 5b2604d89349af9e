#pragma once
// The cover card of a catalogue game (272 x 216): the cover with its tags, the name and the
// get/launch button. Adopted by the list it is put into. GUI thread.
#include "ui/gameitem/AbstractItem.h"

class GameItem : public AbstractItem
{
    Q_OBJECT
public:
    GameItem();

    QLabel *nameLabel() const override { return m_lblName; }
    QtFcLabel *iconWidget() const override { return m_lbl; }

private:

    QtFcLabel *m_lbl;
    QLabel *m_lblName;
    ProgressButton *m_btnDownload;
};
