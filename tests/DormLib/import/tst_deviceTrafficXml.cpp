#include "DormLib/import/deviceEvents.h"
#include "support/messageLog.h"
#include "support/testMain.h"

#include <QXmlStreamReader>
#include <QtTest>

class tst_DeviceTrafficXml : public QObject
{
    Q_OBJECT

private slots:
    void eventRoundTrip_data();
    void eventRoundTrip();
    void portIdentifiers_data();
    void portIdentifiers();
    void replayQueuesAndOrder();
};

void tst_DeviceTrafficXml::eventRoundTrip_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QStringList>("attributes"); // name, value pairs in the order set
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("key");

    QTest::newRow("open") << "openConnection" << QStringList{"type", "serial", "name", "ttyS0", "error", "2", "ok", "1"}
                          << QByteArray() << "ttyS0";
    QTest::newRow("connection") << "connection" << QStringList{"type", "serial", "name", "ttyS0"} << QByteArray()
                                << "ttyS0-20240102.030405.006";
    QTest::newRow("set baud") << "set" << QStringList{"baudRate", "19200", "directions", "3"} << QByteArray() << "baudRate";
    QTest::newRow("set parity") << "set" << QStringList{"setParity", "3"} << QByteArray() << "setParity";
    QTest::newRow("get") << "get" << QStringList{"bytesAvailable", "12"} << QByteArray() << "bytesAvailable";
    QTest::newRow("close") << "closeConnection" << QStringList{"type", "serial", "name", "ttyS0", "error", "6"}
                           << QByteArray() << "ttyS0";
    QTest::newRow("clear") << "clear" << QStringList{"directions", "3"} << QByteArray() << "";
    QTest::newRow("flush") << "flush" << QStringList{"error", "12", "ok", "1"} << QByteArray() << "";
    QTest::newRow("rx") << "rx" << QStringList{"len", "2", "req", "8"} << QByteArray("\x0A\xFF", 2) << "";
    QTest::newRow("tx") << "tx" << QStringList{"len", "3"} << QByteArray("\x01\x02\x03", 3) << "01 02 03";
    QTest::newRow("readyRead") << "readyRead" << QStringList{} << QByteArray() << "";
}

// Written through a recorder and read back through a replay: same class, attributes in order, data and time.
void tst_DeviceTrafficXml::eventRoundTrip()
{
    QFETCH(QString, tag);
    QFETCH(QStringList, attributes);
    QFETCH(QByteArray, data);
    QFETCH(QString, key);

    std::unique_ptr<XmlReplayEvent> event(XmlReplayEvent::createInstance(tag));
    QVERIFY(event);
    event->m_time = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6), Qt::OffsetFromUTC, 3600);
    for (int i = 0; i + 1 < attributes.size(); i += 2) {
        event->set(attributes[i], attributes[i + 1]);
    }
    if (!data.isEmpty()) {
        event->setData(data.constData(), data.size());
    }

    QString xml;
    {
        DeviceRecorder recorder(&xml);
        event->record(&recorder);
    }
    QVERIFY2(!xml.startsWith("<?xml"), qPrintable(xml));
    QVERIFY2(xml.contains("\n  <" + tag + " time=\"2024-01-02T03:04:05.006+01:00\""), qPrintable(xml));

    QXmlStreamReader reader(xml);
    DeviceReplay replay(reader);
    QVERIFY(replay.isValid());
    XmlReplayLocker lock(nullptr, &replay);
    XmlReplayEvent *back = replay.getNextEvent(tag, key);
    QVERIFY2(back, qPrintable(xml));
    QCOMPARE(back->tag(), tag);
    QCOMPARE(back->keys(), event->keys());
    for (const QString &name : event->keys()) {
        QCOMPARE(back->get(name), event->get(name));
    }
    QCOMPARE(back->m_time, event->m_time);
    QCOMPARE(back->toString(), event->toString());
    if (!data.isEmpty()) {
        QCOMPARE(back->getData(), data);
    }
    QCOMPARE(replay.getNextEvent(tag, key), nullptr);
}

