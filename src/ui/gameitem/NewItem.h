#pragma once
// The one-line entry of a new arrival (272 x 68): a small round-cornered cover, the name over a
// star rating, and the get/launch button. Adopted by the list it is put into. GUI thread.
#include "ui/gameitem/AbstractItem.h"

class QtStarRating;

class NewItem : public AbstractItem
{
    Q_OBJECT
public:
    NewItem();

    QLabel *nameLabel() const override { return m_lblName; }
    QtFcLabel *iconWidget() const override { return m_lbl; }
    QtStarRating *rating() const { return m_rating; }

private:
    QtFcLabel *m_lbl;
    QLabel *m_lblName;
    QtStarRating *m_rating;
    ProgressButton *m_btnDownload;
};
