#include "DormLib/migration/profileImporter.h"

#include "DormLib/common/dataFolder.h"
#include "DormLib/common/progressDialog.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/database/preferencesRepository.h"
#include "DormLib/database/profileRepository.h"
#include "DormLib/migration/legacyFolders.h"
#include "DormLib/migration/migrationManager.h"
#include "DormLib/profiles/doctorInfo.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/userInfo.h"
#include "DormLib/schema/schema.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>

#include <memory>

using legacyfolders::entries;
using legacyfolders::isJournalFolder;

namespace {

// Old settings keys that describe the old profile itself, not the user's choices.
const QStringList kProfileKeysNotCopied = {QStringLiteral("DataFolder"), QStringLiteral("UserName"),
                                           QStringLiteral("VersionString")};

QString databaseErrorText()
{
    return DatabaseManager::instance().lastError().text();
}

// Puts the open profile back on every way out of the import.
class OpenProfileSwap
{
public:
    explicit OpenProfileSwap(Profile *profile) : m_kept(p_profile) { p_profile = profile; }
    ~OpenProfileSwap() { p_profile = m_kept; }
    OpenProfileSwap(const OpenProfileSwap &) = delete;
    OpenProfileSwap &operator=(const OpenProfileSwap &) = delete;

private:
    Profile *m_kept;
};

} // namespace

ProfileImporter::ProfileImporter(QObject *parent) : QObject(parent) {}

void ProfileImporter::cancel()
{
    cancelled = true;
}

void ProfileImporter::reportProgress(int current, int total, const QString &message)
{
    emit progressChanged(current, total, message);
    if (progressDialog) {
        progressDialog->setMessage(message);
        progressDialog->setProgressMax(total);
        progressDialog->setProgressValue(current);
        QCoreApplication::processEvents();
    }
}

bool ProfileImporter::validateSourceProfile(const QString &sourcePath)
{
    if (!QFileInfo(sourcePath).isDir()) {
        errorText = tr("Source path does not exist");
        return false;
    }
    if (!QFileInfo(sourcePath + QStringLiteral("/machines.xml")).isFile()) {
        errorText = tr("Source is not a valid Quilm profile (missing machines.xml)");
        return false;
    }
    const QString legacyDataFolder = QDir::cleanPath(QFileInfo(sourcePath).absoluteFilePath() + QStringLiteral("/../.."));
    for (const QString &settings : {sourcePath + QStringLiteral("/Profile.xml"),
                                    legacyDataFolder + QStringLiteral("/Preferences.xml")}) {
        if (legacyfolders::isPredecessorSettings(settings)) {
            errorText = tr("%1 belongs to the program that came before Quilm 1.x and cannot be imported")
                            .arg(QDir::toNativeSeparators(settings));
            return false;
        }
    }
    return true;
}

bool ProfileImporter::importProfile(const QString &sourcePath, const QString &profileName, ProgressDialog *progress)
{
    errorText.clear();
    cancelled = false;
    sessionsTotal = 0;
    sessionsLoaded = 0;
    firstFailureFile.clear();
    firstFailureSql.clear();
    progressDialog = progress;

    reportProgress(0, 100, tr("Validating source profile..."));
    if (!validateSourceProfile(sourcePath)) {
        errorText = tr("Invalid source profile: %1").arg(errorText);
        return false;
    }
    // The name becomes a folder name, and the undo removes that folder and row: only a valid
    // name that no profile uses yet, so that the run never touches what it did not make.
    if (!ProfileRepository::isValidProfileName(profileName)) {
        errorText = tr("Invalid profile name: %1").arg(profileName);
        return false;
    }
    const QString profilesRoot = GetAppData() + QStringLiteral("/Profiles");
    const QString destPath = profilesRoot + QLatin1Char('/') + profileName;
    if (!ProfileRepository::isInsideProfilesFolder(destPath, profilesRoot)) {
        errorText = tr("Invalid profile name: %1").arg(profileName);
        return false;
    }
    if (QFileInfo::exists(destPath) || ProfileRepository().exists(profileName)) {
        errorText = tr("A profile named %1 already exists").arg(profileName);
        return false;
    }

    // The run must own its transaction: a joined one would be rolled back or committed under its owner.
    DatabaseManager &db = DatabaseManager::instance();
    if (db.isInTransaction() || !db.transaction()) {
        errorText = tr("Failed to begin database transaction: %1").arg(databaseErrorText());
        return false;
    }
    qDebug() << "ProfileImporter: Started database transaction for entire import";
    QDir().mkpath(destPath);

    qint64 profileId = 0;
    const bool ok = runImport(sourcePath, profileName, destPath, profileId);
    if (!ok) {
        if (profileId > 0 && !ProfileRepository().remove(profileId))
            qWarning() << "ProfileImporter: Failed to remove the imported profile row" << profileId;
        rollbackImport(destPath);
    }
    return ok;
}

