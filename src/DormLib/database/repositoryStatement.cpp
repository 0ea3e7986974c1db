#include "DormLib/database/repositoryStatement.h"

#include "DormLib/database/databaseManager.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

void reportQueryFailure(const char *className, const char *operation, const QSqlQuery &query)
{
    const QByteArray context = QByteArray(className) + "::" + operation;
    qWarning() << (context + "() failed:").constData() << query.lastError().text();
    DatabaseManager::instance().checkQueryError(QString::fromLatin1(context), query);
}

bool execOnOpenConnection(QSqlQuery &query, const QString &sql, const QVariantList &values, const char *className,
                          const char *operation, const char *notOpenWarning)
{
    if (!DatabaseManager::instance().database().isOpen()) {
        qWarning() << notOpenWarning;
        return false;
    }
    // A statement the driver refuses to prepare is not executed: execution would replace the
    // driver's reason (and its error code) with a bare parameter-count complaint.
    const bool prepared = query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!prepared || !query.exec()) {
        reportQueryFailure(className, operation, query);
        return false;
    }
    return true;
}
