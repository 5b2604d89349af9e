#pragma once
// What the settings dialog's emulator and module rows share: the raised card that holds a
// row's content, and its install-state label. GUI thread.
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

} // namespace RowCard
