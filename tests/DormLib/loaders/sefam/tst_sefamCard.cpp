#include "DormLib/loaders/sefam/sefamArchive.h"
#include "DormLib/loaders/sefam/sefamCard.h"

#include "support/logCapture.h"
#include "support/sefam/sefamCard.h"
#include "support/testMain.h"
#include "support/testZone.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

using namespace sefamcard;

namespace {

// The device keeps no zone: its times are read as its fields in UTC.
const QDateTime kStart(QDate(2024, 5, 1), QTime(22, 0, 0), QTimeZone::utc());

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

bool anyContains(const QStringList &lines, const QString &text)
{
    return std::any_of(lines.begin(), lines.end(), [&text](const QString &l) { return l.contains(text); });
}

} // namespace

// The readers of a Sefam card's record files, channel lists, logs and session archive.
class TestSefamCard : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void headers_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("length");
        QTest::addColumn<qint64>("epoch");
        QTest::addColumn<QDateTime>("start");
        const QByteArray shortHead = header(QStringLiteral(" AB12 "), kStart);
        QTest::newRow("short") << shortHead << true << 38 << qint64(0) << kStart;
        QTest::newRow("long") << header(QStringLiteral("AB12"), kStart, 0x6632A0C0) << true << 71 << qint64(0x6632A0C0)
                              << kStart;
        QByteArray noSlash = header(QStringLiteral("AB12"), kStart, 0x6632A0C0);
        noSlash[70] = 'x';
        QTest::newRow("hex without closing slash") << noSlash << true << 38 << qint64(0) << kStart;
        QByteArray tooBig = header(QStringLiteral("AB12"), kStart, 1);
        tooBig[38] = '8';
        QTest::newRow("hex above signed range") << tooBig << true << 38 << qint64(0) << kStart;
        QByteArray y99 = shortHead;
        y99.replace(25, 12, "991231235959");
        QTest::newRow("year 99") << y99 << true << 38 << qint64(0)
                                 << QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59), QTimeZone::utc());
        QByteArray y00 = shortHead;
        y00.replace(25, 12, "000105120000");
        QTest::newRow("year 00") << y00 << true << 38 << qint64(0)
                                 << QDateTime(QDate(2000, 1, 5), QTime(12, 0), QTimeZone::utc());
        QByteArray leapDay = shortHead;
        leapDay.replace(25, 12, "000229120000");
        QTest::newRow("leap day of year 00")
            << leapDay << true << 38 << qint64(0) << QDateTime(QDate(2000, 2, 29), QTime(12, 0), QTimeZone::utc());
        // The hour Berlin's clocks skip (the test runs there): the device's clock ran through it.
        QByteArray skipped = shortHead;
        skipped.replace(25, 12, "250330023000");
        QTest::newRow("an hour the zone skips")
            << skipped << true << 38 << qint64(0) << QDateTime(QDate(2025, 3, 30), QTime(2, 30), QTimeZone::utc());
        QByteArray badDate = shortHead;
        badDate.replace(25, 12, "241399000000");
        QTest::newRow("bad date") << badDate << false << 0 << qint64(0) << QDateTime();
        QTest::newRow("too short") << shortHead.left(37) << false << 0 << qint64(0) << QDateTime();
        QByteArray letters = shortHead;
        letters[1] = 'x';
        QTest::newRow("version not digits") << letters << false << 0 << qint64(0) << QDateTime();
    }
    void headers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QFETCH(int, length);
        QFETCH(qint64, epoch);
        QFETCH(QDateTime, start);
        TestZone berlin("Europe/Berlin");
        // Stored masked; the reader unmasks.
        QByteArray stored = masked(bytes);
        QCOMPARE(quint8(stored[0]), quint8(0x9C));
        unmaskSefamBytes(stored);
        SefamHeader h;
        QCOMPARE(parseSefamHeader(stored, h), valid);
        if (!valid)
            return;
        QCOMPARE(h.serial, QStringLiteral("AB12"));
        QCOMPARE(h.headerLength, length);
        QCOMPARE(h.utcEpoch, epoch);
        QCOMPARE(h.start, start);
    }

    // Record walking: gaps filled, wraps, damage ends the file, sizes refused.
    void channelFiles_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("bits");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("sampleBytes");
        QTest::addColumn<int>("gapBytes");
        QTest::addColumn<QString>("text");
        const QByteArray two(500, char(30));
        QTest::newRow("two records") << records(two, 250) << 8 << true << 2 << 500 << 0 << QString();
        QTest::newRow("header only") << QByteArray() << 8 << true << 0 << 0 << 0 << QString();
        QTest::newRow("header only 16-bit") << QByteArray() << 16 << true << 0 << 0 << 0 << QString();
        QTest::newRow("16-bit counts records only")
            << records(QByteArray(1000, 1), 500) << 16 << true << 2 << 0 << 0 << QString();
        QTest::newRow("first numbered 3") << records(two, 250, 3) << 8 << true << 4 << 1000 << 500
                                          << QStringLiteral("is missing 2 record(s) before record 0");
        QByteArray seq = records(QByteArray(500, 7), 250, 1) + records(QByteArray(2000, 7), 250, 5);
        QTest::newRow("gap of two inside") << seq << 8 << true << 12 << 3000 << 500
                                           << QStringLiteral("is missing 2 record(s) before record 2");
        QByteArray implausible = records(QByteArray(500, 7), 250, 1) + records(QByteArray(2000, 7), 250, 23);
        QTest::newRow("implausible gap") << implausible << 8 << true << 2 << 500 << 0
                                         << QStringLiteral("at record 2 of 10 — sequence 23 is not 3");
        QByteArray damaged = records(two, 250);
        damaged[250] = char(damaged[250] + 1);
        QTest::newRow("checksum in first record") << damaged << 8 << true << 0 << 0 << 0
                                                  << QStringLiteral("at record 0 of 2 (checksum mismatch)");
        QTest::newRow("not whole records") << records(two, 250).left(300) << 8 << false << 0 << 0 << 0
                                           << QStringLiteral("payload 300 is not a multiple of record size 253");
    }
    void channelFiles()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, bits);
        QFETCH(bool, ok);
        QFETCH(int, records);
        QFETCH(int, sampleBytes);
        QFETCH(int, gapBytes);
        QFETCH(QString, text);
        const QString file = path(QStringLiteral("c.FLW"));
        QVERIFY(writeFile(file, masked(header(QStringLiteral("S"), kStart)) + body));
        SefamChannelInfo info{QStringLiteral("FLW"), 25, bits, 0, 0};
        QByteArray samples("x");
        int count = -1;
        QString error;
        LogCapture log;
        QCOMPARE(readSefamChannelFile(file, info, samples, count, error), ok);
        if (!ok) {
            QCOMPARE(error, text);
            return;
        }
        QCOMPARE(count, records);
        QCOMPARE(samples.size(), sampleBytes);
        QCOMPARE(int(samples.count(char(0xFF))), gapBytes);
        if (!text.isEmpty())
            QVERIFY2(anyContains(log.texts(QtWarningMsg), text), qPrintable(log.texts(QtWarningMsg).join('\n')));
    }

    // Sequence numbers 65535 then 0 are consecutive.
    void sequenceWraps()
    {
        const QByteArray body = records(QByteArray(10 * 65537, 9), 10, 1);
        const QString file = path(QStringLiteral("w.FLW"));
        QVERIFY(writeFile(file, masked(header(QStringLiteral("S"), kStart)) + body));
        QByteArray samples;
        int count = 0;
        QString error;
        LogCapture log;
        QVERIFY(readSefamChannelFile(file, SefamChannelInfo{QStringLiteral("FLW"), 1, 8, 0, 0}, samples, count, error));
        QCOMPARE(count, 65537);
        QCOMPARE(samples.count(char(0xFF)), 0);
        QVERIFY(log.texts(QtWarningMsg).isEmpty());
    }

    // Channels with a rate of 0 or an unknown width are ignored; a list of only those is empty.
    void channelList()
    {
        const QString ini = path(QStringLiteral("x.INI"));
        QVERIFY(writeFile(ini, "[Start Record]\nYear=2024\nMonth=5\nDay=1\nHour=22\nMin=0\nSec=0\n"
                               "[Chan0]\nName= FLW \nFreq=0\nBit=8\n[Chan1]\nName=PRE\nFreq=10\nBit=12\n"
                               "[Chan2]\nName=FAST\nFreq=1001\nBit=8\n[Chan4]\nName=LK\nFreq=1\nBit=8\n"));
        SefamChannelMap channels;
        QDateTime start;
        LogCapture log;
        QVERIFY(!readSefamChannelIni(ini, channels, start));
        QCOMPARE(start, kStart);
        QCOMPARE(log.texts(QtWarningMsg).size(), 3);
        QVERIFY(!readSefamChannelIni(path(QStringLiteral("missing.INI")), channels, start));
    }

    void settings_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("vhi");
        QTest::addColumn<bool>("fixed");
        QTest::newRow("auto") << 60 << 0 << false;
        QTest::newRow("fixed 9.0") << 0 << 90 << true;
        QTest::newRow("no fixed pressure") << 0 << 80 << false;
        QTest::newRow("unknown mode") << 7 << 90 << false;
    }
    void settings()
    {
        QFETCH(int, mode);
        QFETCH(int, vhi);
        QFETCH(bool, fixed);
        SefamLogRecord record;
        record.type = 2;
        record.value = quint16((vhi << 8) | 0x80 | 25);
        record.payload = settingsPayload(45, 20, 150, 50, mode, 0x48 | 0x01, 3);
        SefamSettings s;
        QVERIFY(decodeSefamSettings(record, s));
        QVERIFY(s.valid);
        QCOMPARE(s.fixed, fixed);
        QCOMPARE(s.pressure, fixed ? 9.0F : 0.0F);
        QCOMPARE(s.minPressure, 5.0F);
        QCOMPARE(s.maxPressure, 15.0F);
        QCOMPARE(s.rampPressure, 4.5F);
        QCOMPARE(s.rampTime, 20);
        QCOMPARE(s.maskLeak, 25);
        QCOMPARE(s.comfort, 2);
        QCOMPARE(s.circuit, 15);
        QCOMPARE(s.humidity, 3);
        record.type = 3;
        QVERIFY(!decodeSefamSettings(record, s));
    }

    // Whole 49-byte records only.
    void logFile()
    {
        const QString file = path(QStringLiteral("l.LOG"));
        QByteArray body = logRecord(1000, 3, 125) + logRecord(2000, 7, 0);
        QVERIFY(writeFile(file, masked(header(QStringLiteral("S"), kStart, 900)) + body + "xx"));
        QList<SefamLogRecord> log;
        QVERIFY(readSefamLogFile(file, log));
        QCOMPARE(log.size(), 2);
        QCOMPARE(log[0].time, 1000);
        QCOMPARE(int(log[0].type), 3);
        QCOMPARE(int(log[0].value), 125);
        QVERIFY(writeFile(file, QByteArray("#03/")));
        QVERIFY(!readSefamLogFile(file, log));
    }

    void archiveChains_data()
    {
        QTest::addColumn<bool>("full");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<QString>("wrapLine");
        QTest::newRow("partial ring from 0") << false << qint64(0) << QString();
        QTest::newRow("full ring wrapping") << true << qint64(0x160000 - 300) << QString::number(0x160000 - 300, 16);
    }
    void archiveChains()
    {
        QFETCH(bool, full);
        QFETCH(qint64, start);
        QFETCH(QString, wrapLine);
        ArchiveBlock a;
        a.minutes = 30;
        a.totals[0] = 2;
        a.events[4].obstructive = 2;
        ArchiveBlock b;
        b.minutes = 45;
        b.minTenths = 40;
        b.maxTenths = 38; // no settings
        b.events[0].clearAirway = 1;
        b.events[0].obstructiveHypopnea = 2;
        b.events[0].centralHypopnea = 3;
        ArchiveBlock c;
        c.minutes = 4320;
        c.fixedTenths = 80; // not a fixed pressure
        const QString file = path(QStringLiteral("a.RAM"));
        QVERIFY(writeFile(file, archiveFile({a, b, c}, full, start)));
        QList<SefamArchiveSession> archive;
        LogCapture log;
        QVERIFY(readSefamArchive(file, archive));
        QCOMPARE(archive.size(), 3);
        QCOMPARE(archive[0].minutes, 30);
        QCOMPARE(archive[0].totals[0], 2);
        QCOMPARE(int(archive[0].minuteEntries[4].obstructive), 2);
        QVERIFY(archive[0].settingsValid);
        QCOMPARE(archive[0].minPressure, 4.0F);
        QCOMPARE(archive[0].maxPressure, 12.0F);
        QVERIFY(!archive[1].settingsValid);
        const SefamArchiveMinute &m = archive[1].minuteEntries[0];
        QCOMPARE(int(m.obstructive), 0);
        QCOMPARE(int(m.clearAirway), 1);
        QCOMPARE(int(m.obstructiveHypopnea), 2);
        QCOMPARE(int(m.centralHypopnea), 3);
        QCOMPARE(archive[2].minutes, 4320);
        QVERIFY(!archive[2].fixed);
        const bool wrapped = anyContains(log.texts(QtDebugMsg), QStringLiteral("oldest surviving block at ring offset"));
        QCOMPARE(wrapped, !wrapLine.isEmpty());
        if (wrapped)
            QVERIFY(anyContains(log.texts(QtDebugMsg), QStringLiteral("ring offset ") + wrapLine));
    }

    // Damaged archives: no archive, or the chain ends at the damage.
    void archiveDamage()
    {
        const QString file = path(QStringLiteral("d.RAM"));
        QList<SefamArchiveSession> archive;
        // Blocks filling the whole ring close a loop: 55 of 4320 minutes and 3 of 616.
        QList<ArchiveBlock> loop;
        for (int i = 0; i < 58; ++i) {
            ArchiveBlock block;
            block.minutes = i < 55 ? 4320 : 616;
            loop.append(block);
        }
        QVERIFY(writeFile(file, archiveFile(loop, true)));
        {
            LogCapture log;
            QVERIFY(!readSefamArchive(file, archive));
            QVERIFY(anyContains(log.texts(QtWarningMsg), QStringLiteral("forms a closed loop")));
            QVERIFY(archive.isEmpty());
        }
        ArchiveBlock ok;
        ok.minutes = 10;
        QByteArray bad = archiveFile({ok, ok});
        bad[65691 + 148 + 48] = char(0x10);
        bad[65691 + 148 + 49] = char(0xE1); // 4321 minutes
        QVERIFY(writeFile(file, bad));
        QVERIFY(readSefamArchive(file, archive));
        QCOMPARE(archive.size(), 1);
        QVERIFY(writeFile(file, QByteArray(65778, 0)));
        QVERIFY(!readSefamArchive(file, archive));
    }

    // Folders matched to blocks from the newest back, stepping over blocks without a folder.
    void alignment_data()
    {
        QTest::addColumn<QList<int>>("blockMinutes");
        QTest::addColumn<QList<int>>("expected"); // per folder, its block or -1
        QTest::addColumn<bool>("lost");
        QTest::newRow("direct") << QList<int>{60, 38} << QList<int>{0, 1} << false;
        QTest::newRow("newest block stepped over") << QList<int>{60, 39, 35} << QList<int>{0, 1} << false;
        QList<int> far{60};
        for (int i = 0; i < 16; ++i)
            far.append(20);
        QTest::newRow("lost after sixteen") << far << QList<int>{-1, -1} << true;
    }
    void alignment()
    {
        QFETCH(QList<int>, blockMinutes);
        QFETCH(QList<int>, expected);
        QFETCH(bool, lost);
        QTemporaryDir root;
        // 60 minutes of records estimate 61 minutes; 37 minutes estimate 38.
        QVERIFY(writeFolder(root.path(), nightFolder(QStringLiteral("DATA_1"), kStart, 0, 60)));
        QVERIFY(writeFolder(root.path(), nightFolder(QStringLiteral("DATA_2"), kStart.addDays(1), 0, 37)));
        QCOMPARE(estimateSefamFolderMinutes(root.filePath(QStringLiteral("DATA_1"))), 61);
        QCOMPARE(estimateSefamFolderMinutes(root.filePath(QStringLiteral("DATA_2"))), 38);
        QList<SefamArchiveSession> archive;
        for (int m : blockMinutes) {
            SefamArchiveSession s;
            s.minutes = m;
            archive.append(s);
        }
        LogCapture log;
        const QMap<QString, int> map =
            alignSefamArchive(archive, {QStringLiteral("DATA_1"), QStringLiteral("DATA_2")}, root.path());
        QCOMPARE(map.value(QStringLiteral("DATA_1"), -1), expected[0]);
        QCOMPARE(map.value(QStringLiteral("DATA_2"), -1), expected[1]);
        QCOMPARE(anyContains(log.texts(QtWarningMsg), QStringLiteral("alignment lost at \"DATA_2\"")), lost);
    }
};

QUILM_TEST_GUILESS_MAIN(TestSefamCard)
#include "tst_sefamCard.moc"
