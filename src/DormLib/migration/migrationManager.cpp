#include "DormLib/migration/migrationManager.h"

#include "DormLib/database/doctorInfoRepository.h"
#include "DormLib/database/machineRepository.h"
#include "DormLib/database/preferencesRepository.h"
#include "DormLib/database/profileRepository.h"
#include "DormLib/database/userInfoRepository.h"
#include "DormLib/profiles/profile.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

constexpr int kTotal = 100;

QString withoutTrailingSeparators(QString path)
{
    while (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path;
}

QString folderUserName(const QString &profilePath)
{
    return QFileInfo(withoutTrailingSeparators(profilePath)).fileName();
}

int intOrZero(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

// One "machine" element as a row; children repeated later win, properties accumulate.
MachineRecord machineRecord(const QDomElement &machine, qint64 profileId)
{
    MachineRecord record;
    record.profile_id = profileId;
    bool ok = false;
    const qint64 id = machine.attribute(QStringLiteral("id")).toLongLong(&ok);
    record.machine_id = ok ? id : 0;
    record.machine_type = intOrZero(machine.attribute(QStringLiteral("type")));
    // Empty, not null: the column takes no NULL.
    record.loader_name = machine.attribute(QStringLiteral("class"), QStringLiteral(""));

    QJsonObject properties;
    for (QDomElement child = machine.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString tag = child.tagName().toLower();
        if (tag == QLatin1String("brand"))
            record.brand = child.text();
        else if (tag == QLatin1String("model"))
            record.model = child.text();
        else if (tag == QLatin1String("series"))
            record.series = child.text();
        else if (tag == QLatin1String("serial"))
            record.serial_number = child.text();
        else if (tag == QLatin1String("modelnumber"))
            record.model_number = child.text();
        else if (tag == QLatin1String("dataversion"))
            record.data_version = intOrZero(child.text());
        else if (tag == QLatin1String("lastimported"))
            record.last_imported = child.text();
        else if (tag == QLatin1String("purgedate"))
            record.purge_date = child.text();
        else if (tag == QLatin1String("properties")) {
            for (QDomElement p = child.firstChildElement(); !p.isNull(); p = p.nextSiblingElement())
                properties.insert(p.tagName(), p.text());
        }
    }
    if (!properties.isEmpty())
        record.properties = QString::fromUtf8(QJsonDocument(properties).toJson(QJsonDocument::Compact));
    return record;
}

} // namespace

MigrationManager::MigrationManager(QObject *parent)
    : QObject(parent)
    , m_profileRepository(new ProfileRepository)
    , m_machineRepository(new MachineRepository)
{
}

MigrationManager::~MigrationManager()
{
    delete m_profileRepository;
    delete m_machineRepository;
}

void MigrationManager::progress(int current, const QString &message)
{
    emit progressChanged(current, kTotal, message);
}

void MigrationManager::fail(const QString &error)
{
    m_lastError = error;
    qWarning() << "MigrationManager:" << m_lastError;
}

bool MigrationManager::migrateProfileFolder(const QString &profilePath)
{
    m_lastError.clear();
    progress(0, tr("Starting migration..."));
    const QString cleanPath = withoutTrailingSeparators(profilePath);
    const QString username = QFileInfo(cleanPath).fileName();
    qDebug() << "MigrationManager: profilePath=" << profilePath;
    qDebug() << "MigrationManager: cleanPath=" << cleanPath;
    qDebug() << "MigrationManager: username=" << username;
    if (username.isEmpty()) {
        fail(QStringLiteral("Could not determine username from path: ") + profilePath);
        emit migrationComplete(false);
        return false;
    }
    // The folder name becomes the profile's name and folder: no placeholders or odd characters.
    if (!ProfileRepository::isValidProfileName(username)) {
        fail(QStringLiteral("Unusable profile name in path: ") + profilePath);
        emit migrationComplete(false);
        return false;
    }

    progress(10, tr("Creating profile record..."));
    const qint64 profileId = findOrCreateProfile(username);
    if (profileId < 0) {
        fail(QStringLiteral("Failed to create profile record"));
        emit migrationComplete(false);
        return false;
    }

    progress(30, tr("Reading machines.xml..."));
    if (!migrateMachines(profilePath + QStringLiteral("/machines.xml"), profileId)) {
        emit migrationComplete(false);
        return false;
    }

    progress(80, tr("Loading profile for extended data..."));
    auto *profile = new Profile(profilePath, true);
    if (profile->isOpened()) {
        progress(90, tr("Migrating extended profile data..."));
        if (!migrateExtendedData(profile, profileId))
            qWarning() << "MigrationManager: Extended data migration had errors (continuing)";
    } else {
        qWarning() << "MigrationManager: Could not load profile for extended data migration";
    }
    delete profile;

    progress(100, tr("Migration complete!"));
    emit migrationComplete(true);
    qDebug() << "MigrationManager: Successfully migrated profile" << username;
    return true;
}

qint64 MigrationManager::findOrCreateProfile(const QString &username)
{
    const ProfileRecord existing = m_profileRepository->findByUsername(username);
    if (existing.id >= 1) {
        qDebug() << "MigrationManager: Profile" << username << "already exists with id" << existing.id;
        return existing.id;
    }
    ProfileRecord record;
    record.username = username;
    record.data_folder = QStringLiteral("%PROFDIR%/") + username;
    record.status = QStringLiteral("active");
    const qint64 id = m_profileRepository->create(record);
    if (id < 0) {
        m_lastError = QStringLiteral("Failed to create profile in database");
        return -1;
    }
    qDebug() << "MigrationManager: Created profile" << username << "with id" << id << "path:" << record.data_folder;
    return id;
}

bool MigrationManager::migrateMachines(const QString &machinesXmlPath, qint64 profileId)
{
    QFile file(machinesXmlPath);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("Could not open %1: %2").arg(machinesXmlPath, file.errorString()));
        return false;
    }
    QDomDocument doc;
    const bool parsed = bool(doc.setContent(&file));
    file.close();
    if (!parsed) {
        fail(QStringLiteral("Invalid XML content in machines.xml"));
        return false;
    }
    // The root element, past any XML declaration or comment ahead of it.
    const QDomElement root = doc.documentElement();
    if (root.tagName().toLower() != QLatin1String("machines")) {
        fail(QStringLiteral("No machines tag in machines.xml"));
        return false;
    }

    int migrated = 0;
    int failed = 0;
    for (QDomElement element = root.firstChildElement(); !element.isNull(); element = element.nextSiblingElement()) {
        if (element.tagName().toLower() != QLatin1String("machine"))
            continue;
        MachineRecord record = machineRecord(element, profileId);
        if (m_machineRepository->create(record) >= 1) {
            qDebug() << "MigrationManager: Migrated machine" << record.brand << record.model << "serial"
                     << record.serial_number;
            ++migrated;
        } else {
            const MachineRecord existing = m_machineRepository->findByProfileAndMachineId(profileId, record.machine_id);
            if (existing.id < 1) {
                qWarning() << "MigrationManager: Failed to migrate machine" << record.brand << record.model << "serial"
                           << record.serial_number;
                ++failed;
            } else {
                record.id = existing.id;
                // update() is also false when nothing changed: only a row that is gone is a failure.
                m_machineRepository->update(record);
                if (m_machineRepository->findById(existing.id).id == existing.id) {
                    qDebug() << "MigrationManager: Updated existing machine" << record.brand << record.model << "serial"
                             << record.serial_number << "(profile_id" << profileId << "machine_id"
                             << record.machine_id << ")";
                    ++migrated;
                } else {
                    qWarning() << "MigrationManager: Failed to update existing machine" << record.brand << record.model;
                    ++failed;
                }
            }
        }
        progress(40 + migrated * 50 / std::max(1, migrated + failed), tr("Migrated %1 machines...").arg(migrated));
    }

    if (failed > 0)
        fail(QStringLiteral("Migrated %1 machines with %2 errors").arg(migrated).arg(failed));
    qDebug() << "MigrationManager: Successfully migrated" << migrated << "machines";
    return failed == 0 || migrated > 0;
}

