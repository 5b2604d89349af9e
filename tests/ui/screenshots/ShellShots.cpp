// The main window's own parts: the left navigation (open and folded) and the user panel.
#include "ShotRegistry.h"
#include "app/Config.h"
#include "shell/LeftNavWidget.h"
#include "shell/UserInfoWidget.h"
#include "ui/UiWait.h"

#include <QHBoxLayout>

using namespace tenrik::shots;

namespace {

const Registrar leftNav("left-nav", [](ShotContext &) {
    Config::instance().LeftNavFolded = false;
    QWidget panel;
    panel.setObjectName("shotBackdrop");
    auto *row = new QHBoxLayout(&panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    auto *open = new LeftNavWidget(&panel);
    auto *folded = new LeftNavWidget(&panel);
    row->addWidget(open);
    row->addWidget(folded);
    row->addStretch();
    panel.resize(420, 560);
    panel.show();
    // The bars take their folding from the settings once the event loop runs.
    tenrik::test::spin(30);
    folded->setFolded(true);
    open->clickItem(LeftNavWidget::ItemMyGame);
    folded->clickItem(LeftNavWidget::ItemDownloadMgr);
    open->onDownloadItemsChanged(3);
    folded->onDownloadItemsChanged(12);
    return grabWidget(panel);
});

const Registrar userPanel("user-panel", [](ShotContext &c) {
    UserInfoWidget panel(c.window);
    panel.showInfo();
    return grabWidget(panel);
});

} // namespace
