#pragma once
// Shown before a game is downloaded: the game's icon (through the image cache), name and size,
// who shared the file and which source found it, a link to the disclaimer in the user's
// language, and Download / Cancel. exec answers Accepted for Download. Runs modally on the
// stack of its caller. GUI thread.
#include "db/Game.h"
#include "ui/base/BaseDialog.h"
#include "records/DownloadUrl.h"

class Ui_SourceDialog;

class SourceDialog : public BaseDialog
{
    Q_OBJECT
public:
    SourceDialog(const apifox::DownloadUrl &sources, const db::Game &game, QWidget *parent = nullptr);
    ~SourceDialog() override;

    void retranslateUi() override;

    // The disclaimer page for a language setting (2 English, anything else Chinese).
    static QString disclaimerUrl(int lang);
    // The sharer's and the source's names as shown, from the reply's texts.
    static QString sharerText(const std::string &shareName);
    static QString sourceText(const std::string &address);

private slots:
    void on_btnStatement_clicked();

private:
    void applyTexts();

    Ui_SourceDialog *ui;
    apifox::SourceData m_source;
    db::Game m_game;
};
