#pragma once
// What the small dialogs need around them in a widget test: the test service as the client and
// picture host, a fresh image cache, the GUI-thread dispatcher for toasts, settings of their
// own, the night theme's pictures, and browser requests caught instead of opened.
#include "ThemeFiles.h"
#include "UiWait.h"
#include "app/Config.h"
#include "app/Handler.h"
#include "support/TempDir.h"
#include "support/TestService.h"
#include "ui/base/MainWindowRef.h"
#include "ui/glide/DownloadItemMgr.h"
#include "ui/glide/GlideConfig.h"
#include "web/ServiceUrls.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QImage>
#include <QPainter>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>

namespace tenrik::test {

// Records the URLs that would have gone to the browser, per scheme.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    UrlCatcher()
    {
        for (const char *scheme : kSchemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlCatcher() override
    {
        for (const char *scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened << url; }

private:
    static constexpr const char *kSchemes[] = {"http", "https", "file", "ftp", "mailto", "javascript", "tenrik"};
};

// A picture encoded in a format, drawn so that it is not one flat colour.
inline std::string encodedPicture(QSize size, const char *format, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.fillRect(QRect(QPoint(0, 0), size / 2), Qt::black);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_hadTmp = qEnvironmentVariableIsSet("TMPDIR");
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QByteArray::fromStdString(m_tmp.path().string()));
        DownloadItemMgr::init();
        m_oldClient = CLIENT_URL;
        m_oldImg = IMG_URL;
        CLIENT_URL = m_service.url();
        IMG_URL = m_service.url();
        if (!Handler::instance())
            new Handler; // lives until exit, as in the program
        m_oldConfig = &Config::instance();
        Config::setInstance(&m_config);
        ASSERT_TRUE(useTheme("night"));
        m_window.resize(900, 640);
        m_window.show();
        MainWindowRef::set(&m_window);
    }
    void TearDown() override
    {
        MainWindowRef::set(nullptr);
        Config::setInstance(m_oldConfig);
        CLIENT_URL = m_oldClient;
        IMG_URL = m_oldImg;
        if (m_hadTmp)
            qputenv("TMPDIR", m_oldTmp);
        else
            qunsetenv("TMPDIR");
    }

    TempDir m_tmp;
    TestService m_service;
    Config m_config;
    UrlCatcher m_urls;
    QWidget m_window; // stands for the main window: parent of the dialogs and their toasts

private:
    QByteArray m_oldTmp;
    bool m_hadTmp = false;
    Config *m_oldConfig = nullptr;
    std::string m_oldClient;
    std::string m_oldImg;
};

} // namespace tenrik::test
