#include "DormLib/model/cpap.h"
#include "DormLib/model/day.h"
#include "DormLib/model/daySplit.h"
#include "DormLib/model/oximeter.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "support/filingProfile.h"
#include "support/logCapture.h"
#include "support/sessionData.h"

#include <QtTest>

#include <ctime>
#include <memory>

// The whole test runs in London time, so the day split meets both daylight-saving changes.

namespace {

constexpr qint64 kNight = 1718053200000; // 2024-06-10 22:00 BST

qint64 utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch();
}

QList<qint64> utcList(std::initializer_list<const char *> isos)
{
    QList<qint64> result;
    for (const char *iso : isos)
        result.append(utc(iso));
    return result;
}

QList<qint16> rawValues(const EventList *e)
{
    return QList<qint16>(e->rawData().cbegin(), e->rawData().cbegin() + e->count());
}

QList<qint64> times(const EventList *e)
{
    QList<qint64> result;
    for (quint32 i = 0; i < e->count(); ++i)
        result.append(e->time(i));
    return result;
}

} // namespace

class TestDaySplit : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FilingProfile> m_filing;
    Oximeter *m_oximeter = nullptr;

    ImportSettings &settings() { return m_filing->settings(); }

    Session *recording(Machine *machine, qint64 first, qint64 last)
    {
        Session *s = FilingProfile::session(machine, first, 0);
        s->s_last = last;
        return s;
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QDateTime(QDate(2024, 6, 10), QTime(12, 0)).offsetFromUtc(), 3600);
        QCOMPARE(QTimeZone::systemTimeZoneId(), QByteArray("Europe/London"));
        schema::init();
    }

    void init()
    {
        m_filing = std::make_unique<FilingProfile>();
        settings().setSplitNonCPAPSessions(true);
        m_oximeter = m_filing->addMachine<Oximeter>();
        m_oximeter->m_info.serial = QStringLiteral("OX-1");
    }

    void cleanup() { m_filing.reset(); }

    void daySplitPoints_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<QTime>("split");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("three noons") << utc("2024-06-10T10:00:00+01:00") << utc("2024-06-12T13:00:00+01:00")
                                     << QTime(12, 0)
                                     << utcList({"2024-06-10T11:00:00Z", "2024-06-11T11:00:00Z", "2024-06-12T11:00:00Z"});
        QTest::newRow("clocks go forward") << utc("2024-03-30T11:00:00Z") << utc("2024-04-01T13:00:00+01:00")
                                           << QTime(12, 0)
                                           << utcList({"2024-03-30T12:00:00Z", "2024-03-31T11:00:00Z", "2024-04-01T11:00:00Z"});
        QTest::newRow("clocks go back") << utc("2024-10-26T11:00:00+01:00") << utc("2024-10-28T13:00:00Z")
                                        << QTime(12, 0)
                                        << utcList({"2024-10-26T11:00:00Z", "2024-10-27T12:00:00Z", "2024-10-28T12:00:00Z"});
        QTest::newRow("starts at the split") << utc("2024-06-10T12:00:00+01:00") << utc("2024-06-10T20:00:00+01:00")
                                             << QTime(12, 0) << QList<qint64>();
        QTest::newRow("ends at the split") << utc("2024-06-09T20:00:00+01:00") << utc("2024-06-10T12:00:00+01:00")
                                           << QTime(12, 0) << QList<qint64>();
        QTest::newRow("midnight split") << utc("2024-06-10T22:00:00+01:00") << utc("2024-06-11T06:00:00+01:00")
                                        << QTime(0, 0) << utcList({"2024-06-10T23:00:00Z"});
        QTest::newRow("no span") << kNight << kNight << QTime(12, 0) << QList<qint64>();
        QTest::newRow("invalid split") << kNight << kNight + 48 * kHour << QTime() << QList<qint64>();
    }
    void daySplitPoints()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(QTime, split);
        QFETCH(QList<qint64>, expected);
        QCOMPARE(::daySplitPoints(start, end, split), expected);
    }

    void daySplitPointsStopAt400()
    {
        const qint64 morning = kNight - 12 * kHour;
        const QList<qint64> cuts = ::daySplitPoints(morning, morning + 500 * 24 * kHour, QTime(12, 0));
        QCOMPARE(cuts.size(), 400);
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(cuts.last()), QDateTime(QDate(2024, 6, 10).addDays(399), QTime(12, 0)));
        // The days are counted from the start's date, whether or not its split time counts.
        QCOMPARE(::daySplitPoints(kNight, kNight + 500 * 24 * kHour, QTime(12, 0)).size(), 399);
    }

    // On the days the clocks change the boundary is still noon on the wall clock.
    void filingOnDaylightSavingDays_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("spring, before noon") << utc("2024-03-31T10:59:59Z") << QDate(2024, 3, 30);
        QTest::newRow("spring, at noon") << utc("2024-03-31T11:00:00Z") << QDate(2024, 3, 31);
        QTest::newRow("autumn, before noon") << utc("2024-10-27T11:59:59Z") << QDate(2024, 10, 26);
        QTest::newRow("autumn, at noon") << utc("2024-10-27T12:00:00Z") << QDate(2024, 10, 27);
    }
    void filingOnDaylightSavingDays()
    {
        QFETCH(qint64, start);
        QFETCH(QDate, expected);
        auto *cpap = m_filing->addMachine<CPAP>();
        Session *s = recording(cpap, start, start + kHour);
        QVERIFY(cpap->AddSession(s));
        QCOMPARE(s->date(), expected);
        QCOMPARE(cpap->pickDate(start), expected);
    }

    void splitSessionAtRefuses_data()
    {
        QTest::addColumn<qint64>("cut");
        QTest::addColumn<qint64>("dataStart");
        QTest::newRow("at the start") << kNight << kNight;
        QTest::newRow("at the end") << kNight + 2 * kHour << kNight;
        QTest::newRow("no data before the cut") << kNight + kHour << kNight + kHour;
        QTest::newRow("no data after the cut") << kNight + 2 * kHour - 30 * kMinute << kNight - 2 * kHour;
    }
    void splitSessionAtRefuses()
    {
        QFETCH(qint64, cut);
        QFETCH(qint64, dataStart);
        std::unique_ptr<Session> s(recording(m_oximeter, kNight, kNight + 2 * kHour));
        addSteadyWaveform(*s, ch::SPO2, dataStart, 90, 97, 60 * kSecond);
        QCOMPARE(::splitSessionAt(s.get(), cut, 1), nullptr);
        QCOMPARE(s->s_last, kNight + 2 * kHour);
        QCOMPARE(s->s_eventlist[ch::SPO2].first()->count(), 90u);
    }

    // Everything at or after the cut goes to the new piece; levels carry across, flags do not.
    void splitSessionAt()
    {
        const qint64 r = kNight + kHour;
        std::unique_ptr<Session> s(recording(m_oximeter, kNight, kNight + 2 * kHour));
        QVector<qint16> spo2(7200);
        for (int i = 0; i < spo2.size(); ++i)
            spo2[i] = qint16(90 + i % 10);
        addWaveform(*s, ch::SPO2, kNight, spo2, kSecond);
        addSteadyWaveform(*s, ch::Plethy, kNight + 90 * kMinute, 600, 50, kSecond);
        addSteadyWaveform(*s, ch::PerfIndex, kNight, 60, 3, kSecond);
        addEvents(*s, ch::Pulse, {{kNight + 10 * kMinute, 60}, {kNight + 50 * kMinute, 70}, {kNight + 70 * kMinute, 65}});
        addEvents(*s, ch::PulseChange, {{kNight + 30 * kMinute, 8}, {kNight + 80 * kMinute, 9}});
        s->s_slices = {SessionSlice(kNight, kNight + 30 * kMinute, 3), SessionSlice(kNight, kNight + 2 * kHour, 2)};
        s->s_settings[ch::SPO2Drop] = 94;
        s->s_settings[ch::PAPMode] = 1;
        s->s_physMin[ch::SPO2] = 50;
        s->s_gain[ch::SPO2] = 1;
        s->s_count[ch::Pulse] = 3;
        s->s_max[ch::SPO2] = 99;

        const qint64 spo2Last = s->s_eventlist[ch::SPO2].first()->last();
        std::unique_ptr<Session> piece(::splitSessionAt(s.get(), r, 4242));
        QVERIFY(piece);
        QCOMPARE(piece->session(), 4242u);
        QCOMPARE(piece->machine(), m_oximeter);
        QCOMPARE(piece->s_first, r);
        QCOMPARE(piece->s_last, kNight + 2 * kHour);
        QCOMPARE(s->s_first, kNight);
        QCOMPARE(s->s_last, r);

        // A straddling waveform is divided at the first sample at or after the cut.
        const EventList *before = s->s_eventlist[ch::SPO2].first();
        const EventList *after = piece->s_eventlist[ch::SPO2].first();
        QCOMPARE(before->count(), 3600u);
        QCOMPARE(before->last(), r);
        QCOMPARE(after->count(), 3600u);
        QCOMPARE(after->first(), r);
        QCOMPARE(after->time(0), r);
        QCOMPARE(after->last(), spo2Last);
        QCOMPARE(after->rawData()[0], qint16(90));
        QCOMPARE(after->min(), 90.0F);
        QCOMPARE(after->max(), 99.0F);
        // Whole lists stay on their side.
        QVERIFY(!s->s_eventlist.contains(ch::Plethy));
        QCOMPARE(piece->s_eventlist[ch::Plethy].first()->count(), 600u);
        QVERIFY(!piece->s_eventlist.contains(ch::PerfIndex));
        QCOMPARE(s->s_eventlist[ch::PerfIndex].first()->count(), 60u);
        // The pulse level of 70 holds across the cut.
        QCOMPARE(times(s->s_eventlist[ch::Pulse].first()),
                 (QList<qint64>{kNight + 10 * kMinute, kNight + 50 * kMinute, r}));
        QCOMPARE(rawValues(s->s_eventlist[ch::Pulse].first()), (QList<qint16>{60, 70, 70}));
        QCOMPARE(times(piece->s_eventlist[ch::Pulse].first()), (QList<qint64>{r, kNight + 70 * kMinute}));
        QCOMPARE(rawValues(piece->s_eventlist[ch::Pulse].first()), (QList<qint16>{70, 65}));
        // Flags are only divided.
        QCOMPARE(times(s->s_eventlist[ch::PulseChange].first()), QList<qint64>{kNight + 30 * kMinute});
        QCOMPARE(times(piece->s_eventlist[ch::PulseChange].first()), QList<qint64>{kNight + 80 * kMinute});

        QCOMPARE(s->s_slices, (QList<SessionSlice>{SessionSlice(kNight, kNight + 30 * kMinute, 3), SessionSlice(kNight, r, 2)}));
        QCOMPARE(piece->s_slices, QList<SessionSlice>{SessionSlice(r, kNight + 2 * kHour, 2)});
        QCOMPARE(piece->s_settings.keys(), QList<ChannelID>{ch::SPO2Drop});
        QCOMPARE(piece->s_settings[ch::SPO2Drop].toInt(), 94);
        QCOMPARE(piece->s_physMin.value(ch::SPO2), 50.0F);
        QCOMPARE(s->s_physMin.value(ch::SPO2), 50.0F);
        QVERIFY(s->s_count.isEmpty());
        QVERIFY(s->s_max.isEmpty());
        QVERIFY(s->IsChanged() && s->eventsLoaded());
        QVERIFY(piece->IsChanged() && piece->eventsLoaded());
    }

    void copyEventRange()
    {
        EventList e(EventListType::Event, 0.5F, 0.0F, 0.0F, 0.0F, 0.0, true);
        const QList<qint64> at{kNight, kNight + 700, kNight + 2500, kNight + 2600, kNight + 9000};
        const QList<qint16> values{10, 40, -6, 30, 8};
        for (int i = 0; i < at.size(); ++i)
            e.AddEvent(at[i], values[i], qint16(100 + i));

        std::unique_ptr<EventList> middle(::copyEventRange(&e, 1, 4));
        QCOMPARE(middle->count(), 3u);
        QCOMPARE(middle->first(), kNight + 700);
        QCOMPARE(middle->last(), kNight + 2600);
        QCOMPARE(times(middle.get()), at.mid(1, 3));
        QCOMPARE(rawValues(middle.get()), values.mid(1, 3));
        QCOMPARE(middle->rawData2(), (QVector<qint16>{101, 102, 103}));
        QCOMPARE(middle->min(), -3.0F);
        QCOMPARE(middle->max(), 20.0F);
        QCOMPARE(middle->gain(), 0.5F);

        std::unique_ptr<EventList> whole(::copyEventRange(&e, 0, 99));
        QCOMPARE(whole->count(), 5u);
        QVERIFY(whole->rawData().isSharedWith(e.rawData()));

        EventList fixed(EventListType::Waveform, 1.0F, 0.0F, 0.0F, 100.0F, 40.0);
        const qint16 samples[] = {1, 2, 3, 4};
        fixed.AddWaveform(kNight, samples, 4, 160);
        std::unique_ptr<EventList> tail(::copyEventRange(&fixed, 2, 4));
        QCOMPARE(tail->first(), kNight + 80);
        QCOMPARE(tail->rate(), 40.0F);
        QCOMPARE(tail->min(), 0.0F);
        QCOMPARE(tail->max(), 100.0F);
    }

    // A long oximetry recording is filed as one piece per day.
    void addSplitSession()
    {
        const qint64 first = utc("2024-06-10T20:00:00+01:00");
        const qint64 last = utc("2024-06-12T14:00:00+01:00");
        const qint64 cut1 = utc("2024-06-11T12:00:00+01:00");
        const qint64 cut2 = utc("2024-06-12T12:00:00+01:00");
        // Another session already holds the natural id of the first piece.
        Session *holder = recording(m_oximeter, first - 2 * kHour, first - kHour);
        holder->s_session = SessionID(cut1 / kSecond);
        QVERIFY(m_oximeter->AddSession(holder));

        Session *s = recording(m_oximeter, first, last);
        QVector<qint16> spo2(int((last - first) / (10 * kSecond)), 97);
        // A dip of a minute on the last morning.
        const int dip = int((utc("2024-06-12T13:00:00+01:00") - first) / (10 * kSecond));
        std::fill(spo2.begin() + dip, spo2.begin() + dip + 6, qint16(90));
        addWaveform(*s, ch::SPO2, first, spo2, 10 * kSecond);
        LogCapture log;
        QVERIFY(m_oximeter->AddSplitSession(s, false));

        const QString line = QStringLiteral("Machine::AddSession: split session %1 of OX-1 into 3 pieces at the day split time")
                                 .arg(s->session());
        QCOMPARE(log.count(QtDebugMsg, line), 1);
        QCOMPARE(s->date(), QDate(2024, 6, 10));
        QCOMPARE(s->s_last, cut1);
        Session *second = m_oximeter->SessionExists(SessionID(cut1 / kSecond) + 1);
        Session *third = m_oximeter->SessionExists(SessionID(cut2 / kSecond));
        QVERIFY(second && third);
        QCOMPARE(second->date(), QDate(2024, 6, 11));
        QCOMPARE(second->s_first, cut1);
        QCOMPARE(second->s_last, cut2);
        QCOMPARE(third->date(), QDate(2024, 6, 12));
        QCOMPARE(third->s_last, last);
        QCOMPARE(m_oximeter->sessionList().size(), 4);
        // Drops are found on the whole recording first, then go with their piece.
        QVERIFY(!s->s_eventlist.contains(ch::SPO2Drop));
        QVERIFY(!second->s_eventlist.contains(ch::SPO2Drop));
        QCOMPARE(third->s_eventlist.value(ch::SPO2Drop).size(), 1);
        QVERIFY(third->s_settings.contains(ch::SPO2Drop));
    }

    // Only non-CPAP recordings are cut, only with the setting on, and never while loading.
    void recordingsLeftWhole_data()
    {
        QTest::addColumn<bool>("cpap");
        QTest::addColumn<bool>("splitSetting");
        QTest::addColumn<bool>("allowOld");
        QTest::newRow("CPAP") << true << true << false;
        QTest::newRow("setting off") << false << false << false;
        QTest::newRow("loading stored sessions") << false << true << true;
    }
    void recordingsLeftWhole()
    {
        QFETCH(bool, cpap);
        QFETCH(bool, splitSetting);
        QFETCH(bool, allowOld);
        settings().setSplitNonCPAPSessions(splitSetting);
        Machine *machine = m_oximeter;
        if (cpap) {
            machine = m_filing->addMachine<CPAP>();
        }
        const qint64 first = utc("2024-06-10T20:00:00+01:00");
        Session *s = recording(machine, first, first + 20 * kHour);
        addSteadyWaveform(*s, ch::SPO2, first, 20 * 60, 97, kMinute);
        QVERIFY(machine->AddSplitSession(s, allowOld));
        QCOMPARE(machine->sessionList().size(), 1);
        QCOMPARE(s->s_last, first + 20 * kHour);
        QCOMPARE(s->date(), QDate(2024, 6, 10));
    }
};

int main(int argc, char *argv[])
{
    qputenv("TZ", "Europe/London");
    tzset();
    QCoreApplication app(argc, argv);
    TestDaySplit test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_daySplit.moc"
