#include "DormLib/common/version.h"
#include "DormLib/import/deviceConnectionManager.h"
#include "DormLib/import/serialPort.h"
#include "DormLib/import/serialPortInfo.h"
#include "support/messageLog.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using testfiles::readFile;
using testfiles::writeFile;

// A recording as the program writes it: the main file and the one connection file of ttyUSB0.
static QString mainRecording()
{
    return QStringLiteral(
        "<devicereplay quilm=\"%1\">\n"
        "  <getAvailableSerialPorts time=\"2024-01-02T03:04:05.000+00:00\">\n"
        "    <serial portName=\"ttyUSB0\" systemLocation=\"/dev/ttyUSB0\" description=\"CP2102 USB to UART\" "
        "manufacturer=\"Silicon Labs\" serialNumber=\"0001\" vendorIdentifier=\"0x10C4\" productIdentifier=\"0xEA60\"/>\n"
        "  </getAvailableSerialPorts>\n"
        "  <openConnection time=\"2024-01-02T03:04:05.006+00:00\" type=\"serial\" name=\"ttyUSB0\"/>\n"
        "  <closeConnection time=\"2024-01-02T03:04:09.000+00:00\" type=\"serial\" name=\"ttyUSB0\"/>\n"
        "</devicereplay>\n").arg(getVersion().toString());
}

static QString connectionRecording()
{
    return QStringLiteral(
        "<connection time=\"2024-01-02T03:04:05.006+00:00\" type=\"serial\" name=\"ttyUSB0\" quilm=\"%1\">\n"
        "  <set time=\"2024-01-02T03:04:05.100+00:00\" baudRate=\"19200\" directions=\"3\"/>\n"
        "  <tx time=\"2024-01-02T03:04:05.200+00:00\" len=\"2\">F5 F5</tx>\n"
        "  <readyRead time=\"2024-01-02T03:04:05.300+00:00\"/>\n"
        "  <get time=\"2024-01-02T03:04:05.400+00:00\" bytesAvailable=\"10\"/>\n"
        "  <rx time=\"2024-01-02T03:04:05.500+00:00\" len=\"10\">00 01 02 03 04 05 06 07 08 09</rx>\n"
        "  <rx time=\"2024-01-02T03:04:05.600+00:00\" len=\"3\">0A 0B 0C</rx>\n"
        "</connection>\n").arg(getVersion().toString());
}

static QString withoutTimes(QString xml)
{
    return xml.remove(QRegularExpression(QStringLiteral(" time=\"[^\"]*\""))).trimmed();
}

class tst_DeviceConnections : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void replaysRecordingAndRecordsItBack();
    void callsPastTheRecording();
    void openRefusals();
    void damagedRecordingFailsReplay();

private:
    bool startReplay(QFile &file);

    QTemporaryDir m_dir;
    QString m_replayDir;
};

void tst_DeviceConnections::init()
{
    QVERIFY(m_dir.isValid());
    m_replayDir = m_dir.path() + "/replay";
    QVERIFY(QDir().mkpath(m_replayDir));
    QVERIFY(QDir().mkpath(m_dir.path() + "/record"));
    QVERIFY(writeFile(m_replayDir + "/devices.xml", mainRecording().toUtf8()));
    QVERIFY(writeFile(m_replayDir + "/devices-ttyUSB0-20240102.030405.006.xml", connectionRecording().toUtf8()));
}

void tst_DeviceConnections::cleanup()
{
    DeviceConnectionManager::instance().record(static_cast<QFile *>(nullptr));
    DeviceConnectionManager::instance().replay(static_cast<QFile *>(nullptr));
    QDir(m_dir.path()).removeRecursively();
}

bool tst_DeviceConnections::startReplay(QFile &file)
{
    file.setFileName(m_replayDir + "/devices.xml");
    return file.open(QFile::ReadOnly) && DeviceConnectionManager::instance().replay(&file);
}

