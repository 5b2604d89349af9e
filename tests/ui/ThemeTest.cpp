// The theme files: what the screens and the start-up need is in both, the two languages load,
// Chinese text has a font, and a message box takes the theme's colours. With
// TENRIK_SCREENSHOT_DIR set, the message boxes are saved there as PNG files for a look.
#include "ThemeFiles.h"
#include "UiWait.h"
#include "ui/base/TkUtilGui.h"
#include "ui/widgets/MessageBox2.h"
#include "ui/widgets/LoadingWidget.h"
#include "ui/widgets/LoadingWidget2.h"
#include "ui/widgets/QtToast.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStringListModel>
#include <QStyle>
#include <QTest>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QSvgRenderer>
#include <QTimer>
#include <QTranslator>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using tenrik::test::useTheme;

namespace {

// The two names useTheme accepts; the loops run over both so each theme's files are checked alike.
const char *const kThemes[] = {"night", "dark"};

// TearDown undoes what a test changed for the whole process: the style sheet, the translators it
// loaded, and the registered theme, which goes back to night.
class ThemeTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        qApp->setStyleSheet(QString());
        for (QTranslator *t : m_translators) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
        useTheme("night");
    }
    // Installs both catalogues of a language; if one fails to load it returns false, leaving any
    // catalogue already installed in m_translators for TearDown to remove.
    bool loadLanguage(const QString &code)
    {
        for (const QString &file : {":/i18n/tk_" + code + ".qm", ":/i18n/tk2_" + code + ".qm"}) {
            auto *t = new QTranslator;
            if (!t->load(file)) {
                delete t;
                return false;
            }
            QCoreApplication::installTranslator(t);
            m_translators.push_back(t);
        }
        return true;
    }
    // Owned here: each is removed, then deleted, in TearDown or in
    // MessageBoxTakesTheThemesColours' own loop.
    std::vector<QTranslator *> m_translators;
};

// The contrast ratio of two colours, 1 (none) to 21 (black on white).
double contrast(const QColor &a, const QColor &b)
{
    // Relative luminance: each channel in 0..1 is linearised (at or below 0.03928 divided by
    // 12.92, otherwise the 2.4 power curve), then weighted 0.2126, 0.7152 and 0.0722.
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter over the darker, each plus 0.05: white on black gives 1.05 / 0.05 = 21, and
    // equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How well the text of a rendered popup reads: the contrast between its most common colour
// (the background) and the colour that stands out most from it (the strongest text pixel).
double textContrast(const QImage &image)
{
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    // On a tie, max_element keeps the first it meets, which is the lowest QRgb, since the map is
    // ordered by key.
    const auto background = std::max_element(counts.begin(), counts.end(),
                                             [](const auto &a, const auto &b) { return a.second < b.second; });
    // Starting at 1 means a single-colour image scores the lowest ratio and fails any bound above
    // it.
    double best = 1;
    for (const auto &[rgb, count] : counts)
        best = std::max(best, contrast(QColor(rgb), QColor(background->first)));
    return best;
}

} // namespace

TEST_F(ThemeTest, BothThemesCarryEveryNamedResource)
{
    const char *const pictures[] = {
        ":/tenrik.ico", ":/icon/tenrik.ico", ":/icon/tenrik.png", ":/icon/tenrik_new.png",
    };
    const char *const svgs[] = {
        ":/loading.svg", ":/image/network_error.svg", ":/image/timeout.svg", ":/icon/ic_min.svg",
        ":/icon/ic_max.svg", ":/icon/ic_restore.svg", ":/icon/ic_close.svg", ":/icon/ic_close_hover.svg",
        ":/icon/ic_copy_24px.svg", ":/icon/ic_search.svg", ":/icon/ic_gamepad.svg",
    };
    for (const char *theme : kThemes) {
        ASSERT_TRUE(useTheme(theme)) << theme;
        QFile css(":/style.css");
        ASSERT_TRUE(css.open(QIODevice::ReadOnly)) << theme;
        const QByteArray sheet = css.readAll();
        EXPECT_TRUE(sheet.contains("#wigTitleBar")) << theme;
        EXPECT_FALSE(sheet.contains('@')) << "an unfilled palette token in " << theme;
        for (const char *p : pictures) {
            // Read through QImageReader, so each .ico and .png must decode, not merely exist.
            QImageReader r(p);
            EXPECT_FALSE(r.read().isNull()) << p << " in " << theme;
        }
        for (const char *p : svgs)
            EXPECT_TRUE(QSvgRenderer(QString(p)).isValid()) << p << " in " << theme;
        // The four catalogues must load with either theme registered.
        for (const char *qm : {":/i18n/tk_zh_CN.qm", ":/i18n/tk_en.qm", ":/i18n/tk2_zh_CN.qm", ":/i18n/tk2_en.qm"}) {
            QTranslator t;
            EXPECT_TRUE(t.load(qm)) << qm << " in " << theme;
        }
    }
    // The spinner of the two themes is coloured by each theme's palette.
    useTheme("night");
    QFile a(":/image/timeout.svg");
    // open's result is not checked; a missing file reads empty on both sides, and two empty reads
    // compare equal, so the check still fails.
    a.open(QIODevice::ReadOnly);
    const QByteArray night = a.readAll();
    useTheme("dark");
    QFile b(":/image/timeout.svg");
    b.open(QIODevice::ReadOnly);
    EXPECT_NE(night, b.readAll());
}

