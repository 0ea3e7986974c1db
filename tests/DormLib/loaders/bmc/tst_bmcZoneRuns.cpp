// A classic BMC card and a Luna G3X card, their device's clock without a zone, read by runs in
// different time zones: stored in one and imported again, rebuilt or upgraded in another, each
// leaves what a clean import there leaves; the nights the clocks change keep the device's lengths;
// a card that got a new night and a changed one since it was stored in another zone adds the new
// night and reads the changed one again in place of its session, and nothing twice.

#include "DormLib/loaders/bmc/bmcG3xLoader.h"
#include "DormLib/loaders/bmc/bmcLoader.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/bmc/bmcCard.h"
#include "support/bmc/bmcZoneCards.h"
#include "support/changeNights.h"
#include "support/utcNights.h"
#include "support/loaderImportFixture.h"
#include "support/storedFigures.h"
#include "support/storedProfile.h"
#include "support/testMain.h"
#include "support/testZone.h"
#include "support/zoneRuns.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <memory>
#include <optional>

using bmccard::Run;
using namespace bmczone;
using namespace storedfigures;

namespace {

QDateTime at(int year, int month, int day, int h, int m)
{
    return QDateTime(QDate(year, month, day), QTime(h, m), Qt::UTC);
}

// Each a session, in time order. Sessions as far apart as the offsets of a pair of zones, so that
// the ids one zone gives are those the other gave other sessions: New York and Chatham 18 h 45
// min, UTC and Kolkata 5 h 30 min, Berlin and New York 6 h, Sydney and Lord Howe half an hour in
// June. The nights the clocks change in Europe (forward on 30 March, back on 26 October) and
// Australia (forward on 5 October, Lord Howe by half an hour), each with a session across the
// change and one after it.
const QList<Run> kRuns = {
    {at(2025, 1, 9, 3, 0), 120},    {at(2025, 1, 9, 21, 45), 120}, {at(2025, 1, 10, 22, 0), 300},
    {at(2025, 1, 11, 3, 30), 120},  {at(2025, 1, 11, 4, 0), 180},  {at(2025, 3, 30, 1, 50), 1200},
    {at(2025, 3, 30, 2, 20), 300},  {at(2025, 6, 14, 22, 0), 120}, {at(2025, 6, 14, 22, 30), 300},
    {at(2025, 10, 5, 1, 50), 1200}, {at(2025, 10, 5, 2, 20), 300}, {at(2025, 10, 26, 2, 50), 1200},
    {at(2025, 10, 26, 3, 20), 300},
};
// A night the card gets later, and the session whose records change (a damaged card read before
// the intact one): no pair of zones gives its id to another session.
const Run kNewNight = {at(2025, 11, 20, 22, 0), 300};
const int kChanged = 12;

} // namespace

class TestBmcZoneRuns : public QObject
{
    Q_OBJECT

    QTemporaryDir m_cards;
    QHash<int, QList<utcnights::Stored>> m_utc;

    QString card(Family family) const
    {
        return m_cards.filePath(family == G3x ? QStringLiteral("g3x") : QStringLiteral("classic"));
    }

    QList<utcnights::Stored> storedIn(Family family, const QByteArray &zone)
    {
        TestZone in(zone);
        LoaderImportFixture import;
        if (!import.open(maker(family)()))
            return {};
        import.profile()->session->setBackupCardData(false);
        if (import.import(card(family)) != kRuns.size())
            return {};
        return utcnights::stored();
    }

