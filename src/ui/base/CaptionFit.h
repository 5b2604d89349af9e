#pragma once
// Whether a widget's one-line caption fits its room: a label without word wrap or a button
// whose text is wider than the space it is drawn in shows it cut off. Text is laid out in
// fractional pixels (the program turns hinting off), and a caption a fraction of a pixel too
// wide is clipped at the edge too. The screenshot checks and the test probe use it; widgets
// marked with the property "shotMayClip" elide on purpose and never count. GUI thread.
#include <QString>

class QWidget;

class CaptionFit
{
public:
    CaptionFit() = delete;
    // The caption's width in whole pixels, rounded up (0 for a widget without one).
    static int needed(const QWidget &widget);
    // The width the caption is drawn in.
    static int room(const QWidget &widget);
    // Whether the widget has a one-line caption wider than its room.
    static bool clipped(const QWidget &widget);
};
