/*
 * Shows a short message sliding in from the top of a window, tinted by type and theme. The static
 * helpers pass to popup, which picks the given parent or the main window and creates a child toast
 * that runs startAnimation. That slides and fades in, pauses, plays the slide backward and then
 * deletes the toast.
 */
#include "ui/widgets/QtToast.h"

#include "app/ThreadCheck.h"
#include "common/QtFormat.h"
#include "ui/base/MainWindowRef.h"

#include <QGraphicsOpacityEffect>
#include <QIcon>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <array>
#include <mutex>
#include <spdlog/spdlog.h>

// Q_INIT_RESOURCE cannot be used inside a namespace, so it sits in this free function.
static void initToastResource()
{
    Q_INIT_RESOURCE(toast_icons);
}

namespace {

using Table = std::array<QtToast::Style, 4>;

// One row per toast type, by index. paintEvent reads border, fill, text colour and icon from each
// row.
const Table &darkTable()
{
    static const Table t{{
        {"#2d2d2f", "#202121", "#909399", ":/icon/ic_info_24px.svg"},
        {"#25371c", "#1c2518", "#67c23a", ":/icon/ic_success_24px.svg"},
        {"#3e301c", "#292218", "#E6A23C", ":/icon/ic_warn_24px.svg"},
        {"#412626", "#2b1d1d", "#f56c6c", ":/icon/ic_error_24px.svg"},
    }};
    return t;
}

const Table &lightTable()
{
    static const Table t{{
        {"#EBEEF5", "#ffffff", "#707276", ":/icon/ic_info_24px.svg"},
        {"#EBEEF5", "#ffffff", "#67c23a", ":/icon/ic_success_24px.svg"},
        {"#EBEEF5", "#ffffff", "#E6A23C", ":/icon/ic_warn_24px.svg"},
        {"#EBEEF5", "#ffffff", "#f56c6c", ":/icon/ic_error_24px.svg"},
    }};
    return t;
}

QFont toastFont(QFont f)
{
    f.setPixelSize(16);
    return f;
}

} // namespace

void QtToast::initResources()
{
    static std::once_flag once;
    // The icon resources are registered once, however many toasts are made.
    std::call_once(once, initToastResource);
}

const QtToast::Style &QtToast::style(int type, int theme)
{
    // Theme 2 is dark and any other value light. A type outside 0 to 3 uses row 0.
    const Table &t = theme == 2 ? darkTable() : lightTable();
    return t[static_cast<std::size_t>(type >= 0 && type < 4 ? type : 0)];
}

QtToast::QtToast(const QString &text, int type, int theme, QWidget *parent)
    : QWidget(parent), m_text(text), m_type(type), m_theme(theme)
{
    initResources();
    // Clicks pass through to the widgets beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(toastFont(font()));
    const QFontMetrics fm(font());
    // A 200-pixel text with font height 19 gives 272x51. startAnimation centres on the same text
    // width + 72.
    resize(fm.horizontalAdvance(m_text) + 72, fm.height() + 32);
}

void QtToast::info(QWidget *parent, const QString &text, int theme) { popup(Info, parent, text, theme); }
void QtToast::success(QWidget *parent, const QString &text, int theme) { popup(Success, parent, text, theme); }
void QtToast::warning(QWidget *parent, const QString &text, int theme) { popup(Warning, parent, text, theme); }
void QtToast::error(QWidget *parent, const QString &text, int theme) { popup(Error, parent, text, theme); }

void QtToast::popup(int type, QWidget *parent, const QString &text, int theme)
{
    TK_ASSERT_GUI_THREAD();
    if (!parent)
        parent = MainWindowRef::get();
    if (!parent) {
        // Nothing to show it over (start-up, shutdown, or the window went away meanwhile).
        SPDLOG_WARN("toast without a window: {}", text);
        return;
    }
    // The parent owns the toast until deleteLater at the end of the exit.
    auto *toast = new QtToast(text, type, theme, parent);
    toast->startAnimation();
}

void QtToast::startAnimation()
{
    show();
    raise();
    const QFontMetrics fm(toastFont(font()));
    const int c = fm.horizontalAdvance(m_text);
    const int h = fm.height();
    const int x = (parentWidget()->width() - (c + 72)) / 2;

    auto *move = new QPropertyAnimation(this, "pos", this);
    move->setDuration(kSlideMs);
    // Starts above the parent's top edge and ends 8 pixels below it.
    move->setStartValue(QPoint(x, -h - 32));
    move->setEndValue(QPoint(x, 8));

    auto *effect = new QGraphicsOpacityEffect(this);
    // Set before the animation runs, so the toast never shows at full opacity before fading in.
    effect->setOpacity(0.5);
    setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", this);
    fade->setDuration(kSlideMs);
    fade->setStartValue(0.5);
    fade->setEndValue(1.0);

    auto *slide = new QParallelAnimationGroup(this);
    slide->addAnimation(move);
    slide->addAnimation(fade);

    auto *sequence = new QSequentialAnimationGroup(this);
    sequence->addAnimation(slide);
    sequence->addPause(m_duration);
    connect(sequence, &QAbstractAnimation::finished, this, [this, sequence, slide] {
        // Leave the way it came: the slide-in group played backward.
        sequence->removeAnimation(slide);
        slide->setParent(this);
        slide->setDirection(QAbstractAnimation::Backward);
        connect(slide, &QAbstractAnimation::finished, this, &QObject::deleteLater);
        slide->start();
    });
    // Places the toast at its start position before the first frame.
    move->setCurrentTime(0);
    sequence->start();
}

void QtToast::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::LosslessImageRendering);
    const Style &s = style(m_type, m_theme);
    p.setPen(QPen(QColor(s.border), 2));
    p.setBrush(QColor(s.fill));
    p.drawRoundedRect(rect(), 8, 8);
    if (!s.icon.isEmpty())
        p.drawPixmap(16, 16, QIcon(s.icon).pixmap(20, 20));
    p.setPen(QColor(s.text));
    p.setFont(toastFont(p.font()));
    // The left 24 pixels are trimmed, leaving room for the icon drawn at 16, 16.
    p.drawText(rect().adjusted(24, 0, 0, 0), Qt::AlignCenter, m_text);
}
