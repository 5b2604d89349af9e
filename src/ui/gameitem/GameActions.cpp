#include "ui/gameitem/GameActions.h"

#include "db/Game.h"

#include <spdlog/spdlog.h>

namespace {
GameActions::LaunchOrDownload &launchOrDownloadFlow()
{
    static GameActions::LaunchOrDownload flow;
    return flow;
}
GameActions::LaunchGame &launchGameFlow()
{
    static GameActions::LaunchGame flow;
    return flow;
}
} // namespace

void GameActions::setLaunchOrDownload(LaunchOrDownload flow)
{
    launchOrDownloadFlow() = std::move(flow);
}

void GameActions::setLaunchGame(LaunchGame flow)
{
    launchGameFlow() = std::move(flow);
}

void GameActions::launchOrDownload(const db::Game &game, ProgressButton *button)
{
    // Copies of the flow and the record: the flow runs nested event loops, in which the tile
    // that holds the caller's record may go away.
    const LaunchOrDownload flow = launchOrDownloadFlow();
    if (!flow) {
        SPDLOG_WARN("no get or launch flow installed. game id {}", game.id);
        return;
    }
    const db::Game copy = game;
    flow(copy, button);
}

void GameActions::launchGame(const db::Game &game)
{
    const LaunchGame flow = launchGameFlow();
    if (!flow) {
        SPDLOG_WARN("no launch flow installed. game id {}", game.id);
        return;
    }
    const db::Game copy = game;
    flow(copy);
}
