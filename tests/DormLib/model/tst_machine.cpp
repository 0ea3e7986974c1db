#include "DormLib/database/machineRepository.h"
#include "DormLib/import/cpapLoader.h"
#include "DormLib/model/cpap.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/oximeter.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "support/dayFixture.h"
#include "support/logCapture.h"
#include "support/filingProfile.h"
#include "support/recordedRows.h"
#include "support/repositoryFailure.h"
#include "support/sessionData.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QtTest>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

QDateTime at(const QDate &date, int hour, int minute = 0)
{
    return QDateTime(date, QTime(hour, minute));
}

const QDate kJune10(2024, 6, 10);
const QDate kJune11(2024, 6, 11);

} // namespace

class TestMachine : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FilingProfile> m_filing;
    Profile *m_profile = nullptr;
    CPAP *m_cpap = nullptr;

    ImportSettings &settings() { return m_filing->settings(); }
    QString profileFolder() const { return m_filing->profileFolder(); }

    // A session of the machine from start, minutes long; its id is its start in seconds.
    Session *session(Machine *machine, const QDateTime &start, int minutes)
    {
        return FilingProfile::session(machine, start.toMSecsSinceEpoch(), minutes);
    }
    Session *added(Machine *machine, const QDateTime &start, int minutes)
    {
        Session *s = session(machine, start, minutes);
        if (!machine->AddSession(s)) {
            delete s;
            return nullptr;
        }
        return s;
    }
    Day *dayOf(const QDate &date) const { return m_profile->dayMap().value(date, nullptr); }
    // A second CPAP machine, which a day shows in place of m_cpap.
    CPAP *rankedFirst()
    {
        m_cpap->m_info.brand = QStringLiteral("Philips");
        CPAP *other = m_filing->addMachine<CPAP>();
        other->m_info.loadername = QStringLiteral("PRS1");
        other->m_info.brand = QStringLiteral("Apex");
        other->m_info.serial = QStringLiteral("A1");
        return Day::ranksBefore(other, m_cpap) ? other : nullptr;
    }

