#include "DormLib/reports/legacyReportStatement.h"

#include "DormLib/database/databaseManager.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

bool runLegacyReportStatement(QSqlQuery &query, const QString &sql, const QList<QPair<QString, QVariant>> &values,
                              const char *className, const char *operation, const char *failureText)
{
    bool ran = false;
    if (values.isEmpty()) {
        ran = query.exec(sql);
    } else {
        query.prepare(sql);
        for (const auto &value : values)
            query.bindValue(value.first, value.second);
        ran = query.exec();
    }
    if (!ran) {
        qWarning().noquote() << failureText << query.lastError().text();
        DatabaseManager::instance().checkQueryError(QLatin1String(className) + QStringLiteral("::")
                                                        + QLatin1String(operation),
                                                    query);
    }
    return ran;
}
