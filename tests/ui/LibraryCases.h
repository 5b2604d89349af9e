#pragma once
// The game actions against the library file in each state a player's machine can leave it in:
// read-only, the pages of one table overwritten (Game, then Emulator, then DownloadTask), held by
// another program. Each case starts from a home with one game got (its row installed, its file
// on disk, its platform's emulator installed with its program, a finished download record of it)
// and a local import, in a library file of the test's own, so that the test program's shared
// file is never damaged. Reports of the code below the screens reach toasts, as in the program.
// GUI thread.
#include "PageEnv.h"

#include "app/Reporter.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "download/DownloadRecords.h"
#include "download/TaskStatus.h"
#include "emulator/EmulatorUtil.h"
#include "support/LibraryState.h"
#include "support/LockedFile.h"
#include "support/StallMeter.h"
#include "ui/base/AppUtil2.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace tenrik::test {

// One state of the library file and what the player is told of it. Plain value.
struct LibraryCase
{
    enum class Kind
    {
        ReadOnly,
        Damaged,
        Held,
    };
    const char *name;
    Kind kind;
    // The table whose pages are overwritten (Damaged only).
    const char *table;
    // What the player is told of the file.
    const char *words;

    // Whether a read of the table still answers.
    bool reads(const std::string &t) const { return kind == Kind::ReadOnly || (kind == Kind::Damaged && t != table); }
};

inline void PrintTo(const LibraryCase &c, std::ostream *out)
{
    *out << c.name;
}

// Every state in turn, for INSTANTIATE_TEST_SUITE_P.
inline const LibraryCase kLibraryCases[] = {
    {"ReadOnly", LibraryCase::Kind::ReadOnly, "", "无法写入"},
    {"GameDamaged", LibraryCase::Kind::Damaged, "Game", "已损坏"},
    {"EmulatorDamaged", LibraryCase::Kind::Damaged, "Emulator", "已损坏"},
    {"DownloadTaskDamaged", LibraryCase::Kind::Damaged, "DownloadTask", "已损坏"},
    {"Held", LibraryCase::Kind::Held, "", "正被其他程序占用"},
};

inline std::string libraryCaseName(const ::testing::TestParamInfo<LibraryCase> &info)
{
    return info.param.name;
}

// What the player is told when the action failed on the library file in the case's state:
// "<action>：游戏库文件<words>（<path>）".
inline std::string told(const LibraryCase &c, const std::string &action, const std::string &library)
{
    return action + "：游戏库文件" + c.words + "（" + library + "）";
}

// The page environment with the home of one game got in a library file of the test's own, put
// into the case's state by enter(). GUI thread.
class LibraryCaseTest : public PageTest, public ::testing::WithParamInterface<LibraryCase>
{
protected:
    static constexpr int64_t kGameId = 1000001;
    static constexpr int64_t kLocalId = 7;
    static constexpr int64_t kTaskId = 1;

    void SetUp() override
    {
        PageTest::SetUp();
        if (HasFatalFailure())
            return;
        m_shared = DbUtil::filePath();
        m_library = m_tmp.file("library/tenrik.db");
        std::filesystem::create_directories(m_tmp.path() / "library");
        DbUtil::initStorage(StrUtil::utf8ToWide(m_library));
        ASSERT_TRUE(DbUtil::init());
        got = libraryGame(kGameId, "魂斗罗", 1, 125, romFile("FC/1000001"), 100);
        writeBytes(got.save_menu + "/game.nes", "rom");
        ASSERT_TRUE(DbUtil::replace(got).ok());
        local = libraryGame(kLocalId, "本地游戏", 2, 125, romFile("LocalGame/FC/0000007"), 200);
        writeBytes(local.save_menu + "/game.nes", "rom");
        ASSERT_TRUE(DbUtil::replace(local).ok());
        emulator.id = 1250002;
        emulator.name = "fceux";
        emulator.emu_type = 125;
        emulator.installed = true;
        emulator.executes = {"fceux.exe"};
        emulator.download_url = service.url() + "/emu/fceux.zip";
        emulatorDir = EmulatorUtil::getEmulatorDir(125, emulator.name);
        writeBytes(StrUtil::wideToUtf8(emulatorDir) + "/fceux.exe", "MZ");
        ASSERT_TRUE(DbUtil::replace(emulator).ok());
        db::DownloadTask record;
        record.id = kTaskId;
        record.name = StrUtil::utf8ToWide(got.name);
        record.status = FINISHED;
        record.item_type = 1;
        record.tid = kGameId;
        record.total_size = record.downloaded_size = 3;
        ASSERT_TRUE(DbUtil::replace(record).ok());
        Reporter::setSink(&AppUtil2::showReport);
    }
    void TearDown() override
    {
        leave();
        Reporter::setSink({});
        DbUtil::storage().setBusyTimeout(std::chrono::milliseconds(10000));
        DbUtil::initStorage(StrUtil::utf8ToWide(m_shared));
        std::filesystem::remove_all(StrUtil::wideToUtf8(emulatorDir));
        PageTest::TearDown();
    }

    // Puts the library file into the case's state; the bytes are taken then. A damaged file is
    // met as at a start: the program has not judged it yet. False (the test skips) where this
    // machine refuses the state.
    bool enter()
    {
        const LibraryCase &c = GetParam();
        switch (c.kind) {
        case LibraryCase::Kind::ReadOnly:
            m_locked.emplace(m_library);
            if (!m_locked->refused().empty()) {
                m_refused = m_locked->refused();
                return false;
            }
            break;
        case LibraryCase::Kind::Damaged:
            if (const std::string why = damageTable(m_library, c.table); !why.empty()) {
                ADD_FAILURE() << why;
                return false;
            }
            DbUtil::initStorage(StrUtil::utf8ToWide(m_library));
            break;
        case LibraryCase::Kind::Held:
            // Work off the window's thread waits the hold out a while, longer than the window
            // may stop answering; the window's own calls must not.
            DbUtil::storage().setBusyTimeout(std::chrono::milliseconds(1000));
            m_held.emplace(m_library);
            if (!m_held->refused().empty()) {
                ADD_FAILURE() << m_held->refused();
                return false;
            }
            break;
        }
        m_bytes = readBytes(m_library);
        m_stalls.start();
        return true;
    }
    // The file as the player may use it again (a damaged one stays damaged). However long the
    // window's thread worked meanwhile, it never stopped answering for long.
    void leave()
    {
        if (m_held) {
            EXPECT_LT(m_stalls.stop(), 500) << "the window did not answer while another program held the library";
        }
        m_held.reset();
        m_locked.reset();
    }
    const std::string &refused() const { return m_refused; }

    std::string said(const std::string &action) const { return told(GetParam(), action, m_library); }
    bool bytesKept() const { return readBytes(m_library) == m_bytes; }
    // Whether a toast is up (a report from another thread reaches the window's thread later).
    static bool toastShown()
    {
        for (QWidget *widget : QApplication::allWidgets())
            if (qobject_cast<QtToast *>(widget))
                return true;
        return false;
    }
    bool reads(const std::string &table) const { return GetParam().reads(table); }
    const std::string &library() const { return m_library; }

    db::Game got;
    db::Game local;
    db::Emulator emulator;
    std::wstring emulatorDir;

private:
    std::string m_shared;
    std::string m_library;
    std::string m_bytes;
    std::string m_refused;
    std::optional<LockedFile> m_locked;
    std::optional<HeldLibrary> m_held;
    StallMeter m_stalls;
};

} // namespace tenrik::test
