#include "dialogs/sqlEditor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

const QString kEditableStyle = QStringLiteral("QPlainTextEdit { background-color: white; color: black; }");
const QString kReadOnlyStyle = QStringLiteral("QPlainTextEdit { background-color: #f0f0f0; color: black; }");

} // namespace

SQLEditor::SQLEditor(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SQLEditor"));
    resize(700, 500);
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setWordWrap(true);
    verticalLayout->addWidget(m_label);
    m_queryEdit = new QPlainTextEdit(this);
    m_queryEdit->setObjectName(QStringLiteral("queryEdit"));
    QFont font(QStringLiteral("Courier New"));
    font.setPointSize(10);
    m_queryEdit->setFont(font);
    m_queryEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    verticalLayout->addWidget(m_queryEdit);
    m_helpLabel = new QLabel(this);
    m_helpLabel->setObjectName(QStringLiteral("helpLabel"));
    m_helpLabel->setWordWrap(true);
    m_helpLabel->setStyleSheet(QStringLiteral("color: #666; font-size: 9pt;"));
    verticalLayout->addWidget(m_helpLabel);
    auto *horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_okButton = new QPushButton(this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setDefault(true);
    horizontalLayout->addWidget(m_okButton);
    m_cancelButton = new QPushButton(this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    horizontalLayout->addWidget(m_cancelButton);
    verticalLayout->addLayout(horizontalLayout);
    retranslateUi();
    QMetaObject::connectSlotsByName(this);

    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_queryEdit->setStyleSheet(kEditableStyle);
}

SQLEditor::~SQLEditor() = default;

void SQLEditor::retranslateUi()
{
    setWindowTitle(tr("Edit SQL Query"));
    m_label->setText(tr("Edit the SQL query below. The query will be executed against the Quilm database.\n"
                        "Available Macros: #PROFILE_ID, #START_DATE, #END_DATE"));
    m_helpLabel->setText(tr("Note: Be careful when modifying queries. Invalid SQL will cause the export to fail.\n"
                            "Common tables: daily_summaries, session_summaries, sessions, machines, session_settings, "
                            "channels"));
    m_okButton->setText(tr("OK"));
    m_cancelButton->setText(tr("Cancel"));
}

void SQLEditor::setQuery(const QString &query)
{
    m_queryEdit->setPlainText(query);
}

QString SQLEditor::query() const
{
    return m_queryEdit->toPlainText();
}

void SQLEditor::setReadOnly(bool readOnly)
{
    m_queryEdit->setReadOnly(readOnly);
    m_queryEdit->setStyleSheet(readOnly ? kReadOnlyStyle : kEditableStyle);
    m_okButton->setText(readOnly ? tr("Close") : tr("OK"));
    m_cancelButton->setVisible(!readOnly);
}

void SQLEditor::on_okButton_clicked()
{
    accept();
}

void SQLEditor::on_cancelButton_clicked()
{
    reject();
}
