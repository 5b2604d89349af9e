/*
 * Builds the task the page overlay runs. programSteps fills in the fixed steps around the two page
 * loaders, make chains them into one callable, and loadModules merges the service's module list
 * into the program's.
 */
#include "shell/StartupTask.h"

#include "download/ModuleUtil.h"
#include "emulator/EmulatorUtil.h"
#include "records/ModuleResp.h"
#include "shell/TkUtilUpload.h"
#include "ui/base/AppUtil2.h"
#include "web/TKHttp.h"

#include <QCoreApplication>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>
#include <vector>

StartupTask::Steps StartupTask::programSteps(Step loadFeatured, Step loadClassify)
{
    Steps steps;
    steps.registerUser = &AppUtil2::registerUserIfNeed;
    steps.updateEmulators = &EmulatorUtil::updateEmulators;
    steps.loadFeatured = std::move(loadFeatured);
    steps.loadClassify = std::move(loadClassify);
    steps.loadModules = &StartupTask::loadModules;
    steps.uploadReports = [] {
        TkUtil::uploadCrashFile();
        TkUtil::uploadLogIfDeviceIdAbnormal();
    };
    return steps;
}

CbTask StartupTask::make(Steps steps)
{
    return [steps = std::move(steps)]() -> std::pair<int, QString> {
        // Each run gets its own message, shared by all of that run's steps, so a retry starts with
        // an empty reason.
        auto msg = std::make_shared<std::string>();
        for (const Step *step :
             {&steps.registerUser, &steps.updateEmulators, &steps.loadFeatured, &steps.loadClassify, &steps.loadModules}) {
            // A step left unset is skipped rather than called.
            if (!*step)
                continue;
            const int code = (*step)(msg);
            if (code != TKHttp::RESULT_OK)
                return {code, QString::fromStdString(*msg)};
        }
        // Reached only when every set step succeeded, so the uploads never run after a failure.
        if (steps.uploadReports)
            steps.uploadReports();
        return {200, QCoreApplication::translate("TKHttp", "成功")};
    };
}

int StartupTask::loadModules(MsgPtr msg)
{
    apifox::ModuleResp reply;
    const int code = TKHttp::getModules(reply, msg);
    if (code != TKHttp::RESULT_OK || !reply.data)
        return code;
    std::vector<apifox::ModuleItem> received = std::move(*reply.data);
    // Far more than the service offers; each becomes a row of the settings dialog.
    constexpr std::size_t kMaxModules = 100;
    // The cut comes before the sort. With 150 received, the first 100 in reply order are kept and
    // then sorted, even if later names sort earlier.
    if (received.size() > kMaxModules) {
        SPDLOG_WARN("module list cut to {} of {}", kMaxModules, received.size());
        received.resize(kMaxModules);
    }
    // Being stable, the sort keeps modules with equal names in reply order.
    std::stable_sort(received.begin(), received.end(),
                     [](const apifox::ModuleItem &a, const apifox::ModuleItem &b) { return a.name < b.name; });
    // Appended after what the list holds, which keeps its entries' install state.
    std::vector<apifox::ModuleItem> all;
    for (const auto &module : ModuleUtil::modules())
        all.push_back(module->snapshot());
    all.insert(all.end(), received.begin(), received.end());
    // The new list is the old entries followed by the received ones, with no matching between the
    // two.
    ModuleUtil::setModules(all);
    SPDLOG_INFO("modules loaded. {}", received.size());
    return code;
}
