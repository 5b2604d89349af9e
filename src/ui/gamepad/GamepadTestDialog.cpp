/*
 * Runs the gamepad test dialog. buildForm lays out a pad picture from stacked labels. A Poll job
 * on the shared pool reads the selected XInput slot and, when the input differs from the shared
 * last state, emits buttonPress. onButtonPressed turns that signal into pictures, stick offsets
 * and motor speeds. The last state sits in a file-level global behind its own mutex, so it
 * outlives the dialog and can be read by the GUI thread while the job writes it. The constructor
 * builds the form and records the stick origins before the first redraw and before startThread;
 * the destructor stops the job and waits for it before anything is freed.
 */
#include "ui/gamepad/GamepadTestDialog.h"

#include "app/PoolHandOff.h"
#include "app/ThreadCheck.h"
#include "app/TkTasks.h"
#include "app/TkUtil.h"
#include "platform/CrashHandler.h"
#include "platform/XInput.h"
#include "ui/base/DesktopOpen.h"
#include "ui/base/DialogFrame.h"
#include "web/ServiceUrls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// The four XInput user slots; sizes the button array and bounds every slot loop and the selected
// index.
constexpr int kPads = 4;

// The state last seen of the selected pad: kept from one opening of the dialog to the next.
std::mutex g_stateMutex;
// Zero-initialised as a static, so a first drawing shows nothing pressed; written by the polling
// job and by onGamepadsChanged when the selection resets.
XINPUT_STATE g_lastState;

// Returns a copy taken under the lock, so the GUI thread never draws from a state the job is
// part-way through writing.
XINPUT_STATE lastState()
{
    std::lock_guard lock(g_stateMutex);
    return g_lastState;
}

// Compares the Gamepad fields only, so a new read with identical buttons, triggers and sticks
// emits nothing.
bool sameInput(const XINPUT_GAMEPAD &a, const XINPUT_GAMEPAD &b)
{
    return a.wButtons == b.wButtons && a.bLeftTrigger == b.bLeftTrigger
           && a.bRightTrigger == b.bRightTrigger && a.sThumbLX == b.sThumbLX
           && a.sThumbLY == b.sThumbLY && a.sThumbRX == b.sThumbRX && a.sThumbRY == b.sThumbRY;
}

// Loads a picture from the resources by base name, for example "thumb" from :/gamepad/thumb.png.
QPixmap picture(const QString &name)
{
    return QPixmap(QStringLiteral(":/gamepad/%1.png").arg(name));
}

} // namespace

// The widgets of the dialog, by their object names.
struct GamepadTestDialog::Form
{
    QWidget *wigTitleBar = nullptr;
    QWidget *centralWidget = nullptr;
    QLabel *label = nullptr;
    QLabel *lblGamepadNumber = nullptr;
    QLabel *label_2 = nullptr;
    QCheckBox *chkVibrationTest = nullptr;
    // One checkable button per slot, index i for slot i; the button group uses the same index as
    // its id.
    QPushButton *btnGamepad[kPads] = {};
    QPushButton *btnTutorial = nullptr;
    QWidget *widget_2 = nullptr;
    QLabel *lblUpPressed = nullptr;
    QLabel *lblLeftPressed = nullptr;
    QLabel *lblRightPressed = nullptr;
    QLabel *lblDownPressed = nullptr;
    QLabel *lblBackPressed = nullptr;
    QLabel *lblStartPressed = nullptr;
    QLabel *lblYPressed = nullptr;
    // The two stick labels are moved by onButtonPressed around the positions recorded at
    // construction.
    QLabel *lblThumbRPressed = nullptr;
    QLabel *lblThumbLPressed = nullptr;
    QLabel *lblLBPressed = nullptr;
    QLabel *lblRTPressed = nullptr;
    QLabel *lblRBPressed = nullptr;
    QLabel *lblLTPressed = nullptr;
    QLabel *lblBPressed = nullptr;
    QLabel *lblAPressed = nullptr;
    QLabel *lblXPressed = nullptr;
};

// What the polling job and the dialog share. The job holds its own reference, so nothing it
// touches goes away under it; `owner` is cleared under the lock before the dialog is destroyed.
// A loop that notifies many times and is joined when the dialog goes, which a one-shot
// BackgroundJob does not offer.
struct GamepadTestDialog::Poll
{
    // Set by stopThread; the loop checks it each round, and the 10 ms wait wakes early on it.
    std::atomic<bool> stop{false};
    // The polled slot, written by the GUI thread (clicks, loss of the pad) and read by the job
    // each round without the mutex.
    std::atomic<int> selected{0};
    std::mutex mutex;
    std::condition_variable ended;
    // Cleared under mutex by stopThread; the job emits only while holding mutex and seeing it set,
    // so no emit reaches a destroyed dialog.
    GamepadTestDialog *owner = nullptr;
    // True from the job's start check until its end; stopThread waits on `ended` until it is
    // false.
    bool running = false;
    bool finished = false;