// The importer's calls, answered from the recording, land in a new recording identical but for the times.
void tst_DeviceConnections::replaysRecordingAndRecordsItBack()
{
    QFile in;
    QVERIFY(startReplay(in));
    QFile out(m_dir.path() + "/record/devices.xml");
    QVERIFY(out.open(QFile::ReadWrite));
    DeviceConnectionManager::instance().record(&out);
    MessageLog log;

    const QList<SerialPortInfo> ports = SerialPortInfo::availablePorts();
    QCOMPARE(ports.size(), 1);
    QCOMPARE(ports[0].portName(), QStringLiteral("ttyUSB0"));
    QCOMPARE(ports[0].description(), QStringLiteral("CP2102 USB to UART"));
    QCOMPARE(ports[0].vendorIdentifier(), quint16(4292));
    QCOMPARE(ports[0].productIdentifier(), quint16(0xEA60));
    {
        SerialPort port;
        QSignalSpy ready(&port, &SerialPort::readyRead);
        port.setPortName(QStringLiteral("ttyUSB0"));
        QVERIFY(port.open(QIODevice::ReadOnly));
        QVERIFY(port.setBaudRate(19200));
        QCOMPARE(port.write("\xF5\xF5", 2), qint64(2));
        QCOMPARE(ready.count(), 0); // delivered through the event loop, after the call returned
        QTRY_COMPARE(ready.count(), 1);
        QCOMPARE(port.bytesAvailable(), qint64(10));

        char buf[16] = {};
        QCOMPARE(port.read(buf, 4), qint64(4)); // the rest of that recorded read is dropped
        QCOMPARE(QByteArray(buf, 4), QByteArray::fromHex("00010203"));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("replay of 10 bytes but 4 requested")));
        QCOMPARE(port.read(buf, 8), qint64(3));
        QCOMPARE(QByteArray(buf, 3), QByteArray::fromHex("0A0B0C"));
    }
    DeviceConnectionManager::instance().record(static_cast<QFile *>(nullptr));
    out.close();

    QCOMPARE(withoutTimes(QString::fromUtf8(readFile(out.fileName()))), withoutTimes(mainRecording()));
    const QStringList files = QDir(m_dir.path() + "/record").entryList({QStringLiteral("devices-ttyUSB0-*.xml")});
    QCOMPARE(files.size(), 1);
    QCOMPARE(withoutTimes(QString::fromUtf8(readFile(m_dir.path() + "/record/" + files[0]))),
             withoutTimes(connectionRecording()));
}

void tst_DeviceConnections::callsPastTheRecording()
{
    QFile in;
    QVERIFY(startReplay(in));
    QString recorded;
    DeviceConnectionManager::instance().record(&recorded);
    MessageLog log;

    QCOMPARE(SerialPortInfo::availablePorts().size(), 1);
    // Used up: the last list again, recorded again.
    QCOMPARE(SerialPortInfo::availablePorts().size(), 1);
    QCOMPARE(recorded.count(QStringLiteral("portName=\"ttyUSB0\"")), 2);

    SerialPort port;
    port.setPortName(QStringLiteral("ttyUSB0"));
    QVERIFY(port.open(QIODevice::ReadWrite));
    QVERIFY(port.setParity(QSerialPort::OddParity)); // never recorded: answered without hardware
    QCOMPARE(port.write("\x01", 1), qint64(-1));
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("writing data past replay")));
    QCOMPARE(port.write("\xF5\xF5", 2), qint64(2));
    char buf[32];
    QCOMPARE(port.read(buf, 32), qint64(10));
    QCOMPARE(port.read(buf, 32), qint64(3));
    QCOMPARE(port.read(buf, 32), qint64(-1));
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("reading data past replay")));
    port.close();
    // The close is recorded on the main recording; connection files cannot sit beside a string.
    QVERIFY(recorded.contains(QStringLiteral("<closeConnection")));
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("String-based substreams are not supported")));
    DeviceConnectionManager::instance().record(static_cast<QFile *>(nullptr)); // before the string goes
}

void tst_DeviceConnections::openRefusals()
{
    QFile in;
    QVERIFY(startReplay(in));
    MessageLog log;

    SerialPort other;
    other.setPortName(QStringLiteral("ttyUSB1"));
    QVERIFY(!other.open(QIODevice::ReadWrite));
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("unable to open \"serial\" connection to \"ttyUSB1\"")));

    SerialPort first;
    first.setPortName(QStringLiteral("ttyUSB0"));
    QVERIFY(first.open(QIODevice::ReadWrite));
    SerialPort second;
    second.setPortName(QStringLiteral("ttyUSB0"));
    QVERIFY(!second.open(QIODevice::ReadWrite));
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("connection to \"ttyUSB0\" already open")));
    QVERIFY(!DeviceConnectionManager::instance().openConnection(QStringLiteral("usb"), QStringLiteral("ttyUSB0")));
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Unknown device connection type: \"usb\"")));
    first.close();
    QVERIFY(!log.contains(QtWarningMsg, QStringLiteral("missing")));
}

void tst_DeviceConnections::damagedRecordingFailsReplay()
{
    QString text = mainRecording();
    text.truncate(text.indexOf(QStringLiteral("<closeConnection")) + 10);
    QVERIFY(writeFile(m_replayDir + "/devices.xml", text.toUtf8()));
    MessageLog log;
    QFile in;
    QVERIFY(!startReplay(in));
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("damaged replay XML:")));
    // The events before the damage still answer.
    QCOMPARE(SerialPortInfo::availablePorts().size(), 1);

    // A damaged connection file refuses the open instead of answering wrongly.
    QVERIFY(writeFile(m_replayDir + "/devices-ttyUSB0-20240102.030405.006.xml", "<connection><set baudRate="));
    SerialPort port;
    port.setPortName(QStringLiteral("ttyUSB0"));
    QVERIFY(!port.open(QIODevice::ReadWrite));
}

QUILM_TEST_GUILESS_MAIN(tst_DeviceConnections)
#include "tst_deviceConnections.moc"
