// A Weinmann card, its device's clock without a zone, read in several zones: sessions and events
// across a change of offset lie as far after their night's start as the device counted, and a
// card stored in one zone is imported again in another without a second copy of anything. The
// loader keeps no backup of the card, so it is neither rebuilt nor upgraded from one: an upgrade
// asks for the card again.

#include "DormLib/loaders/weinmann/weinmannLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "support/changeNights.h"
#include "support/loaderImportFixture.h"
#include "support/storedFigures.h"
#include "support/storedProfile.h"
#include "support/testMain.h"
#include "support/testZone.h"
#include "support/weinmann/weinmannCard.h"
#include "support/zoneChecks.h"
#include "support/zoneRuns.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <memory>

using namespace weinmanncard;
using namespace storedfigures;

namespace {

const QString kSerial = QStringLiteral("WM27013456");

QDateTime clock(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc());
}

// A session as the device recorded it, on its clock: its start, its length in seconds and the
// obstructive apnea it noted.
struct Recorded
{
    QDateTime start;
    int seconds;
    QDateTime apnea;
    bool detailed; // a day record (full signals), else a week record's session
};

// A winter night; the nights Berlin's clocks go forward (30 March) and back (26 October) and
// Lord Howe's go forward by half an hour (5 October), each with a session across the change and
// one after it, some of them detailed. In time order.
const QList<Recorded> kRecorded = {
    {clock(2025, 1, 10, 22, 0), 120 * 60, clock(2025, 1, 10, 23, 0), false},
    {clock(2025, 3, 29, 23, 0), 200 * 60, clock(2025, 3, 30, 2, 10), false},
    {clock(2025, 3, 30, 2, 30), 600, clock(2025, 3, 30, 2, 35), true},
    {clock(2025, 10, 4, 23, 30), 170 * 60, clock(2025, 10, 5, 2, 10), false},
    {clock(2025, 10, 5, 2, 35), 30 * 60, clock(2025, 10, 5, 2, 40), false},
    {clock(2025, 10, 25, 23, 0), 250 * 60, clock(2025, 10, 26, 3, 5), true},
    {clock(2025, 10, 26, 3, 20), 40 * 60, clock(2025, 10, 26, 3, 30), false},
};

// A week record per night (each detailed session also a week session of its minutes, which the
// day record replaces), and the day records.
Card cardOf(const QList<Recorded> &recorded)
{
    Card card;
    card.lastDay = QDate(2025, 12, 31);
    for (const Recorded &r : recorded) {
        const QDate night = r.start.time() < QTime(12, 0) ? r.start.date().addDays(-1) : r.start.date();
        if (card.weeks.isEmpty() || card.weeks.last().date != night)
            card.weeks << weekRecord(QDateTime(night, QTime(21, 0), QTimeZone::utc()), {});
        WeekRecord &week = card.weeks.last();
        const int minutes = r.seconds / 60;
        week.sessions.append({r.start.time(), minutes * 30});
        week.pressure += QByteArray(minutes, char(90));
        week.epap += QByteArray(minutes, char(80));
        week.leak += QByteArray(minutes, char(120));
        if (r.detailed) {
            DayRecord day = detailedNight(r.start, r.seconds);
            day.events = {deviceEvent(65, r.apnea.time(), 100)};
            card.days << day;
        } else {
            week.events << deviceEvent(65, r.apnea.time(), 100);
        }
    }
    return card;
}

qint64 idIn(const Recorded &r, const QByteArray &zone)
{
    return zonechecks::startIn(r.start, zone) / 1000;
}

// How long the stored session lasts: a day record's last second is not counted.
qint64 lengthOf(const Recorded &r)
{
    return (r.detailed ? r.seconds - 1 : r.seconds) * 1000LL;
}

// Where the stored apnea lies after the session's start: a week record's two seconds before the
// device's time, a day record's one.
qint64 apneaAfterStart(const Recorded &r)
{
    return r.start.msecsTo(r.apnea) - (r.detailed ? 1000 : 2000);
}

std::unique_ptr<MachineLoader> makeLoader()
{
    return std::make_unique<WeinmannLoader>();
}

} // namespace

class TestWeinmannZoneRuns : public QObject
{
    Q_OBJECT

    QTemporaryDir m_card;

    // The obstructive apneas of a stored session, as times after its start.
    static QList<qint64> apneas(Machine *machine, qint64 id)
    {
        QList<qint64> out;
        Session *s = machine ? machine->SessionExists(SessionID(id)) : nullptr;
        if (!s || !s->OpenEvents())
            return out;
        for (EventList *list : s->eventlist().value(ch::Obstructive)) {
            for (quint32 i = 0; i < list->count(); ++i)
                out << list->time(i) - s->realFirst();
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        QVERIFY(write(m_card.path(), cardOf(kRecorded)));
    }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }

