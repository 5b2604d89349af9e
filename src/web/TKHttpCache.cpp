// The response cache: one body file and one companion file per key in TkUtil::cacheDir.
// Bodies are kept as the exact bytes the service sent; both files are replaced atomically, so a
// reader meets either the old or the new entry, never a torn one.
#include "web/TKHttp.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "app/TkUtil.h"
#include "common/Md5.h"
#include "common/StrUtil.h"
#include "common/SysUtil.h"
#include "records/JsonReader.h"

std::function<int64_t()> TKHttp::clock = [] { return SysUtil::currentSeconds(); };

namespace {

QString entryPath(const std::string &name, const char *suffix)
{
    const QString dir = QString::fromStdWString(TkUtil::cacheDir);
    return dir + QDir::separator() + QString::fromStdString(name) + QLatin1String(suffix);
}

bool readAll(const QString &path, QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

bool writeAtomically(const QString &path, const std::string &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

std::string TKHttp::cacheEntryName(const std::string &key)
{
    return StrUtil::toUpper(Md5(key).hexdigest());
}

bool TKHttp::readCache(const std::string &key, nlohmann::json &out)
{
    if (key.empty())
        return false;
    try {
        const std::string name = cacheEntryName(key);
        QByteArray companionBytes;
        if (!readAll(entryPath(name, ".json"), companionBytes))
            return false;
        // Cache files are read as warily as the replies they hold.
        nlohmann::json companion;
        if (!JsonReader::tryParse(std::string_view(companionBytes.constData(), static_cast<std::size_t>(companionBytes.size())),
                                  JsonReader::replyLimits(), companion))
            return false;
        if (!companion.is_object() || !companion.contains("ct") || !companion["ct"].is_number())
            return false;
        uint64_t written = 0;
        if (companion["ct"].is_number_float()) {
            const double seconds = companion["ct"].get<double>();
            // outside the unsigned range the conversion is undefined; such a time is no write time
            if (!(seconds >= 0) || seconds >= 18446744073709551616.0)
                return false;
            written = static_cast<uint64_t>(seconds);
        } else {
            written = companion["ct"].get<uint64_t>();
        }
        const uint64_t now = static_cast<uint64_t>(clock());
        if (now - written >= CACHE_SECONDS) // a time in the future wraps round and is stale too
            return false;
        QByteArray body;
        if (!readAll(entryPath(name, ""), body) || body.isEmpty())
            return false;
        return JsonReader::tryParse(std::string_view(body.constData(), static_cast<std::size_t>(body.size())), JsonReader::replyLimits(), out);
    } catch (const std::exception &) {
        return false;
    }
}

void TKHttp::writeCache(const std::string &key, const std::string &body)
{
    if (key.empty() || body.empty())
        return;
    try {
        const std::string name = cacheEntryName(key);
        if (!writeAtomically(entryPath(name, ""), body))
            return;
        const nlohmann::json companion = {{"ct", static_cast<uint64_t>(clock())}};
        writeAtomically(entryPath(name, ".json"), companion.dump(4));
    } catch (const std::exception &) {
        // a cache that cannot be written only costs a request later
    }
}

void TKHttp::dropCache(const std::string &key)
{
    if (key.empty())
        return;
    const std::string name = cacheEntryName(key);
    QFile::remove(entryPath(name, ".json"));
    QFile::remove(entryPath(name, ""));
}
