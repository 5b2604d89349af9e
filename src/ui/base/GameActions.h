#pragma once
// The get and launch entry points of the main window, reached by the screens beneath it: game
// tiles and the game details dialog call launchOrDownload when their button has no bound task,
// the download row's run button calls launchGame. The shell installs the two functions when it
// builds its window; until then (and in programs without the shell) a call is logged and does
// nothing. GUI thread.
#include <functional>

class ProgressButton;
class QWidget;

namespace db {
struct Game;
}

class GameActions
{
public:
    GameActions() = delete;

    // Gets or launches the game, as the button's state says.
    using LaunchOrDownload = std::function<void(const db::Game &game, ProgressButton *button)>;
    // Launches the game, or fetches the emulator or modules it lacks; button may be null.
    using LaunchGame = std::function<void(QWidget *parent, const db::Game &game, ProgressButton *button)>;

    // Installs both entry points; empty functions remove them.
    static void install(LaunchOrDownload launchOrDownload, LaunchGame launchGame);

    static void launchOrDownload(const db::Game &game, ProgressButton *button);
    static void launchGame(QWidget *parent, const db::Game &game, ProgressButton *button);
};
