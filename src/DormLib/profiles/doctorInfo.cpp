#include "DormLib/profiles/doctorInfo.h"

#include "DormLib/common/constants.h"
#include "DormLib/profiles/initPref.h"
#include "DormLib/profiles/preferences.h"

DoctorInfo::DoctorInfo(Preferences *profile)
    : m_profile(profile)
{
    for (const QString &key : {kKeyDoctorName, kKeyDoctorPhone, kKeyDoctorEmail, kKeyDoctorPractice,
                               kKeyDoctorAddress, kKeyDoctorPatientID})
        initPref(m_profile, key, QString());
}

QString DoctorInfo::text(const QString &key) const { return prefValue(m_profile, key).toString(); }
void DoctorInfo::setText(const QString &key, const QString &text) { (*m_profile)[key] = text; }

QString DoctorInfo::doctorName() const { return text(kKeyDoctorName); }
void DoctorInfo::setDoctorName(const QString &value) { setText(kKeyDoctorName, value); }
QString DoctorInfo::doctorPhone() const { return text(kKeyDoctorPhone); }
void DoctorInfo::setDoctorPhone(const QString &value) { setText(kKeyDoctorPhone, value); }
QString DoctorInfo::doctorEmail() const { return text(kKeyDoctorEmail); }
void DoctorInfo::setDoctorEmail(const QString &value) { setText(kKeyDoctorEmail, value); }
QString DoctorInfo::doctorPractice() const { return text(kKeyDoctorPractice); }
void DoctorInfo::setDoctorPractice(const QString &value) { setText(kKeyDoctorPractice, value); }
QString DoctorInfo::doctorAddress() const { return text(kKeyDoctorAddress); }
void DoctorInfo::setDoctorAddress(const QString &value) { setText(kKeyDoctorAddress, value); }
QString DoctorInfo::doctorPatientID() const { return text(kKeyDoctorPatientID); }
void DoctorInfo::setDoctorPatientID(const QString &value) { setText(kKeyDoctorPatientID, value); }
