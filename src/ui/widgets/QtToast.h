#pragma once
// The short message that slides down from the top edge of a window, rests three seconds and
// slides away, then deletes itself. Info, success, warning or error, in the light or the dark
// colours. GUI thread only.
#include <QString>
#include <QWidget>

class QtToast : public QWidget
{
    Q_OBJECT
public:
    enum Type { Info = 0, Success = 1, Warning = 2, Error = 3 };

    struct Style
    {
        QString border;
        QString fill;
        QString text;
        QString icon;
    };

    QtToast(const QString &text, int type, int theme, QWidget *parent);

    // Show a toast over parent; a null parent means the main window, and without one the text
    // only reaches the log.
    static void info(QWidget *parent, const QString &text, int theme);
    static void success(QWidget *parent, const QString &text, int theme);
    static void warning(QWidget *parent, const QString &text, int theme);
    static void error(QWidget *parent, const QString &text, int theme);

    // The colours and icon of a type: theme 2 is dark, every other value light.
    static const Style &style(int type, int theme);
    // Registers the toasts' own icons (compiled into the program); safe to call repeatedly.
    static void initResources();

    static constexpr int kDuration = 3000;
    static constexpr int kSlideMs = 100;

    QString text() const { return m_text; }
    int type() const { return m_type; }
    int theme() const { return m_theme; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static void popup(int type, QWidget *parent, const QString &text, int theme);
    void startAnimation();

    QString m_text;
    int m_type;
    int m_duration = kDuration;
    int m_theme;
};