    // Polls until stop. Each round reads the selected slot and replaces the global state when the
    // input changed. It then emits outside g_stateMutex but under mutex, and sleeps up to 10 ms.
    // The two mutexes are never held at once.
    void run()
    {
        // A stack overflow here must still write the crash dump.
        platform::CrashHandler::protectThread();
        {
            std::lock_guard lock(mutex);
            // A job the pool starts only after stopThread has returned ends here without polling,
            // since stopThread did not wait for it.
            if (stop.load()) {
                finished = true;
                ended.notify_all();
                return;
            }
            running = true;
        }
        while (!stop.load()) {
            XINPUT_STATE state;
            // A failing read leaves the last state unchanged and skips the emit; the loop still
            // waits and tries again.
            if (XInputGetState(static_cast<uint32_t>(selected.load()), &state) == XINPUT_SUCCESS) {
                bool changed = false;
                {
                    std::lock_guard lock(g_stateMutex);
                    if (!sameInput(state.Gamepad, g_lastState.Gamepad)) {
                        g_lastState = state;
                        changed = true;
                    }
                }
                if (changed) {
                    std::lock_guard lock(mutex);
                    // The signal is emitted on the pool thread for a receiver on the GUI thread,
                    // so the redraw is queued there rather than run here.
                    if (owner)
                        emit owner->buttonPress();
                }
            }
            std::unique_lock lock(mutex);
            // Sleeps 10 ms between reads, but returns at once when stopThread sets stop and
            // notifies.
            ended.wait_for(lock, std::chrono::milliseconds(10), [this] { return stop.load(); });
        }
        std::lock_guard lock(mutex);
        // Cleared under the lock and notified, which releases the wait in stopThread.
        running = false;
        finished = true;
        ended.notify_all();
    }
};

// Order matters: buildForm comes before anything reads ui, the stick origins are taken before any
// redraw moves the labels, and startThread comes last, so the job emits only once the connections
// exist.
GamepadTestDialog::GamepadTestDialog(QWidget *parent)
    : BaseDialog(parent), ui(std::make_unique<Form>()), m_poll(std::make_shared<Poll>())
{
    buildForm();
    setWindowTitle(tr("手柄测试"));
    initTitleBar(ui->wigTitleBar);

    m_padGroup = new QButtonGroup(this);
    m_padGroup->setExclusive(true);
    for (int i = 0; i < kPads; ++i)
        m_padGroup->addButton(ui->btnGamepad[i], i);

    // The sticks' resting places, taken before onButtonPressed moves the labels; every offset is
    // added to these.
    m_thumbLOrigin = ui->lblThumbLPressed->pos();
    m_thumbROrigin = ui->lblThumbRPressed->pos();

    TkTasks *tasks = TkTasks::instance();
    // Without TkTasks the count shows 0, but the slot buttons are still enabled by querying XInput
    // directly.
    onGamepadsChanged(tasks ? tasks->padCount() : 0);
    // First drawing from the global state, which may be the last one seen in an earlier opening.
    onButtonPressed();

    connect(this, &GamepadTestDialog::buttonPress, this, &GamepadTestDialog::onButtonPressed);
    connect(m_padGroup, &QButtonGroup::idClicked, this, &GamepadTestDialog::onIdClicked);
    connect(ui->chkVibrationTest, &QCheckBox::toggled, this, &GamepadTestDialog::onVibrationToggled);
    if (tasks)
        connect(tasks, &TkTasks::gamepadsChanged, this, &GamepadTestDialog::onGamepadsChanged);
    // Connects on_btnTutorial_clicked through the button's object name set in buildForm.
    QMetaObject::connectSlotsByName(this);

    startThread();
}

GamepadTestDialog::~GamepadTestDialog()
{
    // The job is stopped and waited for first, so it cannot emit while the dialog is being
    // destroyed; the motors follow for a dialog destroyed without done().
    stopThread();
    stopMotors();
}

