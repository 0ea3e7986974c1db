#include "DormLib/database/databaseManager.h"

#include "DormLib/database/databaseSchema.h"
#include "DormLib/database/schemaMigrations.h"

#include <QDebug>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlError>
#include <QThread>

bool DatabaseManager::upgradeSchema(const UpgradeProgress &progress)
{
    int pending = 0;
    {
        QMutexLocker lock(&m_mutex);
        pending = m_pendingUpgradeVersion;
    }
    if (pending == 0) {
        qWarning() << "DatabaseManager::upgradeSchema: no upgrade pending";
        return false;
    }
    // Files older than the first migration step have a shape the steps were not written for;
    // they are refused before anything touches them.
    const QList<SchemaMigration> &migrations = schemaMigrations();
    if (pending < migrations.first().fromVersion || pending > migrations.last().fromVersion) {
        qCritical() << "DatabaseManager::upgradeSchema: No migration path from version" << pending;
        qCritical() << "DatabaseManager::upgradeSchema: Schema upgrade failed";
        return false;
    }

    // The migrations run on a connection of their own, on the caller's (worker) thread, while the
    // shared connection stays idle on the main thread.
    const QString connectionName =
        QStringLiteral("Quilm_UPGRADE_%1").arg(reinterpret_cast<quintptr>(QThread::currentThread()));
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(databasePath());
        if (!db.open()) {
            qCritical() << "DatabaseManager::upgradeSchema: Cannot open private connection:" << db.lastError().text();
        } else if (!configureDatabase(db)) {
            qCritical() << "DatabaseManager::upgradeSchema: Failed to configure private connection";
            db.close();
        } else {
            ok = DatabaseSchema::upgradeSchema(db, pending, progress);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connectionName);

    if (!ok) {
        qCritical() << "DatabaseManager::upgradeSchema: Schema upgrade failed";
        return false;
    }
    QMutexLocker lock(&m_mutex);
    m_pendingUpgradeVersion = 0;
    qDebug() << "DatabaseManager::upgradeSchema: Schema upgrade successful";
    return true;
}
