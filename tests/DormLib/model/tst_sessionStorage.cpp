#include "DormLib/database/databaseManager.h"
#include "DormLib/database/sessionSummariesRepository.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "support/logCapture.h"
#include "support/sessionData.h"
#include "support/storedSession.h"
#include "support/testMain.h"

#include <QDir>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

constexpr SessionID kSessionId = 4242;

// The tables a stored session writes to.
const QStringList kSessionTables = {
    QStringLiteral("sessions"),       QStringLiteral("session_settings"), QStringLiteral("session_channels"),
    QStringLiteral("session_channel_values"), QStringLiteral("session_slices"), QStringLiteral("session_summaries"),
    QStringLiteral("event_lists"),    QStringLiteral("event_data"),       QStringLiteral("respiratory_events"),
};

QVector<qint16> ramp(int n, qint16 from, qint16 step)
{
    QVector<qint16> samples(n);
    for (int i = 0; i < n; ++i)
        samples[i] = qint16(from + (i % 40) * step);
    return samples;
}

// A two-hour night with settings, two pressure waveforms, leak, flags, a span, a flag list with
// second values, and three slices; its summaries computed as a save does.
void fillNight(Session &s, Machine *machine)
{
    s.s_settings[ch::PAPMode] = 1;
    s.s_settings[ch::Pressure] = 9.5;
    s.s_settings[ch::Journal] = QStringLiteral("slept well");
    s.s_settings[ch::BookmarkStart] = QVariantList{T0 + kMinute, T0 + kHour};
    s.s_settings[ch::BookmarkEnd] = QVariantList{T0 + 2 * kMinute, T0 + kHour + kMinute};
    s.s_settings[ch::BookmarkNotes] = QStringList{QStringLiteral("mask off"), QStringLiteral("dream")};

    EventList *pressure = addWaveform(s, ch::Pressure, T0, ramp(1800, 200, 5), 2000.0F, 0.02F);
    pressure->setDimension(QStringLiteral("cmH2O"));
    addWaveform(s, ch::Pressure, T0 + kHour, ramp(1800, 300, 3), 2000.0F, 0.02F);
    addWaveform(s, ch::LeakTotal, T0, ramp(3600, 10, 1), 2000.0F);
    addEvents(s, ch::Obstructive, {{T0 + 10 * kMinute, 12}, {T0 + 70 * kMinute, 15}});
    addEvents(s, ch::Hypopnea, {{T0 + 30 * kMinute, 20}});
    addEvents(s, ch::CSR, {{T0 + 50 * kMinute, 300}});
    EventList *flowLimit = s.AddEventList(ch::FlowLimit, EventListType::Event, true, 0.01F, 0.0F, 0.0F, 0.0F, 0.0F);
    flowLimit->AddEvent(T0 + 5 * kMinute, 40, 7);
    flowLimit->AddEvent(T0 + 6 * kMinute, 55, -3);

    s.s_slices = {SessionSlice(T0, T0 + 50 * kMinute), SessionSlice(T0 + 50 * kMinute, T0 + 60 * kMinute, 3),
                  SessionSlice(T0 + 60 * kMinute, T0 + 120 * kMinute)};
    s.UpdateSummaries();
    machine->registerChannelsWithData(&s);
    s.setChanged(true);
}

// The per-channel statistics and histograms the day figures are computed from.
void compareStatistics(const Session &original, const Session &loaded)
{
    // Their order carries no meaning: the rows come back by channel.
    QList<ChannelID> channels = loaded.s_availableChannels;
    QList<ChannelID> expectedChannels = original.s_availableChannels;
    std::sort(channels.begin(), channels.end());
    std::sort(expectedChannels.begin(), expectedChannels.end());
    QCOMPARE(channels, expectedChannels);
    QCOMPARE(loaded.s_count, original.s_count);
    QCOMPARE(loaded.s_sum, original.s_sum);
    QCOMPARE(loaded.s_avg, original.s_avg);
    QCOMPARE(loaded.s_wavg, original.s_wavg);
    QCOMPARE(loaded.s_min, original.s_min);
    QCOMPARE(loaded.s_max, original.s_max);
    QCOMPARE(loaded.s_cph, original.s_cph);
    QCOMPARE(loaded.s_sph, original.s_sph);
    QCOMPARE(loaded.s_firstTime, original.s_firstTime);
    QCOMPARE(loaded.s_lastTime, original.s_lastTime);
    QCOMPARE(loaded.s_gain, original.s_gain);
    QCOMPARE(loaded.s_valueSummary, original.s_valueSummary);
    QCOMPARE(loaded.s_timeSummary, original.s_timeSummary);
}

