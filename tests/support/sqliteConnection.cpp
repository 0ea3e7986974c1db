#include "support/sqliteConnection.h"

#include <QAtomicInt>
#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

bool run(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    bool ok = query.prepare(sql);
    if (ok) {
        for (const QVariant &value : values)
            query.addBindValue(value);
        ok = query.exec();
    }
    if (!ok)
        qWarning() << "SqliteConnection:" << sql << query.lastError().text();
    return ok;
}

} // namespace

SqliteConnection::SqliteConnection(const QString &path)
{
    static QAtomicInt counter;
    m_name = QStringLiteral("SqliteConnection_%1").arg(counter.fetchAndAddRelaxed(1));
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    m_db.setDatabaseName(path);
    if (m_db.open())
        exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    else
        qWarning() << "SqliteConnection: cannot open" << path << m_db.lastError().text();
}

SqliteConnection::~SqliteConnection()
{
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

bool SqliteConnection::exec(const QString &sql, const QVariantList &values)
{
    QSqlQuery query(m_db);
    return run(query, sql, values);
}

bool SqliteConnection::execAll(const QStringList &statements)
{
    for (const QString &sql : statements) {
        if (!exec(sql))
            return false;
    }
    return true;
}

QVariant SqliteConnection::scalar(const QString &sql, const QVariantList &values)
{
    QSqlQuery query(m_db);
    if (!run(query, sql, values) || !query.next())
        return QVariant();
    return query.value(0);
}
