/*
 * Holds the two installed entry points in a function-local static. Each call forwards to a copy of
 * the matching function; when none is installed, it logs the game's id and returns.
 */
#include "ui/base/GameActions.h"

#include "app/ThreadCheck.h"
#include "db/Game.h"

#include <spdlog/spdlog.h>

#include <utility>

namespace {

struct Entries
{
    GameActions::LaunchOrDownload launchOrDownload;
    GameActions::LaunchGame launchGame;
};

Entries &entries()
{
    static Entries e;
    return e;
}

} // namespace

void GameActions::install(LaunchOrDownload launchOrDownload, LaunchGame launchGame)
{
    TK_ASSERT_GUI_THREAD();
    // Both are replaced together; passing empty functions turns the forwarding calls into log-only
    // no-ops.
    entries().launchOrDownload = std::move(launchOrDownload);
    entries().launchGame = std::move(launchGame);
}

void GameActions::launchOrDownload(const db::Game &game, ProgressButton *button)
{
    TK_ASSERT_GUI_THREAD();
    // A copy: the entry may install others while it runs (the window going away).
    const LaunchOrDownload entry = entries().launchOrDownload;
    if (!entry) {
        SPDLOG_WARN("no get or launch entry. game {}", game.id);
        return;
    }
    entry(game, button);
}

void GameActions::launchGame(QWidget *parent, const db::Game &game, ProgressButton *button)
{
    TK_ASSERT_GUI_THREAD();
    // Copied for the same reason as in launchOrDownload.
    const LaunchGame entry = entries().launchGame;
    if (!entry) {
        SPDLOG_WARN("no launch entry. game {}", game.id);
        return;
    }
    entry(parent, game, button);
}
