#pragma once

#include <QDate>
#include <QString>

class Preferences;

// The user's personal details of one profile, over that profile's store. The keys are planted
// with their defaults when the group is built; nothing is cached.
class UserInfo
{
public:
    explicit UserInfo(Preferences *profile);

    // The store of the owning profile, where the group keeps its values.
    Preferences *profile() const { return m_profile; }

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
    double height() const; // cm
    void setHeight(double height);
    // 0 not given, 1 male, 2 female.
    int gender() const;
    void setGender(int gender);
    // Where the profile came from ("Local" for one made in the profile selector); never planted.
    void setSource(const QString &text);

private:
    Preferences *m_profile;
};