bool MigrationManager::migrateExtendedData(Profile *profile, qint64 profileId)
{
    if (!profile) {
        m_lastError = QStringLiteral("Invalid profile pointer for extended data migration");
        return false;
    }
    bool ok = true;
    if (profile->user) {
        ok = UserInfoRepository().saveFromUserInfo(profileId, profile->user);
        if (ok) {
            qDebug() << "MigrationManager: Migrated user info";
        } else {
            qWarning() << "MigrationManager: Failed to migrate user info";
            m_lastError = QStringLiteral("Failed to migrate user info");
        }
    }
    if (profile->doctor) {
        if (DoctorInfoRepository().saveFromDoctorInfo(profileId, profile->doctor)) {
            qDebug() << "MigrationManager: Migrated doctor info";
        } else {
            qWarning() << "MigrationManager: Failed to migrate doctor info";
            m_lastError = QStringLiteral("Failed to migrate doctor info");
            ok = false;
        }
    }
    if (!PreferencesRepository().saveAllSettings(profileId, profile->cpap, profile->oxi, profile->session,
                                                 profile->appearance, profile->general)) {
        qWarning() << "MigrationManager: Failed to migrate preferences";
        m_lastError = QStringLiteral("Failed to migrate preferences");
        return false;
    }
    qDebug() << "MigrationManager: Migrated all preferences";
    if (!ok)
        return false;
    qDebug() << "MigrationManager: Successfully migrated extended data";
    return true;
}

