#include "support/repositoryFailure.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/repositoryStatement.h"
#include "support/messageLog.h"
#include "support/testDatabase.h"

#include <sqlite3.h>

namespace repositoryfailure {

bool breakTable(TestDatabase &db, const QString &table, bool dropTable)
{
    if (dropTable)
        return db.exec(QStringLiteral("DROP TABLE ") + table);
    db.close();
    return !DatabaseManager::instance().database().isOpen();
}

namespace {

// For a transaction statement SQLite names the operation ("BEGIN", "COMMIT", "ROLLBACK") first.
int refuseBegin(void *, int action, const char *operation, const char *, const char *, const char *)
{
    return action == SQLITE_TRANSACTION && operation && qstrcmp(operation, "BEGIN") == 0 ? SQLITE_DENY : SQLITE_OK;
}

} // namespace

bool refuseTransactions(bool on)
{
    sqlite3 *handle = sqliteHandle(DatabaseManager::instance().database());
    if (!handle)
        return false;
    return sqlite3_set_authorizer(handle, on ? refuseBegin : nullptr, nullptr) == SQLITE_OK;
}

QStringList warningTexts(const MessageLog &log)
{
    QStringList texts;
    for (const QString &warning : log.messages(QtWarningMsg))
        texts << warning.section(QStringLiteral(" \""), 0, 0);
    return texts;
}

} // namespace repositoryfailure
