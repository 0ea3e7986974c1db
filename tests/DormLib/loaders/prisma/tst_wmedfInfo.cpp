// The packed data records of prisma signal files.
#include "DormLib/loaders/prisma/wmedfInfo.h"

#include "support/edfWriter.h"
#include "support/prisma/prismaCard.h"
#include "support/testMain.h"

#include <QtTest>

using prismacard::WmSignal;

namespace {

const QDateTime kStart(QDate(2024, 3, 1), QTime(22, 0), EDFInfo::timeZone);

QByteArray headerOnly(const QList<WmSignal> &signalList)
{
    QList<WmSignal> empty = signalList;
    for (auto &s : empty)
        s.samples.clear();
    return prismacard::wmedf(kStart, empty);
}

} // namespace

class TestWMEDFInfo : public QObject
{
    Q_OBJECT

private slots:
    // Records are counted from the bytes behind the header; a partial record is not read, and the
    // header's own count has no effect.
    void recordCount_data()
    {
        QTest::addColumn<int>("extraBytes");
        QTest::addColumn<QByteArray>("headerRecords");
        QTest::addColumn<qint64>("records");
        QTest::newRow("8 whole records") << 1000 << QByteArray("0") << qint64(8);
        QTest::newRow("a partial record left out") << 1010 << QByteArray("0") << qint64(8);
        QTest::newRow("header claims 500") << 1000 << QByteArray("500") << qint64(8);
        QTest::newRow("less than one record") << 124 << QByteArray("3") << qint64(0);
    }
    void recordCount()
    {
        QFETCH(int, extraBytes);
        QFETCH(QByteArray, headerRecords);
        QFETCH(qint64, records);
        // 25 one-byte and 50 two-byte samples: 125 bytes a record.
        const QList<WmSignal> sigs{{"A", 1, 25, {}, "0", "255"}, {"B", 2, 50, {}}};
        QByteArray bytes = headerOnly(sigs) + QByteArray(extraBytes, '\x01');
        edfwriter::patch(bytes, 236, 8, headerRecords);
        WMEDFInfo edf;
        QVERIFY(edf.Open(bytes));
        QVERIFY(edf.Parse());
        QCOMPARE(edf.DataRecordCount(), records);
        QCOMPARE(edf.FindSignal("A")->dataArray.size(), records * 25);
        QCOMPARE(edf.FindSignal("B")->dataArray.size(), records * 50);
    }

    // One-byte samples follow the sign of the digital minimum; two-byte samples are little-endian;
    // an unmarked signal takes no bytes, so the next marked signal reads on where it would start.
    void sampleWidths()
    {
        const QList<WmSignal> sigs{{"Unsigned", 1, 2, {}, "0", "255"},
                                   {"Signed", 1, 1, {}, "-128", "127"},
                                   {"Blank", 0, 4, {}},
                                   {"Wide", 2, 2, {}}};
        const QByteArray data("\xFF\x80" "\xFF" "\x34\x12\xFF\xFF", 7);
        WMEDFInfo edf;
        QVERIFY(edf.Open(headerOnly(sigs) + data));
        QVERIFY(edf.Parse());
        QCOMPARE(edf.DataRecordCount(), qint64(1));
        QCOMPARE(edf.FindSignal("Unsigned")->dataArray, (QVector<qint16>{255, 128}));
        QCOMPARE(edf.FindSignal("Signed")->dataArray, (QVector<qint16>{-1}));
        QVERIFY(edf.FindSignal("Blank")->dataArray.isEmpty());
        QCOMPARE(edf.FindSignal("Wide")->dataArray, (QVector<qint16>{0x1234, -1}));
    }

    // No marked signal, or record lengths whose sum passes 32 bits: no records, no crash and no
    // allocation past the file.
    void noUsableRecordLength_data()
    {
        QTest::addColumn<QByteArray>("sampleCount");
        QTest::addColumn<int>("width");
        QTest::newRow("nothing marked") << QByteArray("10") << 0;
        QTest::newRow("sum past 32 bits") << QByteArray("99999999") << 2;
    }
    void noUsableRecordLength()
    {
        QFETCH(QByteArray, sampleCount);
        QFETCH(int, width);
        QList<WmSignal> sigs;
        for (int i = 0; i < 12; ++i)
            sigs.append({"S" + QByteArray::number(i), width, 1, {}});
        QByteArray bytes = headerOnly(sigs);
        for (int i = 0; i < 12; ++i)
            edfwriter::patch(bytes, edfwriter::signalFieldOffset(12, 8, i), 8, sampleCount);
        bytes += QByteArray(2000, '\x02');
        WMEDFInfo edf;
        QVERIFY(edf.Open(bytes));
        QVERIFY(edf.Parse());
        QCOMPARE(edf.DataRecordCount(), qint64(0));
        QVERIFY(edf.FindSignal("S0")->dataArray.isEmpty());
    }
};

QUILM_TEST_GUILESS_MAIN(TestWMEDFInfo)
#include "tst_wmedfInfo.moc"
