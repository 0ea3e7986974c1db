#include "DormLib/database/userInfoRepository.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/repositoryStatement.h"
#include "DormLib/profiles/userInfo.h"

#include <QDate>
#include <QDebug>
#include <QSqlQuery>
#include <QVariant>

namespace {
const char *const kClass = "UserInfoRepository";

QSqlQuery newQuery()
{
    return QSqlQuery(DatabaseManager::instance().database());
}
} // namespace

UserInfoRepository::UserInfoRepository() = default;

UserInfoRepository::~UserInfoRepository() = default;

qint64 UserInfoRepository::create(const UserInfoRecord &record)
{
    QSqlQuery query = newQuery();
    if (!execOnOpenConnection(query,
                              QStringLiteral("INSERT INTO user_info (profile_id, dob, first_name, last_name, address, "
                                             "phone, email,  country, height, gender, timezone) "
                                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                              {record.profile_id, record.dob, record.first_name, record.last_name, record.address,
                               record.phone, record.email, record.country, record.height, record.gender,
                               record.timezone},
                              kClass, "create", "UserInfoRepository::create() - Database not open"))
        return -1;
    const qint64 id = query.lastInsertId().toLongLong();
    qDebug() << "UserInfoRepository: Created user_info record with id" << id;
    return id;
}

bool UserInfoRepository::update(const UserInfoRecord &record)
{
    // In place: the row keeps its id and profile_id.
    QSqlQuery query = newQuery();
    if (!execOnOpenConnection(query,
                              QStringLiteral("UPDATE user_info SET dob = ?, first_name = ?, last_name = ?, address = ?, "
                                             "phone = ?, email = ?, country = ?, height = ?, gender = ?, timezone = ?, "
                                             "updated_at = CURRENT_TIMESTAMP WHERE id = ?"),
                              {record.dob, record.first_name, record.last_name, record.address, record.phone,
                               record.email, record.country, record.height, record.gender, record.timezone, record.id},
                              kClass, "update", "UserInfoRepository::update() - Database not open"))
        return false;
    qDebug() << "UserInfoRepository: Updated user_info record id" << record.id;
    return true;
}

UserInfoRecord UserInfoRepository::findByProfile(qint64 profileId)
{
    UserInfoRecord record;
    QSqlQuery query = newQuery();
    if (!execOnOpenConnection(query,
                              QStringLiteral("SELECT id, profile_id, dob, first_name, last_name, address, phone, email, "
                                             "country, height, gender, timezone FROM user_info WHERE profile_id = ?"),
                              {profileId}, kClass, "findByProfile",
                              "UserInfoRepository::findByProfile() - Database not open")
        || !query.next())
        return record;
    record.id = query.value(0).toLongLong();
    record.profile_id = query.value(1).toLongLong();
    record.dob = query.value(2).toString();
    record.first_name = query.value(3).toString();
    record.last_name = query.value(4).toString();
    record.address = query.value(5).toString();
    record.phone = query.value(6).toString();
    record.email = query.value(7).toString();
    record.country = query.value(8).toString();
    record.height = query.value(9).toDouble();
    record.gender = query.value(10).toInt();
    record.timezone = query.value(11).toString();
    return record;
}

bool UserInfoRepository::saveFromUserInfo(qint64 profileId, const UserInfo *userInfo)
{
    if (!userInfo) {
        qWarning() << "UserInfoRepository::saveFromUserInfo() - userInfo is null";
        return false;
    }
    UserInfoRecord record;
    record.profile_id = profileId;
    const QDate dob = userInfo->dob();
    record.dob = dob.isValid() ? dob.toString(Qt::ISODate) : QString();
    record.first_name = userInfo->firstName();
    record.last_name = userInfo->lastName();
    record.address = userInfo->address();
    record.phone = userInfo->phone();
    record.email = userInfo->emailAddress();
    record.country = userInfo->country();
    record.height = userInfo->height();
    record.gender = userInfo->gender();
    record.timezone = userInfo->timeZone();

    // Update the existing row rather than replace it, so that its id stays.
    const UserInfoRecord existing = findByProfile(profileId);
    if (existing.id <= 0)
        return create(record) > 0;
    record.id = existing.id;
    return update(record);
}

bool UserInfoRepository::loadIntoUserInfo(qint64 profileId, UserInfo *userInfo)
{
    if (!userInfo) {
        qWarning() << "UserInfoRepository::loadIntoUserInfo(): UserInfo is null";
        return false;
    }
    const UserInfoRecord record = findByProfile(profileId);
    if (record.id == 0) {
        qDebug() << "UserInfoRepository::loadIntoUserInfo(): No user_info found for profile" << profileId;
        return false;
    }
    // An empty date leaves the group's date of birth as it was; every other value replaces it.
    if (!record.dob.isEmpty())
        userInfo->setDOB(QDate::fromString(record.dob, Qt::ISODate));
    userInfo->setFirstName(record.first_name);
    userInfo->setLastName(record.last_name);
    userInfo->setAddress(record.address);
    userInfo->setPhone(record.phone);
    userInfo->setEmailAddress(record.email);
    userInfo->setCountry(record.country);
    userInfo->setHeight(record.height);
    userInfo->setGender(record.gender);
    userInfo->setTimeZone(record.timezone);
    return true;
}

bool UserInfoRepository::remove(qint64 profileId)
{
    QSqlQuery query = newQuery();
    if (!execOnOpenConnection(query, QStringLiteral("DELETE FROM user_info WHERE profile_id = ?"), {profileId}, kClass,
                              "remove", "UserInfoRepository::remove() - Database not open"))
        return false;
    qDebug() << "UserInfoRepository: Removed user_info for profile" << profileId;
    return true;
}
