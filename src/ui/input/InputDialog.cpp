/*
 * Builds its form from the generated Ui_InputDialog. It adds a line edit or a list to the form's
 * layout only when a mode asks for one; each is made at most once and then reused. getText builds
 * a dialog on its own stack, runs it modally and reads the edit before the dialog goes away.
 */
#include "ui/input/InputDialog.h"

#include "ui_InputDialog.h"

#include <QLineEdit>
#include <QListWidget>

InputDialog::InputDialog(const QString &title, QWidget *parent) : BaseDialog(parent), ui(new Ui_InputDialog)
{
    ui->setupUi(this);
    setWindowTitle(title.isEmpty() ? tr("提示") : title);
    initTitleBar(ui->wigTitleBar);
}

InputDialog::~InputDialog()
{
    delete ui;
}

QString InputDialog::getText(QWidget *parent, const QString &title, const QString &label, const QString &text)
{
    InputDialog dialog(title, parent);
    dialog.setLabelText(label);
    // A fresh dialog has no edit yet; the check keeps the layout from ever holding two.
    if (!dialog.m_lineEdit) {
        dialog.m_lineEdit = new QLineEdit(&dialog);
        dialog.m_lineEdit->setObjectName("edtInput");
        dialog.ui->layout->addWidget(dialog.m_lineEdit, 1);
    }
    dialog.m_lineEdit->setText(text);
    dialog.m_lineEdit->setFocus();
    // All the proposed text is selected, so the first key typed replaces it instead of adding to
    // it.
    dialog.m_lineEdit->selectAll();
    dialog.m_lineEdit->setEchoMode(QLineEdit::Normal);
    if (dialog.exec() == QDialog::Accepted)
        return dialog.m_lineEdit->text();
    return QString();
}

void InputDialog::setLabelText(const QString &text)
{
    ui->lblTip->setText(text);
}

void InputDialog::setItems(const QStringList &items)
{
    if (!m_listWidget) {
        m_listWidget = new QListWidget(this);
        m_listWidget->setObjectName("lstInput");
        ui->layout->addWidget(m_listWidget, 1);
    } else {
        // A second call replaces the entries in the existing list instead of stacking a second
        // list under it.
        m_listWidget->clear();
    }
    m_listWidget->addItems(items);
    m_listWidget->setCurrentRow(0);
}

int InputDialog::currentRow() const
{
    return m_listWidget ? m_listWidget->currentRow() : -1;
}

void InputDialog::showEvent(QShowEvent *event)
{
    if (m_firstShow) {
        // The size is fitted only at the first show, when the widgets of the chosen mode are
        // already in the layout; later shows keep whatever size the dialog has.
        adjustSize();
        m_firstShow = false;
    }
    BaseDialog::showEvent(event);
}
