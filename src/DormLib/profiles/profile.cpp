#include "DormLib/profiles/profile.h"

#include "DormLib/common/constants.h"
#include "DormLib/common/dataFolder.h"
#include "DormLib/common/version.h"
#include "DormLib/database/doctorInfoRepository.h"
#include "DormLib/database/machineRepository.h"
#include "DormLib/database/preferencesRepository.h"
#include "DormLib/database/profileRepository.h"
#include "DormLib/database/userInfoRepository.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/model/day.h"
#include "DormLib/model/dayMap.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/doctorInfo.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/oximetrySettings.h"
#include "DormLib/profiles/userInfo.h"
#include "DormLib/profiles/viewSettings.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

Profile *p_profile = nullptr;

namespace {

const QString kLegacyStoreFile = QStringLiteral("Profile.xml");
const QString kLockFile = QStringLiteral("lockfile");
const QString kProfileCategory = QStringLiteral("profile");

// The last component of a folder path, with or without its trailing "/".
QString lastComponent(QString path)
{
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// A profile name becomes "{home}/Profiles/<name>", which Preferences::Expand would also expand:
// only names that stay one plain folder inside the profiles folder are usable.
bool usableProfileName(const Preferences &store, const QString &name)
{
    if (!ProfileRepository::isValidProfileName(name))
        return false;
    const QString root = store.Expand(QStringLiteral("{home}/Profiles"));
    return ProfileRepository::isInsideProfilesFolder(root + QLatin1Char('/') + name, root);
}

// The profile's row id, or a value below 1 when it has none.
qint64 findProfileRow(const QString &name)
{
    ProfileRepository repository;
    return repository.findByUsername(name).id;
}

// The profile's row id; a missing row is created. Below 1 on failure.
qint64 findOrCreateProfileRow(const QString &name)
{
    const qint64 id = findProfileRow(name);
    if (id > 0)
        return id;
    ProfileRecord record;
    record.username = name;
    record.data_folder = QStringLiteral("%PROFDIR%/") + name;
    ProfileRepository repository;
    return repository.create(record);
}

// The value of a profile_preferences text by its type label; unknown labels keep the text.
QVariant preferenceValue(const QString &text, const QString &label)
{
    if (label == QLatin1String("bool"))
        return text.toLower() == QLatin1String("true") || text == QLatin1String("1");
    if (label == QLatin1String("int") || label == QLatin1String("qlonglong"))
        return text.toLongLong(nullptr, 10);
    if (label == QLatin1String("double"))
        return text.toDouble();
    if (label == QLatin1String("date"))
        return QDate::fromString(text, Qt::ISODate);
    if (label == QLatin1String("time"))
        return QTime::fromString(text, Qt::ISODate);
    if (label == QLatin1String("datetime"))
        return QDateTime::fromString(text, Qt::ISODate);
    return text;
}

QString propertiesText(const QHash<QString, QString> &properties)
{
    if (properties.isEmpty())
        return QString();
    QJsonObject object;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        object.insert(it.key(), it.value());
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QHash<QString, QString> propertiesFromText(const QString &text)
{
    QHash<QString, QString> properties;
    if (text.isEmpty())
        return properties;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return properties;
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        properties.insert(it.key(), it.value().isString() ? it.value().toString() : QString());
    return properties;
}

MachineInfo infoFromRecord(const MachineRecord &row)
{
    MachineInfo info;
    info.type = static_cast<MachineType>(row.machine_type);
    info.loadername = row.loader_name;
    info.brand = row.brand;
    info.model = row.model;
    info.modelnumber = row.model_number;
    info.serial = row.serial_number;
    info.series = row.series;
    info.lastimported = QDateTime::fromString(row.last_imported, Qt::ISODate);
    info.purgedate = QDate::fromString(row.purge_date, Qt::ISODate);
    info.dataversion = row.data_version;
    info.properties = propertiesFromText(row.properties);
    return info;
}

MachineRecord recordFromMachine(const Machine *machine, qint64 profileId)
{
    const MachineInfo &info = machine->m_info;
    MachineRecord record = machineIdentityRecord(info, machine->id(), profileId);
    record.purge_date = info.purgedate.toString(Qt::ISODate);
    record.data_version = info.dataversion;
    record.properties = propertiesText(info.properties);
    return record;
}

} // namespace

Profile::Profile(const QString &path, bool open)
    : user(nullptr)
    , cpap(nullptr)
    , oxi(nullptr)
    , doctor(nullptr)
    , appearance(nullptr)
    , general(nullptr)
    , session(nullptr)
{
    p_name = QStringLiteral("Profile");
    QString folder = path.isEmpty() ? GetAppData() : path;
    (*this)[kKeyDataFolder] = folder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    p_path = folder;
    p_filename = folder + QStringLiteral("Profile.xml");

    const QString folderName = lastComponent(folder);
    if (open && !usableProfileName(*this, folderName)) {
        qWarning() << "Profile::Profile(): refusing profile folder name" << folderName;
        open = false;
    }
    if (open)
        Preferences::Open(p_filename);

    (*this)[kKeyDataFolder] = QStringLiteral("{home}/Profiles/{UserName}");

    const QString running = getVersion().toString();
    if (!contains(kKeyVersionString))
        (*this)[kKeyVersionString] = running;
    const QString stored = value(kKeyVersionString).toString();
    if (Version(stored).compare(getVersion()) != 0) {
        qDebug() << "  Resetting import warnings: version" << stored << "to" << running;
        (*this)[kKeyVersionString] = running;
        p_preferences.remove(kKeyWarnOnUntestedMachine);
        p_preferences.remove(kKeyWarnOnUnexpectedData);
    }

    doctor = new DoctorInfo(this);
    user = new UserInfo(this);
    cpap = new CPAPSettings(this);
    oxi = new OximetrySettings(this);
    appearance = new ViewSettings(this);
    session = new ImportSettings(this);
    general = new GeneralProfileSettings(this);

    if (!open) {
        // Code that names a profile without a folder passes the bare name.
        if (!path.isEmpty())
            user->setUserName(path);
        return;
    }

    user->setUserName(folderName);
    OpenMachines();
    if (QFile::exists(folder + kLegacyStoreFile)) {
        qDebug() << "Profile::Profile(): Profile.xml exists, XML data loaded - will migrate to database on Save()";
    } else if (findProfileRow(folderName) < 1) {
        qDebug() << "Profile::Profile() - Profile not in database, using defaults";
    } else {
        loadExtendedDataFromDatabase();
    }
    m_opened = true;
}

Profile::~Profile()
{
    if (p_profile == this)
        p_profile = nullptr;
    UnloadMachineData();
    qDeleteAll(m_machlist);
    delete user;
    delete cpap;
    delete oxi;
    delete doctor;
    delete appearance;
    delete general;
    delete session;
}

bool Profile::Save(const QString &)
{
    if (!m_opened)
        return false;
    const QString name = user->userName();
    if (!usableProfileName(*this, name)) {
        qWarning() << "Profile::Save() - refusing profile name" << name;
        return false;
    }
    if (findProfileRow(name) < 1) {
        const qint64 id = findOrCreateProfileRow(name);
        if (id < 1)
            qWarning() << "Profile::Save() - Failed to create profile in database";
        else
            qDebug() << "Profile::Save() - Created profile in database with ID" << id;
    }
    // Sessions are stored under this id: a profile made before its row needs it now.
    if (m_databaseId < 1)
        m_databaseId = qMax<qint64>(0, findProfileRow(name));

    bool ok = storeMachinesToDatabase();
    for (Machine *machine : std::as_const(m_machlist))
        ok = machine->Save() && ok;
    ok = saveExtendedDataToDatabase() && ok;

    // The legacy file is the only copy of its data until everything above was stored.
    const QString legacy = p_path + kLegacyStoreFile;
    if (ok && QFile::exists(legacy)) {
        if (QFile::remove(legacy))
            qDebug() << "Profile::Save() - Deleted Profile.xml after migrating to database";
        else
            qWarning() << "Profile::Save() - Failed to delete Profile.xml after migration";
    }
    return ok;
}

bool Profile::OpenMachines()
{
    if (!m_machlist.isEmpty()) {
        qCritical() << "Skipping redundant call to Profile::OpenMachines";
        return true;
    }
    if (m_databaseId == 0) {
        const QString name = user->userName();
        const qint64 id = findProfileRow(name);
        if (id < 1)
            qDebug() << "Profile::OpenMachines(): Profile" << name << "not in database yet";
        else
            m_databaseId = id;
    }
    if (loadMachinesFromDatabase())
        return true;
    qWarning() << "Profile::OpenMachines(): Could not read machines from database (might be fresh profile)";
    return false;
}

bool Profile::loadMachinesFromDatabase()
{
    const QString name = user->userName();
    const qint64 profileId = findProfileRow(name);
    if (profileId < 1) {
        qDebug() << "Profile::loadMachinesFromDatabase(): Profile" << name << "not in database";
        return false;
    }
    m_databaseId = profileId;
    MachineRepository repository;
    const QList<MachineRecord> rows = repository.findByProfile(profileId);
    if (rows.isEmpty()) {
        qDebug() << "Profile::loadMachinesFromDatabase(): No machines in database for this profile";
        return false;
    }
    for (const MachineRecord &row : rows) {
        Machine *machine = CreateMachine(infoFromRecord(row), MachineID(row.machine_id));
        if (!machine)
            continue;
        machine->m_databaseId = row.id;
        int version = row.data_version;
        if (version == 0) {
            MachineLoader *loader = lookupLoaderByName(row.loader_name);
            if (loader && loader->loaderVersion() != 0) {
                version = loader->loaderVersion();
                qDebug() << "Profile::loadMachinesFromDatabase(): Database has version 0 for" << row.loader_name
                         << ", updating to loader version" << version;
                MachineRecord updated = row;
                updated.data_version = version;
                repository.update(updated);
            }
        }
        if (version != machine->m_info.dataversion) {
            qDebug() << "Profile::loadMachinesFromDatabase(): Correcting machine version from"
                     << machine->m_info.dataversion << "to" << version;
            machine->m_info.dataversion = version;
        }
    }
    return !m_machlist.isEmpty();
}

bool Profile::storeMachinesToDatabase()
{
    const QString name = user->userName();
    const qint64 profileId = usableProfileName(*this, name) ? findOrCreateProfileRow(name) : -1;
    if (profileId < 1) {
        qWarning() << "Profile::storeMachinesToDatabase: Failed to create database profile";
        return false;
    }
    bool ok = true;
    MachineRepository repository;
    for (Machine *machine : std::as_const(m_machlist)) {
        if (machine->m_databaseId >= 1) {
            qDebug() << "Profile::storeMachinesToDatabase: Machine" << machine->m_info.serial << machine->m_info.brand
                     << machine->m_info.model << "already in database with ID" << machine->m_databaseId;
            continue;
        }
        const MachineRecord existing = repository.findByProfileAndMachineId(profileId, machine->id());
        MachineRecord record = recordFromMachine(machine, profileId);
        if (machine->m_info.dataversion == 0) {
            if (MachineLoader *loader = lookupLoaderByName(machine->m_info.loadername)) {
                const int version = loader->loaderVersion();
                qDebug() << "Profile::storeMachinesToDatabase: Setting" << machine->m_info.loadername
                         << "version from loader:" << version;
                machine->m_info.dataversion = version;
                record.data_version = version;
            }
        }
        if (existing.id > 0) {
            record.id = existing.id;
            // update() also reports false when nothing changed, so only a lost row is a failure.
            repository.update(record);
            if (repository.findById(existing.id).id != existing.id)
                ok = false;
            else
                machine->m_databaseId = existing.id;
        } else {
            const qint64 id = repository.create(record);
            if (id > 0)
                machine->m_databaseId = id;
            else
                ok = false;
        }
    }
    return ok;
}

bool Profile::saveExtendedDataToDatabase()
{
    const QString name = user->userName();
    const qint64 profileId = usableProfileName(*this, name) ? findOrCreateProfileRow(name) : -1;
    if (profileId < 1) {
        qWarning() << "Profile::saveExtendedDataToDatabase() - Failed to create profile";
        return false;
    }
    bool ok = true;
    UserInfoRepository users;
    if (!users.saveFromUserInfo(profileId, user)) {
        qWarning() << "Profile::saveExtendedDataToDatabase() - Failed to save user info";
        ok = false;
    }
    DoctorInfoRepository doctors;
    if (!doctors.saveFromDoctorInfo(profileId, doctor)) {
        qWarning() << "Profile::saveExtendedDataToDatabase() - Failed to save doctor info";
        ok = false;
    }
    PreferencesRepository preferences;
    if (!preferences.saveAllSettings(profileId, cpap, oxi, session, appearance, general)) {
        qWarning() << "Profile::saveExtendedDataToDatabase() - Failed to save preferences";
        ok = false;
    }
    if (!saveProfilePreferencesToDatabase()) {
        qWarning() << "Profile::saveExtendedDataToDatabase() - Failed to save profile-level preferences";
        ok = false;
    }
    return ok;
}

const QStringList &Profile::folderKeys()
{
    static const QStringList keys = {kKeyDataFolder, kKeyUserName};
    return keys;
}

bool Profile::loadExtendedDataFromDatabase()
{
    const qint64 profileId = findProfileRow(user->userName());
    if (profileId < 1) {
        qDebug() << "Profile::loadExtendedDataFromDatabase() - Profile not in database";
        return false;
    }
    // Every category loads into this store; the folder's own values are put back after them.
    QHash<QString, QVariant> folder;
    for (const QString &key : folderKeys())
        folder.insert(key, value(key));
    UserInfoRepository users;
    users.loadIntoUserInfo(profileId, user);
    DoctorInfoRepository doctors;
    doctors.loadIntoDoctorInfo(profileId, doctor);
    PreferencesRepository preferences;
    preferences.loadAllSettings(profileId, cpap, oxi, session, appearance, general);
    loadProfilePreferencesFromDatabase();
    for (auto it = folder.cbegin(); it != folder.cend(); ++it) {
        if (value(it.key()) != it.value()) {
            qWarning().noquote() << "Profile: ignoring the stored" << it.key() << value(it.key()).toString()
                                 << "- the profile stays in" << p_path;
            (*this)[it.key()] = it.value();
        }
    }

    // Steady breathing used to be an application setting; it moves into each profile once.
    if (!value(kKeySteadyBreathingPerProfile).toBool()) {
        if (p_pref && p_pref->contains(kKeySteadyBreathing))
            cpap->setSteadyBreathing(p_pref->value(kKeySteadyBreathing).toInt());
        (*this)[kKeySteadyBreathingPerProfile] = true;
    }

    cpap->refreshCache();
    session->refreshCache();
    appearance->refreshCache();
    general->refreshCache();
    return true;
}

bool Profile::saveProfilePreferencesToDatabase()
{
    const qint64 profileId = findProfileRow(user->userName());
    if (profileId < 1) {
        qWarning() << "Profile::saveProfilePreferencesToDatabase() - Profile not in database";
        return false;
    }
    bool ok = true;
    PreferencesRepository repository;
    for (auto it = p_preferences.cbegin(); it != p_preferences.cend(); ++it) {
        if (it.key() == kKeyDataFolder)
            continue;
        if (!repository.savePreference(profileId, kProfileCategory, it.key(), it.value())) {
            qWarning() << "Profile::saveProfilePreferencesToDatabase() - Failed to save:" << it.key();
            ok = false;
        }
    }
    return ok;
}

bool Profile::loadProfilePreferencesFromDatabase()
{
    const qint64 profileId = findProfileRow(user->userName());
    if (profileId < 1) {
        qDebug() << "Profile::loadProfilePreferencesFromDatabase() - Profile not in database";
        return false;
    }
    PreferencesRepository repository;
    const QList<PreferenceRecord> rows = repository.findByCategory(profileId, kProfileCategory);
    for (const PreferenceRecord &row : rows)
        p_preferences.insert(row.key, preferenceValue(row.value, row.data_type));
    return !rows.isEmpty();
}

QString Profile::lockFileName()
{
    return kLockFile;
}

QString Profile::readLockFile() const
{
    QFile file(p_path + kLockFile);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readLine(1024)).trimmed();
}

void Profile::writeLockFile()
{
    QFile file(p_path + kLockFile);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QHostInfo::localHostName().toUtf8());
}