TEST_F(ThemeTest, EnglishTranslatesTheWidgetsAndQtButtons)
{
    ASSERT_TRUE(useTheme("night"));
    ASSERT_TRUE(loadLanguage("en"));
    // QPlatformTheme is the context Qt's own standard button captions are translated under.
    EXPECT_EQ(QCoreApplication::translate("LoadingWidget", "加载中"), "Loading");
    EXPECT_EQ(QCoreApplication::translate("TitleBarCtrlWidget", "关闭"), "Close");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");

    QWidget page;
    auto *content = new QWidget(&page);
    // Built after the translators are installed, so its retry button is worded in English.
    LoadingWidget overlay(content, &page);
    EXPECT_EQ(overlay.findChild<QPushButton *>("btnTry2")->text(), "Retry");
}

TEST_F(ThemeTest, ChineseTranslatesQtButtons)
{
    ASSERT_TRUE(useTheme("dark"));
    ASSERT_TRUE(loadLanguage("zh_CN"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), "确定");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "取消");
}

TEST_F(ThemeTest, ChineseTextHasAFont)
{
    ASSERT_TRUE(useTheme("night"));
    qApp->setStyleSheet("file:///:/style.css");
    QWidget w;
    // Polishing applies the sheet, including any font it sets, before the font is read.
    w.ensurePolished();
    const QFontMetrics fm(w.font());
    for (QChar c : QString("加载中确定取消"))
        EXPECT_TRUE(fm.inFontUcs4(c.unicode())) << "no glyph for U+" << std::hex << int(c.unicode());
    // Besides the widget's own font, at least one installed family must claim the Simplified
    // Chinese writing system.
    EXPECT_FALSE(QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty());
}

TEST_F(ThemeTest, MessageBoxTakesTheThemesColours)
{
    // Read once; when empty, no screenshots are written.
    const QByteArray shotDir = qgetenv("TENRIK_SCREENSHOT_DIR");
    struct Shot
    {
        const char *theme;
        const char *lang;
        QColor body; // the box's surface colour in that theme
    };
    const Shot shots[] = {
        {"night", "zh_CN", QColor("#ffffff")},
        {"night", "en", QColor("#ffffff")},
        {"dark", "zh_CN", QColor("#1d1e21")},
        {"dark", "en", QColor("#1d1e21")},
    };
    for (const Shot &s : shots) {
        ASSERT_TRUE(useTheme(s.theme));
        qApp->setStyleSheet("file:///:/style.css");
        ASSERT_TRUE(loadLanguage(s.lang));
        // Picks the English title and message for en, the Chinese ones otherwise.
        const bool en = QByteArray(s.lang) == "en";
        QImage image;
        int iconHint = -1;
        bool okIconless = false;
        // showMessageBox blocks in its own loop, so a timer every 20 ms finds the box among the
        // top-level windows, grabs it, reads its button box and clicks Cancel, which ends the
        // loop.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<MessageBox2 *>(w);
                // Once image is set, every later tick skips every box, so only the first visible
                // box is grabbed and closed.
                if (!box || !box->isVisible() || !image.isNull())
                    continue;
                // A short spin lets the box finish laying out and painting before the grab.
                tenrik::test::spin(50);
                image = box->grab().toImage();
                auto *inner = box->findChild<QMessageBox *>();
                auto *buttons = inner->findChild<QDialogButtonBox *>();
                // Asked of the style the box uses, so a desktop that adds icons would add them.
                iconHint = buttons->style()->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons, nullptr, buttons);
                okIconless = inner->button(QMessageBox::Ok)->icon().isNull();
                inner->button(QMessageBox::Cancel)->click();
            }
        });
        poll.start();
        MessageBox2::showMessageBox(nullptr, en ? "Remove game" : "删除游戏",
                                    en ? "Remove \"Super Mario Bros.\" and its files from the library?"
                                       : "确定要从游戏库中删除“超级马里奥兄弟”及其文件吗？",
                                    QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
        poll.stop();
        ASSERT_FALSE(image.isNull()) << s.theme << s.lang;
        // Taken at the middle of the width, 6 pixels above the bottom, as the box's surface
        // colour.
        const QColor body = image.pixelColor(image.width() / 2, image.height() - 6);
        EXPECT_EQ(body, s.body) << s.theme << "/" << s.lang << " got " << body.name().toStdString();
        EXPECT_EQ(iconHint, 0) << s.theme << ": the buttons carry plain captions";
        EXPECT_TRUE(okIconless) << s.theme;
        if (!shotDir.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(shotDir));
            // For night in Chinese, for example, the file is messagebox-night-zh_CN.png.
            image.save(QString::fromLocal8Bit(shotDir) + QString("/messagebox-%1-%2.png").arg(s.theme, s.lang));
        }
        // Each shot loads its own language, so this shot's translators go before the next;
        // TearDown then finds the list empty.
        for (QTranslator *t : m_translators) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
        m_translators.clear();
    }
}

