#include "dialogs/reportExporter.h"

#include "DormLib/common/messageBox.h"
#include "DormLib/common/prompts.h"
#include "DormLib/database/appPreferencesRepository.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/reports/reportRunner.h"
#include "dialogs/newProfile.h"
#include "dialogs/reportProgress.h"
#include "dialogs/reportTreeModel.h"
#include "dialogs/saveFileChoice.h"
#include "dialogs/screenFit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSplitter>
#include <QSqlQuery>
#include <QStandardItem>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kCategory = QStringLiteral("ReportExporter");
const int kCustomRange = 7;

bool storedBool(const QString &text)
{
    return text == QLatin1String("true") || text == QLatin1String("1");
}

// Walks every item below parent, depth first.
template <typename Visit> void walk(QStandardItem *parent, const Visit &visit)
{
    for (int row = 0; row < parent->rowCount(); ++row) {
        QStandardItem *item = parent->child(row);
        if (!item)
            continue;
        if (visit(item))
            walk(item, visit);
    }
}

} // namespace

ReportExporter::ReportExporter(QWidget *parent, const QString &profileName)
    : QDialog(parent), profileName(profileName)
{
    setWindowTitle(tr("CSV Export Wizard"));
    resize(screenfit::boundedToScreen(this, QSize(700, 780)));
    screenfit::keepOnScreen(this);
    buildUi();
    if (!restoreTreeState())
        treeView->expandToDepth(0);
    qDebug() << "ReportExporter: Dialog created";
}

ReportExporter::~ReportExporter() = default;

void ReportExporter::buildUi()
{
    model = new ReportTreeModel(this);
    auto *layout = new QVBoxLayout(this);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(createTreeView());
    // On a short screen the options scroll; the tree scrolls by itself and the buttons below stay
    // in view.
    auto *options = new QScrollArea(splitter);
    options->setObjectName(QStringLiteral("optionsScroll"));
    options->setWidgetResizable(true);
    options->setFrameShape(QFrame::NoFrame);
    options->setWidget(createOptionsPanel());
    splitter->addWidget(options);
    // As wide as the options need beside a scroll bar, as far as the screen leaves room beside the tree.
    const QMargins margins = layout->contentsMargins();
    const int beside = treeView->minimumSizeHint().width() + splitter->handleWidth() + margins.left() + margins.right();
    const int wanted = options->widget()->minimumSizeHint().width() + options->verticalScrollBar()->sizeHint().width();
    options->setMinimumWidth(screenfit::boundedToScreen(this, QSize(wanted + beside, 0)).width() - beside);
    splitter->setStretchFactor(0, 50);
    splitter->setStretchFactor(1, 50);
    layout->addWidget(splitter, 1);

    infoLabel = new QLabel(tr("Select a report from the tree to export"), this);
    infoLabel->setObjectName(QStringLiteral("infoLabel"));
    infoLabel->setWordWrap(true);
    infoLabel->setStyleSheet(QStringLiteral("QLabel { padding: 5px; border-top: 1px solid #ccc; }"));
    layout->addWidget(infoLabel);
    layout->addWidget(createButtonBar());
    updateButtons(QModelIndex());
}

QWidget *ReportExporter::createTreeView()
{
    treeView = new QTreeView(this);
    treeView->setObjectName(QStringLiteral("treeView"));
    treeView->setModel(model);
    treeView->setSelectionMode(QAbstractItemView::SingleSelection);
    treeView->setEditTriggers(QAbstractItemView::EditKeyPressed);
    treeView->setContextMenuPolicy(Qt::CustomContextMenu);
    treeView->setAlternatingRowColors(true);
    treeView->setAnimated(true);
    treeView->setDragEnabled(true);
    treeView->setAcceptDrops(true);
    treeView->setDropIndicatorShown(true);
    treeView->setDragDropMode(QAbstractItemView::InternalMove);
    treeView->header()->setStretchLastSection(true);
    treeView->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    connect(treeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ReportExporter::onSelectionChanged);
    connect(treeView, &QTreeView::doubleClicked, this, &ReportExporter::onTreeDoubleClicked);
    connect(treeView, &QTreeView::customContextMenuRequested, this, &ReportExporter::onTreeContextMenu);
    // The model is rebuilt wholesale after drops and imports; the view keeps its selection model.
    return treeView;
}