void GamepadTestDialog::buildForm()
{
    setObjectName(QStringLiteral("GamepadTestDialog"));
    resize(507, 490);
    // DialogFrame supplies the title bar and the central widget the rest is laid into.
    const DialogFrame frame = DialogFrame::build(this, "verticalLayout");
    ui->wigTitleBar = frame.titleBar;
    ui->centralWidget = frame.centralWidget;

    auto *verticalLayout_2 = new QVBoxLayout(ui->centralWidget);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setContentsMargins(16, 16, 16, 16);

    auto *wigTitle = new QWidget(ui->centralWidget);
    wigTitle->setObjectName(QStringLiteral("wigTitle"));
    auto *horizontalLayout = new QHBoxLayout(wigTitle);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    auto *formLayout = new QFormLayout;
    formLayout->setObjectName(QStringLiteral("formLayout"));
    ui->label = new QLabel(wigTitle);
    ui->label->setObjectName(QStringLiteral("label"));
    ui->lblGamepadNumber = new QLabel(QStringLiteral("0"), wigTitle);
    ui->lblGamepadNumber->setObjectName(QStringLiteral("lblGamepadNumber"));
    formLayout->addRow(ui->label, ui->lblGamepadNumber);
    ui->label_2 = new QLabel(wigTitle);
    ui->label_2->setObjectName(QStringLiteral("label_2"));
    ui->chkVibrationTest = new QCheckBox(wigTitle);
    ui->chkVibrationTest->setObjectName(QStringLiteral("chkVibrationTest"));
    // Ticked from the start, so the triggers drive the motors from the first redraw on.
    ui->chkVibrationTest->setChecked(true);
    formLayout->addRow(ui->label_2, ui->chkVibrationTest);
    horizontalLayout->addLayout(formLayout);
    horizontalLayout->addStretch(1);
    for (int i = 0; i < kPads; ++i) {
        auto *b = new QPushButton(wigTitle);
        b->setObjectName(QStringLiteral("btnGamepad%1").arg(i + 1));
        b->setFixedSize(80, 32);
        b->setCheckable(true);
        // Disabled until onGamepadsChanged finds a pad answering in that slot.
        b->setEnabled(false);
        b->setAutoDefault(false);
        ui->btnGamepad[i] = b;
        horizontalLayout->addWidget(b);
    }
    verticalLayout_2->addWidget(wigTitle);

    ui->btnTutorial = new QPushButton(ui->centralWidget);
    ui->btnTutorial->setObjectName(QStringLiteral("btnTutorial"));
    ui->btnTutorial->setAutoDefault(false);
    verticalLayout_2->addWidget(ui->btnTutorial, 0, Qt::AlignRight);

    ui->widget_2 = new QWidget(ui->centralWidget);
    ui->widget_2->setObjectName(QStringLiteral("widget_2"));
    ui->widget_2->setFixedSize(475, 350);
    verticalLayout_2->addWidget(ui->widget_2, 0, Qt::AlignHCenter);

    // The pad picture: labels at fixed places, each later one above the earlier ones.
    auto place = [this](const char *name, int x, int y, int w, int h, const char *pic) {
        auto *l = new QLabel(ui->widget_2);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(x, y, w, h);
        l->setPixmap(picture(QLatin1String(pic)));
        return l;
    };
    // Created first, so the pad background is the bottom of the stack.
    place("label_4", 1, 7, 475, 331, "gamepad_bg");
    place("label_3", 258, 163, 71, 71, "circle");
    place("label_9", 70, 93, 71, 71, "circle");
    ui->lblUpPressed = place("lblUpPressed", 131, 151, 84, 84, "handshank_check_cross_top");
    ui->lblLeftPressed = place("lblLeftPressed", 131, 150, 84, 84, "handshank_check_cross_left");
    ui->lblRightPressed = place("lblRightPressed", 130, 152, 84, 84, "handshank_check_cross_right");
    ui->lblDownPressed = place("lblDownPressed", 131, 152, 84, 84, "handshank_check_cross_down");
    ui->lblBackPressed = place("lblBackPressed", 161, 88, 36, 23, "sb");
    ui->lblStartPressed = place("lblStartPressed", 262, 87, 36, 23, "sb");
    ui->lblYPressed = place("lblYPressed", 330, 80, 43, 43, "abxy");
    ui->lblYPressed->setAlignment(Qt::AlignCenter);
    ui->lblThumbRPressed = place("lblThumbRPressed", 265, 169, 58, 58, "thumb");
    ui->lblThumbLPressed = place("lblThumbLPressed", 76, 99, 58, 58, "thumb");
    ui->lblLBPressed = place("lblLBPressed", 71, 37, 111, 38, "lb");
    ui->lblRTPressed = place("lblRTPressed", 310, 19, 91, 30, "rs");
    ui->lblRBPressed = place("lblRBPressed", 298, 38, 111, 38, "rb");
    ui->lblLTPressed = place("lblLTPressed", 78, 18, 90, 30, "ls");
    ui->lblBPressed = place("lblBPressed", 360, 106, 43, 43, "abxy");
    ui->lblAPressed = place("lblAPressed", 330, 134, 43, 43, "abxy");
    ui->lblXPressed = place("lblXPressed", 300, 106, 43, 43, "abxy");
    // Created last at the D-pad's place, so it is stacked above the four arrow labels.
    place("label_5", 131, 151, 82, 82, "dire_key_bg");

    // Sets the texts here, so the widgets have them before the constructor continues.
    retranslateUi();
}

