#include <QtTest>

#include "DormLib/database/dailySummaryRepository.h"
#include "support/messageLog.h"
#include "support/recordedRows.h"
#include "support/repositoryFailure.h"
#include "support/testMain.h"
#include "support/twoProfileDatabase.h"

#include <memory>

namespace {

const QString kTable = QStringLiteral("daily_summaries");

// The nullable columns, which reports read by name.
const QPair<const char *, std::optional<double> DailySummaryRecord::*> kOptionalReals[] = {
    {"rdi", &DailySummaryRecord::rdi},
    {"oahi", &DailySummaryRecord::oahi},
    {"cahi", &DailySummaryRecord::cahi},
    {"pressure_avg", &DailySummaryRecord::pressure_avg},
    {"pressure_min", &DailySummaryRecord::pressure_min},
    {"pressure_max", &DailySummaryRecord::pressure_max},
    {"pressure_95th", &DailySummaryRecord::pressure_95th},
    {"leak_total_avg", &DailySummaryRecord::leak_total_avg},
    {"leak_total_95th", &DailySummaryRecord::leak_total_95th},
    {"leak_total_max", &DailySummaryRecord::leak_total_max},
    {"leak_unintentional_avg", &DailySummaryRecord::leak_unintentional_avg},
    {"spo2_avg", &DailySummaryRecord::spo2_avg},
    {"spo2_min", &DailySummaryRecord::spo2_min},
    {"pulse_avg", &DailySummaryRecord::pulse_avg},
    {"pulse_min", &DailySummaryRecord::pulse_min},
    {"pulse_max", &DailySummaryRecord::pulse_max},
};
const QPair<const char *, std::optional<int> DailySummaryRecord::*> kOptionalCounts[] = {
    {"obstructive_count", &DailySummaryRecord::obstructive_count},
    {"unclassified_count", &DailySummaryRecord::unclassified_count},
    {"hypopnea_count", &DailySummaryRecord::hypopnea_count},
    {"rera_count", &DailySummaryRecord::rera_count},
    {"clear_airway_count", &DailySummaryRecord::clear_airway_count},
    {"obstructive_hypopnea_count", &DailySummaryRecord::obstructive_hypopnea_count},
    {"central_hypopnea_count", &DailySummaryRecord::central_hypopnea_count},
    {"all_apnea_count", &DailySummaryRecord::all_apnea_count},
};

enum class Optionals { Absent, Zero, Distinct };

template<typename T>
QVariant orNull(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// Every field but the row id and calculated_at; an absent optional is a null QVariant.
QVariantList contents(const DailySummaryRecord &r)
{
    QVariantList list = {r.profile_id,  r.date, r.session_count, r.enabled_session_count, r.total_hours,
                         r.mask_on_hours, r.ahi, r.is_compliant,  r.has_oximetry,          r.sessions_hash};
    for (const auto &column : kOptionalReals)
        list << orNull(r.*column.second);
    for (const auto &column : kOptionalCounts)
        list << orNull(r.*column.second);
    return list;
}

bool isDefault(const DailySummaryRecord &r)
{
    return r.id == 0 && r.calculated_at.isEmpty() && contents(r) == contents(DailySummaryRecord());
}

DailySummaryRecord dayRecord(qint64 profile, const QString &date, Optionals optionals = Optionals::Distinct)
{
    DailySummaryRecord r;
    r.profile_id = profile;
    r.date = date;
    r.session_count = 3;
    r.enabled_session_count = 2;
    r.total_hours = 7.25;
    r.mask_on_hours = 6.5;
    r.ahi = 4.125;
    r.is_compliant = true;
    r.has_oximetry = true;
    r.sessions_hash = QStringLiteral("0123456789abcdef0123456789abcdef");
    int i = 1;
    for (const auto &column : kOptionalReals) {
        if (optionals != Optionals::Absent)
            r.*column.second = optionals == Optionals::Zero ? 0.0 : i + 0.5;
        ++i;
    }
    for (const auto &column : kOptionalCounts) {
        if (optionals != Optionals::Absent)
            r.*column.second = optionals == Optionals::Zero ? 0 : i;
        ++i;
    }
    return r;
}

QStringList datesOf(const QList<DailySummaryRecord> &records)
{
    QStringList dates;
    for (const DailySummaryRecord &r : records)
        dates << r.date;
    return dates;
}

} // namespace

class TestDailySummaryRepository : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TwoProfileDatabase> m_db;
    qint64 m_jo = 0;
    qint64 m_sam = 0;

    QStringList storedDates(qint64 profile) const
    {
        QStringList dates;
        for (const DailySummaryRecord &r : DailySummaryRepository().findByProfile(profile))
            dates.prepend(r.date);
        return dates;
    }
    // Jo's days, stored out of order, and one of Sam's on a date Jo has too.
    void storeDays()
    {
        DailySummaryRepository repo;
        for (const char *date : {"2024-01-10", "2023-12-31", "2024-01-15", "2024-01-01", "2024-01-05"})
            QVERIFY(repo.create(dayRecord(m_jo, QLatin1String(date))) > 0);
        QVERIFY(repo.create(dayRecord(m_sam, QStringLiteral("2024-01-05"))) > 0);
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TwoProfileDatabase>();
        QVERIFY(m_db->open());
        m_jo = m_db->jo();
        m_sam = m_db->sam();
    }
    void cleanup()
    {
        m_db.reset();
    }

