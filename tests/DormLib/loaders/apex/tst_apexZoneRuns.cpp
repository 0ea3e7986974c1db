// One Apex card, its device's clock without a zone, read by runs in different time zones: stored
// in one and imported again, rebuilt or upgraded in another, it leaves what a clean import there
// leaves; the nights the clocks change keep the device's lengths; a summary record changed on the
// card is read again in place of its session whatever zone stored it.

#include "DormLib/loaders/apex/apexLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"

#include "support/apex/apexCard.h"
#include "support/changeNights.h"
#include "support/logCapture.h"
#include "support/storedTables.h"
#include "support/utcNights.h"
#include "support/loaderImportFixture.h"
#include "support/storedFigures.h"
#include "support/storedProfile.h"
#include "support/testDatabase.h"
#include "support/testMain.h"
#include "support/testZone.h"
#include "support/zoneRuns.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <optional>

using namespace apexcard;
using namespace storedfigures;

namespace {

const QString kFolder = QStringLiteral("/APAPDATA/00000000");

struct Recording
{
    QDate date;
    QTime time;
    int minutes = 0;
    bool detail = false; // its minutes in the detail ring
};

// In time order. Sessions as far apart as the offsets of a pair of zones, so that the ids one zone
// gives are those the other gave other sessions: New York and Chatham 18 h 45 min, UTC and
// Kolkata 5 h 30 min, Berlin and New York 6 h, Sydney and Lord Howe half an hour in June. The
// nights the clocks change in Europe (forward on 30 March, back on 26 October) and Australia
// (forward on 5 October, Lord Howe by half an hour), each with a session across the change and
// one after it.
const QList<Recording> kRecordings = {
    {QDate(2025, 1, 9), QTime(3, 0), 60},          {QDate(2025, 1, 9), QTime(21, 45), 30},
    {QDate(2025, 1, 10), QTime(22, 0), 120, true}, {QDate(2025, 1, 11), QTime(3, 30), 20},
    {QDate(2025, 1, 11), QTime(4, 0), 60},         {QDate(2025, 3, 29), QTime(23, 0), 240, true},
    {QDate(2025, 3, 30), QTime(3, 10), 40},        {QDate(2025, 6, 14), QTime(22, 0), 20},
    {QDate(2025, 6, 14), QTime(22, 30), 60, true}, {QDate(2025, 10, 4), QTime(23, 30), 180, true},
    {QDate(2025, 10, 5), QTime(3, 0), 30},         {QDate(2025, 10, 25), QTime(23, 0), 270, true},
    {QDate(2025, 10, 26), QTime(3, 45), 30},
};

// A session of the summary alone whose id no pair of zones gives another session.
const int kChanged = 10;

int summariesAlone()
{
    return int(std::count_if(kRecordings.cbegin(), kRecordings.cend(), [](const Recording &r) { return !r.detail; }));
}

QList<Summary> summaries()
{
    QList<Summary> out;
    for (const Recording &r : kRecordings) {
        const QDateTime start(r.date, r.time, Qt::UTC);
        out.append({start, start.addSecs(r.minutes * 60)});
    }
    return out;
}

QList<Detail> detail()
{
    QList<Detail> blocks;
    for (const Recording &r : kRecordings) {
        if (!r.detail)
            continue;
        QList<Minute> minutes(r.minutes, Minute{85, 0, 0, 0, 0});
        minutes[10] = Minute{120, 0, 2, 1, 1};
        minutes[r.minutes - 5] = Minute{110, 0, 1, 0, 2};
        blocks.append({QDateTime(r.date, r.time, Qt::UTC), minutes});
    }
    return blocks;
}

std::unique_ptr<MachineLoader> makeLoader()
{
    return std::make_unique<ApexLoader>();
}

// A card of these recordings, each with its minutes in the detail ring.
bool writeRecordings(const QString &root, const QList<changenights::Recording> &recordings)
{
    QList<Summary> sessions;
    QList<Detail> blocks;
    for (const changenights::Recording &r : recordings) {
        sessions.append({r.start, r.start.addSecs(r.minutes * 60)});
        blocks.append({r.start, QList<Minute>(r.minutes, Minute{85, 0, 1, 0, 0})});
    }
    return writeCard(root + kFolder, sessions, &blocks);
}

changenights::Recording recording(int month, int day, int hour, int minute, int minutes)
{
    return {QDateTime(QDate(2025, month, day), QTime(hour, minute), QTimeZone::utc()), minutes};
}

} // namespace

