#pragma once
// The get and launch flows as the game screens reach them. The flows belong to the main window
// (it owns the dialogs and overlays they open), which sits above the screens; it installs them
// here at construction, and tiles, the details dialog and download rows call them through these
// entry points. Without an installed flow a call is logged and does nothing. GUI thread.
#include <functional>

namespace db {
struct Game;
}
class ProgressButton;

class GameActions
{
public:
    GameActions() = delete;

    // Gets or launches the game according to the button's caption (MainWindow::launchOrDownload).
    using LaunchOrDownload = std::function<void(const db::Game &game, ProgressButton *button)>;
    // Launches a downloaded game, fetching what it lacks first (MainWindow::onLaunchGame with
    // the main window as parent and no button).
    using LaunchGame = std::function<void(const db::Game &game)>;

    static void setLaunchOrDownload(LaunchOrDownload flow);
    static void setLaunchGame(LaunchGame flow);

    static void launchOrDownload(const db::Game &game, ProgressButton *button);
    static void launchGame(const db::Game &game);
};
