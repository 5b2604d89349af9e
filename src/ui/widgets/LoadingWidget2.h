#pragma once
// A translucent spinner laid over a whole window while the caller waits; it lives as long as
// the owner that popup() hands back. GUI thread.
#include <QFrame>
#include <memory>

class QLabel;

class LoadingWidget2 : public QFrame
{
    Q_OBJECT
public:
    // parent must not be null: the overlay covers it.
    explicit LoadingWidget2(QWidget *parent);

    // Creates the overlay over parent, with text in place of "加载中" when not empty, shows it
    // and hands back its owner. Call processEvents afterwards so that it paints.
    static std::unique_ptr<LoadingWidget2> popup(QWidget *parent, const QString &text);

    QString text() const;

private:
    QLabel *m_label = nullptr;
};
