#pragma once

#include <QStringList>
#include <QtGlobal>

class TestDatabase;

// Rows of recorded data, written straight into the tables, for tests of code that keeps or
// deletes them (repositories of profiles and machines).
namespace recordedrows {

// A profiles row with the usual stored folder; its row id, or -1.
qint64 addProfile(const TestDatabase &db, const QString &name);

// A machines row of the profile; its row id, or -1.
qint64 addMachine(const TestDatabase &db, qint64 profileId, qint64 machineNumber);

// A sessions row of the machine with one row in each session-data table: a setting, a channel
// with two histogram values, a respiratory event, a summary, a slice, an event list with its
// data. Its row id, or -1.
qint64 addSession(const TestDatabase &db, qint64 machineRowId, qint64 profileId, qint64 sessionNumber);

// The tables addSession writes, sessions first.
const QStringList &sessionTables();

// Rows of a table; -1 when it cannot be counted.
int rowCount(const TestDatabase &db, const QString &table);

} // namespace recordedrows
