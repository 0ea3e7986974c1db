#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class QSqlQuery;

// The common step of the two repositories over the older report tables: prepares sql on query
// (made on the shared connection) and binds the named values, or runs sql directly when there
// are none; a failed statement logs failureText with the driver's reason and goes to
// DatabaseManager::checkQueryError with the context "<className>::<operation>".
bool runLegacyReportStatement(QSqlQuery &query, const QString &sql, const QList<QPair<QString, QVariant>> &values,
                              const char *className, const char *operation, const char *failureText);