    // Stored in one zone, then imported again, rebuilt or upgraded in another: a re-import adds
    // nothing, a rebuild or an upgrade equals a clean import there, with nothing kept.
    void zoneRunsOf(Family family)
    {
        QFETCH(QByteArray, storedIn);
        QFETCH(QByteArray, runIn);
        QFETCH(int, action);
        const zoneruns::Outcome o = zoneruns::run(maker(family), card(family), storedIn, runIn,
                                                  zoneruns::Action(action));
        QVERIFY2(o.ran, qPrintable(o.difference));
        QCOMPARE(o.before.sessions.size(), kRuns.size());
        QVERIFY2(o.difference.isEmpty(), qPrintable(o.difference));
        QVERIFY(o.kept.isEmpty());
    }

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        BmcLoader().registerChannels();
        for (const Family family : {Classic, G3x}) {
            QVERIFY(writeCard(family, card(family), kRuns));
            m_utc.insert(family, storedIn(family, "UTC"));
            QCOMPARE(m_utc.value(family).size(), kRuns.size());
        }
    }
    void cleanupTestCase() { StoredProfile::finishProcess(); }
    void cleanup() { deleteLoaders(); }

    void classicZoneRuns_data() { zoneruns::addRows({zoneruns::Reimport, zoneruns::Rebuild, zoneruns::Upgrade}); }
    void classicZoneRuns() { zoneRunsOf(Classic); }
    void g3xZoneRuns_data() { zoneruns::addRows({zoneruns::Reimport, zoneruns::Rebuild, zoneruns::Upgrade}); }
    void g3xZoneRuns() { zoneRunsOf(G3x); }

    // Stored in Berlin, restored in Sydney from a package without the notes of what each session
    // was read from, then imported again, rebuilt or upgraded there: a clean import there.
    void restoredWithoutNotes_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("action");
        for (const Family family : {Classic, G3x}) {
            for (const zoneruns::Action action : {zoneruns::Reimport, zoneruns::Rebuild, zoneruns::Upgrade})
                QTest::addRow("%s, %s", family == G3x ? "G3X" : "classic", qPrintable(zoneruns::name(action)))
                    << int(family) << int(action);
        }
    }
    void restoredWithoutNotes()
    {
        QFETCH(int, family);
        QFETCH(int, action);
        const zoneruns::Outcome o = zoneruns::run(maker(Family(family)), card(Family(family)), "Europe/Berlin",
                                                  "Australia/Sydney", zoneruns::Action(action), {},
                                                  {"Australia/Sydney", true, false});
        QVERIFY2(o.difference.isEmpty(), qPrintable(o.difference));
        QVERIFY(o.ran);
    }

    // In each zone every session lasts as long as the device counted, its lists as far after its
    // start, and starts where the UTC run's did less the zone's offset at the noon that began its
    // night; none overlaps the next, across a change of offset too.
    void changeNights_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<int>("acrossChanges");
        const QList<std::tuple<const char *, const char *, int>> zones = {
            {"Berlin", "Europe/Berlin", 2},          {"Sydney", "Australia/Sydney", 1},
            {"Lord Howe", "Australia/Lord_Howe", 1}, {"New York", "America/New_York", 0},
            {"Chatham", "Pacific/Chatham", 0},       {"Kolkata", "Asia/Kolkata", 0}};
        for (const Family family : {Classic, G3x}) {
            for (const auto &[name, zone, across] : zones)
                QTest::addRow("%s, %s", family == G3x ? "G3X" : "classic", name)
                    << int(family) << QByteArray(zone) << across;
        }
    }
    void changeNights()
    {
        QFETCH(int, family);
        QFETCH(QByteArray, zone);
        QFETCH(int, acrossChanges);
        const QList<utcnights::Stored> utc = m_utc.value(family);
        QCOMPARE(utcnights::acrossChanges(utc, QTimeZone(zone)), acrossChanges);
        const QString diff = utcnights::difference(storedIn(Family(family), zone), utc, QTimeZone(zone));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // The card stored in one zone with a session's records other than they are now, then, with a
    // new night, imported in another: the new night is added and the changed session read again
    // in its place, each as a clean import there reads it; every other session stays as it was.
    void newNightsInAnotherZone_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QByteArray>("storedIn");
        QTest::addColumn<QByteArray>("runIn");
        for (const Family family : {Classic, G3x}) {
            for (const auto &[storedIn, runIn] : zoneruns::zonePairs())
                QTest::addRow("%s, %s then %s", family == G3x ? "G3X" : "classic", storedIn.constData(),
                              runIn.constData())
                    << int(family) << storedIn << runIn;
        }
    }
    void newNightsInAnotherZone()
    {
        QFETCH(int, family);
        QFETCH(QByteArray, storedIn);
        QFETCH(QByteArray, runIn);
        QTemporaryDir cards;
        QList<Run> older = kRuns;
        older[kChanged].leak = 80;
        const QString olderCard = cards.filePath(QStringLiteral("older"));
        const QString laterCard = cards.filePath(QStringLiteral("later"));
        QVERIFY(writeCard(Family(family), olderCard, older));
        QVERIFY(writeCard(Family(family), laterCard, kRuns + QList<Run>{kNewNight}));
        const Figures expected = zoneruns::clean(maker(Family(family)), laterCard, runIn);
        QCOMPARE(expected.sessions.size(), kRuns.size() + 1);

        std::optional<TestZone> zone;
        zone.emplace(storedIn);
        LoaderImportFixture import;
        QVERIFY(import.open(maker(Family(family))()));
        import.profile()->session->setBackupCardData(false);
        QCOMPARE(import.import(olderCard), kRuns.size());
        const Figures before = figures();
        zone.reset();
        zone.emplace(runIn);
        QVERIFY(import.reopen());
        import.profile()->session->setBackupCardData(false);
        QCOMPARE(import.import(laterCard), 2);
        const Figures after = figures();

        const auto idOf = [](const QString &row) { return row.section(QLatin1Char('|'), 0, 0).toLongLong(); };
        const qint64 was = idOf(before.sessions.at(kChanged));
        const qint64 now = idOf(expected.sessions.at(kChanged));
        const qint64 added = idOf(expected.sessions.last());
        QStringList sessions = before.sessions;
        sessions[kChanged] = expected.sessions.at(kChanged);
        sessions << expected.sessions.last();
        const QStringList events = swapped(swapped(before.events, was, expected.events, now), 0, expected.events,
                                           added);
        const QString diff = difference(after.sessions, sessions) + difference(after.events, events);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }
};

QUILM_TEST_MAIN(TestBmcZoneRuns)
#include "tst_bmcZoneRuns.moc"
