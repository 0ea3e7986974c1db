#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

// What the shared connection's tables hold, as text, for tests that compare whole stored states.
namespace storedtables {

// The rows of a query on the shared connection, cells joined by "|"; one "error: " line with the
// statement when it fails.
QStringList rows(const QString &sql);

// Every table's rows by content: row ids, machines' machine_id (drawn at random), timestamps
// ("..._at", "last_imported") and daily_summaries' sessions_hash (a digest of row ids) are left out; a reference to another row
// stands as a digest of that row's content, so a row keeps its parent however ids were handed
// out. Blobs stand as their digest. Rows of a table are sorted.
QMap<QString, QStringList> contents();
// The same, leaving out the columns named "table.column" too (a machine_id drawn at random).
QMap<QString, QStringList> contents(const QStringList &alsoSkipped);
// Every table's rows as an import decides them: contents without the machines' random ids.
QMap<QString, QStringList> imported();

// "" when both states hold the same rows; otherwise the tables that differ with up to limit rows
// found on one side only, for a failure message.
QString difference(const QMap<QString, QStringList> &before, const QMap<QString, QStringList> &after,
                   int limit = 6);

// What imports decide of the stored tables, one line per table (its row count and a digest of its
// sorted rows): every column but row ids, profile ids, machine ids drawn at random, times of
// writing and the day hash, references written as the referenced row's own key; of the daily
// summaries only the days and what their sessions give them. Equal for two imports of the same
// data, whatever ids and times they were given.
QStringList importedContent();

// Rows whose first cell is a session id, as a rebuild leaves them that read every session again
// but those it kept: a kept session's rows as they were (asTheyWere), the others' as a reading
// gives them (readAgain). Both hold the same sessions' rows in the same order, values aside.
QStringList keptOrReadAgain(const QStringList &readAgain, const QStringList &asTheyWere, const QSet<qint64> &kept);

} // namespace storedtables
