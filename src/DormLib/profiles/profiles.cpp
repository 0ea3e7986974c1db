#include "DormLib/profiles/profiles.h"

#include "DormLib/common/constants.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/database/machineRepository.h"
#include "DormLib/database/profileRepository.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/userInfo.h"
#include "DormLib/schema/schema.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>

QMap<QString, Profile *> profileList;

namespace {

// What one component of a path may take on the file systems Quilm runs on.
constexpr qsizetype kMaxFolderNameBytes = 255;

const QString kActive = QStringLiteral("active");
const QString kMissing = QStringLiteral("missing");

// The settings that moved from every profile's store into p_pref, in the order they are taken.
const QList<const QString *> &migratedAppKeys()
{
    static const QList<const QString *> keys = {
        &kKeyEnableMultithreading, &kKeyShowPerformance,      &kKeyShowDebug,
        &kKeyScrollDampening,      &kKeyCalendarVisible,      &kKeyMemoryHog,
        &kKeyLineCursorMode,       &kKeyRightSidebarVisible,  &kKeyDailyPanelWidth,
        &kKeyGraphHeight,          &kKeyEnableGraphSnapshots, &kKeyUseAntiAliasing,
        &kKeyLineThickness,        &kKeyUsePixmapCaching,     &kKeySquareWavePlots,
        &kKeyRightPanelWidth,      &kKeyTooltipTimeout,       &kKeyAnimationsAndTransitions,
        &kKeyAllowYAxisScaling,    &kKeyGraphTooltips,        &kKeyUserEventPieChart,
        &kKeyOverlayType,          &kKeyOverviewLinechartMode,
    };
    return keys;
}

QString profilesRoot()
{
    return p_pref->Expand(QStringLiteral("{home}/Profiles"));
}

void scanDatabase(const QList<ProfileRecord> &rows, const QString &root)
{
    qDebug() << "Profiles::Scan() - Loading" << rows.size() << "profiles from database";
    ProfileRepository repository;
    for (const ProfileRecord &row : rows) {
        const QString folder = ProfileRepository::resolveDataFolder(row.data_folder, root);
        // A stored folder that would leave the profiles folder is not a lost folder: the row
        // keeps its status and the profile is not opened.
        if (folder.isEmpty()) {
            qWarning() << "Skipping profile" << row.username << "- its folder lies outside the profiles folder";
            continue;
        }
        if (!QFileInfo(folder).isDir()) {
            qWarning() << "Profile directory does not exist:" << folder;
            qWarning() << "Skipping profile" << row.username << "- directory was deleted";
            if (row.status != kMissing) {
                repository.updateStatus(row.id, kMissing);
                qWarning() << "Marked profile" << row.username << "as 'missing' in database";
            }
            continue;
        }
        if (row.status == kMissing) {
            repository.updateStatus(row.id, kActive);
            qDebug() << "Profiles::scan(): " << row.username << "directory restored - marked as 'active'";
        }
        Profile *profile = new Profile(folder, true);
        const QString stored = profile->user->userName();
        if (stored != row.username) {
            qDebug() << "Profiles::scan(): Updating profile username from" << stored << "to" << row.username;
            profile->user->setUserName(row.username);
        }
        profileList[row.username] = profile;
        Profiles::migrateAppPreferences(profile);
    }
    qDebug() << "Profiles::Scan() - Loaded" << profileList.size() << "profiles from database";
}

void scanFolders(const QString &root)
{
    qDebug() << "Profiles::Scan() - Database empty, falling back to directory scan";
    const QDir dir(root);
    if (!dir.exists())
        return;
    if (!dir.isReadable()) {
        qWarning() << "Profiles::scan(): Can't open " << root;
        return;
    }
    int moved = 0;
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : names) {
        // The folder name becomes the user name and later a path again.
        if (!ProfileRepository::isValidProfileName(name)) {
            qWarning() << "Profiles::scan(): skipping folder with an unusable profile name" << name;
            continue;
        }
        const QString path = QFileInfo(dir.filePath(name)).canonicalFilePath();
        if (path.isEmpty() || QDir(path).isEmpty())
            continue;
        Profile *profile = new Profile(path, true);
        const QString stored = profile->user->userName();
        if (stored != name) {
            profile->user->setUserName(name);
            qDebug() << "Profiles::scan(): "
                     << QStringLiteral("%1 %2 %3 %4").arg(QStringLiteral("Changing Profile Name"), stored,
                                                          QStringLiteral("==>"), name);
        }
        profileList[name] = profile;
        moved += Profiles::migrateAppPreferences(profile);
    }
    if (moved > 0) {
        qDebug() << "Profiles::scan(): Saving preferences after migration";
        p_pref->Save(QString());
    }
}