QWidget *ReportExporter::createOptionsPanel()
{
    auto *panel = new QWidget(this);
    auto *layout = new QVBoxLayout(panel);

    auto *form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    profileCombo = new QComboBox(panel);
    profileCombo->setObjectName(QStringLiteral("profileCombo"));
    form->addRow(tr("Profile:"), profileCombo);
    quickRangeCombo = new QComboBox(panel);
    quickRangeCombo->setObjectName(QStringLiteral("quickRangeCombo"));
    quickRangeCombo->addItems({tr("Most Recent Day"), tr("Last Week"), tr("Last Fortnight"), tr("Last Month"),
                               tr("Last 6 Months"), tr("Last Year"), tr("Everything"), tr("Custom")});
    form->addRow(tr("Quick Range:"), quickRangeCombo);
    const QString format = NewProfile::dateFormat(QLocale().dateFormat(QLocale::ShortFormat));
    startDateEdit = new QDateEdit(QDate::currentDate().addDays(-1), panel);
    startDateEdit->setObjectName(QStringLiteral("startDateEdit"));
    endDateEdit = new QDateEdit(QDate::currentDate(), panel);
    endDateEdit->setObjectName(QStringLiteral("endDateEdit"));
    for (QDateEdit *edit : {startDateEdit, endDateEdit}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(format);
        edit->setEnabled(false);
    }
    form->addRow(tr("Start Date:"), startDateEdit);
    form->addRow(tr("End Date:"), endDateEdit);
    layout->addLayout(form);
    layout->addSpacing(8);

    auto *fileForm = new QFormLayout;
    auto *fileRow = new QWidget(panel);
    auto *fileLayout = new QHBoxLayout(fileRow);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    fileNameEdit = new QLineEdit(fileRow);
    fileNameEdit->setObjectName(QStringLiteral("fileNameEdit"));
    fileNameEdit->setPlaceholderText(tr("Output filename..."));
    auto *browseButton = new QPushButton(QStringLiteral("..."), fileRow);
    browseButton->setObjectName(QStringLiteral("browseButton"));
    browseButton->setFixedWidth(32);
    fileLayout->addWidget(fileNameEdit);
    fileLayout->addWidget(browseButton);
    fileForm->addRow(tr("Filename:"), fileRow);
    layout->addLayout(fileForm);
    layout->addSpacing(8);

    progressBar = new QProgressBar(panel);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->hide();
    layout->addWidget(progressBar);

    auto *after = new QGroupBox(tr("After Export"), panel);
    auto *afterLayout = new QVBoxLayout(after);
    openAfterExportCheck = new QCheckBox(tr("Open file after export"), after);
    openAfterExportCheck->setObjectName(QStringLiteral("openAfterExportCheck"));
    afterLayout->addWidget(openAfterExportCheck);
    auto *programRow = new QHBoxLayout;
    programRow->addWidget(new QLabel(tr("Program:"), after));
    programCombo = new QComboBox(after);
    programCombo->setObjectName(QStringLiteral("programCombo"));
    programCombo->addItems({tr("(System default)"), tr("Excel"), tr("LibreOffice Calc")});
    programRow->addWidget(programCombo);
    afterLayout->addLayout(programRow);
    layout->addWidget(after);
    layout->addStretch();

    connect(profileCombo, &QComboBox::currentIndexChanged, this, &ReportExporter::onProfileChanged);
    connect(quickRangeCombo, &QComboBox::currentIndexChanged, this, &ReportExporter::onQuickRangeChanged);
    connect(startDateEdit, &QDateEdit::dateChanged, this, &ReportExporter::updateAutoFileName);
    connect(endDateEdit, &QDateEdit::dateChanged, this, &ReportExporter::updateAutoFileName);
    connect(browseButton, &QPushButton::clicked, this, &ReportExporter::onBrowseFilename);

    populateProfiles();
    startDateEdit->setDate(firstDataDate());
    endDateEdit->setDate(lastDataDate());
    loadSettings();
    return panel;
}

QWidget *ReportExporter::createButtonBar()
{
    auto *bar = new QWidget(this);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    exportButton = new QPushButton(tr("Export CSV"), bar);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    editSqlButton = new QPushButton(tr("Edit SQL"), bar);
    editSqlButton->setObjectName(QStringLiteral("editSqlButton"));
    closeButton = new QPushButton(tr("Close"), bar);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    exportButton->setEnabled(false);
    editSqlButton->setEnabled(false);
    layout->addWidget(exportButton);
    layout->addWidget(editSqlButton);
    layout->addWidget(closeButton);
    connect(exportButton, &QPushButton::clicked, this, &ReportExporter::onExportCSVClicked);
    connect(editSqlButton, &QPushButton::clicked, this, &ReportExporter::onEditSQLClicked);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    return bar;
}

