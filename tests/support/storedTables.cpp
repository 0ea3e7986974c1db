#include "support/storedTables.h"

#include "DormLib/database/databaseManager.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>

namespace storedtables {

namespace {

struct Reference
{
    QString table;
    QString column;
};

// One table as read: its kept columns, the references among them and every row's values.
struct Table
{
    QStringList columns;             // all columns, in table order
    QSet<QString> skipped;           // ids and timestamps
    QHash<QString, Reference> references;
    QList<QVariantList> rows;
    QHash<QString, int> columnIndex;
};

// Also the day rows' digest of their sessions: it holds the machines' row ids.
bool isTimestamp(const QString &table, const QString &column)
{
    return column.endsWith(QLatin1String("_at")) || column == QLatin1String("last_imported")
        || (table == QLatin1String("daily_summaries") && column == QLatin1String("sessions_hash"));
}

// A machine's own id is drawn at random when its row is made.
bool isDrawnId(const QString &table, const QString &column)
{
    return table == QLatin1String("machines") && column == QLatin1String("machine_id");
}

QString digest(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString cellText(const QVariant &value)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("blob:") + digest(value.toByteArray());
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 17);
    return value.toString();
}

class Reader
{
public:
    explicit Reader(const QStringList &alsoSkipped = {}) : m_alsoSkipped(alsoSkipped)
    {
        QSqlQuery query(DatabaseManager::instance().database());
        QStringList names;
        if (query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                      "'sqlite_%' ORDER BY name"))) {
            while (query.next())
                names << query.value(0).toString();
        }
        for (const QString &name : std::as_const(names))
            m_tables.insert(name, read(name, m_alsoSkipped));
    }

    QMap<QString, QStringList> contents()
    {
        QMap<QString, QStringList> result;
        for (auto it = m_tables.cbegin(); it != m_tables.cend(); ++it) {
            QStringList rows;
            for (int r = 0; r < it->rows.size(); ++r)
                rows << rowText(it.key(), r);
            std::sort(rows.begin(), rows.end());
            result.insert(it.key(), rows);
        }
        return result;
    }

private:
    static Table read(const QString &name, const QStringList &alsoSkipped)
    {
        Table table;
        QSqlQuery query(DatabaseManager::instance().database());
        if (query.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(name))) {
            while (query.next()) {
                const QString column = query.value(1).toString();
                table.columnIndex.insert(column, int(table.columns.size()));
                table.columns << column;
                if (column == QLatin1String("id") || isTimestamp(name, column) || isDrawnId(name, column)
                    || alsoSkipped.contains(name + QLatin1Char('.') + column))
                    table.skipped.insert(column);
            }
        }
        if (query.exec(QStringLiteral("PRAGMA foreign_key_list(\"%1\")").arg(name))) {
            while (query.next()) {
                const QString to = query.value(4).toString();
                table.references.insert(query.value(3).toString(),
                                        {query.value(2).toString(), to.isEmpty() ? QStringLiteral("id") : to});
            }
        }
        if (query.exec(QStringLiteral("SELECT * FROM \"%1\"").arg(name))) {
            while (query.next()) {
                QVariantList values;
                for (int i = 0; i < table.columns.size(); ++i)
                    values << query.value(i);
                table.rows << values;
            }
        }
        return table;
    }

    // The row of table whose column holds value; -1 when none does.
    int findRow(const QString &table, const QString &column, const QVariant &value)
    {
        const QString key = table + QLatin1Char('.') + column;
        auto index = m_lookup.find(key);
        if (index == m_lookup.end()) {
            QHash<QString, int> byValue;
            const Table &t = m_tables[table];
            const int c = t.columnIndex.value(column, -1);
            for (int r = 0; c >= 0 && r < t.rows.size(); ++r)
                byValue.insert(t.rows.at(r).at(c).toString(), r);
            index = m_lookup.insert(key, byValue);
        }
        return index->value(value.toString(), -1);
    }

    QString rowText(const QString &name, int row)
    {
        const QString key = name + QLatin1Char('#') + QString::number(row);
        const auto done = m_texts.constFind(key);
        if (done != m_texts.cend())
            return *done;
        const Table &table = m_tables[name];
        const QVariantList &values = table.rows.at(row);
        QStringList cells;
        for (int c = 0; c < table.columns.size(); ++c) {
            const QString &column = table.columns.at(c);
            if (table.skipped.contains(column))
                continue;
            const auto reference = table.references.constFind(column);
            if (reference == table.references.cend() || values.at(c).isNull()) {
                cells << column + QLatin1Char('=') + cellText(values.at(c));
                continue;
            }
            const int parent = m_tables.contains(reference->table)
                ? findRow(reference->table, reference->column, values.at(c)) : -1;
            cells << column + QLatin1Char('=')
                    + (parent < 0 ? QStringLiteral("missing:") + cellText(values.at(c))
                                  : QStringLiteral("row:") + digest(rowText(reference->table, parent).toUtf8()));
        }
        const QString text = cells.join(QLatin1Char('|'));
        m_texts.insert(key, text);
        return text;
    }

    QStringList m_alsoSkipped;
    QMap<QString, Table> m_tables;
    QHash<QString, QHash<QString, int>> m_lookup;
    QHash<QString, QString> m_texts;
};

} // namespace

