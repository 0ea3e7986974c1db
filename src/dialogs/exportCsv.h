#pragma once

#include <QDate>
#include <QDialog>
#include <QString>

#include <functional>

class Day;
class QCalendarWidget;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTextStream;
class QToolButton;

// What the export asks of the main window. Each may be left empty.
struct ExportCSVHooks
{
    // The remembered folder for a key, and storing a new one.
    std::function<QString(const QString &key)> profilePath;
    std::function<void(const QString &key, const QString &path)> saveProfilePath;
    // The date the Daily page shows: its sessions keep their events after a Details export.
    std::function<QDate()> dailyDate;
};

// The older CSV export of the open profile (p_profile) over a date range: one line per day with
// CPAP data, per CPAP session of those days, or per event of a fixed set of channels.
class ExportCSV : public QDialog
{
    Q_OBJECT

public:
    explicit ExportCSV(QWidget *parent = nullptr, const ExportCSVHooks &hooks = ExportCSVHooks());
    ~ExportCSV() override;

public slots:
    void on_quickRangeCombo_activated(int index);
    void on_filenameBrowseButton_clicked();
    void on_exportButton_clicked();
    void startDate_currentPageChanged(int year, int month);
    void endDate_currentPageChanged(int year, int month);

private:
    void buildForm();
    void setupCalendar(QDateEdit *edit);
    void updateCalendarDay(QCalendarWidget *calendar, const QDate &date);
    void updateCalendarPage(QCalendarWidget *calendar, int year, int month);
    void setDateEditsEnabled(bool enabled);
    // Row builders; each writes its lines through write.
    void writeDailyRow(Day *day, const QDate &date, float fraction, const std::function<void(const QString &)> &write);
    void writeSessionRows(Day *day, const QDate &date, float fraction, const std::function<void(const QString &)> &write);
    void writeDetailRows(Day *day, const QDate &date, const QDate &shown, const std::function<void(const QString &)> &write);

    ExportCSVHooks m_hooks;
    QComboBox *m_quickRangeCombo = nullptr;
    QLabel *m_startLabel = nullptr;
    QLabel *m_endLabel = nullptr;
    QDateEdit *m_startDate = nullptr;
    QDateEdit *m_endDate = nullptr;
    QRadioButton *m_details = nullptr;
    QRadioButton *m_sessions = nullptr;
    QRadioButton *m_summary = nullptr;
    QLineEdit *m_filenameEdit = nullptr;
    QToolButton *m_filenameBrowseButton = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_exportButton = nullptr;
};
