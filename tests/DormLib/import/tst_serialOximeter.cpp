#include "DormLib/import/serialOximeter.h"

#include "support/contec/contecFiles.h"
#include "support/messageLog.h"
#include "support/testMain.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace contecfiles;

namespace {

// The least oximeter: it keeps what it is given.
class ChunkOximeter : public SerialOximeter
{
public:
    bool Detect(const QString &) override { return false; }
    int Open(const QString &) override { return 0; }
    int loaderVersion() const override { return 0; }
    const QString &loaderName() const override
    {
        static const QString name = QStringLiteral("Chunks");
        return name;
    }
    void parseBytes(const QByteArray &bytes) override { received += bytes; }

    QByteArray received;
};

} // namespace

class TestSerialOximeter : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QFile m_replay;

    bool replay(const QList<RecordedPort> &ports, int listings = 1)
    {
        return startReplay(m_replay, m_dir->path(), ports, listings);
    }

private slots:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void cleanup() { stopReplay(m_replay); }

    // Only the first search of a run lists the ports that did not match (so this runs first).
    void othersListedOnce()
    {
        RecordedPort other{"ttyS0", "Serial", -1, -1, {}, false};
        QVERIFY(replay({other}, 2));
        ChunkOximeter oximeter;
        MessageLog log;
        QVERIFY(!oximeter.findSerialPort(QString(), 1, 2));
        QVERIFY(!oximeter.findSerialPort(QString(), 1, 2));
        QCOMPARE(log.messages(QtDebugMsg).filter("seroxi - Other Serial Port: Name: ttyS0 Desc: Serial").size(), 1);
    }

    void findsPort_data()
    {
        QTest::addColumn<QList<RecordedPort>>("ports");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("found"); // empty: none

        const RecordedPort bridge{"ttyUSB0", "CP2102 USB to UART", 0x10C4, 0xEA60, {}, false};
        const RecordedPort bridge2{"ttyUSB1", "CP2102 USB to UART", 0x10C4, 0xEA60, {}, false};
        const RecordedPort bluetooth{"rfcomm0", "Bluetooth serial", 0x1234, 0x5678, {}, false};
        const RecordedPort productOnly{"ttyUSB2", "adapter", -1, 0xEA60, {}, false};
        QTest::newRow("first of two by ids") << QList<RecordedPort>{bluetooth, bridge, bridge2} << ""
                                             << "ttyUSB0";
        QTest::newRow("keyword in another letter case")
            << QList<RecordedPort>{bridge, RecordedPort{"ttyS4", "My RFCOMM link", 1, 2, {}, false}} << "rfcomm"
            << "ttyS4";
        QTest::newRow("keyword in the name") << QList<RecordedPort>{bridge, bluetooth} << "RFCOMM"
                                             << "rfcomm0";
        QTest::newRow("keyword wins over ids") << QList<RecordedPort>{bridge} << "rfcomm"
                                               << "";
        QTest::newRow("no vendor id") << QList<RecordedPort>{productOnly} << ""
                                      << "";
    }

    // The port search: keyword in description or name, else both ids; the first match only.
    void findsPort()
    {
        QFETCH(QList<RecordedPort>, ports);
        QFETCH(QString, keyword);
        QFETCH(QString, found);
        QVERIFY(replay(ports));
        ChunkOximeter oximeter;
        oximeter.portName = QStringLiteral("earlier");
        MessageLog log;
        QCOMPARE(oximeter.findSerialPort(keyword, 0x10C4, 0xEA60), !found.isEmpty());
        QCOMPARE(oximeter.portName, found.isEmpty() ? QStringLiteral("earlier") : found);
        QCOMPARE(log.messages(QtDebugMsg).filter("Found Serial Port").size(), found.isEmpty() ? 0 : 1);
    }

    // Opening, receiving and closing; an abort closes the port at the next chunk instead.
    void portLifecycle()
    {
        RecordedPort port{"ttyUSB0", "CP2102", 0x10C4, 0xEA60, {rx("\x01\x02"), tx("\xAA"), rx("\x03")}};
        QVERIFY(replay({port}));
        ChunkOximeter oximeter;
        QVERIFY(!oximeter.openPort()); // ids 0/0 match no port
        oximeter.portName = QStringLiteral("ttyUSB0");
        QVERIFY(oximeter.openPort());
        QVERIFY(oximeter.portOpen);
        QTRY_COMPARE(oximeter.received, QByteArray("\x01\x02"));
        oximeter.abortImport();
        QCOMPARE(oximeter.serial.write("\xAA", 1), qint64(1));
        QTRY_VERIFY(!oximeter.portOpen);
        QCOMPARE(oximeter.received, QByteArray("\x01\x02"));

        QSignalSpy complete(&oximeter, &SerialOximeter::importComplete);
        oximeter.setStatus(2);
        oximeter.stopRecording();
        QCOMPARE(complete.count(), 1);
        QCOMPARE(oximeter.status(), 0);
    }

    // A remembered port that has gone is not searched for again.
    void rememberedPortGone()
    {
        QVERIFY(replay({RecordedPort{"ttyUSB0", "CP2102", 0x10C4, 0xEA60, {}, false}}));
        ChunkOximeter oximeter;
        oximeter.portName = QStringLiteral("ttyUSB9");
        MessageLog log;
        QVERIFY(!oximeter.openPort());
        QVERIFY(!oximeter.portOpen);
        QVERIFY(!log.contains(QtDebugMsg, "seroxi - Scanning"));
        oximeter.resetImportData();
        QVERIFY(oximeter.sessionRecords.isEmpty());
        QVERIFY(!oximeter.oxirec);
    }
};

QUILM_TEST_GUILESS_MAIN(TestSerialOximeter)
#include "tst_serialOximeter.moc"
