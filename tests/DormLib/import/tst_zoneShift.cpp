// How far sessions a run in another zone stored lie from where this run's clock puts their
// recordings, found from the recordings alone.

#include "DormLib/import/zoneShift.h"

#include "support/testMain.h"

#include <QtTest>

namespace {

constexpr qint64 kHour = 3600 * 1000LL;
constexpr qint64 kDay = 24 * kHour;

// Nights from 1 January 2025 22:00 UTC on, each of one recording of length hours.
QList<zoneshift::Stored> nights(int count, qint64 length, qint64 firstStart = 1735768800000LL)
{
    QList<zoneshift::Stored> stored;
    for (int i = 0; i < count; ++i)
        stored.append({QDate(2025, 1, 1).addDays(i), firstStart + i * kDay, length});
    return stored;
}

QList<zoneshift::Reading> readAt(const QList<zoneshift::Stored> &stored, const QList<qint64> &shifts)
{
    QList<zoneshift::Reading> read;
    for (int i = 0; i < stored.size(); ++i) {
        if (shifts.at(i) != LLONG_MIN)
            read.append({stored.at(i).start + shifts.at(i), stored.at(i).length});
    }
    return read;
}

} // namespace

class TestZoneShift : public QObject
{
    Q_OBJECT

private slots:
    // Each row: the shift (ms) each night's recording is read at here (LLONG_MIN: not read), and
    // the shifts (s) the nights are to get.
    void nightShifts_data()
    {
        QTest::addColumn<QList<qint64>>("readShifts");
        QTest::addColumn<QList<qint64>>("expected");
        const qint64 none = LLONG_MIN;
        QTest::newRow("the zone that stored them") << QList<qint64>{0, 0, 0, 0} << QList<qint64>{0, 0, 0, 0};
        // Every night as long as the others: the day before's reading lies 18 hours off too.
        QTest::newRow("Berlin to New York, nights alike")
            << QList<qint64>{6 * kHour, 6 * kHour, 6 * kHour, 6 * kHour}
            << QList<qint64>{21600, 21600, 21600, 21600};
        QTest::newRow("Berlin to Sydney, summer time moves it an hour")
            << QList<qint64>{-10 * kHour, -10 * kHour, -9 * kHour, -9 * kHour}
            << QList<qint64>{-36000, -36000, -32400, -32400};
        QTest::newRow("Berlin to Kolkata, half hours")
            << QList<qint64>{-9 * kHour / 2, -9 * kHour / 2, -9 * kHour / 2, -9 * kHour / 2}
            << QList<qint64>{-16200, -16200, -16200, -16200};
        QTest::newRow("a night not read back moves as its neighbour")
            << QList<qint64>{6 * kHour, none, 6 * kHour, 5 * kHour} << QList<qint64>{21600, 21600, 21600, 18000};
        // A card that holds only later nights, in the zone that stored the rest: a day off is
        // another night, never a zone.
        QTest::newRow("read only a day later") << QList<qint64>{kDay, kDay, kDay, none}
                                               << QList<qint64>{0, 0, 0, 0};
        QTest::newRow("read off by no quarter hour") << QList<qint64>{6 * kHour + 60000, 6 * kHour + 60000, none, none}
                                                     << QList<qint64>{0, 0, 0, 0};
    }
    void nightShifts()
    {
        QFETCH(QList<qint64>, readShifts);
        QFETCH(QList<qint64>, expected);
        const QList<zoneshift::Stored> stored = nights(int(readShifts.size()), 2 * kHour);
        QCOMPARE(zoneshift::nightShifts(stored, readAt(stored, readShifts)), expected);
    }

