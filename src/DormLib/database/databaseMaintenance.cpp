// The whole-file operations of DatabaseManager: integrity check, snapshot copy, WAL checkpoint.

#include "DormLib/database/databaseManager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QStringList>
#include <QTemporaryFile>
#include <QThread>

namespace {

// Private connections carry the calling thread's identity so that calls on different threads
// never share a name.
QString privateConnectionName(const char *prefix)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(prefix)).arg(quintptr(QThread::currentThread()));
}

qint64 fileSize(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

} // namespace

bool DatabaseManager::checkIntegrity()
{
    const QString path = m_databasePath;
    if (path.isEmpty()) {
        qWarning() << "DatabaseManager::checkIntegrity: No database path set";
        return false;
    }

    const QString name = privateConnectionName("Quilm_INTEGRITY");
    bool result = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            qWarning() << "DatabaseManager::checkIntegrity: Cannot open temporary connection:" << db.lastError().text();
        } else {
            {
                qDebug() << "DatabaseManager::checkIntegrity: Running PRAGMA quick_check...";
                QSqlQuery query(db);
                if (!query.exec(QStringLiteral("PRAGMA quick_check"))) {
                    qWarning() << "DatabaseManager::checkIntegrity: PRAGMA quick_check failed:"
                               << query.lastError().text();
                } else {
                    QStringList problems;
                    while (query.next()) {
                        const QString row = query.value(0).toString();
                        if (row != QLatin1String("ok"))
                            problems << row;
                    }
                    if (problems.isEmpty()) {
                        qDebug() << "DatabaseManager::checkIntegrity: Database passed quick_check";
                        result = true;
                    } else {
                        qWarning() << "DatabaseManager::checkIntegrity: Database failed quick_check with"
                                   << problems.size() << "issue(s):";
                        for (const QString &problem : problems)
                            qWarning().noquote() << "  -" << problem;
                    }
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

bool DatabaseManager::snapshotTo(const QString &targetPath, QString *errorMessage)
{
    auto fail = [errorMessage](const QString &message) {
        qWarning() << "DatabaseManager::snapshotTo:" << message;
        if (errorMessage)
            *errorMessage = message;
        return false;
    };

    const QString path = m_databasePath;
    if (path.isEmpty())
        return fail(tr("No database is open."));
    if (QFileInfo::exists(targetPath))
        return fail(tr("The file %1 already exists.").arg(QDir::toNativeSeparators(targetPath)));

    const qint64 needed = fileSize(path) + fileSize(path + QStringLiteral("-wal"));
    const QStorageInfo volume(QFileInfo(targetPath).absolutePath());
    if (volume.isValid() && volume.bytesAvailable() < needed) {
        return fail(tr("Not enough free space: the copy needs about %1 MB but only %2 MB is available.")
                        .arg(needed / 1048576)
                        .arg(volume.bytesAvailable() / 1048576));
    }

    // The copy is written under a name of its own and renamed at the end, so a file that appears at
    // the target meanwhile (another program's) is never overwritten or removed. VACUUM INTO accepts
    // the empty file that reserves the name.
    QTemporaryFile partial(targetPath + QStringLiteral(".XXXXXX.part"));
    if (!partial.open())
        return fail(tr("Cannot write beside %1: %2").arg(QDir::toNativeSeparators(targetPath), partial.errorString()));
    const QString partialPath = partial.fileName();
    partial.close();

    const QString name = privateConnectionName("Quilm_SNAPSHOT");
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            {
                // The target is bound, not spliced into the statement.
                QSqlQuery query(db);
                query.prepare(QStringLiteral("VACUUM INTO ?"));
                query.addBindValue(partialPath);
                if (!query.exec())
                    error = query.lastError().text();
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);

    if (!error.isEmpty())
        return fail(error);
    // QFile::rename never replaces an existing file.
    if (!QFile::rename(partialPath, targetPath))
        return fail(tr("The file %1 already exists.").arg(QDir::toNativeSeparators(targetPath)));
    partial.setAutoRemove(false);
    qDebug() << "DatabaseManager::snapshotTo: wrote" << targetPath;
    return true;
}

bool DatabaseManager::checkpointPrivately()
{
    const QString path = m_databasePath;
    if (path.isEmpty())
        return false;
    const QString name = privateConnectionName("Quilm_CHECKPOINT");
    bool moved = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            // The shared connection moves the log at a later commit: nothing is lost.
            qDebug() << "DatabaseManager::checkpointPrivately: Cannot open private connection:" << db.lastError().text();
        } else {
            {
                QSqlQuery query(db);
                moved = query.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")) && query.next()
                    && query.value(0).toInt() == 0;
                if (!moved)
                    qDebug() << "DatabaseManager::checkpointPrivately: the log stays for now:" << query.lastError().text();
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return moved;
}

bool DatabaseManager::checkpointWAL()
{
    QMutexLocker lock(&m_mutex);
    if (!m_initialized || !m_database.isOpen()) {
        qWarning() << "DatabaseManager::checkpointWAL() - Database not initialized";
        return false;
    }
    qDebug() << "DatabaseManager: Checkpointing WAL...";
    QSqlQuery query(m_database);
    if (!query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"))) {
        qWarning() << "DatabaseManager: WAL checkpoint failed:" << query.lastError().text();
        return false;
    }
    if (!query.next())
        return true;
    const int busy = query.value(0).toInt();
    const int logFrames = query.value(1).toInt();
    const int checkpointed = query.value(2).toInt();
    if (busy != 0) {
        qWarning() << "DatabaseManager: WAL checkpoint blocked by another process";
        return false;
    }
    qDebug() << "DatabaseManager: WAL checkpoint complete -" << checkpointed << "frames checkpointed," << logFrames
             << "frames remain in WAL";
    return true;
}