private slots:
    void deviceImageComesFromLoader()
    {
        // A loader that knows the image of one series.
        class ImageLoader : public CPAPLoader
        {
        public:
            ImageLoader() { setSeriesPixmapPath(QStringLiteral("S9"), QStringLiteral(":/icons/s9.png")); }
            const QString &loaderName() const override
            {
                static const QString name(QStringLiteral("ImageLoader"));
                return name;
            }
        };
        auto *loader = new ImageLoader;
        registerLoader(loader);

        FilingProfile filing;
        auto *machine = filing.addMachine<CPAP>();
        machine->setLoaderName(QStringLiteral("NoSuchLoader"));
        QCOMPARE(machine->getPixmapPath(), QString());

        machine->setLoaderName(QStringLiteral("ImageLoader"));
        machine->m_info.series = QStringLiteral("S9");
        QCOMPARE(machine->getPixmapPath(), QStringLiteral(":/icons/s9.png"));
        machine->m_info.series = QStringLiteral("Other");
        QCOMPARE(machine->getPixmapPath(), QStringLiteral(":/icons/mask.png"));
        deleteLoaders();
    }

    void initTestCase()
    {
        schema::init();
    }

    void init()
    {
        m_filing = std::make_unique<FilingProfile>();
        m_profile = m_filing->profile.get();
        m_cpap = m_filing->addMachine<CPAP>();
        m_cpap->m_info.loadername = QStringLiteral("PRS1");
        m_cpap->m_info.serial = QStringLiteral("P1234");
    }

    void cleanup() { m_filing.reset(); }

    // The day boundary is the split time in local time; summary-only sessions may be locked to noon.
    void filingDate_data()
    {
        QTest::addColumn<QTime>("split");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<bool>("summaryOnly");
        QTest::addColumn<bool>("lockSummaries");
        QTest::addColumn<QDate>("expected");
        const QDateTime noon = at(kJune10, 12);
        QTest::newRow("at the split time") << QTime(12, 0) << noon << false << true << kJune10;
        QTest::newRow("a millisecond earlier") << QTime(12, 0) << noon.addMSecs(-1) << false << true << kJune10.addDays(-1);
        QTest::newRow("early split, before it") << QTime(3, 0) << at(kJune10, 2, 59) << false << true << kJune10.addDays(-1);
        QTest::newRow("early split, after it") << QTime(3, 0) << at(kJune10, 10) << false << true << kJune10;
        QTest::newRow("summary-only locked to noon") << QTime(3, 0) << at(kJune10, 10) << true << true << kJune10.addDays(-1);
        QTest::newRow("summary-only, lock off") << QTime(3, 0) << at(kJune10, 10) << true << false << kJune10;
    }
    void filingDate()
    {
        QFETCH(QTime, split);
        QFETCH(QDateTime, start);
        QFETCH(bool, summaryOnly);
        QFETCH(bool, lockSummaries);
        QFETCH(QDate, expected);
        settings().setDaySplitTime(split);
        settings().setLockSummarySessions(lockSummaries);

        Session *s = session(m_cpap, start, 60);
        s->setSummaryOnly(summaryOnly);
        QVERIFY(m_cpap->AddSession(s));

        QCOMPARE(s->date(), expected);
        QVERIFY(dayOf(expected));
        QCOMPARE(dayOf(expected)->sessions(), QList<Session *>{s});
        QCOMPARE(m_cpap->m_days.keys(), QList<QDate>{expected});
        QCOMPARE(m_cpap->m_firstDay, expected);
        QCOMPARE(m_cpap->m_lastDay, expected);
        QCOMPARE(m_cpap->SessionExists(s->session()), s);
        QCOMPARE(m_cpap->m_highestSessionId, s->session());
    }

    // A session starting soon after the previous day's last one joins that day.
    void combineWithPreviousDay_data()
    {
        QTest::addColumn<double>("window");
        QTest::addColumn<bool>("splitPiece");
        QTest::addColumn<QDate>("expected");
        // The second session starts 630 minutes after the first ends.
        QTest::newRow("gap inside the window") << 720.0 << false << kJune10;
        QTest::newRow("gap beyond the window") << 600.0 << false << kJune11;
        QTest::newRow("gap equal to the window") << 630.0 << false << kJune11;
        QTest::newRow("no window") << 0.0 << false << kJune11;
        QTest::newRow("split pieces never combine") << 720.0 << true << kJune11;
    }
    void combineWithPreviousDay()
    {
        QFETCH(double, window);
        QFETCH(bool, splitPiece);
        QFETCH(QDate, expected);
        settings().setCombineCloserSessions(window);
        Session *night = added(m_cpap, at(kJune10, 20), 6 * 60);
        QVERIFY(night);
        QCOMPARE(night->date(), kJune10);

        Session *later = session(m_cpap, at(kJune11, 12, 30), 60);
        QVERIFY(m_cpap->AddSession(later, false, splitPiece));
        QCOMPARE(later->date(), expected);
        QVERIFY(dayOf(expected)->sessions().contains(later));
    }

    // ResMed devices start a session a moment after the split time when they roll over at it:
    // such a start stays with the previous day.
    void resMedRollOver_data()
    {
        QTest::addColumn<QString>("loader");
        QTest::addColumn<int>("msAfterSplit");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("ResMed, half a second") << "ResMed" << 500 << kJune10;
        QTest::newRow("ResMed, one second") << "ResMed" << 1999 << kJune10;
        QTest::newRow("ResMed, two seconds") << "ResMed" << 2000 << kJune11;
        QTest::newRow("other loader") << "PRS1" << 500 << kJune11;
    }
    void resMedRollOver()
    {
        QFETCH(QString, loader);
        QFETCH(int, msAfterSplit);
        QFETCH(QDate, expected);
        // The registered ResMed loader says its devices roll over at the split time.
        auto *resmed = new TestCPAPLoader(QStringLiteral("ResMed"));
        resmed->rollsOver = true;
        registerLoader(resmed);
        registerLoader(new TestCPAPLoader(QStringLiteral("PRS1")));
        const auto unregister = qScopeGuard([] { deleteLoaders(); });
        m_cpap->m_info.loadername = loader;
        settings().setCombineCloserSessions(60);
        QVERIFY(added(m_cpap, at(kJune10, 20), 60));
        Session *s = session(m_cpap, at(kJune11, 12).addMSecs(msAfterSplit), 60);
        QVERIFY(m_cpap->AddSession(s));
        QCOMPARE(s->date(), expected);
    }

    // A session just before the next day's sessions pulls this machine's sessions of that day in,
    // except locked summary-only ones; other machines' sessions stay where they are.
    void combineWithNextDay_data()
    {
        QTest::addColumn<bool>("summaryOnly");
        QTest::addColumn<bool>("moves");
        QTest::newRow("moves") << false << true;
        QTest::newRow("locked summary-only stays") << true << false;
    }
    void combineWithNextDay()
    {
        QFETCH(bool, summaryOnly);
        QFETCH(bool, moves);
        settings().setDaySplitTime(QTime(0, 0));
        settings().setCombineCloserSessions(900);
        auto *oximeter = m_filing->addMachine<Oximeter>();

        Session *next = session(m_cpap, at(kJune11, 13), 120);
        next->setSummaryOnly(summaryOnly);
        QVERIFY(m_cpap->AddSession(next));
        QCOMPARE(next->date(), kJune11);
        Session *oxi = added(oximeter, at(kJune11, 13), 120);
        QVERIFY(oxi);

        // 840 minutes before the next day's first session.
        Session *evening = added(m_cpap, at(kJune10, 23), 30);
        QVERIFY(evening);
        QCOMPARE(evening->date(), kJune10);

        QCOMPARE(next->date(), moves ? kJune10 : kJune11);
        QCOMPARE(dayOf(kJune10)->sessions().contains(next), moves);
        QCOMPARE(m_cpap->m_days.contains(kJune11), !moves);
        QCOMPARE(m_cpap->SessionExists(next->session()), next);
        QCOMPARE(oxi->date(), kJune11);
        QCOMPARE(dayOf(kJune11)->sessions().contains(oxi), true);
        QCOMPARE(oximeter->SessionExists(oxi->session()), oxi);
        // The two sessions share an id; the CPAP's map holds its own one.
        QCOMPARE(m_cpap->SessionExists(oxi->session()), next);
    }

    // Moving every session out of the next day drops that day; it must be deleted, not kept
    // unlisted (run under valgrind to see the leak).
    void combineEmptiesNextDay()
    {
        settings().setDaySplitTime(QTime(0, 0));
        settings().setCombineCloserSessions(900);
        Session *next = added(m_cpap, at(kJune11, 13), 120);
        QVERIFY(next);
        Session *evening = added(m_cpap, at(kJune10, 23), 30);
        QVERIFY(evening);
        QCOMPARE(next->date(), kJune10);
        QCOMPARE(dayOf(kJune10)->sessions(), (QList<Session *>{evening, next}));
        QVERIFY(!m_profile->dayMap().contains(kJune11));
        QVERIFY(!m_cpap->m_days.contains(kJune11));
    }

    // Short sessions are taken but filed into no day.
    void shortSessions_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<bool>("filed");
        QTest::newRow("shorter") << 4 << false;
        QTest::newRow("as long") << 5 << true;
    }
    void shortSessions()
    {
        QFETCH(int, minutes);
        QFETCH(bool, filed);
        settings().setIgnoreShorterSessions(5.9);
        Session *s = added(m_cpap, at(kJune10, 22), minutes);
        QVERIFY(s);
        QCOMPARE(m_cpap->SessionExists(s->session()), s);
        QCOMPARE(s->date().isValid(), filed);
        QCOMPARE(m_profile->dayMap().size(), filed ? 1 : 0);
        QCOMPARE(m_cpap->m_firstDay.isValid(), filed);
        QCOMPARE(m_cpap->m_firstSession, !filed);
    }

    void oldSessions_data()
    {
        QTest::addColumn<bool>("ignoreOlder");
        QTest::addColumn<bool>("allowOld");
        QTest::addColumn<QDate>("endDate");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("older, refused") << true << false << QDate(2024, 5, 31) << false;
        QTest::newRow("older, allowed") << true << true << QDate(2024, 5, 31) << true;
        QTest::newRow("newer") << true << false << QDate(2024, 6, 2) << true;
        QTest::newRow("cut-off off") << false << false << QDate(2024, 5, 31) << true;
    }
    void oldSessions()
    {
        QFETCH(bool, ignoreOlder);
        QFETCH(bool, allowOld);
        QFETCH(QDate, endDate);
        QFETCH(bool, accepted);
        settings().setIgnoreOlderSessions(ignoreOlder);
        settings().setIgnoreOlderSessionsDate(QDate(2024, 6, 1));
        Session *s = session(m_cpap, at(endDate, 1), 60);

        LogCapture log;
        QCOMPARE(m_cpap->AddSplitSession(s, allowOld), accepted);
        const bool logged = log.texts(QtDebugMsg).contains(QString::number(s->session()) + " Ignoring old session");
        QCOMPARE(logged, !accepted);
        QCOMPARE(m_cpap->SessionExists(s->session()) == s, accepted);
        if (!accepted)
            delete s;
    }

    void refusals()
    {
        LogCapture log;
        QVERIFY(!m_cpap->AddSession(nullptr));
        QCOMPARE(log.count(QtCriticalMsg, "AddSession() called with a null object"), 1);

        CPAP orphan(nullptr, 7);
        std::unique_ptr<Session> loose(session(&orphan, at(kJune10, 22), 60));
        QVERIFY(!orphan.AddSession(loose.get()));
        QCOMPARE(log.count(QtCriticalMsg, "AddSession() called without a valid profile"), 1);

        std::unique_ptr<Session> unstarted(new Session(m_cpap, 1718000000));
        QVERIFY(!m_cpap->AddSession(unstarted.get()));
        QVERIFY(log.texts(QtWarningMsg).last().startsWith("Machine::AddSession called with session 1718000000 ["));
        QVERIFY(log.texts(QtWarningMsg).last().endsWith("] with first=0"));
        QVERIFY(!m_cpap->SessionExists(1718000000));

        Session *first = added(m_cpap, at(kJune10, 22), 60);
        QVERIFY(first);
        std::unique_ptr<Session> twin(session(m_cpap, at(kJune10, 22), 60));
        QVERIFY(!m_cpap->AddSession(twin.get()));
        QVERIFY(log.texts(QtCriticalMsg).last().startsWith("Machine::AddSession called with duplicate session"));
        QVERIFY(log.texts(QtCriticalMsg).last().endsWith("for machine P1234"));
        QCOMPARE(dayOf(kJune10)->sessions(), QList<Session *>{first});
        QCOMPARE(m_cpap->SessionExists(first->session()), first);
    }

    void unlinkSession()
    {
        Session *a = added(m_cpap, at(kJune10, 20), 60);
        Session *b = added(m_cpap, at(kJune10, 22), 60);
        QVERIFY(a && b);
        Day *day = dayOf(kJune10);

        QVERIFY(m_cpap->unlinkSession(a));
        QCOMPARE(day->sessions(), QList<Session *>{b});
        QVERIFY(!m_cpap->SessionExists(a->session()));
        QCOMPARE(day->machine(MT_CPAP), m_cpap);
        QVERIFY(!m_cpap->unlinkSession(a));

        QVERIFY(m_cpap->unlinkSession(b));
        QVERIFY(day->sessions().isEmpty());
        QCOMPARE(day->machine(MT_CPAP), nullptr);
        QVERIFY(m_cpap->m_days.isEmpty());
        QVERIFY(!m_profile->dayMap().contains(kJune10));
        delete a;
        delete b;
        delete day;
    }

    // Two CPAP machines with sessions on one date: the day shows the one first by brand, model
    // and serial, whichever was filed first; when its sessions leave the day, the other's
    // come back.
    void twoMachinesOnADate_data()
    {
        QTest::addColumn<bool>("rankedFirstFiledFirst");
        QTest::addColumn<QString>("otherBrand");
        QTest::addColumn<QString>("otherSerial");
        QTest::newRow("by brand, filed second") << false << "Apex" << "Z9";
        QTest::newRow("by brand, filed first") << true << "Apex" << "Z9";
        QTest::newRow("by serial, filed second") << false << "Philips" << "P0001";
        QTest::newRow("by serial, filed first") << true << "Philips" << "P0001";
    }
    void twoMachinesOnADate()
    {
        QFETCH(bool, rankedFirstFiledFirst);
        QFETCH(QString, otherBrand);
        QFETCH(QString, otherSerial);
        m_cpap->m_info.brand = QStringLiteral("Philips");
        CPAP *other = m_filing->addMachine<CPAP>();
        other->m_info.loadername = QStringLiteral("PRS1");
        other->m_info.brand = otherBrand;
        other->m_info.serial = otherSerial;
        QVERIFY(Day::ranksBefore(other, m_cpap));

        Session *mine = nullptr;
        Session *first = nullptr;
        for (int round = 0; round < 2; ++round) {
            if ((round == 0) == rankedFirstFiledFirst)
                first = added(other, at(kJune10, 23), 30);
            else
                mine = added(m_cpap, at(kJune10, 21), 90);
        }
        QVERIFY(mine && first);
        Day *day = dayOf(kJune10);
        QCOMPARE(day->machine(MT_CPAP), other);
        QCOMPARE(day->sessions(), QList<Session *>{first});
        QCOMPARE(day->hours(MT_CPAP), 0.5F);
        // The session not shown stays its machine's, filed on the date.
        QCOMPARE(m_cpap->SessionExists(mine->session()), mine);
        QCOMPARE(m_cpap->m_days.value(kJune10), day);

        QVERIFY(other->unlinkSession(first));
        delete first;
        QCOMPARE(day->machine(MT_CPAP), m_cpap);
        QCOMPARE(day->sessions(), QList<Session *>{mine});
        QCOMPARE(day->hours(MT_CPAP), 1.5F);
        QCOMPARE(dayOf(kJune10), day);
    }

    void hiddenMachineLetsGoOfItsDate_data()
    {
        QTest::addColumn<int>("hiddenSessions");
        QTest::newRow("its last session") << 1;
        QTest::newRow("one of two") << 2;
    }
    // A machine another of its type hides on a date holds the date's day without being in it:
    // with its last session of the date it lets go of the day, which goes on showing the other.
    void hiddenMachineLetsGoOfItsDate()
    {
        QFETCH(int, hiddenSessions);
        CPAP *other = rankedFirst();
        QVERIFY(other);
        Session *shown = added(other, at(kJune10, 23), 30);
        QList<Session *> hidden;
        for (int i = 0; i < hiddenSessions; ++i)
            hidden << added(m_cpap, at(kJune10, 20 + i), 30);
        QVERIFY(shown && !hidden.contains(nullptr));
        Day *day = dayOf(kJune10);
        QCOMPARE(m_cpap->m_days.value(kJune10), day);

        QVERIFY(m_cpap->unlinkSession(hidden.first()));
        delete hidden.takeFirst();
        QCOMPARE(m_cpap->m_days.contains(kJune10), !hidden.isEmpty());
        QCOMPARE(dayOf(kJune10), day);
        QCOMPARE(other->m_days.value(kJune10), day);
        QCOMPARE(day->machine(MT_CPAP), other);
        QCOMPARE(day->sessions(), QList<Session *>{shown});

        // When the shown machine's session goes too, the day shows what is left, or nobody lists it.
        QVERIFY(other->unlinkSession(shown));
        delete shown;
        QVERIFY(!other->m_days.contains(kJune10));
        if (hidden.isEmpty()) {
            QVERIFY(!dayOf(kJune10));
            QVERIFY(m_cpap->m_days.isEmpty());
            delete day;
        } else {
            QCOMPARE(dayOf(kJune10), day);
            QCOMPARE(m_cpap->m_days.value(kJune10), day);
            QCOMPARE(day->machine(MT_CPAP), m_cpap);
            QCOMPARE(day->sessions(), hidden);
        }
    }

    void sharedDayIsFreedOnlyWhenUnheld_data()
    {
        QTest::addColumn<bool>("purged");
        QTest::addColumn<QString>("hidden"); // what became of the hidden machine's session on the date
        for (const bool purged : {true, false}) {
            const QString how = purged ? QStringLiteral("purged") : QStringLiteral("combined into the day before");
            for (const char *hidden : {"kept", "unlinked", "taken out of the day"})
                QTest::newRow(qPrintable(how + QStringLiteral(", hidden session ") + hidden)) << purged << hidden;
        }
    }
    // Two machines of a type share a date: when the shown one's sessions leave it, the day is
    // freed only when no machine holds it any more, and every day a machine holds stays valid.
    void sharedDayIsFreedOnlyWhenUnheld()
    {
        QFETCH(bool, purged);
        QFETCH(QString, hidden);
        settings().setDaySplitTime(QTime(0, 0));
        settings().setCombineCloserSessions(900);
        CPAP *other = rankedFirst();
        QVERIFY(other);
        QVERIFY(added(other, at(kJune11, 13), 120));
        Session *mine = added(m_cpap, at(kJune11, 15, 30), 30);
        QVERIFY(mine);
        Day *shared = dayOf(kJune11);
        QCOMPARE(shared->machine(MT_CPAP), other);
        QCOMPARE(m_cpap->m_days.value(kJune11), shared);
        if (hidden == QLatin1String("unlinked")) {
            QVERIFY(m_cpap->unlinkSession(mine));
            delete std::exchange(mine, nullptr);
        } else if (hidden == QLatin1String("taken out of the day")) {
            // As a loader's purge of a day's sessions does: the machine keeps holding the day.
            shared->removeSession(mine);
            delete std::exchange(mine, nullptr);
            QCOMPARE(m_cpap->m_days.value(kJune11), shared);
        }

        if (purged) {
            QVERIFY(other->Purge(kPurgeGuard));
        } else {
            // 840 minutes before the shared day's first session: that one joins June 10.
            QVERIFY(added(other, at(kJune10, 23), 30));
            QVERIFY(!other->m_days.contains(kJune11));
        }

        for (const Machine *machine : m_profile->GetMachines(MT_UNKNOWN)) {
            for (auto it = machine->m_days.cbegin(); it != machine->m_days.cend(); ++it)
                QCOMPARE(it.value()->m_date, it.key());
        }
        if (hidden == QLatin1String("kept")) {
            QCOMPARE(dayOf(kJune11), shared);
            QCOMPARE(m_cpap->m_days.value(kJune11), shared);
            QCOMPARE(shared->machine(MT_CPAP), m_cpap);
            QCOMPARE(shared->sessions(), QList<Session *>{mine});
        } else if (hidden == QLatin1String("unlinked")) {
            QVERIFY(!dayOf(kJune11));
            QVERIFY(!m_cpap->m_days.contains(kJune11));
        } else {
            // Nobody lists the day, but the machine that holds it still points at it.
            QVERIFY(!dayOf(kJune11));
            Day *held = m_cpap->m_days.take(kJune11);
            QVERIFY(held);
            QVERIFY(held->sessions().isEmpty());
            delete held;
        }
    }

    void pickDate_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<double>("window");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("after the split") << at(kJune11, 12) << 0.0 << kJune11;
        QTest::newRow("before the split") << at(kJune11, 11, 59) << 0.0 << kJune10;
        // The day of June 10 ends at 22:00 below.
        QTest::newRow("close to the previous day") << at(kJune11, 13) << 901.0 << kJune10;
        QTest::newRow("far from the previous day") << at(kJune11, 13) << 900.0 << kJune11;
    }
    void pickDate()
    {
        QFETCH(QDateTime, start);
        QFETCH(double, window);
        QFETCH(QDate, expected);
        QVERIFY(added(m_cpap, at(kJune10, 21), 60));
        settings().setCombineCloserSessions(window);
        QCOMPARE(m_cpap->pickDate(start.toMSecsSinceEpoch()), expected);
    }

    // Counts above zero and non-empty event lists both mark a channel as recorded.
    void channelsWithData()
    {
        std::unique_ptr<Session> s(session(m_cpap, at(kJune10, 22), 60));
        s->s_count[ch::Obstructive] = 3;
        s->s_count[ch::Hypopnea] = 0;
        addWaveform(*s, ch::FlowRate, s->s_first, {1, 2, 3}, 40);
        s->s_eventlist[ch::Leak].append(new EventList(EventListType::Event));
        s->s_availableChannels = {ch::Obstructive, ch::FlowRate, ch::PressureMin};
        s->s_availableSettings = {ch::PressureMin};

        m_cpap->registerChannelsWithData(s.get());
        m_cpap->registerSessionChannels(s.get());
        QVERIFY(m_cpap->hasChannel(ch::Obstructive));
        QVERIFY(m_cpap->hasChannel(ch::FlowRate));
        QVERIFY(!m_cpap->hasChannel(ch::Hypopnea));
        QVERIFY(!m_cpap->hasChannel(ch::Leak));
        QVERIFY(!m_cpap->hasObstructiveOrCentralHypopnea());
        s->s_count[ch::CentralHypopnea] = 1;
        m_cpap->registerChannelsWithData(s.get());
        QVERIFY(m_cpap->hasObstructiveOrCentralHypopnea());

        QCOMPARE(m_cpap->availableChannels(schema::FLAG), QList<ChannelID>{ch::Obstructive});
        QList<ChannelID> all;
        m_cpap->availableChannels(all, 0);
        std::sort(all.begin(), all.end());
        QList<ChannelID> expected{ch::Obstructive, ch::FlowRate, ch::PressureMin};
        std::sort(expected.begin(), expected.end());
        QCOMPARE(all, expected);
        QCOMPARE(m_cpap->m_availableSettings.keys(), QList<ChannelID>{ch::PressureMin});
    }

    // The channels with data follow the sessions the machine holds when refreshed: a session
    // taken out takes its channel along, and a change from what was noted last asks for every
    // day to be summed up again.
    void channelsWithDataFollowHeldSessions()
    {
        Session *plain = added(m_cpap, at(kJune10, 22), 60);
        QVERIFY(plain);
        plain->s_count[ch::Obstructive] = 2;
        QVERIFY(m_cpap->refreshChannelsWithData());
        QVERIFY(!m_cpap->refreshChannelsWithData());

        Session *flagged = session(m_cpap, at(kJune10.addDays(1), 22), 60);
        flagged->s_count[ch::ClearAirway] = 1;
        QVERIFY(m_cpap->AddSession(flagged));
        QVERIFY(m_cpap->hasChannel(ch::ClearAirway));
        QVERIFY(m_cpap->refreshChannelsWithData());
        QVERIFY(m_cpap->unlinkSession(flagged));
        delete flagged;
        QVERIFY(m_cpap->refreshChannelsWithData());
        QVERIFY(!m_cpap->hasChannel(ch::ClearAirway));
        QVERIFY(m_cpap->hasChannel(ch::Obstructive));
        QVERIFY(!m_cpap->refreshChannelsWithData());
    }

    void ids()
    {
        QCOMPARE(toHex8(255), QStringLiteral("000000ff"));
        QCOMPARE(toHex8(0xDEADBEEF), QStringLiteral("deadbeef"));
        CPAP numbered(m_profile, 255);
        QCOMPARE(numbered.hexID(), QStringLiteral("000000ff"));

        // Without other machines the first value of the generator seeded with the time is taken.
        Profile empty;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::time_t before = std::time(nullptr);
            Oximeter drawn(&empty);
            if (std::time(nullptr) != before)
                continue;
            std::srand(static_cast<unsigned>(before));
            QCOMPARE(drawn.m_id, MachineID(std::rand()));
            QCOMPARE(drawn.type(), MT_OXIMETER);
            return;
        }
        QFAIL("the clock moved on during every attempt");
    }

    // Names from device files never lead out of the profile's folder: unusable ones give way to the id.
    void dataPath_data()
    {
        QTest::addColumn<QString>("loader");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << "PRS1" << "P1234" << "PRS1_P1234/";
        QTest::newRow("no serial") << "PRS1" << "" << "PRS1_000000ff/";
        QTest::newRow("climbing serial") << "PRS1" << "../../x" << "PRS1_000000ff/";
        QTest::newRow("serial with a separator") << "PRS1" << "a/b" << "PRS1_000000ff/";
        QTest::newRow("serial with a placeholder") << "PRS1" << "{home}" << "PRS1_000000ff/";
        QTest::newRow("climbing loader") << "../.." << "P1234" << "000000ff_P1234/";
    }
    void dataPath()
    {
        QFETCH(QString, loader);
        QFETCH(QString, serial);
        QFETCH(QString, folder);
        CPAP machine(m_profile, 255);
        machine.m_info.loadername = loader;
        machine.m_info.serial = serial;
        QCOMPARE(machine.getDataPath(), profileFolder() + folder);
        QCOMPARE(machine.m_dataPath, profileFolder() + folder);
        QCOMPARE(machine.getEventsPath(), profileFolder() + folder + "Events/");
        QCOMPARE(machine.getSummariesPath(), profileFolder() + folder + "Summaries/");
        LogCapture log;
        QCOMPARE(machine.getBackupPath(), profileFolder() + folder + "Backup/");
        QCOMPARE(log.texts(QtDebugMsg), QStringList{"Backup Path is " + profileFolder() + folder + "Backup/"});
    }

    void dataPathOfUnusableProfileName()
    {
        Profile climbing(QStringLiteral("../x"));
        CPAP machine(&climbing, 255);
        machine.m_info.loadername = QStringLiteral("PRS1");
        LogCapture log;
        QCOMPARE(machine.getDataPath(), QString());
        QCOMPARE(machine.getBackupPath(), QString());
        QCOMPARE(machine.diskSpaceEvents(), 0);
        QVERIFY(!machine.Purge(kPurgeGuard));
    }

    void dirSize()
    {
        const QString root = m_filing->home() + QStringLiteral("/sizes");
        QVERIFY(testfiles::writeFile(root + "/a.bin", QByteArray(100, 'a')));
        QVERIFY(testfiles::writeFile(root + "/.hidden", QByteArray(20, 'h')));
        QVERIFY(testfiles::writeFile(root + "/sub/b.bin", QByteArray(300, 'b')));
        QVERIFY(testfiles::writeFile(root + "/sub/deeper/c.bin", QByteArray(5, 'c')));
        QVERIFY(QFile::link(root, root + "/sub/loop"));
        QCOMPARE(Machine::dirSize(root), 425);
        QCOMPARE(Machine::dirSize(root + "/missing"), 0);

        QVERIFY(testfiles::writeFile(profileFolder() + "PRS1_P1234/Events/x.001", QByteArray(7, 'e')));
        QCOMPARE(m_cpap->diskSpaceEvents(), 7);
        QCOMPARE(m_cpap->diskSpaceSummaries(), 0);
    }

    void purge()
    {
        const QString folder = profileFolder() + QStringLiteral("PRS1_P1234/");
        for (const char *name : {"00001234.000", "00001234.001", "notes.txt", "imported_files.csv", "Summaries.xml.gz",
                                 "Sessions.info", "Events/00001234.001", "Summaries/00001234.000"})
            QVERIFY(testfiles::writeFile(folder + name, "x"));
        Session *a = added(m_cpap, at(kJune10, 22), 60);
        Session *b = added(m_cpap, at(kJune11, 22), 60);
        QVERIFY(a && b);

        QVERIFY(!m_cpap->Purge(kPurgeGuard + 1));
        QVERIFY(QFile::exists(folder + "00001234.000"));
        QCOMPARE(m_cpap->sessionList().size(), 2);

        LogCapture log;
        QVERIFY(m_cpap->Purge(kPurgeGuard));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"notes.txt"});
        QVERIFY(log.texts(QtDebugMsg).contains("Didn't bother deleting cruft file " + QDir(folder).canonicalPath() + "/notes.txt"));
        QVERIFY(m_cpap->sessionList().isEmpty());
        QVERIFY(m_cpap->m_days.isEmpty());
        for (Day *day : m_profile->dayMap())
            QVERIFY(!day->hasMachine(m_cpap));
    }

    // The sessions live in the database: without a data folder they are purged all the same.
    void purgeWithoutFolder()
    {
        QVERIFY(added(m_cpap, at(kJune10, 22), 60));
        QVERIFY(m_cpap->Purge(kPurgeGuard));
        QVERIFY(m_cpap->sessionList().isEmpty());
        QVERIFY(!dayOf(kJune10) || !dayOf(kJune10)->hasMachine(m_cpap));
        QVERIFY(!QDir(m_filing->home() + "/Profiles").exists());
    }

    // A session whose row cannot be deleted stays in memory, in its machine and its day.
    void purgeKeepsSessionsWhoseRowsStay()
    {
        TestDatabase db;
        QVERIFY(db.open());
        Session *kept = added(m_cpap, at(kJune10, 22), 60);
        Session *gone = added(m_cpap, at(kJune11, 22), 60);
        QVERIFY(kept && gone);
        kept->setDatabaseId(41);
        QVERIFY(repositoryfailure::breakTable(db, QStringLiteral("sessions"), true));

        LogCapture log;
        QVERIFY(!m_cpap->Purge(kPurgeGuard));
        QCOMPARE(m_cpap->sessionList().values(), QList<Session *>{kept});
        QCOMPARE(kept->databaseId(), 41);
        QVERIFY(dayOf(kJune10) && dayOf(kJune10)->sessions().contains(kept));
        QVERIFY(!dayOf(kJune11) || !dayOf(kJune11)->hasMachine(m_cpap));

        QVERIFY(!kept->Destroy());
        QCOMPARE(m_cpap->sessionList().values(), QList<Session *>{kept});
    }

    // The escaped location of a bad serial, and a linked events folder, keep their files.
    void purgeStaysInside()
    {
        m_cpap->m_id = 255;
        m_cpap->m_info.serial = QStringLiteral("../../x");
        const QString own = profileFolder() + QStringLiteral("PRS1_000000ff/");
        const QString outside = m_filing->home() + QStringLiteral("/outside/");
        QVERIFY(testfiles::writeFile(own + "1.000", "x"));
        QVERIFY(testfiles::writeFile(profileFolder() + "x/2.000", "x"));
        QVERIFY(testfiles::writeFile(m_filing->home() + "/Profiles/x/3.000", "x"));
        QVERIFY(testfiles::writeFile(outside + "4.001", "x"));
        QVERIFY(QFile::link(outside, own + "Events"));

        QVERIFY(m_cpap->Purge(kPurgeGuard));
        QVERIFY(!QFile::exists(own + "1.000"));
        QVERIFY(QFile::exists(profileFolder() + "x/2.000"));
        QVERIFY(QFile::exists(m_filing->home() + "/Profiles/x/3.000"));
        QVERIFY(QFile::exists(outside + "4.001"));
    }

    // A changed identity of a stored machine is written to its row; a valid purge date stays.
    void setInfo()
    {
        TestDatabase db;
        QVERIFY(db.open());
        const qint64 profileId = recordedrows::addProfile(db, QStringLiteral("tester"));
        const qint64 rowId = recordedrows::addMachine(db, profileId, m_cpap->m_id);
        QVERIFY(rowId > 0);
        m_cpap->m_databaseId = rowId;
        m_cpap->m_info.purgedate = QDate(2024, 1, 1);

        MachineInfo info;
        info.type = MT_CPAP;
        info.loadername = QStringLiteral("PRS1");
        info.serial = QStringLiteral("NEW-SERIAL");
        info.model = QStringLiteral("DreamBox");
        info.dataversion = 7;
        info.purgedate = QDate(2025, 1, 1);
        m_cpap->setInfo(info);

        QCOMPARE(m_cpap->m_info.serial, QStringLiteral("NEW-SERIAL"));
        QCOMPARE(m_cpap->m_info.purgedate, QDate(2024, 1, 1));
        QCOMPARE(m_cpap->m_loader, nullptr);
        const MachineRecord row = MachineRepository().findById(rowId);
        QCOMPARE(row.serial_number, QStringLiteral("NEW-SERIAL"));
        QCOMPARE(row.model, QStringLiteral("DreamBox"));
        QCOMPARE(row.data_version, 7);
    }

    void applyInfoToRecord_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<int>("version");
        QTest::addColumn<uint>("id");
        QTest::addColumn<bool>("changed");
        QTest::newRow("nothing new") << "S1" << 0 << 5u << false;
        QTest::newRow("empty texts change nothing") << "" << 3 << 0u << false;
        QTest::newRow("serial") << "S2" << 3 << 5u << true;
        QTest::newRow("version") << "S1" << 4 << 5u << true;
        QTest::newRow("machine id") << "S1" << 3 << 6u << true;
    }
    void applyInfoToRecord()
    {
        QFETCH(QString, serial);
        QFETCH(int, version);
        QFETCH(uint, id);
        QFETCH(bool, changed);
        MachineRecord row;
        row.loader_name = QStringLiteral("PRS1");
        row.serial_number = QStringLiteral("S1");
        row.data_version = 3;
        row.machine_id = 5;
        MachineInfo info;
        info.loadername = QStringLiteral("Other");
        info.serial = serial;
        info.dataversion = version;
        QCOMPARE(::applyInfoToRecord(row, info, id), changed);
        QCOMPARE(row.serial_number, serial.isEmpty() ? QStringLiteral("S1") : serial);
        QCOMPARE(row.data_version, version == 0 ? 3 : version);
        QCOMPARE(row.machine_id, qint64(id == 0 ? 5 : id));
        QCOMPARE(row.loader_name, QStringLiteral("PRS1"));
    }
};

QUILM_TEST_GUILESS_MAIN(TestMachine)
#include "tst_machine.moc"
