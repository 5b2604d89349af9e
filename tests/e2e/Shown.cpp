/*
 * Turns the program's screen dump, one JSON object per line, into a Screen holding a Shown entry
 * for each object in dump order. The finders all walk that list front to back through find or
 * findAll and return the first or every match. The named, titled and containing finders treat an
 * empty window as any window. describe and summary render entries as text for failure messages.
 */
#include "Shown.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tenrik::e2e {

QString Shown::describe() const
{
    // Four string arguments fill %1 to %4 at once, then each number fills the next marker; for
    // example "QPushButton 'btnOk' text 'OK' in Dialog at 10,20 80x30", with " disabled" appended
    // only when not enabled.
    return QStringLiteral("%1 '%2' text '%3' in %4 at %5,%6 %7x%8%9")
        .arg(cls, name, text, window)
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height())
        .arg(enabled ? QString() : QStringLiteral(" disabled"));
}

Screen Screen::parse(const QByteArray &dump)
{
    Screen screen;
    for (const QByteArray &line : dump.split('\n')) {
        // A blank line, such as the one after the final newline, or a line that is not a JSON
        // object parses to an empty object and is skipped.
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.isEmpty())
            continue;
        Shown s;
        s.cls = o.value("class").toString();
        s.name = o.value("name").toString();
        s.access = o.value("access").toString();
        s.text = o.value("text").toString();
        s.tip = o.value("tip").toString();
        s.window = o.value("window").toString();
        s.modal = o.value("modal").toBool();
        s.enabled = o.value("enabled").toBool();
        s.checked = o.value("checked").toBool();
        // An absent value gives -1, the same as Shown's default.
        s.value = o.value("value").toInt(-1);
        s.clipped = o.value("clipped").toBool();
        s.rect = QRect(o.value("x").toInt(), o.value("y").toInt(), o.value("w").toInt(), o.value("h").toInt());
        screen.m_all << s;
    }
    return screen;
}

std::optional<Shown> Screen::find(const std::function<bool(const Shown &)> &match) const
{
    for (const Shown &s : m_all)
        if (match(s))
            return s;
    return std::nullopt;
}

QList<Shown> Screen::findAll(const std::function<bool(const Shown &)> &match) const
{
    QList<Shown> out;
    for (const Shown &s : m_all)
        if (match(s))
            out << s;
    return out;
}

std::optional<Shown> Screen::named(const QString &name, const QString &window) const
{
    return find([&](const Shown &s) { return s.name == name && (window.isEmpty() || s.window == window); });
}

std::optional<Shown> Screen::titled(const QString &text, const QString &window) const
{
    return find([&](const Shown &s) {
        return (s.text == text || s.access == text || s.tip == text) && (window.isEmpty() || s.window == window);
    });
}

std::optional<Shown> Screen::containing(const QString &text, const QString &window) const
{
    return find([&](const Shown &s) { return s.text.contains(text) && (window.isEmpty() || s.window == window); });
}

bool Screen::hasWindow(const QString &window) const
{
    return find([&](const Shown &s) { return s.window == window; }).has_value();
}

QString Screen::summary(int limit) const
{
    QStringList lines;
    for (const Shown &s : m_all) {
        // Entries with no text, accessible name, tooltip or object name are left out and do not
        // count toward the limit.
        if (s.text.isEmpty() && s.access.isEmpty() && s.tip.isEmpty() && s.name.isEmpty())
            continue;
        lines << s.describe();
        // Once limit lines are listed, "..." follows even when no entries remain.
        if (lines.size() >= limit) {
            lines << QStringLiteral("...");
            break;
        }
    }
    return lines.join('\n');
}

} // namespace tenrik::e2e
