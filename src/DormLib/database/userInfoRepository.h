#pragma once

#include <QString>
#include <QtGlobal>

class UserInfo;

// One row of the user_info table: the personal details of a profile's user.
struct UserInfoRecord
{
    qint64 id = 0; // 0: no row
    qint64 profile_id = 0;
    QString dob; // ISO 8601 date, or empty
    QString first_name;
    QString last_name;
    QString address;
    QString phone;
    QString email;
    QString country;
    double height = 0.0;
    int gender = 0;
    QString timezone;
};

// Keeps a profile's UserInfo settings group in its user_info row (one row per profile). Holds
// nothing between calls and opens no transaction.
class UserInfoRepository
{
public:
    UserInfoRepository();
    ~UserInfoRepository();

    // New row id, or -1.
    qint64 create(const UserInfoRecord &record);
    // Rewrites the row of record.id in place; true when the statement ran.
    bool update(const UserInfoRecord &record);
    // The profile's row, or the empty record.
    UserInfoRecord findByProfile(qint64 profileId);
    // Creates the profile's row or updates the one there; true when that worked.
    bool saveFromUserInfo(qint64 profileId, const UserInfo *userInfo);
    // Copies the profile's row into the group; false (group untouched) when there is none.
    bool loadIntoUserInfo(qint64 profileId, UserInfo *userInfo);
    // True when the statement ran, whether or not there was a row.
    bool remove(qint64 profileId);
};
