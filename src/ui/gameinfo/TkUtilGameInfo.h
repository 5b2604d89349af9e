#pragma once
// The game-information display of TkUtil (see app/TkUtil.h): fetches one game's catalogue record
// behind a spinner and shows it in the details dialog. Tiles, the featured page's banners and
// the main window's game-id shortcut call it. GUI thread.
#include <cstdint>

class QWidget;

namespace TkUtil {

// Waits for the record without blocking the window (the spinner covers the parent), then runs
// the details dialog modally over the parent; a failed request is an error toast. Returns when
// the dialog is closed, or at once when the parent went away during the wait.
void showGameInfo(uint64_t gameId, QWidget *parent);

} // namespace TkUtil
