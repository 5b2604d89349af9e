/*
 * Tests RunningGame, a global slot holding the game's process. set stores the process, isRunning
 * is true only while that process has not ended, and terminate or clear forget it.
 */
#include <gtest/gtest.h>

#include "app/RunningGame.h"

TEST(RunningGame, TerminateEndsTheHeldProcessWithTheCodeAndForgetsIt)
{
    // With no process held, terminate returns false.
    EXPECT_FALSE(RunningGame::terminate(0));
    const platform::Process game = platform::Process::start("sleep", {"30"}, "");
    ASSERT_TRUE(game.valid());
    RunningGame::set(game);
    EXPECT_TRUE(RunningGame::isRunning());

    // Terminating with code 0 ends the 30-second sleep early, and its exit code reads 0.
    EXPECT_TRUE(RunningGame::terminate(0));
    EXPECT_EQ(game.wait(5000), platform::Process::WaitResult::Ended);
    EXPECT_EQ(game.exitCode(), std::optional<uint32_t>(0));
    EXPECT_FALSE(RunningGame::get().valid());
    EXPECT_FALSE(RunningGame::isRunning());
    EXPECT_FALSE(RunningGame::terminate(0));
}

TEST(RunningGame, AnEndedGameIsNotRunning)
{
    const platform::Process game = platform::Process::start("true", {}, "");
    ASSERT_TRUE(game.valid());
    RunningGame::set(game);
    ASSERT_EQ(game.wait(5000), platform::Process::WaitResult::Ended);
    EXPECT_FALSE(RunningGame::isRunning());
    // The ended process is still held until clear drops it.
    RunningGame::clear();
    EXPECT_FALSE(RunningGame::get().valid());
}
