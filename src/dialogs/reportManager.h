#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QListView;
class QModelIndex;
class QPushButton;
class QStandardItemModel;
class QTableView;

// The older report manager over the flat reports and report_contents tables: lists the reports,
// shows the selected one's varieties, and creates, copies and deletes custom reports and
// varieties. Nothing in the program opens it; databases made by the report tree lack its tables.
class ReportManager : public QDialog
{
    Q_OBJECT

public:
    explicit ReportManager(QWidget *parent = nullptr);
    ~ReportManager() override;

private slots:
    void reportSelectionChanged(const QModelIndex &current, const QModelIndex &previous);
    void varietySelectionChanged(const QModelIndex &current, const QModelIndex &previous);
    void varietyDoubleClicked(const QModelIndex &index);
    void on_newReportButton_clicked();
    void on_copyReportButton_clicked();
    void on_deleteReportButton_clicked();
    void on_newVarietyButton_clicked();
    void on_viewQueryButton_clicked();
    void on_copyVarietyButton_clicked();
    void on_closeButton_clicked();

private:
    void buildForm();
    void loadReports();
    void loadVarieties(qint64 reportId);
    void updateButtons();
    void selectReportNamed(const QString &name);

    QListView *m_reportList = nullptr;
    QTableView *m_varietyTable = nullptr;
    QLabel *m_reportNameLabel = nullptr;
    QLabel *m_reportTypeLabel = nullptr;
    QLabel *m_reportDescLabel = nullptr;
    QPushButton *m_newReportButton = nullptr;
    QPushButton *m_copyReportButton = nullptr;
    QPushButton *m_deleteReportButton = nullptr;
    QPushButton *m_newVarietyButton = nullptr;
    QPushButton *m_viewQueryButton = nullptr;
    QPushButton *m_copyVarietyButton = nullptr;
    QDialogButtonBox *m_buttonBox = nullptr;
    QStandardItemModel *m_reportModel = nullptr;
    QStandardItemModel *m_varietyModel = nullptr;
    qint64 m_selectedReportId = 0;
    qint64 m_selectedVarietyId = 0;
};