bool Profile::removeLockFile()
{
    return QFile::remove(p_path + kLockFile);
}

void Profile::applyDefaultSettings()
{
    session->setBackupCardData(true);
    session->setDaySplitTime(QTime(12, 0));
    session->setIgnoreShorterSessions(0.0);
    session->setCombineCloserSessions(0.0);
    session->setLockSummarySessions(true);
    general->setPrefCalcPercentile(95.0);
    general->setPrefCalcMiddle(0);
    general->setPrefCalcMax(1);
}

qint64 Profile::diskSpaceSummaries()
{
    qint64 size = 0;
    for (Machine *machine : std::as_const(m_machlist))
        size += machine->diskSpaceSummaries();
    return size;
}

qint64 Profile::diskSpaceEvents()
{
    qint64 size = 0;
    for (Machine *machine : std::as_const(m_machlist))
        size += machine->diskSpaceEvents();
    return size;
}

qint64 Profile::backupSize()
{
    qint64 size = 0;
    for (Machine *machine : std::as_const(m_machlist))
        size += machine->diskSpaceBackups();
    return size;
}

qint64 Profile::diskSpace()
{
    return diskSpaceSummaries() + diskSpaceEvents() + backupSize();
}

Day *Profile::addDay(const QDate &date)
{
    Day *&day = m_dayMap[date];
    if (!day)
        day = new Day();
    day->m_date = date;
    widenDateRange(m_firstDay, m_lastDay, m_noDayYet, date);
    return day;
}

