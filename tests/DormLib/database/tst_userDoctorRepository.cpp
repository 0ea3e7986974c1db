#include <QtTest>

#include "DormLib/database/doctorInfoRepository.h"
#include "DormLib/database/userInfoRepository.h"
#include "DormLib/profiles/doctorInfo.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/userInfo.h"
#include "support/messageLog.h"
#include "support/recordedRows.h"
#include "support/testDatabase.h"
#include "support/testMain.h"
#include "support/twoProfileDatabase.h"

using recordedrows::addProfile;

namespace {

void fillUser(UserInfo &user)
{
    user.setDOB(QDate(1970, 5, 17));
    user.setFirstName("Jo");
    user.setLastName("O'Brien");
    user.setAddress("1 Long Road\nSmalltown");
    user.setPhone("+44 1234");
    user.setEmailAddress("jo@example.org");
    user.setCountry("Ireland");
    user.setHeight(172.5);
    user.setGender(2);
    user.setTimeZone("Europe/Dublin");
}

void fillDoctor(DoctorInfo &doctor)
{
    doctor.setDoctorName("Dr Who");
    doctor.setDoctorPhone("555");
    doctor.setDoctorEmail("who@clinic.org");
    doctor.setDoctorPractice("Sleep Clinic");
    doctor.setDoctorAddress("2 Short Street");
    doctor.setDoctorPatientID("P-42");
}

QStringList userValues(const UserInfo &u)
{
    return {u.dob().toString(Qt::ISODate), u.firstName(), u.lastName(), u.address(), u.phone(), u.emailAddress(),
            u.country(), QString::number(u.height()), QString::number(u.gender()), u.timeZone()};
}

QStringList doctorValues(const DoctorInfo &d)
{
    return {d.doctorName(), d.doctorPhone(), d.doctorEmail(), d.doctorPractice(), d.doctorAddress(), d.doctorPatientID()};
}

} // namespace

class TestUserDoctorRepository : public QObject
{
    Q_OBJECT

private slots:
    // The first save creates the row, the next ones update that same row.
    void userInfoRoundTrip()
    {
        TestDatabase db;
        QVERIFY(db.open());
        const qint64 profile = addProfile(db, "Jo");
        Preferences store;
        UserInfo user(&store);
        fillUser(user);

        UserInfoRepository repo;
        MessageLog log;
        QVERIFY(repo.saveFromUserInfo(profile, &user));
        const UserInfoRecord first = repo.findByProfile(profile);
        QVERIFY(first.id > 0);
        QCOMPARE(first.profile_id, profile);
        QCOMPARE(first.dob, QStringLiteral("1970-05-17"));
        QCOMPARE(first.last_name, QStringLiteral("O'Brien"));
        QCOMPARE(first.address, QStringLiteral("1 Long Road\nSmalltown"));
        QCOMPARE(first.email, QStringLiteral("jo@example.org"));
        QCOMPARE(first.height, 172.5);
        QCOMPARE(first.gender, 2);
        QCOMPARE(first.timezone, QStringLiteral("Europe/Dublin"));
        QCOMPARE(log.messages(QtDebugMsg),
                 QStringList({QStringLiteral("UserInfoRepository: Created user_info record with id %1").arg(first.id)}));

        QVERIFY(db.exec("UPDATE user_info SET updated_at = '2000-01-01 00:00:00'"));
        user.setFirstName("Joanna");
        log.clear();
        QVERIFY(repo.saveFromUserInfo(profile, &user));
        QCOMPARE(log.messages(QtDebugMsg),
                 QStringList({QStringLiteral("UserInfoRepository: Updated user_info record id %1").arg(first.id)}));
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM user_info").toInt(), 1);
        const UserInfoRecord second = repo.findByProfile(profile);
        QCOMPARE(second.id, first.id);
        QCOMPARE(second.first_name, QStringLiteral("Joanna"));
        QVERIFY(db.scalar("SELECT updated_at FROM user_info").toString() > QStringLiteral("2000-01-01 00:00:00"));
        QVERIFY(db.scalar("SELECT password_hash IS NULL FROM user_info").toBool());

        Preferences otherStore;
        UserInfo loaded(&otherStore);
        QVERIFY(repo.loadIntoUserInfo(profile, &loaded));
        QCOMPARE(userValues(loaded), userValues(user));
    }

    // An empty date of birth is the one value that loading does not write over.
    void emptyValuesOnLoad()
    {
        TestDatabase db;
        QVERIFY(db.open());
        const qint64 profile = addProfile(db, "Jo");
        Preferences emptyStore;
        UserInfo blank(&emptyStore);
        blank.setDOB(QDate()); // planted as 1970-01-01
        QVERIFY(UserInfoRepository().saveFromUserInfo(profile, &blank));
        QCOMPARE(db.scalar("SELECT dob FROM user_info").toString(), QString());

        Preferences store;
        UserInfo user(&store);
        fillUser(user);
        QVERIFY(UserInfoRepository().loadIntoUserInfo(profile, &user));
        QCOMPARE(user.dob(), QDate(1970, 5, 17));
        QCOMPARE(userValues(user).mid(1), QStringList({"", "", "", "", "", "", "0", "0", ""}));

        QVERIFY(db.exec("UPDATE user_info SET dob = '17/05/1970'"));
        QVERIFY(UserInfoRepository().loadIntoUserInfo(profile, &user));
        QVERIFY(!user.dob().isValid());
    }