QStringList rows(const QString &sql)
{
    QSqlQuery query(DatabaseManager::instance().database());
    if (!query.exec(sql))
        return {QStringLiteral("error: ") + sql};
    QStringList lines;
    while (query.next()) {
        QStringList cells;
        for (int i = 0; i < query.record().count(); ++i)
            cells << query.value(i).toString();
        lines << cells.join(QLatin1Char('|'));
    }
    return lines;
}

QMap<QString, QStringList> contents()
{
    return Reader().contents();
}

QMap<QString, QStringList> contents(const QStringList &alsoSkipped)
{
    return Reader(alsoSkipped).contents();
}

QMap<QString, QStringList> imported()
{
    return contents({QStringLiteral("machines.machine_id")});
}

QString difference(const QMap<QString, QStringList> &before, const QMap<QString, QStringList> &after, int limit)
{
    QStringList out;
    QStringList tables = before.keys() + after.keys();
    tables.removeDuplicates();
    std::sort(tables.begin(), tables.end());
    for (const QString &table : std::as_const(tables)) {
        const QStringList a = before.value(table);
        const QStringList b = after.value(table);
        if (a == b)
            continue;
        out << QStringLiteral("%1: %2 rows before, %3 after").arg(table).arg(a.size()).arg(b.size());
        QStringList onlyBefore, onlyAfter;
        std::set_difference(a.cbegin(), a.cend(), b.cbegin(), b.cend(), std::back_inserter(onlyBefore));
        std::set_difference(b.cbegin(), b.cend(), a.cbegin(), a.cend(), std::back_inserter(onlyAfter));
        for (int i = 0; i < onlyBefore.size() && i < limit; ++i)
            out << QStringLiteral("  - ") + onlyBefore.at(i);
        for (int i = 0; i < onlyAfter.size() && i < limit; ++i)
            out << QStringLiteral("  + ") + onlyAfter.at(i);
    }
    return out.join(QLatin1Char('\n'));
}

namespace {

// What an import decides of a table: every column (or the ones given) but row ids, profile ids,
// machine ids drawn at random, times of writing and the day hash, with references to other rows
// written as the referenced row's own key. One line per table: the row count and a hash of the
// sorted rows.
QString tableContent(const QString &table, QStringList names = {})
{
    static const QStringList skipped{"id", "profile_id", "created_at", "updated_at", "calculated_at",
                                     "last_imported", "sessions_hash", "modified_at"};
    if (names.isEmpty())
        names = rows(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table));
    QStringList columns;
    for (const QString &row : std::as_const(names)) {
        if (skipped.contains(row) || (table == "machines" && row == "machine_id"))
            continue;
        if (row == "session_id" && table != "sessions")
            columns << "(SELECT s.session_id FROM sessions s WHERE s.id = t.session_id)";
        else if (row == "machine_id")
            columns << "(SELECT m.serial_number FROM machines m WHERE m.id = t.machine_id)";
        else if (row == "session_channel_id")
            columns << "(SELECT s.session_id || ':' || c.channel_id FROM session_channels c JOIN sessions s "
                       "ON s.id = c.session_id WHERE c.id = t.session_channel_id)";
        else if (row == "eventlist_id")
            columns << "(SELECT s.session_id || ':' || e.channel_id || ':' || e.eventlist_index FROM event_lists e "
                       "JOIN sessions s ON s.id = e.session_id WHERE e.id = t.eventlist_id)";
        else
            columns << QStringLiteral("quote(t.%1)").arg(row);
    }
    QStringList lines = rows(QStringLiteral("SELECT %1 FROM %2 t").arg(columns.join(", "), table));
    lines.sort();
    const QByteArray hash = QCryptographicHash::hash(lines.join('\n').toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("%1: %2 rows %3").arg(table).arg(lines.size()).arg(QString::fromLatin1(hash));
}

} // namespace

QStringList importedContent()
{
    QStringList tables;
    for (const char *table : {"machines", "sessions", "session_settings", "session_channels", "session_channel_values",
                              "respiratory_events", "session_summaries", "session_slices", "event_lists",
                              "event_data", "imported_files"})
        tables << tableContent(QString::fromLatin1(table));
    // The days and what their sessions give them. The remaining figures depend on whether a day
    // was computed from sessions in memory or read back, which is the daily summaries' own
    // concern and tested with them.
    tables << tableContent(QStringLiteral("daily_summaries"),
                           {"date", "session_count", "enabled_session_count", "total_hours", "mask_on_hours", "ahi",
                            "obstructive_count", "hypopnea_count"});
    return tables;
}

QStringList keptOrReadAgain(const QStringList &readAgain, const QStringList &asTheyWere, const QSet<qint64> &kept)
{
    QStringList result;
    for (int i = 0; i < readAgain.size(); ++i) {
        const bool asItWas = kept.contains(readAgain.at(i).section(QLatin1Char('|'), 0, 0).toLongLong());
        result << (asItWas ? asTheyWere.value(i) : readAgain.at(i));
    }
    return result;
}

} // namespace storedtables
