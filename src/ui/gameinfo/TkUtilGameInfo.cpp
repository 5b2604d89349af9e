#include "ui/gameinfo/TkUtilGameInfo.h"

#include "app/BackgroundJob.h"
#include "app/ThreadCheck.h"
#include "records/Game.h"
#include "ui/base/AppUtil2.h"
#include "ui/base/WaitOverlay.h"
#include "ui/gameinfo/GameInfoDialog.h"
#include "web/TKHttp.h"

#include <QPointer>
#include <spdlog/spdlog.h>

#include <memory>
#include <optional>
#include <string>

namespace {
struct GameInfoReply
{
    int code = 0;
    apifox::Game game;
    std::string msg;
};
} // namespace

void TkUtil::showGameInfo(uint64_t gameId, QWidget *parent)
{
    TK_ASSERT_GUI_THREAD();
    QPointer<QWidget> guard(parent);
    std::optional<GameInfoReply> reply;
    {
        WaitOverlay spinner(parent);
        reply = BackgroundJob::wait(parent, [gameId] {
            GameInfoReply r;
            auto msg = std::make_shared<std::string>();
            r.code = TKHttp::getGameInfo(r.game, static_cast<int64_t>(gameId), msg);
            r.msg = *msg;
            return r;
        });
    }
    // The parent went away during the wait: there is nothing to show the details over.
    if (!reply || (parent && !guard))
        return;
    if (reply->code != TKHttp::RESULT_OK) {
        SPDLOG_ERROR("get game info fail. errorString {}, gameId {}", reply->msg, gameId);
        AppUtil2::error(QString::fromStdString(reply->msg));
        return;
    }
    // On the heap, guarded: a parent closed while the dialog runs takes its child along.
    QPointer<GameInfoDialog> dialog = new GameInfoDialog(reply->game, parent);
    dialog->exec();
    delete dialog.data();
}
