// A Sefam card, its device's clock without a zone, read in several zones: sessions across a change
// of offset keep the device's length and order, and a card stored in one zone and then imported
// again, rebuilt or upgraded in another leaves what a clean import there leaves. Headers without
// the device's UTC time give their sessions ids by the run's clock.

#include "DormLib/loaders/sefam/sefamLoader.h"

#include "support/changeNights.h"
#include "support/storedFigures.h"
#include "support/sefam/sefamCard.h"
#include "support/storedProfile.h"
#include "support/testMain.h"
#include "support/zoneChecks.h"
#include "support/zoneRuns.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <memory>

using namespace sefamcard;
using namespace storedfigures;

namespace {

// One session folder as the device writes it, on its clock.
struct Night
{
    QDate date;
    QTime time;
    int minutes;
    bool utcTime; // a long header: the device's UTC time gives the session's id
    int eventMinute = -1; // of its archive block's event; -1: five minutes before its end
};

// Nights across the changes of offset in Berlin (forward on 30 March, back on 26 October) and Lord
// Howe (forward by half an hour on 5 October), each followed by a session soon after the change;
// one night of winter. In time order.
const QList<Night> kNights = {
    {QDate(2025, 1, 10), QTime(22, 0), 120, true},  {QDate(2025, 3, 29), QTime(23, 0), 180, false},
    {QDate(2025, 3, 30), QTime(2, 20), 60, false},  {QDate(2025, 10, 4), QTime(23, 30), 170, false},
    {QDate(2025, 10, 5), QTime(2, 35), 30, false},  {QDate(2025, 10, 25), QTime(23, 0), 240, true},
    {QDate(2025, 10, 26), QTime(3, 10), 40, false},
};

QDateTime deviceClock(const Night &n)
{
    return QDateTime(n.date, n.time, QTimeZone::utc());
}

qint64 idIn(const Night &n, const QByteArray &zone)
{
    return n.utcTime ? deviceClock(n).toSecsSinceEpoch() : zonechecks::startIn(deviceClock(n), zone) / 1000;
}

// A long header's folder has its log (settings and events), a short header's takes them from the
// archive.
Folder folderOf(const Night &n, int index)
{
    const qint64 epoch = deviceClock(n).toSecsSinceEpoch();
    Folder f = nightFolder(QStringLiteral("DATA_%1").arg(index + 1), deviceClock(n), n.utcTime ? epoch : 0, n.minutes);
    if (n.utcTime)
        f.log = logRecord(epoch + 5, 2, (90 << 8) | 30, settingsPayload(40, 15, 150, 50, 0, 0x01, 2))
            + logRecord(epoch + 600, 3, 125) + logRecord(epoch + n.minutes * 60 - 300, 7, 0);
    return f;
}

ArchiveBlock blockOf(const Night &n)
{
    ArchiveBlock block;
    block.minutes = n.minutes;
    block.events[n.eventMinute < 0 ? n.minutes - 5 : n.eventMinute].obstructive = 1;
    block.totals[0] = 1;
    return block;
}

bool writeCard(const QString &card, const QList<Night> &nights)
{
    const QString root = card + QStringLiteral("/1200R/0001");
    QList<ArchiveBlock> blocks;
    for (int i = 0; i < nights.size(); ++i) {
        if (!writeFolder(root, folderOf(nights.at(i), i)))
            return false;
        blocks << blockOf(nights.at(i));
    }
    QFile archive(root + QStringLiteral("/0001.RAM"));
    const QByteArray bytes = archiveFile(blocks);
    return archive.open(QIODevice::WriteOnly) && archive.write(bytes) == bytes.size();
}

// A card of recordings whose headers lack the device's UTC time.
bool writeRecordings(const QString &card, const QList<changenights::Recording> &recordings)
{
    QList<Night> nights;
    for (const changenights::Recording &r : recordings)
        nights.append({r.start.date(), r.start.time(), r.minutes, false});
    return writeCard(card, nights);
}

std::unique_ptr<MachineLoader> makeLoader()
{
    return std::make_unique<SefamLoader>();
}

} // namespace

class TestSefamZoneRuns : public QObject
{
    Q_OBJECT

