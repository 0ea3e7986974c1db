#include "DormLib/loaders/contec/cms50f37Loader.h"

#include "support/contec/contecFiles.h"
#include "support/messageLog.h"
#include "support/testMain.h"
#include "support/testZone.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace contecfiles;

namespace {

const QDateTime kStart(QDate(2024, 3, 5), QTime(22, 30, 15));

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

// Three 0x0F samples: (SpO2, pulse) pairs.
QByteArray threeSamples(int s1, int p1, int s2, int p2, int s3, int p3)
{
    return f37Packet(0x0F, bytes({s1, p1, s2, p2, s3, p3}));
}

QByteArray perfusionSample(int spo2, int pulse, int perfusion)
{
    return f37Packet(0x09, bytes({spo2, pulse, perfusion & 0xFF, perfusion >> 8}));
}

QString samplesText(const QList<OxiSample> &samples)
{
    QStringList parts;
    for (const OxiSample &s : samples)
        parts << QStringLiteral("%1/%2/%3").arg(s.pulse).arg(s.spo2).arg(s.perfusion);
    return parts.join(QLatin1Char(' '));
}

QByteArray text(const char *t, int size)
{
    return QByteArray(t).leftJustified(size, ' ', true);
}

// A port that answers the model query as a CMS50F and takes the reset its opening sends, then
// the traffic given.
RecordedPort cms50f(const QList<Traffic> &after)
{
    RecordedPort port{"ttyUSB0", "CP2102 USB to UART", 0x10C4, 0xEA60, {}};
    port.traffic = {
        tx(f37Command(0xA8)),
        rx(f37Packet(0x02, bytes({0}) + "CMS50F") + f37Packet(0x02, bytes({1}) + text("", 6))),
        tx(f37Command(0xA7)),
        tx(f37Command(0xA2)),
    };
    port.traffic += after;
    return port;
}

} // namespace

class TestCMS50F37Loader : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QFile m_replay;

    bool replay(const QList<RecordedPort> &ports) { return startReplay(m_replay, m_dir->path(), ports); }

