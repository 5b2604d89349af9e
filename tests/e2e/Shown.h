#pragma once
// One thing the program shows, as its test control seam reports it: a widget, a menu entry, a
// row of an item view or the tray icon, with its names, text and place on the screen. And a
// picture of the whole screen at one moment: the list of them, with finders. Test thread.
#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

namespace tenrik::e2e {

struct Shown
{
    QString cls;    // class name; "QAction" for a menu entry, "item" for a view row, "tray"
    QString name;   // object name (of the view, for a row)
    QString access; // accessible name
    QString text;
    QString tip;
    QString window; // object name (else class) of the top-level widget
    bool modal = false;
    bool enabled = false;
    bool checked = false;
    int value = -1;
    bool clipped = false; // a caption wider than its room
    QRect rect; // global

    QPoint centre() const { return rect.center(); }
    QString describe() const;
};

class Screen
{
public:
    static Screen parse(const QByteArray &dump);

    const QList<Shown> &all() const { return m_all; }
    std::optional<Shown> find(const std::function<bool(const Shown &)> &match) const;
    QList<Shown> findAll(const std::function<bool(const Shown &)> &match) const;
    // By object name, optionally inside one top-level window.
    std::optional<Shown> named(const QString &name, const QString &window = {}) const;
    // The first thing whose text (or accessible name, or tooltip) equals the text.
    std::optional<Shown> titled(const QString &text, const QString &window = {}) const;
    // The first thing whose text contains the text.
    std::optional<Shown> containing(const QString &text, const QString &window = {}) const;
    bool hasWindow(const QString &window) const;
    // A short listing for failure messages.
    QString summary(int limit = 80) const;

private:
    QList<Shown> m_all;
};

} // namespace tenrik::e2e
