#pragma once

#include <QString>

class Preferences;

// The details of the user's doctor in one profile, over that profile's store. An absent key
// reads as an empty text.
class DoctorInfo
{
public:
    explicit DoctorInfo(Preferences *profile);

    QString doctorName() const;
    void setDoctorName(const QString &text);
    QString doctorPhone() const;
    void setDoctorPhone(const QString &text);
    QString doctorEmail() const;
    void setDoctorEmail(const QString &text);
    QString doctorPractice() const;
    void setDoctorPractice(const QString &text);
    QString doctorAddress() const;
    void setDoctorAddress(const QString &text);
    QString doctorPatientID() const;
    void setDoctorPatientID(const QString &text);

private:
    QString text(const char *key) const;
    void setText(const char *key, const QString &text);

    Preferences *m_profile;
};
