#include "dialogs/reportVarietyEditor.h"

#include "DormLib/common/messageBox.h"
#include "DormLib/common/prompts.h"
#include "DormLib/database/profileRepository.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/userInfo.h"
#include "DormLib/reports/reportContentsRepository.h"
#include "DormLib/reports/reportRepository.h"
#include "DormLib/reports/reportRunner.h"
#include "dialogs/inputChoice.h"
#include "dialogs/reportProgress.h"
#include "dialogs/preferencesDialogFormWidgets.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const int kTestRows = 10;

// A named push button with an icon from the resources.
QPushButton *button(QWidget *parent, const char *name, const QString &text, const char *icon)
{
    return prefform::named(new QPushButton(QIcon(QString::fromLatin1(icon)), text, parent), name);
}

QLineEdit *lineEdit(QWidget *parent, const char *name, const QString &placeholder)
{
    auto *result = new QLineEdit(parent);
    result->setObjectName(QString::fromLatin1(name));
    result->setPlaceholderText(placeholder);
    return result;
}

} // namespace

ReportVarietyEditor::ReportVarietyEditor(qint64 sourceVarietyId, QWidget *parent)
    : QDialog(parent), m_sourceVarietyId(sourceVarietyId)
{
    buildForm();
    setWindowTitle(tr("Report Variety Editor"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    if (m_sourceVarietyId != 0) {
        loadForCopy();
        setWindowTitle(tr("Copy Report Variety"));
    } else {
        setWindowTitle(tr("New Report Variety"));
        for (const ReportRecord &report : ReportRepository().findAllOrdered()) {
            if (!report.is_system) {
                m_reportNameEdit->setText(report.name);
                break;
            }
        }
    }
    updateSaveButton();
}

ReportVarietyEditor::~ReportVarietyEditor() = default;

void ReportVarietyEditor::buildForm()
{
    setObjectName(QStringLiteral("ReportVarietyEditor"));
    resize(700, 600);
    auto *verticalLayout = new QVBoxLayout(this);
    m_infoLabel = new QLabel(this);
    m_infoLabel->setObjectName(QStringLiteral("infoLabel"));
    m_infoLabel->setWordWrap(true);
    verticalLayout->addWidget(m_infoLabel);

    auto *formLayout = new QFormLayout;
    auto *reportLayout = new QHBoxLayout;
    m_reportNameEdit = lineEdit(this, "reportNameEdit", tr("Enter report name (new or existing)"));
    QPushButton *select = button(this, "selectReportButton", tr("Select..."), "");
    select->setToolTip(tr("Select from existing custom reports"));
    reportLayout->addWidget(m_reportNameEdit);
    reportLayout->addWidget(select);
    formLayout->addRow(tr("Target Report:"), reportLayout);
    m_varietyNameEdit = lineEdit(this, "varietyNameEdit", tr("e.g., Days, Weeks, Monthly Summary"));
    m_varietyNameEdit->setMaxLength(50);
    formLayout->addRow(tr("Variety Name:"), m_varietyNameEdit);
    m_descriptionEdit = lineEdit(this, "descriptionEdit", tr("Optional description"));
    formLayout->addRow(tr("Description:"), m_descriptionEdit);
    verticalLayout->addLayout(formLayout);

    auto *queryGroupBox = new QGroupBox(tr("SQL Query"), this);
    auto *queryLayout = new QVBoxLayout(queryGroupBox);
    m_queryEdit = new QPlainTextEdit(queryGroupBox);
    m_queryEdit->setObjectName(QStringLiteral("queryEdit"));
    QFont font(QStringLiteral("Courier New"));
    font.setPointSize(9);
    m_queryEdit->setFont(font);
    m_queryEdit->setPlaceholderText(tr("Enter SQL query with macros:\n#PROFILE_ID - Current profile ID\n"
                                       "#START_DATE - Report start date\n#END_DATE - Report end date"));
    queryLayout->addWidget(m_queryEdit);
    auto *macroHelp = new QLabel(tr("Available Macros: #PROFILE_ID, #START_DATE, #END_DATE"), queryGroupBox);
    macroHelp->setWordWrap(true);
    QFont small = macroHelp->font();
    small.setPointSize(8);
    small.setItalic(true);
    macroHelp->setFont(small);
    queryLayout->addWidget(macroHelp);
    verticalLayout->addWidget(queryGroupBox);

    auto *buttonBoxLayout = new QHBoxLayout;
    QPushButton *test = button(this, "testQueryButton", tr("Test Query"), ":/icons/play.png");
    test->setToolTip(tr("Test query with sample data (last 30 days)"));
    m_saveButton = button(this, "saveButton", tr("Save"), ":/icons/save.png");
    m_saveButton->setDefault(true);
    buttonBoxLayout->addWidget(test);
    buttonBoxLayout->addStretch();
    buttonBoxLayout->addWidget(m_saveButton);
    buttonBoxLayout->addWidget(button(this, "cancelButton", tr("Cancel"), ":/icons/cancel.png"));
    verticalLayout->addLayout(buttonBoxLayout);
    QMetaObject::connectSlotsByName(this);
}

void ReportVarietyEditor::loadForCopy()
{
    const ReportContentRecord source = ReportContentsRepository().findById(m_sourceVarietyId);
    if (source.id == 0) {
        messageBoxWarning(this, tr("Load Variety"), tr("Could not load source variety."), QMessageBox::Ok,
                          QMessageBox::Ok);
        return;
    }
    const ReportRecord report = ReportRepository().findById(source.report_id);
    m_reportNameEdit->setText(report.name + tr(" (Copy)"));
    m_varietyNameEdit->setText(source.variety);
    m_descriptionEdit->setText(source.description);
    m_queryEdit->setPlainText(source.query);
    m_infoLabel->setText(tr("Copying variety '%1' from report '%2'").arg(source.variety, report.name));
    m_infoLabel->setStyleSheet(QStringLiteral("QLabel { color: blue; font-style: italic; }"));
}

void ReportVarietyEditor::updateSaveButton()
{
    m_saveButton->setEnabled(!m_reportNameEdit->text().trimmed().isEmpty()
                             && !m_varietyNameEdit->text().trimmed().isEmpty()
                             && !m_queryEdit->toPlainText().trimmed().isEmpty());
}

void ReportVarietyEditor::on_reportNameEdit_textChanged(const QString &)
{
    updateSaveButton();
}

void ReportVarietyEditor::on_varietyNameEdit_textChanged(const QString &)
{
    updateSaveButton();
}

void ReportVarietyEditor::on_queryEdit_textChanged()
{
    updateSaveButton();
}

void ReportVarietyEditor::on_selectReportButton_clicked()
{
    QStringList names;
    for (const ReportRecord &report : ReportRepository().findAllOrdered()) {
        if (!report.is_system)
            names << report.name;
    }
    if (names.isEmpty()) {
        messageBoxInformation(this, tr("Select Report"),
                              tr("No custom reports available.\nEnter a new report name to create one."), QMessageBox::Ok,
                              QMessageBox::Ok);
        return;
    }
    bool ok = false;
    const QString chosen = itemChoice(this, tr("Select Report"), tr("Select target report:"), names, ok);
    if (ok && !chosen.isEmpty())
        m_reportNameEdit->setText(chosen);
}

void ReportVarietyEditor::refuse(const QString &text, QWidget *focus)
{
    messageBoxWarning(this, tr("Validation"), text, QMessageBox::Ok, QMessageBox::Ok);
    focus->setFocus();
}

bool ReportVarietyEditor::validateQuery()
{
    const QString query = m_queryEdit->toPlainText().trimmed();
    if (query.isEmpty()) {
        refuse(tr("SQL query cannot be empty."), m_queryEdit);
        return false;
    }
    if (!query.contains(QLatin1String("#PROFILE_ID")) || !query.contains(QLatin1String("#START_DATE"))
        || !query.contains(QLatin1String("#END_DATE"))) {
        if (messageBoxQuestion(this, tr("Validation"),
                               tr("Query does not contain all required macros:\n\n#PROFILE_ID, #START_DATE, #END_DATE\n\n"
                                  "The query may not work correctly.\n\nContinue anyway?"),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            != QMessageBox::Yes) {
            m_queryEdit->setFocus();
            return false;
        }
    }
    return true;
}

void ReportVarietyEditor::on_testQueryButton_clicked()
{
    if (!validateQuery())
        return;
    const ProfileRecord profile =
        p_profile ? ProfileRepository().findByUsername(p_profile->user->userName()) : ProfileRecord();
    if (profile.id == 0) {
        messageBoxWarning(this, tr("Test Query"), tr("Could not find profile in database."), QMessageBox::Ok,
                          QMessageBox::Ok);
        return;
    }
    ReportParameters parameters;
    parameters.profileId = profile.id;
    parameters.endDate = p_profile->lastDay(MT_UNKNOWN);
    parameters.startDate = parameters.endDate.addDays(-30);
    // The query runs as reports do: reading only, with the macros bound.
    QStringList columns;
    QList<QStringList> rows;
    QString error;
    const QString sql = m_queryEdit->toPlainText();
    if (!ReportProgress::run(this, tr("Running the query..."), [&](const ReportLimits &limits) {
            return ReportRunner::preview(sql, parameters, kTestRows, columns, rows, error, limits);
        })) {
        messageBoxCritical(this, tr("Test Query"),
                           tr("Query failed:\n\n%1\n\nSQL Error:\n%2")
                               .arg(ReportRunner::substituteMacros(m_queryEdit->toPlainText(), parameters),
                                    error.section(QLatin1Char('\n'), 1)),
                           QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    if (rows.isEmpty()) {
        messageBoxInformation(this, tr("Test Query"),
                              tr("Query executed successfully.\n\nNo results returned (this may be normal if no data "
                                 "exists for the date range)."),
                              QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    showTestResults(columns, rows);
}

void ReportVarietyEditor::showTestResults(const QStringList &columns, const QList<QStringList> &rows)
{
    QString details = tr("Query Test Results\n") + tr("(Showing first %1 rows)\n\n").arg(rows.size());
    details += columns.join(QStringLiteral(" | ")) + QLatin1Char('\n');
    details += QString(int(columns.size()) * 15, QLatin1Char('-')) + QLatin1Char('\n');
    for (const QStringList &row : rows)
        details += row.join(QStringLiteral(" | ")) + QLatin1Char('\n');
    if (!Prompts::isInteractive()) {
        Prompts::logUnanswered(QtInfoMsg, tr("Test Query Results"), details, QStringLiteral("OK"));
        return;
    }
    QMessageBox box(QMessageBox::Information, tr("Test Query Results"), tr("Query executed successfully!"),
                    QMessageBox::Ok, this);
    box.setDetailedText(details);
    box.exec();
}

bool ReportVarietyEditor::validateInput()
{
    const QString reportName = m_reportNameEdit->text().trimmed();
    const QString varietyName = m_varietyNameEdit->text().trimmed();
    if (reportName.isEmpty()) {
        refuse(tr("Report name cannot be empty."), m_reportNameEdit);
        return false;
    }
    if (varietyName.isEmpty()) {
        refuse(tr("Variety name cannot be empty."), m_varietyNameEdit);
        return false;
    }
    if (reportName.size() > 100) {
        refuse(tr("Report name too long (maximum 100 characters)."), m_reportNameEdit);
        return false;
    }
    if (varietyName.size() > 50) {
        refuse(tr("Variety name too long (maximum 50 characters)."), m_varietyNameEdit);
        return false;
    }
    const ReportRecord report = ReportRepository().findByName(reportName);
    if (report.id != 0) {
        for (const ReportContentRecord &content : ReportContentsRepository().findByReportIdOrdered(report.id)) {
            if (content.variety.toLower() == varietyName.toLower()) {
                refuse(tr("A variety named '%1' already exists in report '%2'.\n\nPlease choose a different variety name.")
                           .arg(varietyName, reportName),
                       m_varietyNameEdit);
                return false;
            }
        }
    }
    return true;
}

qint64 ReportVarietyEditor::getOrCreateTargetReport(const QString &name)
{
    ReportRepository repository;
    const ReportRecord found = repository.findByName(name);
    if (found.id != 0) {
        if (found.is_system) {
            messageBoxWarning(this, tr("Save Variety"),
                              tr("Cannot add varieties to system report '%1'.\n\nPlease choose a different report name.")
                                  .arg(name),
                              QMessageBox::Ok, QMessageBox::Ok);
            return 0;
        }
        return found.id;
    }
    if (messageBoxQuestion(this, tr("Create Report"), tr("Report '%1' does not exist.\n\nCreate it?").arg(name),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return 0;
    bool ok = false;
    ReportRecord report;
    report.name = name;
    report.description = textChoice(this, tr("Create Report"), tr("Description (optional):"), QString(), false, ok);
    return repository.create(report);
}

void ReportVarietyEditor::on_saveButton_clicked()
{
    if (!validateInput() || !validateQuery())
        return;
    const QString reportName = m_reportNameEdit->text().trimmed();
    const qint64 target = getOrCreateTargetReport(reportName);
    if (target == 0) {
        messageBoxCritical(this, tr("Save Variety"), tr("Failed to get or create target report."), QMessageBox::Ok,
                           QMessageBox::Ok);
        return;
    }
    ReportContentsRepository contents;
    ReportContentRecord content;
    content.report_id = target;
    content.variety = m_varietyNameEdit->text().trimmed();
    content.description = m_descriptionEdit->text().trimmed();
    content.query = m_queryEdit->toPlainText();
    content.display_order = int(contents.findByReportIdOrdered(target).size());
    if (contents.create(content) == 0) {
        messageBoxCritical(this, tr("Save Variety"), tr("Failed to save variety to database."), QMessageBox::Ok,
                           QMessageBox::Ok);
        return;
    }
    messageBoxInformation(this, tr("Save Variety"),
                          tr("Variety '%1' saved successfully to report '%2'.").arg(content.variety, reportName),
                          QMessageBox::Ok, QMessageBox::Ok);
    accept();
}

void ReportVarietyEditor::on_cancelButton_clicked()
{
    reject();
}
