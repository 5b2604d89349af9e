// The update check: the update service's newest version against the program's, and the offer
// of a newer one in the update dialog. GUI thread.
#include "ui/update/TkUtilUpdate.h"

#include "app/Config.h"
#include "app/TkUtil.h"
#include "ui/base/AppUtil2.h"
#include "common/StrUtil.h"
#include "web/TKHttp.h"
#include "records/UpdateInfo.h"

#include <QCoreApplication>
#include <QDialog>
#include <spdlog/spdlog.h>

#include <memory>

namespace {

// Function-local static, made on first use; setUpdateDialogRunner and every needUpdate call share
// this one std::function, which stays empty until a runner is installed.
TkUtil::UpdateDialogRunner &updateDialogRunner()
{
    static TkUtil::UpdateDialogRunner runner;
    return runner;
}

QString tr(const char *text)
{
    // Texts are looked up under the "TkUtil" context, since these free functions have no class to
    // give them a tr of their own.
    return QCoreApplication::translate("TkUtil", text);
}

} // namespace

void TkUtil::setUpdateDialogRunner(UpdateDialogRunner runner)
{
    updateDialogRunner() = std::move(runner);
}

bool TkUtil::needUpdate(bool manual, QWidget *parent)
{
    apifox::UpdateInfo info;
    auto msg = std::make_shared<std::string>();
    const int code = TKHttp::checkUpdate(info, msg);
    // A failed request shows the service's message, filled in through msg, as an error and offers
    // nothing.
    if (code != TKHttp::RESULT_OK) {
        AppUtil2::error(QString::fromStdString(*msg), parent);
        return false;
    }
    const VersionOrder order = compareVersion(info.version);
    // The same numbers written differently ("1.0.06") are the same version.
    if (order == VersionOrder::Same) {
        AppUtil2::info(tr("已是最新版本"), parent);
        return false;
    }
    // Only an automatic check honours SkipVersion, and it compares the raw text: a SkipVersion of
    // "1.0.6" does not match a reply of "1.0.06".
    if (!manual && StrUtil::utf8ToWide(info.version) == Config::instance().SkipVersion) {
        SPDLOG_INFO("skip check update. version {}", info.version);
        return false;
    }
    switch (order) {
    case VersionOrder::BadRemote:
        SPDLOG_INFO("The format of the inet version is incorrect. {}", info.version);
        AppUtil2::error(tr("服务器版本号错误"), parent);
        return false;
    case VersionOrder::BadLocal:
        SPDLOG_INFO("The format of the local version is incorrect. {}", VERSION);
        AppUtil2::error(tr("本地版本号错误"), parent);
        return false;
    // An older service version gets the same "already the newest" toast as an equal one.
    case VersionOrder::Older:
        AppUtil2::info(tr("已是最新版本"), parent);
        SPDLOG_INFO("degraded. local {}, inet {}", VERSION, info.version);
        return false;
    // Same has already returned above, so only Newer goes on to the dialog.
    case VersionOrder::Same:
    case VersionOrder::Newer:
        break;
    }
    const UpdateDialogRunner &runner = updateDialogRunner();
    // With no runner installed, a newer version is only logged and nothing is offered.
    if (!runner) {
        SPDLOG_WARN("no update dialog. version {}", info.version);
        return false;
    }
    // True only for QDialog::Accepted; any other result answers false.
    return runner(info, parent) == QDialog::Accepted;
}