class TestApexZoneRuns : public QObject
{
    Q_OBJECT

    QTemporaryDir m_card;
    QList<utcnights::Stored> m_utc;

    static bool writeTo(const QString &root, const QList<Summary> &sessions)
    {
        const QList<Detail> minutes = detail();
        return writeCard(root + kFolder, sessions, &minutes);
    }

    QList<utcnights::Stored> storedIn(const QByteArray &zone)
    {
        TestZone in(zone);
        LoaderImportFixture import;
        if (!import.open(makeLoader()) || import.import(m_card.path()) != kRecordings.size())
            return {};
        return utcnights::stored();
    }

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        QVERIFY(writeTo(m_card.path(), summaries()));
        m_utc = storedIn("UTC");
        QCOMPARE(m_utc.size(), kRecordings.size());
    }
    void cleanupTestCase() { StoredProfile::finishProcess(); }
    void cleanup() { deleteLoaders(); }

    // Stored in one zone, then imported again, rebuilt or upgraded in another: a re-import adds
    // nothing, a rebuild or an upgrade equals a clean import there, with nothing kept.
    void zoneRuns_data() { zoneruns::addRows({zoneruns::Reimport, zoneruns::Rebuild, zoneruns::Upgrade}); }
    void zoneRuns()
    {
        QFETCH(QByteArray, storedIn);
        QFETCH(QByteArray, runIn);
        QFETCH(int, action);
        const zoneruns::Outcome o = zoneruns::run(makeLoader, m_card.path(), storedIn, runIn, zoneruns::Action(action));
        QVERIFY2(o.ran, qPrintable(o.difference));
        QCOMPARE(o.before.sessions.size(), kRecordings.size());
        QVERIFY2(o.difference.isEmpty(), qPrintable(o.difference));
        QVERIFY(o.kept.isEmpty());
    }

    // Stored in Berlin, restored in Sydney from a package without the notes of what each session
    // was read from, then imported again, rebuilt or upgraded there: a clean import there. A
    // session of the summary alone holds one pressure and one leak, as another night may: read
    // again, it is stored beside the one stored without notes.
    void restoredWithoutNotes_data() { zoneruns::addActionRows(); }
    void restoredWithoutNotes()
    {
        QFETCH(int, action);
        const zoneruns::Outcome o = zoneruns::run(makeLoader, m_card.path(), "Europe/Berlin", "Australia/Sydney",
                                                  zoneruns::Action(action), {}, {"Australia/Sydney", true, false});
        QVERIFY(o.ran);
        if (action != zoneruns::Reimport) {
            QVERIFY2(o.difference.isEmpty(), qPrintable(o.difference));
            return;
        }
        const Figures clean = zoneruns::clean(makeLoader, m_card.path(), "Australia/Sydney");
        for (const QString &row : clean.sessions)
            QVERIFY2(o.after.sessions.contains(row), qPrintable(row + " is missing"));
        QCOMPARE(o.after.sessions.size(), kRecordings.size() + summariesAlone());
    }

    // A session the user left out, stored without notes by a run in another zone, stays left out
    // when a re-import reads it again in its place.
    void readAgainElsewhereStaysLeftOut()
    {
        std::optional<TestZone> zone;
        zone.emplace("Europe/Berlin");
        LoaderImportFixture import;
        QVERIFY(import.open(makeLoader()));
        QCOMPARE(import.import(m_card.path()), kRecordings.size());
        // One with its minutes: a session of the summary alone is not found again.
        for (Session *s : import.profile()->GetMachines(MT_CPAP).first()->sessionList()) {
            if (s->last() - s->first() == 120 * 60000LL)
                s->setEnabled(false);
        }
        QVERIFY(import.db().exec(QStringLiteral("DELETE FROM imported_files")));
        zone.reset();
        zone.emplace("Australia/Sydney");
        QVERIFY(import.reopen());
        QCOMPARE(import.import(m_card.path()), kRecordings.size());
        QCOMPARE(import.scalar(QStringLiteral("SELECT COUNT(*) FROM sessions")), kRecordings.size() + summariesAlone());
        QCOMPARE(import.scalar(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE enabled = 0")), 1);
    }

    // In each zone every session lasts as long as the device counted, its lists as far after its
    // start, and starts where the UTC run's did less the zone's offset at the noon that began its
    // night; none overlaps the next, across a change of offset too.
    void changeNights_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<int>("acrossChanges");
        QTest::newRow("Berlin") << QByteArray("Europe/Berlin") << 2;
        QTest::newRow("Sydney") << QByteArray("Australia/Sydney") << 1;
        QTest::newRow("Lord Howe") << QByteArray("Australia/Lord_Howe") << 1;
        QTest::newRow("New York") << QByteArray("America/New_York") << 0;
        QTest::newRow("Chatham") << QByteArray("Pacific/Chatham") << 0;
        QTest::newRow("Kolkata") << QByteArray("Asia/Kolkata") << 0;
    }
    void changeNights()
    {
        QFETCH(QByteArray, zone);
        QFETCH(int, acrossChanges);
        QCOMPARE(utcnights::acrossChanges(m_utc, QTimeZone(zone)), acrossChanges);
        const QString diff = utcnights::difference(storedIn(zone), m_utc, QTimeZone(zone));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // Recordings either side of the device's noon on the spring day read apart as a run in UTC
    // reads them; a re-import adds nothing, and a rebuild, here or of a card stored in UTC, equals
    // a clean import.
    void springNoon_data() { changenights::addSpringNoonRows(); }
    void springNoon()
    {
        const QString diff = zoneruns::springNoonRow(makeLoader, writeRecordings, {true, false});
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // A card imported, then another in a run that gives one of its recordings the id of a stored
    // session: where that session is the same recording it stays, else the run names the recording
    // it skipped, keeping what was stored and noting nothing of it as read: the next run names it
    // again.
    void otherRecordingUnderStoredId_data()
    {
        QTest::addColumn<QByteArray>("firstIn");
        QTest::addColumn<QList<changenights::Recording>>("first");
        QTest::addColumn<QByteArray>("secondIn");
        QTest::addColumn<QList<changenights::Recording>>("second");
        QTest::addColumn<int>("added"); // -1: the recording is skipped; -2: it is a shorter copy, left out
        const changenights::Recording nap = recording(3, 30, 11, 10, 40);
        const changenights::Recording afterNoon = recording(3, 30, 12, 10, 40);
        QTest::newRow("spring day, a nap then the nap and one after noon")
            << QByteArray("Europe/Berlin") << QList{nap} << QByteArray("Europe/Berlin") << QList{nap, afterNoon} << 1;
        // 01:00 in Berlin is midnight in UTC.
        QTest::newRow("another start") << QByteArray("Europe/Berlin") << QList{recording(1, 10, 1, 0, 60)}
                                       << QByteArray("UTC") << QList{recording(1, 10, 0, 0, 60)} << -1;
        // Longer, it would be the recording read on; shorter, a copy of it made during the night.
        QTest::newRow("shorter") << QByteArray("Europe/Berlin") << QList{recording(1, 10, 1, 0, 90)}
                                 << QByteArray("Europe/Berlin") << QList{recording(1, 10, 1, 0, 60)} << -2;
    }
    void otherRecordingUnderStoredId()
    {
        QFETCH(QByteArray, firstIn);
        QFETCH(QList<changenights::Recording>, first);
        QFETCH(QByteArray, secondIn);
        QFETCH(QList<changenights::Recording>, second);
        QFETCH(int, added);
        QTemporaryDir firstCard;
        QTemporaryDir secondCard;
        QVERIFY(writeRecordings(firstCard.path(), first));
        QVERIFY(writeRecordings(secondCard.path(), second));
        const Figures expected = added >= 0 ? zoneruns::clean(makeLoader, secondCard.path(), secondIn) : Figures();

        std::optional<TestZone> zone;
        zone.emplace(firstIn);
        LoaderImportFixture import;
        QVERIFY(import.open(makeLoader()));
        QCOMPARE(import.import(firstCard.path()), first.size());
        const Figures before = figures();
        zone.reset();
        zone.emplace(secondIn);
        QVERIFY(import.reopen());
        const QMap<QString, QStringList> tables = storedtables::imported();
        LogCapture log;
        const int result = import.import(secondCard.path());
        if (added >= 0) {
            QCOMPARE(result, added);
            const Figures after = figures();
            QCOMPARE(after.sessions.size(), first.size() + added);
            for (const QString &row : before.sessions)
                QVERIFY2(after.sessions.contains(row), qPrintable(row));
            const QString diff =
                difference(after.sessions, expected.sessions) + difference(after.events, expected.events);
            QVERIFY2(diff.isEmpty(), qPrintable(diff));
            return;
        }
        const bool said = added == -1;
        QCOMPARE(result, 0);
        QCOMPARE(log.containing(QStringLiteral("could not store the recording")).size(), said ? 1 : 0);
        QCOMPARE(import.skippedRecordings().isEmpty(), !said);
        QCOMPARE(storedtables::difference(tables, storedtables::imported()), QString());
        QCOMPARE(import.import(secondCard.path()), 0);
        QCOMPARE(log.containing(QStringLiteral("could not store the recording")).size(), said ? 2 : 0);
        QCOMPARE(storedtables::difference(tables, storedtables::imported()), QString());
    }

    // Stored in one zone, a session's summary record changed on the card, imported in another:
    // that session is read again in its place, as a clean import there reads it; every other stays
    // as it was stored.
    void changedRecordInAnotherZone_data()
    {
        QTest::addColumn<QByteArray>("storedIn");
        QTest::addColumn<QByteArray>("runIn");
        for (const auto &[storedIn, runIn] : zoneruns::zonePairs())
            QTest::addRow("%s then %s", storedIn.constData(), runIn.constData()) << storedIn << runIn;
    }
    void changedRecordInAnotherZone()
    {
        QFETCH(QByteArray, storedIn);
        QFETCH(QByteArray, runIn);
        QTemporaryDir changedCard;
        QList<Summary> changed = summaries();
        changed[kChanged].maxRaw = 30;
        QVERIFY(writeTo(changedCard.path(), changed));
        const Figures expected = zoneruns::clean(makeLoader, changedCard.path(), runIn);
        QCOMPARE(expected.sessions.size(), kRecordings.size());

        std::optional<TestZone> zone;
        zone.emplace(storedIn);
        LoaderImportFixture import;
        QVERIFY(import.open(makeLoader()));
        QCOMPARE(import.import(m_card.path()), kRecordings.size());
        const Figures before = figures();
        zone.reset();
        zone.emplace(runIn);
        QVERIFY(import.reopen());
        QCOMPARE(import.import(changedCard.path()), 1);
        const Figures after = figures();

        const qint64 was = before.sessions.at(kChanged).section(QLatin1Char('|'), 0, 0).toLongLong();
        const qint64 now = expected.sessions.at(kChanged).section(QLatin1Char('|'), 0, 0).toLongLong();
        QStringList sessions = before.sessions;
        sessions[kChanged] = expected.sessions.at(kChanged);
        QString diff = difference(after.sessions, sessions)
            + difference(after.events, swapped(before.events, was, expected.events, now));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        QCOMPARE(import.db()
                     .scalar(QStringLiteral("SELECT st.value FROM session_settings st JOIN sessions s ON "
                                            "s.id = st.session_id WHERE s.session_id = %1 AND st.channel_id = %2")
                                 .arg(now)
                                 .arg(ch::PressureMax))
                     .toDouble(),
                 15.0);
    }
};

QUILM_TEST_MAIN(TestApexZoneRuns)
#include "tst_apexZoneRuns.moc"
