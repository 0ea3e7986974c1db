#include "DormLib/loaders/weinmann/weinmannChannels.h"
#include "DormLib/loaders/weinmann/weinmannLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testDatabase.h"
#include "support/testMain.h"
#include "support/weinmann/weinmannCard.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace weinmanncard;

namespace {

const QString kSerial = QStringLiteral("WM27013456");
const QString kIndexDamaged = QStringLiteral("could not be read: the index of WM_DATA.TDF is damaged");
const QString kWeekDamaged =
    QStringLiteral("could not be read whole: damaged week record, ignoring the remaining week data");
const QString kRecordDamaged = QStringLiteral("could not be read whole: skipping a damaged session record");

QDateTime at(int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2024, month, day), QTime(hour, minute, second));
}

qint64 id(const QDateTime &t)
{
    return t.toSecsSinceEpoch();
}

// The night of 1 June: a week record with sessions at 21:30 (60 minutes) and 01:10 (30 minutes),
// and a detailed record of ten minutes at 21:30 that takes the first one's place.
Card nightCard()
{
    Card card;
    card.lastDay = QDate(2024, 6, 3);
    // The week record's session at 21:30 holds the minutes of the night the day record details.
    card.weeks << weekRecord(at(6, 1, 21, 0), {{QTime(21, 30), 10}, {QTime(1, 10), 30}});
    card.weeks[0].events = {deviceEvent(65, QTime(21, 39), 100), // the replaced session's
                            deviceEvent(65, QTime(1, 20), 100),  deviceEvent(9, QTime(1, 25), 100),
                            deviceEvent(64, QTime(1, 25), 50)};
    DayRecord night = detailedNight(at(6, 1, 21, 30), 600);
    night.events = {deviceEvent(65, QTime(21, 35), 100), deviceEvent(9, QTime(21, 40), 50), deviceEvent(100, QTime(21, 38), 30)};
    for (int i = 100; i < 104; ++i)
        night.status[i] = char(0x04); // artefact, 21:30:50 to 21:30:52
    for (int i = 200; i < 210; ++i)
        night.status[i] = char(0x40 | 0x80); // leak and snore, 21:31:40 to 21:31:45
    card.days << night;
    return card;
}

// Aborts the import once the progress reaches a value, as the abort button would.
class AbortingLoader : public WeinmannLoader
{
public:
    explicit AbortingLoader(int atProgress)
    {
        connect(this, &MachineLoader::setProgressValue, this, [this, atProgress](int value) {
            if (value == atProgress)
                abortImport();
        });
    }
};

// Imports, then fails, as when the store fails after the sessions were handed over: the caller
// rolls back.
class FailingLoader : public WeinmannLoader
{
public:
    int Open(const QString &path) override
    {
        WeinmannLoader::Open(path);
        return -1;
    }
};

} // namespace

