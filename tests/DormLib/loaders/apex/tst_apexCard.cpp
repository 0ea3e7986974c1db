#include "DormLib/loaders/apex/apexCard.h"

#include "support/apex/apexCard.h"
#include "support/logCapture.h"
#include "support/testMain.h"

#include <QtTest>

using namespace apexcard;

namespace {

// A time on the device's clock, as the decoders give it.
QDateTime at(int day, int hour, int minute)
{
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute), Qt::UTC);
}

QList<Minute> minutes(int n, const Minute &each = Minute())
{
    return QList<Minute>(n, each);
}

} // namespace

// The decoders of the card's summary and detail files.
class TestApexCard : public QObject
{
    Q_OBJECT

private slots:
    void summaryRecords_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("ok");

        QTest::newRow("first record empty") << summaryFile({}) << 0 << true;
        QList<Summary> full;
        for (int i = 0; i < 732; ++i)
            full.append({at(1, 22, 0).addDays(i), at(1, 23, 0).addDays(i)});
        QTest::newRow("732 records fill the file") << summaryFile(full) << 732 << true;
        QByteArray badMonth = summaryFile({{at(1, 22, 0), at(1, 23, 0)}, {at(2, 22, 0), at(2, 23, 0)}});
        badMonth[2 + 29 + 1] = 13; // second record's start month
        QTest::newRow("invalid month ends the list") << badMonth << 1 << true;
        QTest::newRow("end before start stays") << summaryFile({{at(2, 22, 0), at(1, 23, 0)}}) << 1 << true;
        QTest::newRow("too short") << QByteArray(30, '\0') << 0 << false;
    }
    void summaryRecords()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, count);
        QFETCH(bool, ok);
        QList<ApexSummaryRecord> records{ApexSummaryRecord()};
        QString error;
        QCOMPARE(parseApfFile(file, records, error), ok);
        QCOMPARE(records.size(), count);
        QCOMPARE(error.isEmpty(), ok);
    }

    void summaryFields()
    {
        Summary s{at(5, 22, 15), at(6, 6, 45), 10, 30, 123, 17};
        QList<ApexSummaryRecord> records;
        QString error;
        QVERIFY(parseApfFile(summaryFile({s}), records, error));
        QCOMPARE(records.size(), 1);
        const ApexSummaryRecord &r = records.first();
        QCOMPARE(r.start, s.start);
        QCOMPARE(r.end, s.end);
        QCOMPARE(r.minPressure, 5.0F);
        QCOMPARE(r.maxPressure, 15.0F);
        QCOMPARE(r.minPressureRaw, quint8(10));
        QCOMPARE(r.maxPressureRaw, quint8(30));
        QCOMPARE(r.pressure, 12.3F);
        QCOMPARE(r.leak, 17.0F);
    }

    void detailBlocks_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("ringPosition");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("firstPressureTenths");
        QTest::addColumn<int>("firstSnores");

        const Minute m{95, 0, 1, 2, 3};
        QTest::newRow("wraps at the ring's end")
            << detailFile({{at(1, 22, 0), minutes(5, m), 20222}}) << 20222 << true << 5 << 95 << 3;
        QTest::newRow("marker then terminator: no minutes") << detailFile({{at(1, 22, 0), {}}}) << 0 << true << 0 << 0 << 0;
        QTest::newRow("1439 minutes") << detailFile({{at(1, 22, 0), minutes(1439, m)}}) << 0 << true << 1439 << 95 << 3;
        QTest::newRow("1440 minutes without terminator")
            << detailFile({{at(1, 22, 0), minutes(1440, m), 0, true, false}}) << 0 << false << 0 << 0 << 0;
        QTest::newRow("no marker") << detailFile({}) << 100 << false << 0 << 0 << 0;
        QTest::newRow("wrong size") << QByteArray(20481, '\0') << 0 << false << 0 << 0 << 0;

        // A non-zero word after the marker is the first minute.
        QByteArray direct = detailFile({{at(1, 22, 0), {}}});
        direct[258 + 6] = 0x05;
        direct.replace(258 + 7, 4, QByteArray(4, char(0xFF)));
        QTest::newRow("marker then 00 00 00 05") << direct << 0 << true << 1 << 0 << 5;
    }
    void detailBlocks()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, ringPosition);
        QFETCH(bool, ok);
        QFETCH(int, count);
        QFETCH(int, firstPressureTenths);
        QFETCH(int, firstSnores);
        QList<ApexMinuteRecord> out{ApexMinuteRecord()};
        QCOMPARE(parseApeDetail(file, quint16(ringPosition + 256), out), ok);
        QCOMPARE(out.size(), count);
        if (count > 0) {
            QCOMPARE(qRound(out.first().pressure * 10), firstPressureTenths);
            QCOMPARE(int(out.first().snores), firstSnores);
        }
    }

    // Counts only for a gate of 59 or less.
    void minuteGate_data()
    {
        QTest::addColumn<int>("gate");
        QTest::addColumn<int>("apneas");
        QTest::addColumn<int>("hypopneas");
        QTest::newRow("59") << 59 << 2 << 1;
        QTest::newRow("60") << 60 << 0 << 0;
    }
    void minuteGate()
    {
        QFETCH(int, gate);
        QFETCH(int, apneas);
        QFETCH(int, hypopneas);
        QList<ApexMinuteRecord> out;
        QVERIFY(parseApeDetail(detailFile({{at(1, 22, 0), {Minute{80, gate, 2, 1, 0}}}}), 256, out));
        QCOMPARE(out.size(), 1);
        QCOMPARE(out.first().pressure, 8.0F);
        QCOMPARE(int(out.first().apneas), apneas);
        QCOMPARE(int(out.first().hypopneas), hypopneas);
    }

    // Live entries by start; stale ones are left out; a repeated start keeps the later minutes.
    void table()
    {
        const QList<Detail> blocks{{at(1, 22, 0), minutes(3)},
                                   {at(2, 22, 0), minutes(4), -1, false},
                                   {at(1, 22, 0), minutes(7)},
                                   {at(3, 22, 0), minutes(2)}};
        LogCapture log;
        ApexDetailMap map;
        QVERIFY(parseApeTable(detailFile(blocks), map));
        QCOMPARE(map.size(), 2);
        QCOMPARE(map.value(at(1, 22, 0)).size(), 7);
        QCOMPARE(map.value(at(3, 22, 0)).size(), 2);
        const QStringList warnings = log.texts(QtWarningMsg);
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.first().startsWith(QStringLiteral("Apex .APE: duplicate live session timestamp; replacing earlier detail")));

        QVERIFY(!parseApeTable(QByteArray(100, '\0'), map));
        QVERIFY(map.isEmpty());
    }
};

QUILM_TEST_GUILESS_MAIN(TestApexCard)
#include "tst_apexCard.moc"
