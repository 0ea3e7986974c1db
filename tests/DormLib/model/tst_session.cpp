#include "DormLib/common/displayStrings.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "support/logCapture.h"
#include "support/sessionData.h"
#include "support/testMain.h"

#include <QDataStream>
#include <QtTest>

#include <memory>

namespace {

constexpr ChannelID kPressure = 0x110C;
constexpr ChannelID kLeak = 0x1108;

} // namespace

class TestSession : public QObject
{
    Q_OBJECT

private:
    // Owns the machines and, through its days, the sessions filed there.
    std::unique_ptr<Profile> m_profile;
    Machine *m_machine = nullptr;

    Machine *addMachine(MachineType type, MachineID id)
    {
        auto *machine = new Machine(m_profile.get(), id);
        machine->m_info.type = type;
        machine->m_info.loadername = QStringLiteral("Tester");
        machine->m_info.serial = QStringLiteral("SN1");
        m_profile->AddMachine(machine);
        return machine;
    }

private slots:
    void initTestCase()
    {
        // Log lines show local date-times; pin them.
        qputenv("TZ", "UTC");
        initializeStrings();
        schema::init();
    }

    void init()
    {
        m_profile = std::make_unique<Profile>(QStringLiteral("sessions"));
        p_profile = m_profile.get();
        m_machine = addMachine(MT_CPAP, 5);
    }

    void cleanup()
    {
        p_profile = nullptr;
        m_profile.reset();
    }

    void construction()
    {
        m_machine->m_highestSessionId = 41;
        Session next(m_machine, 0);
        QCOMPARE(next.session(), SessionID(42));
        QCOMPARE(next.type(), MT_CPAP);
        QCOMPARE(next.machine(), m_machine);

        Session given(m_machine, 7);
        QCOMPARE(given.session(), SessionID(7));
        QVERIFY(given.enabled(true));
        QVERIFY(!given.IsChanged());
        QVERIFY(!given.eventsLoaded());
        QCOMPARE(given.databaseId(), 0);
        QVERIFY(given.date().isNull());
    }

    void setLast_data()
    {
        QTest::addColumn<qint64>("last");
        QTest::addColumn<qint64>("d");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<QStringList>("warnings");

        QTest::newRow("first end") << qint64(0) << T0 + kHour << T0 + kHour << QStringList();
        QTest::newRow("later end") << T0 + kHour << T0 + 2 * kHour << T0 + 2 * kHour << QStringList();
        QTest::newRow("never earlier") << T0 + 2 * kHour << T0 + kHour << T0 + 2 * kHour << QStringList();
        QTest::newRow("at the start") << T0 + kHour << T0 << T0 + kHour
                                      << QStringList{"1 Session::set_last() d<=s_first, d 1700000000000 s_first "
                                                     "1700000000000"};
    }

    void setLast()
    {
        QFETCH(qint64, last);
        QFETCH(qint64, d);
        Session s(m_machine, 1);
        s.s_first = T0;
        s.s_last = last;

        LogCapture log;
        s.set_last(d);

        QTEST(s.realLast(), "expected");
        QTEST(log.texts(QtWarningMsg), "warnings");
    }

    void firstAndLastWithClockOffset()
    {
        Session s(m_machine, 1);
        s.s_first = T0;
        s.s_last = T0 + 2 * kHour;
        addEvents(s, kPressure, {{T0 + kMinute, 10}, {T0 + 2 * kMinute, 20}});
        TimeCorrectionSpan span;
        span.type = QStringLiteral("offset");
        span.offsetMs = 90 * kSecond;
        m_machine->setClockCorrections({span});

        // Unfiled sessions show the device's own times.
        QCOMPARE(s.first(), T0);
        QCOMPARE(s.last(), T0 + 2 * kHour);

        s.setDate(QDate(2023, 11, 14));
        QCOMPARE(s.clockOffset(), 90 * kSecond);
        QCOMPARE(s.first(), T0 + 90 * kSecond);
        QCOMPARE(s.last(), T0 + 2 * kHour + 90 * kSecond);
        QCOMPARE(s.realFirst(), T0);
        QCOMPARE(s.channelFirst(kPressure), T0 + kMinute + 90 * kSecond);
        QCOMPARE(s.channelLast(kPressure), T0 + 2 * kMinute + 90 * kSecond);
        QCOMPARE(s.s_firstTime.value(kPressure), T0 + kMinute);
        // Points in time are asked for in corrected time.
        QCOMPARE(s.valueAt(kPressure, T0 + kMinute + 90 * kSecond + 30 * kSecond), 15.0F);
    }

