#include "support/repositoryFailure.h"

#include "DormLib/database/databaseManager.h"
#include "support/messageLog.h"
#include "support/testDatabase.h"

namespace repositoryfailure {

bool breakTable(TestDatabase &db, const QString &table, bool dropTable)
{
    if (dropTable)
        return db.exec(QStringLiteral("DROP TABLE ") + table);
    db.close();
    return !DatabaseManager::instance().database().isOpen();
}

QStringList warningTexts(const MessageLog &log)
{
    QStringList texts;
    for (const QString &warning : log.messages(QtWarningMsg))
        texts << warning.section(QStringLiteral(" \""), 0, 0);
    return texts;
}

} // namespace repositoryfailure
