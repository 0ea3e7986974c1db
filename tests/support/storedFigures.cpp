#include "support/storedFigures.h"

#include "support/storedTables.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>

namespace storedfigures {

Figures figures()
{
    return {storedtables::rows(QStringLiteral("SELECT session_id, start_time, end_time, summary_only FROM sessions "
                                              "ORDER BY start_time, session_id")),
            storedtables::rows(QStringLiteral("SELECT s.session_id, e.channel_id, SUM(e.count) FROM event_lists e "
                                              "JOIN sessions s ON s.id = e.session_id GROUP BY 1, 2 ORDER BY 1, 2")),
            storedtables::rows(QStringLiteral(
                "SELECT date, session_count, ROUND(total_hours, 4), ROUND(ahi, 3), obstructive_count, "
                "hypopnea_count, clear_airway_count FROM daily_summaries ORDER BY date"))};
}

QString difference(const QStringList &actual, const QStringList &expected)
{
    QStringList lines;
    for (const QString &row : actual) {
        if (!expected.contains(row))
            lines << QStringLiteral("+ ") + row;
    }
    for (const QString &row : expected) {
        if (!actual.contains(row))
            lines << QStringLiteral("- ") + row;
    }
    QStringList a = actual;
    QStringList b = expected;
    a.sort();
    b.sort();
    if (lines.isEmpty() && a != b)
        lines << QStringLiteral("the same rows, other counts");
    return lines.join(QLatin1Char('\n'));
}

QString difference(const Figures &actual, const Figures &expected)
{
    QStringList parts;
    const QList<QPair<const char *, QPair<QStringList, QStringList>>> tables = {
        {"sessions", {actual.sessions, expected.sessions}},
        {"event lists", {actual.events, expected.events}},
        {"days", {actual.days, expected.days}}};
    for (const auto &table : tables) {
        const QString diff = difference(table.second.first, table.second.second);
        if (!diff.isEmpty())
            parts << QString::fromLatin1(table.first) + QStringLiteral(":\n") + diff;
    }
    return parts.join(QLatin1Char('\n'));
}

QStringList rowsOf(const QStringList &rows, qint64 id)
{
    QStringList of;
    for (const QString &row : rows) {
        if (row.section(QLatin1Char('|'), 0, 0).toLongLong() == id)
            of << row;
    }
    return of;
}

QStringList swapped(const QStringList &rows, qint64 from, const QStringList &others, qint64 to)
{
    QStringList result = rows;
    for (const QString &row : rowsOf(rows, from))
        result.removeOne(row);
    return result + rowsOf(others, to);
}

QStringList recordings()
{
    struct Unit
    {
        QString machine;
        qint64 start = 0;
        qint64 end = 0;
        QString summaryOnly;
        int pieces = 0;
        QMap<QString, qint64> counts;
    };
    QList<Unit> units;
    const QStringList sessions = storedtables::rows(QStringLiteral(
        "SELECT (SELECT m.serial_number FROM machines m WHERE m.id = s.machine_id), s.start_time, s.end_time, "
        "s.summary_only, "
        "COALESCE((SELECT group_concat(channel_id || ':' || n, ',') FROM (SELECT e.channel_id, SUM(e.count) AS n "
        "FROM event_lists e WHERE e.session_id = s.id AND e.count > 0 GROUP BY e.channel_id)), '') "
        "FROM sessions s ORDER BY s.machine_id, s.start_time"));
    for (const QString &row : sessions) {
        const QStringList cells = row.split(QLatin1Char('|'));
        const qint64 start = cells.value(1).toLongLong();
        // The day split cuts a recording into pieces that abut.
        if (units.isEmpty() || units.constLast().machine != cells.value(0) || units.constLast().end != start)
            units.append({cells.value(0), start, 0, cells.value(3), 0, {}});
        Unit &unit = units.last();
        unit.end = cells.value(2).toLongLong();
        ++unit.pieces;
        for (const QString &channel : cells.value(4).split(QLatin1Char(','), Qt::SkipEmptyParts))
            unit.counts[channel.section(QLatin1Char(':'), 0, 0)] += channel.section(QLatin1Char(':'), 1).toLongLong();
    }
    QStringList figures;
    for (const Unit &unit : std::as_const(units)) {
        QStringList channels;
        for (auto it = unit.counts.cbegin(); it != unit.counts.cend(); ++it)
            channels << (unit.pieces == 1 ? it.key() + QLatin1Char(':') + QString::number(it.value()) : it.key());
        figures << QStringLiteral("%1|%2 s|%3|%4")
                       .arg(unit.machine)
                       .arg((unit.end - unit.start) / 1000)
                       .arg(unit.summaryOnly, channels.join(QLatin1Char(',')));
    }
    figures.sort();
    return figures;
}

QStringList shownStarts()
{
    QStringList shown;
    for (const QString &start :
         storedtables::rows(QStringLiteral("SELECT start_time FROM sessions ORDER BY start_time")))
        shown << QDateTime::fromMSecsSinceEpoch(start.toLongLong()).toString(QStringLiteral("yyyyMMdd_HHmmss"));
    return shown;
}

} // namespace storedfigures