    // A channel's first and last times are those of its values: a list of the channel that got
    // none (a file that recorded no such event) has no time of its own.
    void channelTimesPassOverEmptyLists()
    {
        Session s(m_machine, 1);
        s.s_first = T0;
        s.s_last = T0 + kHour;
        s.AddEventList(kPressure, EventListType::Event);
        addEvents(s, kPressure, {{T0 + kMinute, 10}, {T0 + 2 * kMinute, 20}});
        s.AddEventList(kPressure, EventListType::Event);
        QCOMPARE(s.channelFirst(kPressure), T0 + kMinute);
        QCOMPARE(s.channelLast(kPressure), T0 + 2 * kMinute);
    }

    void enabledInClinicalMode()
    {
        Session s(m_machine, 1);
        s.s_enabled = false;
        QVERIFY(!s.enabled());

        p_profile->cpap->setClinicalMode(true);
        QVERIFY(s.enabled());
        QVERIFY(!s.enabled(true));
        QVERIFY(!s.s_enabled);
    }

    void setEnabledRefreshesItsDay()
    {
        auto *s = new Session(m_machine, 1);
        s->s_first = T0;
        s->s_last = T0 + 2 * kHour;
        Day *day = m_profile->addDay(QDate(2023, 11, 14));
        day->addSession(s);
        QCOMPARE(day->hours(), 2.0F);

        s->setEnabled(false);

        QCOMPARE(day->hours(), 0.0F);
        QVERIFY(!s->enabled());
    }

    void openEvents_data()
    {
        QTest::addColumn<MachineType>("type");
        QTest::addColumn<bool>("hasLists");
        QTest::addColumn<bool>("summaryOnly");
        QTest::addColumn<bool>("warn");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<bool>("warned");

        QTest::newRow("journal has no lists") << MT_JOURNAL << false << false << true << true << false;
        QTest::newRow("lists in memory") << MT_CPAP << true << false << true << true << false;
        QTest::newRow("nothing to load") << MT_CPAP << false << false << true << false << true;
        QTest::newRow("nothing to load, quietly") << MT_CPAP << false << false << false << false << false;
        // A summary has no lists: none found is no error to report.
        QTest::newRow("summary only") << MT_CPAP << false << true << true << false << false;
    }

    void openEvents()
    {
        QFETCH(MachineType, type);
        QFETCH(bool, hasLists);
        QFETCH(bool, summaryOnly);
        QFETCH(bool, warn);
        QFETCH(bool, opened);
        QFETCH(bool, warned);
        Machine *machine = addMachine(type, 9);
        Session s(machine, 255);
        s.setSummaryOnly(summaryOnly);
        if (hasLists)
            addEvents(s, kPressure, {{T0, 1}});

        LogCapture log;
        QCOMPARE(s.OpenEvents(warn), opened);

        QCOMPARE(s.eventsLoaded(), opened);
        const QStringList expected{QStringLiteral("Error Loading Events ") + s.eventFile()};
        QCOMPARE(log.texts(QtWarningMsg), warned ? expected : QStringList());
    }

    void freeEventsKeepsTheSummaries()
    {
        Session s(m_machine, 1);
        addEvents(s, kPressure, {{T0, 10}, {T0 + kMinute, 20}});
        s.setChanged(true);
        s.s_settings[0x1020] = 4.5;
        s.s_slices.append({T0, T0 + kHour});
        QCOMPARE(s.count(kPressure), 2.0F);

        s.FreeEvents();

        QVERIFY(s.eventlist().isEmpty());
        QVERIFY(!s.eventsLoaded());
        QCOMPARE(s.count(kPressure), 2.0F);
        QCOMPARE(s.settings().value(0x1020).toDouble(), 4.5);
        QCOMPARE(s.slices().size(), 1);
    }

    void removeChannel()
    {
        Session s(m_machine, 1);
        s.s_first = T0;
        s.s_last = T0 + kHour;
        addEvents(s, kPressure, {{T0, 10}, {T0 + kMinute, 20}});
        addEvents(s, kLeak, {{T0, 10}, {T0 + kMinute, 20}});
        s.UpdateSummaries();
        s.s_availableChannels.append(kPressure); // listed twice
        s.s_settings[kPressure] = 8;
        s.timeBelowThreshold(kPressure, 15.0F);
        QCOMPARE(s.physMin(kPressure), 10.0F);

        s.removeChannel(kPressure);

        QVERIFY(!s.eventlist().contains(kPressure));
        QVERIFY(!s.channelList().contains(kPressure));
        for (const auto *cache : {&s.s_count, &s.s_avg, &s.s_wavg, &s.s_min, &s.s_max, &s.s_cph, &s.s_sph, &s.s_gain})
            QVERIFY(!cache->contains(kPressure));
        QVERIFY(!s.s_sum.contains(kPressure));
        QVERIFY(!s.s_firstTime.contains(kPressure));
        QVERIFY(!s.s_lastTime.contains(kPressure));
        QVERIFY(!s.s_valueSummary.contains(kPressure));
        QVERIFY(!s.s_timeSummary.contains(kPressure));
        // The physical range, threshold answers and settings stay.
        QCOMPARE(s.s_physMin.value(kPressure), 10.0F);
        QCOMPARE(s.s_lowerThreshold.value(kPressure), 15.0F);
        QCOMPARE(s.settings().value(kPressure).toInt(), 8);
        // Other channels are untouched.
        QCOMPARE(s.count(kLeak), 2.0F);
        QVERIFY(s.channelList().contains(kLeak));
    }