    void doctorInfoRoundTrip()
    {
        TestDatabase db;
        QVERIFY(db.open());
        const qint64 profile = addProfile(db, "Jo");
        Preferences store;
        DoctorInfo doctor(&store);
        fillDoctor(doctor);

        DoctorInfoRepository repo;
        MessageLog log;
        QVERIFY(repo.saveFromDoctorInfo(profile, &doctor));
        QVERIFY(log.messages(QtDebugMsg).isEmpty());
        const DoctorInfoRecord first = repo.findByProfile(profile);
        QVERIFY(first.id > 0);
        QCOMPARE(QStringList({first.name, first.phone, first.email, first.practice_name, first.address, first.patient_id}),
                 doctorValues(doctor));

        doctor.setDoctorPatientID("P-43");
        QVERIFY(repo.saveFromDoctorInfo(profile, &doctor));
        QCOMPARE(log.messages(QtDebugMsg),
                 QStringList({QStringLiteral("DoctorInfoRepository: Updated doctor_info record id %1").arg(first.id)}));
        QCOMPARE(repo.findByProfile(profile).id, first.id);
        QCOMPARE(repo.findByProfile(profile).patient_id, QStringLiteral("P-43"));
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM doctor_info").toInt(), 1);

        Preferences otherStore;
        DoctorInfo loaded(&otherStore);
        fillDoctor(loaded);
        QVERIFY(db.exec("UPDATE doctor_info SET name = '', phone = NULL"));
        QVERIFY(repo.loadIntoDoctorInfo(profile, &loaded));
        QCOMPARE(doctorValues(loaded), QStringList({"", "", "who@clinic.org", "Sleep Clinic", "2 Short Street", "P-43"}));
    }

    void loadWithoutARowLeavesTheGroup()
    {
        TestDatabase db;
        QVERIFY(db.open());
        const qint64 profile = addProfile(db, "Jo");
        Preferences store;
        UserInfo user(&store);
        fillUser(user);
        DoctorInfo doctor(&store);
        fillDoctor(doctor);
        const QStringList userBefore = userValues(user);
        const QStringList doctorBefore = doctorValues(doctor);

        MessageLog log;
        QVERIFY(!UserInfoRepository().loadIntoUserInfo(profile, &user));
        QVERIFY(!DoctorInfoRepository().loadIntoDoctorInfo(profile, &doctor));
        QCOMPARE(log.messages(QtDebugMsg),
                 QStringList({QStringLiteral("UserInfoRepository::loadIntoUserInfo(): No user_info found for profile %1").arg(profile),
                              QStringLiteral("DoctorInfoRepository: No doctor_info found for profile %1").arg(profile)}));
        QCOMPARE(userValues(user), userBefore);
        QCOMPARE(doctorValues(doctor), doctorBefore);
        QCOMPARE(UserInfoRepository().findByProfile(profile).id, qint64(0));
        QCOMPARE(DoctorInfoRepository().findByProfile(profile).id, qint64(0));
    }

    void nullGroupsRunNothing()
    {
        TestDatabase db;
        QVERIFY(db.open());
        const qint64 profile = addProfile(db, "Jo");
        MessageLog log;
        QVERIFY(!UserInfoRepository().saveFromUserInfo(profile, nullptr));
        QVERIFY(!UserInfoRepository().loadIntoUserInfo(profile, nullptr));
        QVERIFY(!DoctorInfoRepository().saveFromDoctorInfo(profile, nullptr));
        QVERIFY(!DoctorInfoRepository().loadIntoDoctorInfo(profile, nullptr));
        QCOMPARE(log.messages(QtWarningMsg),
                 QStringList({"UserInfoRepository::saveFromUserInfo() - userInfo is null",
                              "UserInfoRepository::loadIntoUserInfo(): UserInfo is null",
                              "DoctorInfoRepository::saveFromDoctorInfo() - doctorInfo is null",
                              "DoctorInfoRepository::loadIntoDoctorInfo() - doctorInfo is null"}));
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM user_info").toInt(), 0);
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM doctor_info").toInt(), 0);
    }

    // Success is the statement running, whatever it matched.
    void updateAndRemoveOfAbsentRows()
    {
        TestDatabase db;
        QVERIFY(db.open());
        UserInfoRecord user;
        user.id = 999;
        DoctorInfoRecord doctor;
        doctor.id = 999;
        QVERIFY(UserInfoRepository().update(user));
        QVERIFY(DoctorInfoRepository().update(doctor));
        MessageLog log;
        QVERIFY(UserInfoRepository().remove(5));
        QVERIFY(DoctorInfoRepository().remove(5));
        QCOMPARE(log.messages(QtDebugMsg), QStringList({"UserInfoRepository: Removed user_info for profile 5",
                                                        "DoctorInfoRepository: Removed doctor_info for profile 5"}));
    }

