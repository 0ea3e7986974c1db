#include <QtTest>

#include "DormLib/common/constants.h"
#include "DormLib/database/dailySummaryRepository.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/profile.h"
#include "support/dayFixture.h"
#include "support/messageLog.h"
#include "support/recordedRows.h"
#include "support/sessionData.h"
#include "support/testDatabase.h"
#include "support/testMain.h"

#include <cmath>
#include <memory>

namespace {

// The event channels of the count columns, as the devices number them.
constexpr ChannelID kClearAirway = 0x1001;
constexpr ChannelID kObstructive = 0x1002;
constexpr ChannelID kHypopnea = 0x1003;
constexpr ChannelID kApnea = 0x1004;
constexpr ChannelID kRERA = 0x1006;
constexpr ChannelID kLeakFlag = 0x100A;
constexpr ChannelID kObstructiveHypopnea = 0x1011;
constexpr ChannelID kCentralHypopnea = 0x1012;
constexpr ChannelID kLeak = 0x1108;
constexpr ChannelID kPressure = 0x110C;
constexpr ChannelID kPulse = 0x1800;
constexpr ChannelID kSPO2 = 0x1801;

const QString kDate = QStringLiteral("2024-03-10"); // the fixture's day

template<typename T>
QVariant orNull(const std::optional<T> &value)
{
    return value ? QVariant(double(*value)) : QVariant();
}

// Both without a value, or both values within float precision of each other.
bool sameFigures(const QVariantList &actual, const QVariantList &expected)
{
    if (actual.size() != expected.size())
        return false;
    for (int i = 0; i < actual.size(); ++i) {
        if (actual[i].isNull() != expected[i].isNull())
            return false;
        if (!actual[i].isNull() && std::abs(actual[i].toDouble() - expected[i].toDouble()) > 1e-4)
            return false;
    }
    return true;
}

QString describe(const QVariantList &figures)
{
    QStringList texts;
    for (const QVariant &v : figures)
        texts << (v.isNull() ? QStringLiteral("NULL") : QString::number(v.toDouble()));
    return texts.join(QStringLiteral(", "));
}

QVariantList indices(const DailySummaryRecord &r)
{
    return {r.ahi, orNull(r.rdi), orNull(r.oahi), orNull(r.cahi)};
}

QVariantList eventCounts(const DailySummaryRecord &r)
{
    return {orNull(r.obstructive_count),    orNull(r.unclassified_count),         orNull(r.hypopnea_count),
            orNull(r.rera_count),           orNull(r.clear_airway_count),         orNull(r.obstructive_hypopnea_count),
            orNull(r.central_hypopnea_count), orNull(r.all_apnea_count)};
}

QVariantList aggregates(const DailySummaryRecord &r)
{
    return {orNull(r.pressure_avg),   orNull(r.pressure_min),    orNull(r.pressure_max), orNull(r.pressure_95th),
            orNull(r.leak_total_avg), orNull(r.leak_total_95th), orNull(r.leak_total_max),
            orNull(r.leak_unintentional_avg), orNull(r.spo2_avg), orNull(r.spo2_min), orNull(r.pulse_avg),
            orNull(r.pulse_min),      orNull(r.pulse_max)};
}

// n samples of each raw value in turn.
QVector<qint16> samples(const QList<QPair<qint16, int>> &runs)
{
    QVector<qint16> result;
    for (const auto &run : runs)
        result += QVector<qint16>(run.second, run.first);
    return result;
}

QVariantList nulls(int n)
{
    return QVariantList(n, QVariant());
}

} // namespace

class TestDailySummaryFromDay : public QObject
{
    Q_OBJECT

private:
    enum Call {
        NullDay,
        JournalOnlyDay,
        DateWithoutDay,
        StoreWithoutProfile,
        RangeWithoutProfile,
        InvalidRange,
        StartAfterEnd
    };

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<DayFixture> m_f;
    qint64 m_jo = 0;

