#include "support/testDatabase.h"

#include "DormLib/database/databaseManager.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

bool bindAndRun(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    if (!query.prepare(sql)) {
        qWarning() << "TestDatabase: cannot prepare" << sql << query.lastError().text();
        return false;
    }
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        qWarning() << "TestDatabase: statement failed" << sql << query.lastError().text();
        return false;
    }
    return true;
}

} // namespace

TestDatabase::TestDatabase()
    : m_errors(std::make_shared<QStringList>())
{
    // A previous test may have left the manager open; start from a closed one.
    DatabaseManager::instance().close();
    auto errors = m_errors;
    m_connection = QObject::connect(&DatabaseManager::instance(), &DatabaseManager::databaseError,
                                    [errors](const QString &text) { errors->append(text); });
}

TestDatabase::~TestDatabase()
{
    QObject::disconnect(m_connection);
    DatabaseManager::instance().close();
}

bool TestDatabase::open()
{
    return m_dir.isValid() && DatabaseManager::instance().initialize(path());
}

void TestDatabase::close()
{
    DatabaseManager::instance().close();
}

QString TestDatabase::dir() const
{
    return m_dir.path();
}

QString TestDatabase::path() const
{
    return m_dir.filePath(QStringLiteral("quilm.db"));
}

QStringList TestDatabase::errors() const
{
    return *m_errors;
}

bool TestDatabase::exec(const QString &sql, const QVariantList &values) const
{
    QSqlQuery query(DatabaseManager::instance().database());
    return bindAndRun(query, sql, values);
}

QVariant TestDatabase::scalar(const QString &sql, const QVariantList &values) const
{
    QSqlQuery query(DatabaseManager::instance().database());
    if (!bindAndRun(query, sql, values) || !query.next())
        return QVariant();
    return query.value(0);
}