    // A session that votes not (a summary of the night alone) takes its night's shift; a reading
    // whose length differs is no twin unless lengths are not known.
    void votesAndLengths()
    {
        QList<zoneshift::Stored> stored = nights(2, 2 * kHour);
        stored.append({QDate(2025, 1, 2), stored.at(1).start + 3 * kHour, 30 * 60000, false});
        const QList<zoneshift::Reading> read{{stored.at(0).start + 6 * kHour, 2 * kHour},
                                             {stored.at(1).start + 6 * kHour, 2 * kHour}};
        QCOMPARE(zoneshift::nightShifts(stored, read), (QList<qint64>{21600, 21600, 21600}));
        const QList<zoneshift::Reading> longer{{stored.at(0).start + 6 * kHour, 3 * kHour}};
        QCOMPARE(zoneshift::nightShifts(stored.mid(0, 1), longer), QList<qint64>{0});
        const QList<zoneshift::Reading> unknown{{stored.at(0).start + 6 * kHour + 20000, -1}};
        QCOMPARE(zoneshift::nightShifts(stored.mid(0, 1), unknown, 60000), QList<qint64>{21600});
    }

    // Each row: the moves (stored id, id on this clock) in order, the ids taken by sessions that
    // stay, and which of the moves are made.
    void freeMoves_data()
    {
        using Moves = QList<QPair<qint64, qint64>>;
        QTest::addColumn<Moves>("moves");
        QTest::addColumn<QSet<qint64>>("taken");
        QTest::addColumn<QList<bool>>("expected");
        QTest::newRow("a free id") << Moves{{1, 2}} << QSet<qint64>{} << QList<bool>{true};
        QTest::newRow("a taken id") << Moves{{1, 2}} << QSet<qint64>{2} << QList<bool>{false};
        QTest::newRow("two swap ids") << Moves{{1, 2}, {2, 1}} << QSet<qint64>{} << QList<bool>{true, true};
        QTest::newRow("three in a ring") << Moves{{1, 2}, {2, 3}, {3, 1}} << QSet<qint64>{}
                                         << QList<bool>{true, true, true};
        QTest::newRow("onto one that moves on") << Moves{{1, 2}, {2, 3}} << QSet<qint64>{} << QList<bool>{true, true};
        // The one at 2 stays, so the one at 1 cannot go there, in either order.
        QTest::newRow("onto one that stays, first")
            << Moves{{1, 2}, {2, 3}} << QSet<qint64>{3} << QList<bool>{false, false};
        QTest::newRow("onto one that stays, second")
            << Moves{{2, 3}, {1, 2}} << QSet<qint64>{3} << QList<bool>{false, false};
        QTest::newRow("a chain onto a taken id")
            << Moves{{1, 2}, {2, 3}, {3, 4}, {4, 5}} << QSet<qint64>{5} << QList<bool>{false, false, false, false};
        QTest::newRow("two onto one id") << Moves{{1, 5}, {2, 5}} << QSet<qint64>{} << QList<bool>{true, false};
        QTest::newRow("onto the id of one that lost")
            << Moves{{7, 2}, {1, 5}, {2, 5}} << QSet<qint64>{} << QList<bool>{false, true, false};
        QTest::newRow("two onto one that stays")
            << Moves{{1, 2}, {3, 2}, {2, 9}} << QSet<qint64>{9} << QList<bool>{false, false, false};
    }
    void freeMoves()
    {
        using Moves = QList<QPair<qint64, qint64>>;
        QFETCH(Moves, moves);
        QFETCH(QSet<qint64>, taken);
        QFETCH(QList<bool>, expected);
        const QList<bool> moving = zoneshift::freeMoves(moves, taken);
        QCOMPARE(moving, expected);
        QSet<qint64> ids = taken;
        for (qsizetype i = 0; i < moves.size(); ++i) {
            const qint64 id = moving.at(i) ? moves.at(i).second : moves.at(i).first;
            QVERIFY2(!ids.contains(id), qPrintable(QStringLiteral("two sessions on %1").arg(id)));
            ids.insert(id);
        }
    }
};

QUILM_TEST_MAIN(TestZoneShift)
#include "tst_zoneShift.moc"