    // A session of m on date from 22:00 UTC, hours long, filed into the profile's day of date.
    Session *file(Machine *m, const QDate &date, double hours)
    {
        Day *day = m_f->profile->addDay(date);
        const qint64 start = QDateTime(date, QTime(22, 0), QTimeZone::utc()).toMSecsSinceEpoch();
        Session *s = m_f->make(m, start, start + qint64(hours * kHour));
        day->addSession(s);
        return s;
    }
    // Gives the session event counts and lets its machine learn the channels it reports.
    static void setCounts(Session *s, const QList<QPair<ChannelID, float>> &counts)
    {
        for (const auto &c : counts)
            s->setCount(c.first, c.second);
        s->machine()->registerChannelsWithData(s);
    }
    DailySummaryRecord stored(const QString &date = kDate) const
    {
        return DailySummaryRepository().findByProfileAndDate(m_jo, QDate::fromString(date, Qt::ISODate));
    }
    QStringList storedDates() const
    {
        QStringList dates;
        for (const DailySummaryRecord &r : DailySummaryRepository().findByProfile(m_jo))
            dates.prepend(r.date);
        return dates;
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->open());
        m_jo = recordedrows::addProfile(*m_db, QStringLiteral("Jo"));
        QVERIFY(m_jo > 0);
        m_f = std::make_unique<DayFixture>();
    }
    void cleanup()
    {
        m_f.reset();
        m_db.reset();
    }

    // Compliance is CPAP use against the profile's threshold; oximetry hours fill total_hours
    // on a day without CPAP use but never make the day compliant.
    void compliance_data()
    {
        QTest::addColumn<QVariant>("threshold"); // invalid: the setting was never stored
        QTest::addColumn<qint64>("cpapMs");
        QTest::addColumn<qint64>("oximeterMs");
        QTest::addColumn<bool>("compliant");
        QTest::addColumn<double>("totalHours");

        const QVariant unset;
        QTest::newRow("default, exactly 4 h") << unset << 4 * kHour << qint64(0) << true << 4.0;
        QTest::newRow("default, a second short") << unset << 4 * kHour - kSecond << qint64(0) << false
                                                 << 4.0 - 1.0 / 3600;
        QTest::newRow("6 h, exactly") << QVariant(6.0F) << 6 * kHour << qint64(0) << true << 6.0;
        QTest::newRow("6 h, 5 h 59 min") << QVariant(6.0F) << 6 * kHour - kMinute << qint64(0) << false
                                         << 6.0 - 1.0 / 60;
        QTest::newRow("3.3 h, exactly") << QVariant(3.3F) << qint64(11880000) << qint64(0) << true << 3.3;
        QTest::newRow("2 h, 3 h of use") << QVariant(2.0F) << 3 * kHour << qint64(0) << true << 3.0;
        QTest::newRow("4.5 h kept as text") << QVariant(QStringLiteral("4.5")) << 4 * kHour << qint64(0) << false
                                            << 4.0;
        QTest::newRow("oximetry only, 9 h") << unset << qint64(0) << 9 * kHour << false << 9.0;
        QTest::newRow("oximetry 9 h, CPAP 1 h") << unset << kHour << 9 * kHour << false << 1.0;
        QTest::newRow("oximetry 9 h, threshold 0") << QVariant(0.0F) << qint64(0) << 9 * kHour << false << 9.0;
    }
    void compliance()
    {
        QFETCH(QVariant, threshold);
        QFETCH(qint64, cpapMs);
        QFETCH(qint64, oximeterMs);
        QFETCH(bool, compliant);
        QFETCH(double, totalHours);
        if (threshold.typeId() == QMetaType::QString) {
            (*m_f->profile)[kKeyComplianceHours] = threshold; // as older stores hold it
            m_f->profile->cpap->refreshCache();
        } else if (threshold.isValid())
            m_f->profile->cpap->setComplianceHours(threshold.toFloat());
        if (cpapMs > 0)
            m_f->add(m_f->cpap, DayFixture::at(0), DayFixture::at(0) + cpapMs);
        if (oximeterMs > 0)
            m_f->add(m_f->oximeter, DayFixture::at(0), DayFixture::at(0) + oximeterMs);

        QVERIFY(DailySummaryRepository().calculateAndStoreFromDay(m_f->day, m_jo));
        const DailySummaryRecord r = stored();
        QCOMPARE(r.is_compliant, compliant);
        // Hours are kept in single precision.
        QVERIFY2(std::abs(r.total_hours - totalHours) < 1e-6, qPrintable(QString::number(r.total_hours)));
        QVERIFY(std::abs(r.mask_on_hours - double(cpapMs) / kHour) < 1e-6);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT is_compliant FROM daily_summaries")).toInt(), compliant ? 1 : 0);
    }

    // Two CPAP hours with Obstructive 3, Apnea 2, ClearAirway 1 and the hypopneas of the row.
    // A count is NULL when the machine never reported its channel, 0 when it has, on another day.
    void indicesAndCounts_data()
    {
        QTest::addColumn<bool>("reportedBefore"); // RERA and ObstructiveHypopnea on an earlier day
        QTest::addColumn<float>("hypopneas");
        QTest::addColumn<float>("reras");
        QTest::addColumn<float>("centralHypopneas");
        QTest::addColumn<QVariantList>("indices"); // ahi, rdi, oahi, cahi
        QTest::addColumn<QVariantList>("counts"); // in the record's order

        const QVariant null;
        // obstructive, unclassified, hypopnea, rera, clear airway, obstr. hypopnea, central hypopnea, all apnea
        QTest::newRow("never reported") << false << 4.0F << 0.0F << 0.0F << QVariantList({5.0, null, null, null})
                                        << QVariantList({3, 2, 4, null, 1, null, null, null});
        QTest::newRow("reported before, none today")
            << true << 4.0F << 0.0F << 0.0F << QVariantList({5.0, 5.0, 4.5, 0.5})
            << QVariantList({3, 2, 4, 0, 1, 0, null, null});
        QTest::newRow("reported today") << false << 4.0F << 2.0F << 1.0F << QVariantList({5.5, 6.5, 4.5, 1.0})
                                        << QVariantList({3, 2, 4, 2, 1, null, 1, null});
        QTest::newRow("half an event rounds up") << false << 4.5F << 0.0F << 0.0F
                                                 << QVariantList({5.25, null, null, null})
                                                 << QVariantList({3, 2, 5, null, 1, null, null, null});
        QTest::newRow("under half rounds down") << false << 4.49F << 0.0F << 0.0F
                                                << QVariantList({5.245, null, null, null})
                                                << QVariantList({3, 2, 4, null, 1, null, null, null});
    }
    void indicesAndCounts()
    {
        QFETCH(bool, reportedBefore);
        QFETCH(float, hypopneas);
        QFETCH(float, reras);
        QFETCH(float, centralHypopneas);
        QFETCH(QVariantList, indices);
        QFETCH(QVariantList, counts);

        if (reportedBefore)
            setCounts(file(m_f->cpap, QDate(2024, 2, 1), 7), {{kRERA, 1}, {kObstructiveHypopnea, 1}});
        QList<QPair<ChannelID, float>> today = {
            {kObstructive, 3}, {kApnea, 2}, {kClearAirway, 1}, {kHypopnea, hypopneas}};
        if (reras > 0)
            today.append({kRERA, reras});
        if (centralHypopneas > 0)
            today.append({kCentralHypopnea, centralHypopneas});
        setCounts(m_f->addHours(m_f->cpap, 0, 2), today);

        QVERIFY(DailySummaryRepository().calculateAndStoreFromDay(m_f->day, m_jo));
        const DailySummaryRecord r = stored();
        QVERIFY2(sameFigures(::indices(r), indices), qPrintable(describe(::indices(r))));
        QVERIFY2(sameFigures(eventCounts(r), counts), qPrintable(describe(eventCounts(r))));
        // NULL reaches the table as NULL even where the column defaults to 0.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT rera_count IS NULL FROM daily_summaries")).toBool(),
                 counts[3].isNull());
    }

    // Pressure and leak take the 90th percentile into their "95th" columns, the total leak comes
    // from "Leak" and the unintentional leak from the leak flags; a channel without data that day is NULL.
    void channelAggregates_data()
    {
        QTest::addColumn<bool>("cpap");
        QTest::addColumn<bool>("oximeter");
        QTest::addColumn<QVariantList>("figures");
        QTest::addColumn<bool>("hasOximetry");

        // pressure avg, min, max, 95th; leak avg, 95th, max; unintentional leak; SpO2 avg, min; pulse avg, min, max
        const QVariantList therapy = {9.12, 8.0, 16.0, 12.0, 7.4, 10.0, 40.0, 20.0};
        const QVariantList oximetry = {93.0, 90.0, 65.0, 60.0, 70.0};
        QTest::newRow("CPAP and oximeter") << true << true << therapy + oximetry << true;
        QTest::newRow("CPAP only") << true << false << therapy + nulls(5) << false;
        QTest::newRow("oximeter only") << false << true << nulls(8) + oximetry << true;
    }
    void channelAggregates()
    {
        QFETCH(bool, cpap);
        QFETCH(bool, oximeter);
        QFETCH(QVariantList, figures);
        QFETCH(bool, hasOximetry);

        // 100 samples over two hours, so that each sample weighs the same.
        const float rate = float(2 * kHour) / 100.0F;
        if (cpap) {
            Session *s = m_f->addHours(m_f->cpap, 0, 2);
            addWaveform(*s, kPressure, DayFixture::at(0), samples({{16, 80}, {24, 12}, {32, 8}}), rate, 0.5F);
            addWaveform(*s, kLeak, DayFixture::at(0), samples({{0, 50}, {10, 42}, {40, 8}}), rate);
            addEvents(*s, kLeakFlag,
                      {{DayFixture::at(0.5), 20}, {DayFixture::at(1), 20}, {DayFixture::at(1.5), 20}});
            s->UpdateSummaries();
            m_f->cpap->registerChannelsWithData(s);
        }
        if (oximeter) {
            Session *s = m_f->addHours(m_f->oximeter, 0, 2);
            addWaveform(*s, kSPO2, DayFixture::at(0), samples({{95, 60}, {90, 40}}), rate);
            addWaveform(*s, kPulse, DayFixture::at(0), samples({{60, 50}, {70, 50}}), rate);
            s->UpdateSummaries();
        }

        QVERIFY(DailySummaryRepository().calculateAndStoreFromDay(m_f->day, m_jo));
        const DailySummaryRecord r = stored();
        QVERIFY2(sameFigures(aggregates(r), figures), qPrintable(describe(aggregates(r))));
        QCOMPARE(r.has_oximetry, hasOximetry);
        QCOMPARE(r.session_count, int(cpap) + int(oximeter));
        if (!cpap) {
            // Without a CPAP machine on the day no index or count is known.
            QVERIFY(sameFigures(::indices(r), {0.0, QVariant(), QVariant(), QVariant()}));
            QVERIFY(sameFigures(eventCounts(r), nulls(8)));
            QCOMPARE(r.mask_on_hours, 0.0);
            QCOMPARE(r.total_hours, 2.0);
        }
    }

    // A day stored again replaces its row; a day that lost its hours keeps the last row, for
    // the callers decide whether to drop it.
    void restoringADayKeepsOneRow()
    {
        DailySummaryRepository repo;
        m_f->addHours(m_f->cpap, 0, 3);
        Session *disabled = m_f->addHours(m_f->cpap, 4, 5);
        disabled->setEnabled(false);
        QVERIFY(repo.calculateAndStoreFromDay(m_f->day, m_jo));
        const DailySummaryRecord first = stored();
        QCOMPARE(first.total_hours, 3.0);
        QCOMPARE(first.session_count, 2);
        QCOMPARE(first.enabled_session_count, 1);
        QCOMPARE(first.profile_id, m_jo);
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(first.sessions_hash).hasMatch(),
                 qPrintable(first.sessions_hash));

        m_f->addHours(m_f->cpap, 6, 8);
        QVERIFY(repo.calculateAndStoreFromDay(m_f->day, m_jo));
        const DailySummaryRecord second = stored();
        QVERIFY(second.id > first.id);
        QCOMPARE(second.total_hours, 5.0);
        QCOMPARE(second.enabled_session_count, 2);
        QCOMPARE(repo.countDays(m_jo, QDate(2024, 3, 10), QDate(2024, 3, 10)), 1);
        QCOMPARE(recordedrows::rowCount(*m_db, QStringLiteral("daily_summaries")), 1);

        for (Session *s : m_f->day->sessions())
            s->setEnabled(false);
        m_f->day->invalidateCache(); // a day outside the profile's map is not told by its sessions
        MessageLog log;
        QVERIFY(!repo.calculateAndStoreFromDay(m_f->day, m_jo));
        QVERIFY(log.messages(QtDebugMsg).contains(
            "DailySummaryRepository::calculateAndStoreFromDay: Skipping 2024-03-10 - no session hours"));
        QCOMPARE(stored().id, second.id);
        QCOMPARE(stored().total_hours, 5.0);
    }

    // Each refusal returns false, says why, and leaves the stored row of the day alone.
    void refusals_data()
    {
        QTest::addColumn<int>("call");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("message");
        QTest::newRow("null day") << int(NullDay) << int(QtWarningMsg)
                                  << "DailySummaryRepository::calculateAndStoreFromDay - Day is null";
        QTest::newRow("journal only") << int(JournalOnlyDay) << int(QtDebugMsg)
                                      << "DailySummaryRepository::calculateAndStoreFromDay: Skipping 2024-03-10 - no "
                                         "session hours";
        QTest::newRow("no day for the date") << int(DateWithoutDay) << int(QtDebugMsg)
                                             << "DailySummaryRepository::calculateAndStore - No data for date Mon Mar "
                                                "11 2024";
        QTest::newRow("store without a profile") << int(StoreWithoutProfile) << int(QtWarningMsg)
                                                 << "DailySummaryRepository::calculateAndStore - No active profile";
        QTest::newRow("range without a profile") << int(RangeWithoutProfile) << int(QtWarningMsg)
                                                 << "DailySummaryRepository::calculateRange - No active profile";
        QTest::newRow("invalid range") << int(InvalidRange) << int(QtWarningMsg)
                                       << "DailySummaryRepository::calculateRange - Invalid date range";
        QTest::newRow("start after end") << int(StartAfterEnd) << int(QtDebugMsg)
                                         << "DailySummaryRepository: Calculating summaries for 0 days";
    }
    void refusals()
    {
        QFETCH(int, call);
        QFETCH(int, level);
        QFETCH(QString, message);
        file(m_f->cpap, QDate(2024, 3, 10), 6);
        m_f->addHours(m_f->journal, 0, 1);
        DailySummaryRepository repo;
        QVERIFY(repo.calculateAndStore(m_jo, QDate(2024, 3, 10)));
        const qint64 id = stored().id;

        MessageLog log;
        const QDate march1(2024, 3, 1);
        bool result = true;
        switch (Call(call)) {
        case NullDay:
            result = repo.calculateAndStoreFromDay(nullptr, m_jo);
            break;
        case JournalOnlyDay:
            result = repo.calculateAndStoreFromDay(m_f->day, m_jo);
            break;
        case DateWithoutDay:
            result = repo.calculateAndStore(m_jo, QDate(2024, 3, 11));
            break;
        case StoreWithoutProfile:
            p_profile = nullptr;
            result = repo.calculateAndStore(m_jo, QDate(2024, 3, 10));
            break;
        case RangeWithoutProfile:
            p_profile = nullptr;
            result = repo.calculateRange(m_jo, march1, QDate(2024, 3, 31));
            break;
        case InvalidRange:
            result = repo.calculateRange(m_jo, march1, QDate());
            break;
        case StartAfterEnd:
            result = repo.calculateRange(m_jo, QDate(2024, 3, 11), QDate(2024, 3, 10));
            break;
        }
        QVERIFY(!result);
        const QStringList logged = log.messages(QtMsgType(level));
        QVERIFY2(logged.contains(message), qPrintable(logged.join('\n')));
        QCOMPARE(storedDates(), QStringList({kDate}));
        QCOMPARE(stored().id, id);
    }

    // The active profile's days of the range that have enabled sessions, each stored for the
    // given profile row; a day that cannot be stored makes the range fail, the others stay.
    void calculateRange_data()
    {
        QTest::addColumn<QString>("refusedDate"); // a trigger refuses this date's row
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("dates");
        QTest::newRow("every day stored") << QString() << true
                                          << QStringList({"2024-03-01", "2024-03-02", "2024-03-05"});
        QTest::newRow("one day refused") << QStringLiteral("2024-03-02") << false
                                         << QStringList({"2024-03-01", "2024-03-05"});
    }
    void calculateRange()
    {
        QFETCH(QString, refusedDate);
        QFETCH(bool, result);
        QFETCH(QStringList, dates);
        file(m_f->cpap, QDate(2024, 3, 1), 5);
        file(m_f->cpap, QDate(2024, 3, 2), 3);
        file(m_f->cpap, QDate(2024, 3, 4), 8)->setEnabled(false);
        file(m_f->oximeter, QDate(2024, 3, 5), 6);
        file(m_f->cpap, QDate(2024, 3, 9), 7); // after the range
        if (!refusedDate.isEmpty())
            QVERIFY(m_db->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON daily_summaries WHEN NEW.date = "
                                              "'%1' BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                   .arg(refusedDate)));

        MessageLog log;
        QCOMPARE(DailySummaryRepository().calculateRange(m_jo, QDate(2024, 3, 1), QDate(2024, 3, 5)), result);
        QCOMPARE(storedDates(), dates);
        QCOMPARE(stored(QStringLiteral("2024-03-01")).total_hours, 5.0);
        QCOMPARE(stored(QStringLiteral("2024-03-05")).total_hours, 6.0);
        QCOMPARE(stored(QStringLiteral("2024-03-05")).mask_on_hours, 0.0);
        const QStringList debug = log.messages(QtDebugMsg);
        QVERIFY(debug.contains(QStringLiteral("DailySummaryRepository: Calculating summaries for 5 days")));
        QVERIFY2(debug.contains(QStringLiteral("DailySummaryRepository: Calculated %1 of 5 days").arg(dates.size())),
                 qPrintable(debug.join('\n')));
        QCOMPARE(log.messages(QtWarningMsg)
                     .contains("DailySummaryRepository::calculateAndStoreFromDay: Failed to store daily summary for "
                               "2024-03-02"),
                 !result);
    }
};

QUILM_TEST_GUILESS_MAIN(TestDailySummaryFromDay)
#include "tst_dailySummaryFromDay.moc"
