#include "DormLib/profiles/profile.h"

#include "DormLib/common/appWindow.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/common/prompts.h"
#include "DormLib/common/version.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/database/importedFilesRepository.h"
#include "DormLib/database/sessionRepository.h"
#include "DormLib/import/deviceRebuild.h"
#include "DormLib/import/importRunner.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/model/cpap.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/oximeter.h"
#include "DormLib/model/positionSensor.h"
#include "DormLib/model/session.h"
#include "DormLib/model/sleepStage.h"
#include "DormLib/profiles/importSettings.h"

#include <QCoreApplication>
#include <QDate>
#include <QDebug>
#include <QDir>
#include <QMainWindow>

#include <limits>

namespace {

// The id a non-CPAP device had in Quilm 1.x, read from the suffix of its machine folder; 0 when
// there is no such folder or its suffix is no usable id.
MachineID legacyFolderId(const QString &dataFolder, const QString &loaderName)
{
    if (loaderName.isEmpty())
        return 0;
    const QStringList folders = QDir(dataFolder).entryList({loaderName + QStringLiteral("_*")},
                                                           QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    if (folders.isEmpty())
        return 0;
    const QString &name = folders.first();
    bool ok = false;
    const qint64 value = name.mid(name.lastIndexOf(QLatin1Char('_')) + 1).toLongLong(&ok, 16);
    if (!ok || value < 0 || value > std::numeric_limits<qint32>::max())
        return 0;
    return MachineID(value);
}

Machine *newMachineOfType(Profile *profile, MachineType type, MachineID id)
{
    switch (type) {
    case MT_CPAP:
        return new CPAP(profile, id);
    case MT_OXIMETER:
        return new Oximeter(profile, id);
    case MT_SLEEPSTAGE:
        return new SleepStage(profile, id);
    case MT_POSITION:
        return new PositionSensor(profile, id);
    case MT_JOURNAL: {
        auto *machine = new Machine(profile, id);
        machine->m_type = MT_JOURNAL;
        return machine;
    }
    default:
        return new Machine(profile, id);
    }
}

QString tr(const char *text)
{
    return QCoreApplication::translate("Profile", text);
}

// Removes what the machine has stored, for a rebuild: its files and the sessions it has loaded
// (Machine::Purge), its other session rows (those it could not load) and the daily summaries of
// their days, which are computed again from what the other machines hold (the rows of machines
// whose upgrade is still ahead stay). False when any of it stayed.
bool purgeStoredData(Profile *profile, Machine *machine)
{
    if (!machine->Purge(kPurgeGuard))
        return false;
    // It holds no day now: the rebuild reads its backup from the first day on.
    machine->m_firstDay = QDate();
    machine->m_lastDay = QDate();
    machine->m_firstSession = true;
    if (machine->m_databaseId <= 0)
        return true;
    SessionRepository sessions;
    if (!sessions.removeByMachine(machine->m_databaseId) || sessions.countByMachine(machine->m_databaseId) != 0) {
        qWarning() << "Profile::DataFormatError: the stored sessions of" << machine->loaderName()
                   << machine->serial() << "could not be removed";
        return false;
    }
    // What the sessions were read from goes with them: the files imported again are read anew,
    // and notes under the ids a run in another zone gave would outlive them.
    ImportedFilesRepository notes;
    const QMap<QString, QList<FileFingerprint>> noted = notes.findSources(machine->m_databaseId);
    if (!noted.isEmpty() && !notes.replaceSources(machine->m_databaseId, {}, noted.keys())) {
        qWarning() << "Profile::DataFormatError: the notes of what" << machine->loaderName() << machine->serial()
                   << "was read from could not be removed";
        return false;
    }
    // A row whose day no longer counts goes; one whose day held its sessions is worked out again.
    return profile->reconcileDailySummaries();
}

} // namespace

Machine *Profile::CreateMachine(MachineInfo info, MachineID id)
{
    const auto loaderIt = m_machineIndex.find(info.loadername);
    if (loaderIt != m_machineIndex.end()) {
        if (Machine *known = loaderIt->value(info.serial, nullptr)) {
            known->setInfo(info);
            return known;
        }
    }

    if (id == 0 && info.type >= MT_OXIMETER && info.type <= MT_POSITION)
        id = legacyFolderId(Expand(QStringLiteral("{DataFolder}/")), info.loadername);

    if (id != 0 && loaderIt != m_machineIndex.end()) {
        for (auto it = loaderIt->begin(); it != loaderIt->end(); ++it) {
            Machine *machine = it.value();
            if (!machine || machine->id() != id)
                continue;
            machine->setInfo(info);
            if (it.key() != info.serial) {
                loaderIt->erase(it);
                loaderIt->insert(info.serial, machine);
            }
            return machine;
        }
    }

    Machine *machine = newMachineOfType(this, info.type, id);
    machine->setInfo(info);
    m_machineIndex[info.loadername][info.serial] = machine;
    AddMachine(machine);
    return machine;
}

void Profile::DataFormatError(Machine *machine)
{
    if (!machine)
        return;
    const MachineLoader *loader = lookupLoaderByName(machine->loaderName());
    const int loaderVersion = loader ? loader->loaderVersion() : 0;
    // A copy: the rebuild gives the machine new info.
    const MachineInfo info = machine->m_info;

    if (!Prompts::isInteractive()) {
        qCritical().noquote() << QStringLiteral("Profile::DataFormatError: Machine '%1 %2' (serial %3) requires a "
                                                "database upgrade (data version %4 < loader version %5). Run Quilm "
                                                "interactively to upgrade.")
                                     .arg(info.brand, info.model, info.serial)
                                     .arg(info.dataversion)
                                     .arg(loaderVersion);
        m_refusedUpgrade = true;
        return;
    }

    const QString br = QStringLiteral("<br/><br/>");
    // The boxes below are rich text; the device's words stay text in them.
    const QString brand = info.brand.toHtmlEscaped();
    QString msg = QStringLiteral("<font size=+1>")
        + tr("Quilm %1 needs to upgrade its database for %2 %3 %4")
              .arg(getVersion().displayString(), brand, info.model.toHtmlEscaped(), info.serial.toHtmlEscaped())
        + QStringLiteral("</font>") + br;

    const bool backupsOn = p_profile && p_profile->session->backupCardData();
    const bool haveBackup = backupsOn && dirEntryCount(machine->getBackupPath()) > 0;
    if (haveBackup) {
        msg += tr("<b>Quilm maintains a backup of your devices data card that it uses for this purpose.</b>") + br;
        msg += tr("<i>Your old device data should be regenerated provided this backup feature has not been "
                  "disabled in preferences during a previous data import.</i>")
            + br;
    } else {
        msg += QStringLiteral("<font size=+1>") + txtTitleWarning + QStringLiteral(":</font> ")
            + tr("Quilm does not yet have any automatic card backups stored for this device.") + br;
        msg += tr("This means you will need to import this device data again afterwards from your own backups or "
                  "data card.")
            + br;
    }
    msg += QStringLiteral("<font size=+1>") + tr("Important:") + QStringLiteral("</font> ")
        + tr("Once you upgrade, you <font size=+1>cannot</font> use this profile with the previous version anymore.")
        + br
        + tr("If you are concerned, click No to exit, and backup your profile manually, before starting Quilm again.")
        + br;
    msg += QStringLiteral("<font size=+1>") + tr("Are you ready to upgrade, so you can run the new version of Quilm?")
        + QStringLiteral("</font>");

    const int answer = messageBoxWarning(nullptr, tr("Device Database Changes"), msg,
                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes) {
        // Said once, here: the user knows what No does, and nothing failed.
        qInfo().noquote() << QStringLiteral("Profile::DataFormatError: the upgrade of the data of '%1 %2' (serial %3) "
                                            "was declined; the profile is not opened")
                                 .arg(info.brand, info.model, info.serial);
        m_refusedUpgrade = true;
        m_upgradeDeclined = true;
        DatabaseManager::markCleanShutdown(DatabaseManager::instance().databasePath());
        QCoreApplication::exit(0);
        return;
    }

    ImportRunner *runner = dynamic_cast<ImportRunner *>(appMainWindow());
    if (!runner)
        qWarning() << "Profile::DataFormatError: no main window to import with";
    if (haveBackup) {
        // The backup is read as this version reads it; what it gives back takes the place of what
        // is stored, the rest stays as it was. Nothing is purged before.
        // The run joins a transaction begun here: a database that cannot be written now is found
        // before anything is read, and the profile is not opened.
        DatabaseManager &db = DatabaseManager::instance();
        const bool ownTransaction = !db.isInTransaction();
        if (ownTransaction && !db.transaction()) {
            messageBoxCritical(nullptr, txtTitleError,
                               tr("Quilm could not upgrade the data of your %1 %2: its database cannot be written "
                                  "now (%3).")
                                       .arg(brand, info.model.toHtmlEscaped(), db.lastError().text().toHtmlEscaped())
                                   + br
                                   + tr("Its data was left as it was. Quilm will offer the upgrade again the next "
                                        "time it opens this profile."),
                               QMessageBox::Ok, QMessageBox::Ok);
            // Before the event loop runs the quit request does nothing: the flag stops the opening.
            m_refusedUpgrade = true;
            QCoreApplication::exit(-1);
            return;
        }
        if (machine->sessionList().isEmpty())
            machine->Load(nullptr);
        DeviceRebuild rebuild(machine);
        rebuild.setUpgrade(true);
        const int imported = runner ? runner->importFolder(machine->getBackupPath(), loaderForMachine(machine),
                                                           tr("Rebuilding from %1 Backup").arg(info.brand), &rebuild)
                                    : -1;
        // The run ends the shared transaction, unless it never got as far as joining it.
        if (ownTransaction && db.isInTransaction())
            db.rollback();
        if (!rebuild.kept().isEmpty())
            qWarning().noquote() << "Profile::DataFormatError:" << rebuild.keptLog();
        if (imported >= 0 && rebuild.aborted()) {
            // What it read again is in the new format, the rest as it was: the next start asks again.
            // The run stored the loader's version in the device's row: the old one goes back.
            machine->m_info.purgedate = info.purgedate;
            if (!machine->storeDataVersion(info.dataversion))
                qWarning() << "Profile::DataFormatError: the device's data version could not be kept after the "
                              "aborted upgrade";
            runner->finishCPAPImport();
            // The nights the backup cannot give back are said too: offering the upgrade again
            // will not read them.
            const QString kept = rebuild.keptLine(false);
            messageBoxWarning(
                nullptr, txtTitleWarning,
                tr("The upgrade of the data of your %1 %2 was aborted.").arg(brand, info.model.toHtmlEscaped()) + br
                    + tr("What it had not read again was kept as it was. Quilm will offer the "
                         "upgrade again the next time it opens this profile.")
                    + (kept.isEmpty() ? QString() : br + kept.toHtmlEscaped()),
                QMessageBox::Ok, QMessageBox::Ok);
        } else if (imported >= 0) {
            runner->finishCPAPImport();
        } else {
            // The rollback put the stored data back as it was, and the rebuild its sessions.
            qWarning().noquote() << QStringLiteral("Profile::DataFormatError: rebuilding %1 %2 (serial %3) from %4 "
                                                   "failed; its stored data was left as it was")
                                        .arg(info.brand, info.model, info.serial, machine->getBackupPath());
            machine->m_info.dataversion = info.dataversion;
            machine->m_info.purgedate = info.purgedate;
            messageBoxCritical(nullptr, txtTitleError,
                               tr("Quilm could not rebuild the data of your %1 %2 from its backup.")
                                       .arg(brand, info.model.toHtmlEscaped())
                                   + br
                                   + tr("Its data was left as it was. Quilm will offer the upgrade again the next "
                                        "time it opens this profile."),
                               QMessageBox::Ok, QMessageBox::Ok);
        }
    } else {
        // Without a backup the user imports the data again, as the question said: the old goes.
        DatabaseManager &db = DatabaseManager::instance();
        const bool ownTransaction = !db.isInTransaction();
        if ((ownTransaction && !db.transaction()) || !purgeStoredData(this, machine)
            || (ownTransaction && !db.commit())) {
            if (ownTransaction)
                db.rollback();
            const QString text =
                tr("Sorry, the purge operation failed, which means this version of Quilm can't start.") + br
                + tr("The device data folder needs to be removed manually.") + br
                + tr("This folder currently resides at the following location:") + br
                + QDir::toNativeSeparators(Expand(QStringLiteral("DataFolder"))).toHtmlEscaped();
            messageBoxCritical(nullptr, txtTitleError, text, QMessageBox::Ok, QMessageBox::Ok);
            // Before the event loop runs the quit request does nothing: the flag stops the opening.
            m_refusedUpgrade = true;
            QCoreApplication::exit(-1);
            return;
        }
        if (p_profile && !p_profile->session->backupCardData()
            && !loaderTrait(machine, &MachineLoader::skipsBackupOffer)) {
            const int switchOn = messageBoxQuestion(
                nullptr, txtTitleQuestion,
                tr("Would you like to switch on automatic backups, so next time a new version of Quilm needs to do "
                   "so, it can rebuild from these?"),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
            if (switchOn == QMessageBox::Yes)
                p_profile->session->setBackupCardData(true);
        }
        messageBoxWithIcon(
            QMessageBox::Information, nullptr, txtTitleInformation,
            tr("Quilm will now start the import wizard so you can reinstall your %1 data.").arg(info.brand),
            QMessageBox::Ok, QMessageBox::Ok, Qt::PlainText);
        if (runner)
            runner->on_action_Import_Data_triggered();
    }
    if (p_profile && !p_profile->Save())
        qWarning() << "Profile::DataFormatError: the profile could not be saved after the upgrade";
}