void GamepadTestDialog::retranslateUi()
{
    setWindowTitle(tr("手柄测试"));
    ui->label->setText(tr("手柄个数："));
    ui->label_2->setText(tr("震动测试"));
    ui->btnGamepad[0]->setText(tr("手柄1"));
    ui->btnGamepad[1]->setText(tr("手柄2"));
    ui->btnGamepad[2]->setText(tr("手柄3"));
    ui->btnGamepad[3]->setText(tr("手柄4"));
    ui->btnTutorial->setText(tr("连接教程"));
}

void GamepadTestDialog::startThread()
{
    // Set before the job exists, so no lock is needed for this write.
    m_poll->owner = this;
    std::shared_ptr<Poll> poll = m_poll;
    // The job captures its own shared_ptr, so the Poll stays alive even if the pool runs the job
    // after the dialog is gone.
    PoolHandOff::start(TkUtil::threadPool(), [poll] { poll->run(); });
}

void GamepadTestDialog::stopThread()
{
    // Clearing owner, setting stop and notifying under one lock means the job either sees owner
    // null or has already finished its emit.
    std::unique_lock lock(m_poll->mutex);
    m_poll->owner = nullptr;
    m_poll->stop.store(true);
    m_poll->ended.notify_all();
    // A job the pool has not started yet ends on its own without touching the dialog.
    m_poll->ended.wait(lock, [this] { return !m_poll->running; });
}

void GamepadTestDialog::stopMotors()
{
    // Called from done() and from the destructor, so the motors are addressed whether the dialog
    // was closed normally or only destroyed.
    for (uint32_t i = 0; i < kPads; ++i) {
        XINPUT_VIBRATION still;
        XInputSetState(i, &still);
    }
}

void GamepadTestDialog::done(int result)
{
    // Motors first, while the dialog still exists; the base class then closes it.
    stopMotors();
    BaseDialog::done(result);
}

int GamepadTestDialog::selectedPad() const
{
    return m_poll->selected.load();
}

