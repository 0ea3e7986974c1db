#include "DormLib/loaders/contec/cms50Loader.h"

#include "DormLib/common/localClock.h"

#include "support/contec/contecFiles.h"
#include "support/messageLog.h"
#include "support/testMain.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <memory>

using namespace contecfiles;

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

QString samplesText(const QList<OxiSample> &samples)
{
    QStringList parts;
    for (const OxiSample &s : samples)
        parts << QStringLiteral("%1/%2").arg(s.pulse).arg(s.spo2);
    return parts.join(QLatin1Char(' '));
}

// The start an upload header of hour:minute gives now: today, or yesterday when that is still to
// come, on the device's clock.
QDateTime headerStart(int hour, int minute)
{
    const QTime time(hour, minute);
    const QDate date = QDate::currentDate().addDays(time > QTime::currentTime() ? -1 : 0);
    return localClockDateTime(date, time, QTimeZone::systemTimeZone());
}

QByteArray header(int hour, int minute)
{
    const QByteArray trio = bytes({0xF2, hour, minute});
    return trio + trio + trio;
}

const QByteArray kLivePacket = bytes({0x80, 0x12, 0x40, 0x5A, 0x61});

} // namespace

class TestCMS50Loader : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QFile m_replay;

    bool replay(const QList<Traffic> &traffic)
    {
        return startReplay(m_replay, m_dir->path(), {{"ttyUSB0", "CP2102 USB to UART", 0x10C4, 0xEA60, traffic}});
    }

    static QList<Traffic> fiveResets()
    {
        QList<Traffic> steps;
        for (int i = 0; i < 5; ++i)
            steps << tx(bytes({0xF6, 0xF6, 0xF6})) << Traffic{Traffic::Flush, {}};
        steps << Traffic{Traffic::Clear, {}};
        return steps;
    }

