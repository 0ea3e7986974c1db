#include "DormLib/database/doctorInfoRepository.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/repositoryStatement.h"
#include "DormLib/profiles/doctorInfo.h"

#include <QDebug>
#include <QSqlQuery>
#include <QVariant>

namespace {
const char *const kClass = "DoctorInfoRepository";

QSqlQuery newQuery()
{
    return QSqlQuery(DatabaseManager::instance().database());
}
} // namespace

DoctorInfoRepository::DoctorInfoRepository() = default;

DoctorInfoRepository::~DoctorInfoRepository() = default;

qint64 DoctorInfoRepository::create(const DoctorInfoRecord &record)
{
    QSqlQuery query = newQuery();
    if (!execOnOpenConnection(query,
                              QStringLiteral("INSERT INTO doctor_info (profile_id, name, phone, email, practice_name, "
                                             "address, patient_id) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                              {record.profile_id, record.name, record.phone, record.email, record.practice_name,
                               record.address, record.patient_id},
                              kClass, "create", "DoctorInfoRepository::create(): Database not open"))
        return -1;
    return query.lastInsertId().toLongLong();
}

bool DoctorInfoRepository::update(const DoctorInfoRecord &record)
{
    // In place: the row keeps its id and profile_id.
    QSqlQuery query = newQuery();
    if (!execOnOpenConnection(query,
                              QStringLiteral("UPDATE doctor_info SET name = ?, phone = ?, email = ?, practice_name = ?, "
                                             "address = ?, patient_id = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?"),
                              {record.name, record.phone, record.email, record.practice_name, record.address,
                               record.patient_id, record.id},
                              kClass, "update", "DoctorInfoRepository::update() - Database not open"))
        return false;
    qDebug() << "DoctorInfoRepository: Updated doctor_info record id" << record.id;
    return true;
}

DoctorInfoRecord DoctorInfoRepository::findByProfile(qint64 profileId)
{
    DoctorInfoRecord record;
    QSqlQuery query = newQuery();
    if (!execOnOpenConnection(query,
                              QStringLiteral("SELECT id, profile_id, name, phone, email, practice_name, address, "
                                             "patient_id FROM doctor_info WHERE profile_id = ?"),
                              {profileId}, kClass, "findByProfile",
                              "DoctorInfoRepository::findByProfile() - Database not open")
        || !query.next())
        return record;
    record.id = query.value(0).toLongLong();
    record.profile_id = query.value(1).toLongLong();
    record.name = query.value(2).toString();
    record.phone = query.value(3).toString();
    record.email = query.value(4).toString();
    record.practice_name = query.value(5).toString();
    record.address = query.value(6).toString();
    record.patient_id = query.value(7).toString();
    return record;
}

bool DoctorInfoRepository::saveFromDoctorInfo(qint64 profileId, const DoctorInfo *doctorInfo)
{
    if (!doctorInfo) {
        qWarning() << "DoctorInfoRepository::saveFromDoctorInfo() - doctorInfo is null";
        return false;
    }
    DoctorInfoRecord record;
    record.profile_id = profileId;
    record.name = doctorInfo->doctorName();
    record.phone = doctorInfo->doctorPhone();
    record.email = doctorInfo->doctorEmail();
    record.practice_name = doctorInfo->doctorPractice();
    record.address = doctorInfo->doctorAddress();
    record.patient_id = doctorInfo->doctorPatientID();

    // Update the existing row rather than replace it, so that its id stays.
    const DoctorInfoRecord existing = findByProfile(profileId);
    if (existing.id <= 0)
        return create(record) > 0;
    record.id = existing.id;
    return update(record);
}

bool DoctorInfoRepository::loadIntoDoctorInfo(qint64 profileId, DoctorInfo *doctorInfo)
{
    if (!doctorInfo) {
        qWarning() << "DoctorInfoRepository::loadIntoDoctorInfo() - doctorInfo is null";
        return false;
    }
    const DoctorInfoRecord record = findByProfile(profileId);
    if (record.id == 0) {
        qDebug() << "DoctorInfoRepository: No doctor_info found for profile" << profileId;
        return false;
    }
    doctorInfo->setDoctorName(record.name);
    doctorInfo->setDoctorPhone(record.phone);
    doctorInfo->setDoctorEmail(record.email);
    doctorInfo->setDoctorPractice(record.practice_name);
    doctorInfo->setDoctorAddress(record.address);
    doctorInfo->setDoctorPatientID(record.patient_id);
    return true;
}

bool DoctorInfoRepository::remove(qint64 profileId)
{
    QSqlQuery query = newQuery();
    if (!execOnOpenConnection(query, QStringLiteral("DELETE FROM doctor_info WHERE profile_id = ?"), {profileId},
                              kClass, "remove", "DoctorInfoRepository::remove() - Database not open"))
        return false;
    qDebug() << "DoctorInfoRepository: Removed doctor_info for profile" << profileId;
    return true;
}
