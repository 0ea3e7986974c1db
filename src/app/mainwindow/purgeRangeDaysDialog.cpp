#include "app/mainwindow/purgeRangeDaysDialog.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

PurgeRangeDaysDialog::PurgeRangeDaysDialog(QDate initialDate, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Purge Range of Days"));
    setModal(true);

    auto *form = new QFormLayout;
    const auto makeEdit = [this, initialDate]() {
        auto *edit = new QDateEdit(initialDate, this);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        return edit;
    };
    m_startEdit = makeEdit();
    m_endEdit = makeEdit();
    form->addRow(tr("Start date:"), m_startEdit);
    form->addRow(tr("End date:"), m_endEdit);

    auto *kinds = new QGroupBox(tr("Data to purge"), this);
    auto *kindLayout = new QVBoxLayout(kinds);
    m_kindGroup = new QButtonGroup(this);
    m_kindGroup->setExclusive(true);
    const QList<QPair<QString, int>> buttons{{tr("CPAP"), 1},     {tr("Oximetry"), 2},         {tr("Sleep Stage"), 3},
                                             {tr("Position"), 5}, {tr("All except Notes"), 0}, {tr("All including Notes"), 4}};
    for (const auto &[text, id] : buttons) {
        auto *button = new QRadioButton(text, kinds);
        m_kindGroup->addButton(button, id);
        kindLayout->addWidget(button);
    }
    m_kindGroup->button(1)->setChecked(true);

    m_errorLabel = new QLabel(this);
    m_errorLabel->setStyleSheet(QStringLiteral("color: red;"));
    m_errorLabel->hide();

    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(box->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &PurgeRangeDaysDialog::onOkClicked);
    connect(box->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(kinds);
    layout->addWidget(m_errorLabel);
    layout->addWidget(box);
}

QDate PurgeRangeDaysDialog::rangeStart() const
{
    return m_startEdit->date();
}

QDate PurgeRangeDaysDialog::rangeEnd() const
{
    return m_endEdit->date();
}

int PurgeRangeDaysDialog::chosenKind() const
{
    return m_kindGroup->checkedId();
}

void PurgeRangeDaysDialog::onOkClicked()
{
    if (rangeEnd() >= rangeStart()) {
        accept();
        return;
    }
    m_errorLabel->setText(tr("End date must be on or after start date."));
    m_errorLabel->show();
}
