/*
 * Builds a translucent frame with a centred box holding the SVG spinner and a label. popup creates
 * the frame, shows it, raises it and hands back its owner, and text reads the label back.
 */
#include "ui/widgets/LoadingWidget2.h"

#include <QLabel>
#include <QSvgWidget>
#include <QVBoxLayout>

LoadingWidget2::LoadingWidget2(QWidget *parent) : QFrame(parent)
{
    setWindowFlags(Qt::FramelessWindowHint);
    setWindowModality(Qt::WindowModal);
    setStyleSheet("LoadingWidget2 { background-color: rgba(0, 0, 0, 0.3);}");

    auto *outer = new QVBoxLayout(this);
    auto *inner = new QWidget(this);
    inner->setObjectName("wigLoading2");
    outer->addWidget(inner, 0, Qt::AlignCenter);

    auto *innerLayout = new QVBoxLayout(inner);
    auto *spinner = new QSvgWidget(QStringLiteral(":/loading.svg"), inner);
    spinner->setFixedSize(50, 50);
    innerLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    m_label = new QLabel(tr("加载中"), inner);
    m_label->setObjectName("lblLoading2");
    m_label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    innerLayout->addWidget(m_label, 0, Qt::AlignHCenter);

    // The frame is sized to the parent only once, here; it does not follow a later resize of the
    // parent.
    if (parent)
        resize(parent->size());
}

std::unique_ptr<LoadingWidget2> LoadingWidget2::popup(QWidget *parent, const QString &text)
{
    auto overlay = std::make_unique<LoadingWidget2>(parent);
    // An empty text keeps the default "加载中".
    if (!text.isEmpty())
        overlay->m_label->setText(text);
    overlay->show();
    overlay->raise();
    return overlay;
}

QString LoadingWidget2::text() const
{
    return m_label->text();
}
