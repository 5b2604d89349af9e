#pragma once
// The screenshot machinery: every screen or dialog registers a named shot, and the program
// tenrik_screenshots renders each one in both themes and both languages into
// <build>/screenshots/<name>-<theme>-<language>.png, checking that no caption is cut off.
//
// Adding a page or dialog: put a .cpp file into this folder (it is picked up by the glob) with
//
//     #include "ShotRegistry.h"
//     namespace {
//     const tenrik::shots::Registrar shot("settings-dialog", [](tenrik::shots::ShotContext &c) {
//         SettingDialog dialog(c.window);              // already in c.theme and c.language
//         return tenrik::shots::grabWidget(dialog);     // or grabModal for exec-only flows
//     });
//     }
//
// and run `tenrik_screenshots [--out DIR] [name-filter...]` (or `ctest -R Screenshots`).
#include "support/TestService.h"

#include <QImage>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QDialog;
class QWidget;

namespace tenrik::shots {

// Where a shot is taken: the theme and the language are applied, the settings say the same
// (Config Theme and Lang), and every service URL points at the local test service.
struct ShotContext
{
    QString theme;    // "night" or "dark"
    QString language; // "zh_CN" or "en"
    test::TestService &service;
    QWidget *window;  // a shown main-window-sized backdrop: the parent for dialogs

    bool english() const { return language == QLatin1String("en"); }
    // Sample data in the shot's language.
    QString text(const char *zh, const char *en) const;
};

// Renders one picture; a null image is a failed shot.
using Shot = std::function<QImage(ShotContext &)>;

struct Entry
{
    std::string name;
    Shot shot;
};

// Registers a shot at static initialisation.
struct Registrar
{
    Registrar(const char *name, Shot shot);
};

const std::vector<Entry> &entries();

// Shows the widget (a top-level one), waits until ready() holds (when given) and the widget
// has painted, checks its captions and grabs it. A widget that never gets ready is a failure.
QImage grabWidget(QWidget &widget, const std::function<bool()> &ready = {}, int timeoutMs = 5000);
// Arms a grab of the next modal dialog, then calls run (which runs it with exec); the dialog
// is grabbed once ready(dialog) holds and then rejected.
QImage grabModal(const std::function<void()> &run, const std::function<bool(QDialog *)> &ready = {},
                 int timeoutMs = 5000);

// Captions cut off in the widget: labels without word wrap whose text is wider than their
// room and buttons narrower than their text. A widget with the property "shotMayClip" set is
// left out. Collected by grabWidget and grabModal; the program reports them as failures.
QStringList clippedCaptions(QWidget &widget);
QStringList &problems();

// Sample pictures drawn here, so that the shots need no files: a game cover with a title, a
// game screen, and a QR-like pattern, encoded for serving ("PNG", "JPG").
QImage coverPicture(const QString &title, QSize size, int hue);
QImage screenPicture(QSize size, int hue);
QImage qrPicture(int size);
std::string encode(const QImage &image, const char *format);

} // namespace tenrik::shots