bool Profile::removeDay(Day *day)
{
    return removeDayEntry(m_dayMap, day);
}

Day *Profile::GetDay(const QDate &date, MachineType type) const
{
    Day *day = m_dayMap.value(date, nullptr);
    if (!day || (type != MT_UNKNOWN && !day->machine(type)))
        return nullptr;
    day->openSummary();
    return day;
}

Day *Profile::findSessionDay(Session *session) const
{
    for (Day *day : m_dayMap) {
        if (day->sessions().contains(session))
            return day;
    }
    return nullptr;
}

void Profile::AddMachine(Machine *machine)
{
    if (!machine) {
        qWarning() << "Empty Machine in Profile::AddMachine()";
        return;
    }
    m_machlist.append(machine);
}

void Profile::removeMachine(Machine *machine)
{
    if (!machine) {
        qWarning() << "Empty Machine in Profile::removeMachine()";
        return;
    }
    if (m_machlist.removeAll(machine) > 0) {
        auto loader = m_machineIndex.find(machine->m_info.loadername);
        if (loader != m_machineIndex.end())
            loader->remove(machine->m_info.serial);
    }
}

Machine *Profile::lookupMachine(const QString &serial, const QString &loaderName) const
{
    return m_machineIndex.value(loaderName).value(serial, nullptr);
}

