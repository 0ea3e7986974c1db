#include <QtTest>

#include "DormLib/model/cpap.h"
#include "DormLib/model/day.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"
#include "support/dayFixture.h"
#include "support/logCapture.h"
#include "support/testMain.h"

#include <memory>

namespace {

// Tells when the day deletes it.
class WatchedSession : public Session
{
public:
    WatchedSession(Machine *m, SessionID id, bool *deleted) : Session(m, id), m_deleted(deleted) {}
    ~WatchedSession() override { *m_deleted = true; }

private:
    bool *m_deleted;
};

int linesContaining(const LogCapture &log, QtMsgType type, const QString &text)
{
    int n = 0;
    for (const QString &line : log.texts(type))
        n += line.contains(text) ? 1 : 0;
    return n;
}

} // namespace

class TestDay : public QObject
{
    Q_OBJECT

private slots:
    void newDayAnswersNothing()
    {
        DayFixture f;
        Day &day = *f.day;
        QCOMPARE(day.first(), 0);
        QCOMPARE(day.last(), 0);
        QCOMPARE(day.firstOfType(MT_CPAP), 0);
        QCOMPARE(day.lastOfType(MT_CPAP), 0);
        QVERIFY(!day.hasEnabledSessions());
        QVERIFY(!day.hasEnabledSessionsOf(MT_CPAP));
        QVERIFY(!day.hasSessionsOf(MT_CPAP));
        QVERIFY(!day.hasMachine(f.cpap));
        QVERIFY(!day.eventsLoaded());
        QVERIFY(!day.hasEvents());
        QVERIFY(!day.summaryOnly());
        QVERIFY(!day.noSettings());
        QCOMPARE(day.machine(MT_CPAP), nullptr);
        QCOMPARE(day.find(1), nullptr);
        QCOMPARE(day.firstSession(MT_CPAP), nullptr);
        QVERIFY(day.getSortedMachineChannels(0xFFFFFFFF).isEmpty());
        QCOMPARE(day.sessionCount(), 0);
    }

    void filingWritesTheDateAndRegistersTheMachine()
    {
        DayFixture f;
        Session *a = f.addHours(f.cpap, 22, 23);
        Session *b = f.addHours(f.cpap, 23.5, 24);
        QCOMPARE(a->s_date, QDate(2024, 3, 10));
        QCOMPARE(f.day->machine(MT_CPAP), f.cpap);
        QCOMPARE(f.day->sessions(), (QList<Session *>{a, b}));
        QCOMPARE(f.day->size(), 2);
    }