bool ProfileImporter::runImport(const QString &sourcePath, const QString &profileName, const QString &destPath,
                                qint64 &profileId)
{
    DatabaseManager &db = DatabaseManager::instance();

    reportProgress(10, 100, tr("Copying profile structure..."));
    if (!copyProfileStructure(sourcePath, destPath)) {
        db.rollback();
        qWarning() << "ProfileImporter: Rolled back transaction due to copyProfileStructure failure";
        return false;
    }
    if (!QFile::copy(sourcePath + QStringLiteral("/machines.xml"), destPath + QStringLiteral("/machines.xml"))) {
        errorText = tr("Failed to copy machines.xml");
        db.rollback();
        qWarning() << "ProfileImporter: Rolled back transaction due to machines.xml copy failure";
        return false;
    }

    reportProgress(20, 100, tr("Creating profile in database..."));
    // Built on the new folder without loading anything: there is nothing of its own to load yet.
    std::unique_ptr<Profile> profile = std::make_unique<Profile>(destPath, false);
    profile->user->setUserName(profileName);

    reportProgress(25, 100, tr("Migrating profile metadata..."));
    schema::init();
    if (!migrateMetadata(profile.get(), sourcePath, destPath)) {
        db.rollback();
        qWarning() << "ProfileImporter: Rolled back transaction due to migrateMetadata failure";
        return false;
    }

    reportProgress(30, 100, tr("Copying user information..."));
    // Without a settings file of its own the folder would be read as the database profile of its name,
    // whose details are not this profile's.
    if (!QFileInfo::exists(sourcePath + QStringLiteral("/Profile.xml"))) {
        qDebug() << "ProfileImporter: the source has no Profile.xml; user details and preferences keep their defaults";
    } else {
        const Profile source(sourcePath, true);
        UserInfo *to = profile->user;
        const UserInfo *from = source.user;
        to->setDOB(from->dob());
        to->setHeight(from->height());
        to->setFirstName(from->firstName());
        to->setLastName(from->lastName());
        to->setAddress(from->address());
        to->setPhone(from->phone());
        to->setEmailAddress(from->emailAddress());
        to->setGender(from->gender());
        to->setCountry(from->country());
        DoctorInfo *doctor = profile->doctor;
        doctor->setDoctorName(source.doctor->doctorName());
        doctor->setDoctorPractice(source.doctor->doctorPractice());
        doctor->setDoctorAddress(source.doctor->doctorAddress());
        doctor->setDoctorPhone(source.doctor->doctorPhone());
        doctor->setDoctorEmail(source.doctor->doctorEmail());
        doctor->setDoctorPatientID(source.doctor->doctorPatientID());

        const ProfileRecord row = ProfileRepository().findByUsername(profileName);
        if (row.id < 1) {
            qWarning() << "ProfileImporter: Could not find destination profile in database to save preferences";
        } else if (!PreferencesRepository().saveAllSettings(row.id, source.cpap, source.oxi, source.session,
                                                            source.appearance, source.general)) {
            qWarning() << "ProfileImporter: Failed to save source preferences to database";
        }
        for (auto it = source.p_preferences.cbegin(); it != source.p_preferences.cend(); ++it) {
            if (!kProfileKeysNotCopied.contains(it.key()))
                (*profile)[it.key()] = it.value();
        }
    }

    const QString legacyDataFolder = QDir::cleanPath(QFileInfo(sourcePath).absoluteFilePath() + QStringLiteral("/../.."));
    copyLayoutSettings(legacyDataFolder);
    if (!migrateAppSettings(legacyDataFolder))
        qWarning() << "ProfileImporter: App settings migration failed; continuing import";

    const qint64 foundId = ProfileRepository().findByUsername(profileName).id;
    reportProgress(35, 100, tr("Saving profile metadata..."));
    if (!db.commit()) {
        errorText = tr("Failed to commit profile metadata: %1").arg(databaseErrorText());
        qWarning() << "ProfileImporter: Failed to commit metadata transaction";
        profileId = foundId;
        return false;
    }
    profileId = foundId;

    reportProgress(40, 100, tr("Loading session data from files..."));
    const OpenProfileSwap swap(profile.get());
    if (!loadSessionData(profile.get(), sourcePath)) {
        qWarning() << "ProfileImporter: Session loading failed; cleaning up committed metadata";
        return false;
    }

    if (!db.transaction()) {
        errorText = tr("Failed to begin transaction for summaries: %1").arg(databaseErrorText());
        return false;
    }
    reportProgress(85, 100, tr("Calculating daily summaries..."));
    if (!calculateSummaries(profile.get()))
        qWarning() << "Failed to calculate summaries, but import succeeded";

    reportProgress(92, 100, tr("Saving profile data..."));
    profile->setOpened(true);
    if (!profile->Save()) {
        errorText = tr("Failed to save profile to database");
        qWarning() << "ProfileImporter: Rolled back summaries transaction due to profile Save() failure";
        db.rollback();
        return false;
    }
    reportProgress(96, 100, tr("Committing final data..."));
    if (!db.commit()) {
        errorText = tr("Failed to commit final data: %1").arg(databaseErrorText());
        qWarning() << "ProfileImporter: Failed to commit summaries transaction";
        db.rollback();
        return false;
    }

    if (!profile->migrateChannelsToDatabase(sourcePath) && !profile->initializeChannelsFromSchema())
        qWarning() << "ProfileImporter: Failed to initialize channels for" << profileName
                   << "- they will be initialized when the profile is first opened";

    reportProgress(100, 100, tr("Import complete!"));
    return true;
}

