// The main window's commands on one whole device: its purge and its rebuild from the backup
// folder, and the notice that offers the rebuild for ResMed oximetry data.
#include "app/mainwindow/mainWindow.h"

#include "app/mainwindow/mainWindowForm.h"

#include "DormLib/common/messageBox.h"
#include "DormLib/common/progressDialog.h"
#include "DormLib/common/prompts.h"
#include "DormLib/import/deviceRebuild.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"
#include "pages/daily.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QWindow>

namespace {

const QString kOximetryRebuildPending = QStringLiteral("ResMedOximetryRebuildPending");

// The serials of the pending key, empty parts dropped.
QStringList pendingSerials(const Profile *profile)
{
    return profile->value(kOximetryRebuildPending).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// The questions of a rebuild without a usable backup: both end the same way.
QString missingBackupText(const QString &first, const QString &second, const QString &deviceLine)
{
    return QStringLiteral("<p><b>") + MainWindow::tr("Warning") + QStringLiteral(": </b>") + first
        + QStringLiteral("</p><p>") + deviceLine + QStringLiteral(")</p><p>") + second + QStringLiteral("</p><p><b>")
        + MainWindow::tr("Are you really sure you want to do this?") + QStringLiteral("</b></p>");
}

} // namespace

Machine *MainWindow::machineForEntry(const QAction *entry, MachineType type) const
{
    if (!entry || !p_profile)
        return nullptr;
    const QString data = entry->data().toString();
    const QString loaderName = data.section(QLatin1Char(':'), 0, 0);
    const QString serial = data.section(QLatin1Char(':'), 1, -1);
    for (Machine *machine : p_profile->GetMachines(type)) {
        if (machine->loaderName() == loaderName && machine->serial() == serial)
            return machine;
    }
    return nullptr;
}

void MainWindow::on_actionRebuildCPAP(QAction *entry)
{
    if (Machine *machine = machineForEntry(entry, MT_CPAP))
        rebuildDeviceData(machine);
}

bool MainWindow::rebuildDeviceData(Machine *machine)
{
    showWelcomePage();
    QCoreApplication::processEvents();

    const QString serial = machine->serial();
    const bool oximetryRebuild = loaderTrait(machine, &MachineLoader::offersOximetryRebuild);
    const QString backupPath = machine->getBackupPath();
    const int entries = dirEntryCount(backupPath);
    MachineLoader *loader = loaderForMachine(machine);
    const MachineInfo &info = machine->m_info;
    const QString deviceLine = info.brand + QLatin1Char(' ') + info.model + QLatin1Char(' ') + info.modelnumber
        + QStringLiteral(" (") + info.serial;
    // The device names itself: markup in its words stays text in the rich boxes.
    const QString deviceHtml = deviceLine.toHtmlEscaped();

    const QString importPath = entries > 0 && loader ? DeviceRebuild::recognisedBackup(loader, backupPath) : QString();
    int answer = QMessageBox::No;
    if (entries == 0) {
        answer = messageBoxQuestion(
            this, tr("Warning"),
            missingBackupText(tr("For some reason, Quilm does not have any backups for the following device:"),
                              tr("Provided you have made <i>your <b>own</b> backups for ALL of your CPAP data</i>, "
                                 "you can still complete this operation, but you will have to restore from your "
                                 "backups manually."),
                              deviceHtml),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    } else if (importPath.isEmpty()) {
        answer = messageBoxWarning(
            this, tr("Warning"),
            missingBackupText(tr("Quilm does not recognize the backup data for the following device:"),
                              tr("Rebuilding will delete all of this device's data, and Quilm may not be able to "
                                 "restore it from the backup. You would then have to import it again from the SD "
                                 "card or your own backups."),
                              deviceHtml),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    } else {
        answer = messageBoxWithIcon(
            QMessageBox::Question, this, tr("Question"),
            tr("Are you sure you want to rebuild all CPAP data for the following device:\n\n") + deviceLine
                + QStringLiteral(")\n\n")
                + tr("Please note, that this could result in loss of data if Quilm's backups have been disabled."),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No, Qt::PlainText);
    }
    // The purge cannot be undone: only an explicit Yes goes on.
    if (answer != QMessageBox::Yes)
        return false;

    if (importPath.isEmpty()) {
        // Without a backup to read, the user has chosen to restore by hand: the device goes.
        if (!purgeDevice(machine, std::unique_ptr<ProgressDialog>(openPurgeProgress())))
            return false;
    }

    if (entries == 0) {
        const QString text =
            tr("Because there are no internal backups to rebuild from, you will have to restore from your own.")
            + QStringLiteral("\n\n")
            + tr("Would you like to import from your own backups now? (you will have no data visible for this device "
                 "until you do)");
        if (messageBoxInformation(this, tr("Warning"), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
            == QMessageBox::Yes)
            on_action_Import_Data_triggered();
    } else if (importPath.isEmpty()) {
        qWarning().noquote() << "MainWindow::rebuildDeviceData: no loader recognises the backup in" << backupPath
                             << "; nothing was imported";
    } else {
        // What the backup gives back takes the place of what is stored; the rest stays as it was.
        if (m_daily)
            m_daily->Unload(m_daily->shownDate());
        DeviceRebuild rebuild(machine);
        importCPAP(ImportSource{importPath, loader}, tr("Please wait, importing from backup folder(s)..."), false,
                   QString(), &rebuild);
        if (!rebuild.kept().isEmpty())
            qWarning().noquote() << "MainWindow::rebuildDeviceData:" << rebuild.keptLog();
        removeStatisticsCache(p_profile);
    }

    refreshOverview();
    rebuildWelcomePage();
    if (m_daily) {
        m_daily->Unload(QDate());
        m_daily->clearLastDay();
        m_daily->ReloadGraphs();
    }
    GenerateStatistics();
    populateMachineMenus();
    refreshProfileSelector();
    p_profile->StoreMachines();

    if (oximetryRebuild && p_profile->contains(kOximetryRebuildPending)) {
        QStringList serials = pendingSerials(p_profile);
        serials.removeAll(serial);
        (*p_profile)[kOximetryRebuildPending] = serials.join(QLatin1Char(','));
    }
    return true;
}

void MainWindow::on_actionPurgeMachine(QAction *entry)
{
    Machine *machine = machineForEntry(entry, MT_UNKNOWN);
    if (!machine)
        return;
    const MachineInfo &info = machine->m_info;
    QString name = (info.brand.isEmpty() ? info.loadername : info.brand) + QLatin1Char(' ') + info.model
        + QLatin1Char(' ') + info.modelnumber;
    if (!info.serial.isEmpty())
        name += QStringLiteral(" (%1)").arg(info.serial);

    QString closing;
    if (dirEntryCount(machine->getBackupPath()) == 0) {
        closing = QStringLiteral("<p>") + tr("Quilm does not have any backups for this device!")
            + QStringLiteral("</p><p>")
            + tr("Unless you have made <i>your <b>own</b> backups for ALL of your data for this device</i>, <font "
                 "size=+2>you will lose this device's data <b>permanently</b>!</font>")
            + QStringLiteral("</p>");
    } else {
        closing = QStringLiteral("<p>") + tr("Note as a precaution, the backup folder will be left in place.")
            + QStringLiteral("</p>");
    }
    const QString text = QStringLiteral("<p><b>") + tr("Warning") + QStringLiteral(":</b> ")
        + tr("You are about to <font size=+2>obliterate</font> Quilm's device database for the following device:</p>")
        + QStringLiteral("<p><font size=+2>") + name.toHtmlEscaped() + QStringLiteral("</font></p>") + closing
        + QStringLiteral("<p>") + tr("Are you <b>absolutely sure</b> you want to proceed?") + QStringLiteral("</p>");
    if (messageBoxQuestion(this, tr("Warning"), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    qDebug().noquote() << "Purging" << name;
    purgeDeviceData(machine);
}

bool MainWindow::purgeDeviceData(Machine *machine)
{
    return purgeDevice(machine, std::unique_ptr<ProgressDialog>(openPurgeProgress()));
}

ProgressDialog *MainWindow::openPurgeProgress()
{
    // Shown before anything is done, so that the window repaints where the question was; the
    // pages that show sessions are left first, as the purge takes their sessions away.
    showWelcomePage();
    ProgressDialog *progress = openJobProgress(tr("Purging device data..."), 0);
    // A window system shows the dialog only once it has mapped it: the work waits for that, briefly.
    QElapsedTimer waited;
    waited.start();
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    while (progress->windowHandle() && !progress->windowHandle()->isExposed() && waited.elapsed() < 500);
    return progress;
}

bool MainWindow::purgeDevice(Machine *machine, std::unique_ptr<ProgressDialog> progress)
{
    if (m_daily)
        m_daily->Unload(m_daily->shownDate());
    // The purge works on the database's thread: the window answers between sessions.
    const DeviceRebuild::Progress step = [&progress](int done, int total) {
        progress->setProgressMax(total);
        progress->setProgressValue(done);
        QCoreApplication::processEvents();
    };
    const auto closeProgress = [&progress]() {
        progress->closeAllowed = true;
        progress->close();
        progress.reset();
    };

    const QString dataPath = machine->getDataPath();
    if (!DeviceRebuild::purgeMachine(p_profile, machine, step)) {
        reloadPagesAfterPurge();
        closeProgress();
        messageBoxWarning(this, tr("Error"),
                          tr("A file permission error caused the purge process to fail; you will have to delete "
                             "the following folder manually:")
                              + QStringLiteral("\n\n") + QDir::toNativeSeparators(dataPath),
                          QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }

    populateMachineMenus();
    reloadPagesAfterPurge();
    refreshProfileSelector();
    closeProgress();
    QCoreApplication::processEvents();
    return true;
}

void MainWindow::promptResMedOximetryRebuild()
{
    if (!p_profile)
        return;
    const QList<Machine *> cpaps = p_profile->GetMachines(MT_CPAP);
    if (!p_profile->contains(kOximetryRebuildPending)) {
        QStringList affected;
        for (Machine *machine : cpaps) {
            if (!loaderTrait(machine, &MachineLoader::offersOximetryRebuild))
                continue;
            const QHash<SessionID, Session *> &sessions = machine->sessionList();
            const bool oximetry = std::any_of(sessions.cbegin(), sessions.cend(), [](const Session *s) {
                return s->channelList().contains(ch::SPO2) || s->channelList().contains(ch::Pulse);
            });
            if (oximetry)
                affected << machine->serial();
        }
        (*p_profile)[kOximetryRebuildPending] = affected.join(QLatin1Char(','));
    }

    const QStringList pending = pendingSerials(p_profile);
    QList<Machine *> named;
    QString items;
    for (Machine *machine : cpaps) {
        if (!loaderTrait(machine, &MachineLoader::offersOximetryRebuild) || !pending.contains(machine->serial()))
            continue;
        named << machine;
        const QString device = machine->m_info.brand + QLatin1Char(' ') + machine->m_info.model + QStringLiteral(" (")
            + machine->serial() + QLatin1Char(')');
        items += QStringLiteral("<li>") + device.toHtmlEscaped() + QStringLiteral("</li>");
    }
    if (named.isEmpty())
        return;

    const QString title = tr("ResMed Oximetry Data");
    const QString text = QStringLiteral("<p>")
        + tr("Quilm now shows the times your ResMed device recorded no SpO2 or pulse reading, such as with the finger "
             "out of the sensor, as gaps. Data imported by earlier versions filled those times with the last reading, "
             "which can show long SpO2 drops that did not happen.")
        + QStringLiteral("</p><p>")
        + tr("To correct it, rebuild the data of these devices from Quilm's backup, or purge it and import it again "
             "from the SD card:")
        + QStringLiteral("</p><ul>") + items + QStringLiteral("</ul>");
    if (m_batchMode || !Prompts::isInteractive()) {
        // Rebuilding needs a person to confirm it; the notice comes again at the next opening.
        Prompts::logUnanswered(QtInfoMsg, title, text, tr("Remind Me Later"));
        return;
    }
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::NoButton, this);
    QPushButton *rebuild = box.addButton(tr("Rebuild Now"), QMessageBox::AcceptRole);
    box.addButton(tr("Remind Me Later"), QMessageBox::RejectRole);
    QPushButton *never = box.addButton(tr("Don't Remind Me"), QMessageBox::DestructiveRole);
    box.setDefaultButton(rebuild);
    box.exec();

    if (box.clickedButton() == never) {
        (*p_profile)[kOximetryRebuildPending] = QString();
    } else if (box.clickedButton() == rebuild) {
        for (Machine *machine : std::as_const(named)) {
            if (!rebuildDeviceData(machine))
                break;
        }
    }
}