    void removeDeletesTheProfilesRow()
    {
        TwoProfileDatabase db;
        QVERIFY(db.open());
        const qint64 jo = db.jo();
        const qint64 sam = db.sam();
        Preferences store;
        UserInfo user(&store);
        DoctorInfo doctor(&store);
        for (const qint64 profile : {jo, sam}) {
            QVERIFY(UserInfoRepository().saveFromUserInfo(profile, &user));
            QVERIFY(DoctorInfoRepository().saveFromDoctorInfo(profile, &doctor));
        }
        QVERIFY(UserInfoRepository().remove(jo));
        QVERIFY(DoctorInfoRepository().remove(jo));
        QCOMPARE(db.scalar("SELECT group_concat(profile_id) FROM user_info").toLongLong(), sam);
        QCOMPARE(db.scalar("SELECT group_concat(profile_id) FROM doctor_info").toLongLong(), sam);
    }

    // With the connection closed nothing is prepared: each operation says so and fails.
    void closedDatabase()
    {
        TestDatabase db;
        QVERIFY(db.open());
        const qint64 profile = addProfile(db, "Jo");
        db.close();
        Preferences store;
        UserInfo user(&store);
        DoctorInfo doctor(&store);
        UserInfoRecord userRecord;
        userRecord.profile_id = profile;
        DoctorInfoRecord doctorRecord;
        doctorRecord.profile_id = profile;

        MessageLog log;
        QCOMPARE(UserInfoRepository().create(userRecord), qint64(-1));
        QVERIFY(!UserInfoRepository().update(userRecord));
        QCOMPARE(UserInfoRepository().findByProfile(profile).id, qint64(0));
        QVERIFY(!UserInfoRepository().remove(profile));
        QCOMPARE(DoctorInfoRepository().create(doctorRecord), qint64(-1));
        QVERIFY(!DoctorInfoRepository().update(doctorRecord));
        QCOMPARE(DoctorInfoRepository().findByProfile(profile).id, qint64(0));
        QVERIFY(!DoctorInfoRepository().remove(profile));
        QCOMPARE(log.messages(QtWarningMsg),
                 QStringList({"UserInfoRepository::create() - Database not open",
                              "UserInfoRepository::update() - Database not open",
                              "UserInfoRepository::findByProfile() - Database not open",
                              "UserInfoRepository::remove() - Database not open",
                              "DoctorInfoRepository::create(): Database not open",
                              "DoctorInfoRepository::update() - Database not open",
                              "DoctorInfoRepository::findByProfile() - Database not open",
                              "DoctorInfoRepository::remove() - Database not open"}));

        log.clear();
        QVERIFY(!UserInfoRepository().saveFromUserInfo(profile, &user));
        QVERIFY(!DoctorInfoRepository().saveFromDoctorInfo(profile, &doctor));
        QCOMPARE(log.messages(QtWarningMsg),
                 QStringList({"UserInfoRepository::findByProfile() - Database not open",
                              "UserInfoRepository::create() - Database not open",
                              "DoctorInfoRepository::findByProfile() - Database not open",
                              "DoctorInfoRepository::create(): Database not open"}));
    }

    // A statement that fails on an open connection takes the failure path with its own text.
    void failedStatements()
    {
        TestDatabase db;
        QVERIFY(db.open());
        const qint64 profile = addProfile(db, "Jo");
        QVERIFY(db.exec("DROP TABLE user_info"));
        QVERIFY(db.exec("DROP TABLE doctor_info"));
        Preferences store;
        UserInfo user(&store);
        DoctorInfo doctor(&store);
        UserInfoRecord userRecord;
        userRecord.id = 1;
        DoctorInfoRecord doctorRecord;
        doctorRecord.id = 1;

        MessageLog log;
        QVERIFY(!UserInfoRepository().saveFromUserInfo(profile, &user)); // findByProfile, then create
        QVERIFY(!UserInfoRepository().update(userRecord));
        QVERIFY(!UserInfoRepository().remove(profile));
        QVERIFY(!DoctorInfoRepository().saveFromDoctorInfo(profile, &doctor));
        QVERIFY(!DoctorInfoRepository().update(doctorRecord));
        QVERIFY(!DoctorInfoRepository().remove(profile));
        QStringList prefixes;
        for (const QString &line : log.messages(QtWarningMsg)) {
            QVERIFY2(line.contains("no such table"), qPrintable(line));
            prefixes << line.section(':', 0, 2);
        }
        QCOMPARE(prefixes, QStringList({"UserInfoRepository::findByProfile() failed", "UserInfoRepository::create() failed",
                                        "UserInfoRepository::update() failed", "UserInfoRepository::remove() failed",
                                        "DoctorInfoRepository::findByProfile() failed",
                                        "DoctorInfoRepository::create() failed", "DoctorInfoRepository::update() failed",
                                        "DoctorInfoRepository::remove() failed"}));
        QVERIFY(db.errors().isEmpty());
    }
};

QUILM_TEST_GUILESS_MAIN(TestUserDoctorRepository)
#include "tst_userDoctorRepository.moc"