// Weinmann cards imported as the application imports them: the sessions, signals, events and
// settings stored, damaged data, re-imports and aborts.
class TestWeinmannImport : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LoaderImportFixture> m_import;
    std::unique_ptr<QTemporaryDir> m_card;

    QString card() const { return m_card->path(); }
    int scalar(const QString &sql) const { return m_import->scalar(sql); }
    int import() { return m_import->import(card()); }
    int eventCount(const QDateTime &start, ChannelID channel) const
    {
        return m_import->eventCount(id(start), int(channel));
    }
    QString rows(const QString &sql) const { return storedtables::rows(sql).join('\n'); }
    QString sessions() const { return rows("SELECT session_id, start_time, end_time FROM sessions ORDER BY 1"); }

    QVariant setting(const QDateTime &start, ChannelID channel) const
    {
        return m_import->db().scalar(QStringLiteral("SELECT CASE st.data_type WHEN 'text' THEN st.json_value ELSE st.value END "
                                                    "FROM session_settings st JOIN sessions s ON "
                                                    "s.id = st.session_id WHERE s.session_id = %1 AND "
                                                    "st.channel_id = %2")
                                         .arg(id(start))
                                         .arg(channel));
    }

    // Times and values of a channel's stored events, read back as the daily page reads them.
    QList<QPair<qint64, float>> events(const QDateTime &start, ChannelID channel)
    {
        QList<QPair<qint64, float>> out;
        Machine *m = m_import->machine(kSerial);
        Session *s = m ? m->SessionExists(SessionID(id(start))) : nullptr;
        if (!s || !s->OpenEvents())
            return out;
        for (EventList *list : s->eventlist().value(channel))
            for (quint32 i = 0; i < list->count(); ++i)
                out.append({list->time(i), list->data(i)});
        return out;
    }

    QString channelRange(const QDateTime &start, ChannelID channel) const
    {
        return rows(QStringLiteral("SELECT c.count, c.min, c.max FROM session_channels c JOIN sessions s ON "
                                   "s.id = c.session_id WHERE s.session_id = %1 AND c.channel_id = %2")
                        .arg(id(start))
                        .arg(channel));
    }

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        // Registered, so that reopening finds the stored machine's loader and version.
        WeinmannLoader::Register();
    }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }

    void init()
    {
        m_import = std::make_unique<LoaderImportFixture>();
        QVERIFY(m_import->open(std::make_unique<WeinmannLoader>()));
        m_card = std::make_unique<QTemporaryDir>();
    }

    void cleanup()
    {
        m_import.reset();
        m_card.reset();
    }

    // The card's machine, its detailed and week sessions with signals, events and settings; an
    // import of the same card after a restart adds nothing.
    void cardImports()
    {
        QVERIFY(write(card(), nightCard()));
        LogCapture log;
        QCOMPARE(import(), 2);
        QCOMPARE(log.problems(), QStringList());

        QCOMPARE(rows("SELECT loader_name, serial_number, model, series, model_number, machine_type FROM machines"),
                 QStringLiteral("Weinmann|WM27013456|SOMNObalance|SOMNObalance|99|1"));
        const QDateTime detailed = at(6, 1, 21, 30);
        const QDateTime week = at(6, 2, 1, 10);
        QCOMPARE(sessions(), QStringLiteral("%1|%2|%3\n%4|%5|%6")
                                 .arg(id(detailed))
                                 .arg(detailed.toMSecsSinceEpoch())
                                 .arg(detailed.addSecs(599).toMSecsSinceEpoch())
                                 .arg(id(week))
                                 .arg(week.toMSecsSinceEpoch())
                                 .arg(week.addSecs(1800).toMSecsSinceEpoch()));

        // Detailed: flow every 200 ms, pressure and leak every 500 ms, ventilation every 2 s.
        QCOMPARE(eventCount(detailed, ch::FlowRate), 5 * 599 + 1);
        QCOMPARE(eventCount(detailed, ch::Pressure), 2 * 599 + 1);
        QCOMPARE(eventCount(detailed, ch::Leak), 2 * 599 + 1);
        QCOMPARE(eventCount(detailed, WM_rRMV), 300);
        QCOMPARE(eventCount(detailed, ch::EPAP), 0);
        QCOMPARE(channelRange(detailed, ch::Pressure), QStringLiteral("1199|10|10"));
        // Events end a second before the device's time; the RERA is kept in detailed sessions.
        QCOMPARE(events(detailed, ch::Obstructive),
                 (QList<QPair<qint64, float>>{{at(6, 1, 21, 34, 59).toMSecsSinceEpoch(), 10}}));
        QCOMPARE(events(detailed, ch::RERA),
                 (QList<QPair<qint64, float>>{{at(6, 1, 21, 39, 59).toMSecsSinceEpoch(), 5}}));
        // Status runs and the device's artefact, in time order.
        QCOMPARE(events(detailed, WM_Artefact),
                 (QList<QPair<qint64, float>>{{at(6, 1, 21, 30, 52).toMSecsSinceEpoch(), 2},
                                              {at(6, 1, 21, 37, 59).toMSecsSinceEpoch(), 3}}));
        QCOMPARE(events(detailed, ch::LeakSpan),
                 (QList<QPair<qint64, float>>{{at(6, 1, 21, 31, 45).toMSecsSinceEpoch(), 5}}));
        QCOMPARE(eventCount(detailed, ch::VSnore), 1);
        QCOMPARE(setting(detailed, ch::PAPMode).toInt(), 2);
        QCOMPARE(setting(detailed, ch::PressureMin).toDouble(), 4.0);
        QCOMPARE(setting(detailed, ch::PressureMax).toDouble(), 12.0);
        QCOMPARE(setting(detailed, WM_PressureRise).toDouble(), 0.5);
        QCOMPARE(setting(detailed, WM_Firmware).toString(), QStringLiteral("2.1.0"));
        QCOMPARE(setting(detailed, WM_TherapyTime).toDouble(), 100.0);

        // Week: a sample a minute; events 2 s before their time; RERAs are dropped, but the
        // central event under one goes too.
        QCOMPARE(eventCount(week, ch::Pressure), 30);
        QCOMPARE(eventCount(week, ch::EPAP), 30);
        QCOMPARE(channelRange(week, ch::Leak), QStringLiteral("30|45.5|45.5"));
        QCOMPARE(channelRange(week, ch::EPAP), QStringLiteral("30|8|8"));
        QCOMPARE(events(week, ch::Obstructive),
                 (QList<QPair<qint64, float>>{{at(6, 2, 1, 19, 58).toMSecsSinceEpoch(), 10}}));
        QCOMPARE(eventCount(week, ch::RERA), 0);
        QCOMPARE(eventCount(week, ch::ClearAirway), 0);
        QCOMPARE(setting(week, ch::RampTime).toInt(), 20);

        // As the next start of the program: the stored sessions' events are not in memory.
        QVERIFY(m_import->reopen());
        const auto before = m_import->snapshot();
        QCOMPARE(import(), 0);
        QCOMPARE(m_import->snapshot(), before);
    }

    // Sessions an earlier import built from week records only are replaced by detailed ones;
    // the count holds only sessions stored.
    void detailedSessionsReplaceWeekSessions()
    {
        Card weekOnly = nightCard();
        weekOnly.days.clear();
        QVERIFY(write(card(), weekOnly));
        QCOMPARE(import(), 2);
        const QDateTime start = at(6, 1, 21, 30);
        QCOMPARE(eventCount(start, ch::FlowRate), 0);
        QCOMPARE(eventCount(start, ch::Pressure), 10);

        QVERIFY(m_import->reopen());
        QVERIFY(write(card(), nightCard()));
        QCOMPARE(import(), 1);
        QCOMPARE(scalar("SELECT COUNT(*) FROM sessions"), 2);
        QCOMPARE(eventCount(start, ch::FlowRate), 5 * 599 + 1);
        QCOMPARE(eventCount(start, ch::Pressure), 2 * 599 + 1);
        QCOMPARE(scalar("SELECT session_count FROM daily_summaries WHERE date = '2024-06-01'"), 2);
    }

    // A run that is rolled back puts the week session it was replacing back, in memory as in
    // the database.
    void rollbackKeepsReplacedSession()
    {
        Card weekOnly = nightCard();
        weekOnly.days.clear();
        QVERIFY(write(card(), weekOnly));
        QCOMPARE(import(), 2);
        QVERIFY(m_import->reopen());
        const auto before = m_import->snapshot();
        const QDateTime start = at(6, 1, 21, 30);

        QVERIFY(write(card(), nightCard()));
        FailingLoader failing;
        QCOMPARE(m_import->import(failing, card()), -1);
        QCOMPARE(m_import->snapshot(), before);
        Session *kept = m_import->machine(kSerial)->SessionExists(SessionID(id(start)));
        QVERIFY(kept);
        QVERIFY(!kept->channelList().contains(ch::FlowRate));
        QCOMPARE(events(start, ch::Obstructive).size(), 1);

        // The next run replaces it.
        QCOMPARE(import(), 1);
        QCOMPARE(eventCount(start, ch::FlowRate), 5 * 599 + 1);
    }

    void damagedIndexFails_data()
    {
        QTest::addColumn<Pairs>("edits"); // value "year+751": relative to YearComplianceOffset
        QTest::addColumn<bool>("damaged");
        QTest::newRow("snore offset missing") << Pairs{{"WCD_Snore_Offset", QString()}} << true;
        QTest::newRow("offsets out of order") << Pairs{{"WCD_Pex_Offset", "2048"}} << true;
        QTest::newRow("offset beyond the file") << Pairs{{"WCD_IO_Offset", "99999999"}} << true;
        QTest::newRow("year block of 751 bytes") << Pairs{{"WeekComplianceOffset", "year+751"}} << true;
        QTest::newRow("more week records than bytes") << Pairs{{"WeekComplianceCount", "2"}} << true;
        QTest::newRow("negative week count") << Pairs{{"WeekComplianceCount", "-1"}} << true;
        QTest::newRow("day records without detail blocks")
            << Pairs{{"DayComplianceOffset", QString()}, {"TID_Flow_Offset", QString()},
                     {"TID_Status_Offset", QString()},   {"TID_P_Offset", QString()},
                     {"TID_AMV_Offset", QString()},      {"TID_Events_Offset", QString()}}
            << true;
        QTest::newRow("no detail keys and no day records")
            << Pairs{{"DayComplianceOffset", "0"}, {"TID_Flow_Offset", QString()}, {"TID_Status_Offset", "0"},
                     {"TID_P_Offset", QString()},  {"TID_AMV_Offset", QString()},  {"TID_Events_Offset", QString()},
                     {"DayComplianceCount", "0"}}
            << false;
    }

    void damagedIndexFails()
    {
        QFETCH(Pairs, edits);
        QFETCH(bool, damaged);
        Card c = nightCard();
        const QHash<QString, int> index = indexOf(c);
        for (auto &edit : edits) {
            if (edit.second == "year+751")
                edit.second = QString::number(index.value("YearComplianceOffset") + 751);
        }
        c.indexEdits = edits;
        QVERIFY(write(card(), c));
        LogCapture log;
        if (damaged) {
            QCOMPARE(import(), -1);
            QCOMPARE(log.problems().filter(kIndexDamaged).size(), 1);
            QCOMPARE(scalar("SELECT COUNT(*) FROM machines"), 0);
        } else {
            // The year block and the week records only.
            QCOMPARE(import(), 2);
            QCOMPARE(eventCount(at(6, 1, 21, 30), ch::FlowRate), 0);
        }
    }

    // Files that give no usable index or configuration fail without a machine.
    void unusableFilesFail_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("index does not parse") << QByteArray("<desc>\n<entry name=\"x\" val=\"1\">\n");
        QTest::newRow("configuration offset at the end")
            << descriptionText({{"DeviceConfigOffset", "0"}, {"YearComplianceOffset", "0"},
                                {"WeekComplianceOffset", "752"}});
    }

    void unusableFilesFail()
    {
        QFETCH(QByteArray, file);
        QFile data(m_card->filePath("WM_DATA.TDF"));
        QVERIFY(data.open(QIODevice::WriteOnly));
        data.write(file);
        data.close();
        QCOMPARE(import(), -1);
        QCOMPARE(scalar("SELECT COUNT(*) FROM machines"), 0);
        QCOMPARE(m_import->import(m_card->filePath("missing")), -1);
    }

    // Where the record's sessions and events fall, and when a record is left out.
    void datesWeekSessions_data()
    {
        QTest::addColumn<QDateTime>("record");
        QTest::addColumn<QList<QTime>>("entries"); // 30 minutes each
        QTest::addColumn<QList<QDateTime>>("starts");
        QTest::newRow("evening record, entry after midnight")
            << at(6, 1, 21, 0) << QList<QTime>{QTime(21, 30), QTime(1, 10)}
            << QList<QDateTime>{at(6, 1, 21, 30), at(6, 2, 1, 10)};
        QTest::newRow("morning record belongs to the next day")
            << at(6, 1, 8, 15) << QList<QTime>{QTime(8, 30), QTime(14, 0)}
            << QList<QDateTime>{at(6, 2, 8, 30), at(6, 2, 14, 0)};
    }

    void datesWeekSessions()
    {
        QFETCH(QDateTime, record);
        QFETCH(QList<QTime>, entries);
        QFETCH(QList<QDateTime>, starts);
        Card c;
        QList<QPair<QTime, int>> sessions;
        for (const QTime &t : entries)
            sessions.append({t, 30});
        c.weeks << weekRecord(record, sessions);
        QVERIFY(write(card(), c));
        QCOMPARE(import(), starts.size());
        QStringList ids;
        for (const QDateTime &s : starts)
            ids << QString::number(id(s));
        QCOMPARE(rows("SELECT session_id FROM sessions ORDER BY 1"), ids.join('\n'));
    }

    // A week session is built only while the record's smallest stream holds its minutes; the
    // rest of the record's sessions go too.
    void weekSessionsNeedTheirMinutes()
    {
        Card c;
        WeekRecord w = weekRecord(at(6, 1, 21, 0), {{QTime(21, 0), 20}, {QTime(22, 0), 40}, {QTime(23, 0), 1}});
        w.leak.chop(w.leak.size() - 50);
        c.weeks << w;
        QVERIFY(write(card(), c));
        QCOMPARE(import(), 1);
        QCOMPARE(eventCount(at(6, 1, 21, 0), ch::Leak), 20);
    }

    // An event at the session's last instant belongs to it; after the end a top-bit type is
    // thrown away, another type waits for the next session.
    void assignsWeekEvents()
    {
        Card c;
        WeekRecord w = weekRecord(at(6, 1, 21, 0), {{QTime(21, 0), 10}, {QTime(22, 0), 10}});
        w.events = {deviceEvent(65, QTime(21, 10), 20),  deviceEvent(0x83, QTime(21, 15), 20), deviceEvent(3, QTime(21, 20), 20),
                    deviceEvent(16, QTime(22, 5), 25)};
        c.weeks << w;
        QVERIFY(write(card(), c));
        QCOMPARE(import(), 2);
        const QDateTime first = at(6, 1, 21, 0);
        const QDateTime second = at(6, 1, 22, 0);
        QCOMPARE(events(first, ch::Obstructive),
                 (QList<QPair<qint64, float>>{{at(6, 1, 21, 9, 58).toMSecsSinceEpoch(), 2}}));
        QCOMPARE(eventCount(first, WM_EpSevereObs), 0);
        // The severe-obstruction epoch lies before the second session and is dropped there.
        QCOMPARE(eventCount(second, WM_EpSevereObs), 0);
        QCOMPARE(events(second, ch::ObstructiveHypopnea),
                 (QList<QPair<qint64, float>>{{at(6, 1, 22, 4, 58).toMSecsSinceEpoch(), 2}}));
    }

    // A damaged week record ends the week data; what came before stays and the day records are
    // still read.
    void damagedWeekRecordEndsWeekData()
    {
        Card c = nightCard();
        WeekRecord bad = weekRecord(at(6, 2, 21, 0), {{QTime(21, 0), 10}});
        bad.sessionCount = 31;
        c.weeks << bad << weekRecord(at(6, 3, 21, 0), {{QTime(21, 0), 10}});
        QVERIFY(write(card(), c));
        LogCapture log;
        QCOMPARE(import(), 2);
        QCOMPARE(log.problems().filter(kWeekDamaged).size(), 1);
        QCOMPARE(eventCount(at(6, 1, 21, 30), ch::FlowRate), 5 * 599 + 1);
    }

    // A record before the cut-off builds nothing; of one whose start the machine holds, only the
    // entry it does not hold is built.
    void skipsOlderAndKnownWeekRecords()
    {
        Card c;
        c.weeks << weekRecord(at(6, 1, 21, 0), {{QTime(21, 0), 10}}) << weekRecord(at(6, 2, 21, 0), {{QTime(21, 0), 10}});
        QVERIFY(write(card(), c));
        m_import->profile()->session->setIgnoreOlderSessionsDate(QDate(2024, 6, 2));
        m_import->profile()->session->setIgnoreOlderSessions(true);
        QCOMPARE(import(), 1);
        QCOMPARE(rows("SELECT session_id FROM sessions"), QString::number(id(at(6, 2, 21, 0))));

        c.weeks = {weekRecord(at(6, 2, 21, 0), {{QTime(21, 0), 10}, {QTime(22, 0), 10}})};
        QVERIFY(write(card(), c));
        QCOMPARE(import(), 1);
        QCOMPARE(rows("SELECT session_id FROM sessions ORDER BY 1"),
                 QString::number(id(at(6, 2, 21, 0))) + '\n' + QString::number(id(at(6, 2, 22, 0))));
    }

    void sizesDetailedSessions_data()
    {
        QTest::addColumn<int>("flowCount");
        QTest::addColumn<int>("pressureCount");
        QTest::addColumn<int>("delay");
        QTest::addColumn<int>("seconds"); // -1: damaged
        QTest::addColumn<int>("flowSamples");
        QTest::addColumn<int>("pressureSamples");
        QTest::newRow("pressure decides") << 100 << 40 << 0 << 19 << 96 << 39;
        QTest::newRow("flow decides") << 50 << 400 << 0 << 9 << 46 << 19;
        QTest::newRow("start delay of 7 fifths") << 100 << 40 << 7 << 19 << 96 << 39;
        QTest::newRow("pressure count 3") << 100 << 3 << 0 << -1 << 0 << 0;
        QTest::newRow("flow count 9") << 9 << 40 << 0 << -1 << 0 << 0;
        QTest::newRow("count beyond the block") << 100 << 4000 << 0 << -1 << 0 << 0;
    }

    void sizesDetailedSessions()
    {
        QFETCH(int, flowCount);
        QFETCH(int, pressureCount);
        QFETCH(int, delay);
        QFETCH(int, seconds);
        QFETCH(int, flowSamples);
        QFETCH(int, pressureSamples);
        Card c;
        DayRecord d = detailedNight(at(6, 1, 23, 0), 200);
        d.flowCount = flowCount;
        d.pressureCount = pressureCount;
        d.delay = delay;
        c.days << d << detailedNight(at(6, 2, 23, 0), 60);
        QVERIFY(write(card(), c));
        LogCapture log;
        const QDateTime start = at(6, 1, 23, 0);
        if (seconds < 0) {
            QCOMPARE(import(), 1);
            QCOMPARE(log.problems().filter(kRecordDamaged).size(), 1);
            QCOMPARE(rows("SELECT session_id FROM sessions"), QString::number(id(at(6, 2, 23, 0))));
            return;
        }
        QCOMPARE(import(), 2);
        const qint64 first = start.toMSecsSinceEpoch() + 1000 * ((delay + 4) / 5);
        QCOMPARE(rows(QStringLiteral("SELECT start_time, end_time FROM sessions WHERE session_id = %1").arg(id(start))),
                 QStringLiteral("%1|%2").arg(first).arg(first + 1000 * seconds));
        QCOMPARE(eventCount(start, ch::FlowRate), flowSamples);
        QCOMPARE(eventCount(start, ch::Pressure), pressureSamples);
        QCOMPARE(eventCount(start, ch::Leak), pressureSamples);
        QVERIFY(eventCount(start, WM_rRMV) <= seconds / 2 + 1);
    }

    // Each detailed session reads its own stretch of every detail block, the last one up to the
    // block's end.
    void detailedNightsReadTheirOwnStretch()
    {
        Card c;
        const QList<int> pressures{60, 80, 100};
        for (int n = 0; n < pressures.size(); ++n) {
            DayRecord d = detailedNight(at(6, 1 + n, 22, 0), 60 * (n + 1), pressures.at(n));
            if (n == 1)
                d.status.replace(10, 6, QByteArray(6, char(0x40)));
            c.days << d;
        }
        QVERIFY(write(card(), c));
        QCOMPARE(import(), 3);
        for (int n = 0; n < pressures.size(); ++n) {
            const QDateTime start = at(6, 1 + n, 22, 0);
            const int samples = 2 * (60 * (n + 1) - 1) + 1;
            QCOMPARE(channelRange(start, ch::Pressure),
                     QStringLiteral("%1|%2|%2").arg(samples).arg(pressures.at(n) / 10.0));
            QCOMPARE(eventCount(start, ch::FlowRate), 5 * (60 * (n + 1) - 1) + 1);
            QCOMPARE(eventCount(start, ch::LeakSpan), n == 1 ? 1 : 0);
        }
    }

    // Event dates follow midnight; events starting before the session are left out.
    void datesDetailedEvents_data()
    {
        QTest::addColumn<QTime>("record");
        QTest::addColumn<QTime>("eventTime");
        QTest::addColumn<int>("tenths");
        QTest::addColumn<QDateTime>("stored"); // invalid: dropped
        QTest::newRow("after midnight, next day") << QTime(23, 59, 30) << QTime(0, 0, 5) << 10
                                                  << QDateTime(QDate(2024, 6, 2), QTime(0, 0, 4));
        QTest::newRow("before midnight, same day") << QTime(23, 59, 30) << QTime(23, 59, 40) << 10
                                                   << QDateTime(QDate(2024, 6, 1), QTime(23, 59, 39));
        QTest::newRow("starting before the session") << QTime(23, 59, 30) << QTime(23, 59, 35) << 100 << QDateTime();
        QTest::newRow("duration rounded up") << QTime(22, 0) << QTime(22, 0, 30) << 11
                                             << QDateTime(QDate(2024, 6, 1), QTime(22, 0, 29));
    }

    void datesDetailedEvents()
    {
        QFETCH(QTime, record);
        QFETCH(QTime, eventTime);
        QFETCH(int, tenths);
        QFETCH(QDateTime, stored);
        Card c;
        DayRecord d = detailedNight(QDateTime(QDate(2024, 6, 1), record), 120);
        d.events = {deviceEvent(65, eventTime, tenths)};
        c.days << d;
        QVERIFY(write(card(), c));
        QCOMPARE(import(), 1);
        const auto found = events(QDateTime(QDate(2024, 6, 1), record), ch::Obstructive);
        if (!stored.isValid()) {
            QVERIFY(found.isEmpty());
            return;
        }
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().first, stored.toMSecsSinceEpoch());
        QCOMPARE(found.first().second, float((tenths + 9) / 10));
    }

    void takesModeOfDayRecord_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("papMode");
        QTest::addColumn<bool>("pressures");
        QTest::addColumn<int>("modeLines");
        QTest::newRow("automatic") << 4 << 2 << true << 0;
        QTest::newRow("fixed") << 7 << 1 << false << 0;
        QTest::newRow("unknown") << 5 << 2 << true << 1;
    }

    void takesModeOfDayRecord()
    {
        QFETCH(int, mode);
        QFETCH(int, papMode);
        QFETCH(bool, pressures);
        QFETCH(int, modeLines);
        Card c;
        c.set("CMODE00", "7"); // the record's mode wins over the configuration's
        DayRecord d = detailedNight(at(6, 1, 22, 0), 60);
        d.mode = mode;
        d.minPressure = 5500;
        c.days << d;
        QVERIFY(write(card(), c));
        LogCapture log;
        QCOMPARE(import(), 1);
        const QDateTime start = at(6, 1, 22, 0);
        QCOMPARE(setting(start, ch::PAPMode).toInt(), papMode);
        QCOMPARE(setting(start, ch::PressureMin).isValid(), pressures);
        QCOMPARE(setting(start, WM_PressureRise).isValid(), pressures);
        if (pressures)
            QCOMPARE(setting(start, ch::PressureMin).toDouble(), 5.5);
        else
            QCOMPARE(setting(start, ch::Pressure).toDouble(), 8.5);
        QCOMPARE(log.count(QtDebugMsg, "WMLoader unknown Device-Mode - please report this to the Quilm developers"),
                 modeLines);
    }

    // The humidifier share of a session's day comes from the year block's ring of day slots.
    void readsHumidifierShare_data()
    {
        QTest::addColumn<QDate>("lastDay");
        QTest::addColumn<QDate>("session"); // at 20:00
        QTest::addColumn<double>("share");
        QTest::newRow("leap year, 1 March") << QDate(2024, 3, 10) << QDate(2024, 3, 1) << 25.0;
        QTest::newRow("leap year, 29 February") << QDate(2024, 3, 10) << QDate(2024, 2, 29) << 100.0;
        QTest::newRow("common year skips the leap slot") << QDate(2023, 3, 10) << QDate(2023, 3, 1) << 25.0;
        QTest::newRow("after the last day, the year before") << QDate(2024, 3, 10) << QDate(2023, 3, 11) << 50.0;
        QTest::newRow("after the last day, no value") << QDate(2024, 3, 10) << QDate(2024, 3, 11) << 0.0;
        QTest::newRow("empty slot") << QDate(2024, 3, 10) << QDate(2024, 1, 1) << 0.0;
    }

    void readsHumidifierShare()
    {
        QFETCH(QDate, lastDay);
        QFETCH(QDate, session);
        QFETCH(double, share);
        Card c;
        c.lastDay = lastDay;
        c.slotsA[59] = char(100);
        c.slotsB[59] = char(100);
        c.slotsA[60] = char(200);
        c.slotsB[60] = char(50);
        c.slotsA[70] = char(4);
        c.slotsB[70] = char(2);
        c.slotsB[0] = char(9);
        const QDateTime start(session, QTime(20, 0));
        c.weeks << weekRecord(start, {{QTime(20, 0), 10}});
        QVERIFY(write(card(), c));
        QCOMPARE(import(), 1);
        QCOMPARE(setting(start, WM_HumidUsage).toDouble(), share);
    }

    // An abort stores nothing, wherever it comes.
    void abortStoresNothing_data()
    {
        QTest::addColumn<int>("atProgress");
        QTest::newRow("during the week records") << 10;
        QTest::newRow("before the detailed sessions") << 55;
        QTest::newRow("after the first detailed session") << 60;
    }

    void abortStoresNothing()
    {
        QFETCH(int, atProgress);
        Card c = nightCard();
        c.days << detailedNight(at(6, 2, 22, 0), 60);
        QVERIFY(write(card(), c));
        AbortingLoader loader(atProgress);
        QCOMPARE(m_import->import(loader, card()), 0);
        QCOMPARE(scalar("SELECT COUNT(*) FROM sessions"), 0);
        QCOMPARE(loader.queuedSessionCount(), 0);
    }
};

QUILM_TEST_GUILESS_MAIN(TestWeinmannImport)

#include "tst_weinmannImport.moc"
