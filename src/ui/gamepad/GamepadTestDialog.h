#pragma once
// The gamepad test: a picture of a pad on which the selected pad's pressed buttons light up,
// its sticks move and its triggers change; the triggers can drive the pad's motors; the number
// of connected pads and the choice among the four user slots. A polling job on the program's
// pool reads the selected pad every 10 ms and notifies the dialog of changes; it is stopped and
// joined before the dialog goes, and the motors are stopped when vibration is unticked or the
// dialog closes. GUI thread (the job only emits buttonPress).
#include "ui/base/BaseDialog.h"

#include <QPoint>

#include <memory>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;

class GamepadTestDialog : public BaseDialog
{
    Q_OBJECT
public:
    explicit GamepadTestDialog(QWidget *parent = nullptr);
    ~GamepadTestDialog() override;

    void retranslateUi() override;
    void done(int result) override;

    // The user slot that is polled and drawn (0-3).
    int selectedPad() const;

signals:
    // The selected pad's state changed; emitted from the polling job.
    void buttonPress();

public slots:
    // Redraws from the last state (and drives the motors when vibration is ticked).
    void onButtonPressed();
    // The number of connected pads changed: shows it and enables the slots that answer.
    void onGamepadsChanged(int num);
    void onIdClicked(int id);
    void on_btnTutorial_clicked();

private slots:
    void onVibrationToggled(bool on);

private:
    struct Form;
    struct Poll;

    void buildForm();
    void startThread();
    void stopThread();
    void stopMotors();

    std::unique_ptr<Form> ui;
    std::shared_ptr<Poll> m_poll;
    QButtonGroup *m_padGroup = nullptr;
    QPoint m_thumbLOrigin;
    QPoint m_thumbROrigin;
};