// Tells the user why no profile was made; logged and answered with OK when nobody is there.
void refuse(QMessageBox::Icon icon, const QString &title, const QString &text)
{
    messageBoxWithIcon(icon, nullptr, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

// Takes back a profile that could not be stored: the previous one is open again with its
// channel states, which were saved just before the registry was reset.
void withdraw(Profile *profile, const QString &name, Profile *previous)
{
    if (profileList.value(name) == profile)
        profileList.remove(name);
    if (p_profile == profile)
        p_profile = previous;
    delete profile;
    if (previous)
        previous->loadChannelsFromDatabase();
}

} // namespace

namespace Profiles {

void Scan()
{
    if (!p_pref) {
        qWarning() << "Profiles::Scan() - no application preferences";
        return;
    }
    const QString root = profilesRoot();
    profileList.clear();
    const QList<ProfileRecord> rows = ProfileRepository().findAll();
    if (!rows.isEmpty())
        scanDatabase(rows, root);
    else
        scanFolders(root);
}

QString nameRefusal(const QString &name)
{
    const bool plain = ProfileRepository::isValidProfileName(name);
    const qsizetype bytes = QFile::encodeName(name).size();
    if (plain && bytes <= kMaxFolderNameBytes)
        return QString();
    // A name too long to show whole is cut.
    constexpr qsizetype kShown = 60;
    const QString shown = name.size() > kShown ? name.left(kShown) + QChar(0x2026) : name;
    const QString why = plain
        ? QObject::tr("A profile name becomes the name of the profile's folder, which may take at most %1 bytes; "
                      "this one takes %2.")
              .arg(kMaxFolderNameBytes)
              .arg(bytes)
        : QObject::tr("A profile name becomes the name of the profile's folder: it may not be \".\" or \"..\" and "
                      "may not contain slashes, backslashes, braces or control characters.");
    return QObject::tr("The profile name \"%1\" cannot be used.").arg(shown) + QStringLiteral("\n\n") + why;
}

Profile *Create(QString name, const QString &folder)
{
    if (!p_pref) {
        qWarning() << "Profiles::Create() - no application preferences";
        return nullptr;
    }
    const QString refusal = nameRefusal(name);
    if (!refusal.isEmpty()) {
        qWarning() << "Profiles::Create() - refused profile name" << name;
        refuse(QMessageBox::Warning, QObject::tr("Invalid Profile Name"), refusal);
        return nullptr;
    }

    ProfileRepository repository;
    const ProfileRecord first = repository.findByUsername(name);
    if (first.id > 0 && first.status == kMissing) {
        refuse(QMessageBox::Critical, QObject::tr("Profile Name Conflict"),
               QObject::tr("A profile named '%1' already exists in the database but its directory is missing.").arg(name)
                   + QStringLiteral("\n\n") + QObject::tr("You cannot create a new profile with this name.")
                   + QStringLiteral("\n\n") + QObject::tr("Options:") + QStringLiteral("\n")
                   + QObject::tr("1. Choose a different profile name") + QStringLiteral("\n")
                   + QObject::tr("2. Restore the missing profile directory") + QStringLiteral("\n")
                   + QObject::tr("3. Use Quilm's profile management tools to permanently remove the old profile"));
        return nullptr;
    }
    if (first.id > 0 && first.status == kActive) {
        refuse(QMessageBox::Warning, QObject::tr("Profile Already Exists"),
               QObject::tr("A profile named '%1' already exists and is active.").arg(name) + QStringLiteral("\n\n")
                   + QObject::tr("Please choose a different name."));
        return nullptr;
    }

    const QString root = profilesRoot();
    const QString path = folder.isEmpty() ? p_pref->Expand(QStringLiteral("{home}/Profiles/")) + name : folder;
    if (!ProfileRepository::isInsideProfilesFolder(path, root)) {
        qWarning() << "Profiles::Create() - folder is not inside the profiles folder:" << path;
        refuse(QMessageBox::Critical, QObject::tr("Profile Not Created"),
               QObject::tr("The folder '%1' lies outside the profiles folder '%2'.").arg(path, root));
        return nullptr;
    }
    if (!QDir().mkpath(path)) {
        qWarning() << "Profiles::Create() - Failed to create profile folder" << path;
        refuse(QMessageBox::Critical, QObject::tr("Profile Not Created"),
               QObject::tr("The folder '%1' for profile '%2' could not be created.").arg(path, name));
        return nullptr;
    }

    Profile *previous = p_profile;
    if (previous)
        previous->saveChannelStates();
    // The new profile starts from the built-in channel names, colours and thresholds.
    schema::resetChannels();

    Profile *profile = new Profile(path, true);
    p_profile = profile;
    profileList[name] = profile;
    profile->user->setUserName(name);
    (*profile)[kKeyDataFolder] = QStringLiteral("{home}/Profiles/{UserName}");

    Machine *journal = new Machine(profile, 0);
    journal->m_type = MT_JOURNAL;
    journal->setInfo(MachineInfo(MT_JOURNAL, 0, QStringLiteral("Journal"), QStringLiteral("Quilm"),
                                 QStringLiteral("Journal"), QString(), journal->hexID(), QString(),
                                 QDateTime::currentDateTime(), 0, QDate()));
    profile->AddMachine(journal);

    if (!profile->Save(QString()))
        qWarning() << "Profiles::Create() - Profile::Save failed for" << name;

    const ProfileRecord row = repository.findByUsername(name);
    if (row.id < 1) {
        ProfileRecord record;
        record.username = name;
        record.data_folder = QStringLiteral("%PROFDIR%/") + name;
        record.status = kActive;
        const qint64 id = repository.create(record);
        if (id < 1) {
            qWarning() << "Profiles::Create() - Failed to create profile in database";
            withdraw(profile, name, previous);
            refuse(QMessageBox::Critical, QObject::tr("Profile Not Created"),
                   QObject::tr("The profile '%1' could not be stored in the database.").arg(name));
            return nullptr;
        }
        qDebug() << "Profiles::Create() - Created profile in database with id" << id;
        if (Machine *machine = profile->GetMachine(MT_JOURNAL)) {
            MachineRecord machineRow = machineIdentityRecord(machine->m_info, machine->id(), id);
            machineRow.data_version = machine->m_info.dataversion;
            if (MachineRepository().create(machineRow) < 0)
                qWarning() << "Profiles::Create() - Failed to store the journal machine of" << name;
        }
    } else if (first.id > 0) {
        qDebug() << "Profiles::Create() - Profile already exists in database with id" << first.id;
    }
    return p_profile;
}

int migrateAppPreferences(Profile *profile)
{
    if (!profile || !p_pref)
        return 0;
    int count = 0;
    for (const QString *key : migratedAppKeys()) {
        if (!profile->contains(*key))
            continue;
        qDebug() << "Migrating profile preference" << *key;
        (*p_pref)[*key] = profile->p_preferences.take(*key);
        ++count;
    }
    if (count > 0) {
        qDebug() << "Migrated" << count << "preferences for profile" << profile->value(QStringLiteral("UserName")).toString();
        profile->Save(QString());
    }
    return count;
}

Profile *Get(const QString &name)
{
    return profileList.value(name, nullptr);
}

void Shutdown()
{
    if (p_pref)
        p_pref->Save(QString());
    profileList.clear();
    delete p_pref;
    p_pref = nullptr;
    delete appSettings;
    appSettings = nullptr;
    deleteLoaders();
}

} // namespace Profiles
