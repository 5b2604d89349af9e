#include "ui/widgets/MessageBox2.h"

#include "ui_MessageBox2.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QPushButton>

MessageBox2::MessageBox2(QWidget *parent) : BaseDialog(parent), ui(new Ui::MessageBox)
{
}

MessageBox2::~MessageBox2()
{
    delete ui;
}

void MessageBox2::showEvent(QShowEvent *event)
{
    if (m_firstShow) {
        m_firstShow = false;
        adjustSize();
    }
    BaseDialog::showEvent(event);
}

void MessageBox2::retranslateUi()
{
    // The title and the body are the caller's, already in the language they chose; the
    // body's buttons follow the language by themselves.
}

QMessageBox::StandardButton MessageBox2::showMessageBox(QWidget *parent, const QString &title,
                                                        const QString &text, QMessageBox::Icon icon,
                                                        QMessageBox::StandardButtons buttons,
                                                        QMessageBox::StandardButton defaultButton,
                                                        TextMode mode)
{
    MessageBox2 dialog(parent);
    dialog.ui->setupUi(&dialog);
    dialog.setWindowTitle(title);
    dialog.initTitleBar(dialog.ui->wigTitleBar);

    auto *box = new QMessageBox(icon, title, text, QMessageBox::NoButton, &dialog,
                                Qt::MSWindowsFixedSizeDialogHint);
    auto *buttonBox = box->findChild<QDialogButtonBox *>();
    if (mode == Copyable) {
        // A path may hold "<" or "&": never read as markup.
        box->setTextFormat(Qt::PlainText);
        box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }

    for (quint64 value = QMessageBox::Ok; value <= QMessageBox::RestoreDefaults; value <<= 1) {
        const auto sb = static_cast<QMessageBox::StandardButton>(value);
        if (!(buttons & sb) && sb != defaultButton)
            continue;
        QPushButton *button = box->addButton(sb);
        if (!button)
            continue;
        button->setAutoDefault(false);
        if (box->defaultButton())
            continue;
        const bool isDefault = defaultButton != QMessageBox::NoButton
                                   ? defaultButton == sb
                                   : (buttonBox && buttonBox->buttonRole(button) == QDialogButtonBox::AcceptRole);
        if (isDefault)
            box->setDefaultButton(button);
    }

    QObject::connect(box, &QMessageBox::buttonClicked, &dialog, &QDialog::accept);
    // The body finishes by itself on an Escape that selects no button; the frame must not stay
    // open around an empty body then.
    QObject::connect(box, &QMessageBox::finished, &dialog, [&dialog] {
        if (dialog.isVisible())
            dialog.reject();
    });

    dialog.ui->centralWidget->layout()->addWidget(box);
    // Keys go to the body first, as in a standalone message box.
    if (box->defaultButton())
        box->defaultButton()->setFocus();
    else
        box->setFocus();
    dialog.exec();
    return box->standardButton(box->clickedButton());
}
