#pragma once
// The problem report: a description of at most 200 characters, up to three screenshots (5 MiB
// each at most), optional mobile and QQ numbers, and, without asking, the zipped tail of the
// program's log. Sending uploads the log archive and the screenshots, then posts the report; it
// runs on the program's pool while the dialog waits under a spinner, so the window keeps
// painting. A refused or failed step keeps the dialog open with everything entered.
// GUI thread.
#include "ui/base/BaseDialog.h"

#include <QStringList>

#include <functional>
#include <memory>

class QLabel;

class FeedbackDialog : public BaseDialog
{
    Q_OBJECT
public:
    static constexpr int kDescLimit = 200;
    static constexpr int kMaxAttachments = 3;
    static constexpr qint64 kMaxPictureBytes = 5242880;

    explicit FeedbackDialog(QWidget *parent = nullptr);
    ~FeedbackDialog() override;

    void retranslateUi() override;

    // The attached screenshots, in slot order.
    const QStringList &attachments() const { return m_attachments; }

    // Asks the user for pictures; QFileDialog by default (a seam for tests).
    std::function<QStringList(QWidget *parent, const QString &caption, const QString &filter)> pickFiles;

public slots:
    void on_edtDesc_textChanged();
    void on_btnOk_clicked();
    void onItemRemoved(QLabel *lbl, int index);
    void onItemAdded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Form;
    void buildForm();
    void showAttachments();

    std::unique_ptr<Form> ui;
    QStringList m_attachments;
    bool m_sending = false;
};