    // Absent is NULL in the table even where the column defaults to 0, and 0 stays 0.
    void optionalColumnsRoundTrip_data()
    {
        QTest::addColumn<int>("optionals");
        QTest::newRow("absent") << int(Optionals::Absent);
        QTest::newRow("zero") << int(Optionals::Zero);
        QTest::newRow("values") << int(Optionals::Distinct);
    }
    void optionalColumnsRoundTrip()
    {
        QFETCH(int, optionals);
        DailySummaryRepository repo;
        const DailySummaryRecord stored = dayRecord(m_jo, QStringLiteral("2024-02-29"), Optionals(optionals));
        const qint64 id = repo.create(stored);
        QVERIFY(id > 0);

        QStringList columns;
        for (const auto &column : kOptionalReals)
            columns << QLatin1String(column.first);
        for (const auto &column : kOptionalCounts)
            columns << QLatin1String(column.first);
        QCOMPARE(columns.size(), 24);
        for (const QString &column : columns) {
            const QVariant value = m_db->scalar(QStringLiteral("SELECT %1 FROM daily_summaries").arg(column));
            QVERIFY2(value.isNull() == (Optionals(optionals) == Optionals::Absent), qPrintable(column));
        }

        const DailySummaryRecord found = repo.findById(id);
        QCOMPARE(found.id, id);
        QCOMPARE(contents(found), contents(stored));
        QVERIFY2(QDateTime::fromString(found.calculated_at, "yyyy-MM-dd HH:mm:ss").isValid(),
                 qPrintable(found.calculated_at));
        QCOMPARE(repo.findByProfileAndDate(m_jo, QDate(2024, 2, 29)).id, id);
    }

