#include "DormLib/common/dataFolder.h"
#include "DormLib/model/cpap.h"
#include "DormLib/model/day.h"
#include "DormLib/model/oximeter.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/filingProfile.h"
#include "support/testMain.h"

#include <QtTest>

#include <memory>

namespace {

int s_deleted = 0;

// Counts its deletions, so a double delete or a leak shows.
class CountedSession : public Session
{
public:
    CountedSession(Machine *machine, SessionID id, qint64 first, qint64 minutes) : Session(machine, id)
    {
        s_first = first;
        s_last = first + minutes * 60000;
    }
    ~CountedSession() override { ++s_deleted; }
};

} // namespace

class TestProfile : public QObject
{
    Q_OBJECT

private slots:
    void dayMap()
    {
        Profile profile;
        QVERIFY(!profile.firstDay().isValid());
        Day *june10 = profile.addDay(QDate(2024, 6, 10));
        QCOMPARE(june10->m_date, QDate(2024, 6, 10));
        QCOMPARE(profile.addDay(QDate(2024, 6, 10)), june10);
        profile.addDay(QDate(2024, 6, 8));
        profile.addDay(QDate(2024, 6, 12));
        QCOMPARE(profile.firstDay(), QDate(2024, 6, 8));
        QCOMPARE(profile.lastDay(), QDate(2024, 6, 12));
        QCOMPARE(profile.dayMap().size(), 3);

        Day stranger;
        QVERIFY(!profile.removeDay(&stranger));
        QVERIFY(profile.removeDay(june10));
        QVERIFY(!profile.dayMap().contains(QDate(2024, 6, 10)));
        QCOMPARE(profile.lastDay(), QDate(2024, 6, 12));
        delete june10;
    }

    // Sessions in no day are deleted by the profile, those in days by their day: each exactly once.
    void unloadMachineData()
    {
        s_deleted = 0;
        FilingProfile filing;
        Profile &profile = *filing.profile;
        p_profile = &profile;
        filing.settings().setIgnoreShorterSessions(5);
        auto *cpap = filing.addMachine<CPAP>();
        auto *oximeter = filing.addMachine<Oximeter>();
        const qint64 evening = QDateTime(QDate(2024, 6, 10), QTime(22, 0)).toMSecsSinceEpoch();
        QVERIFY(cpap->AddSession(new CountedSession(cpap, 1, evening, 60)));
        QVERIFY(cpap->AddSession(new CountedSession(cpap, 2, evening + 2 * 3600000, 2)));
        auto *oxi = new CountedSession(oximeter, 1, evening, 60);
        QVERIFY(oximeter->AddSession(oxi));
        QCOMPARE(profile.findSessionDay(oxi), profile.dayMap().value(QDate(2024, 6, 10)));

        profile.UnloadMachineData();
        QCOMPARE(s_deleted, 3);
        QVERIFY(profile.dayMap().isEmpty());
        QVERIFY(cpap->sessionList().isEmpty());
        QVERIFY(cpap->m_days.isEmpty());
        QCOMPARE(profile.GetMachines(MT_OXIMETER), QList<Machine *>{oximeter});

        QVERIFY(cpap->AddSession(new CountedSession(cpap, 3, evening, 1)));
        filing.profile.reset();
        QCOMPARE(s_deleted, 4);
        QCOMPARE(p_profile, nullptr);
    }

    void expand()
    {
        QTemporaryDir home;
        SetAppData(home.path(), false);
        Profile profile;
        profile[QStringLiteral("DataFolder")] = QStringLiteral("/data/tester");
        QCOMPARE(profile.Expand(QStringLiteral("{home}/Profiles/")), home.path() + "/Profiles/");
        QCOMPARE(profile.Expand(QStringLiteral("{DataFolder}{sep}RXChanges.cache")),
                 QStringLiteral("/data/tester/RXChanges.cache"));
        QCOMPARE(profile.Expand(QStringLiteral("{Missing}/x")), QStringLiteral("Missing/x"));
        QCOMPARE(profile.Expand(QStringLiteral("plain")), QStringLiteral("plain"));
    }

    void importSettings()
    {
        Profile profile;
        ImportSettings &settings = *profile.session;
        QCOMPARE(settings.daySplitTime(), QTime(12, 0));
        QCOMPARE(settings.combineCloserSessions(), 240.0);
        QCOMPARE(settings.ignoreShorterSessions(), 5.0);
        QVERIFY(settings.lockSummarySessions());
        QVERIFY(!settings.splitNonCPAPSessions());
        QCOMPARE(settings.ignoreOlderSessionsDate(), QDateTime(QDate::currentDate().addYears(-1), QTime(12, 0)));
        settings.setDaySplitTime(QTime(3, 0));
        settings.setIgnoreOlderSessionsDate(QDate(2024, 3, 1));
        QCOMPARE(settings.ignoreOlderSessionsDate(), QDateTime(QDate(2024, 3, 1), QTime(3, 0)));
        QCOMPARE(profile[QStringLiteral("IgnoreOlderSessionsDate")].typeId(), QMetaType::QDateTime);
    }
};

QUILM_TEST_GUILESS_MAIN(TestProfile)
#include "tst_profile.moc"