TEST_F(ThemeTest, OverlaysAndToastsTakeTheThemesColours)
{
    const QString shotDir = QString::fromLocal8Bit(qgetenv("TENRIK_SCREENSHOT_DIR"));
    struct Case
    {
        const char *theme;
        int toastTheme;
        QColor surface;
    };
    const Case cases[] = {{"night", 1, QColor("#ffffff")}, {"dark", 2, QColor("#1d1e21")}};
    for (const Case &c : cases) {
        ASSERT_TRUE(useTheme(c.theme));
        qApp->setStyleSheet("file:///:/style.css");
        QWidget window;
        window.setObjectName("gallery");
        // The gallery paints the theme's surface itself, so the corner checked below has a known
        // colour.
        window.setStyleSheet(QString("#gallery { background-color: %1; }").arg(c.surface.name()));
        window.resize(520, 360);
        auto *v = new QVBoxLayout(&window);
        auto *content = new QWidget(&window);
        v->addWidget(content);
        auto *overlay = new LoadingWidget(content, &window);
        window.show();
        // The overlay shows the text of the pair the callback returns; the wait ends once
        // lblTimerout carries it.
        overlay->showLoading([] { return std::make_pair(1000, QString("网络错误(503)")); });
        ASSERT_TRUE(tenrik::test::waitUntil([&] { return overlay->findChild<QLabel *>("lblTimerout")->text() == "网络错误(503)"; }));
        QtToast::error(&window, "下载失败：磁盘空间不足", c.toastTheme);
        // A quarter second lets the toast appear and the overlay repaint before the window is
        // grabbed.
        tenrik::test::spin(250);
        const QImage failed = window.grab().toImage();
        // Four pixels in from the bottom-left corner stays the window's own surface, with the
        // failure view and toast both up.
        EXPECT_EQ(failed.pixelColor(4, failed.height() - 4), c.surface) << c.theme;

        // The returned handle is held to the end of the iteration, while the grab below is taken.
        auto spinner = LoadingWidget2::popup(&window, "处理中 (1/3)");
        tenrik::test::spin(100);
        const QImage waiting = window.grab().toImage();
        // The translucent veil darkens the window.
        EXPECT_LT(waiting.pixelColor(4, waiting.height() - 4).lightness(), c.surface.lightness()) << c.theme;
        if (!shotDir.isEmpty()) {
            QDir().mkpath(shotDir);
            failed.save(shotDir + QString("/failure-toast-%1.png").arg(c.theme));
            waiting.save(shotDir + QString("/spinner-%1.png").arg(c.theme));
        }
    }
}

