#include "DormLib/database/machineRepository.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/repositoryStatement.h"

#include <QDebug>
#include <QSqlQuery>
#include <QVariant>

namespace {

const char *const kClass = "MachineRepository";

const QString kSelect = QStringLiteral(
    "SELECT id, profile_id, machine_id, loader_name, machine_type, brand, model, series, serial_number, "
    "model_number, last_imported, purge_date, data_version, properties, created_at FROM machines");

QSqlQuery newQuery()
{
    return QSqlQuery(DatabaseManager::instance().database());
}

// The columns that both create and update write.
void bindIdentity(QSqlQuery &query, const MachineRecord &record)
{
    query.bindValue(QStringLiteral(":loader_name"), record.loader_name);
    query.bindValue(QStringLiteral(":machine_type"), record.machine_type);
    query.bindValue(QStringLiteral(":brand"), record.brand);
    query.bindValue(QStringLiteral(":model"), record.model);
    query.bindValue(QStringLiteral(":series"), record.series);
    query.bindValue(QStringLiteral(":serial_number"), record.serial_number);
    query.bindValue(QStringLiteral(":model_number"), record.model_number);
    query.bindValue(QStringLiteral(":last_imported"), record.last_imported);
    query.bindValue(QStringLiteral(":purge_date"), record.purge_date);
    query.bindValue(QStringLiteral(":data_version"), record.data_version);
}

} // namespace

MachineRepository::MachineRepository() = default;

MachineRepository::~MachineRepository() = default;

MachineRecord MachineRepository::recordFromQuery(const QSqlQuery &query)
{
    MachineRecord record;
    record.id = query.value(0).toLongLong();
    record.profile_id = query.value(1).toLongLong();
    record.machine_id = query.value(2).toLongLong();
    record.loader_name = query.value(3).toString();
    record.machine_type = query.value(4).toInt();
    record.brand = query.value(5).toString();
    record.model = query.value(6).toString();
    record.series = query.value(7).toString();
    record.serial_number = query.value(8).toString();
    record.model_number = query.value(9).toString();
    record.last_imported = query.value(10).toString();
    record.purge_date = query.value(11).toString();
    record.data_version = query.value(12).toInt();
    record.properties = query.value(13).toString();
    record.created_at = query.value(14).toString();
    return record;
}

MachineRecord MachineRepository::findOne(const char *operation, QSqlQuery &query, bool prepared)
{
    if (!prepared || !query.exec()) {
        reportQueryFailure(kClass, operation, query);
        return MachineRecord();
    }
    return query.next() ? recordFromQuery(query) : MachineRecord();
}

qint64 MachineRepository::create(const MachineRecord &record)
{
    QSqlQuery query = newQuery();
    const bool prepared = query.prepare(QStringLiteral(
        "INSERT INTO machines (profile_id, machine_id, loader_name, machine_type, brand, model, series, "
        "serial_number, model_number, last_imported, purge_date, data_version, properties) VALUES (:profile_id, "
        ":machine_id, :loader_name, :machine_type, :brand, :model, :series, :serial_number, :model_number, "
        ":last_imported, :purge_date, :data_version, :properties)"));
    query.bindValue(QStringLiteral(":profile_id"), record.profile_id);
    query.bindValue(QStringLiteral(":machine_id"), record.machine_id);
    bindIdentity(query, record);
    query.bindValue(QStringLiteral(":properties"), record.properties);
    if (!prepared || !query.exec()) {
        reportQueryFailure(kClass, "create", query);
        return -1;
    }
    const qint64 id = query.lastInsertId().toLongLong();
    qDebug() << "MachineRepository::create(): Created machine" << record.brand << record.model << "serial"
             << record.serial_number << "with id" << id;
    return id;
}

MachineRecord MachineRepository::findById(qint64 id)
{
    QSqlQuery query = newQuery();
    const bool prepared = query.prepare(kSelect + QStringLiteral(" WHERE id = :id"));
    query.bindValue(QStringLiteral(":id"), id);
    return findOne("findById", query, prepared);
}

MachineRecord MachineRepository::findByProfileAndMachineId(qint64 profileId, qint64 machineId)
{
    QSqlQuery query = newQuery();
    const bool prepared = query.prepare(kSelect + QStringLiteral(" WHERE profile_id = :profile_id AND machine_id = :machine_id"));
    query.bindValue(QStringLiteral(":profile_id"), profileId);
    query.bindValue(QStringLiteral(":machine_id"), machineId);
    return findOne("findByProfileAndMachineId", query, prepared);
}

MachineRecord MachineRepository::findBySerialAndLoader(const QString &serialNumber, const QString &loaderName)
{
    QSqlQuery query = newQuery();
    const bool prepared = query.prepare(kSelect + QStringLiteral(" WHERE serial_number = :serial_number AND loader_name = :loader_name"));
    query.bindValue(QStringLiteral(":serial_number"), serialNumber);
    query.bindValue(QStringLiteral(":loader_name"), loaderName);
    return findOne("findBySerialAndLoader", query, prepared);
}

