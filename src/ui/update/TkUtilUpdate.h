#pragma once
// The update check of TkUtil (see app/TkUtil.h): the update service's newest version against
// the program's, and the offer of a newer one in the update dialog. GUI thread.
#include <functional>

class QWidget;

namespace apifox {
struct UpdateInfo;
}

namespace TkUtil {

// Asks the update service for the newest version (waiting without blocking the window) and
// offers a newer one in the update dialog; an automatic check (manual false) passes over the
// version in SkipVersion. Failures and "already the newest" are toasts over the parent. True
// only when the update dialog was shown and accepted.
bool needUpdate(bool manual, QWidget *parent);

// Runs the update dialog modally for a reply and answers its result code; installed by the
// program once the dialog exists. Without one a newer version is only logged.
using UpdateDialogRunner = std::function<int(const apifox::UpdateInfo &, QWidget *)>;
void setUpdateDialogRunner(UpdateDialogRunner runner);

} // namespace TkUtil
