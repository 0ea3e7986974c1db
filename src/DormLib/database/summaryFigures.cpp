#include "DormLib/database/summaryFigures.h"

#include "DormLib/schema/schema.h"

#include <QSqlQuery>
#include <QVariant>

namespace summaryfigures {

namespace {

template<typename T>
struct Column
{
    const char *name;
    std::optional<T> SummaryFigures::*field;
};

// Each group in table order: indices, event counts, channel measures.
const Column<double> kIndexColumns[] = {
    {"rdi", &SummaryFigures::rdi},
    {"oahi", &SummaryFigures::oahi},
    {"cahi", &SummaryFigures::cahi},
};
const Column<int> kCountColumns[] = {
    {"obstructive_count", &SummaryFigures::obstructive_count},
    {"unclassified_count", &SummaryFigures::unclassified_count},
    {"hypopnea_count", &SummaryFigures::hypopnea_count},
    {"rera_count", &SummaryFigures::rera_count},
    {"clear_airway_count", &SummaryFigures::clear_airway_count},
    {"obstructive_hypopnea_count", &SummaryFigures::obstructive_hypopnea_count},
    {"central_hypopnea_count", &SummaryFigures::central_hypopnea_count},
    {"all_apnea_count", &SummaryFigures::all_apnea_count},
};
const Column<double> kMeasureColumns[] = {
    {"pressure_avg", &SummaryFigures::pressure_avg},
    {"pressure_min", &SummaryFigures::pressure_min},
    {"pressure_max", &SummaryFigures::pressure_max},
    {"pressure_95th", &SummaryFigures::pressure_95th},
    {"leak_total_avg", &SummaryFigures::leak_total_avg},
    {"leak_total_95th", &SummaryFigures::leak_total_95th},
    {"leak_total_max", &SummaryFigures::leak_total_max},
    {"spo2_avg", &SummaryFigures::spo2_avg},
    {"spo2_min", &SummaryFigures::spo2_min},
    {"pulse_avg", &SummaryFigures::pulse_avg},
};

// A typed NULL, so that a column with a default of 0 still records "not reported".
template<typename T>
QVariant bound(const std::optional<T> &value)
{
    return value ? QVariant::fromValue<T>(*value) : QVariant(QMetaType::fromType<T>());
}

template<typename T>
std::optional<T> readOptional(const QSqlQuery &query, const char *column)
{
    const QVariant value = query.value(QLatin1String(column));
    return value.isNull() ? std::nullopt : std::optional<T>(value.value<T>());
}

template<typename T, size_t N>
void appendNames(const Column<T> (&columns)[N], QStringList &names)
{
    for (const Column<T> &column : columns)
        names << QLatin1String(column.name);
}

template<typename T, size_t N>
void appendValues(const Column<T> (&columns)[N], const SummaryFigures &figures, QVariantList &values)
{
    for (const Column<T> &column : columns)
        values << bound(figures.*column.field);
}

template<typename T, size_t N>
void readValues(const Column<T> (&columns)[N], const QSqlQuery &query, SummaryFigures &figures)
{
    for (const Column<T> &column : columns)
        figures.*column.field = readOptional<T>(query, column.name);
}

} // namespace

const CountSource kCountSources[8] = {
    {&ch::Obstructive, &SummaryFigures::obstructive_count},
    {&ch::Apnea, &SummaryFigures::unclassified_count},
    {&ch::Hypopnea, &SummaryFigures::hypopnea_count},
    {&ch::RERA, &SummaryFigures::rera_count},
    {&ch::ClearAirway, &SummaryFigures::clear_airway_count},
    {&ch::ObstructiveHypopnea, &SummaryFigures::obstructive_hypopnea_count},
    {&ch::CentralHypopnea, &SummaryFigures::central_hypopnea_count},
    {&ch::AllApnea, &SummaryFigures::all_apnea_count},
};

QStringList optionalColumnNames()
{
    QStringList names;
    appendNames(kIndexColumns, names);
    appendNames(kCountColumns, names);
    appendNames(kMeasureColumns, names);
    return names;
}

void appendOptionalValues(const SummaryFigures &figures, QVariantList &values)
{
    appendValues(kIndexColumns, figures, values);
    appendValues(kCountColumns, figures, values);
    appendValues(kMeasureColumns, figures, values);
}

void readOptionalValues(const QSqlQuery &query, SummaryFigures &figures)
{
    readValues(kIndexColumns, query, figures);
    readValues(kCountColumns, query, figures);
    readValues(kMeasureColumns, query, figures);
}

QVariant boundValue(const std::optional<double> &value)
{
    return bound(value);
}

std::optional<double> optionalReal(const QSqlQuery &query, const char *column)
{
    return readOptional<double>(query, column);
}

} // namespace summaryfigures
