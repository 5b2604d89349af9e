#pragma once
// What the settings dialog's emulator and module rows share: the raised card that holds a
// row's content, its install-state label and the telling of a failed download. GUI thread.
#include <functional>

class ProgressButton;
class QFrame;
class QLabel;
class QString;
class QVBoxLayout;
class QWidget;

namespace RowCard {

// The row's "verticalLayout_2" (no spacing, margins 8, 0, 8, 0) holding "frmCard", a raised
// styled panel; `inner` receives the card's own "verticalLayout" (no margins).
QFrame *build(QWidget *row, QVBoxLayout *&inner);
// "已安装" in green or "未安装" in grey, in the caller's translation.
void showInstalled(QLabel *label, bool installed, const QString &installedText, const QString &notInstalledText);
// A failed download of the row's button is told in an error toast over the row's window (the
// main window's own toast would be hidden behind the settings dialog); `text` words it from the
// reason, in the row's translation at the time of the failure.
void tellFailures(ProgressButton *button, QWidget *row, std::function<QString(const QString &reason)> text);

} // namespace RowCard
