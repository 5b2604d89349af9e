#pragma once
// The main road: a click on a game's get/launch button becomes a queued download of the game
// (after the user accepted its download source) or a running game; a launch that lacks the
// platform's emulator or a runtime module fetches those instead. Tiles and the details dialog
// reach launchOrDownload, download rows onLaunchGame, through the screens' entry points that
// install() fills. Every dialog and overlay opens over the given parent (the main window).
// GUI thread; only the launch itself runs on the program's pool, while the caller waits in a
// local event loop that the launch ends through the GUI thread.
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class ProgressButton;
class QWidget;

namespace db {
struct Game;
}

class GameFlows
{
public:
    GameFlows() = delete;

    // Makes these the screens' get and launch entry points, with the main window as parent.
    static void install();

    // Gets or launches as the button shows: get on an unbound button offering "获取", launch on
    // one offering "启动", nothing otherwise (it follows a download).
    static void launchOrDownload(const db::Game &game, ProgressButton *button);
    // Stores the game, asks for its download sources, shows them, and on acceptance binds the
    // button to a new task and queues it.
    static void downloadGame(QWidget *parent, const db::Game &game, ProgressButton *button);
    // Launches the game, or fetches the emulator or modules it lacks first. button may be null.
    static void onLaunchGame(QWidget *parent, const db::Game &game, ProgressButton *button);
    // Queues the emulator package of the game's platform with its missing modules (unless it is
    // being fetched already). button may be null: the task is queued directly.
    static void downloadEmulator(const db::Game &game, ProgressButton *button);

    // A task's icon: a resource path (":/...") as it is, any other text behind the image host.
    static std::wstring taskIcon(const std::string &icon);
    // The disc chooser's entries: "盘 %1" with the last "_"-separated piece of each base name.
    static QStringList discNames(const std::vector<std::wstring> &paths);

    // What runs on the pool for a launch (EmulatorUtil::launchGame); a test seam. An empty
    // function restores the real one.
    using Launcher = std::function<void(const db::Game &game, const std::wstring &romPath)>;
    static void setLauncher(Launcher launcher);
};
