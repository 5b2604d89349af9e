#pragma once
// The browse page ("分类"): the catalogue 40 games a page as a grid of tiles, filtered by
// category, language, order and platform and by a keyword, with the catalogue's name
// suggestions 400 ms after the last keystroke and the last five keywords on Backspace in the
// empty field. The category and language choices come from the start-up task (initData on a
// pool thread, then the queued httpSuccessful). Adopted by the main window's page stack; the
// main window clears firstShow and calls on_btnReset_clicked (which searches) on its first visit.
// initData: the start-up task's pool thread; everything else: GUI thread.
#include "records/GameList.h"

#include <QWidget>

#include <memory>
#include <mutex>
#include <string>

class QComboBox;
class QCompleter;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStringListModel;
class QTimer;
class QtPagination;

class ClassifyWidget : public QWidget
{
    Q_OBJECT
public:
    ClassifyWidget();
    ~ClassifyWidget() override;

    // Fetches the filter groups (waiting on the calling pool thread), keeps them and emits
    // httpSuccessful; 1 on success, else the request's code with its message in msg.
    int initData(std::shared_ptr<std::string> msg);

    // True until the main window's first visit to the page.
    bool firstShow = true;

signals:
    void httpSuccessful();

public slots:
    void on_btnSearch_clicked();
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Every filter and the keyword back to their first state, then one search of page 1.
    void on_btnReset_clicked();
    // One page (from 1) with the current filters and keyword.
    void search(int page);
    void onHttpSuccessful();
    void on_edtKeyword_textChanged(const QString &text);
    void onTimeout();
    void onCompleterActivated(const QString &text);

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Form;
    void buildForm();
    void retranslateUi();
    void showGames(const apifox::GameList &list);
    void onPageChanged(int page);
    // Ends the suggestions for what was typed so far: the pending request, any on its way and
    // the popup.
    void dropSuggestions();

    Form *ui;
    int m_lastPage = -1;
    // Written by initData on its pool thread, read on the GUI thread after httpSuccessful.
    std::mutex m_classifyMutex;
    std::unique_ptr<apifox::GameList> m_classifyData;
    QStringListModel *m_suggestions;
    QCompleter *m_completer;
    QTimer *m_keywordTimer;
    // Only the newest search shows its result (a search started while another waits wins).
    int m_searchSerial = 0;
    // Suggestions show only for the newest request, and none after a search.
    int m_suggestionSerial = 0;
};
