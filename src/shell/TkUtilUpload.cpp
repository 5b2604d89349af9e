// Automatic reports made at start: a crash dump not yet reported, and the log after the machine's
// identity changed, are zipped, uploaded to the data host and announced by a feedback entry that
// names the uploaded archive. The user is not asked and sees nothing; nothing is raised.
// Runs on the start-up task's pool thread, which hands the settings change to the GUI thread;
// cropFile also serves the feedback dialog.
#include "shell/TkUtilUpload.h"

#include "app/TkUtil.h"

#include "app/ComputerUtil.h"
#include "app/Config.h"
#include "app/Handler.h"
#include "app/Log.h"
#include "common/FileUtil.h"
#include "common/StrUtil.h"
#include "download/ZipUtil.h"
#include "web/TKHttp.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// A setting reads back at most this many characters (the private-profile buffer of 260), so a
// longer device text stored at one start comes back cut at the next.
constexpr std::size_t kSettingLimit = 259;

std::wstring settingForm(const std::wstring &text)
{
    return text.substr(0, std::min(text.size(), kSettingLimit));
}

// The public address of the first uploaded file; empty when the reply named none.
std::string uploadedUrl(const std::vector<apifox::UploadResp> &results)
{
    if (results.empty() || !results.front().data)
        return {};
    return results.front().data->fullurl;
}

void removeIfSet(const std::wstring &path)
{
    if (!path.empty())
        FileUtil::remove(path);
}

} // namespace

void TkUtil::uploadCrashFile()
{
    if (!FileUtil::exists(dumpPath))
        return;
    SPDLOG_INFO("upload dump.");
    auto msg = std::make_shared<std::string>();
    std::string dumpUrl;

    const std::wstring zipPath =
        FileUtil::getParentPath(dumpPath) + L"/" + FileUtil::getBaseName(dumpPath) + L".zip";
    // Left over from an attempt that did not finish; the archive is always made anew.
    FileUtil::remove(zipPath);

    std::vector<std::wstring> files{dumpPath};
    const std::wstring logCopy = cropFile(getLogFilePath());
    if (!logCopy.empty() && FileUtil::exists(logCopy))
        files.push_back(logCopy);
    if (!ZipUtil::compress(files, zipPath)) {
        SPDLOG_WARN("zip compress fail.");
        return;
    }

    std::vector<apifox::UploadResp> results;
    const int code = TKHttp::upload({zipPath}, results, msg);
    FileUtil::remove(zipPath);
    removeIfSet(logCopy);
    if (code != TKHttp::RESULT_OK) {
        SPDLOG_WARN("upload crash file error. {}", *msg);
        return;
    }
    dumpUrl = uploadedUrl(results);
    SPDLOG_DEBUG("dump url {}", dumpUrl);

    const int feedback =
        TKHttp::feedback(fmt::format("崩溃文件-{}", buildId()), {}, dumpUrl, "", "", msg);
    if (feedback == TKHttp::RESULT_OK) {
        // The dump is the only mark of an unreported crash: it goes once the report is in.
        FileUtil::remove(dumpPath);
        SPDLOG_INFO("upload dump file success. {}", StrUtil::wideToUtf8(dumpPath));
    } else {
        SPDLOG_WARN("upload dump file fail. {}", *msg);
    }
}

void TkUtil::uploadLogIfDeviceIdAbnormal()
{
    const std::string deviceInfo = ComputerUtil::getDeviceInfo();
    const std::wstring deviceId = StrUtil::utf8ToWide(deviceInfo);

    // The previous value comes as a copy; the settings change on the GUI thread.
    const std::wstring lastId = Config::snapshot().LastDeviceId;
    // Compared as the settings file gives it back, so a long text that was cut on reading is
    // not taken for a new machine.
    const bool changed =
        !lastId.empty() && settingForm(lastId) != settingForm(deviceId) && !deviceInfo.empty();
    // Reported once: after a change the next start records the new value without comparing.
    const std::wstring stored = changed ? std::wstring() : deviceId;
    Handler::runInMain([stored] {
        Config::setLastDeviceId(stored);
        Config::save(Config::Change::ProgramRecord);
    });
    if (!changed)
        return;
    SPDLOG_WARN("lastId {}, id {}", StrUtil::wideToUtf8(lastId), deviceInfo);

    auto msg = std::make_shared<std::string>();
    const std::wstring zipPath = tmpDir + L"/report.zip";
    FileUtil::remove(zipPath);

    std::vector<std::wstring> files;
    const std::wstring logCopy = cropFile(getLogFilePath());
    if (!logCopy.empty() && FileUtil::exists(logCopy))
        files.push_back(logCopy);
    if (!ZipUtil::compress(files, zipPath)) {
        SPDLOG_WARN("zip compress fail.");
        return;
    }

    std::vector<apifox::UploadResp> results;
    const int code = TKHttp::upload({zipPath}, results, msg);
    FileUtil::remove(zipPath);
    removeIfSet(logCopy);
    if (code != TKHttp::RESULT_OK) {
        SPDLOG_WARN("upload zip file error. {}", *msg);
        return;
    }
    const std::string inetUrl = uploadedUrl(results);
    SPDLOG_DEBUG("inetUrl {}", inetUrl);

    const int feedback =
        TKHttp::feedback(fmt::format("设备ID异常-{}", buildId()), {}, inetUrl, "", "", msg);
    if (feedback == TKHttp::RESULT_OK)
        SPDLOG_INFO("report success");
    else
        SPDLOG_WARN("report fail. {}", *msg);
}