    // UNIQUE(profile_id, date) makes a second store of a day replace the first row.
    void restoringADayKeepsOneRow()
    {
        DailySummaryRepository repo;
        const QDate day(2024, 3, 1);
        const qint64 first = repo.create(dayRecord(m_jo, QStringLiteral("2024-03-01")));
        const qint64 sams = repo.create(dayRecord(m_sam, QStringLiteral("2024-03-01")));
        QVERIFY(repo.create(dayRecord(m_jo, QStringLiteral("2024-03-02"))) > 0);

        DailySummaryRecord again = dayRecord(m_jo, QStringLiteral("2024-03-01"), Optionals::Absent);
        again.ahi = 0.5;
        again.is_compliant = false;
        again.sessions_hash = QStringLiteral("ffffffffffffffffffffffffffffffff");
        const qint64 second = repo.create(again);
        QVERIFY(second > first);
        QCOMPARE(repo.countDays(m_jo, day, day), 1);
        const DailySummaryRecord found = repo.findByProfileAndDate(m_jo, day);
        QCOMPARE(found.id, second);
        QCOMPARE(contents(found), contents(again)); // nothing of the old row lingers
        QVERIFY(isDefault(repo.findById(first)));
        QCOMPARE(repo.findByProfileAndDate(m_sam, day).id, sams);

        again.ahi = 1.5;
        QVERIFY(repo.update(again));
        QCOMPARE(repo.countDays(m_jo, day, day), 1);
        QCOMPARE(repo.findByProfileAndDate(m_jo, day).ahi, 1.5);
        QCOMPARE(recordedrows::rowCount(*m_db, kTable), 3);

        // A profile that does not exist is refused, and said so.
        MessageLog log;
        QVERIFY(!repo.update(dayRecord(m_sam + 100, QStringLiteral("2024-03-01"))));
        QCOMPARE(repositoryfailure::warningTexts(log), QStringList({"DailySummaryRepository::create failed:"}));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("FOREIGN KEY")));
        QCOMPARE(recordedrows::rowCount(*m_db, kTable), 3);
    }

    void rangesIncludeBothEnds_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QStringList>("dates");
        QTest::newRow("both ends on rows") << QDate(2024, 1, 5) << QDate(2024, 1, 10)
                                           << QStringList({"2024-01-05", "2024-01-10"});
        QTest::newRow("one day") << QDate(2024, 1, 15) << QDate(2024, 1, 15) << QStringList({"2024-01-15"});
        QTest::newRow("across the year") << QDate(2023, 12, 1) << QDate(2024, 1, 4)
                                         << QStringList({"2023-12-31", "2024-01-01"});
        QTest::newRow("everything") << QDate(2000, 1, 1) << QDate(2100, 12, 31)
                                    << QStringList({"2023-12-31", "2024-01-01", "2024-01-05", "2024-01-10", "2024-01-15"});
        QTest::newRow("start after end") << QDate(2024, 1, 10) << QDate(2024, 1, 5) << QStringList();
        QTest::newRow("no rows") << QDate(2024, 1, 16) << QDate(2024, 2, 1) << QStringList();
    }
    void rangesIncludeBothEnds()
    {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QStringList, dates);
        storeDays();
        DailySummaryRepository repo;
        QCOMPARE(datesOf(repo.findRange(m_jo, start, end)), dates);
        QCOMPARE(repo.countDays(m_jo, start, end), dates.size());

        QVERIFY(repo.invalidateRange(m_jo, start, end));
        QStringList left = {"2023-12-31", "2024-01-01", "2024-01-05", "2024-01-10", "2024-01-15"};
        for (const QString &date : dates)
            left.removeOne(date);
        QCOMPARE(storedDates(m_jo), left);
        QCOMPARE(storedDates(m_sam), QStringList({"2024-01-05"}));
    }

    void findsAndDeletesByDate()
    {
        storeDays();
        DailySummaryRepository repo;
        MessageLog log;
        QCOMPARE(datesOf(repo.findByProfile(m_jo)),
                 QStringList({"2024-01-15", "2024-01-10", "2024-01-05", "2024-01-01", "2023-12-31"}));
        const DailySummaryRecord day = repo.findByProfileAndDate(m_jo, QDate(2024, 1, 5));
        QCOMPARE(day.profile_id, m_jo);
        QCOMPARE(day.date, QStringLiteral("2024-01-05"));
        QVERIFY(isDefault(repo.findByProfileAndDate(m_jo, QDate(2024, 1, 6))));
        QVERIFY(repo.exists(m_jo, QDate(2024, 1, 5)));
        QVERIFY(!repo.exists(m_jo, QDate(2024, 1, 6)));
        const qint64 lonely = recordedrows::addProfile(*m_db, QStringLiteral("Lonely"));
        QCOMPARE(repo.countDays(lonely, QDate(2000, 1, 1), QDate(2100, 12, 31)), 0);
        QVERIFY(repo.findByProfile(lonely).isEmpty());

        QVERIFY(repo.invalidateDate(m_jo, QDate(2024, 1, 5)));
        QVERIFY(!repo.exists(m_jo, QDate(2024, 1, 5)));
        QVERIFY(repo.exists(m_sam, QDate(2024, 1, 5)));
        QVERIFY(repo.invalidateDate(m_jo, QDate(2024, 1, 5)));
        QCOMPARE(storedDates(m_jo), QStringList({"2023-12-31", "2024-01-01", "2024-01-10", "2024-01-15"}));

        const qint64 id = repo.findByProfileAndDate(m_jo, QDate(2024, 1, 10)).id;
        QVERIFY(repo.remove(id));
        QVERIFY(!repo.remove(id));
        QCOMPARE(storedDates(m_jo), QStringList({"2023-12-31", "2024-01-01", "2024-01-15"}));
        QVERIFY(log.messages(QtWarningMsg).isEmpty());

        // Deleting the profile takes its rows along.
        QVERIFY(m_db->exec(QStringLiteral("DELETE FROM profiles WHERE id = ?"), {m_jo}));
        QCOMPARE(recordedrows::rowCount(*m_db, kTable), 1);
    }

    // Without an open test, a closed connection fails at the statement like a missing table.
    void failures_data()
    {
        QTest::addColumn<bool>("dropTable");
        QTest::newRow("table missing") << true;
        QTest::newRow("connection closed") << false;
    }
    void failures()
    {
        QFETCH(bool, dropTable);
        storeDays();
        QVERIFY(repositoryfailure::breakTable(*m_db, kTable, dropTable));
        DailySummaryRepository repo;
        const QDate from(2024, 1, 1);
        const QDate to(2024, 1, 31);
        MessageLog log;
        QCOMPARE(repo.create(dayRecord(m_jo, QStringLiteral("2024-01-02"))), qint64(-1));
        QVERIFY(!repo.update(dayRecord(m_jo, QStringLiteral("2024-01-02"))));
        QVERIFY(!repo.remove(1));
        QVERIFY(isDefault(repo.findById(1)));
        QVERIFY(isDefault(repo.findByProfileAndDate(m_jo, from)));
        QVERIFY(repo.findByProfile(m_jo).isEmpty());
        QVERIFY(repo.findRange(m_jo, from, to).isEmpty());
        QVERIFY(!repo.invalidateDate(m_jo, from));
        QVERIFY(!repo.invalidateRange(m_jo, from, to));
        QVERIFY(!repo.exists(m_jo, from));
        QCOMPARE(repo.countDays(m_jo, from, to), 0);

        QStringList expected;
        for (const char *op : {"create", "create", "remove", "findById", "findByProfileAndDate", "findByProfile",
                               "findRange", "invalidateDate", "invalidateRange", "exists", "countDays"})
            expected << QStringLiteral("DailySummaryRepository::%1 failed:").arg(QLatin1String(op));
        // Qt adds its own line about the closed connection before each of ours.
        QCOMPARE(repositoryfailure::warningTexts(log).filter(QRegularExpression("^DailySummaryRepository::")),
                 expected);
        QCOMPARE(log.contains(QtWarningMsg, QStringLiteral("no such table: daily_summaries")), dropTable);
    }
};

QUILM_TEST_GUILESS_MAIN(TestDailySummaryRepository)
#include "tst_dailySummaryRepository.moc"
