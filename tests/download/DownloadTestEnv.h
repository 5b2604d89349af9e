#pragma once
// Fixture of the download engine tests: a folder of the test's own as the application folder
// (scratch folder, emulator folders, registry store) and as the download folder, a fresh library
// database, a Handler on the test's thread, a queue of its own (installed as the process-wide
// one, its worker stopped and waited for at the end), a mirror server on 127.0.0.1, and a record
// of every signal.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/Handler.h"
#include "db/Emulator.h"
#include "db/Game.h"
#include "download/DownloadMgr.h"
#include "support/MirrorServer.h"
#include "support/TempDir.h"

namespace tenrik::test {

// Deterministic bytes without a pattern a compressor could shortcut.
std::string randomBytes(std::size_t size, uint64_t seed = 1);
// 32 lower-case hex digits.
std::string md5Of(const std::string &bytes);
// What this process has read through read() and its kin so far, all threads ("rchar" of
// /proc/self/io): how a test tells that a check stopped before the end of a large file.
uint64_t bytesReadByThisProcess();

class DownloadTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the event loop until the condition holds or the time is up; the condition's value.
    bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 60000);
    // Until the task's last announced status is the one given.
    bool waitStatus(int64_t taskId, int32_t status, int timeoutMs = 60000);
    // Until the task's last announced status is FINISHED, FAILED, PAUSE or REMOVED.
    int32_t waitEnd(int64_t taskId, int timeoutMs = 60000);

    // A catalogue game in the library, not installed, its folder the game's own in the download
    // folder of the settings (the test's own).
    db::Game addGame(int64_t id, int32_t emuType = 125, const std::string &name = "魂斗罗");
    // An emulator row of the platform.
    db::Emulator addEmulator(int64_t id, int32_t emuType, const std::string &url, bool installed,
                             std::vector<std::string> dependencies = {});
    // A game task (next task id) whose game item fetches from the URLs.
    DownloadTaskPtr gameTask(const db::Game &game, const std::vector<std::string> &urls, const std::string &md5 = {});
    // An uninstall entry as an installer writes it (the file-backed registry of the test).
    static void registerProgram(const std::string &displayName);
    // A task of one program-installer item (no completion step) saving `fileName` into `dir`.
    DownloadTaskPtr fileTask(const std::string &url, const std::string &dir, const std::string &fileName,
                             const std::string &md5 = {});

    // Recorded signals (any thread).
    std::vector<DownloadInfo> statuses(int64_t taskId) const;
    std::vector<int32_t> statusCodes(int64_t taskId) const;
    DownloadInfo lastInfo(int64_t taskId) const;
    std::vector<DownloadInfo> added() const;
    std::vector<DownloadInfo> removedInfos() const;
    std::vector<uint64_t> finishedGames() const;
    std::vector<std::size_t> itemCounts() const;
    void clearSignals();
    // Whether the queue holds a task with the id.
    bool queued(int64_t taskId) const;
    DownloadTaskPtr queuedTask(int64_t taskId) const;

    TempDir tmp;
    MirrorServer mirror;
    std::unique_ptr<Handler> handler;
    DownloadMgr *mgr = nullptr;

private:
    mutable std::mutex m_mutex;
    std::vector<DownloadInfo> m_statuses;
    std::vector<DownloadInfo> m_added;
    std::vector<DownloadInfo> m_removed;
    std::vector<uint64_t> m_finished;
    std::vector<std::size_t> m_counts;
    std::wstring m_oldAppDir, m_oldTmpDir, m_oldRomPath;
};

} // namespace tenrik::test
