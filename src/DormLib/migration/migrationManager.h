#pragma once

#include <QObject>
#include <QString>

class MachineRepository;
class Profile;
class ProfileRepository;

// Carries the identity data of one Quilm 1.x profile folder into the database: the profile row,
// one machines row per element of its "machines.xml", and the profile's user, doctor and settings
// data. Opens no transaction of its own: the caller decides what is rolled back.
class MigrationManager : public QObject
{
    Q_OBJECT

public:
    explicit MigrationManager(QObject *parent = nullptr);
    ~MigrationManager() override;

    // The folder migration on the profile's folder, then this object's extended data under the
    // folder's profile row.
    bool migrateProfile(Profile *profile);
    bool migrateProfileFolder(const QString &profilePath);
    // The row id of the user name, inserted when missing; -1 on failure.
    qint64 findOrCreateProfile(const QString &username);
    // False only when the file is unusable or machines failed and none was migrated.
    bool migrateMachines(const QString &machinesXmlPath, qint64 profileId);
    bool migrateExtendedData(Profile *profile, qint64 profileId);
    bool needsMigration(const QString &profilePath);
    // Migrates every sub-folder that needs it; the number migrated.
    int migrateAllProfiles(const QString &profilesPath);

    QString lastError() const { return m_lastError; }

signals:
    void progressChanged(int current, int total, const QString &message);
    void migrationComplete(bool success);

private:
    void progress(int current, const QString &message);
    // Sets lastError and logs it as a warning.
    void fail(const QString &error);

    QString m_lastError;
    ProfileRepository *m_profileRepository;
    MachineRepository *m_machineRepository;
};
