#pragma once

#include <QStringList>

class MessageLog;
class TestDatabase;

// Helpers for the failure paths of repository tests.
namespace repositoryfailure {

// Makes every statement on table fail: drops the table, or closes the manager's connection.
bool breakTable(TestDatabase &db, const QString &table, bool dropTable);

// While on, SQLite refuses every BEGIN on the manager's shared connection ("not authorized"), while
// every other statement runs: a transaction that cannot begin. False when the connection is closed.
bool refuseTransactions(bool on);

// The warnings logged so far, each cut before the driver's quoted reason, so that a test can
// compare the repository's own texts exactly.
QStringList warningTexts(const MessageLog &log);

} // namespace repositoryfailure
