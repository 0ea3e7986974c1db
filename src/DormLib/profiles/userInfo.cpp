#include "DormLib/profiles/userInfo.h"

#include "DormLib/common/constants.h"
#include "DormLib/profiles/initPref.h"
#include "DormLib/profiles/preferences.h"

UserInfo::UserInfo(Preferences *profile)
    : m_profile(profile)
{
    initPref(m_profile, kKeyDOB, QDate(1970, 1, 1));
    for (const QString &key : {kKeyFirstName, kKeyLastName, kKeyUserName, kKeyAddress, kKeyPhone,
                               kKeyEmailAddress, kKeyCountry})
        initPref(m_profile, key, QString());
    initPref(m_profile, kKeyHeight, 0.0);
    initPref(m_profile, kKeyGender, 0);
    initPref(m_profile, kKeyTimeZone, QString());
}

QString UserInfo::userName() const { return prefValue(m_profile, kKeyUserName).toString(); }
void UserInfo::setUserName(const QString &text) { (*m_profile)[kKeyUserName] = text; }
QDate UserInfo::dob() const { return prefValue(m_profile, kKeyDOB).toDate(); }
void UserInfo::setDOB(const QDate &date) { (*m_profile)[kKeyDOB] = date; }
QString UserInfo::firstName() const { return prefValue(m_profile, kKeyFirstName).toString(); }
void UserInfo::setFirstName(const QString &text) { (*m_profile)[kKeyFirstName] = text; }
QString UserInfo::lastName() const { return prefValue(m_profile, kKeyLastName).toString(); }
void UserInfo::setLastName(const QString &text) { (*m_profile)[kKeyLastName] = text; }
QString UserInfo::address() const { return prefValue(m_profile, kKeyAddress).toString(); }
void UserInfo::setAddress(const QString &text) { (*m_profile)[kKeyAddress] = text; }
QString UserInfo::phone() const { return prefValue(m_profile, kKeyPhone).toString(); }
void UserInfo::setPhone(const QString &text) { (*m_profile)[kKeyPhone] = text; }
QString UserInfo::emailAddress() const { return prefValue(m_profile, kKeyEmailAddress).toString(); }
void UserInfo::setEmailAddress(const QString &text) { (*m_profile)[kKeyEmailAddress] = text; }
QString UserInfo::country() const { return prefValue(m_profile, kKeyCountry).toString(); }
void UserInfo::setCountry(const QString &text) { (*m_profile)[kKeyCountry] = text; }
QString UserInfo::timeZone() const { return prefValue(m_profile, kKeyTimeZone).toString(); }
void UserInfo::setTimeZone(const QString &text) { (*m_profile)[kKeyTimeZone] = text; }
double UserInfo::height() const { return prefValue(m_profile, kKeyHeight).toDouble(); }
void UserInfo::setHeight(double height) { (*m_profile)[kKeyHeight] = height; }
int UserInfo::gender() const { return prefValue(m_profile, kKeyGender).toInt(); }
void UserInfo::setGender(int gender) { (*m_profile)[kKeyGender] = gender; }
void UserInfo::setSource(const QString &text) { (*m_profile)[kKeySource] = text; }
