// The widget side of TkUtil: theme, translations, the start-up file check, picture cropping and
// the image cache's set-up. GUI thread.
#include "ui/base/TkUtilGui.h"

#include "app/Config.h"
#include "app/ThreadCheck.h"
#include "common/FileUtil.h"
#include "common/QtFormat.h"
#include "common/StrUtil.h"
#include "platform/DynamicLibrary.h"
#include "ui/glide/DownloadItem.h"
#include "ui/glide/DownloadItemMgr.h"
#include "ui/glide/GlideConfig.h"
#include "ui/widgets/MessageBox2.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMap>
#include <QPalette>
#include <QPixmap>
#include <QResource>
#include <QTranslator>
#include <spdlog/spdlog.h>

#include <cmath>

namespace {

// Theme files are looked for in the working folder, then beside the program.
QString findThemeFile(const QString &relative)
{
    // The working folder is tried first. When neither place has the file, the relative path comes
    // back and registering it then fails in applyTheme.
    if (QFileInfo::exists(relative))
        return relative;
    const QString besideProgram = QCoreApplication::applicationDirPath() + QLatin1Char('/') + relative;
    if (QFileInfo::exists(besideProgram))
        return besideProgram;
    return relative;
}

// The system's colour scheme as far as Qt 6.4 tells it: a dark window colour means dark.
bool systemIsDark()
{
    // Lightness runs from 0 to 255, so 128 splits the range: a window colour of lightness 40 reads
    // as dark, 220 as light.
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

bool TkUtil::applyTheme()
{
    TK_ASSERT_GUI_THREAD();
    // Theme 0 follows the system; 2 picks the dark file, and any other value, 1 included, picks
    // the other file.
    int theme = Config::instance().Theme;
    if (theme == 0)
        theme = systemIsDark() ? 2 : 1;
    const QString relative = theme == 2 ? QStringLiteral("theme/tk_dark.rcc") : QStringLiteral("theme/tk_night.rcc");
    const QString path = findThemeFile(relative);
    // Registered with an empty map root, so the theme's files appear under ":/", where the style
    // sheet and link colour below are read.
    if (!QResource::registerResource(path, QString())) {
        SPDLOG_ERROR("fail to register resource. {}", path);
        return false;
    }
    SPDLOG_INFO("register resource success. {}", path);
    qApp->setStyleSheet(QStringLiteral("file:///:/style.css"));
    applyLinkColour();
    return true;
}

QString TkUtil::qtTranslationFile(int lang)
{
    static const QMap<int, QString> names = {
        {1, QStringLiteral("qtbase_zh_CN.qm")},
        {2, QStringLiteral("qtbase_en.qm")},
    };
    // Any code other than 1 or 2 gives an empty string, which loadTranslator takes as no Qt
    // translation to install.
    if (!names.contains(lang))
        return {};
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QLatin1Char('/') + names.value(lang);
}

void TkUtil::applyLinkColour()
{
    TK_ASSERT_GUI_THREAD();
    QFile file(QStringLiteral(":/link-color.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QColor colour(QString::fromLatin1(file.readAll()).trimmed());
    if (!colour.isValid())
        return;
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Link, colour);
    palette.setColor(QPalette::LinkVisited, colour);
    QApplication::setPalette(palette);
}

bool TkUtil::loadTranslator(int lang)
{
    TK_ASSERT_GUI_THREAD();
    // Codes 1 and 2 are the main files; the same code plus 10 names that language's second file,
    // so English 2 also loads 12.
    static const QMap<int, QString> table = {
        {1, QStringLiteral(":/i18n/tk_zh_CN.qm")},
        {2, QStringLiteral(":/i18n/tk_en.qm")},
        {11, QStringLiteral(":/i18n/tk2_zh_CN.qm")},
        {12, QStringLiteral(":/i18n/tk2_en.qm")},
    };
    // Kept until exit: installed translators must outlive their use.
    static auto *mainTranslator = new QTranslator;
    static auto *secondTranslator = new QTranslator;
    // Qt's own texts (file dialogs, About Qt, standard buttons, edit menus) from the system's
    // Qt translations.
    static auto *qtTranslator = new QTranslator;
    // Removed before loading, so a language change leaves none of the earlier files installed;
    // removing one not installed only returns false.
    for (QTranslator *t : {secondTranslator, mainTranslator, qtTranslator})
        QCoreApplication::removeTranslator(t);

    // Chinese (1) unless a code was given or the system lookup settled on English. This is the
    // code Config records and the one that picks Qt's file and the second file.
    int32_t effective = 1;
    bool loaded = false;
    if (lang != 0) {
        effective = lang;
        // An unknown code looks up an empty path, so the load fails and loaded stays false while
        // effective keeps that code.
        loaded = mainTranslator->load(table.value(lang));
    } else {
        // Searches :/i18n/ for "tk_" plus each of the locale's UI languages, also trying shorter
        // forms (zh_CN, then zh); a Chinese system finds tk_zh_CN.qm.
        loaded = mainTranslator->load(QLocale(), QStringLiteral("tk"), QStringLiteral("_"), QStringLiteral(":/i18n/"));
        if (loaded) {
            // The file found decides the effective code; any other match keeps 1.
            const QString file = mainTranslator->filePath();
            if (file.endsWith(QLatin1String("tk_en.qm")))
                effective = 2;
            else if (file.endsWith(QLatin1String("tk_zh_CN.qm")))
                effective = 1;
        }
    }
    Config::setLang(effective);
    // Installed first, so that our own files, installed after it, are asked before it.
    const QString qtFile = qtTranslationFile(effective);
    if (!qtFile.isEmpty()) {
        if (qtTranslator->load(qtFile))
            QCoreApplication::installTranslator(qtTranslator);
        else
            SPDLOG_WARN("load qt translator fail. {}", qtFile);
    }
    if (loaded) {
        QCoreApplication::installTranslator(mainTranslator);
        SPDLOG_INFO("load translator success. {}", mainTranslator->filePath());
    } else if (lang == 0) {
        // A system language without a translation of ours reads the source texts: nothing failed.
        SPDLOG_INFO("no translation for the system language {}, the source texts", QLocale().name());
    } else {
        SPDLOG_ERROR("load translator fail. language {} {}", lang, table.value(lang));
    }
    // Installed last, so it is asked before the main file; a missing second file is simply
    // skipped.
    if (secondTranslator->load(table.value(effective + 10)))
        QCoreApplication::installTranslator(secondTranslator);
    return loaded;
}

bool TkUtil::checkRequiredFiles()
{
    TK_ASSERT_GUI_THREAD();
    const std::string library = platform::sevenZipLibraryPath();
    if (FileUtil::exists(StrUtil::utf8ToWide(library)))
        return true;
    SPDLOG_ERROR("required file missing. {}", library);
    const QString name = QFileInfo(QString::fromStdString(library)).fileName();
    MessageBox2::showMessageBox(nullptr, QCoreApplication::translate("TkUtil", "错误"),
                                QCoreApplication::translate("TkUtil", "缺少必要文件:%1").arg(name),
                                QMessageBox::Critical, QMessageBox::Ok, QMessageBox::NoButton);
    // exit(1) only ends an event loop that is already running; the false return is what lets a
    // caller stop before one starts.
    QCoreApplication::exit(1);
    return false;
}

QPixmap TkUtil::cropPixmap(const QSize &size, const QPixmap &pixmap)
{
    TK_ASSERT_GUI_THREAD();
    const float tw = static_cast<float>(size.width());
    const float th = static_cast<float>(size.height());
    const float w = static_cast<float>(pixmap.width());
    const float h = static_cast<float>(pixmap.height());
    // A null target or picture has no aspect ratio to match.
    if (tw <= 0 || th <= 0 || w <= 0 || h <= 0)
        return pixmap;
    const float r = th / tw;
    // Ratios within 0.01 count as equal, and the picture comes back uncropped.
    if (std::fabs(r - h / w) < 0.01f)
        return pixmap;
    // Full width is tried first; if that needs more height than the picture has, full height is
    // used and the width is cut instead. Target 100x100 on a 400x200 picture: 400 high is too
    // much, so 200x200 at x = 100. Target 200x100 on 400x400: 400x200 from the top, x = 0.
    float cropHeight = r * w;
    float cropWidth = w;
    if (cropHeight > h) {
        cropHeight = h;
        cropWidth = h / r;
    }
    // The int casts drop fractions, so with an odd spare width the extra pixel ends up on the
    // right: a spare width of 101 gives x = 50.
    const int x = static_cast<int>(w - cropWidth) / 2;
    return pixmap.copy(x, 0, static_cast<int>(cropWidth), static_cast<int>(cropHeight));
}

void TkUtil::initGlide()
{
    TK_ASSERT_GUI_THREAD();
    SPDLOG_DEBUG("initGlide");
    DownloadItemMgr::init();
    GlideConfig config = GlideConfig::global();
    // Failures are only logged with the item's URL and reason; nothing is shown to the user.
    config.onError = [](const DownloadItem &item, QString reason) {
        SPDLOG_WARN("glide http request error. url: {}, reason: {}", item.url(), reason.toStdString());
    };
    GlideConfig::global() = config;
}