void compareLoaded(Session &original, const Session &loaded)
{
    QCOMPARE(loaded.databaseId(), original.databaseId());
    QCOMPARE(loaded.realFirst(), original.realFirst());
    QCOMPARE(loaded.realLast(), original.realLast());
    QCOMPARE(loaded.enabled(true), original.enabled(true));
    QCOMPARE(loaded.summaryOnly(), original.summaryOnly());
    QCOMPARE(loaded.noSettings(), original.noSettings());
    QVERIFY(loaded.summaryLoaded());

    QCOMPARE(loaded.s_settings.value(ch::PAPMode).toDouble(), 1.0);
    QCOMPARE(loaded.s_settings.value(ch::Pressure).toDouble(), 9.5);
    QCOMPARE(loaded.s_settings.value(ch::Journal).toString(), QStringLiteral("slept well"));
    QCOMPARE(loaded.s_settings.value(ch::BookmarkStart), original.s_settings.value(ch::BookmarkStart));
    QCOMPARE(loaded.s_settings.value(ch::BookmarkEnd), original.s_settings.value(ch::BookmarkEnd));
    QCOMPARE(loaded.s_settings.value(ch::BookmarkNotes).toStringList(),
             original.s_settings.value(ch::BookmarkNotes).toStringList());
    QCOMPARE(loaded.s_settings.size(), original.s_settings.size());

    compareStatistics(original, loaded);
    if (QTest::currentTestFailed())
        return;
    for (const ChannelID code : original.s_availableChannels) {
        QCOMPARE(loaded.s_physMin.value(code), original.physMin(code));
        QCOMPARE(loaded.s_physMax.value(code), original.physMax(code));
    }
    QCOMPARE(loaded.s_slices, original.s_slices);
}

void compareEventLists(const Session &original, const Session &loaded)
{
    QCOMPARE(loaded.s_eventlist.keys().size(), original.s_eventlist.keys().size());
    for (auto it = original.s_eventlist.cbegin(); it != original.s_eventlist.cend(); ++it) {
        const QList<EventList *> lists = loaded.s_eventlist.value(it.key());
        QCOMPARE(lists.size(), it.value().size());
        for (qsizetype i = 0; i < lists.size(); ++i)
            QCOMPARE(eventListDifference(*it.value().at(i), *lists.at(i)), QString());
    }
}

} // namespace