void ReportExporter::populateProfiles()
{
    const QSignalBlocker blocker(profileCombo);
    profileCombo->clear();
    QSqlQuery query(DatabaseManager::instance().database());
    if (!query.exec(QStringLiteral("SELECT id, username FROM profiles ORDER BY username"))) {
        DatabaseManager::instance().checkQueryError(QStringLiteral("ReportExporter::populateProfiles"), query);
        return;
    }
    while (query.next())
        profileCombo->addItem(query.value(1).toString(), QVariant(query.value(0).toLongLong()));
    if (profileCombo->count() == 0) {
        profileCombo->addItem(tr("(No profiles)"), QVariant(qlonglong(0)));
        return;
    }
    QString preferred = profileName;
    if (preferred.isEmpty()) {
        for (const AppPreferenceRecord &record : AppPreferencesRepository().loadByCategory(kCategory)) {
            if (record.key == QLatin1String("lastProfile"))
                preferred = record.value;
        }
    }
    if (!preferred.isEmpty()) {
        const int index = profileCombo->findText(preferred, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            profileCombo->setCurrentIndex(index);
    }
}

qint64 ReportExporter::selectedProfileId() const
{
    if (!profileCombo || profileCombo->count() == 0)
        return 0;
    return profileCombo->currentData().toLongLong();
}

ReportParameters ReportExporter::parameters() const
{
    ReportParameters result;
    result.profileId = selectedProfileId();
    result.startDate = startDateEdit->date();
    result.endDate = endDateEdit->date();
    return result;
}

QDate ReportExporter::dataDate(const char *aggregate) const
{
    const qint64 profile = selectedProfileId();
    if (profile == 0)
        return QDate::currentDate();
    QSqlQuery query(DatabaseManager::instance().database());
    query.prepare(QStringLiteral("SELECT %1(date) FROM daily_summaries WHERE profile_id = :pid")
                      .arg(QLatin1String(aggregate)));
    query.bindValue(QStringLiteral(":pid"), QVariant(qlonglong(profile)));
    if (query.exec() && query.next() && !query.value(0).isNull()) {
        const QDate date = QDate::fromString(query.value(0).toString(), Qt::ISODate);
        if (date.isValid())
            return date;
    }
    return QDate::currentDate();
}

QDate ReportExporter::firstDataDate() const
{
    return dataDate("MIN");
}

QDate ReportExporter::lastDataDate() const
{
    return dataDate("MAX");
}

void ReportExporter::applyQuickRange(int index)
{
    startDateEdit->setEnabled(index == kCustomRange);
    endDateEdit->setEnabled(index == kCustomRange);
    if (index == kCustomRange || index < 0 || index > kCustomRange)
        return;
    const QDate end = lastDataDate();
    QDate start;
    switch (index) {
    case 0: start = end; break;
    case 1: start = end.addDays(-6); break;
    case 2: start = end.addDays(-13); break;
    case 3: start = end.addMonths(-1); break;
    case 4: start = end.addMonths(-6); break;
    case 5: start = end.addYears(-1); break;
    default: start = firstDataDate(); break;
    }
    startDateEdit->setDate(start);
    endDateEdit->setDate(end);
}

void ReportExporter::onProfileChanged(int)
{
    applyQuickRange(quickRangeCombo ? quickRangeCombo->currentIndex() : 0);
    updateAutoFileName();
}

void ReportExporter::onQuickRangeChanged(int index)
{
    applyQuickRange(index);
    updateAutoFileName();
}

void ReportExporter::onSelectionChanged(const QModelIndex &current, const QModelIndex &)
{
    updateButtons(current);
    updateInfoLabel(current);
    updateAutoFileName();
}

void ReportExporter::updateButtons(const QModelIndex &index)
{
    QStandardItem *item = index.isValid() ? model->itemFromIndex(index.sibling(index.row(), 0)) : nullptr;
    const bool report = item && model->isReportNode(item);
    exportButton->setEnabled(report);
    editSqlButton->setEnabled(report);
    editSqlButton->setText(item && model->isSystemNode(item) ? tr("View SQL") : tr("Edit SQL"));
}

QString ReportExporter::displayPath(QStandardItem *item) const
{
    QStringList parts;
    for (QStandardItem *up = item; up; up = up->parent())
        parts.prepend(up->text());
    return parts.join(QStringLiteral(" / "));
}

void ReportExporter::updateInfoLabel(const QModelIndex &index)
{
    if (!index.isValid()) {
        infoLabel->setText(tr("Select a report from the tree to export"));
        return;
    }
    QStandardItem *item = model->itemFromIndex(index.sibling(index.row(), 0));
    if (model->isReportNode(item)) {
        infoLabel->setText(tr("Report: %1 (%2) \u2014 right-click for options")
                               .arg(displayPath(item), model->isSystemNode(item) ? tr("System") : tr("User")));
    } else if (model->isFolderNode(item)) {
        infoLabel->setText(tr("Folder: %1 \u2014 right-click for options").arg(item->text()));
    } else if (model->isRootNode(item)) {
        infoLabel->setText(tr("%1 branch \u2014 right-click for options").arg(item->text()));
    }
}

QString ReportExporter::autoFileName() const
{
    QStandardItem *item = currentItem();
    if (!item || !model->isReportNode(item))
        return QString();
    QString profile = QStringLiteral("System");
    if (profileCombo && profileCombo->count() > 0 && !profileCombo->currentText().startsWith(QLatin1Char('(')))
        profile = profileCombo->currentText();
    const QString report = item->text().replace(QLatin1Char(' '), QLatin1Char('_'));
    const QString start = startDateEdit ? startDateEdit->date().toString(QStringLiteral("yyyy-MM-dd")) : QString();
    const QString end = endDateEdit ? endDateEdit->date().toString(QStringLiteral("yyyy-MM-dd")) : QString();
    QString name = QStringLiteral("Quilm_%1_%2_%3").arg(profile, report, start);
    if (!end.isEmpty() && end != start)
        name += QLatin1Char('_') + end;
    return name + QStringLiteral(".csv");
}

QString ReportExporter::exportFolder() const
{
    return lastExportFolder.isEmpty() ? QDir::homePath() : lastExportFolder;
}

void ReportExporter::updateAutoFileName()
{
    if (!fileNameEdit)
        return;
    const QString name = autoFileName();
    if (name.isEmpty())
        fileNameEdit->clear();
    else
        fileNameEdit->setText(exportFolder() + QLatin1Char('/') + name);
}

void ReportExporter::onBrowseFilename()
{
    QString name = autoFileName();
    if (name.isEmpty())
        name = QStringLiteral("Quilm_Export.csv");
    QString path = saveFileChoice(this, tr("Save CSV"), exportFolder() + QLatin1Char('/') + name,
                                  tr("CSV Files (*.csv)"));
    if (path.isEmpty())
        return;
    if (!path.toLower().endsWith(QLatin1String(".csv")))
        path += QStringLiteral(".csv");
    fileNameEdit->setText(path);
    lastExportFolder = QFileInfo(path).absolutePath();
}

void ReportExporter::loadSettings()
{
    for (const AppPreferenceRecord &record : AppPreferencesRepository().loadByCategory(kCategory)) {
        if (record.key == QLatin1String("openAfterExport") && openAfterExportCheck)
            openAfterExportCheck->setChecked(storedBool(record.value));
        else if (record.key == QLatin1String("openProgram") && programCombo)
            programCombo->setCurrentIndex(record.value.toInt());
        else if (record.key == QLatin1String("quickRange") && quickRangeCombo)
            quickRangeCombo->setCurrentIndex(record.value.toInt());
        else if (record.key == QLatin1String("lastExportFolder"))
            lastExportFolder = record.value;
    }
    applyQuickRange(quickRangeCombo ? quickRangeCombo->currentIndex() : 0);
}

void ReportExporter::saveSettings()
{
    AppPreferencesRepository repository;
    if (openAfterExportCheck)
        repository.save(kCategory, QStringLiteral("openAfterExport"), openAfterExportCheck->isChecked());
    if (programCombo)
        repository.save(kCategory, QStringLiteral("openProgram"), programCombo->currentIndex());
    if (quickRangeCombo)
        repository.save(kCategory, QStringLiteral("quickRange"), quickRangeCombo->currentIndex());
    repository.save(kCategory, QStringLiteral("lastExportFolder"), lastExportFolder);
    if (profileCombo && profileCombo->count() > 0 && !profileCombo->currentText().startsWith(QLatin1Char('(')))
        repository.save(kCategory, QStringLiteral("lastProfile"), profileCombo->currentText());
    saveTreeState();
}

void ReportExporter::saveTreeState()
{
    if (!treeView || !model)
        return;
    QStringList expanded;
    walk(model->invisibleRootItem(), [&](QStandardItem *item) {
        if (!treeView->isExpanded(item->index()))
            return false;
        if (const qint64 id = model->nodeId(item))
            expanded << QString::number(id);
        return true;
    });
    AppPreferencesRepository repository;
    repository.save(kCategory, QStringLiteral("expandedNodes"), expanded.join(QLatin1Char(',')));
    repository.save(kCategory, QStringLiteral("selectedNode"), QVariant(qlonglong(model->nodeId(currentItem()))));
}

bool ReportExporter::restoreTreeState()
{
    if (!treeView || !model)
        return false;
    QString expandedText;
    qint64 selected = 0;
    bool hasExpanded = false;
    for (const AppPreferenceRecord &record : AppPreferencesRepository().loadByCategory(kCategory)) {
        if (record.key == QLatin1String("expandedNodes")) {
            expandedText = record.value;
            hasExpanded = true;
        } else if (record.key == QLatin1String("selectedNode")) {
            selected = record.value.toLongLong();
        }
    }
    if (!hasExpanded || expandedText.isEmpty())
        return false;
    QSet<qint64> ids;
    for (const QString &part : expandedText.split(QLatin1Char(','))) {
        bool ok = false;
        const qint64 id = part.toLongLong(&ok);
        if (ok && id != 0)
            ids.insert(id);
    }
    QStandardItem *remembered = nullptr;
    walk(model->invisibleRootItem(), [&](QStandardItem *item) {
        const qint64 id = model->nodeId(item);
        if (ids.contains(id))
            treeView->expand(item->index());
        if (selected != 0 && id == selected)
            remembered = item;
        return true;
    });
    if (remembered) {
        treeView->setCurrentIndex(remembered->index());
        bool visible = true;
        for (QStandardItem *up = remembered->parent(); up; up = up->parent())
            visible = visible && treeView->isExpanded(up->index());
        if (visible)
            treeView->scrollTo(remembered->index(), QAbstractItemView::EnsureVisible);
    }
    return true;
}

void ReportExporter::closeEvent(QCloseEvent *event)
{
    saveSettings();
    QDialog::closeEvent(event);
}

QString ReportExporter::substituteMacros(const QString &sql) const
{
    return ReportRunner::substituteMacros(sql, parameters());
}

void ReportExporter::onExportCSVClicked()
{
    if (fileNameEdit && fileNameEdit->text().trimmed().isEmpty()) {
        onBrowseFilename();
        if (fileNameEdit->text().trimmed().isEmpty())
            return;
    }
    runExport();
}

bool ReportExporter::runExport()
{
    QStandardItem *item = currentItem();
    if (!item || !model->isReportNode(item))
        return false;
    const QString fileName = fileNameEdit ? fileNameEdit->text().trimmed() : QString();
    if (fileName.isEmpty()) {
        messageBoxWarning(this, tr("Export CSV"), tr("Please specify an output filename."), QMessageBox::Ok,
                          QMessageBox::Ok);
        return false;
    }
    progressBar->setValue(0);
    progressBar->show();
    int rows = 0;
    QString error;
    const QString sql = item->data(ReportTreeModel::QueryRole).toString();
    const ReportParameters values = parameters();
    if (!ReportProgress::run(this, tr("Running the report..."), [&](const ReportLimits &limits) {
            return ReportRunner::exportCsv(sql, values, fileName, rows, error, limits);
        })) {
        progressBar->hide();
        // The runner's text begins with the box's own first line.
        const bool fileProblem = error.startsWith(QLatin1String("Cannot write file:"));
        const QString detail = error.section(QLatin1Char('\n'), 1);
        messageBoxCritical(this, tr("Export CSV"),
                           fileProblem ? tr("Cannot write file:\n%1").arg(fileName) : tr("Query failed:\n%1").arg(detail),
                           QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    progressBar->setValue(100);
    if (openAfterExportCheck && openAfterExportCheck->isChecked())
        openExportedFile(fileName);
    saveSettings();
    messageBoxInformation(this, tr("Export CSV"), tr("Exported %1 rows to:\n%2").arg(rows).arg(fileName),
                          QMessageBox::Ok, QMessageBox::Ok);
    return true;
}

void ReportExporter::openExportedFile(const QString &path)
{
    const int program = programCombo ? programCombo->currentIndex() : 0;
    // Batch runs and tests start no program.
    if (!Prompts::isInteractive()) {
        Prompts::logUnanswered(QtInfoMsg, tr("Export CSV"), path, QStringLiteral("not opened"));
        return;
    }
    if (program == 0)
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    else
        QProcess::startDetached(program == 1 ? QStringLiteral("excel") : QStringLiteral("libreoffice"), {path});
}
