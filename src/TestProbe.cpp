/*
 * Turns what is on screen into data for a test that drives the program from outside. dump walks
 * every top-level widget depth first through describe, and puts the entries of a shown menu and
 * the visible rows of an item view on lines right after their widget. It then adds a line for the
 * tray icon found under the main window. The whole text is built in memory and written only at the
 * end. shot falls through a fixed order of candidates and saves the first one it finds as a PNG.
 */
#include "TestProbe.h"

#include "shell/Systray.h"
#include "ui/base/CaptionFit.h"
#include "ui/base/MainWindowRef.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPixmap>
#include <QSaveFile>
#include <QWidget>

namespace {

// The rectangle must already be in screen coordinates; callers map from widget-local coordinates
// first.
void putRect(QJsonObject &o, const QRect &global)
{
    o["x"] = global.x();
    o["y"] = global.y();
    o["w"] = global.width();
    o["h"] = global.height();
}

// A top-level widget without an object name is named by its class, so unnamed windows can still be
// told apart.
QString windowName(const QWidget *w)
{
    const QWidget *top = w->window();
    return top->objectName().isEmpty() ? QString::fromLatin1(top->metaObject()->className()) : top->objectName();
}

// Compact JSON escapes line breaks inside strings, so each entry stays one line and a reader can
// split the file on '\n'.
void addLine(QByteArray &out, const QJsonObject &o)
{
    out += QJsonDocument(o).toJson(QJsonDocument::Compact);
    out += '\n';
}

QJsonObject describe(const QWidget *w)
{
    QJsonObject o;
    o["class"] = QString::fromLatin1(w->metaObject()->className());
    o["name"] = w->objectName();
    o["access"] = w->accessibleName();
    // Widgets without a "text" property give an invalid QVariant, which cannot convert, so "text"
    // is still present, as an empty string.
    const QVariant text = w->property("text");
    o["text"] = text.canConvert<QString>() ? text.toString() : QString();
    o["tip"] = w->toolTip();
    o["window"] = windowName(w);
    o["modal"] = w->window()->isModal();
    o["enabled"] = w->isEnabled();
    if (const auto *button = qobject_cast<const QAbstractButton *>(w))
        o["checked"] = button->isChecked();
    if (const QVariant value = w->property("value"); value.isValid() && value.canConvert<int>())
        o["value"] = value.toInt();
    if (CaptionFit::clipped(*w))
        o["clipped"] = true;
    // Mapping the local origin gives the widget's top-left corner on the screen; the size needs no
    // mapping.
    putRect(o, QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
    return o;
}

void dumpItems(QByteArray &out, const QAbstractItemView *view)
{
    const QAbstractItemModel *model = view->model();
    if (!model)
        return;
    // Only column 0 is listed, at most 500 rows, which bounds the output for large models.
    for (int row = 0; row < model->rowCount() && row < 500; ++row) {
        const QModelIndex index = model->index(row, 0, view->rootIndex());
        const QRect rect = view->visualRect(index);
        // Rows scrolled out of the viewport, or with no area, are skipped, so only rows a test
        // could click are listed.
        if (rect.isEmpty() || !view->viewport()->rect().intersects(rect))
            continue;
        QJsonObject o;
        o["class"] = QStringLiteral("item");
        o["name"] = view->objectName();
        o["text"] = index.data(Qt::DisplayRole).toString();
        o["window"] = windowName(view);
        o["modal"] = view->window()->isModal();
        o["enabled"] = view->isEnabled();
        // For a row, "checked" means selected in the view's selection model.
        o["checked"] = view->selectionModel() && view->selectionModel()->isSelected(index);
        // visualRect is in viewport coordinates, so it is mapped from the viewport, not from the
        // view, whose frame and headers would shift it.
        putRect(o, QRect(view->viewport()->mapToGlobal(rect.topLeft()), rect.size()));
        addLine(out, o);
    }
}

void dumpMenu(QByteArray &out, const QMenu *menu)
{
    for (QAction *action : menu->actions()) {
        // Hidden actions and separators give no line; an action's "modal" is always false.
        if (!action->isVisible() || action->isSeparator())
            continue;
        QJsonObject o;
        o["class"] = QStringLiteral("QAction");
        o["name"] = action->objectName();
        o["text"] = action->text();
        o["window"] = windowName(menu);
        o["modal"] = false;
        o["enabled"] = action->isEnabled();
        const QRect rect = menu->actionGeometry(action);
        putRect(o, QRect(menu->mapToGlobal(rect.topLeft()), rect.size()));
        addLine(out, o);
    }
}

void dumpTree(QByteArray &out, const QWidget *w)
{
    // A hidden widget ends the walk there: nothing beneath it is listed.
    if (!w->isVisible())
        return;
    addLine(out, describe(w));
    if (const auto *menu = qobject_cast<const QMenu *>(w))
        dumpMenu(out, menu);
    if (const auto *view = qobject_cast<const QAbstractItemView *>(w))
        dumpItems(out, view);
    // Non-widget children such as layouts are passed over; each widget comes before its children.
    for (const QObject *child : w->children())
        if (child->isWidgetType())
            dumpTree(out, static_cast<const QWidget *>(child));
}

} // namespace

bool TestProbe::dump(const QString &path)
{
    QByteArray out;
    for (const QWidget *top : QApplication::topLevelWidgets())
        dumpTree(out, top);
    if (QWidget *window = MainWindowRef::get()) {
        if (const auto *tray = window->findChild<Systray *>(); tray && tray->isVisible()) {
            QJsonObject o;
            o["class"] = QStringLiteral("tray");
            o["name"] = QStringLiteral("tray");
            o["text"] = tray->toolTip();
            o["window"] = QStringLiteral("tray");
            // Here "enabled" tells whether the system offers a tray at all, not the state of the
            // icon.
            o["enabled"] = QSystemTrayIcon::isSystemTrayAvailable();
            putRect(o, tray->geometry());
            addLine(out, o);
        }
    }
    QSaveFile file(path);
    // Any failed step returns false; without commit the temporary file is dropped and an existing
    // file at path stays as it was.
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size() && file.commit();
}

bool TestProbe::shot(const QString &path)
{
    // Only a menu is taken as the active popup; other popups can still be chosen by the loop below
    // as Qt::Popup windows.
    QWidget *target = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!target)
        target = QApplication::activeModalWidget();
    // A panel or dialog shown over the main window, active or not (without a window manager
    // nothing may have activated it).
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (target)
            break;
        const Qt::WindowType type = top->windowType();
        // The first matching window in topLevelWidgets order wins.
        if (top->isVisible() && top != MainWindowRef::get() && (type == Qt::Dialog || type == Qt::Popup || type == Qt::Tool))
            target = top;
    }
    if (!target)
        target = QApplication::activeWindow();
    if (!target)
        target = MainWindowRef::get();
    if (!target)
        return false;
    QSaveFile file(path);
    // grab renders the widget itself rather than reading the screen, so the picture shows it even
    // when other windows cover it.
    return file.open(QIODevice::WriteOnly) && target->grab().save(&file, "PNG") && file.commit();
}
