// Luna G3X card file fields: stamps, index texts, event records and the firmware in the log.
#include "DormLib/loaders/bmc/bmcG3xFiles.h"
#include "DormLib/loaders/bmc/bmcRecords.h"

#include "support/bmc/bmcG3xCard.h"
#include "support/testMain.h"

#include <QtTest>

namespace {

using g3xcard::eventRecord;
using g3xcard::stamp;

// An index whose slot 1 is fully written and then cut to slotBytes bytes of that slot.
QByteArray indexWithSlot(int slotBytes, int month = 3, int day = 1, quint16 marker = 0xAAAA)
{
    QByteArray slot(2048, '\0');
    g3xcard::putWord(slot, 0, marker);
    slot[8] = char(124);
    slot[9] = char(month);
    slot[10] = char(day);
    const quint32 longs[] = {0x04000800, 0x04100800, 0x100000, 0x40, 0x400, 30};
    for (int i = 0; i < 6; ++i)
        g3xcard::putLong(slot, 16 + 4 * i, longs[i]);
    slot.replace(128, 2, "IT");
    g3xcard::putLong(slot, 148, 25200);
    g3xcard::putWord(slot, 168, 0xFFFF);
    g3xcard::putWord(slot, 170, 1200);
    g3xcard::putWord(slot, 176, 950);
    slot.replace(640, 2, "TS");
    g3xcard::putWord(slot, 640 + 14, 600);
    g3xcard::putWord(slot, 640 + 16, 0xFFFF);
    return QByteArray(2048, '\0') + slot.left(slotBytes);
}

} // namespace

