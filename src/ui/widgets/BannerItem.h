#pragma once
// One picture of a carousel: the picture, a text and the owner's data carried along, and where
// the carousel laid it out at its last paint (a null rectangle when it was not shown).
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QVariant>

struct BannerItem
{
    QPixmap picture;
    QString text;
    QVariant data;
    QRect rect;
};