void GamepadTestDialog::onButtonPressed()
{
    // Touches widgets, so it must run on the GUI thread; the job reaches it only through the
    // queued buttonPress.
    TK_ASSERT_GUI_THREAD();
    // Works on a copy, so the job may replace the state while this runs.
    const XINPUT_STATE state = lastState();
    const XINPUT_GAMEPAD &pad = state.Gamepad;
    // Each button's label with its mask and its picture names; the D-pad arrows have no released
    // picture.
    const struct
    {
        QLabel *label;
        uint16_t mask;
        const char *released;
        const char *pressed;
    } buttons[] = {
        {ui->lblLeftPressed, XINPUT_GAMEPAD_DPAD_LEFT, "", "left_pressed"},
        {ui->lblUpPressed, XINPUT_GAMEPAD_DPAD_UP, "", "up_pressed"},
        {ui->lblRightPressed, XINPUT_GAMEPAD_DPAD_RIGHT, "", "right_pressed"},
        {ui->lblDownPressed, XINPUT_GAMEPAD_DPAD_DOWN, "", "down_pressed"},
        {ui->lblAPressed, XINPUT_GAMEPAD_A, "abxy", "abxy_pressed"},
        {ui->lblBPressed, XINPUT_GAMEPAD_B, "abxy", "abxy_pressed"},
        {ui->lblXPressed, XINPUT_GAMEPAD_X, "abxy", "abxy_pressed"},
        {ui->lblYPressed, XINPUT_GAMEPAD_Y, "abxy", "abxy_pressed"},
        {ui->lblStartPressed, XINPUT_GAMEPAD_START, "sb", "sb_pressed"},
        {ui->lblBackPressed, XINPUT_GAMEPAD_BACK, "sb", "sb_pressed"},
        {ui->lblLBPressed, XINPUT_GAMEPAD_LEFT_SHOULDER, "lb", "lb_pressed"},
        {ui->lblRBPressed, XINPUT_GAMEPAD_RIGHT_SHOULDER, "rb", "rb_pressed"},
        {ui->lblThumbLPressed, XINPUT_GAMEPAD_LEFT_THUMB, "thumb", "thumb_press"},
        {ui->lblThumbRPressed, XINPUT_GAMEPAD_RIGHT_THUMB, "thumb", "thumb_press"},
    };
    for (const auto &b : buttons) {
        // Example: wButtons with the A bit set picks "abxy_pressed" for lblAPressed.
        const char *name = (pad.wButtons & b.mask) ? b.pressed : b.released;
        // Records the name in use, empty while the label is hidden.
        b.label->setProperty("picture", QString::fromLatin1(name));
        // An empty name hides the label instead of loading a picture.
        if (!*name) {
            b.label->hide();
            continue;
        }
        b.label->setPixmap(picture(QLatin1String(name)));
        b.label->show();
    }
    const struct
    {
        QLabel *label;
        uint8_t value;
        const char *released;
        const char *pressed;
    } triggers[] = {
        {ui->lblLTPressed, pad.bLeftTrigger, "ls", "ls_pressed"},
        {ui->lblRTPressed, pad.bRightTrigger, "rs", "rs_pressed"},
    };
    for (const auto &t : triggers) {
        // Triggers read 0-255 and count as pressed above 100: 101 shows ls_pressed, while 100
        // still shows ls.
        const char *name = t.value > 100 ? t.pressed : t.released;
        t.label->setProperty("picture", QString::fromLatin1(name));
        t.label->setPixmap(picture(QLatin1String(name)));
    }
    // Ten pixels of travel at most; up on the stick is up on the screen.
    auto offset = [](int16_t v) { return static_cast<int32_t>(v) * 10 / 32768; };
    // Example: sThumbLX 32767 gives 327670 / 32768 = 9 pixels right and -32768 gives 10 left; Y is
    // subtracted because screen y grows downwards.
    ui->lblThumbLPressed->move(m_thumbLOrigin.x() + offset(pad.sThumbLX), m_thumbLOrigin.y() - offset(pad.sThumbLY));
    ui->lblThumbRPressed->move(m_thumbROrigin.x() + offset(pad.sThumbRX), m_thumbROrigin.y() - offset(pad.sThumbRY));

    // Only while ticked and shown, so redraws of a hidden dialog never set the motors.
    if (ui->chkVibrationTest->isChecked() && isVisible()) {
        const int selected = m_poll->selected.load();
        for (int i = 0; i < kPads; ++i) {
            XINPUT_VIBRATION v;
            if (i == selected) {
                // Scales the 0-255 trigger to the 16-bit motor speed: 255 gives 65280 and 0 gives
                // 0.
                v.wLeftMotorSpeed = static_cast<uint16_t>(pad.bLeftTrigger * 256);
                v.wRightMotorSpeed = static_cast<uint16_t>(pad.bRightTrigger * 256);
            }
            XInputSetState(static_cast<uint32_t>(i), &v);
        }
    }
}

// Ticking redraws at once, so the motors follow the current triggers without waiting for the next
// change.
void GamepadTestDialog::onVibrationToggled(bool on)
{
    // A vibration the test started must not outlive the tick that allowed it.
    if (!on)
        stopMotors();
    else
        onButtonPressed();
}

void GamepadTestDialog::onGamepadsChanged(int num)
{
    ui->lblGamepadNumber->setText(QString::number(num));
    // Enables each slot that answers a direct XInput read, independently of num.
    for (int i = 0; i < kPads; ++i) {
        XINPUT_STATE state;
        ui->btnGamepad[i]->setEnabled(XInputGetState(static_cast<uint32_t>(i), &state) == XINPUT_SUCCESS);
    }
    int selected = m_poll->selected.load();
    // The selected slot stopped answering: fall back to slot 0 and clear the shared state before
    // redrawing.
    if (!ui->btnGamepad[selected]->isEnabled()) {
        selected = 0;
        m_poll->selected.store(0);
        {
            std::lock_guard lock(g_stateMutex);
            g_lastState = XINPUT_STATE{};
        }
        // The pad that went must not stay drawn with its buttons held.
        onButtonPressed();
    }
    // Checks the selected slot's button; the exclusive group unchecks the others.
    ui->btnGamepad[selected]->setChecked(true);
}

void GamepadTestDialog::onIdClicked(int id)
{
    // Ignores ids outside 0-3, so selectedPad stays a valid index into btnGamepad.
    if (id >= 0 && id < kPads)
        m_poll->selected.store(id);
}

void GamepadTestDialog::on_btnTutorial_clicked()
{
    // Opens the tutorial page under the FAQ address, with the dialog as parent.
    DesktopOpen::webPage(QUrl(QString::fromStdString(FAQ_URL) + QStringLiteral("/content/7_1066_zh.html")), this);
}