private slots:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void cleanup() { stopReplay(m_replay); }

    // Data packets of a transfer, in chunks as they arrive, become one-second samples.
    void transferSamples_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QString>("samples");
        QTest::addColumn<bool>("perfusion");

        const QByteArray a = threeSamples(97, 60, 96, 0xFF, 95, 180);
        const QByteArray b = threeSamples(94, 61, 93, 62, 92, 63);
        QTest::newRow("three samples a packet")
            << QList<QByteArray>{a + b} << "60/97/0 0/0/0 180/95/0 61/94/0 62/93/0 63/92/0" << false;
        QTest::newRow("packet split over chunks")
            << QList<QByteArray>{a + b.left(3), b.mid(3)} << "60/97/0 0/0/0 180/95/0 61/94/0 62/93/0 63/92/0" << false;
        QTest::newRow("stray byte padded")
            << QList<QByteArray>{a + char(0x55) + b} << "60/97/0 0/0/0 180/95/0 0/0/0 61/94/0 62/93/0 63/92/0" << false;
        QTest::newRow("perfusion index") << QList<QByteArray>{perfusionSample(97, 60, 2000)
                                                              + perfusionSample(0, 60, 300)
                                                              + perfusionSample(96, 0, 300)
                                                              + perfusionSample(200, 250, 65)}
                                         << "60/97/2000 0/0/0 0/0/0 250/200/65" << true;
        // An unknown answer of a masked length 9 is consumed whole before the transfer starts.
        QTest::newRow("unknown answer before data")
            << QList<QByteArray>{bytes({0x82, 0x80, 1, 2, 3, 4, 5, 6, 7}) + a} << "60/97/0 0/0/0 180/95/0" << false;
    }

    void transferSamples()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QString, samples);
        QFETCH(bool, perfusion);
        CMS50F37Loader loader;
        QCOMPARE(loader.Open("import"), 1);
        QCOMPARE(loader.status(), 1);
        loader.startTime = kStart;
        QSignalSpy progress(&loader, &MachineLoader::updateProgress);
        for (const QByteArray &chunk : chunks)
            loader.parseBytes(chunk);
        QVERIFY(loader.importStarted);
        QCOMPARE(loader.sessionRecords.keys(), QList<QDateTime>{kStart});
        QCOMPARE(samplesText(*loader.oxirec), samples);
        QCOMPARE(loader.hasPerfusion, perfusion);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().at(0).toInt(), int(loader.oxirec->size()));

        // The device falls silent: the watchdog ends the transfer once.
        QSignalSpy complete(&loader, &SerialOximeter::importComplete);
        QVERIFY(complete.wait(5000));
        QCOMPARE(complete.count(), 1);
        QCOMPARE(complete.first().at(0).value<SerialOximeter *>(), &loader);
        QVERIFY(!loader.importStarted);
        QVERIFY(!loader.portOpen);
        QCOMPARE(loader.status(), 0);
    }

    // A transfer ends once; a second transfer of the same start replaces the first one's list.
    void sameStartReplaces()
    {
        CMS50F37Loader loader;
        loader.Open("import");
        loader.startTime = kStart;
        loader.parseBytes(threeSamples(97, 60, 97, 60, 97, 60));
        QSignalSpy complete(&loader, &SerialOximeter::importComplete);
        QVERIFY(complete.wait(5000));
        QTest::qWait(2500);
        QCOMPARE(complete.count(), 1);
        loader.parseBytes(perfusionSample(90, 70, 100));
        QCOMPARE(loader.sessionRecords.size(), 1);
        QCOMPARE(samplesText(*loader.sessionRecords.value(kStart)), QStringLiteral("70/90/100"));
    }

    // A port the search offers (the common bridge chip's ids, any Bluetooth serial port) that does
    // not answer the model query gets nothing else written and is closed again.
    void silentPortsAreNotReset()
    {
        const QList<RecordedPort> ports{
            {"ttyUSB0", "CP2102 USB to UART", 0x10C4, 0xEA60, {tx(f37Command(0xA8))}},
            {"rfcomm0", "Bluetooth rfcomm", -1, -1, {tx(f37Command(0xA8))}},
        };
        QVERIFY(replay(ports));
        CMS50F37Loader loader;
        MessageLog log;
        QVERIFY(!loader.openPort());
        QVERIFY(!loader.portOpen);
        QVERIFY(loader.portName.isEmpty());
        QVERIFY(!log.contains(QtWarningMsg, "writing data past replay"));
        QVERIFY(log.contains(QtWarningMsg, "no oximeter answered on ttyUSB0"));
        QVERIFY(log.contains(QtWarningMsg, "no oximeter answered on rfcomm0"));
        QVERIFY(log.contains(QtWarningMsg, "cms50f37 - No oximeter found"));
    }

    // The wizard's whole road against a recorded device: identity, stored session, transfer.
    void wizardRoadAgainstRecordedDevice()
    {
        const QByteArray reset = f37Command(0xA7), resetTwo = f37Command(0xA2);
        const QByteArray a = threeSamples(97, 60, 96, 61, 95, 62);
        const QByteArray b = threeSamples(94, 63, 93, 0xFF, 92, 64);
        RecordedPort oximeter{"ttyUSB1", "CP2102 USB to UART", 0x10C4, 0xEA60, {}};
        oximeter.traffic = {
            tx(f37Command(0xA8)),
            rx(f37Packet(0x02, bytes({0}) + "CMS50I") + f37Packet(0x02, bytes({1}) + text("W", 6))),
            tx(reset),
            tx(resetTwo),
            tx(f37Command(0xA9)),
            rx(f37Packet(0x03, text("CONTEC", 7))),
            tx(f37Command(0xAB)),
            rx(f37Packet(0x05, bytes({1}) + text("ALICE", 6))),
            tx(f37Command(0xAA)),
            rx(f37Packet(0x04, QByteArray("OXI-ID1"))),
            tx(reset),
            tx(resetTwo),
            tx(f37Command(0xA3)),
            rx(f37Packet(0x0A, bytes({0, 0xC8}))),
            tx(f37Command(0xB0)),
            rx(f37Packet(0x11, bytes({0, 5, 0, 0, 0, 0, 0}))),
            tx(f37Command(0xA4, 0)),
            rx(f37Packet(0x08, bytes({0, 0, 0x20, 0x1C, 0, 0}))),
            tx(f37Command(0xA5, 0)),
            rx(f37Packet(0x07, bytes({0, 0, 20, 24, 3, 5})) + f37Packet(0x12, bytes({0, 0, 22, 30, 15, 0}))),
            {Traffic::Clear, {}},
            tx(reset),
            tx(resetTwo),
            tx(f37Command(0xA6, 0)),
            rx(a + b.left(4)),
            rx(b.mid(4)),
        };
        QVERIFY(replay({{"ttyS0", "Serial", -1, -1, {}, false}, oximeter}));
        CMS50F37Loader loader;
        MessageLog log;
        QVERIFY(loader.openPort());
        QVERIFY(loader.portOpen);
        QCOMPARE(loader.portName, QStringLiteral("ttyUSB1"));
        QCOMPARE(loader.usbDeviceString(), QStringLiteral("CONTEC  CMS50IW"));
        QCOMPARE(loader.modelName(), QStringLiteral("CMS50IW"));
        QCOMPARE(loader.userName(), QStringLiteral("ALICE"));
        QCOMPARE(loader.deviceIdent(), QStringLiteral("OXI-ID1"));
        QVERIFY(loader.acceptsCommands());
        loader.resetOximeter();
        QCOMPARE(loader.sessionCount(), 200);
        QCOMPARE(loader.sessionDuration(0), 1800); // 7200 units, 4 a second on this model
        QCOMPARE(loader.deviceDateTime(0), kStart);
        QVERIFY(loader.hasDeviceStartTime());

        loader.startTime = kStart;
        QSignalSpy complete(&loader, &SerialOximeter::importComplete);
        QCOMPARE(loader.Open("import"), 1);
        loader.requestSession(0);
        QVERIFY(complete.wait(6000));
        QVERIFY(!loader.portOpen);
        QCOMPARE(samplesText(*loader.sessionRecords.value(kStart)),
                 QStringLiteral("60/97/0 61/96/0 62/95/0 63/94/0 0/0/0 64/92/0"));
        QVERIFY(!log.contains(QtWarningMsg, "writing data past replay"));
        QVERIFY(!log.contains(QtWarningMsg, "reading data past replay"));
    }

    // The device id is written blank-padded in front and cut to seven, and an erase as its command.
    void writesToTheDevice()
    {
        const QByteArray idAB = bytes({0x04, 0x80, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xC1, 0xC2});
        const QByteArray idLong = bytes({0x04, 0x80, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7});
        const RecordedPort oximeter = cms50f({
            tx(idAB),
            rx(f37Packet(0x04, text("     AB", 7))),
            tx(idLong),
            rx(f37Packet(0x04, QByteArray("ABCDEFG"))),
            tx(bytes({0x7D, 0x81, 0xAE, 0x81, 0x83, 0x80, 0x80, 0x80, 0x80})),
            rx(f37Packet(0x0B, bytes({0, 0}))),
            tx(f37Command(0xAD)),
            rx(f37Packet(0x10, bytes({3}))),
        });
        QVERIFY(replay({oximeter}));
        CMS50F37Loader loader;
        MessageLog log;
        QVERIFY(loader.openPort());
        QCOMPARE(loader.modelName(), QStringLiteral("CMS50F"));
        loader.setDeviceID(QStringLiteral("AB"));
        QCOMPARE(loader.deviceIdent(), QStringLiteral("     AB"));
        loader.setDeviceID(QStringLiteral("ABCDEFGHI"));
        QCOMPARE(loader.deviceIdent(), QStringLiteral("ABCDEFG"));
        loader.eraseStoredSession(1, 3);
        QCOMPARE(loader.userCount(), 3);
        QVERIFY(!log.contains(QtWarningMsg, "writing data past replay"));
    }

    // The start of a stored session is the device's clock, placed in the run's zone by the night
    // it belongs to: after a change of offset at the offset of the noon before.
    void deviceTimeFollowsTheDeviceClock_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("clock"); // its fields as the device sends them
        QTest::addColumn<QString>("start");   // UTC

        const auto fields = [](int month, int day, int hour, int minute) {
            return QDateTime(QDate(2025, month, day), QTime(hour, minute, 15), QTimeZone::utc());
        };
        QTest::newRow("Berlin on an hour, after")
            << QByteArray("Europe/Berlin") << fields(3, 30, 3, 30) << "2025-03-30T02:30:15Z";
        QTest::newRow("Berlin back an hour, after")
            << QByteArray("Europe/Berlin") << fields(10, 26, 3, 30) << "2025-10-26T01:30:15Z";
        QTest::newRow("Lord Howe on half an hour, after")
            << QByteArray("Australia/Lord_Howe") << fields(10, 5, 3, 0) << "2025-10-04T16:30:15Z";
    }
    void deviceTimeFollowsTheDeviceClock()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, clock);
        QFETCH(QString, start);
        const QDate d = clock.date();
        const QTime t = clock.time();
        QVERIFY(replay({cms50f({
            tx(f37Command(0xA5, 0)),
            rx(f37Packet(0x07, bytes({0, 0, d.year() / 100, d.year() % 100, d.month(), d.day()}))
               + f37Packet(0x12, bytes({0, 0, t.hour(), t.minute(), t.second(), 0}))),
        })}));
        TestZone in(zone);
        CMS50F37Loader loader;
        QVERIFY(loader.openPort());
        QCOMPARE(loader.deviceDateTime(0).toUTC().toString(Qt::ISODate), start);
    }

    // Two sessions either side of the device's noon on the day the clocks go forward, listed
    // together: each keeps its own instant, an hour apart, and lies on its own night.
    void listedSessionsKeepApartAtTheSpringNoon()
    {
        const auto at = [](int session, int hour) {
            return QList<Traffic>{tx(f37Command(0xA5, session)),
                                   rx(f37Packet(0x07, bytes({0, 0, 20, 25, 3, 30}))
                                      + f37Packet(0x12, bytes({0, 0, hour, 10, 0, 0})))};
        };
        QVERIFY(replay({cms50f(at(0, 11) + at(1, 12))}));
        TestZone in("Europe/Berlin");
        CMS50F37Loader loader;
        QVERIFY(loader.openPort());
        QStringList starts;
        for (const QDateTime &start : loader.deviceDateTimes({40 * 60, 40 * 60}))
            starts << start.toUTC().toString(Qt::ISODate);
        QCOMPARE(starts, QStringList({"2025-03-30T09:10:00Z", "2025-03-30T10:10:00Z"}));
    }

    // A device without clock reports year 0: today, and the start is marked as made up.
    void deviceWithoutClock()
    {
        CMS50F37Loader loader;
        MessageLog log;
        loader.parseBytes(f37Packet(0x07, bytes({0, 0, 0, 0, 0, 0})));
        QVERIFY(!loader.hasDeviceStartTime());
        QVERIFY(log.contains(QtDebugMsg, "cms50f37 - cms50D+ detected: yes"));
    }
};

QUILM_TEST_GUILESS_MAIN(TestCMS50F37Loader)
#include "tst_cms50f37Loader.moc"
