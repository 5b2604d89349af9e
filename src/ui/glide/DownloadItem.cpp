#include "ui/glide/DownloadItem.h"

#include "app/PoolHandOff.h"
#include "common/StrUtil.h"
#include "ui/glide/DownloadItemMgr.h"
#include "web/BoundedRequest.h"
#include "web/ReplyDeadline.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>
#include <QThreadPool>
#include <QUrl>
#include <fmt/format.h>
#include <httplib.h>

namespace {

QString toQString(const std::wstring &s)
{
    return QString::fromStdWString(s);
}

// An unsigned decimal at the start of the text; 0 when there is none or it overflows.
std::uint64_t parseLength(const std::string &text)
{
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (v > (UINT64_MAX - digit) / 10)
            return 0;
        v = v * 10 + digit;
    }
    return v;
}

// The catalogue's largest pictures (banners) are far below this; a host sending more is not
// read any further, so a page of tiles cannot be made to hold gigabytes.
constexpr std::size_t kMaxPictureBytes = 16 * 1024 * 1024;

} // namespace

DownloadItem::DownloadItem(std::string url, GlideConfig config)
    : m_url(std::move(url)), m_config(std::move(config)), m_pool(new QThreadPool)
{
    m_pool->setMaxThreadCount(1);
    // Results cross from the download thread to the GUI thread only through these.
    connect(this, &DownloadItem::showPixmap, this, &DownloadItem::onShowPixmap, Qt::QueuedConnection);
    connect(this, &DownloadItem::jobEnded, this, [this] { m_jobActive = false; }, Qt::QueuedConnection);
}

DownloadItem::~DownloadItem()
{
    // An item is deleted after its last delivery; its job may still be returning from that
    // delivery, so the pool is stopped before anything of the item goes away.
    PoolHandOff::waitForDone(m_pool);
    delete m_pool;
}

bool DownloadItem::waitForJob(int timeoutMs)
{
    return PoolHandOff::waitForDone(m_pool, timeoutMs);
}

std::wstring DownloadItem::cacheFileName(const std::string &url)
{
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(url), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex()).toStdWString();
}

bool DownloadItem::splitUrl(const std::string &url, std::string &hostPart, std::string &path)
{
    const QUrl u(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty())
        return false;
    const QString scheme = u.scheme();
    const int port = u.port(scheme == QLatin1String("https") ? 443 : 80);
    QString host = u.host(QUrl::FullyEncoded);
    if (host.contains(':'))
        host = '[' + host + ']';
    hostPart = QString("%1://%2:%3").arg(scheme, host).arg(port).toStdString();
    QString p = u.path(QUrl::FullyEncoded);
    while (p.startsWith('/'))
        p.remove(0, 1);
    path = "/" + p.toStdString();
    return true;
}

void DownloadItem::into(std::function<void(QString)> callback)
{
    if (!callback)
        return;
    m_callbacks.push_back(std::move(callback));
    // One job per item at a time; a callback arriving meanwhile gets the running job's result.
    if (m_jobActive)
        return;
    m_jobActive = true;
    if (!m_config.loadingImage.empty() && QFile::exists(toQString(m_config.loadingImage)))
        emit showPixmap(toQString(m_config.loadingImage), false);
    PoolHandOff::start(m_pool, [this] {
        run();
        emit jobEnded();
    });
}

void DownloadItem::deliver(const std::wstring &path)
{
    const QString p = toQString(path);
    if (!p.isEmpty() && QFile::exists(p))
        emit showPixmap(p, true);
}

void DownloadItem::fail(const QString &reason)
{
    if (m_config.onError)
        m_config.onError(*this, reason);
    deliver(m_config.errorImage);
}

void DownloadItem::run()
{
    m_fileName = cacheFileName(m_url);
    const std::wstring cachePath = m_config.cacheDir + L"/" + m_fileName;
    bool cached;
    {
        std::lock_guard lock(DownloadItemMgr::cacheLock());
        cached = QFile::exists(toQString(cachePath));
    }
    if (cached) {
        deliver(cachePath);
        return;
    }

    if (m_url.compare(0, 4, "http") != 0 || m_url.size() < 4) {
        deliver(StrUtil::utf8ToWide(m_url));
        return;
    }

    std::string hostPart, path;
    if (!splitUrl(m_url, hostPart, path)) {
        fail(QStringLiteral("invalid url"));
        return;
    }
    if (hostPart.compare(0, 7, "http://") != 0) {
        // Pictures come over plain HTTP only.
        fail(QString::fromStdString("unsupported scheme: " + hostPart.substr(0, hostPart.find(':'))));
        return;
    }

    httplib::Client client(hostPart);
    client.set_follow_location(true);
    httplib::Request request;
    request.method = "GET";
    request.path = path;
    // A host that trickles the picture is left once its time is up, like any other failure.
    const BoundedRequest::Outcome outcome =
        BoundedRequest::send(client, std::move(request), {ReplyDeadline::pictureLimit(), kMaxPictureBytes});
    const httplib::Result &res = outcome.result;
    switch (outcome.cut) {
    case BoundedRequest::Cut::Late:
        fail(QString::fromStdString(fmt::format("no complete picture within {} ms", outcome.bounds.time.count())));
        return;
    case BoundedRequest::Cut::TooLong:
        fail(QString::fromStdString(fmt::format("picture longer than {} bytes", outcome.bounds.bodyBytes)));
        return;
    case BoundedRequest::Cut::None:
        break;
    }
    if (!res) {
        fail(QString::fromStdString(httplib::to_string(res.error())));
        return;
    }
    const std::uint64_t length = parseLength(res->get_header_value("Content-Length"));
    if (res->status != 200 || length == 0) {
        fail(QString::fromStdString(fmt::format("status: {}, contentLength: {}", res->status, length)));
        return;
    }

    // Written under a temporary name and renamed when complete: a half-written picture never
    // appears under the cache name, so the existence test above can trust what it finds.
    QSaveFile file(toQString(cachePath));
    if (!file.open(QIODevice::WriteOnly)) {
        deliver(m_config.errorImage);
        return;
    }
    const std::string &body = res->body;
    const qint64 size = static_cast<qint64>(body.size());
    if (file.write(body.data(), size) != size || !file.commit()) {
        deliver(m_config.errorImage);
        return;
    }
    deliver(cachePath);
}

void DownloadItem::onShowPixmap(QString filePath, bool bFinished)
{
    // By index: a callback may ask for the same picture again, which appends to the list and
    // is served by this delivery too.
    for (std::size_t i = 0; i < m_callbacks.size(); ++i) {
        auto callback = m_callbacks[i];
        callback(filePath);
    }
    if (bFinished)
        emit finished(); // the manager deletes this item: nothing of it may be touched after
}