class TestSessionStorage : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StoredSessionFixture> m_fixture;

    QString folder() const { return m_fixture->db.dir() + QStringLiteral("/Events/"); }

    int total() const
    {
        int rows = 0;
        for (const QString &table : kSessionTables)
            rows += m_fixture->rows(table);
        return rows;
    }

    std::unique_ptr<Session> storedNight()
    {
        auto night = m_fixture->session(kSessionId, T0, 120);
        fillNight(*night, m_fixture->machine);
        if (!night->Store(folder()))
            return nullptr;
        return night;
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<StoredSessionFixture>();
        QVERIFY(m_fixture->open());
    }

    void cleanup() { m_fixture.reset(); }

    void roundTrip()
    {
        // Compressed and plain images both come back.
        m_fixture->profile->p_preferences[QStringLiteral("CompressSessionData")] = true;
        auto night = storedNight();
        QVERIFY(night);
        QVERIFY(night->databaseId() > 0);
        QVERIFY(!night->IsChanged());
        QVERIFY(QDir(folder()).exists());
        QVERIFY(m_fixture->db.scalar(QStringLiteral("SELECT COUNT(*) FROM event_data WHERE compression_method = 1")).toInt() > 0);

        Session loaded(m_fixture->machine, kSessionId);
        QVERIFY(loaded.LoadFromDatabase());
        compareLoaded(*night, loaded);
        if (QTest::currentTestFailed())
            return;

        QVERIFY(loaded.OpenEvents(false));
        QVERIFY(loaded.eventsLoaded());
        compareEventLists(*night, loaded);
        if (QTest::currentTestFailed())
            return;

        // Medians are stored for pressures, not for flags.
        const QString median = QStringLiteral("SELECT median FROM session_channels WHERE channel_id = ?");
        QCOMPARE(m_fixture->db.scalar(median, {ch::Pressure}).toFloat(), night->percentileSet(ch::Pressure).median);
        QVERIFY(night->percentileSet(ch::Pressure).median > 0.0F);
        QCOMPARE(m_fixture->db.scalar(median, {ch::Obstructive}).toDouble(), 0.0);

        // Flags become report rows: the apnea flags as respiratory (1), the others as 0.
        const QString rows = QStringLiteral("SELECT event_type || ':' || start_time || ':' || duration || ':' || end_time "
                                            "FROM respiratory_events WHERE channel_id = ? ORDER BY start_time");
        QCOMPARE(m_fixture->db.scalar(rows, {ch::Obstructive}).toString(),
                 QStringLiteral("1:%1:12:%2").arg(T0 + 10 * kMinute).arg(T0 + 10 * kMinute + 12000));
        QCOMPARE(m_fixture->db.scalar(rows, {ch::FlowLimit}).toString(),
                 QStringLiteral("0:%1:40:%2").arg(T0 + 5 * kMinute).arg(T0 + 5 * kMinute + 40000));
        QCOMPARE(m_fixture->db.scalar(QStringLiteral("SELECT COUNT(*) FROM respiratory_events WHERE channel_id = ?"),
                                      {ch::Pressure})
                     .toInt(),
                 0);
    }

    void restoreKeepsRowAndChildren()
    {
        auto night = storedNight();
        QVERIFY(night);
        const qint64 rowId = night->databaseId();
        QHash<QString, int> before;
        for (const QString &table : kSessionTables)
            before[table] = m_fixture->rows(table);

        night->setChanged(true);
        QVERIFY(night->Store(folder()));
        QCOMPARE(night->databaseId(), rowId);

        // A new object of the same session, as a re-import makes, adopts the stored row.
        auto again = m_fixture->session(kSessionId, T0, 120);
        fillNight(*again, m_fixture->machine);
        QVERIFY(again->Store(folder()));
        QCOMPARE(again->databaseId(), rowId);
        for (const QString &table : kSessionTables)
            QCOMPARE(m_fixture->rows(table), before.value(table));

        Session loaded(m_fixture->machine, kSessionId);
        QVERIFY(loaded.LoadFromDatabase());
        compareLoaded(*night, loaded);
    }

    void failedStoreRollsBack_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("dropTable");
        QTest::addColumn<QString>("warning");
        QTest::newRow("sessions") << "sessions" << false << "Session::StoreToDatabase(): Failed to create session";
        QTest::newRow("settings") << "session_settings" << false << "Session::StoreToDatabase(): Failed to save settings";
        QTest::newRow("channels") << "session_channels" << false << "Session::StoreToDatabase(): Failed to save channels";
        QTest::newRow("histograms") << "session_channel_values" << false
                                    << "Session::StoreToDatabase(): Failed to save value/time summaries for channel";
        QTest::newRow("slices dropped") << "session_slices" << true << "Session::StoreToDatabase(): Failed to save slices";
        QTest::newRow("summary") << "session_summaries" << false
                                 << "Session::StoreSummaryToDatabase() - Failed to save summary for session";
        QTest::newRow("event lists") << "event_lists" << false
                                     << "Session::StoreEventsToDatabase() - Failed to create event_list for channel";
        QTest::newRow("event data") << "event_data" << false
                                    << "Session::StoreEventsToDatabase() - Failed to store event data for channel";
        QTest::newRow("respiratory") << "respiratory_events" << false
                                     << "Session::StoreRespiratoryEvents() - Failed to store respiratory events";
    }

    void failedStoreRollsBack()
    {
        QFETCH(QString, table);
        QFETCH(bool, dropTable);
        QFETCH(QString, warning);
        auto night = m_fixture->session(kSessionId, T0, 120);
        fillNight(*night, m_fixture->machine);
        DatabaseManager &manager = DatabaseManager::instance();

        QVERIFY(manager.transaction());
        if (dropTable)
            QVERIFY(m_fixture->db.exec(QStringLiteral("DROP TABLE ") + table));
        else
            QVERIFY(m_fixture->refuseInserts(table));
        {
            LogCapture log;
            QVERIFY(!night->Store(folder()));
            QVERIFY(night->IsChanged());
            QVERIFY2(!log.texts(QtWarningMsg).filter(warning).isEmpty(), qPrintable(log.problems().join('\n')));
        }
        QVERIFY(manager.rollback());
        QVERIFY(m_fixture->allowInserts(table));
        QCOMPARE(total(), 0);

        // The row id handed out inside the rolled-back transaction must not be taken for a row.
        QVERIFY(manager.transaction());
        QVERIFY(night->Store(folder()));
        QVERIFY(manager.commit());
        QVERIFY(!night->IsChanged());
        QCOMPARE(m_fixture->rows(QStringLiteral("sessions")), 1);
        Session loaded(m_fixture->machine, kSessionId);
        QVERIFY(loaded.LoadFromDatabase());
        compareLoaded(*night, loaded);
    }

    void notStoredKeepsSessionChanged_data()
    {
        QTest::addColumn<bool>("machineStored");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<bool>("changed");
        QTest::newRow("machine without row")
            << false << T0 << "Session::Store() - Machine not in database yet, skipping database storage" << true;
        // It can never be stored, so it is not offered again.
        QTest::newRow("no start") << true << qint64(0) << "Session::StoreToDatabase(): Skipping session 4242 with first=0"
                                  << false;
    }

    void notStoredKeepsSessionChanged()
    {
        QFETCH(bool, machineStored);
        QFETCH(qint64, first);
        QFETCH(QString, warning);
        QFETCH(bool, changed);
        if (!machineStored)
            m_fixture->machine->m_databaseId = 0;
        auto night = m_fixture->session(kSessionId, T0, 120);
        fillNight(*night, m_fixture->machine);
        night->s_first = first;

        LogCapture log;
        QVERIFY(!night->Store(folder()));
        QCOMPARE(night->IsChanged(), changed);
        QCOMPARE(log.count(QtWarningMsg, warning), 1);
        QCOMPARE(total(), 0);
    }

    void settingsStored_data()
    {
        QTest::addColumn<ChannelID>("code");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("dataType");
        QTest::addColumn<double>("number");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QVariant>("reloaded");
        const QVariantList marks{T0, T0 + kHour};
        QTest::newRow("number") << ch::PAPMode << QVariant(2) << "numeric" << 2.0 << QString() << QVariant(2.0);
        QTest::newRow("not a number") << ch::PAPMode << QVariant(QStringLiteral("auto")) << "numeric" << 0.0 << QString()
                                      << QVariant(0.0);
        QTest::newRow("bookmark starts") << ch::BookmarkStart << QVariant(marks) << "json" << 0.0
                                         << QStringLiteral("[%1,%2]").arg(T0).arg(T0 + kHour) << QVariant(marks);
        QTest::newRow("bookmark notes") << ch::BookmarkNotes << QVariant(QStringList{"a", "b c"}) << "json" << 0.0
                                        << "[\"a\",\"b c\"]" << QVariant(QStringList{"a", "b c"});
        QTest::newRow("journal") << ch::Journal << QVariant(QStringLiteral("tired")) << "text" << 0.0 << "tired"
                                 << QVariant(QStringLiteral("tired"));
        QTest::newRow("empty journal") << ch::Journal << QVariant(QString()) << QString() << 0.0 << QString() << QVariant();
        const QDateTime updated = QDateTime::fromMSecsSinceEpoch(T0 + kMinute, Qt::UTC);
        QTest::newRow("date-time as milliseconds") << ch::LastUpdated << QVariant(updated) << "numeric"
                                                   << double(T0 + kMinute) << QString() << QVariant(updated);
    }

    void settingsStored()
    {
        QFETCH(ChannelID, code);
        QFETCH(QVariant, value);
        QFETCH(QString, dataType);
        QFETCH(double, number);
        QFETCH(QString, json);
        QFETCH(QVariant, reloaded);
        auto night = m_fixture->session(kSessionId, T0, 60);
        night->s_settings[code] = value;
        QVERIFY(night->StoreToDatabase());

        const TestDatabase &db = m_fixture->db;
        const QString select = QStringLiteral("SELECT %1 FROM session_settings WHERE channel_id = ?");
        QCOMPARE(m_fixture->rows(QStringLiteral("session_settings")), dataType.isEmpty() ? 0 : 1);
        if (!dataType.isEmpty()) {
            QCOMPARE(db.scalar(select.arg("data_type"), {code}).toString(), dataType);
            QCOMPARE(db.scalar(select.arg("value"), {code}).toDouble(), number);
            QCOMPARE(db.scalar(select.arg("json_value"), {code}).toString(), json);
        }

        Session loaded(m_fixture->machine, kSessionId);
        QVERIFY(loaded.LoadFromDatabase());
        QCOMPARE(loaded.s_settings.value(code), reloaded);
    }

    void settingsLoaded_data()
    {
        QTest::addColumn<ChannelID>("code");
        QTest::addColumn<QString>("dataType");
        QTest::addColumn<QVariant>("json");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QString>("warning");
        QTest::newRow("json object") << ch::BookmarkStart << "json" << QVariant("{\"a\":1}") << QVariant(3.0)
                                     << "Session::LoadFromDatabase(): JSON value for channel 2056 is not an array";
        QTest::newRow("json array of another channel")
            << ch::Weight << "json" << QVariant("[1,2]") << QVariant(QVariantList{1, 2}) << QString();
        QTest::newRow("json without text")
            << ch::BookmarkStart << "json" << QVariant("") << QVariant(3.0)
            << "Session::LoadFromDatabase(): Unknown dataType json for channel 2056 - treating as numeric";
        QTest::newRow("empty text") << ch::Journal << "text" << QVariant() << QVariant(QString(""))
                                    << "LoadFromDatabase: session 4242 has text channel 53248 with empty json_value — "
                                       "stored as empty string";
        QTest::newRow("unknown type") << ch::PAPMode << "blob" << QVariant() << QVariant(3.0)
                                      << "Session::LoadFromDatabase(): Unknown dataType blob for channel 4608 - "
                                         "treating as numeric";
        QTest::newRow("no type") << ch::PAPMode << QString() << QVariant() << QVariant(3.0) << QString();
    }

    void settingsLoaded()
    {
        QFETCH(ChannelID, code);
        QFETCH(QString, dataType);
        QFETCH(QVariant, json);
        QFETCH(QVariant, expected);
        QFETCH(QString, warning);
        auto night = m_fixture->session(kSessionId, T0, 60);
        QVERIFY(night->StoreToDatabase());
        QVERIFY(m_fixture->db.exec(QStringLiteral("INSERT INTO session_settings (session_id, profile_id, channel_id, value, "
                                                  "data_type, json_value) VALUES (?, ?, ?, 3, ?, ?)"),
                                   {night->databaseId(), m_fixture->profileRowId, code,
                                    dataType.isNull() ? QVariant() : QVariant(dataType), json}));

        LogCapture log;
        Session loaded(m_fixture->machine, kSessionId);
        QVERIFY(loaded.LoadFromDatabase());
        QCOMPARE(loaded.s_settings.value(code), expected);
        QCOMPARE(log.texts(QtWarningMsg), warning.isEmpty() ? QStringList() : QStringList{warning});
    }

    void summaryRow()
    {
        auto night = m_fixture->session(kSessionId, T0, 150);
        night->setCount(ch::Obstructive, 6);
        night->setCount(ch::Hypopnea, 3);
        night->s_wavg[ch::Pressure] = 9.5F;
        night->s_max[ch::Pressure] = 12.0F;
        night->s_wavg[ch::SPO2] = 95.0F;
        night->s_min[ch::SPO2] = 88.0F;
        m_fixture->machine->registerChannelsWithData(night.get());
        QVERIFY(night->StoreToDatabase());

        const SessionSummaryRecord row = SessionSummariesRepository().findBySession(night->databaseId());
        QCOMPARE(row.hours_used, 2.5);
        QCOMPARE(row.mask_on_hours, 2.5);
        QCOMPARE(row.ahi, 9.0 / 2.5);
        // Channels the machine never reported stay NULL, not 0.
        QCOMPARE(row.obstructive_count, std::optional<qint32>(6));
        QCOMPARE(row.hypopnea_count, std::optional<qint32>(3));
        QVERIFY(!row.rera_count && !row.rdi && !row.oahi && !row.cahi);
        QCOMPARE(row.pressure_avg, std::optional<double>(9.5));
        QVERIFY(!row.pressure_min);
        QCOMPARE(row.pressure_max, std::optional<double>(12.0));
        QVERIFY(!row.pressure_95th); // the event lists are not loaded
        QCOMPARE(row.spo2_avg, std::optional<double>(95.0));
        QCOMPARE(row.spo2_min, std::optional<double>(88.0));
        QVERIFY(!row.leak_total_avg && !row.leak_total_max && !row.pulse_avg);
    }

    void summaryHours_data()
    {
        QTest::addColumn<QList<SessionSlice>>("slices");
        QTest::addColumn<double>("maskOn");
        QTest::addColumn<double>("ahi");
        QTest::newRow("no slices") << QList<SessionSlice>() << 2.0 << 3.0;
        QTest::newRow("one hour on") << QList<SessionSlice>{SessionSlice(T0, T0 + kHour),
                                                             SessionSlice(T0 + kHour, T0 + 2 * kHour, 3)}
                                     << 1.0 << 6.0;
        QTest::newRow("never on") << QList<SessionSlice>{SessionSlice(T0, T0 + 2 * kHour, 3)} << 0.0 << 0.0;
    }

    void summaryHours()
    {
        QFETCH(QList<SessionSlice>, slices);
        QFETCH(double, maskOn);
        QFETCH(double, ahi);
        auto night = m_fixture->session(kSessionId, T0, 120);
        night->setCount(ch::Obstructive, 6);
        night->s_slices = slices;
        QVERIFY(night->StoreToDatabase());
        const SessionSummaryRecord row = SessionSummariesRepository().findBySession(night->databaseId());
        QCOMPARE(row.hours_used, 2.0);
        QCOMPARE(row.mask_on_hours, maskOn);
        QCOMPARE(row.ahi, ahi);
    }

    // A stored session answers with what a load of its rows gives, so a day computed before
    // and after the next start is one day: a summary-only count stays the rate over the hours,
    // not rounded, and a channel without samples holds no count, average or histogram, only
    // what was set directly.
    void storedStatisticsAreWhatLoadGives_data()
    {
        QTest::addColumn<bool>("summaryOnly");
        QTest::addColumn<float>("obstructive");
        QTest::addColumn<float>("leakMax"); // -1: none
        QTest::newRow("summary-only rate and reported maximum") << true << 0.625F << 52.8F;
        QTest::newRow("recorded events, an empty leak list") << false << 2.0F << -1.0F;
    }

    void storedStatisticsAreWhatLoadGives()
    {
        QFETCH(bool, summaryOnly);
        QFETCH(float, obstructive);
        QFETCH(float, leakMax);
        auto night = m_fixture->session(kSessionId, T0, 150);
        if (summaryOnly) {
            night->setSummaryOnly(true);
            night->setCph(ch::Obstructive, 0.25F);
            night->setCount(ch::Obstructive, 0.25F * 2.5F);
            night->setMax(ch::LeakTotal, leakMax);
        } else {
            addEvents(*night, ch::Obstructive, {{T0 + kHour, 10}, {T0 + 2 * kHour, 12}});
            addWaveform(*night, ch::Pressure, T0, ramp(600, 200, 5), 2000.0F, 0.02F);
            night->AddEventList(ch::LeakTotal, EventListType::Waveform, 1.0F, 0.0F, 0.0F, 0.0F, 2000.0F);
            night->UpdateSummaries();
        }
        m_fixture->machine->registerChannelsWithData(night.get());
        night->setChanged(true);
        QVERIFY(night->Store(folder()));

        Session loaded(m_fixture->machine, kSessionId);
        QVERIFY(loaded.LoadFromDatabase());
        compareStatistics(*night, loaded);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(night->s_count.value(ch::Obstructive), obstructive);
        QVERIFY(night->s_availableChannels.contains(ch::LeakTotal));
        QCOMPARE(night->s_max.value(ch::LeakTotal, -1.0F), leakMax);
        for (const auto *cache : {&night->s_count, &night->s_avg, &night->s_wavg, &night->s_min})
            QVERIFY(!cache->contains(ch::LeakTotal));
        QVERIFY(!night->s_valueSummary.contains(ch::LeakTotal));
        QCOMPARE(night->s_valueSummary.contains(ch::Pressure), !summaryOnly);
    }

    void summaryOnlyCounts()
    {
        auto night = m_fixture->session(kSessionId, T0, 150);
        night->setSummaryOnly(true);
        night->setCount(ch::Obstructive, 1);
        night->setCph(ch::Obstructive, 6.0F);
        QVERIFY(night->StoreToDatabase());
        QVERIFY(m_fixture->db.exec(
            QStringLiteral("UPDATE session_summaries SET obstructive_count = 4, hypopnea_count = 3, rera_count = NULL")));

        Session loaded(m_fixture->machine, kSessionId);
        QVERIFY(loaded.LoadSummary());
        QCOMPARE(loaded.s_count.value(ch::Obstructive), 15.0F); // the rate over 2.5 hours wins
        QCOMPARE(loaded.s_count.value(ch::Hypopnea), 3.0F);
        QVERIFY(!loaded.s_count.contains(ch::RERA));
        QCOMPARE(loaded.s_availableChannels, (QList<ChannelID>{ch::Obstructive, ch::Hypopnea}));

        // Loaded once: a second call reads nothing, so a row gone since changes nothing.
        QVERIFY(m_fixture->db.exec(QStringLiteral("DELETE FROM sessions")));
        QVERIFY(loaded.LoadSummary());
        QCOMPARE(loaded.s_count.value(ch::Obstructive), 15.0F);
    }

    void loadFailures()
    {
        Session missing(m_fixture->machine, kSessionId);
        {
            LogCapture log;
            QVERIFY(!missing.LoadSummary());
            QCOMPARE(log.texts(QtWarningMsg),
                     (QStringList{"Session::LoadFromDatabase(): Session 4242 not found in database",
                                  "Session::LoadSummary() - Database load failed for session 4242"}));
        }
        QVERIFY(!missing.summaryLoaded());

        m_fixture->machine->m_databaseId = 0;
        LogCapture log;
        QVERIFY(!missing.LoadSummary());
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Session::LoadSummary() - Session not in database")), 1);
        QVERIFY(log.problems().isEmpty());
    }

    void enabledFlagAndRemoval()
    {
        auto night = m_fixture->session(kSessionId, T0, 60);
        QVERIFY(night->StoreToDatabase());
        const QString enabled = QStringLiteral("SELECT enabled FROM sessions");
        night->setEnabled(false);
        QCOMPARE(m_fixture->db.scalar(enabled).toInt(), 0);

        // Setting the value it already has writes nothing.
        QVERIFY(m_fixture->db.exec(QStringLiteral("UPDATE sessions SET enabled = 1")));
        night->setEnabled(false);
        QCOMPARE(m_fixture->db.scalar(enabled).toInt(), 1);

        night->s_settings[ch::PAPMode] = 1;
        night->s_slices = {SessionSlice(T0, T0 + kHour)};
        QVERIFY(night->StoreToDatabase());
        QVERIFY(total() > 3);
        night->Destroy();
        QCOMPARE(total(), 0);
        QCOMPARE(night->databaseId(), 0);
    }
};

QUILM_TEST_GUILESS_MAIN(TestSessionStorage)
#include "tst_sessionStorage.moc"
