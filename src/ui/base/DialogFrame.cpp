/*
 * Builds the two-part frame in one call and returns the pointers. Both widgets are children of the
 * dialog, which owns them, so the returned struct only borrows them.
 */
#include "ui/base/DialogFrame.h"

#include <QDialog>
#include <QVBoxLayout>

DialogFrame DialogFrame::build(QDialog *dialog, const char *layoutName)
{
    auto *layout = new QVBoxLayout(dialog);
    layout->setObjectName(QLatin1String(layoutName));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    DialogFrame frame;
    frame.titleBar = new QWidget(dialog);
    frame.titleBar->setObjectName(QStringLiteral("wigTitleBar"));
    layout->addWidget(frame.titleBar);
    frame.centralWidget = new QWidget(dialog);
    frame.centralWidget->setObjectName(QStringLiteral("centralWidget"));
    // Stretch 1 against the title bar's 0: all extra height goes to the central widget.
    layout->addWidget(frame.centralWidget, 1);
    return frame;
}
