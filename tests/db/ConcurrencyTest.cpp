// The GUI thread, the download worker and pool jobs use the library at the same time.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "support/LibraryReads.h"
#include "DbTestEnv.h"
#include "db/DbUtil.h"

using tenrik::test::DbTest;

// Adds nothing: the temporary database and the captured log both come from DbTest.
class Concurrency : public DbTest
{
};

TEST_F(Concurrency, CallersOnFourThreadsNeverFailNorLoseAWrite)
{
    ASSERT_TRUE(DbUtil::init());
    constexpr int kThreads = 4;
    constexpr int kRounds = 50;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < kRounds; ++i) {
                // Ids are disjoint per thread, thread t owning t*1000 to t*1000+49, so no two
                // threads write the same record.
                const int64_t id = t * 1000 + i;
                db::DownloadTask task;
                task.id = id;
                task.name = L"任务" + std::to_wstring(id);
                task.status = 3;
                db::Game game;
                game.id = id;
                game.name = "g";
                game.filenames = {std::to_string(id)};
                game.installed = true;
                // One failing call marks the whole round as failed; the && chain skips the
                // remaining calls.
                bool ok = DbUtil::replace(task).ok() && DbUtil::replace(game).ok();
                task.status = 7;  // a later write of the same record wins
                ok = ok && DbUtil::replace(task).ok();
                db::DownloadTask back;
                // The read must see status 7, the thread's own latest write.
                ok = ok && DbUtil::getById(id, back).found() && back == task;
                std::vector<db::DownloadTask> page;
                ok = ok && DbUtil::queryPage(0, page).found();
                std::vector<db::Game> games;
                ok = ok && DbUtil::getInstalledGames(games).found();
                if (i % 4 == 3)  // every fourth game is removed again
                    ok = ok && DbUtil::remove<db::Game>(id).ok();
                // The highest stored task id must be at least the one this thread has just
                // written, whatever the other threads add.
                ok = ok && tenrik::test::lastDownloadTaskId() >= id;
                if (!ok)
                    ++failures;
            }
        });
    }
    for (auto &thread : threads)
        thread.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(logLines("error").empty()) << logLines("error")[0];
    std::vector<db::DownloadTask> tasks;
    ASSERT_TRUE(DbUtil::getAll(tasks).found());
    ASSERT_EQ(tasks.size(), size_t{kThreads * kRounds});
    for (const auto &task : tasks) {
        EXPECT_EQ(task.status, 7) << task.id;
        EXPECT_EQ(task.name, L"任务" + std::to_wstring(task.id));
    }
    std::vector<db::Game> games;
    ASSERT_TRUE(DbUtil::getAll(games).found());
    size_t kept = 0;
    // kept counts the rounds whose game survives: 50 rounds minus the 12 where i % 4 == 3, so 38
    // per thread and 152 in all.
    for (int i = 0; i < kRounds; ++i)
        kept += i % 4 != 3;
    EXPECT_EQ(games.size(), kThreads * kept);
    for (const auto &game : games) {
        // id % 1000 gives back the round number, so no removed game may remain.
        EXPECT_NE(game.id % 1000 % 4, 3) << game.id;
        EXPECT_EQ(game.filenames, std::vector<std::string>{std::to_string(game.id)});
    }
    // The highest id written is thread 3's last round, 3 * 1000 + 49 = 3049.
    EXPECT_EQ(tenrik::test::lastDownloadTaskId(), (kThreads - 1) * 1000 + kRounds - 1);
}
