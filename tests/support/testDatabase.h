#pragma once

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>

#include <memory>

class QSqlDatabase;

// Points the process-wide DatabaseManager at a fresh "quilm.db" in a temporary folder and closes
// it again when the fixture goes. One at a time, like the manager itself.
//
//     TestDatabase db;
//     QVERIFY(db.open());
//     ... repositories use DatabaseManager::instance().database() ...
class TestDatabase
{
public:
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    // Initializes the manager on path() (a new file unless the test put one there first).
    bool open();
    // Closes the manager; the file stays until the fixture goes.
    void close();

    QString dir() const;
    // dir() + "/quilm.db".
    QString path() const;

    // Texts the manager emitted through databaseError while this fixture lived.
    QStringList errors() const;

    // Runs one statement on the shared connection, values bound by position. For arranging and
    // inspecting rows in tests; logs the error and returns false when it fails.
    bool exec(const QString &sql, const QVariantList &values = {}) const;
    // First column of the first row; an invalid QVariant when the statement fails or yields nothing.
    QVariant scalar(const QString &sql, const QVariantList &values = {}) const;

private:
    QTemporaryDir m_dir;
    std::shared_ptr<QStringList> m_errors;
    QMetaObject::Connection m_connection;
};
