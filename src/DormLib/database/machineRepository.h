#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class QSqlQuery;

// One row of the machines table. Texts go in and come out exactly as stored.
struct MachineRecord
{
    qint64 id = 0; // 0: no row
    qint64 profile_id = 0;
    qint64 machine_id = 0; // the machine's number within its profile, not a row id
    QString loader_name;
    int machine_type = 0;
    QString brand;
    QString model;
    QString series;
    QString serial_number;
    QString model_number;
    QString last_imported;
    QString purge_date;
    int data_version = 0;
    QString properties;
    QString created_at; // set by the database
};

// Reads and writes the machines table over the shared connection. Holds nothing between
// calls and opens no transaction: calls made inside a caller's transaction join it.
class MachineRepository
{
public:
    MachineRepository();
    ~MachineRepository();

    // New row id, or -1 (for example a second row with the same profile_id and machine_id).
    qint64 create(const MachineRecord &record);
    MachineRecord findById(qint64 id);
    MachineRecord findByProfileAndMachineId(qint64 profileId, qint64 machineId);
    // The first matching row of any profile.
    MachineRecord findBySerialAndLoader(const QString &serialNumber, const QString &loaderName);
    MachineRecord findBySerialLoaderAndProfile(const QString &serialNumber, const QString &loaderName,
                                               qint64 profileId);
    // Ordered by brand, then model.
    QList<MachineRecord> findByProfile(qint64 profileId);
    // Ordered by profile_id, brand, model.
    QList<MachineRecord> findAll();
    // Rewrites the identity columns in place; profile_id, machine_id and properties stay, and
    // so does everything stored for the machine. True when a row changed.
    bool update(const MachineRecord &record);
    // Deletes the row; its sessions and their data go with it. True when a row was deleted.
    bool remove(qint64 id);
    bool exists(qint64 profileId, qint64 machineId);
    // Machines of one profile, or of all profiles for 0.
    int count(qint64 profileId);

private:
    static MachineRecord recordFromQuery(const QSqlQuery &query);
    // Runs a select (unless preparing it failed) and returns its first row as a record.
    static MachineRecord findOne(const char *operation, QSqlQuery &query, bool prepared);
};
