#include "dialogs/reportManager.h"

#include "DormLib/common/logger.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/reports/reportContentsRepository.h"
#include "DormLib/reports/reportRepository.h"
#include "dialogs/inputChoice.h"
#include "dialogs/preferencesDialogFormWidgets.h"
#include "dialogs/reportVarietyEditor.h"
#include "dialogs/sqlEditor.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// A named push button with an icon from the resources.
QPushButton *button(QWidget *parent, const char *name, const QString &text, const char *icon)
{
    return prefform::named(new QPushButton(QIcon(QString::fromLatin1(icon)), text, parent), name);
}

QLabel *label(QWidget *parent, const char *name, const QString &text = QString())
{
    auto *result = new QLabel(text, parent);
    result->setObjectName(QString::fromLatin1(name));
    return result;
}

QLabel *headerLabel(QWidget *parent, const char *name, const QString &text)
{
    QLabel *result = label(parent, name, text);
    QFont font = result->font();
    font.setWeight(QFont::Bold);
    result->setFont(font);
    return result;
}

} // namespace

ReportManager::ReportManager(QWidget *parent) : QDialog(parent)
{
    buildForm();
    m_reportModel = new QStandardItemModel(this);
    m_varietyModel = new QStandardItemModel(this);
    setWindowTitle(tr("Report Manager"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_reportList->setModel(m_reportModel);
    m_reportList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_reportList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_varietyModel->setHorizontalHeaderLabels({tr("Variety"), tr("Description")});
    m_varietyTable->setModel(m_varietyModel);
    m_varietyTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_varietyTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_varietyTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_varietyTable->horizontalHeader()->setStretchLastSection(true);
    m_varietyTable->verticalHeader()->hide();
    connect(m_reportList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ReportManager::reportSelectionChanged);
    connect(m_varietyTable->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ReportManager::varietySelectionChanged);
    connect(m_varietyTable, &QTableView::doubleClicked, this, &ReportManager::varietyDoubleClicked);
    loadReports();
    updateButtons();
}

ReportManager::~ReportManager() = default;

void ReportManager::buildForm()
{
    setObjectName(QStringLiteral("ReportManager"));
    resize(800, 600);
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));

    auto *leftPanel = new QWidget(splitter);
    leftPanel->setObjectName(QStringLiteral("leftPanel"));
    auto *leftLayout = new QVBoxLayout(leftPanel);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto *reportsGroupBox = new QGroupBox(tr("Reports"), leftPanel);
    reportsGroupBox->setObjectName(QStringLiteral("reportsGroupBox"));
    auto *reportsLayout = new QVBoxLayout(reportsGroupBox);
    m_reportList = new QListView(reportsGroupBox);
    m_reportList->setObjectName(QStringLiteral("reportList"));
    m_reportList->setAlternatingRowColors(true);
    reportsLayout->addWidget(m_reportList);
    auto *reportButtonsLayout = new QHBoxLayout;
    m_newReportButton = button(reportsGroupBox, "newReportButton", tr("New Report"), ":/icons/plus.png");
    reportButtonsLayout->addWidget(m_newReportButton);
    reportButtonsLayout->addStretch();
    reportsLayout->addLayout(reportButtonsLayout);
    leftLayout->addWidget(reportsGroupBox);

    auto *rightPanel = new QWidget(splitter);
    rightPanel->setObjectName(QStringLiteral("rightPanel"));
    auto *rightLayout = new QVBoxLayout(rightPanel);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto *detailsGroupBox = new QGroupBox(tr("Report Details"), rightPanel);
    detailsGroupBox->setObjectName(QStringLiteral("detailsGroupBox"));
    auto *detailsLayout = new QVBoxLayout(detailsGroupBox);
    auto *formLayout = new QFormLayout;
    m_reportNameLabel = label(detailsGroupBox, "reportNameLabel");
    // A report file from someone else names and describes itself: markup there stays text.
    m_reportNameLabel->setTextFormat(Qt::PlainText);
    m_reportNameLabel->setWordWrap(true);
    m_reportTypeLabel = label(detailsGroupBox, "reportTypeLabel");
    m_reportDescLabel = label(detailsGroupBox, "reportDescLabel");
    m_reportDescLabel->setTextFormat(Qt::PlainText);
    m_reportDescLabel->setWordWrap(true);
    m_reportDescLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QLabel *descHeader = headerLabel(detailsGroupBox, "descHeaderLabel", tr("Description:"));
    descHeader->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    formLayout->addRow(headerLabel(detailsGroupBox, "nameHeaderLabel", tr("Name:")), m_reportNameLabel);
    formLayout->addRow(headerLabel(detailsGroupBox, "typeHeaderLabel", tr("Type:")), m_reportTypeLabel);
    formLayout->addRow(descHeader, m_reportDescLabel);
    detailsLayout->addLayout(formLayout);

    auto *varietiesGroupBox = new QGroupBox(tr("Report Varieties"), detailsGroupBox);
    varietiesGroupBox->setObjectName(QStringLiteral("varietiesGroupBox"));
    auto *varietiesLayout = new QVBoxLayout(varietiesGroupBox);
    m_varietyTable = new QTableView(varietiesGroupBox);
    m_varietyTable->setObjectName(QStringLiteral("varietyTable"));
    m_varietyTable->setAlternatingRowColors(true);
    m_varietyTable->setSortingEnabled(false);
    varietiesLayout->addWidget(m_varietyTable);
    auto *varietyButtonsLayout = new QHBoxLayout;
    m_newVarietyButton = button(varietiesGroupBox, "newVarietyButton", tr("New Variety"), ":/icons/plus.png");
    m_viewQueryButton = button(varietiesGroupBox, "viewQueryButton", tr("View Query"), ":/icons/search.png");
    m_copyVarietyButton = button(varietiesGroupBox, "copyVarietyButton", tr("Copy Variety"), ":/icons/copy.png");
    varietyButtonsLayout->addWidget(m_newVarietyButton);
    varietyButtonsLayout->addWidget(m_viewQueryButton);
    varietyButtonsLayout->addWidget(m_copyVarietyButton);
    varietyButtonsLayout->addStretch();
    varietiesLayout->addLayout(varietyButtonsLayout);
    detailsLayout->addWidget(varietiesGroupBox);

    auto *reportActionsLayout = new QHBoxLayout;
    m_copyReportButton = button(detailsGroupBox, "copyReportButton", tr("Copy Report"), ":/icons/copy.png");
    m_deleteReportButton = button(detailsGroupBox, "deleteReportButton", tr("Delete Report"), ":/icons/trash.png");
    reportActionsLayout->addWidget(m_copyReportButton);
    reportActionsLayout->addWidget(m_deleteReportButton);
    reportActionsLayout->addStretch();
    detailsLayout->addLayout(reportActionsLayout);
    rightLayout->addWidget(detailsGroupBox);
    verticalLayout->addWidget(splitter);

    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Close, this);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    verticalLayout->addWidget(m_buttonBox);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &ReportManager::on_closeButton_clicked);
    QMetaObject::connectSlotsByName(this);
}