    // Each zone places every session at the device's clock less its offset at the noon that began
    // the night: as long as the device counted, its apnea where the device noted it, in the
    // device's order, none over another.
    void changeNightsInEveryZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        for (const QByteArray &zone : zonechecks::changeNightZones())
            QTest::newRow(zone.constData()) << zone;
    }
    void changeNightsInEveryZone()
    {
        QFETCH(QByteArray, zone);
        TestZone in(zone);
        LoaderImportFixture import;
        QVERIFY(import.open(makeLoader()));
        QCOMPARE(import.import(m_card.path()), kRecorded.size());
        QList<zonechecks::Expected> expected;
        for (const Recorded &r : kRecorded)
            expected.append({idIn(r, zone), zonechecks::startIn(r.start, zone), lengthOf(r)});
        const QString wrong = zonechecks::misplaced(figures().sessions, expected);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        for (const Recorded &r : kRecorded)
            QCOMPARE(apneas(import.machine(kSerial), idIn(r, zone)), QList<qint64>{apneaAfterStart(r)});
    }

    // The day the clocks go forward, sessions around the device's noon: each zone stores what a
    // run in UTC stores, none over another, and imported again, in the zone or after a run in UTC,
    // nothing is added (the loader keeps no backup to rebuild from). The last of each is a day
    // record as well.
    void springNoon_data() { changenights::addSpringNoonRows(); }
    void springNoon()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QList<changenights::Recording>, recordings);
        QList<Recorded> recorded;
        for (const changenights::Recording &r : recordings)
            recorded.append({r.start, r.minutes * 60, r.start.addSecs(300), false});
        recorded.last().detailed = true;
        QTemporaryDir card;
        QVERIFY(write(card.path(), cardOf(recorded)));
        const Figures inZone = zoneruns::clean(makeLoader, card.path(), zone);
        QCOMPARE(inZone.sessions.size(), recorded.size());
        const QString off = changenights::offUtcRun(inZone, zoneruns::clean(makeLoader, card.path(), "UTC"));
        QVERIFY2(off.isEmpty(), qPrintable(off));
        for (const QByteArray &storedIn : {zone, QByteArray("UTC")}) {
            const zoneruns::Outcome o = zoneruns::run(makeLoader, card.path(), storedIn, zone, zoneruns::Reimport);
            QVERIFY2(o.ran, qPrintable(o.difference));
            QVERIFY2(o.difference.isEmpty(), qPrintable(storedIn + ": " + o.difference));
        }
    }

    // A device in use around the clock across the spring day.
    void aroundTheClock_data() { changenights::addAroundTheClockRows(); }
    void aroundTheClock() { springNoon(); }

    // Stored in one zone, then imported again in another: nothing is added.
    void inAnotherZone_data()
    {
        QTest::addColumn<QByteArray>("storedIn");
        QTest::addColumn<QByteArray>("runIn");
        for (const auto &pair : zoneruns::zonePairs())
            QTest::addRow("%s then %s", pair.first.constData(), pair.second.constData()) << pair.first << pair.second;
    }
    void inAnotherZone()
    {
        QFETCH(QByteArray, storedIn);
        QFETCH(QByteArray, runIn);
        const zoneruns::Outcome o = zoneruns::run(makeLoader, m_card.path(), storedIn, runIn, zoneruns::Reimport);
        QVERIFY2(o.ran, qPrintable(o.difference));
        QVERIFY2(o.difference.isEmpty(), qPrintable(o.difference));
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

    // The card stored in one zone, then the device recorded on: a week session's minutes and a
    // day record's flow changed, and a night was added. Imported in another zone, the changed
    // sessions are read again in their places, the new night is added, and every other session
    // stays as it was stored; then the card is one look.
    void changedCardInAnotherZone_data() { inAnotherZone_data(); }
    void changedCardInAnotherZone()
    {
        QFETCH(QByteArray, storedIn);
        QFETCH(QByteArray, runIn);
        QTemporaryDir card;
        QVERIFY(write(card.path(), cardOf(kRecorded)));
        QList<Recorded> laterRecorded = kRecorded;
        laterRecorded << Recorded{clock(2025, 11, 2, 22, 30), 90 * 60, clock(2025, 11, 2, 23, 0), false};
        Card later = cardOf(laterRecorded);
        const int week = 4; // the week session after Lord Howe's change
        const int day = 5;  // the day record across Berlin's change back
        later.weeks[2].pressure[170 + 10] = char(95);
        later.days[1].flow[1000] = char(60);
        QTemporaryDir laterCard;
        QVERIFY(write(laterCard.path(), later));
        const Figures clean = zoneruns::clean(makeLoader, laterCard.path(), runIn);

        const zonechecks::LaterCard run = zonechecks::laterCard(
            makeLoader, card.path(), [&later](const QString &path) { return write(path, later); }, storedIn, runIn);
        QVERIFY(run.ran);
        QCOMPARE(run.stored, 3);
        Figures expected = run.before;
        for (int i : {week, day}) {
            const qint64 stored = idIn(kRecorded.at(i), storedIn);
            const qint64 now = idIn(kRecorded.at(i), runIn);
            expected.sessions = swapped(expected.sessions, stored, clean.sessions, now);
            expected.events = swapped(expected.events, stored, clean.events, now);
        }
        expected.sessions += rowsOf(clean.sessions, idIn(laterRecorded.last(), runIn));
        expected.events += rowsOf(clean.events, idIn(laterRecorded.last(), runIn));
        const QString diff = difference(run.after.sessions, expected.sessions)
            + difference(run.after.events, expected.events);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        // What the sessions read again replaced took its sources with it: the card as it now lies
        // costs one look.
        QCOMPARE(run.storedAgain, 0);
        QCOMPARE(run.againLog.filter(QStringLiteral("is as it was when it was read")).size(), 1);
    }
};

QUILM_TEST_MAIN(TestWeinmannZoneRuns)
#include "tst_weinmannZoneRuns.moc"
