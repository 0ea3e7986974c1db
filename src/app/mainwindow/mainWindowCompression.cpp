// The main window's integrity check and database compression.

#include "app/mainwindow/mainWindow.h"

#include "DormLib/common/dataFolder.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/userInfo.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVBoxLayout>

namespace {

QString recoveryAdvice()
{
    return MainWindow::tr("Recommended actions:\n  • Restore entire database from a recent system backup\n  • Restore "
                          "each profile from a recent backup (File → Restore Profile)\n  • Re-import data from your "
                          "CPAP SD card(s)\n\nFor advanced recovery options, see the Quilm documentation.");
}

qint64 fileSize(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

QString sizeText(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 2, QLocale::DataSizeIecFormat);
}

// After the shared connection is closed: moves what is left in the write-ahead log into the file
// on a connection of its own. True only when SQLite reports every frame moved, so the log holds
// nothing the file lacks and may be deleted.
bool checkpointClosedDatabase(const QString &db, QString *error)
{
    const QString name = QStringLiteral("Quilm_CHECKPOINT_%1").arg(quintptr(QThread::currentThread()));
    bool confirmed = false;
    {
        QSqlDatabase connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        connection.setDatabaseName(db);
        if (!connection.open()) {
            *error = connection.lastError().text();
        } else {
            {
                QSqlQuery query(connection);
                if (!query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) || !query.next()) {
                    *error = query.lastError().text();
                } else {
                    const int busy = query.value(0).toInt();
                    const int logFrames = query.value(1).toInt();
                    const int moved = query.value(2).toInt();
                    confirmed = busy == 0 && logFrames == moved;
                    if (!confirmed)
                        *error = QStringLiteral("the write-ahead log could not be moved into the database (%1 of %2 "
                                                "frames)")
                                     .arg(moved)
                                     .arg(logFrames);
                }
            }
            connection.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return confirmed;
}

// After a failed swap: the old file goes back into use, without a profile.
void reopenDatabase(const QString &db)
{
    if (QFileInfo::exists(db))
        DatabaseManager::instance().initialize(db);
    else
        qCritical().noquote() << "Compress Database: not reopening, database file is missing:" << db;
}

} // namespace

void MainWindow::runWithWaitWindow(const QString &title, const QString &text, int minimumWidth,
                                   const std::function<void()> &work)
{
    QDialog wait(this, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    wait.setWindowTitle(title);
    wait.setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(&wait);
    auto *label = new QLabel(text, &wait);
    label->setMargin(20);
    layout->addWidget(label);
    wait.setMinimumWidth(minimumWidth);
    wait.adjustSize();
    wait.setFixedSize(wait.size());
    wait.show();
    QCoreApplication::processEvents();

    QThread *thread = QThread::create(work);
    QEventLoop loop;
    connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start(QThread::InheritPriority);
    loop.exec();
    thread->wait();
    delete thread;
    wait.hide();
}

void MainWindow::on_actionCheck_Database_Integrity_triggered()
{
    const QString title = tr("Check Database Integrity");
    bool ok = false;
    runWithWaitWindow(title, tr("Checking database integrity, please wait..."), 400,
                      [&ok]() { ok = DatabaseManager::instance().checkIntegrity(); });
    if (ok) {
        messageBoxInformation(this, title, tr("The database integrity check passed. No problems were found."),
                              QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    messageBoxWarning(this, title,
                      tr("The database integrity check found problems. Some data may be missing or corrupted.\n\nThe "
                         "integrity check covers the entire database, which may contain multiple profiles.\n\n")
                          + recoveryAdvice(),
                      QMessageBox::Ok, QMessageBox::Ok);
}

// The compacted copy is written only after the profile is closed, the preferences saved and the
// shared connection closed, so it holds everything this run wrote. The clean-shutdown marker is
// left to the shutdown that follows: a swap that fails keeps this process running on the database.
void MainWindow::on_actionCompress_Database_triggered()
{
    const QString title = tr("Compress Database");
    DatabaseManager &manager = DatabaseManager::instance();
    const QString db = manager.databasePath();
    const QString wal = db + QStringLiteral("-wal");
    const QString shm = db + QStringLiteral("-shm");
    const QString backup = db + QStringLiteral(".bak");
    const QString compacted = QFileInfo(db).absolutePath() + QStringLiteral("/quilm_new.db");
    const qint64 before = fileSize(db) + fileSize(wal);

    const int answer = messageBoxQuestion(
        this, title,
        tr("This will compact the database to reclaim unused disk space. It is most useful after deleting "
           "profiles.\n\nCurrent database size: %1\n\nThis may take several minutes for large databases. Quilm will "
           "restart automatically when complete.\n\nContinue?")
            .arg(sizeText(before)),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;

    bool integrityOk = false;
    runWithWaitWindow(title, tr("Checking database integrity, please wait..."), 450,
                      [&integrityOk, &manager]() { integrityOk = manager.checkIntegrity(); });
    if (!integrityOk) {
        messageBoxWarning(this, title,
                          tr("The database integrity check failed. Compression cannot proceed on a damaged "
                             "database.\n\n")
                              + recoveryAdvice(),
                          QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    if (QFileInfo::exists(compacted) && !QFile::remove(compacted)) {
        messageBoxWarning(this, title, tr("Database compression failed:\n%1").arg(QDir::toNativeSeparators(compacted)),
                          QMessageBox::Ok, QMessageBox::Ok);
        return;
    }

    // Nothing is moved until the copy exists: when it cannot be made, the user gets the profile back.
    const QString profileName = p_profile ? p_profile->user->userName() : QString();
    storeWindowGeometry();
    closeCurrentProfile();
    if (p_pref)
        p_pref->Save(QString());
    manager.close();

    QString errorText;
    bool vacuumOk = checkpointClosedDatabase(db, &errorText);
    if (vacuumOk) {
        runWithWaitWindow(title, tr("Compressing database, please wait...\n\nThis may take several minutes for large "
                                    "databases."),
                          450, [&]() { vacuumOk = manager.snapshotTo(compacted, &errorText); });
    }
    if (!vacuumOk) {
        QFile::remove(compacted);
        reopenDatabase(db);
        if (!profileName.isEmpty() && manager.isInitialized())
            OpenProfile(profileName);
        messageBoxWarning(this, title, tr("Database compression failed:\n%1").arg(errorText), QMessageBox::Ok,
                          QMessageBox::Ok);
        return;
    }
    const qint64 after = fileSize(compacted);

    // The log was emptied into the file above; what is left of it belongs to no connection.
    QFile::remove(wal);
    QFile::remove(shm);
    QFile::remove(backup);
    // The old file is in place again: back into use, without a profile.
    const auto keepOriginal = [&](const QString &text) {
        reopenDatabase(db);
        QFile::remove(compacted);
        messageBoxWarning(this, title, text, QMessageBox::Ok, QMessageBox::Ok);
    };
    if (!QFile::rename(db, backup)) {
        keepOriginal(tr("Compression succeeded but the database file could not be replaced.\n\nThe original "
                        "database is unchanged."));
        return;
    }
    if (!QFile::rename(compacted, db)) {
        if (QFile::rename(backup, db) || QFile::copy(backup, db)) {
            keepOriginal(tr("Compression succeeded but the new file could not be put in place.\n\nThe original "
                            "database has been restored."));
            return;
        }
        qCritical().noquote() << "Compress Database: could not restore" << backup << "to" << db;
        messageBoxCritical(this, title,
                           tr("The compressed database could not be put in place, and Quilm could not put the "
                              "original database back.")
                               + QStringLiteral("\n\n") + tr("Your data is safe in this file:") + QStringLiteral("\n")
                               + QDir::toNativeSeparators(backup) + QStringLiteral("\n\n")
                               + tr("Quilm will now close. Before starting Quilm again, rename that file to quilm.db."),
                           QMessageBox::Ok, QMessageBox::Ok);
        QCoreApplication::exit(0);
        return;
    }
    QFile::remove(backup);

    const qint64 reclaimed = before - after;
    const QString done = reclaimed > 0
        ? tr("Database compressed successfully.\n\nBefore:    %1\nAfter:     %2\nReclaimed: %3\n\nQuilm will restart "
             "when you press OK.")
              .arg(sizeText(before), sizeText(after), sizeText(reclaimed))
        : tr("Database compressed successfully.\n\nSize: %1\n\nNo space was reclaimed — the database was already "
             "compact.\n\nQuilm will restart when you press OK.")
              .arg(sizeText(after));
    messageBoxInformation(this, title, done, QMessageBox::Ok, QMessageBox::Ok);

    portableBeforeExit();
    QStringList arguments{QStringLiteral("-p")};
    arguments << portableRestartArgs();
    startNewInstance(arguments);
    QCoreApplication::exit(0);
}
