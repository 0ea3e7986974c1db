#include "app/startup/startupDatabase.h"

#include "app/startup/dataFolderLock.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/common/prompts.h"
#include "DormLib/common/version.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/database/databaseSchema.h"
#include "DormLib/import/deviceConnectionManager.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/profiles/profiles.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>

namespace {

constexpr int kCurrentVersion = DatabaseSchema::CURRENT_SCHEMA_VERSION;

QString tr(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

struct Button
{
    QString label;
    QMessageBox::ButtonRole role;
};

// A box with buttons of its own, through the prompt layer: without a person the answer is the
// escape button. Returns the index of the button pressed.
int askWithButtons(QMessageBox::Icon icon, const QString &title, const QString &text, Qt::TextFormat format,
                   const QList<Button> &buttons, int defaultIndex, int escapeIndex)
{
    if (!Prompts::isInteractive()) {
        Prompts::logUnanswered(QtWarningMsg, title, text, buttons.at(escapeIndex).label);
        return escapeIndex;
    }
    QMessageBox box(icon, title, text);
    box.setTextFormat(format);
    QList<QPushButton *> pushButtons;
    for (const Button &button : buttons)
        pushButtons << box.addButton(button.label, button.role);
    box.setDefaultButton(pushButtons.at(defaultIndex));
    box.setEscapeButton(pushButtons.at(escapeIndex));
    box.exec();
    const int index = int(pushButtons.indexOf(qobject_cast<QPushButton *>(box.clickedButton())));
    return index < 0 ? escapeIndex : index;
}

bool batchUpgrade(const QString &databasePath, int oldVersion)
{
    DatabaseManager &db = DatabaseManager::instance();
    const QString backup = upgradeBackupPath(databasePath, oldVersion);
    qInfo().noquote() << QStringLiteral("Creating database backup at %1 before schema upgrade...").arg(backup);
    bool copied = false;
    QString error;
    runOnWorkerThread([&] { copied = db.snapshotTo(backup, &error); });
    if (!copied) {
        qCritical().noquote() << QStringLiteral("Database backup failed before schema upgrade: %1. Upgrade aborted.").arg(error);
        return false;
    }
    qInfo().noquote() << QStringLiteral("Upgrading database schema from version %1 to version %2...")
                             .arg(oldVersion)
                             .arg(kCurrentVersion);
    bool upgraded = false;
    runOnWorkerThread([&] {
        upgraded = db.upgradeSchema([](int step, int steps, int from, int to) {
            qDebug() << "Upgrading schema step" << step << "of" << steps << "from" << from << "to" << to;
        });
    });
    if (upgraded && db.completeInitialization()) {
        qInfo().noquote() << QStringLiteral("Database schema successfully upgraded to version %1.").arg(kCurrentVersion);
        return true;
    }
    qCritical().noquote() << QStringLiteral("Database schema upgrade failed. Backup copy preserved at: %1").arg(backup);
    return false;
}

bool confirmedUpgrade(const QString &databasePath, int oldVersion)
{
    DatabaseManager &db = DatabaseManager::instance();
    const QString folder = QDir::toNativeSeparators(QFileInfo(databasePath).absolutePath());
    const QString text =
        QStringLiteral("<font size=+1>")
        + tr("Quilm %1 needs to upgrade its database from version %2 to version %3.")
              .arg(getVersion().displayString())
              .arg(oldVersion)
              .arg(kCurrentVersion)
        + QStringLiteral("</font><br/><br/>") + QStringLiteral("<font size=+1>") + tr("Important:")
        + QStringLiteral("</font> ")
        + tr("Once upgraded, this database <font size=+1>cannot</font> be opened by earlier versions of Quilm, and the upgrade cannot be undone.")
        + QStringLiteral("<br/><br/>")
        + tr("<b>Back up and upgrade</b> first saves a complete copy of the current database in %1, so you can go back to it if needed.")
              .arg(folder)
        + QStringLiteral("<br/><br/>")
        + tr("<b>Exit</b> leaves the database unchanged, so you can back it up yourself before starting Quilm again.")
        + QStringLiteral("<br/><br/>") + QStringLiteral("<font size=+1>") + tr("Are you ready to upgrade?")
        + QStringLiteral("</font>");
    enum { BackUpAndUpgrade, Upgrade, Exit };
    const int answer = askWithButtons(QMessageBox::Warning, tr("Database Upgrade Required"), text, Qt::RichText,
                                      {{tr("Back up and upgrade"), QMessageBox::AcceptRole},
                                       {tr("Upgrade"), QMessageBox::AcceptRole},
                                       {tr("Exit"), QMessageBox::RejectRole}},
                                      BackUpAndUpgrade, Exit);
    if (answer == Exit) {
        qDebug() << "Main: User declined the schema upgrade from" << oldVersion << "to" << kCurrentVersion;
        return false;
    }

    // Only reached with a person in front of the screen.
    QProgressDialog progress;
    progress.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    progress.setWindowTitle(tr("Upgrading Database"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setCancelButton(nullptr);
    progress.setMinimumDuration(0);
    progress.setMinimumWidth(450);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setRange(0, 0);

    QString backup;
    if (answer == BackUpAndUpgrade) {
        backup = upgradeBackupPath(databasePath, oldVersion);
        progress.setLabelText(tr("Backing up the database to %1...").arg(QFileInfo(backup).fileName()));
        progress.show();
        QCoreApplication::processEvents();
        bool copied = false;
        QString error;
        runOnWorkerThread([&] { copied = db.snapshotTo(backup, &error); });
        if (!copied) {
            progress.hide();
            const int choice = askWithButtons(
                QMessageBox::Warning, tr("Database Backup Failed"),
                tr("Quilm could not save a copy of the database:") + QStringLiteral("\n\n") + error + QStringLiteral("\n\n")
                    + tr("You can upgrade without a backup, or exit and back up the database yourself first."),
                Qt::PlainText, {{tr("Upgrade without backup"), QMessageBox::AcceptRole}, {tr("Exit"), QMessageBox::RejectRole}},
                1, 1);
            if (choice == 1) {
                qDebug().noquote() << "Main: User exited after backup failure:" << error;
                return false;
            }
            backup.clear();
        }
        qDebug().noquote() << "Main: Pre-upgrade database copy:" << (backup.isEmpty() ? QStringLiteral("none") : backup);
    }

    progress.setLabelText(tr("Upgrading database from version %1 to version %2...").arg(oldVersion).arg(kCurrentVersion));
    progress.show();
    QCoreApplication::processEvents();
    QPointer<QProgressDialog> label(&progress);
    bool upgraded = false;
    runOnWorkerThread([&] {
        upgraded = db.upgradeSchema([label](int step, int steps, int from, int to) {
            // Widgets belong to the GUI thread: the label change travels as a queued call.
            const QString text = tr("Upgrading database from version %1 to version %2 (step %3 of %4)...")
                                     .arg(from)
                                     .arg(to)
                                     .arg(step)
                                     .arg(steps);
            QMetaObject::invokeMethod(
                label, [label, text] { if (label) label->setLabelText(text); }, Qt::QueuedConnection);
        });
    });
    progress.hide();
    if (upgraded && db.completeInitialization()) {
        qDebug() << "Main: Database schema upgraded from" << oldVersion << "to" << kCurrentVersion;
        return true;
    }

    qCritical() << "Main: Database schema upgrade failed";
    QString message = tr("Quilm could not upgrade your database from version %1 to version %2.")
                          .arg(oldVersion)
                          .arg(kCurrentVersion)
        + QStringLiteral("\n\n");
    if (!backup.isEmpty())
        message += tr("The copy made before the upgrade is unchanged:") + QLatin1Char('\n')
            + QDir::toNativeSeparators(backup) + QStringLiteral("\n\n");
    message += tr("Each completed step has been kept, and Quilm will try the remaining steps the next time it starts. If the problem persists, restore the database from a backup or delete quilm.db and re-import your CPAP data.")
        + QStringLiteral("\n\n") + tr("Quilm will now close.");
    messageBoxCritical(nullptr, tr("Database Upgrade Failed"), message, QMessageBox::Ok, QMessageBox::Ok);
    return false;
}

} // namespace

void runOnWorkerThread(const std::function<void()> &work)
{
    QThread *thread = QThread::create(work);
    QEventLoop loop;
    // finished comes from the worker, so quit arrives queued and is not lost if the work is quick.
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start(QThread::currentThread()->priority());
    loop.exec();
    thread->wait();
    delete thread;
}

QString upgradeBackupPath(const QString &databasePath, int oldVersion, const QDateTime &when)
{
    return QFileInfo(databasePath).absoluteDir().filePath(
        QStringLiteral("quilm-backup-v%1-%2.db").arg(oldVersion).arg(when.toString(QStringLiteral("yyyyMMdd-HHmmss"))));
}

bool confirmAndUpgradeDatabase(const QString &databasePath, int oldVersion, bool upgradeRequested, bool batch)
{
    if (batch && !upgradeRequested) {
        qCritical().noquote() << QStringLiteral(
                                     "Database requires schema upgrade from version %1 to version %2. Run with "
                                     "--upgrade-database to perform the upgrade in batch mode, or launch Quilm interactively.")
                                     .arg(oldVersion)
                                     .arg(kCurrentVersion);
        return false;
    }
    if (upgradeRequested)
        return batchUpgrade(databasePath, oldVersion);
    return confirmedUpgrade(databasePath, oldVersion);
}

void handleDatabaseError(const QString &error, bool batch)
{
    qCritical().noquote() << "Database Manager Error:" << error;
    if (!batch)
        messageBoxCritical(nullptr, txtTitleError, tr("Database Error") + QStringLiteral("\n\n") + error,
                           QMessageBox::Ok, QMessageBox::Ok);
}

void connectDatabaseErrors(QObject *context, bool batch)
{
    QObject::connect(&DatabaseManager::instance(), &DatabaseManager::databaseError, context,
                     [batch](const QString &error) { handleDatabaseError(error, batch); });
}

void shutdownApplication(DataFolderLock &lock, const QString &databasePath, const ShutdownHooks &hooks)
{
    DeviceConnectionManager::instance().record(static_cast<QFile *>(nullptr));
    for (MachineLoader *loader : loadersOfType(MT_UNKNOWN))
        loader->setParent(nullptr);
    if (hooks.deleteMainWindow)
        hooks.deleteMainWindow();
    // Saves the app-wide preferences into the database, so it comes before the close.
    Profiles::Shutdown();
    if (hooks.destroyGraphGlobals)
        hooks.destroyGraphGlobals();
    DatabaseManager::instance().close();
    DatabaseManager::markCleanShutdown(databasePath);
    if (hooks.beforeLockRelease)
        hooks.beforeLockRelease();
    lock.release();
}