void tst_DeviceTrafficXml::portIdentifiers_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<bool>("hasVendor");
    QTest::addColumn<int>("vendor");
    QTest::addColumn<QString>("warning");

    QTest::newRow("hex") << "<serial portName=\"a\" vendorIdentifier=\"0x10C4\"/>" << true << 4292 << "";
    QTest::newRow("decimal") << "<serial portName=\"a\" vendorIdentifier=\"4292\"/>" << true << 4292 << "";
    QTest::newRow("low 16 bits") << "<serial portName=\"a\" vendorIdentifier=\"0x110C4\"/>" << true << 4292 << "";
    QTest::newRow("not a number") << "<serial portName=\"a\" vendorIdentifier=\"CP21\"/>" << false << 0
                                  << "invalid \"vendorIdentifier\" value \"CP21\"";
    QTest::newRow("absent") << "<serial portName=\"a\"/>" << false << 0 << "";
    QTest::newRow("other element") << "<usb portName=\"a\"/>" << false << 0 << "no <serial> tag";
}

void tst_DeviceTrafficXml::portIdentifiers()
{
    QFETCH(QString, element);
    QFETCH(bool, hasVendor);
    QFETCH(int, vendor);
    QFETCH(QString, warning);

    MessageLog log;
    SerialPortInfo info(element);
    QCOMPARE(info.hasVendorIdentifier(), hasVendor);
    QCOMPARE(int(info.vendorIdentifier()), vendor);
    QCOMPARE(info.portName(), warning == "no <serial> tag" ? QString() : QStringLiteral("a"));
    if (!warning.isEmpty()) {
        QVERIFY2(log.contains(QtWarningMsg, warning), qPrintable(log.messages(QtWarningMsg).join('\n')));
    }
    // Written back, it reads the same.
    const SerialPortInfo back(info.toString());
    QCOMPARE(back.toString(), info.toString());
    QCOMPARE(back.vendorIdentifier(), info.vendorIdentifier());
    if (hasVendor) {
        QVERIFY(info.toString().contains("vendorIdentifier=\"0x10C4\""));
    } else {
        QVERIFY(!info.toString().contains("vendorIdentifier"));
    }
}

// Queues by tag and key, transmit matched by content ahead of the position, and unknown or untimed elements.
void tst_DeviceTrafficXml::replayQueuesAndOrder()
{
    const QString xml = QStringLiteral(
        "<devicereplay>"
        "<rx time=\"2024-01-02T03:04:05.001+00:00\" len=\"1\">01</rx>"
        "<bogus time=\"2024-01-02T03:04:05.002+00:00\"/>"
        "<rx time=\"2024-01-02T03:04:05.003+00:00\" len=\"1\">02</rx>"
        "<tx time=\"2024-01-02T03:04:05.004+00:00\" len=\"1\">AA</tx>"
        "<rx len=\"1\">03</rx>"
        "</devicereplay>");
    MessageLog log;
    QXmlStreamReader reader(xml);
    DeviceReplay replay(reader);
    QVERIFY(replay.isValid());
    QVERIFY(log.contains(QtWarningMsg, "No event class registered for XML tag \"bogus\""));
    QVERIFY(log.contains(QtWarningMsg, "Missing timestamp in \"rx\" tag, using current time"));

    XmlReplayLocker lock(nullptr, &replay);
    QCOMPARE(replay.getNextEvent("set", "baudRate"), nullptr);
    // Taking the tx passes over the rx events recorded before it.
    XmlReplayEvent *tx = replay.getNextEvent("tx", "AA");
    QVERIFY(tx);
    XmlReplayEvent *rx = replay.getNextEvent("rx", "");
    QVERIFY(rx);
    QCOMPARE(rx->dataText(), QStringLiteral("03"));
    QCOMPARE(replay.getNextEvent("rx", ""), nullptr);
    // Seeking back makes them reachable again, in file order.
    replay.seekToTime(QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
    QCOMPARE(replay.getNextEvent("rx", "")->dataText(), QStringLiteral("01"));
    QCOMPARE(replay.getNextEvent("rx", "")->dataText(), QStringLiteral("02"));

    // Another root, or no document at all, answers nothing.
    QXmlStreamReader other(QStringLiteral("<connection><rx len=\"1\">01</rx></connection>"));
    DeviceReplay wrong(other);
    QVERIFY(!wrong.isValid());
    QVERIFY(log.contains(QtWarningMsg, "unexpected payload in replay XML: \"connection\""));
    XmlReplayLocker wrongLock(nullptr, &wrong);
    QCOMPARE(wrong.getNextEvent("rx", ""), nullptr);
}

QUILM_TEST_GUILESS_MAIN(tst_DeviceTrafficXml)
#include "tst_deviceTrafficXml.moc"