void ReportManager::loadReports()
{
    m_reportModel->clear();
    for (const ReportRecord &report : ReportRepository().findAllOrdered()) {
        auto *item = new QStandardItem(report.name);
        item->setIcon(QIcon(report.is_system ? QStringLiteral(":/icons/lock.png") : QStringLiteral(":/icons/document.png")));
        item->setToolTip(report.is_system ? tr("System Report (Read-Only)") : tr("Custom Report"));
        item->setData(QVariant(qlonglong(report.id)), Qt::UserRole);
        item->setData(report.is_system, Qt::UserRole + 1);
        m_reportModel->appendRow(item);
    }
    if (m_reportModel->rowCount() > 0)
        m_reportList->setCurrentIndex(m_reportModel->index(0, 0));
}

void ReportManager::reportSelectionChanged(const QModelIndex &current, const QModelIndex &)
{
    QStandardItem *item = current.isValid() ? m_reportModel->itemFromIndex(current) : nullptr;
    m_selectedReportId = item ? item->data(Qt::UserRole).toLongLong() : 0;
    m_selectedVarietyId = 0;
    loadVarieties(m_selectedReportId);
    updateButtons();
}

void ReportManager::varietySelectionChanged(const QModelIndex &current, const QModelIndex &)
{
    QStandardItem *item = current.isValid() ? m_varietyModel->item(current.row(), 0) : nullptr;
    m_selectedVarietyId = item ? item->data(Qt::UserRole).toLongLong() : 0;
    updateButtons();
}

