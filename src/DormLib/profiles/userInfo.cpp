#include "DormLib/profiles/userInfo.h"

#include "DormLib/profiles/preferences.h"

UserInfo::UserInfo(Preferences *profile)
    : m_profile(profile)
{
}

QVariant UserInfo::value(const char *key) const
{
    const QString name = QLatin1String(key);
    return m_profile->contains(name) ? (*m_profile)[name] : QVariant();
}

void UserInfo::setValue(const char *key, const QVariant &value)
{
    (*m_profile)[QLatin1String(key)] = value;
}

QString UserInfo::userName() const { return value("UserName").toString(); }
void UserInfo::setUserName(const QString &text) { setValue("UserName", text); }
QDate UserInfo::dob() const { return value("DOB").toDate(); }
void UserInfo::setDOB(const QDate &date) { setValue("DOB", date); }
QString UserInfo::firstName() const { return value("FirstName").toString(); }
void UserInfo::setFirstName(const QString &text) { setValue("FirstName", text); }
QString UserInfo::lastName() const { return value("LastName").toString(); }
void UserInfo::setLastName(const QString &text) { setValue("LastName", text); }
QString UserInfo::address() const { return value("Address").toString(); }
void UserInfo::setAddress(const QString &text) { setValue("Address", text); }
QString UserInfo::phone() const { return value("Phone").toString(); }
void UserInfo::setPhone(const QString &text) { setValue("Phone", text); }
QString UserInfo::emailAddress() const { return value("EmailAddress").toString(); }
void UserInfo::setEmailAddress(const QString &text) { setValue("EmailAddress", text); }
QString UserInfo::country() const { return value("Country").toString(); }
void UserInfo::setCountry(const QString &text) { setValue("Country", text); }
QString UserInfo::timeZone() const { return value("TimeZone").toString(); }
void UserInfo::setTimeZone(const QString &text) { setValue("TimeZone", text); }
double UserInfo::height() const { return value("Height").toDouble(); }
void UserInfo::setHeight(double height) { setValue("Height", height); }
int UserInfo::gender() const { return value("Gender").toInt(); }
void UserInfo::setGender(int gender) { setValue("Gender", gender); }
