// Times the library page's queries on a file of 100,000 games (and as many download records)
// through DbUtil, and the same reads written directly against the SQLite C API, in one run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>
#include <sqlite3.h>
#include <unistd.h>

#include "common/StrUtil.h"
#include "db/DbUtil.h"

namespace {

// 100,000 games and 100,000 download records. Every fifth game is written as not installed, which
// leaves 80,000 installed games, the count main checks.
constexpr int kRows = 100000;
// Each side first runs kWarmUp times with its times dropped, then kRuns recorded times, so each
// side is called 13 times per measurement.
constexpr int kWarmUp = 2;
constexpr int kRuns = 11;

// Wall time of one call in milliseconds, taken on the steady clock, which clock adjustments do not
// move.
double elapsedMs(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The vector is taken by value, so sorting leaves the caller's times alone. The element at size /
// 2 is picked; for the 11 recorded runs that is the sixth smallest, the exact middle.
double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Median wall times of ours and the peer's, run in turns so that both see the same machine load.
std::pair<double, double> medianMs(const std::function<void()> &ours, const std::function<void()> &peer)
{
    std::vector<double> a, b;
    // Within an iteration ours always runs just before the peer. The first kWarmUp pairs are timed
    // but not kept.
    for (int i = 0; i < kWarmUp + kRuns; ++i) {
        const double x = elapsedMs(ours), y = elapsedMs(peer);
        if (i >= kWarmUp) {
            a.push_back(x);
            b.push_back(y);
        }
    }
    return {median(a), median(b)};
}

void fill()
{
    std::vector<db::Game> games;
    std::vector<db::DownloadTask> tasks;
    for (int i = 0; i < kRows; ++i) {
        db::Game g;
        g.id = 1000000 + i;
        g.name = "游戏名称 " + std::to_string(i);
        g.size = "123.45";
        g.icon = "/upload/icon/" + std::to_string(i) + ".png";
        g.save_menu = "/home/player/Games/FC/" + std::to_string(g.id);
        g.filenames = {"game " + std::to_string(i) + ".nes"};
        // Every tenth game (i = 0, 10, 20, ...) gets a second file name, so the filenames lists
        // hold both one and two entries.
        if (i % 10 == 0)
            g.filenames.push_back("disc 2.cue");
        g.emu_type = 125;
        g.type = 1;
        g.update_time = 1700000000 + i;
        // False when i % 5 == 0: games 0, 5, 10, ... are not installed.
        g.installed = i % 5 != 0;
        g.lang = 1;
        games.push_back(std::move(g));

        db::DownloadTask t;
        // Ids run from 1 to 100,000, the range the descending id order of a page walks.
        t.id = i + 1;
        t.name = L"下载任务 " + std::to_wstring(i);
        t.downloaded_size = i;
        t.total_size = 1 << 30;
        t.status = 7;
        t.ico = L"/upload/icon/x.png";
        t.item_type = 1;
        t.tid = 1000000 + i;
        tasks.push_back(std::move(t));
    }
    // All rows are built in memory first, then both tables are replaced inside a single write
    // call.
    DbUtil::storage().write([&](db::orm::Session &s) {
        s.replaceAll(db::gameTable(), games);
        s.replaceAll(db::downloadTaskTable(), tasks);
    });
}

// The peer: the same reads as hand-written C API code, opening the file per call like DbUtil.
struct Peer
{
    std::string path;

    // Opens the file, prepares sql, lets bind set parameters when one is given, calls read once
    // per result row, then finalizes and closes. Nothing is kept between calls, so every call pays
    // for the open and the prepare.
    template <class Read>
    void query(const char *sql, const std::function<void(sqlite3_stmt *)> &bind, Read read)
    {
        sqlite3 *db = nullptr;
        // READWRITE without CREATE, so the file must already exist; Peer is only built after main
        // has filled it.
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        if (bind)
            bind(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            read(stmt);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }

    // sqlite3_column_text is called before sqlite3_column_bytes, so the byte count is that of the
    // UTF-8 text. A NULL column yields an empty string.
    static std::string text(sqlite3_stmt *s, int c)
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(s, c));
        return p ? std::string(p, sqlite3_column_bytes(s, c)) : std::string();
    }

    std::vector<db::Game> installedGames()
    {
        std::vector<db::Game> games;
        query("SELECT id, name, size, icon, save_menu, filenames, emu_type, type, update_time, installed, lang "
              "FROM Game WHERE installed = 1",
              {}, [&](sqlite3_stmt *s) {
                  db::Game g;
                  g.id = sqlite3_column_int64(s, 0);
                  g.name = text(s, 1);
                  g.size = text(s, 2);
                  g.icon = text(s, 3);
                  g.save_menu = text(s, 4);
                  // The filenames column holds a JSON array of strings, parsed back into the
                  // vector.
                  g.filenames = nlohmann::json::parse(text(s, 5)).get<std::vector<std::string>>();
                  g.emu_type = sqlite3_column_int(s, 6);
                  g.type = sqlite3_column_int(s, 7);
                  g.update_time = sqlite3_column_int64(s, 8);
                  g.installed = sqlite3_column_int(s, 9) != 0;
                  g.lang = sqlite3_column_int(s, 10);
                  games.push_back(std::move(g));
              });
        return games;
    }

    std::vector<db::DownloadTask> page(int index)
    {
        std::vector<db::DownloadTask> tasks;
        // Ten records a page, newest id first. Page 5000 skips 50,000 rows and returns ids 50,000
        // down to 49,991. The offset is widened to 64 bits before the multiply, so index * 10 is
        // done in 64 bits.
        query("SELECT id, name, downloaded_size, total_size, status, ico, item_type, tid FROM DownloadTask "
              "ORDER BY id DESC LIMIT 10 OFFSET ?",
              [&](sqlite3_stmt *s) { sqlite3_bind_int64(s, 1, int64_t{index} * 10); },
              [&](sqlite3_stmt *s) {
                  db::DownloadTask t;
                  t.id = sqlite3_column_int64(s, 0);
                  // Text columns are read as UTF-8 and converted to the wide strings DownloadTask
                  // holds.
                  t.name = StrUtil::utf8ToWide(text(s, 1));
                  t.downloaded_size = sqlite3_column_int64(s, 2);
                  t.total_size = sqlite3_column_int64(s, 3);
                  t.status = sqlite3_column_int(s, 4);
                  t.ico = StrUtil::utf8ToWide(text(s, 5));
                  t.item_type = sqlite3_column_int(s, 6);
                  t.tid = sqlite3_column_int(s, 7);
                  tasks.push_back(std::move(t));
              });
        return tasks;
    }
};

void report(const char *what, double ours, double peer)
{
    // A ratio above 1 means the DbUtil call took longer than the C API code.
    std::printf("%-34s DbUtil %8.2f ms   C API %8.2f ms   ratio %.2f\n", what, ours, peer, ours / peer);
}

} // namespace