bool ProfileImporter::rollbackImport(const QString &destPath)
{
    QDir dir(destPath);
    if (dir.exists() && !dir.removeRecursively()) {
        qWarning() << "Failed to rollback import - could not remove" << destPath;
        return false;
    }
    return true;
}

bool ProfileImporter::migrateMetadata(Profile *profile, const QString &sourcePath, const QString &destPath)
{
    MigrationManager manager;
    if (!manager.migrateProfile(profile)) {
        errorText = manager.lastError();
        return false;
    }
    // The copy was only there for the machine list.
    QFile::remove(destPath + QStringLiteral("/machines.xml"));
    if (!profile->OpenMachines()) {
        errorText = tr("Failed to load machines from database");
        return false;
    }
    if (!migrateJournalFromSource(profile, sourcePath))
        qWarning() << "ProfileImporter::migrateMetadata() - Journal migration failed, but continuing";
    return true;
}

bool ProfileImporter::calculateSummaries(Profile *profile)
{
    try {
        profile->calculateDailySummaries();
        return true;
    } catch (...) {
        qWarning() << "ProfileImporter::calculateSummaries: Exception while calculating summaries";
        return false;
    }
}

void ProfileImporter::createJournalFolders(const QString &sourcePath, const QString &destPath)
{
    for (const QString &name : entries(sourcePath, QDir::Dirs)) {
        if (isJournalFolder(name))
            QDir().mkpath(destPath + QLatin1Char('/') + name);
    }
}

bool ProfileImporter::copyProfileStructure(const QString &sourcePath, const QString &destPath)
{
    createJournalFolders(sourcePath, destPath);
    for (const QString &name : entries(sourcePath, QDir::Files, {QStringLiteral("*.dzg")})) {
        if (!QFile::copy(sourcePath + QLatin1Char('/') + name, destPath + QLatin1Char('/') + name))
            qWarning() << "ProfileImporter::copyProfileStructure: Failed to copy" << name;
    }
    for (const QString &name : legacyfolders::machineFolders(sourcePath)) {
        const QString machineDest = destPath + QLatin1Char('/') + name;
        if (!QDir().mkpath(machineDest)) {
            errorText = tr("Failed to create machine folder: %1").arg(machineDest);
            return false;
        }
        const QString backup = sourcePath + QLatin1Char('/') + name + QStringLiteral("/Backup");
        if (!QFileInfo(backup).isDir())
            continue;
        reportProgress(10, 100, tr("Scanning backup files..."));
        backupFilesTotal = countFiles(backup);
        backupFilesCopied = 0;
        backupTimer.start();
        if (!copyDirectoryRecursive(backup, machineDest + QStringLiteral("/Backup")))
            qWarning() << "Failed to copy Backup folder recursively:" << backup;
    }
    return true;
}

int ProfileImporter::countFiles(const QString &path)
{
    int count = 0;
    for (const QString &name : entries(path, QDir::Dirs | QDir::Files)) {
        if (cancelled)
            break;
        const QString entry = path + QLatin1Char('/') + name;
        count += QFileInfo(entry).isDir() ? countFiles(entry) : 1;
    }
    return count;
}

bool ProfileImporter::copyDirectoryRecursive(const QString &sourcePath, const QString &destPath)
{
    if (!QFileInfo(sourcePath).isDir())
        return false;
    if (!QFileInfo::exists(destPath) && !QDir().mkpath(destPath))
        return false;
    for (const QString &name : entries(sourcePath, QDir::Files)) {
        if (cancelled)
            return false;
        const QString from = sourcePath + QLatin1Char('/') + name;
        const QString to = destPath + QLatin1Char('/') + name;
        if (!QFile::copy(from, to))
            qWarning() << "Failed to copy file:" << from << "to" << to;
        ++backupFilesCopied;
        if (backupTimer.elapsed() >= 500) {
            const int percent = backupFilesTotal < 1 ? 10 : backupFilesCopied * 10 / backupFilesTotal + 10;
            reportProgress(percent, 100,
                           tr("Copying backup files: %1 / %2").arg(backupFilesCopied).arg(backupFilesTotal));
            backupTimer.restart();
        }
    }
    for (const QString &name : entries(sourcePath, QDir::Dirs)) {
        if (cancelled)
            return false;
        const QString from = sourcePath + QLatin1Char('/') + name;
        if (!copyDirectoryRecursive(from, destPath + QLatin1Char('/') + name))
            qWarning() << "Failed to copy subdirectory:" << from;
    }
    return true;
}
