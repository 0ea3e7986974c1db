#include "DormLib/loaders/vrem/vremLoader.h"

#include "support/logCapture.h"
#include "support/testMain.h"
#include "support/vrem/vremFolder.h"

#include <QTemporaryDir>
#include <QtTest>

// The packet decoding and PI.txt reading of vREM data folders.
class TestVremPackets : public QObject
{
    Q_OBJECT

private slots:
    void packetLength_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<int>("length");
        QTest::newRow("O") << QByteArray("O") << 9;
        QTest::newRow("P") << QByteArray("P") << 9;
        QTest::newRow("E") << QByteArray("E") << 9;
        QTest::newRow("A") << QByteArray("A") << 9;
        QTest::newRow("F") << QByteArray("F") << 29;
        QTest::newRow("lower-case o") << QByteArray("o") << 0;
        QTest::newRow("start byte") << QByteArray("{") << 0;
        QTest::newRow("empty") << QByteArray() << 0;
    }
    void packetLength()
    {
        QFETCH(QByteArray, type);
        QFETCH(int, length);
        QCOMPARE(VREMLoader::packetLength(type), length);
    }

    void unescape_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QByteArray>("folded");
        QTest::addColumn<int>("pairs");
        QTest::addColumn<int>("warnings");
        const QByteArray event = QByteArray::fromHex("7b45800600000100 00");
        QTest::newRow("plain event") << event << event << 0 << 0;
        QTest::newRow("empty") << QByteArray() << QByteArray() << 0 << 0;
        QTest::newRow("doubled start byte") << QByteArray::fromHex("7b467b7b0102") << QByteArray::fromHex("7b467b0102") << 1 << 0;
        // A lone start byte inside a packet of unknown type swallows what follows it.
        QTest::newRow("unknown type") << QByteArray::fromHex("7b510102037b0405") << QByteArray::fromHex("7b510102037b") << 0 << 2;
        QTest::newRow("lone start byte, known type") << QByteArray::fromHex("7b50010203047b05")
                                                     << QByteArray::fromHex("7b50010203047b05") << 0 << 0;
    }
    void unescape()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QByteArray, folded);
        QFETCH(int, pairs);
        QFETCH(int, warnings);
        LogCapture log;
        const VREMUnescapedPacket u = VREMLoader::unescapePacket(raw);
        QCOMPARE(u.bytes.toHex(), folded.toHex());
        QCOMPARE(u.pairs, pairs);
        QCOMPARE(log.texts(QtWarningMsg).size(), warnings);
    }

    // A packet with escaped bytes is completed from the bytes after its nominal length.
    void readPacket_data()
    {
        QTest::addColumn<QVector<int>>("samples"); // positions of 0x7B among the flow samples
        QTest::newRow("none") << QVector<int>{};
        QTest::newRow("one") << QVector<int>{0};
        QTest::newRow("three") << QVector<int>{1, 7, 24};
    }
    void readPacket()
    {
        QFETCH(QVector<int>, samples);
        QVector<qint8> values(25, 3);
        for (int i : samples)
            values[i] = 0x7B;
        const QByteArray packet = vremfolder::flowPacket(values);
        const QByteArray raw = vremfolder::escaped(packet);
        const QByteArray data = raw + vremfolder::shortPacket('A', 5);
        int end = 0;
        QCOMPARE(VREMLoader::readPacket(data, 0, 29, &end).toHex(), packet.toHex());
        QCOMPARE(end, int(raw.size()));
    }

    void programInfo()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("PI.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("1,1000,5000,12,5,4,15,0,3,0,0,0,2\r\n"
                   "1,2000,6000,12,5,4,15,0,3,0,0\n"
                   "x,abc,7000,9,6,4,10,0,0,0,0,0,3,extra\n");
        file.close();
        LogCapture log;
        const QList<VREMProgramInfo> records = VREMLoader::readProgramInfo(path);
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[0].start, 1000);
        QCOMPARE(records[0].end, 5000);
        QCOMPARE(records[0].column(3), QStringLiteral("12"));
        QCOMPARE(records[0].column(6), QStringLiteral("15"));
        QCOMPARE(records[0].column(8), QStringLiteral("3"));
        QCOMPARE(records[0].column(12), QStringLiteral("2"));
        QCOMPARE(records[1].start, 0);
        QCOMPARE(records[1].column(12), QStringLiteral("3"));
        QCOMPARE(log.texts(QtWarningMsg).size(), 1);
        QVERIFY(log.texts(QtWarningMsg).first().contains(QStringLiteral("Line format incorrect, skipping:")));
    }
};

QUILM_TEST_GUILESS_MAIN(TestVremPackets)
#include "tst_vremPackets.moc"
