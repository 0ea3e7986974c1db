#pragma once

#include <QVariantList>

class QSqlQuery;
class QString;

// Steps shared by the repositories' statements.

// The common ending of a statement that failed to run: logs the warning
// "<className>::<operation>() failed:" with the driver's error text, then hands the query to
// DatabaseManager::checkQueryError with the context "<className>::<operation>", which tells the
// user about a damaged or unreadable file. The caller still returns its own failure value.
void reportQueryFailure(const char *className, const char *operation, const QSqlQuery &query);

// For repositories that test the shared connection first. When it is not open, logs
// notOpenWarning and runs nothing. Otherwise prepares sql on query (made on the shared
// connection), adds values as positional input values for the "?" placeholders and executes;
// a statement that cannot be prepared or executed takes the failure path above, with the
// driver's own reason. True when the statement ran.
bool execOnOpenConnection(QSqlQuery &query, const QString &sql, const QVariantList &values, const char *className,
                          const char *operation, const char *notOpenWarning);
