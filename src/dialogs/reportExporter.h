#pragma once

#include <QDate>
#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QModelIndex;
class QProgressBar;
class QPushButton;
class QStandardItem;
class QTreeView;
class ReportTreeModel;
struct ReportParameters;

// The "CSV Export Wizard": the report tree on the left, the profile, range and file on the right.
// Runs the chosen report to a CSV file, and lets the user view, write, copy, import and export
// reports; only the User branch can be changed.
class ReportExporter : public QDialog
{
    Q_OBJECT

public:
    explicit ReportExporter(QWidget *parent = nullptr, const QString &profileName = QString());
    ~ReportExporter() override;

    // The text with the macros replaced by the profile and dates chosen now.
    QString substituteMacros(const QString &sql) const;
    // Runs the current report into the file named in the file field; true when it was written.
    bool runExport();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void onSelectionChanged(const QModelIndex &current, const QModelIndex &previous);
    void onTreeDoubleClicked(const QModelIndex &index);
    void onTreeContextMenu(const QPoint &position);
    void onProfileChanged(int index);
    void onQuickRangeChanged(int index);
    void onBrowseFilename();
    void onExportCSVClicked();
    void onEditSQLClicked();
    void onNewReport();
    void onNewFolder();
    void onEditQuery();
    void onViewSubstitutedQuery();
    void onRenameItem();
    void onDeleteItem();
    void onDuplicateItem();
    void onDuplicateToUser();
    void onShowDescription();
    void onEditDescription();
    void onImportReports();
    void onExportSelected();
    void onExpandAll();
    void onCollapseAll();

private:
    void buildUi();
    QWidget *createTreeView();
    QWidget *createOptionsPanel();
    QWidget *createButtonBar();
    void populateProfiles();
    qint64 selectedProfileId() const;
    ReportParameters parameters() const;
    QDate firstDataDate() const;
    QDate lastDataDate() const;
    QDate dataDate(const char *aggregate) const;
    void applyQuickRange(int index);
    void updateButtons(const QModelIndex &index);
    void updateInfoLabel(const QModelIndex &index);
    QString autoFileName() const;
    void updateAutoFileName();
    QString exportFolder() const;
    void loadSettings();
    void saveSettings();
    void saveTreeState();
    bool restoreTreeState();
    void openExportedFile(const QString &path);

    // Tree editing helpers.
    QStandardItem *currentItem() const;
    QStandardItem *userRoot() const;
    void addMenuAction(QMenu *menu, const QString &text, void (ReportExporter::*slot)());
    void fillContextMenu(QMenu *menu, QStandardItem *item);
    void makeCurrent(QStandardItem *item);
    void editQuery(QStandardItem *item);
    QString displayPath(QStandardItem *item) const;

    QTreeView *treeView = nullptr;
    QLabel *infoLabel = nullptr;
    ReportTreeModel *model = nullptr;
    QComboBox *profileCombo = nullptr;
    QComboBox *quickRangeCombo = nullptr;
    QDateEdit *startDateEdit = nullptr;
    QDateEdit *endDateEdit = nullptr;
    QLineEdit *fileNameEdit = nullptr;
    QProgressBar *progressBar = nullptr;
    QCheckBox *openAfterExportCheck = nullptr;
    QComboBox *programCombo = nullptr;
    QPushButton *exportButton = nullptr;
    QPushButton *editSqlButton = nullptr;
    QPushButton *closeButton = nullptr;
    QString profileName;
    QString lastExportFolder;
};
