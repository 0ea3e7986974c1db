#pragma once

#include "DormLib/schema/channel.h"

#include <QStringList>
#include <QVariantList>

#include <optional>

class QSqlQuery;

// The headline figures that daily_summaries and session_summaries both hold, each in a column of
// the member's name. An absent optional is NULL in the table: the device does not report the
// channels the figure is made of, or there is no such data; that is not 0.
struct SummaryFigures
{
    double ahi = 0;
    std::optional<double> rdi;
    std::optional<double> oahi;
    std::optional<double> cahi;
    std::optional<int> obstructive_count;
    std::optional<int> unclassified_count;
    std::optional<int> hypopnea_count;
    std::optional<int> rera_count;
    std::optional<int> clear_airway_count;
    std::optional<int> obstructive_hypopnea_count;
    std::optional<int> central_hypopnea_count;
    std::optional<int> all_apnea_count;
    std::optional<double> pressure_avg;
    std::optional<double> pressure_min;
    std::optional<double> pressure_max;
    std::optional<double> pressure_95th;
    std::optional<double> leak_total_avg;
    std::optional<double> leak_total_95th;
    std::optional<double> leak_total_max;
    std::optional<double> spo2_avg;
    std::optional<double> spo2_min;
    std::optional<double> pulse_avg;
    double mask_on_hours = 0;
};

namespace summaryfigures {

// The event channel behind each count figure.
struct CountSource
{
    const ChannelID *code;
    std::optional<int> SummaryFigures::*field;
};
extern const CountSource kCountSources[8];

// The names of the optional figures, rdi to pulse_avg, in the order of the two functions below.
QStringList optionalColumnNames();
// Appends their values in that order; an absent one binds as NULL, never as 0.
void appendOptionalValues(const SummaryFigures &figures, QVariantList &values);
// Reads them by name from the current row; NULL leaves the figure absent.
void readOptionalValues(const QSqlQuery &query, SummaryFigures &figures);

// One optional value as bound to a statement, and as read back by column name.
QVariant boundValue(const std::optional<double> &value);
std::optional<double> optionalReal(const QSqlQuery &query, const char *column);

} // namespace summaryfigures
