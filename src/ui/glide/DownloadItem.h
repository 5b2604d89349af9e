#pragma once
// One picture of the image cache: fetched once into the cache folder on a one-thread pool of
// its own, then handed as a local path to every callback that asked for it, on the GUI thread.
// Created and owned by DownloadItemMgr. into() and the callbacks: GUI thread.
#include "ui/glide/GlideConfig.h"

#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QThreadPool;

class DownloadItem : public QObject
{
    Q_OBJECT
public:
    DownloadItem(std::string url, GlideConfig config);
    ~DownloadItem() override;

    // Queues the callback and starts the download when none is running.
    void into(std::function<void(QString)> callback);

    const std::string &url() const { return m_url; }
    // Waits up to timeoutMs for the item's request job to end; true when it has.
    bool waitForJob(int timeoutMs);
    const std::wstring &fileName() const { return m_fileName; }

    // The cache file name of a URL: the hex SHA-256 of its UTF-8 bytes.
    static std::wstring cacheFileName(const std::string &url);
    // Scheme-host-port part and path of an http URL ("/" + path; query and fragment dropped).
    // False when the text is no URL with a host.
    static bool splitUrl(const std::string &url, std::string &hostPart, std::string &path);

signals:
    void showPixmap(QString filename, bool bFinished);
    void finished();
    void jobEnded();

private slots:
    void onShowPixmap(QString filePath, bool bFinished);

private:
    void run();
    void deliver(const std::wstring &path);
    void fail(const QString &reason);

    std::string m_url;
    GlideConfig m_config;
    std::wstring m_fileName;
    std::vector<std::function<void(QString)>> m_callbacks;
    QThreadPool *m_pool;
    bool m_jobActive = false; // GUI thread: a job was started and has not reported its end
};