private slots:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void cleanup() { stopReplay(m_replay); }

    // Upload chunks: the header's time, the records, and the end at the first live packet.
    void uploadChunks_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QString>("samples");
        QTest::addColumn<bool>("clock");

        const QByteArray records = bytes({0xF1, 0x05, 0x62, 0xF0, 0x05, 0x62});
        QTest::newRow("one chunk") << QList<QByteArray>{header(22, 30) + records + kLivePacket} << headerStart(22, 30)
                                   << "133/98 5/98" << true;
        QTest::newRow("record split after its first byte")
            << QList<QByteArray>{header(22, 30) + records.left(4), records.mid(4) + kLivePacket} << headerStart(22, 30)
            << "133/98 5/98" << true;
        QTest::newRow("noise before the header")
            << QList<QByteArray>{bytes({0x81, 0x01, 0x02}) + header(6, 5) + records, kLivePacket} << headerStart(6, 5)
            << "133/98 5/98" << true;
        QTest::newRow("no clock") << QList<QByteArray>{header(0, 0) + records + kLivePacket} << headerStart(0, 0)
                                  << "133/98 5/98" << false;
        QTest::newRow("one trio") << QList<QByteArray>{bytes({0xF2, 1, 2}) + records + kLivePacket} << headerStart(1, 2)
                                  << "133/98 5/98" << true;
    }

    void uploadChunks()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QDateTime, start);
        QFETCH(QString, samples);
        QFETCH(bool, clock);
        CMS50Loader loader;
        QCOMPARE(loader.Open("import"), 1);
        QCOMPARE(loader.status(), 1);
        QSignalSpy complete(&loader, &SerialOximeter::importComplete);
        for (const QByteArray &chunk : chunks)
            loader.parseBytes(chunk);
        QCOMPARE(complete.count(), 1);
        QCOMPARE(loader.status(), 0);
        QVERIFY(!loader.importStarted);
        QCOMPARE(loader.sessionRecords.keys(), QList<QDateTime>{start});
        QCOMPARE(loader.startTime, start);
        QCOMPARE(samplesText(*loader.oxirec), samples);
        QCOMPARE(loader.hasDeviceStartTime(), clock);
        loader.parseBytes(kLivePacket);
        QCOMPARE(complete.count(), 1);
    }

    // A live packet waits for one more byte; its pulse takes bit 6 of byte 2 as its bit 7.
    void livePackets()
    {
        CMS50Loader loader;
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QCOMPARE(loader.Open("live"), 1);
        QCOMPARE(loader.status(), 2);
        QVERIFY(loader.startTime >= before);
        QSignalSpy plethy(&loader, &SerialOximeter::updatePlethy);
        loader.parseBytes(kLivePacket);
        QVERIFY(loader.oxirec->isEmpty());
        loader.parseBytes(bytes({0x81, 0x13, 0x00, 0x50, 0x60}) + bytes({0x82}));
        QCOMPARE(samplesText(*loader.oxirec), QStringLiteral("218/97 80/96"));
        QCOMPARE(plethy.count(), 2);
        QCOMPARE(plethy.at(0).at(0).toByteArray(), QByteArray());
        QCOMPARE(plethy.at(1).at(0).toByteArray(), bytes({0x12, 0x13}));
    }

    // An upload from a recorded device: the resets and requests written, the records, the switch
    // back to live mode after the device fell silent, the end and the port closed.
    void uploadAgainstRecordedDevice()
    {
        QList<Traffic> traffic = fiveResets();
        traffic << tx(bytes({0xF5, 0xF5})) << rx(header(22, 30) + bytes({0xF1, 0x05, 0x62}))
                << rx(bytes({0xF0, 0x05}) + bytes({0x62, 0xF0, 0x50, 0x5F})) << tx(bytes({0xF6, 0xF6, 0xF6}))
                << Traffic{Traffic::Flush, {}} << tx(bytes({0xF6, 0xF6, 0xF6})) << Traffic{Traffic::Flush, {}}
                << Traffic{Traffic::Clear, {}} << rx(kLivePacket + kLivePacket);
        QVERIFY(replay(traffic));
        CMS50Loader loader;
        MessageLog log;
        QVERIFY(loader.openPort());
        QSignalSpy complete(&loader, &SerialOximeter::importComplete);
        QCOMPARE(loader.Open("import"), 1);
        QVERIFY(complete.wait(6000));
        QCOMPARE(samplesText(*loader.sessionRecords.value(headerStart(22, 30))), QStringLiteral("133/98 5/98 80/95"));
        QTRY_VERIFY_WITH_TIMEOUT(!loader.portOpen, 3000);
        QCOMPARE(complete.count(), 1);
        QVERIFY(!log.contains(QtWarningMsg, "writing data past replay"));
        QVERIFY(!log.contains(QtWarningMsg, "reading data past replay"));
    }

    // A live recording from a recorded device, stopped by the user.
    void liveAgainstRecordedDevice()
    {
        QList<Traffic> traffic = fiveResets();
        traffic << rx(kLivePacket + kLivePacket.left(2)) << rx(kLivePacket.mid(2) + kLivePacket);
        QVERIFY(replay(traffic));
        CMS50Loader loader;
        QVERIFY(loader.openPort());
        QSignalSpy plethy(&loader, &SerialOximeter::updatePlethy);
        QCOMPARE(loader.Open("live"), 1);
        QTRY_COMPARE(plethy.count(), 2);
        QCOMPARE(samplesText(*loader.oxirec), QStringLiteral("218/97 218/97"));
        QSignalSpy complete(&loader, &SerialOximeter::importComplete);
        loader.stopRecording();
        QCOMPARE(complete.count(), 1);
        QVERIFY(!loader.portOpen);
        QCOMPARE(loader.status(), 0);
    }
};

QUILM_TEST_GUILESS_MAIN(TestCMS50Loader)
#include "tst_cms50Loader.moc"