    void eventFile()
    {
        Session s(m_machine, 255);
        QVERIFY2(s.eventFile().endsWith(QStringLiteral("/sessions/Tester_SN1/Events/000000ff.001")),
                 qPrintable(s.eventFile()));

        // No usable data folder gives no path rather than one relative to the working folder.
        Machine orphan(nullptr, 3);
        Session stray(&orphan, 255);
        LogCapture log;
        QCOMPARE(stray.eventFile(), QString());
    }

    void shiftTime()
    {
        Session s(m_machine, 1);
        s.s_first = T0;
        s.s_last = T0 + kHour;
        EventList *list = addEvents(s, kPressure, {{T0, 10}, {T0 + kMinute, 20}});
        s.s_firstTime[kPressure] = T0;
        s.s_lastTime[kPressure] = T0 + kMinute;
        s.s_firstTime[kLeak] = 0;
        s.s_slices.append({T0, T0 + kHour});

        LogCapture log;
        s.shiftTime(-kHour);

        QCOMPARE(s.realFirst(), T0 - kHour);
        QCOMPARE(s.realLast(), T0);
        QCOMPARE(s.s_firstTime.value(kPressure), T0 - kHour);
        QCOMPARE(s.s_lastTime.value(kPressure), T0 + kMinute - kHour);
        QCOMPARE(s.s_firstTime.value(kLeak), 0);
        QCOMPARE(list->time(1), T0 + kMinute - kHour);
        QCOMPARE(list->last(), T0 + kMinute - kHour);
        QCOMPARE(s.slices().first(), SessionSlice(T0, T0 + kHour));
        QCOMPARE(log.texts(QtDebugMsg), QStringList{"Session now starts 2023-11-14 21:13:20"});
    }

    void sliceStreamForm()
    {
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out.setByteOrder(QDataStream::LittleEndian);
            out << SessionSlice(T0, T0 + 90 * kMinute, 2);
        }
        QCOMPARE(bytes.size(), 14);
        {
            QDataStream in(bytes);
            in.setByteOrder(QDataStream::LittleEndian);
            SessionSlice slice;
            in >> slice;
            QCOMPARE(slice, SessionSlice(T0, T0 + 90 * kMinute, 2));
        }

        // Length and status are read unsigned.
        QByteArray wide;
        {
            QDataStream out(&wide, QIODevice::WriteOnly);
            out << T0 << quint32(0xFFFFFFFF) << quint16(0xFFFF);
        }
        QDataStream in(wide);
        SessionSlice slice;
        in >> slice;
        QCOMPARE(slice.end, T0 + qint64(0xFFFFFFFF));
        QCOMPARE(slice.status, 0xFFFF);
    }

    void addEventListInEitherArgumentOrder()
    {
        Session s(m_machine, 1);
        EventList *a = s.AddEventList(kPressure, EventListType::Waveform, 2.0F, 1.0F, -5.0F, 5.0F, 40.0F, true);
        EventList *b = s.AddEventList(kPressure, EventListType::Waveform, true, 2.0F, 1.0F, -5.0F, 5.0F, 40.0F);

        QCOMPARE(s.eventlist().value(kPressure), (QList<EventList *>{a, b}));
        for (const EventList *list : {a, b}) {
            QCOMPARE(list->type(), EventListType::Waveform);
            QCOMPARE(list->gain(), 2.0F);
            QCOMPARE(list->offset(), 1.0F);
            QCOMPARE(list->min(), -5.0F);
            QCOMPARE(list->max(), 5.0F);
            QCOMPARE(list->rate(), 40.0F);
            QVERIFY(list->hasSecondField());
        }
    }

    void summarySettersListTheChannelOnce()
    {
        Session s(m_machine, 1);
        s.setCount(kPressure, 3.0F);
        s.setMax(kPressure, 9.0F);
        s.setCph(kLeak, 1.5F);
        s.setPhysMax(0x1103, 20.0F);

        QCOMPARE(s.channelList(), (QList<ChannelID>{kPressure, kLeak}));
        QCOMPARE(s.count(kPressure), 3.0F);
        QCOMPARE(s.Max(kPressure), 9.0F);
        QCOMPARE(s.cph(kLeak), 1.5F);
        QCOMPARE(s.physMax(0x1103), 20.0F);
    }
};

QUILM_TEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
