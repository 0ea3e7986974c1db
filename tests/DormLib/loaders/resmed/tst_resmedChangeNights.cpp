// The nights the clocks change, on a card written as the device writes it: one clock, no zone,
// running on through the change. Read in any zone, each recording and each STR period is a
// session of its own, as long as the device counted, none overlapping another, and the days' hours
// and indices are a UTC run's.

#include "DormLib/import/edfInfo.h"
#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/changeNights.h"
#include "support/loaderImportFixture.h"
#include "support/resmed/recordings.h"
#include "support/storedFigures.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testMain.h"
#include "support/testZone.h"
#include "support/zoneRuns.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <memory>

using namespace resmedcard;
using namespace storedfigures;

namespace {

const QString kSerial = QStringLiteral("23192876543");

// Each change night holds a session across the change and one or two after it, one of them
// within the hour the change touches; some without their files (STR.edf's periods alone). In time
// order.
const QList<Recording> kRecordings = {
    // The United States forward, 02:00 to 03:00: periods of the summary alone.
    {QDate(2025, 3, 9), QTime(1, 0), 90, false},
    {QDate(2025, 3, 9), QTime(2, 35), 15, false},
    {QDate(2025, 3, 9), QTime(3, 0), 180, false},
    // Europe forward, 02:00 to 03:00: a mask taken off and put on again, a new recording.
    {QDate(2025, 3, 30), QTime(0, 30), 120},
    {QDate(2025, 3, 30), QTime(2, 40), 20},
    {QDate(2025, 3, 30), QTime(3, 1), 179},
    // Australia back, 03:00 to 02:00.
    {QDate(2025, 4, 6), QTime(1, 30), 120},
    {QDate(2025, 4, 6), QTime(3, 45), 60},
    // Chatham forward, 02:45 to 03:45, periods alone.
    {QDate(2025, 9, 28), QTime(1, 0), 120, false},
    {QDate(2025, 9, 28), QTime(3, 10), 60, false},
    // Australia forward, 02:00 to 03:00 (Lord Howe to 02:30).
    {QDate(2025, 10, 4), QTime(23, 0), 200},
    {QDate(2025, 10, 5), QTime(2, 30), 20, false},
    {QDate(2025, 10, 5), QTime(3, 10), 120},
    // Europe back, 03:00 to 02:00.
    {QDate(2025, 10, 26), QTime(1, 0), 150},
    {QDate(2025, 10, 26), QTime(3, 40), 30},
};

struct Stored
{
    Figures figures;
    QList<qint64> starts; // ms, in time order
    QList<qint64> lengths;
};

Stored read()
{
    Stored s{figures(), {}, {}};
    for (const QString &row :
         storedtables::rows(QStringLiteral("SELECT start_time, end_time FROM sessions ORDER BY start_time"))) {
        const qint64 start = row.section(QLatin1Char('|'), 0, 0).toLongLong();
        s.starts << start;
        s.lengths << row.section(QLatin1Char('|'), 1, 1).toLongLong() - start;
    }
    return s;
}

// The event lists of each session in time order, without the ids a zone gives.
QStringList eventsInOrder(const Stored &s)
{
    QStringList rows;
    for (const QString &session : s.figures.sessions) {
        const qint64 id = session.section(QLatin1Char('|'), 0, 0).toLongLong();
        for (const QString &row : rowsOf(s.figures.events, id))
            rows << QString::number(rows.size()) + row.mid(row.indexOf(QLatin1Char('|')));
    }
    return rows;
}

const QList<Event> kEvents = {{"Obstructive Apnea", 300, 12}, {"Hypopnea", 600, 15}, {"Central Apnea", 900, 10}};

// The recordings as the device writes them: cut at its noon, where its day in STR.edf ends.
QList<Recording> cutAtNoon(const QList<changenights::Recording> &recordings, bool datalog)
{
    QList<Recording> result;
    for (const changenights::Recording &r : recordings) {
        QDateTime start = r.start;
        const QDateTime end = r.start.addSecs(60 * r.minutes);
        while (start < end) {
            const QDate noonDay = start.time() < QTime(12, 0) ? start.date() : start.date().addDays(1);
            const QDateTime cut = std::min(end, QDateTime(noonDay, QTime(12, 0), QTimeZone::utc()));
            result.append({start.date(), start.time(), int(start.secsTo(cut) / 60), datalog});
            start = cut;
        }
    }
    return result;
}

} // namespace

class TestResmedChangeNights : public QObject
{
    Q_OBJECT

    QTemporaryDir m_card;
    Stored m_utc;