QList<Machine *> Profile::GetMachines(MachineType type) const
{
    QList<Machine *> result;
    for (Machine *machine : m_machlist) {
        if (!machine) {
            qWarning() << "Profile::GetMachines() m == nullptr";
            continue;
        }
        if (type == MT_UNKNOWN || machine->type() == type)
            result.append(machine);
    }
    return result;
}

Machine *Profile::GetMachine(MachineType type) const
{
    Machine *latest = nullptr;
    for (Machine *machine : GetMachines(type)) {
        if (!latest || machine->m_info.lastimported > latest->m_info.lastimported)
            latest = machine;
    }
    return latest;
}

void Profile::UnloadMachineData()
{
    for (Machine *machine : std::as_const(m_machlist)) {
        QSet<Session *> listed;
        for (Day *day : std::as_const(machine->m_days)) {
            for (Session *s : day->sessions())
                listed.insert(s);
        }
        for (Session *s : std::as_const(machine->m_sessions)) {
            if (!listed.contains(s))
                delete s;
        }
        machine->m_sessions.clear();
        machine->m_days.clear();
    }
    const QMap<QDate, Day *> days = std::exchange(m_dayMap, {});
    qDeleteAll(days);
    // Closing the profile's data releases the folder for other instances.
    if (m_opened)
        removeLockFile();
}

MachineLoader *lookupLoaderByName(const QString &name)
{
    for (MachineLoader *loader : loadersOfType(MT_UNKNOWN)) {
        if (loader->loaderName() == name)
            return loader;
    }
    return nullptr;
}

int dirEntryCount(const QString &path)
{
    const QDir dir(path);
    if (!dir.exists())
        return 0;
    return dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted)
        .size();
}