MachineRecord MachineRepository::findBySerialLoaderAndProfile(const QString &serialNumber,
                                                              const QString &loaderName, qint64 profileId)
{
    QSqlQuery query = newQuery();
    const bool prepared = query.prepare(kSelect + QStringLiteral(" WHERE serial_number = :serial_number AND loader_name = :loader_name "
                                           "AND profile_id = :profile_id"));
    query.bindValue(QStringLiteral(":serial_number"), serialNumber);
    query.bindValue(QStringLiteral(":loader_name"), loaderName);
    query.bindValue(QStringLiteral(":profile_id"), profileId);
    return findOne("findBySerialLoaderAndProfile", query, prepared);
}

QList<MachineRecord> MachineRepository::findByProfile(qint64 profileId)
{
    QList<MachineRecord> records;
    QSqlQuery query = newQuery();
    const bool prepared = query.prepare(kSelect + QStringLiteral(" WHERE profile_id = :profile_id ORDER BY brand, model"));
    query.bindValue(QStringLiteral(":profile_id"), profileId);
    if (!prepared || !query.exec()) {
        reportQueryFailure(kClass, "findByProfile", query);
        return records;
    }
    while (query.next())
        records.append(recordFromQuery(query));
    return records;
}

QList<MachineRecord> MachineRepository::findAll()
{
    QList<MachineRecord> records;
    QSqlQuery query = newQuery();
    if (!query.exec(kSelect + QStringLiteral(" ORDER BY profile_id, brand, model"))) {
        reportQueryFailure(kClass, "findAll", query);
        return records;
    }
    while (query.next())
        records.append(recordFromQuery(query));
    qDebug() << "MachineRepository::findAll(): Found" << records.size() << "machines total";
    return records;
}

bool MachineRepository::update(const MachineRecord &record)
{
    if (record.id == 0) {
        qWarning() << "MachineRepository::update() - invalid id (0)";
        return false;
    }
    // An UPDATE in place, never a delete and re-insert: the sessions of the machine hang off
    // its row id with ON DELETE CASCADE.
    QSqlQuery query = newQuery();
    const bool prepared = query.prepare(QStringLiteral(
        "UPDATE machines SET loader_name = :loader_name, machine_type = :machine_type, brand = :brand, "
        "model = :model, series = :series, serial_number = :serial_number, model_number = :model_number, "
        "last_imported = :last_imported, purge_date = :purge_date, data_version = :data_version WHERE id = :id"));
    bindIdentity(query, record);
    query.bindValue(QStringLiteral(":id"), record.id);
    if (!prepared || !query.exec()) {
        reportQueryFailure(kClass, "update", query);
        return false;
    }
    if (query.numRowsAffected() == 0) {
        qWarning() << "MachineRepository::update() - no machine found with id" << record.id;
        return false;
    }
    qDebug() << "MachineRepository::update(): Updated database for machine id" << record.id;
    return true;
}

bool MachineRepository::remove(qint64 id)
{
    if (id == 0) {
        qWarning() << "MachineRepository::remove() - invalid id (0)";
        return false;
    }
    QSqlQuery query = newQuery();
    const bool prepared = query.prepare(QStringLiteral("DELETE FROM machines WHERE id = :id"));
    query.bindValue(QStringLiteral(":id"), id);
    if (!prepared || !query.exec()) {
        reportQueryFailure(kClass, "remove", query);
        return false;
    }
    if (query.numRowsAffected() == 0) {
        qWarning() << "MachineRepository::remove() - no machine found with id" << id;
        return false;
    }
    qDebug() << "MachineRepository::remove(): Removed machine id" << id;
    return true;
}

bool MachineRepository::exists(qint64 profileId, qint64 machineId)
{
    QSqlQuery query = newQuery();
    const bool prepared = query.prepare(QStringLiteral("SELECT COUNT(*) FROM machines WHERE profile_id = :profile_id AND machine_id = :machine_id"));
    query.bindValue(QStringLiteral(":profile_id"), profileId);
    query.bindValue(QStringLiteral(":machine_id"), machineId);
    if (!prepared || !query.exec()) {
        reportQueryFailure(kClass, "exists", query);
        return false;
    }
    return query.next() && query.value(0).toInt() > 0;
}

int MachineRepository::count(qint64 profileId)
{
    QSqlQuery query = newQuery();
    bool ran;
    if (profileId != 0) {
        const bool prepared = query.prepare(QStringLiteral("SELECT COUNT(*) FROM machines WHERE profile_id = :profile_id"));
        query.bindValue(QStringLiteral(":profile_id"), profileId);
        ran = prepared && query.exec();
    } else {
        ran = query.exec(QStringLiteral("SELECT COUNT(*) FROM machines"));
    }
    if (!ran) {
        reportQueryFailure(kClass, "count", query);
        return 0;
    }
    return query.next() ? query.value(0).toInt() : 0;
}