void ReportManager::varietyDoubleClicked(const QModelIndex &)
{
    on_viewQueryButton_clicked();
}

void ReportManager::loadVarieties(qint64 reportId)
{
    m_varietyModel->removeRows(0, m_varietyModel->rowCount());
    if (reportId == 0)
        return;
    for (const ReportContentRecord &content : ReportContentsRepository().findByReportIdOrdered(reportId)) {
        auto *name = new QStandardItem(content.variety);
        name->setData(QVariant(qlonglong(content.id)), Qt::UserRole);
        name->setData(content.is_system, Qt::UserRole + 1);
        m_varietyModel->appendRow({name, new QStandardItem(content.description)});
    }
    m_varietyTable->resizeColumnToContents(0);
    if (m_varietyModel->rowCount() > 0)
        m_varietyTable->setCurrentIndex(m_varietyModel->index(0, 0));
}

void ReportManager::updateButtons()
{
    const bool hasReport = m_selectedReportId != 0;
    const bool hasVariety = m_selectedVarietyId != 0;
    const ReportRecord report = hasReport ? ReportRepository().findById(m_selectedReportId) : ReportRecord();
    const bool systemVariety = hasVariety && ReportContentsRepository().findById(m_selectedVarietyId).is_system;
    m_copyReportButton->setEnabled(hasReport);
    m_deleteReportButton->setEnabled(hasReport && !report.is_system);
    m_deleteReportButton->setToolTip(report.is_system ? tr("System reports cannot be deleted")
                                                      : tr("Delete this custom report"));
    m_newVarietyButton->setEnabled(hasReport);
    m_viewQueryButton->setEnabled(hasVariety);
    m_viewQueryButton->setText(systemVariety ? tr("View Query") : tr("Edit Query"));
    m_viewQueryButton->setToolTip(systemVariety ? tr("View the SQL query (read-only)") : tr("Edit the SQL query"));
    m_copyVarietyButton->setEnabled(hasVariety);
    if (!hasReport) {
        m_reportNameLabel->clear();
        m_reportDescLabel->clear();
        m_reportTypeLabel->clear();
        return;
    }
    m_reportNameLabel->setText(terminalSafe(report.name));
    m_reportDescLabel->setText(terminalSafe(report.description, true));
    m_reportTypeLabel->setText(report.is_system ? tr("System Report (Read-Only)") : tr("Custom Report"));
    m_reportTypeLabel->setStyleSheet(report.is_system ? QStringLiteral("QLabel { color: blue; font-weight: bold; }")
                                                      : QStringLiteral("QLabel { color: green; }"));
}

