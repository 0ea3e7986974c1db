#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>

// A private connection to an SQLite file for the life of the object, with foreign keys enforced as
// the program's own connections have them. For building and inspecting database files in tests.
class SqliteConnection
{
public:
    explicit SqliteConnection(const QString &path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    bool isOpen() const { return m_db.isOpen(); }
    QSqlDatabase &db() { return m_db; }

    // Runs statements in order, values bound by position to a single statement; logs and
    // returns false at the first that fails.
    bool exec(const QString &sql, const QVariantList &values = {});
    bool execAll(const QStringList &statements);
    // First column of the first row; invalid when the statement fails or yields nothing.
    QVariant scalar(const QString &sql, const QVariantList &values = {});

private:
    QString m_name;
    QSqlDatabase m_db;
};
