// The get and launch entry points that screens call and the shell installs.
#include <gtest/gtest.h>

#include "support/LogCapture.h"

#include "db/Game.h"
#include "ui/base/GameActions.h"

#include <QWidget>

TEST(GameActions, CallsReachTheInstalledEntriesAndWithoutThemOnlyTheLog)
{
    // The id 1000123 appears in each expected log line and in each recorded call, which ties the
    // output to this game.
    db::Game game;
    game.id = 1000123;
    QWidget parent;
    auto *button = reinterpret_cast<ProgressButton *>(0x10);

    {
        // Before any install, both entry points only log and name the game.
        LogCapture log;
        GameActions::launchOrDownload(game, button);
        GameActions::launchGame(&parent, game, nullptr);
        EXPECT_TRUE(log.contains("no get or launch entry. game 1000123")) << log.text();
        EXPECT_TRUE(log.contains("no launch entry. game 1000123")) << log.text();
    }

    std::vector<std::string> calls;
    // Each installed entry records its call and checks that the arguments arrive unchanged: the
    // button for the first entry, the parent and a null button for the second.
    GameActions::install(
        [&](const db::Game &g, ProgressButton *b) {
            EXPECT_EQ(b, button);
            calls.push_back("get-or-launch " + std::to_string(g.id));
        },
        [&](QWidget *p, const db::Game &g, ProgressButton *b) {
            EXPECT_EQ(p, &parent);
            EXPECT_EQ(b, nullptr);
            calls.push_back("launch " + std::to_string(g.id));
        });
    GameActions::launchOrDownload(game, button);
    GameActions::launchGame(&parent, game, nullptr);
    // Installing empty entries goes back to logging only, so the last call adds nothing to calls.
    GameActions::install({}, {});
    GameActions::launchOrDownload(game, button);
    EXPECT_EQ(calls, (std::vector<std::string>{"get-or-launch 1000123", "launch 1000123"}));
}
