#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

class Preferences;

// The user's personal details of one profile, over that profile's store. An absent key reads
// as the empty value of its type.
class UserInfo
{
public:
    explicit UserInfo(Preferences *profile);

    // Also the name of the profile's folder.
    QString userName() const;
    void setUserName(const QString &text);
    QDate dob() const;
    void setDOB(const QDate &date);
    QString firstName() const;
    void setFirstName(const QString &text);
    QString lastName() const;
    void setLastName(const QString &text);
    QString address() const;
    void setAddress(const QString &text);
    QString phone() const;
    void setPhone(const QString &text);
    QString emailAddress() const;
    void setEmailAddress(const QString &text);
    QString country() const;
    void setCountry(const QString &text);
    QString timeZone() const;
    void setTimeZone(const QString &text);
    double height() const;
    void setHeight(double height);
    int gender() const;
    void setGender(int gender);

private:
    QVariant value(const char *key) const;
    void setValue(const char *key, const QVariant &value);

    Preferences *m_profile;
};
