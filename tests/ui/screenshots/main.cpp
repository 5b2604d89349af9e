// tenrik_screenshots: renders every registered shot in both themes and both languages.
//   tenrik_screenshots [--out DIR] [--list] [name-filter...]
// Writes DIR/<name>-<theme>-<language>.png (DIR defaults to <build>/screenshots) and fails
// when a shot fails or a caption is cut off.
#include "ShotRegistry.h"
#include "app/Config.h"
#include "app/Handler.h"
#include "app/TkUtil.h"
#include "support/BackgroundEnd.h"
#include "support/ShotVariants.h"
#include "support/TempDir.h"
#include "support/TestService.h"
#include "ui/base/TkUtilGui.h"
#include "ui/glide/DownloadItemMgr.h"
#include "web/ServiceUrls.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QResource>
#include <QWidget>

#include <cstdio>

using namespace tenrik;

namespace {

// An empty filter list takes every shot. Otherwise a name is taken when any filter is a substring
// of it; for example, "setting" matches setting-general and setting-license.
bool wanted(const std::string &name, const QStringList &filters)
{
    if (filters.isEmpty())
        return true;
    for (const QString &f : filters)
        if (QString::fromStdString(name).contains(f))
            return true;
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    // An existing QT_QPA_PLATFORM is kept; otherwise the offscreen platform lets the program run
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The image cache lives under the temporary folder: a fresh one per run.
    test::TempDir home;
    // Set before QApplication and before anything creates a cache.
    qputenv("TMPDIR", QByteArray::fromStdString(home.path().string()));
    QApplication app(argc, argv);

    QString outDir = QStringLiteral(TENRIK_BINARY_DIR "/screenshots");
    QStringList filters;
    bool listOnly = false;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        // --out takes the next argument; every other argument except --list becomes a name filter.
        if (args[i] == "--out" && i + 1 < args.size())
            outDir = args[++i];
        else if (args[i] == "--list")
            listOnly = true;
        else
            filters << args[i];
    }
    // --list prints every registered name, ignoring the filters, and exits before any setup or
    // output folder.
    if (listOnly) {
        for (const shots::Entry &e : shots::entries())
            std::printf("%s\n", e.name.c_str());
        return 0;
    }
    QDir().mkpath(outDir);

    // Every program path is moved into the temporary home, so the shots never read or write the
    // user's own configuration.
    TkUtil::appDir = home.wfile("app");
    TkUtil::tmpDir = home.wfile("app/tmp");
    TkUtil::cacheDir = home.wfile("app/cache");
    TkUtil::configPath = home.wfile("app/tenrik.cfg");
    QDir().mkpath(QString::fromStdString(home.file("app/tmp")));
    Config config;
    Config::setInstance(&config);
    Handler handler;
    DownloadItemMgr::init();
    test::TestService service;
    // All four service base URLs point at the local test service.
    UPDATE_URL = CLIENT_URL = PC_URL = IMG_URL = service.url();
    // Declared after the settings and the service it reads: ends the worker before them.
    struct EndWork
    {
        ~EndWork() { test::endBackgroundWork(); }
    } endWork;

    int failures = 0;
    int written = 0;
    for (const tenrik::test::ShotTheme &theme : tenrik::test::kShotThemes) {
        // Each theme's resource file is registered for its loop and unregistered afterwards, so
        // the next theme's style.css is the one that gets read.
        const QString rcc = QCoreApplication::applicationDirPath() + QString("/theme/tk_%1.rcc").arg(theme.name);
        if (!QResource::registerResource(rcc)) {
            std::fprintf(stderr, "cannot register %s\n", qPrintable(rcc));
            return 1;
        }
        app.setStyleSheet(QStringLiteral("file:///:/style.css"));
        TkUtil::applyLinkColour();
        // The setting is kept in line with the loaded style, as ShotContext requires.
        config.Theme = theme.setting;
        for (const tenrik::test::ShotLanguage &language : tenrik::test::kShotLanguages) {
            // The program's own loading: our files and Qt's own texts of the language.
            if (!TkUtil::loadTranslator(language.setting)) {
                std::fprintf(stderr, "cannot load the %s translations\n", language.code);
                return 1;
            }
            // A fresh backdrop for each language serves as the parent passed to every shot.
            QWidget window;
            window.setObjectName("shotBackdrop");
            window.resize(1100, 720);
            window.show();
            for (const shots::Entry &entry : shots::entries()) {
                if (!wanted(entry.name, filters))
                    continue;
                shots::ShotContext context{theme.name, language.code, service, &window};
                // For example, outDir/about-dialog-<theme label>-en.png, using the theme's label,
                // not its name.
                const QString file = QString("%1/%2-%3-%4.png").arg(outDir, QString::fromStdString(entry.name), theme.label, language.code);
                // Cleared before each shot, so only this shot's caption reports count; a null or
                // unsaved image adds "no picture".
                shots::problems().clear();
                const QImage image = entry.shot(context);
                const bool saved = !image.isNull() && image.save(file);
                if (saved)
                    ++written;
                else
                    shots::problems() << QStringLiteral("no picture");
                for (const QString &p : shots::problems())
                    std::fprintf(stderr, "%s: %s\n", qPrintable(QFileInfo(file).fileName()), qPrintable(p));
                // Counts shots with problems, not individual problems, and sets the exit status.
                failures += shots::problems().isEmpty() ? 0 : 1;
            }
        }
        QResource::unregisterResource(rcc);
    }
    std::printf("%d screenshots written to %s, %d with problems\n", written, qPrintable(outDir), failures);
    return failures == 0 ? 0 : 1;
}
