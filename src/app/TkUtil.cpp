#include "app/TkUtil.h"

#include "app/Config.h"
#include "app/EmulatorType.h"
#include "app/GameFolders.h"
#include "app/Log.h"
#include "app/ThreadCheck.h"
#include "common/FileUtil.h"
#include "common/StrUtil.h"
#include "common/SysUtil.h"

#include <QThreadPool>
#include <QtGlobal>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#ifndef TENRIK_BUILD_ID
#define TENRIK_BUILD_ID "0000000"
#endif
#ifndef TENRIK_BUILD_TIME
#define TENRIK_BUILD_TIME "2000-01-01 00:00:00"
#endif

std::wstring TkUtil::appDir;
std::wstring TkUtil::tmpDir;
std::wstring TkUtil::cacheDir;
std::wstring TkUtil::configPath;
std::wstring TkUtil::dumpPath;

namespace {

// The largest tail of a log that goes into a report.
constexpr std::streamoff kCropLimit = 262144;

// A version piece as a number text without leading zeros ("" for zero); a piece that is empty
// or holds anything but digits counts as 0.
std::string versionNumber(const std::string &piece)
{
    if (piece.empty() || !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    const size_t first = piece.find_first_not_of('0');
    return first == std::string::npos ? std::string() : piece.substr(first);
}

// The three number texts of a version; false when it does not have exactly three pieces.
bool versionPieces(const std::string &version, std::string (&out)[3])
{
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t dot = version.find('.', start);
        if ((i < 2) != (dot != std::string::npos))
            return false;
        out[i] = versionNumber(version.substr(start, i < 2 ? dot - start : std::string::npos));
        start = dot + 1;
    }
    return true;
}

// Compares two number texts without leading zeros: longer is larger, then digit by digit.
int compareNumbers(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

} // namespace

std::wstring TkUtil::cropFile(const std::wstring &path)
{
    const std::wstring source = FileUtil::normalizeSeparators(path);
    std::string bytes;
    {
        std::ifstream in;
        // A folder opens for reading here, but has no content to copy.
        if (!FileUtil::isDirectory(source))
            in.open(StrUtil::wideToUtf8(source), std::ios::binary);
        if (!in.is_open()) {
            SPDLOG_DEBUG("open file error");
            return {};
        }
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        const std::streamoff n = std::min(std::max<std::streamoff>(size, 0), kCropLimit);
        bytes.resize(static_cast<std::size_t>(n));
        in.seekg(size - n);
        in.read(bytes.data(), n);
        // A copy that silently lacks what could not be read would pass for the log's tail.
        if (size < 0 || !in || in.gcount() != n) {
            SPDLOG_DEBUG("open file error");
            return {};
        }
    }

    const std::wstring copy = tmpDir + L"/" + FileUtil::getFileName(source);
    std::ofstream out(StrUtil::wideToUtf8(copy), std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        SPDLOG_DEBUG("open file error");
        return {};
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // A short write (a full disk) is no copy of the tail either.
    if (!out) {
        SPDLOG_DEBUG("open file error");
        return {};
    }
    return copy;
}

TkUtil::VersionOrder TkUtil::compareVersion(const std::string &remote, const std::string &local)
{
    std::string r[3];
    std::string l[3];
    if (!versionPieces(remote, r))
        return VersionOrder::BadRemote;
    if (!versionPieces(local, l))
        return VersionOrder::BadLocal;
    for (int i = 0; i < 3; ++i) {
        const int order = compareNumbers(r[i], l[i]);
        if (order != 0)
            return order < 0 ? VersionOrder::Older : VersionOrder::Newer;
    }
    return VersionOrder::Same;
}

std::string TkUtil::buildId()
{
    return TENRIK_BUILD_ID;
}

std::string TkUtil::buildTime()
{
    return TENRIK_BUILD_TIME;
}

QThreadPool *TkUtil::threadPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(std::max(QThreadPool::globalInstance()->maxThreadCount(), 4));
        return p;
    }();
    return pool;
}

void TkUtil::initPathAndLog()
{
    TK_ASSERT_GUI_THREAD();
    appDir = GameFolders::appDir(SysUtil::getAppDataDir());
    tmpDir = GameFolders::scratchDir(appDir);
    cacheDir = GameFolders::cacheDir(appDir);
    configPath = appDir + L"/tenrik.cfg";
    dumpPath = appDir + L"/Tenrik.dmp";

    // Lives until the process ends: every subsystem reads it through Config::instance().
    Config::setInstance(new Config);

    const std::wstring logDir = appDir + L"/logs";
    logInit(logDir + L"/tenrik.log");
    removeOldLogFiles(logDir);

    for (const std::wstring *dir : {&appDir, &tmpDir, &cacheDir}) {
        if (!FileUtil::createDirs(*dir)) {
            SPDLOG_ERROR("mkdir fail");
            break;
        }
    }

    // The download folder is made once the library is open (DownloadFolder::prepareAtStart):
    // one the library holds games in is never made again. Only an empty setting is filled here.
    if (Config::instance().RomPath.empty())
        Config::setRomPath(appDir + L"/games");

    qInstallMessageHandler(outputMessage);
    qDebug("qInstallMessageHandler ok");
    SPDLOG_INFO("interior version: {}, build time: {}", buildId(), buildTime());
}

std::string TkUtil::formatSize(uint64_t bytes)
{
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
    double x = static_cast<double>(bytes);
    int i = 0;
    while (x >= 1024 && i < 8) {
        x /= 1024;
        ++i;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f %s", x, units[i]);
    return buf;
}

std::string TkUtil::formatDuration(uint64_t start, uint64_t end)
{
    const uint64_t e = end - start;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(e / 3600),
                  static_cast<unsigned long long>(e % 3600 / 60), static_cast<unsigned long long>(e % 60));
    return buf;
}

bool TkUtil::createLocalGameDirs()
{
    return createLocalGameDirs(Config::snapshot().RomPath);
}

bool TkUtil::createLocalGameDirs(const std::wstring &romPath)
{
    for (const EmulatorTypeName &entry : emulatorTypeNames()) {
        if (entry.type == EmulatorType::ALLEMULATOR)
            continue;
        if (!FileUtil::createDirs(GameFolders::localPlatformDir(romPath, static_cast<int64_t>(entry.type))))
            return false;
    }
    return true;
}