bool MigrationManager::migrateProfile(Profile *profile)
{
    if (!profile) {
        fail(QStringLiteral("Invalid profile pointer"));
        return false;
    }
    const QString path = profile->folderPath();
    if (!migrateProfileFolder(path))
        return false;
    const QString username = folderUserName(path);
    qDebug() << "MigrationManager: Looking up profile by username:" << username;
    const ProfileRecord row = m_profileRepository->findByUsername(username);
    if (row.id == 0) {
        fail(QStringLiteral("Profile not found in database after migration"));
        return false;
    }
    progress(90, tr("Migrating extended profile data..."));
    if (!migrateExtendedData(profile, row.id))
        qWarning() << "MigrationManager: Extended data migration failed:" << m_lastError;
    progress(100, tr("Migration complete!"));
    return true;
}

bool MigrationManager::needsMigration(const QString &profilePath)
{
    if (!QFile::exists(profilePath + QStringLiteral("/machines.xml"))) {
        qDebug() << "MigrationManager: No machines.xml found";
        return false;
    }
    const QString username = QFileInfo(profilePath).fileName();
    const ProfileRecord row = m_profileRepository->findByUsername(username);
    if (row.id < 1) {
        qDebug() << "MigrationManager: Profile not in database, migration needed";
        return true;
    }
    const int machines = m_machineRepository->count(row.id);
    if (machines < 1) {
        qDebug() << "MigrationManager: Migration needed for profile" << username;
        return true;
    }
    qDebug() << "MigrationManager: Profile already has" << machines << "machines in database";
    return false;
}

int MigrationManager::migrateAllProfiles(const QString &profilesPath)
{
    qDebug() << "MigrationManager: Scanning for profiles in" << profilesPath;
    const QDir dir(profilesPath);
    if (!dir.exists()) {
        fail(QStringLiteral("Profiles directory does not exist: %1").arg(profilesPath));
        return 0;
    }
    const QFileInfoList folders =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    if (folders.isEmpty()) {
        qDebug() << "MigrationManager: No profile folders found";
        return 0;
    }
    const int n = int(folders.size());
    qDebug() << "MigrationManager: Found" << n << "profile folders";
    int migrated = 0;
    for (int i = 1; i <= n; ++i) {
        const QFileInfo &folder = folders.at(i - 1);
        const QString name = folder.fileName();
        qDebug() << "MigrationManager: Checking profile" << i << "of" << n << ":" << name;
        if (!needsMigration(folder.absoluteFilePath())) {
            qDebug() << "MigrationManager: Skipping profile" << name << "(no migration needed)";
            continue;
        }
        progress((i - 1) * 100 / n, tr("Migrating profile %1 of %2: %3").arg(i).arg(n).arg(name));
        if (migrateProfileFolder(folder.absoluteFilePath())) {
            qDebug() << "MigrationManager: Successfully migrated profile" << name;
            ++migrated;
        } else {
            qWarning() << "MigrationManager: Failed to migrate profile" << name << ":" << m_lastError;
        }
    }
    progress(100, tr("Migration complete: %1 of %2 profiles migrated").arg(migrated).arg(n));
    qDebug() << "MigrationManager: Migrated" << migrated << "of" << n << "profiles";
    return migrated;
}