int main()
{
    spdlog::set_level(spdlog::level::warn);
    // mkdtemp creates the folder and rewrites the trailing XXXXXX in place, through the string's
    // writable buffer.
    std::string dir = (std::filesystem::temp_directory_path() / "tenrik-bench-db-XXXXXX").string();
    if (!mkdtemp(dir.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string path = dir + "/tenrik.db";
    // Storage is pointed at the new file before init runs, and the fill only happens once init
    // succeeds.
    DbUtil::initStorage(StrUtil::utf8ToWide(path));
    if (!DbUtil::init())
        return 1;
    const auto fillStart = std::chrono::steady_clock::now();
    fill();
    std::printf("filled %d games and %d download records in %.0f ms\n", kRows, kRows,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - fillStart).count());

    Peer peer{path};
    std::vector<db::Game> games;
    std::vector<db::DownloadTask> tasks;
    // Sum of the row counts of every timed call, printed at the end so each call's result is used.
    size_t checks = 0;

    const auto [oursInstalled, peerInstalled] = medianMs(
        [&] { DbUtil::getInstalledGames(games).found(); checks += games.size(); },
        [&] { checks += peer.installedGames().size(); });
    // games holds the result of the last timed DbUtil call. It must equal a fresh peer read and
    // hold 80,000 rows (4/5 of kRows), or nothing is reported.
    if (games != peer.installedGames() || games.size() != kRows * 4 / 5) {
        std::fprintf(stderr, "getInstalledGames disagrees with the peer\n");
        return 1;
    }
    report("getInstalledGames (80,000 rows)", oursInstalled, peerInstalled);

    // Page 0 and page 5000 (offset 50,000), so the cost of skipping rows shows in the second
    // figure.
    for (int index : {0, 5000}) {
        const auto [ours, theirs] = medianMs([&] { DbUtil::queryPage(index, tasks).found(); checks += tasks.size(); },
                                             [&] { checks += peer.page(index).size(); });
        // As with the games, tasks holds the last timed DbUtil page. It must match the peer's and
        // hold exactly ten records.
        if (tasks != peer.page(index) || tasks.size() != 10) {
            std::fprintf(stderr, "queryPage disagrees with the peer\n");
            return 1;
        }
        const std::string what = "queryPage(" + std::to_string(index) + ")";
        report(what.c_str(), ours, theirs);
    }
    std::printf("(%zu rows read)\n", checks);
    std::filesystem::remove_all(dir);
    return 0;
}
