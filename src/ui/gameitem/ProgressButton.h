#pragma once
// The get/launch button of every game tile, the details dialog, the emulator and module rows and
// the update dialog. Unbound (task id 0) it shows its owner's caption ("获取" or "启动") and
// leaves a click to the owner. Bound to a task of the download queue it follows the queue's
// status signals (caption and progress fill) and turns a click into pause, resume or removal;
// clickHandled tells the owner which. A status signal for the button's target (target id and
// item type) of a task still in the queue binds it, so every button that stands for one game,
// emulator or module shows the same download; an announcement that arrives after its task left
// the queue binds nothing. GUI thread.
#include "download/DownloadInfo.h"
#include "ui/widgets/QProgressButton.h"

#include <cstdint>
#include <memory>

struct DownloadTask;

class ProgressButton : public QProgressButton
{
    Q_OBJECT
public:
    explicit ProgressButton(QWidget *parent = nullptr);

    // What a click on an unbound button means, as its face shows it; the get and launch flows
    // decide by this, not by the caption's text (translations differ between contexts).
    enum class Face
    {
        None,   // a caption of the owner's own ("更新"), or nothing yet
        Get,    // "获取"
        Launch, // "启动"
        Task,   // following a task: ready, progress, paused, unpacking, installing
    };
    Face face() const { return m_face; }

    // What a click did.
    enum class Click
    {
        Unbound,   // nothing: the button follows no task (the owner's get, launch, update, install)
        Paused,    // paused the task
        Resumed,   // resumed the task
        TakenBack, // removed the waiting task; the button is unbound now
        Ignored,   // a bound button in a state a click does not change (unpacking, installing)
    };
    // Shows "启动" (launch) or "获取" (get) on an unbound button.
    void showGameAction(bool launch);
    // The captions shown when a task finishes (in place of "启动") and when it fails or is
    // removed (in place of "获取"), for owners whose subject is no game.
    void setCaptions(const QString &finished, const QString &idle);

    // Binds the button to the task (its first item becomes the button's target) and queues it;
    // true when the queue took it. A null task, a task without items or an already bound
    // button: logged, nothing queued. A task the queue refuses (its id is queued) leaves the
    // button unbound.
    bool start(std::shared_ptr<DownloadTask> task);

    // The bound task; 0 when unbound.
    uint64_t taskId = 0;
    // What the button stands for: a game id, emulator row id, module id or the update item.
    int32_t targetId = 0;
    // TaskItemType of the target: 1 game, 2 emulator, 3 update, 4 module.
    int32_t itemType = 0;

signals:
    // Every click, once the button has acted on it, with what it did; owners act on this rather
    // than on clicked, whose order among slots says nothing.
    void clickHandled(ProgressButton::Click what);
    // The bound task failed, with the reason the queue gives; owners that stand apart from the
    // main window (the settings rows) tell the player over their own window.
    void taskFailed(const QString &reason);

public slots:
    void onTaskStatusChanged(DownloadInfo info);
    void onClicked();

private:
    // Whether the queue holds the task with the id, not being removed.
    static bool bindable(int64_t id);

    QString m_launchText;
    QString m_getText;
    Face m_face = Face::None;
};