    void secondMachineOfATypeIsRefused()
    {
        DayFixture f;
        f.addHours(f.cpap, 22, 23);
        CPAP other(f.profile, 9);
        other.m_info.serial = QStringLiteral("OTHER");
        std::unique_ptr<Session> refused(f.make(&other, DayFixture::at(23), DayFixture::at(24)));

        LogCapture log;
        f.day->addSession(refused.get());

        QCOMPARE(f.day->sessionCount(), 1);
        QCOMPARE(f.day->machine(MT_CPAP), f.cpap);
        QCOMPARE(refused->s_date, QDate(2024, 3, 10));
        const QStringList lines = log.texts(QtDebugMsg);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].startsWith(QStringLiteral("Quilm can't add session")));
        QVERIFY(lines[0].contains(QStringLiteral("\"CPAP-1\" to machine \"OTHER\"")));
        QVERIFY(lines[0].contains(
            QStringLiteral("to this day record, as it already contains a different machine of the same MachineType")));
    }

    void sessionWithoutStartIsDiscardedButLeavesItsMachine()
    {
        DayFixture f;
        std::unique_ptr<Session> s(f.make(f.cpap, 0, DayFixture::at(2)));
        LogCapture log;
        f.day->addSession(s.get());
        QCOMPARE(f.day->sessionCount(), 0);
        QCOMPARE(f.day->machine(MT_CPAP), f.cpap);
        QCOMPARE(linesContaining(log, QtWarningMsg, QStringLiteral("Day::addSession discarding session")), 1);
        QCOMPARE(linesContaining(log, QtWarningMsg, QStringLiteral("with first=0")), 1);
    }

    void nullSessionIsIgnored()
    {
        DayFixture f;
        LogCapture log;
        f.day->addSession(nullptr);
        QCOMPARE(f.day->sessionCount(), 0);
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("addSession called with null session pointer")), 1);
    }

    void duplicateSessionIsKeptAndLogged()
    {
        DayFixture f;
        Session *a = f.addHours(f.cpap, 22, 23);
        auto *twin = new Session(f.cpap, a->s_session);
        twin->s_first = DayFixture::at(23);
        twin->s_last = DayFixture::at(24);
        LogCapture log;
        f.day->addSession(twin);
        QCOMPARE(f.day->sessionCount(), 2);
        QCOMPARE(linesContaining(log, QtCriticalMsg, QStringLiteral("adding duplicate session")), 1);
        QVERIFY(log.texts(QtCriticalMsg).first().startsWith(QStringLiteral("Day object \"Sun Mar 10 2024\"")));
    }

    void removeSession()
    {
        DayFixture f;
        Session *cpapSession = f.addHours(f.cpap, 22, 23);
        Session *oxiSession = f.addHours(f.oximeter, 22, 23);
        f.cpap->m_sessions.insert(cpapSession->s_session, cpapSession);

        QVERIFY(f.day->removeSession(cpapSession));
        QVERIFY(!f.cpap->m_sessions.contains(cpapSession->s_session));
        QCOMPARE(f.day->sessions(), QList<Session *>{oxiSession});
        QCOMPARE(f.day->machine(MT_CPAP), nullptr);
        QCOMPARE(f.day->machine(MT_OXIMETER), f.oximeter);
        delete cpapSession;

        // A session the day never held: false, yet its machine map and the day's machine entry are cleaned.
        std::unique_ptr<Session> stranger(f.make(f.cpap, DayFixture::at(1), DayFixture::at(2)));
        f.cpap->m_sessions.insert(stranger->s_session, stranger.get());
        QVERIFY(f.day->addMachine(f.cpap));
        QVERIFY(!f.day->removeSession(stranger.get()));
        QVERIFY(!f.cpap->m_sessions.contains(stranger->s_session));
        QCOMPARE(f.day->machine(MT_CPAP), nullptr);
    }

    void addMachineKeepsTheFirstOfAType()
    {
        DayFixture f;
        CPAP other(f.profile, 9);
        QVERIFY(f.day->addMachine(f.cpap));
        QVERIFY(!f.day->addMachine(&other));
        QCOMPARE(f.day->machine(MT_CPAP), f.cpap);
    }

    void destructorDeletesListedSessionsOnly()
    {
        DayFixture f;
        bool keptDeleted = false;
        bool removedDeleted = false;
        auto *kept = new WatchedSession(f.cpap, 1, &keptDeleted);
        auto *removed = new WatchedSession(f.cpap, 2, &removedDeleted);
        for (Session *s : {static_cast<Session *>(kept), static_cast<Session *>(removed)}) {
            s->s_first = DayFixture::at(1);
            s->s_last = DayFixture::at(2);
            f.day->addSession(s);
        }
        f.day->removeSession(removed);
        delete f.day;
        f.day = nullptr;
        QVERIFY(keptDeleted);
        QVERIFY(!removedDeleted);
        delete removed;
        QVERIFY(removedDeleted);
    }

    void lookups()
    {
        DayFixture f;
        Session *disabled = f.addHours(f.cpap, 20, 21);
        disabled->s_enabled = false;
        Session *enabled = f.addHours(f.cpap, 22, 23);
        Session *oxi = f.addHours(f.oximeter, 22, 23);

        QCOMPARE(f.day->firstSession(MT_CPAP), enabled);
        QCOMPARE(f.day->getSessions(MT_CPAP), QList<Session *>{enabled});
        QCOMPARE(f.day->getSessions(MT_CPAP, true), (QList<Session *>{disabled, enabled}));
        QCOMPARE(f.day->find(disabled->s_session, MT_CPAP), disabled);
        QCOMPARE(f.day->find(oxi->s_session, MT_CPAP), nullptr);
        QCOMPARE(f.day->find(oxi->s_session), oxi);
        QVERIFY(f.day->hasEnabledSessionsOf(MT_OXIMETER));
        QVERIFY(!f.day->hasEnabledSessionsOf(MT_JOURNAL));

        f.setClinicalMode(true);
        QCOMPARE(f.day->firstSession(MT_CPAP), disabled);
    }

    void membershipCountsDisabledSessions()
    {
        DayFixture f;
        Session *s = f.addHours(f.oximeter, 1, 2);
        s->s_enabled = false;
        QVERIFY(f.day->hasSessionsOf(MT_OXIMETER));
        QVERIFY(f.day->hasMachine(f.oximeter));
        QVERIFY(!f.day->hasMachine(f.cpap));
        QVERIFY(!f.day->hasEnabledSessions());
    }

    void firstAndLast_data()
    {
        QTest::addColumn<bool>("clinical");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("last");
        QTest::newRow("disabled skipped") << false << 22.0 << 30.0;
        QTest::newRow("clinical mode counts it") << true << 20.0 << 30.0;
    }

    void firstAndLast()
    {
        QFETCH(bool, clinical);
        QFETCH(double, first);
        QFETCH(double, last);
        DayFixture f;
        f.setClinicalMode(clinical);
        f.addHours(f.cpap, 20, 21)->s_enabled = false;
        f.addHours(f.cpap, 22, 29);
        f.addHours(f.oximeter, 23, 30);
        f.addHours(f.journal, 12, 40); // journal entries never widen the day

        QCOMPARE(f.day->first(), DayFixture::at(first));
        QCOMPARE(f.day->last(), DayFixture::at(last));
        QCOMPARE(f.day->lastOfType(MT_CPAP), DayFixture::at(29));
        QCOMPARE(f.day->firstOfType(MT_OXIMETER), DayFixture::at(23));
        QCOMPARE(f.day->firstOfType(MT_JOURNAL), DayFixture::at(12));
    }

    void firstAndLastAreClockCorrected()
    {
        DayFixture f;
        DayFixture::correctClock(f.cpap, 90000);
        f.addHours(f.cpap, 22, 23);
        QCOMPARE(f.day->first(), DayFixture::at(22) + 90000);
        QCOMPARE(f.day->last(), DayFixture::at(23) + 90000);
    }

    void eventsOpenAndClose()
    {
        DayFixture f;
        Session *cpap = f.addHours(f.cpap, 22, 23);
        Session *journal = f.addHours(f.journal, 22, 23);
        cpap->AddEventList(ch::Obstructive, EventListType::Event);
        journal->AddEventList(ch::BookmarkStart, EventListType::Event);

        f.day->openEvents();
        QVERIFY(f.day->m_eventsOpened);
        QVERIFY(cpap->s_eventsLoaded);
        QVERIFY(!journal->s_eventsLoaded); // journal sessions are not opened
        QVERIFY(f.day->eventsLoaded());
        QVERIFY(f.day->hasEvents());

        f.day->closeEvents();
        QVERIFY(!f.day->m_eventsOpened);
        QVERIFY(!f.day->eventsLoaded());
        QVERIFY(!f.day->hasEvents()); // journal lists are freed too
    }

    void summaryOnlyAndNoSettings()
    {
        DayFixture f;
        f.cpap->m_info.brand = QStringLiteral("Brand");
        f.cpap->m_info.model = QStringLiteral("Model");
        f.addHours(f.oximeter, 1, 2)->s_noSettings = true;
        Session *s = f.addHours(f.cpap, 1, 2);
        s->s_summaryOnly = true;
        s->s_enabled = false; // flags count on disabled sessions too

        LogCapture log;
        QVERIFY(f.day->summaryOnly());
        QVERIFY(log.lines().isEmpty());
        QVERIFY(f.day->summaryOnly(f.cpap));
        QCOMPARE(log.texts(QtDebugMsg),
                 QStringList{QStringLiteral(
                     "Day::summaryOnly() reports summary only day for machine \"Brand\" \"Model\"")});
        QVERIFY(!f.day->summaryOnly(f.oximeter));
        QVERIFY(f.day->noSettings());
        QVERIFY(f.day->noSettings(f.oximeter));
        QVERIFY(!f.day->noSettings(f.cpap));
    }

    void sortedChannels_data()
    {
        QTest::addColumn<int>("steadyBreathing");
        QTest::addColumn<bool>("listed");
        QTest::newRow("steady breathing on") << 2 << true;
        QTest::newRow("steady breathing off") << 1 << false;
    }

    void sortedChannels()
    {
        QFETCH(int, steadyBreathing);
        QFETCH(bool, listed);
        DayFixture f;
        f.profile->cpap->setSteadyBreathing(steadyBreathing);
        f.addHours(f.cpap, 22, 23);
        const ChannelID codes[] = {ch::Obstructive, ch::Hypopnea, ch::SteadyBreathingSpan};
        QHash<ChannelID, qint16> orders;
        for (ChannelID code : codes) {
            orders.insert(code, schema::channelList[code].order());
            f.cpap->m_availableChannels.insert(code, true);
        }
        schema::channelList[ch::Obstructive].setOrder(5);
        schema::channelList[ch::Hypopnea].setOrder(5);
        schema::channelList[ch::SteadyBreathingSpan].setOrder(1);

        const QList<ChannelID> sorted = f.day->getSortedMachineChannels(schema::FLAG | schema::SPAN);
        const QList<ChannelID> ofType = f.day->getSortedMachineChannelsOfType(MT_CPAP, schema::FLAG | schema::SPAN);
        for (auto it = orders.cbegin(); it != orders.cend(); ++it)
            schema::channelList[it.key()].setOrder(it.value());

        // Equal orders come out by id, the higher first, however the machine holds them.
        QList<ChannelID> expected;
        if (listed)
            expected << ch::SteadyBreathingSpan;
        expected << ch::Hypopnea << ch::Obstructive;
        QCOMPARE(sorted, expected);
        QCOMPARE(ofType, expected);
    }

    void updateCPAPCacheCountsEventChannels()
    {
        DayFixture f;
        Session *s = f.addHours(f.cpap, 22, 24);
        s->s_count.insert(ch::Obstructive, 3);
        f.cpap->m_availableChannels.insert(ch::Obstructive, true);
        f.day->updateCPAPCache();
        QCOMPARE(f.day->m_eventCounts.value(ch::Obstructive), qint64(3));
        QCOMPARE(f.day->m_eventCountsReal.value(ch::Obstructive), 3.0);
        QCOMPARE(f.day->m_hoursByType.value(MT_CPAP), 2.0F);
        QVERIFY(f.day->m_summariesOpened);
    }

    void removeMachine()
    {
        DayFixture f;
        Session *a = f.addHours(f.cpap, 22, 23);
        Session *b = f.addHours(f.cpap, 23, 24);
        f.addHours(f.oximeter, 22, 23);
        f.cpap->m_sessions.insert(a->s_session, a);
        f.cpap->m_sessions.insert(b->s_session, b);

        LogCapture log;
        f.day->removeMachine(f.journal);
        QVERIFY(log.lines().isEmpty());
        QCOMPARE(f.day->sessionCount(), 3);

        f.day->addMachine(f.journal); // a dangling machine entry without sessions
        f.day->removeMachine(f.journal);
        QCOMPARE(linesContaining(log, QtCriticalMsg, QStringLiteral("refers to machine")), 1);
        QCOMPARE(f.day->machine(MT_JOURNAL), nullptr);

        f.day->removeMachine(f.cpap);
        QCOMPARE(f.day->sessionCount(), 1);
        QCOMPARE(f.day->machine(MT_CPAP), nullptr);
        QCOMPARE(f.day->machine(MT_OXIMETER), f.oximeter);
        QVERIFY(f.cpap->m_sessions.isEmpty());
        // Two sessions, and no machine entry left after them.
        QCOMPARE(linesContaining(log, QtCriticalMsg, QStringLiteral("session")), 2);
        QCOMPARE(linesContaining(log, QtCriticalMsg, QStringLiteral("refers to machine \"CPAP-1\"")), 2);
        delete a;
        delete b;
    }
};

QUILM_TEST_GUILESS_MAIN(TestDay)
#include "tst_day.moc"
