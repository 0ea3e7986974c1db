#pragma once

#include <QString>
#include <QtGlobal>

class DoctorInfo;

// One row of the doctor_info table: the details of a profile's doctor.
struct DoctorInfoRecord
{
    qint64 id = 0; // 0: no row
    qint64 profile_id = 0;
    QString name;
    QString phone;
    QString email;
    QString practice_name;
    QString address;
    QString patient_id;
};

// Keeps a profile's DoctorInfo settings group in its doctor_info row (one row per profile).
// Holds nothing between calls and opens no transaction.
class DoctorInfoRepository
{
public:
    DoctorInfoRepository();
    ~DoctorInfoRepository();

    // New row id, or -1.
    qint64 create(const DoctorInfoRecord &record);
    // Rewrites the row of record.id in place; true when the statement ran.
    bool update(const DoctorInfoRecord &record);
    // The profile's row, or the empty record.
    DoctorInfoRecord findByProfile(qint64 profileId);
    // Creates the profile's row or updates the one there; true when that worked.
    bool saveFromDoctorInfo(qint64 profileId, const DoctorInfo *doctorInfo);
    // Copies the profile's row into the group; false (group untouched) when there is none.
    bool loadIntoDoctorInfo(qint64 profileId, DoctorInfo *doctorInfo);
    // True when the statement ran, whether or not there was a row.
    bool remove(qint64 profileId);
};