    static bool stored(LoaderImportFixture &import, const QString &card)
    {
        if (!import.open(std::make_unique<ResmedLoader>()))
            return false;
        registerLoader(new ResmedLoader);
        import.profile()->session->setBackupCardData(true);
        import.profile()->session->setCompressBackupData(false);
        return import.import(card) > 0 && import.reopen();
    }

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        {
            TestZone utc("UTC");
            QVERIFY(writeRecordings(m_card.path(), kRecordings,
                                    {{"Obstructive Apnea", 300, 12}, {"Hypopnea", 600, 15}, {"Central Apnea", 900, 10}}));
            LoaderImportFixture import;
            QVERIFY(stored(import, m_card.path()));
            m_utc = read();
        }
        QCOMPARE(m_utc.starts.size(), kRecordings.size());
    }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }

    // Imported, and rebuilt from its backup, in each zone: the device's sessions, each at the UTC
    // run's instant less the zone's offset at the noon that began its night.
    void deviceSessionsInEveryZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<bool>("rebuild");
        for (const char *zone : {"Europe/Berlin", "America/New_York", "Australia/Sydney", "Australia/Lord_Howe",
                                 "Pacific/Chatham", "Asia/Kolkata", "UTC"}) {
            QTest::newRow(zone) << QByteArray(zone) << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, rebuilt").arg(QLatin1String(zone)))) << QByteArray(zone)
                                                                                               << true;
        }
    }
    void deviceSessionsInEveryZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(bool, rebuild);
        TestZone in(zone);
        LoaderImportFixture import;
        QVERIFY(stored(import, m_card.path()));
        if (rebuild) {
            QVERIFY(import.rebuild(kSerial) > 0);
            QCOMPARE(import.keptSessions().size(), 0);
        }
        const Stored now = read();
        QCOMPARE(now.starts.size(), kRecordings.size());
        QCOMPARE(now.lengths, m_utc.lengths);
        for (int i = 1; i < now.starts.size(); ++i)
            QVERIFY2(now.starts.at(i) >= now.starts.at(i - 1) + now.lengths.at(i - 1),
                     qPrintable(QStringLiteral("sessions %1 and %2 overlap").arg(i - 1).arg(i)));
        const QTimeZone tz(zone);
        for (int i = 0; i < kRecordings.size(); ++i) {
            const Recording &r = kRecordings.at(i);
            const QDate night = r.time < QTime(12, 0) ? r.date.addDays(-1) : r.date;
            const qint64 offset = tz.offsetFromUtc(QDateTime(night, QTime(12, 0), tz));
            QCOMPARE(now.starts.at(i), m_utc.starts.at(i) - offset * 1000);
        }
        QCOMPARE(eventsInOrder(now), eventsInOrder(m_utc));
        const QString diff = difference(now.figures.days, m_utc.figures.days);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

private:
    // The current row's recordings, with the recordings' files and as periods of STR.edf alone:
    // every recording stored once, as long as the device counted, none over another, and every
    // day as a UTC run has it; after a re-import and a rebuild too, and a rebuild here of what a
    // run in UTC stored.
    static void asInUtc(bool oximeter)
    {
        QFETCH(QByteArray, zone);
        QFETCH(QList<changenights::Recording>, recordings);
        const zoneruns::LoaderMaker make = [] { return std::make_unique<ResmedLoader>(); };
        for (const bool datalog : {true, false}) {
            const QList<Recording> written = cutAtNoon(recordings, datalog);
            QTemporaryDir card;
            QVERIFY(writeRecordings(card.path(), written, kEvents, oximeter));
            const Figures utc = zoneruns::clean(make, card.path(), "UTC");
            QCOMPARE(utc.sessions.size(), written.size());
            const QString off = changenights::offUtcRun(zoneruns::clean(make, card.path(), zone), utc);
            QVERIFY2(off.isEmpty(), qPrintable(QStringLiteral("datalog %1: ").arg(datalog) + off));
            for (const auto &[from, action] : {std::pair{zone, zoneruns::Reimport}, std::pair{zone, zoneruns::Rebuild},
                                               std::pair{QByteArray("UTC"), zoneruns::Rebuild}}) {
                const zoneruns::Outcome o = zoneruns::run(make, card.path(), from, zone, action);
                QVERIFY2(o.difference.isEmpty() && o.kept.isEmpty(),
                         qPrintable(QStringLiteral("datalog %1, stored in %2, %3: %4%5")
                                        .arg(datalog)
                                        .arg(QLatin1String(from), zoneruns::name(action), o.difference,
                                             zoneruns::described(o.kept))));
            }
        }
    }

private slots:
    // Around the device's noon on the day the clocks go forward.
    void springNoon_data() { changenights::addSpringNoonRows(); }
    void springNoon() { asInUtc(true); }

    // A device in use around the clock across the spring day, its recordings hours long: without
    // an oximeter, whose figures take long to work out. STR.edf keeps ten mask periods a day, so
    // the card of a recording every hour is left to the loaders that keep every one.
    void aroundTheClock_data() { changenights::addAroundTheClockRows(false); }
    void aroundTheClock() { asInUtc(false); }
};

QUILM_TEST_MAIN(TestResmedChangeNights)
#include "tst_resmedChangeNights.moc"
