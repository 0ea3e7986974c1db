#pragma once

#include "pages/rxChangeRecord.h"

#include "DormLib/common/machineType.h"
#include "DormLib/model/summaryType.h"
#include "DormLib/schema/channel.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

class Day;
class Machine;
class QMarginsF;
class QPixmap;
class QPrinter;
class QWidget;

// How a row of the statistics table is produced; the numbers are stored.
enum class StatisticsCalc : qint32 {
    Undefined = 0,
    ColumnHeaders = 1,
    Heading = 2,
    Subheading = 3,
    Median = 4,
    Average = 5,
    WeightedAverage = 6,
    Percentile = 7,
    Minimum = 8,
    Maximum = 9,
    PerHour = 10,
    PercentOfTime = 11,
    AhiOrRdi = 12,
    AverageHours = 13,
    PercentTotalDaysCompliant = 14,
    DataSummary = 15,
    AboveThreshold = 16,
    BelowThreshold = 17,
    PermissiveNote = 18,
    PeriodNote = 19,
    TotalDays = 20,
    UsedDays = 21,
    DaysNotUsed = 22,
    UsedDaysCompliant = 23,
    PercentUsedDaysCompliant = 24,
    UsedDaysNonCompliant = 25,
    MedianHours = 26,
    MedianAhi = 27,
    Ahi = 28,
    Separator = 29,
    ObstructiveAhi = 30,
    CentralAhi = 31,
};

// One row of the statistics table: a caption, channel code or note number, how its cells are
// computed and for which machine type.
struct StatisticsLine
{
    QString src;
    StatisticsCalc calc = StatisticsCalc::Undefined;
    MachineType type = MT_UNKNOWN;

    // The channel whose code is src; 0 when there is none.
    ChannelID channel() const;
};

// The disabled CPAP sessions of the report range, for the notes at the top of the report.
struct SummaryInfo
{
    qint32 disabledSessions = 0;
    qint32 daysWithDisabledSessions = 0;
    double longestDisabledMinutes = 0;
    double totalDisabledMinutes = 0;
    QDate start;
    QDate end;

    // Walks the range unless it is the one held already.
    void update(const QDate &from, const QDate &to);
    // Zero counts and no range held, so that the next update walks the days again.
    void reset();
};

extern SummaryInfo summaryInfo;

// One column of the CPAP usage table.
struct Period
{
    Period(const QDate &first, const QDate &last, bool &reached, int offset, bool inMonths, QString &header);
    // A blank column (no dates, no heading).
    Period() = default;

    QDate start;
    QDate end;
    QString header;
};

// Clamps a report period to the report settings and the data, then updates summaryInfo.
void adjustReportRange(QDate &start, QDate &end);
QString disabledSessionText(const QString &src);
// A date of the report, in the default locale's shortDateFormat.
QString reportDate(const QDate &date);
// Events of channels (and RERA with withRera) per CPAP hour over the range; 0 without hours.
float rangeIndex(const QList<ChannelID> &channels, bool withRera, const QDate &start, const QDate &end);
float rangeAhi(const QDate &start, const QDate &end);
// Whether some enabled day of the type from start to end holds the figure.
bool rangeHasFigure(ChannelID code, SummaryType kind, MachineType type, const QDate &start, const QDate &end);
// Usage hours of the type over the enabled days of the range that hold the figure.
double rangeHoursHolding(ChannelID code, SummaryType kind, MachineType type, const QDate &start, const QDate &end);
float rangeObstructiveAhi(const QDate &start, const QDate &end);
float rangeCentralAhi(const QDate &start, const QDate &end);
float dayUsageHours(Day &day);
float dayAhi(Day &day);
// Median of the per-day values of the enabled CPAP days; +infinity without any.
float rangeDailyMedian(const QDate &start, const QDate &end, const std::function<float(Day &)> &perDay);
// Whether some (every) enabled CPAP day of the range comes from a machine that records
// obstructive or central hypopneas.
bool hypopneasRecordedSomewhere(const QDate &first, const QDate &last);
bool hypopneasRecordedThroughout(const QDate &first, const QDate &last);
bool machineFirstDayLater(const Machine *a, const Machine *b);
QDate firstReportDay();
QDate lastReportDay();

// Report frame pieces.
extern const QString tableWidth;
extern const QString noteColor;
extern const QString headingColor;
extern const QString subheadingColor;
// The value in fixed notation with 2 decimals put into pattern; "-" for infinity or not a number.
QString reportNumber(double value, const QString &pattern);
// Print margins in mm: at least 10 on three sides and 12 at the bottom.
QMarginsF printMargins(const QMarginsF &read);
// Font size of the printed report for the doubled page width in points.
int printFontPointSize(double enlargedWidth);
void refreshRowBand();
QString rowColour(int &counter);
QString logoImage(const QPixmap &pixmap, int width, int height);
QString formatHoursMinutes(float hours);
QString noDataHtml();
// One cell of the usage table; an override of 0 takes the row's own machine type.
QString rowCellText(const StatisticsLine &line, const QDate &start, const QDate &end, int typeOverride);

// The HTML statistics report of the open profile (p_profile) and the records panel beside it.
// Built anew for every report.
class Statistics : public QObject
{
    Q_OBJECT

public:
    explicit Statistics(QObject *parent = nullptr);
    ~Statistics() override;

    QString GenerateHTML();
    QString GenerateRecordsPanel() const;
    QString GenerateCPAPUsage() const;
    QString GenerateRXChanges();
    QString GenerateMachineList() const;

    // The settings-change cache ("RXChanges.cache" in the profile's data folder).
    void updateRXChanges();
    void loadRXChanges();
    void saveRXChanges() const;
    static QString rxChangesPath();

    static QString htmlUserInfo();
    static QString htmlHeader(bool useAppFont);
    static QString htmlFooter(bool preparedBy);

    static void updateReportDateRange();
    static void resetReportDateRange();

    // Prints the last generated report; nothing when the dialog is not accepted.
    static void printReport(QWidget *parent);
    // Shows the print dialog for the printer and answers whether to print. Tests replace it to
    // print headless; an empty function restores the platform dialog.
    using PrintDialog = std::function<bool(QPrinter &printer, QWidget *parent)>;
    static void setPrintDialog(const PrintDialog &dialog);
    // The file a report of today would be printed to by default.
    static QString reportFileName();

    QList<StatisticsLine> rows;
    QMap<StatisticsCalc, QString> calcNames;
    QMap<MachineType, QString> machineNames;
    QMap<QDate, RXChangeRecord> rxChanges;

private:
    void addDayToRecord(RXChangeRecord &record, const QDate &date, Day *day) const;
    RXChangeRecord newRecord(const QDate &date, Day *day) const;
    bool dayMatches(Day *day, const RXChangeRecord &record, bool combineSimilar) const;
    void splitRecord(RXChangeRecord &record, const QDate &date, Day *day);
    void dropChangedRecords();
};