void ReportManager::on_viewQueryButton_clicked()
{
    if (m_selectedVarietyId == 0)
        return;
    ReportContentRecord content = ReportContentsRepository().findById(m_selectedVarietyId);
    if (content.id == 0) {
        messageBoxWarning(this, tr("View Query"), tr("Could not load query."), QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    const QString reportName = ReportRepository().findById(content.report_id).name;
    SQLEditor editor(this);
    editor.setWindowTitle((content.is_system ? tr("View Query: %1 - %2") : tr("Edit Query: %1 - %2"))
                              .arg(reportName, content.variety));
    editor.setQuery(content.query);
    editor.setReadOnly(content.is_system);
    if (execOrCancel(editor) != QDialog::Accepted || content.is_system)
        return;
    const QString query = editor.query();
    if (query == content.query)
        return;
    content.query = query;
    if (ReportContentsRepository().update(content))
        messageBoxInformation(this, tr("Edit Query"), tr("Query saved successfully."), QMessageBox::Ok, QMessageBox::Ok);
    else
        messageBoxCritical(this, tr("Edit Query"), tr("Failed to save query."), QMessageBox::Ok, QMessageBox::Ok);
}

void ReportManager::selectReportNamed(const QString &name)
{
    for (int row = 0; row < m_reportModel->rowCount(); ++row) {
        if (m_reportModel->item(row)->text() == name) {
            m_reportList->setCurrentIndex(m_reportModel->index(row, 0));
            return;
        }
    }
}

void ReportManager::on_newReportButton_clicked()
{
    bool ok = false;
    const QString name = textChoice(this, tr("New Report"), tr("Report Name:"), QString(), false, ok);
    if (!ok || name.isEmpty())
        return;
    ReportRepository repository;
    if (repository.findByName(name).id != 0) {
        messageBoxWarning(this, tr("New Report"),
                          tr("A report with this name already exists.\nPlease choose a different name."), QMessageBox::Ok,
                          QMessageBox::Ok);
        return;
    }
    ReportRecord report;
    report.name = name;
    report.description = textChoice(this, tr("New Report"), tr("Description (optional):"), QString(), false, ok);
    if (repository.create(report) == 0) {
        messageBoxCritical(this, tr("New Report"), tr("Failed to create report."), QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    loadReports();
    selectReportNamed(name);
    messageBoxInformation(this, tr("New Report"),
                          tr("Report '%1' created.\nUse 'Copy Variety' to add queries to this report.").arg(name),
                          QMessageBox::Ok, QMessageBox::Ok);
}

void ReportManager::on_copyReportButton_clicked()
{
    if (m_selectedReportId == 0)
        return;
    ReportRepository repository;
    const ReportRecord source = repository.findById(m_selectedReportId);
    bool ok = false;
    const QString name = textChoice(this, tr("Copy Report"), tr("Enter name for copied report:"),
                                    source.name + tr(" (Copy)"), false, ok);
    if (!ok || name.isEmpty())
        return;
    if (repository.findByName(name).id != 0) {
        messageBoxWarning(this, tr("Copy Report"),
                          tr("A report with this name already exists.\nPlease choose a different name."), QMessageBox::Ok,
                          QMessageBox::Ok);
        return;
    }
    ReportRecord copy;
    copy.name = name;
    copy.description = source.description;
    const qint64 copyId = repository.create(copy);
    if (copyId == 0) {
        messageBoxCritical(this, tr("Copy Report"), tr("Failed to create report copy."), QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    ReportContentsRepository contents;
    int copied = 0;
    for (ReportContentRecord content : contents.findByReportIdOrdered(source.id)) {
        content.report_id = copyId;
        content.is_system = false;
        if (contents.create(content) != 0)
            ++copied;
    }
    loadReports();
    selectReportNamed(name);
    messageBoxInformation(this, tr("Copy Report"), tr("Report copied successfully.\n%1 varieties copied.").arg(copied),
                          QMessageBox::Ok, QMessageBox::Ok);
}

void ReportManager::on_deleteReportButton_clicked()
{
    if (m_selectedReportId == 0)
        return;
    ReportRepository repository;
    if (repository.isSystemReport(m_selectedReportId)) {
        messageBoxWarning(this, tr("Delete Report"), tr("System reports cannot be deleted."), QMessageBox::Ok,
                          QMessageBox::Ok);
        return;
    }
    const ReportRecord report = repository.findById(m_selectedReportId);
    const int varieties = int(ReportContentsRepository().findByReportIdOrdered(m_selectedReportId).size());
    QString question = tr("Delete report '%1'?").arg(report.name);
    if (varieties > 0)
        question += tr("\n\nThis will also delete %1 report varieties.").arg(varieties);
    if (messageBoxQuestion(this, tr("Delete Report"), question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    if (!repository.removeReport(m_selectedReportId)) {
        messageBoxCritical(this, tr("Delete Report"), tr("Failed to delete report."), QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    m_selectedReportId = 0;
    m_selectedVarietyId = 0;
    loadReports();
    updateButtons();
}

void ReportManager::on_newVarietyButton_clicked()
{
    if (m_selectedReportId == 0) {
        messageBoxWarning(this, tr("No Report Selected"), tr("Please select a report first."), QMessageBox::Ok,
                          QMessageBox::Ok);
        return;
    }
    ReportVarietyEditor editor(0, this);
    if (execOrCancel(editor) != QDialog::Accepted)
        return;
    loadVarieties(m_selectedReportId);
    messageBoxInformation(this, tr("New Variety"), tr("Variety created successfully."), QMessageBox::Ok, QMessageBox::Ok);
}

void ReportManager::on_copyVarietyButton_clicked()
{
    if (m_selectedVarietyId == 0)
        return;
    ReportVarietyEditor editor(m_selectedVarietyId, this);
    if (execOrCancel(editor) != QDialog::Accepted)
        return;
    loadVarieties(m_selectedReportId);
    messageBoxInformation(this, tr("Copy Variety"), tr("Variety copied successfully."), QMessageBox::Ok, QMessageBox::Ok);
}

void ReportManager::on_closeButton_clicked()
{
    accept();
}
