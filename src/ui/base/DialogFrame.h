#pragma once
// The frame of a dialog whose form is built in code: a vertical layout without margins holding
// the title-bar host "wigTitleBar" (for BaseDialog::initTitleBar) above "centralWidget", which
// takes the rest. GUI thread.
class QDialog;
class QWidget;

struct DialogFrame
{
    QWidget *titleBar = nullptr;
    QWidget *centralWidget = nullptr;

    // Lays the frame into the dialog (which has no layout yet); the top layout is named
    // layoutName.
    static DialogFrame build(QDialog *dialog, const char *layoutName);
};
