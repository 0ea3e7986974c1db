#include "DormLib/profiles/doctorInfo.h"

#include "DormLib/profiles/preferences.h"

DoctorInfo::DoctorInfo(Preferences *profile)
    : m_profile(profile)
{
}

QString DoctorInfo::text(const char *key) const
{
    const QString name = QLatin1String(key);
    return m_profile->contains(name) ? (*m_profile)[name].toString() : QString();
}

void DoctorInfo::setText(const char *key, const QString &text)
{
    (*m_profile)[QLatin1String(key)] = text;
}

QString DoctorInfo::doctorName() const { return text("DoctorName"); }
void DoctorInfo::setDoctorName(const QString &value) { setText("DoctorName", value); }
QString DoctorInfo::doctorPhone() const { return text("DoctorPhone"); }
void DoctorInfo::setDoctorPhone(const QString &value) { setText("DoctorPhone", value); }
QString DoctorInfo::doctorEmail() const { return text("DoctorEmail"); }
void DoctorInfo::setDoctorEmail(const QString &value) { setText("DoctorEmail", value); }
QString DoctorInfo::doctorPractice() const { return text("DoctorPractice"); }
void DoctorInfo::setDoctorPractice(const QString &value) { setText("DoctorPractice", value); }
QString DoctorInfo::doctorAddress() const { return text("DoctorAddress"); }
void DoctorInfo::setDoctorAddress(const QString &value) { setText("DoctorAddress", value); }
QString DoctorInfo::doctorPatientID() const { return text("DoctorPatientID"); }
void DoctorInfo::setDoctorPatientID(const QString &value) { setText("DoctorPatientID", value); }