    QTemporaryDir m_card;

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        QVERIFY(writeCard(m_card.path(), kNights));
    }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }

    // Each zone places every session at the device's clock less its offset at the noon that began
    // the night: as long as the device counted, in the device's order, none over another.
    void changeNightsInEveryZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        for (const QByteArray &zone : zonechecks::changeNightZones())
            QTest::newRow(zone.constData()) << zone;
    }
    void changeNightsInEveryZone()
    {
        QFETCH(QByteArray, zone);
        QList<zonechecks::Expected> expected;
        for (const Night &n : kNights)
            expected.append({idIn(n, zone), zonechecks::startIn(deviceClock(n), zone), n.minutes * 60000LL});
        const QString wrong = zonechecks::misplaced(zoneruns::clean(makeLoader, m_card.path(), zone).sessions,
                                                    expected);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // The day the clocks go forward, sessions around the device's noon with ids by the run's clock:
    // each zone stores what a run in UTC stores, none lost or over another; imported again or
    // rebuilt there, as a clean import.
    void springNoon_data() { changenights::addSpringNoonRows(); }
    void springNoon()
    {
        const QString diff = zoneruns::springNoonRow(makeLoader, writeRecordings, {true, true});
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // A device in use around the clock across the spring day, for two days and for five: every
    // recording once, each on its day as in a UTC run.
    void aroundTheClock_data() { changenights::addAroundTheClockRows(); }
    void aroundTheClock() { springNoon(); }

    // A card stored, then one with more recordings of the spring day: a recording held is kept,
    // and one that reads as the id another is held under is refused.
    void heldIds_data() { changenights::addHeldIdRows(); }
    void heldIds()
    {
        const QString diff = zoneruns::heldIdRow(makeLoader, writeRecordings);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // Stored in one zone, then imported again, rebuilt or upgraded in another.
    void inAnotherZone_data()
    {
        QTest::addColumn<QByteArray>("storedIn");
        QTest::addColumn<QByteArray>("runIn");
        QTest::addColumn<int>("action");
        for (const auto &pair : zoneruns::zonePairs()) {
            for (zoneruns::Action action : {zoneruns::Reimport, zoneruns::Rebuild, zoneruns::Upgrade})
                QTest::addRow("%s then %s, %s", pair.first.constData(), pair.second.constData(),
                              qPrintable(zoneruns::name(action)))
                    << pair.first << pair.second << int(action);
        }
    }
    void inAnotherZone()
    {
        QFETCH(QByteArray, storedIn);
        QFETCH(QByteArray, runIn);
        QFETCH(int, action);
        const zoneruns::Outcome o = zoneruns::run(makeLoader, m_card.path(), storedIn, runIn, zoneruns::Action(action));
        QVERIFY2(o.ran, qPrintable(o.difference));
        QVERIFY2(o.difference.isEmpty(), qPrintable(o.difference));
        QVERIFY(o.kept.isEmpty());
    }

    // Stored in Berlin and backed up without the notes of what each session was read from (an
    // earlier build's package), restored in another zone and imported again there: each recording
    // once, where a clean import there puts it.
    void restoredWithoutNotes_data() { zoneruns::addUnnotedRows(); }
    void restoredWithoutNotes()
    {
        const QString diff = zoneruns::unnotedRow(makeLoader, m_card.path());
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // The card stored in one zone, then the device recorded on: a session grew and a night was
    // added. Imported in another zone, the grown session is read again in its place, the new night
    // is added, and every other session stays as it was stored; then the card is one look.
    void changedCardInAnotherZone_data()
    {
        QTest::addColumn<QByteArray>("storedIn");
        QTest::addColumn<QByteArray>("runIn");
        for (const auto &pair : zoneruns::zonePairs())
            QTest::addRow("%s then %s", pair.first.constData(), pair.second.constData()) << pair.first << pair.second;
    }
    void changedCardInAnotherZone()
    {
        QFETCH(QByteArray, storedIn);
        QFETCH(QByteArray, runIn);
        QTemporaryDir card;
        QVERIFY(writeCard(card.path(), kNights));
        QList<Night> later = kNights;
        const int grown = 2;
        // Recorded on: the minutes its archive block held stay as they were.
        later[grown].eventMinute = later[grown].minutes - 5;
        later[grown].minutes += 10;
        later << Night{QDate(2025, 11, 2), QTime(22, 30), 90, false};
        QTemporaryDir laterCard;
        QVERIFY(writeCard(laterCard.path(), later));
        const Figures clean = zoneruns::clean(makeLoader, laterCard.path(), runIn);

        const zonechecks::LaterCard run = zonechecks::laterCard(
            makeLoader, card.path(), [&later](const QString &path) { return writeCard(path, later); }, storedIn, runIn);
        QVERIFY(run.ran);
        QCOMPARE(run.stored, 2);
        Figures expected = run.before;
        expected.sessions = swapped(expected.sessions, idIn(kNights.at(grown), storedIn), clean.sessions,
                                    idIn(later.at(grown), runIn));
        expected.events = swapped(expected.events, idIn(kNights.at(grown), storedIn), clean.events,
                                  idIn(later.at(grown), runIn));
        expected.sessions += rowsOf(clean.sessions, idIn(later.last(), runIn));
        expected.events += rowsOf(clean.events, idIn(later.last(), runIn));
        const QString diff = difference(run.after.sessions, expected.sessions)
            + difference(run.after.events, expected.events);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        // What the sessions read again replaced took its sources with it: the card as it now lies
        // costs one look.
        QCOMPARE(run.storedAgain, 0);
        QCOMPARE(run.againLog.filter(QStringLiteral("are as they were read")).size(), 1);
    }
};

QUILM_TEST_MAIN(TestSefamZoneRuns)
#include "tst_sefamZoneRuns.moc"