class TestBmcG3xFiles : public QObject
{
    Q_OBJECT

private slots:
    void stamps_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("valid") << stamp(2024, 2, 29, 23, 59, 58)
                               << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58), Qt::UTC);
        QTest::newRow("february 30") << stamp(2024, 2, 30, 1, 0, 0) << QDateTime();
        QTest::newRow("hour 24") << stamp(2024, 3, 1, 24, 0, 0) << QDateTime();
        QTest::newRow("cut short") << stamp(2024, 3, 1, 1, 0, 0).left(5) << QDateTime();
    }

    void stamps()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QDateTime, expected);
        QCOMPARE(bmcg3x::readStamp(bytes, 0), expected);
    }

    void texts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero ends") << QByteArray("xx SN123 \0tail", 14) << 2 << 10 << QStringLiteral("SN123");
        QTest::newRow("0xFF ends") << QByteArray("G3 A20\xFFrest") << 0 << 16 << QStringLiteral("G3 A20");
        QTest::newRow("width cuts") << QByteArray("ABCDEFGH") << 2 << 3 << QStringLiteral("CDE");
        QTest::newRow("past end cut") << QByteArray("ABCDEFGH") << 5 << 16 << QStringLiteral("FGH");
        QTest::newRow("at end") << QByteArray("ABCDEFGH") << 8 << 4 << QString();
        QTest::newRow("latin-1") << QByteArray("M\xE9tal") << 0 << 5 << QStringLiteral("M\u00E9tal");
    }

    void texts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, pos);
        QFETCH(int, width);
        QFETCH(QString, expected);
        QCOMPARE(bmcg3x::readText(bytes, pos, width), expected);
    }

    void eventRecords_data()
    {
        const QByteArray when = stamp(2024, 3, 1, 2, 30, 15);
        const QDateTime base(QDate(2024, 3, 1), QTime(2, 30, 15), Qt::UTC);
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("code");
        QTest::addColumn<QDateTime>("time");
        QTest::newRow("ms 999 added") << eventRecord(3, when, 999, 12000, 7) << true << 3 << base.addMSecs(999);
        QTest::newRow("ms 1000 ignored") << eventRecord(66, when, 1000, 800, 900) << true << 66 << base;
        QTest::newRow("code 0") << eventRecord(0, when, 0, 1, 1) << false << 0 << QDateTime();
        QTest::newRow("code 67") << eventRecord(67, when, 0, 1, 1) << false << 0 << QDateTime();
        QTest::newRow("bad stamp") << eventRecord(1, stamp(2024, 13, 1, 0, 0, 0), 0, 1, 1) << false << 0 << QDateTime();
        QByteArray unmarked = eventRecord(1, when, 0, 1, 1);
        unmarked[0] = char(0xAD);
        QTest::newRow("no marker") << unmarked << false << 0 << QDateTime();
        QTest::newRow("short") << eventRecord(1, when, 0, 1, 1).left(31) << false << 0 << QDateTime();
    }

    void eventRecords()
    {
        QFETCH(QByteArray, record);
        QFETCH(bool, valid);
        QFETCH(int, code);
        QFETCH(QDateTime, time);
        // Records are read at their place in the file, not only at its start.
        const auto read = bmcg3x::readEventRecord(QByteArray(32, '\0') + record, 32);
        QCOMPARE(read.has_value(), valid);
        if (!valid)
            return;
        QCOMPARE(read->code, code);
        QCOMPARE(read->time, time);
        QCOMPARE(read->first, bmc::wordAt(record, 28));
        QCOMPARE(read->second, bmc::wordAt(record, 30));
    }

    void nightSlots_data()
    {
        QTest::addColumn<QByteArray>("index");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<quint32>("presenceDuration");
        QTest::addColumn<quint32>("summaryDuration");
        QTest::addColumn<int>("settingsBytes");
        QTest::newRow("whole slot") << indexWithSlot(2048) << true << 25200u << 25200u << 256;
        QTest::newRow("settings cut at end") << indexWithSlot(700) << true << 25200u << 25200u << 60;
        QTest::newRow("no settings below 658") << indexWithSlot(657) << true << 25200u << 25200u << 0;
        QTest::newRow("presence only") << indexWithSlot(339) << true << 25200u << 0u << 0;
        QTest::newRow("52 bytes") << indexWithSlot(52) << true << 0u << 0u << 0;
        QTest::newRow("51 bytes") << indexWithSlot(51) << false << 0u << 0u << 0;
        QTest::newRow("february 30") << indexWithSlot(2048, 2, 30) << false << 0u << 0u << 0;
        QTest::newRow("bad marker") << indexWithSlot(2048, 3, 1, 0xAAAB) << false << 0u << 0u << 0;
    }

    void nightSlots()
    {
        QFETCH(QByteArray, index);
        QFETCH(bool, valid);
        QFETCH(quint32, presenceDuration);
        QFETCH(quint32, summaryDuration);
        QFETCH(int, settingsBytes);

        QVERIFY(!bmcg3x::readNightSlot(index, 2));
        const auto slot = bmcg3x::readNightSlot(index, 1);
        QCOMPARE(slot.has_value(), valid);
        if (!valid)
            return;
        QCOMPARE(slot->date, QDate(2024, 3, 1));
        QCOMPARE(slot->ringStart, 0x04000800u);
        QCOMPARE(slot->ringEnd, 0x04100800u);
        QCOMPARE(slot->ringLength, 0x100000u);
        QCOMPARE(slot->eventStart, 0x40u);
        QCOMPARE(slot->eventEnd, 0x400u);
        QCOMPARE(slot->eventCount, 30u);
        QCOMPARE(slot->presenceDuration, presenceDuration);
        QCOMPARE(slot->summaryDuration, summaryDuration);
        QCOMPARE(slot->summaryPressureLow, 0u); // 0xFFFF
        QCOMPARE(slot->summaryPressureHigh, summaryDuration ? 1200u : 0u);
        QCOMPARE(slot->summaryPressure, summaryDuration ? 950u : 0u);
        QCOMPARE(slot->settingsBlock.size(), settingsBytes);
        QCOMPARE(slot->settingsPressureLow, settingsBytes ? 600u : 0u);
        QCOMPARE(slot->settingsPressureHigh, 0u); // 0xFFFF
    }

    void ringPlaces_data()
    {
        QTest::addColumn<quint64>("position");
        QTest::addColumn<int>("fileCount");
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("offset");
        QTest::newRow("first file") << quint64(0x800) << 8 << QStringLiteral("/c/P1.000") << qint64(0x800);
        QTest::newRow("file 5") << quint64((5ull << 26) | 0x3FFFFFF) << 8 << QStringLiteral("/c/P1.005") << qint64(0x3FFFFFF);
        QTest::newRow("wraps") << quint64((9ull << 26) | 0x1000) << 8 << QStringLiteral("/c/P1.001") << qint64(0x1000);
        QTest::newRow("unwrapped end") << quint64(70ull << 26) << 64 << QStringLiteral("/c/P1.006") << qint64(0);
        QTest::newRow("count 0") << quint64(3ull << 26) << 0 << QStringLiteral("/c/P1.000") << qint64(0);
    }

    void ringPlaces()
    {
        QFETCH(quint64, position);
        QFETCH(int, fileCount);
        QFETCH(QString, path);
        QFETCH(qint64, offset);
        const bmcg3x::RingPlace place = bmcg3x::ringPlace(QStringLiteral("/c/P1"), position, fileCount);
        QCOMPARE(place.path, path);
        QCOMPARE(place.offset, offset);
    }

    void firmware_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first match") << QByteArray("boot v1-2\nfw G3-2.11.05 ok SC-1.2.3") << QStringLiteral("G3-2.11.05");
        QTest::newRow("letter digit") << QByteArray("x A2-10.0.1.7 y") << QStringLiteral("A2-10.0.1.7");
        QTest::newRow("one dot only") << QByteArray("G3-2.11 only") << QString();
        QTest::newRow("beyond 64 KiB") << QByteArray(65536 - 4, ' ') + "G3-2.11.05" << QString();
    }

    void firmware()
    {
        QFETCH(QByteArray, log);
        QFETCH(QString, expected);
        QCOMPARE(bmcg3x::firmwareFromLog(log), expected);
    }
};

QUILM_TEST_GUILESS_MAIN(TestBmcG3xFiles)
#include "tst_bmcG3xFiles.moc"
