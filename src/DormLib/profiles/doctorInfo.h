#pragma once

#include <QString>

class Preferences;

// The details of the user's doctor in one profile, over that profile's store. Every key is planted
// with an empty text when the group is built; nothing is cached.
class DoctorInfo
{
public:
    explicit DoctorInfo(Preferences *profile);

    // The store of the owning profile, where the group keeps its values.
    Preferences *profile() const { return m_profile; }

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
    // The patient's identifier at the practice.
    QString doctorPatientID() const;
    void setDoctorPatientID(const QString &text);

private:
    QString text(const QString &key) const;
    void setText(const QString &key, const QString &text);

    Preferences *m_profile;
};
