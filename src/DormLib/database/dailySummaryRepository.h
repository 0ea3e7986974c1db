#pragma once

#include "DormLib/database/summaryFigures.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

#include <optional>

class Day;
class QDate;
class QSqlQuery;

// One row of daily_summaries: a profile's headline figures of one calendar day. An optional
// field without a value is stored as NULL ("not reported" or "no data"), which differs from 0.
struct DailySummaryRecord : SummaryFigures
{
    qint64 id = 0; // 0: no row
    qint64 profile_id = 0;
    QString date; // "yyyy-MM-dd"
    int session_count = 0;
    int enabled_session_count = 0;
    double total_hours = 0;
    std::optional<double> leak_unintentional_avg;
    std::optional<double> pulse_min;
    std::optional<double> pulse_max;
    bool is_compliant = false;
    bool has_oximetry = false;
    QString calculated_at; // read back only
    QString sessions_hash;
};

// The way into the daily_summaries table, the cached per-day figures that reports read. Keeps
// a copy of the shared connection handle taken when it is made: make one on the stack for a
// piece of work, on the connection's thread. Dates are passed to the table as ISO text.
class DailySummaryRepository
{
public:
    DailySummaryRepository();

    // Stores the record as the one row of its profile and date, replacing an existing row (new
    // row id and calculated_at). The new row id, or -1.
    qint64 create(const DailySummaryRecord &record);
    // The same as create; true when a row was stored.
    bool update(const DailySummaryRecord &record);
    // False when no row was deleted.
    bool remove(qint64 id);
    // A default record (id 0) when there is no such row.
    DailySummaryRecord findById(qint64 id);
    DailySummaryRecord findByProfileAndDate(qint64 profileId, const QDate &date);
    // Newest date first.
    QList<DailySummaryRecord> findByProfile(qint64 profileId);
    // Rows from start to end, both included, oldest first.
    QList<DailySummaryRecord> findRange(qint64 profileId, const QDate &start, const QDate &end);
    // These two are true also when there was no row to delete.
    bool invalidateDate(qint64 profileId, const QDate &date);
    bool invalidateRange(qint64 profileId, const QDate &start, const QDate &end);
    // Every stored day of the profile marked compliant again against thresholdHours of CPAP use,
    // as calculateAndStoreFromDay would mark it.
    bool updateCompliance(qint64 profileId, float thresholdHours);
    // False also when the count fails.
    bool exists(qint64 profileId, const QDate &date);
    // Rows from start to end, both included; 0 when the count fails.
    int countDays(qint64 profileId, const QDate &start, const QDate &end);

    // Computes the day's row and stores it for the profile row, replacing the date's old row.
    // False (and nothing written or deleted) for a null day, a day without CPAP or oximeter
    // hours, or a failed store.
    bool calculateAndStoreFromDay(Day *day, qint64 profileId);
    // The same for the active profile's day of date; false without an open profile or a day.
    bool calculateAndStore(qint64 profileId, const QDate &date);
    // Every day from start to end (both included) of the active profile that has enabled
    // sessions; true when at least one row was stored and none failed to be.
    bool calculateRange(qint64 profileId, const QDate &start, const QDate &end);

    // Whether a day should have a row: an enabled session of a machine that records therapy data.
    static bool countsForSummary(const Day *day);
    // Brings the profile's rows in line with its days: a row whose day no longer counts goes, a
    // row whose sessions digest differs from its day's is worked out again, and so is a day that
    // counts without a row; the days of dates are worked out again whatever their digest (their
    // sessions were replaced under the same ids). A day without hours has no row. The rows of
    // leave stay as they are, whatever the days hold. False when a row could not be read, stored or
    // deleted.
    bool reconcile(qint64 profileId, const QMap<QDate, Day *> &days, const QSet<QDate> &dates = {},
                   const QSet<QDate> &leave = {});

private:
    enum class StoreOutcome { Stored, Skipped, Failed };

    static DailySummaryRecord recordFromQuery(const QSqlQuery &query);
    // The day's figures, without profile_id and date; a default record for a null day.
    static DailySummaryRecord calculateFromDay(Day *day);
    // A digest of what the row counts of each session: its machine's row, id, enabled flag, first
    // and last times. Equal digests: the day holds the sessions the row was worked out from.
    static QString calculateSessionsHash(const Day *day);
    // Skipped: null or undated day, or no hours; Failed: the row could not be written.
    StoreOutcome storeDay(Day *day, qint64 profileId);

    QSqlDatabase m_db;
};