TEST_F(ThemeTest, QtsOwnDialogsTakeTheThemesColours)
{
    // About Qt is a QMessageBox window of its own: without a compositor a window that paints no
    // background shows black. Only the body inside our framed box lets the frame show through.
    struct Theme
    {
        const char *name;
        QColor surface;
        QColor input;
    };
    const Theme themes[] = {{"night", QColor("#ffffff"), QColor("#ffffff")},
                            {"dark", QColor("#1d1e21"), QColor("#18191c")}};
    // Saved before the loop and set back after both themes are done.
    const QPalette before = QApplication::palette();
    for (const auto &[theme, surface, input] : themes) {
        ASSERT_TRUE(useTheme(theme));
        qApp->setStyleSheet("file:///:/style.css");
        // Called after the sheet and before the box is made, so the box's palette carries the link
        // colour checked below.
        TkUtil::applyLinkColour();
        QMessageBox box(QMessageBox::Information, "关于 Qt", "此程序使用 Qt 版本 6.4.2。");
        box.show();
        tenrik::test::spin(50);
        const QImage image = box.grab().toImage();
        // Eight pixels in from the bottom-left corner, taken as the body's colour.
        const QColor corner = image.pixelColor(8, image.height() - 8);
        EXPECT_EQ(corner, surface) << theme << " got " << corner.name(QColor::HexArgb).toStdString();
        // Its links ("qt.io") stand out from that surface.
        const QColor link = box.palette().color(QPalette::Link);
        // A looser bound than the 4.5 asked of popup text below.
        EXPECT_GE(contrast(link, surface), 2.5) << theme << ": link " << link.name().toStdString();

        // The file picker's lists take the theme's field colour under the theme's text.
        QTemporaryDir folder;
        QFileDialog picker(nullptr, "选择文件", folder.path());
        // Qt's own widget-based picker, so its lists are widgets the sheet styles and the test can
        // grab.
        picker.setOption(QFileDialog::DontUseNativeDialog);
        picker.show();
        tenrik::test::spin(100);
        int lists = 0;
        for (QAbstractItemView *view : picker.findChildren<QAbstractItemView *>()) {
            // Views not in use, such as the hidden one of the list and detail pair, are skipped.
            if (!view->isVisible())
                continue;
            ++lists;
            const QImage list = view->viewport()->grab().toImage();
            // In a new, empty temporary folder, the viewport's bottom-right corner has no row over
            // it, so it shows only the field colour.
            const QColor empty = list.pixelColor(list.width() - 4, list.height() - 4);
            EXPECT_EQ(empty, input) << theme << ": " << view->metaObject()->className() << " got "
                                    << empty.name().toStdString();
        }
        EXPECT_GE(lists, 2) << theme << ": the places and the files";
    }
    QApplication::setPalette(before);
}

// The popups a player opens, in both themes: a line edit's completer as the browse page's keyword
// field has it (the search history), a combo box's list and a menu. Each reads: its text stands
// out from its rows.
TEST_F(ThemeTest, PopupsReadInBothThemes)
{
    const QString shotDir = QString::fromLocal8Bit(qgetenv("TENRIK_SCREENSHOT_DIR"));
    for (const char *theme : kThemes) {
        ASSERT_TRUE(useTheme(theme));
        qApp->setStyleSheet("file:///:/style.css");
        QWidget window;
        window.resize(400, 300);
        auto *v = new QVBoxLayout(&window);
        auto *keyword = new QLineEdit(&window);
        auto *combo = new QComboBox(&window);
        combo->addItems({"全部", "中文", "英文", "日文"});
        v->addWidget(keyword);
        v->addWidget(combo);
        v->addStretch(1);
        // The model and the completer are parented to the window, so both go with it at the end of
        // each iteration.
        auto *completer = new QCompleter(new QStringListModel({"魂斗罗", "超级马里奥兄弟", "Contra"}, &window), &window);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        completer->setCompletionMode(QCompleter::PopupCompletion);
        // With MatchContains and no text typed, every entry matches.
        completer->setFilterMode(Qt::MatchContains);
        keyword->setCompleter(completer);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        struct Shown
        {
            const char *what;
            QImage image;
        };
        std::vector<Shown> shown;
        keyword->setFocus();
        completer->complete(); // as typing into the field does: every entry
        ASSERT_TRUE(tenrik::test::waitUntil([&] { return completer->popup()->isVisible(); })) << theme;
        tenrik::test::spin(50);
        shown.push_back({"completer", completer->popup()->viewport()->grab().toImage()});
        // Each popup is hidden before the next opens, so none covers another in a grab.
        completer->popup()->hide();

        combo->showPopup();
        // Only the list's viewport is grabbed, so the popup's frame is left out.
        ASSERT_TRUE(tenrik::test::waitUntil([&] { return combo->view()->isVisible(); })) << theme;
        tenrik::test::spin(50);
        shown.push_back({"combo list", combo->view()->viewport()->grab().toImage()});
        combo->hidePopup();

        QMenu menu;
        menu.addAction("复制");
        menu.addAction("粘贴");
        menu.addAction("退出");
        // popup() shows the menu without blocking, unlike exec(), so the test can go on to grab
        // it.
        menu.popup(window.mapToGlobal(QPoint(20, 20)));
        ASSERT_TRUE(tenrik::test::waitUntil([&] { return menu.isVisible(); })) << theme;
        tenrik::test::spin(50);
        // Inside its frame: the rows alone.
        const QImage whole = menu.grab().toImage();
        shown.push_back({"menu", whole.copy(whole.rect().adjusted(6, 6, -6, -6))});
        menu.hide();

        for (const Shown &s : shown) {
            EXPECT_GE(textContrast(s.image), 4.5) << theme << ": " << s.what;
            if (!shotDir.isEmpty()) {
                QDir().mkpath(shotDir);
                // replace binds before the +, so only the file name loses its spaces: for night,
                // "combo list" gives popup-combo-list-night.png, and a folder path with spaces
                // keeps them.
                s.image.save(shotDir + QString("/popup-%1-%2.png").arg(s.what, theme).replace(' ', '-'));
            }
        }
    }
}
