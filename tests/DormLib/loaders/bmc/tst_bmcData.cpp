// Classic BMC cards: record decoders, the card scan, joining days to their waveforms and the
// assembly of one day.
#include "DormLib/loaders/bmc/bmcData.h"

#include "support/bmc/bmcCard.h"
#include "support/logCapture.h"
#include "support/testMain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

using namespace bmccard;

namespace {

// A time on the device's clock, as the decoders give it.
QDateTime onDevice(const QDate &date, int h, int m, int s = 0)
{
    return QDateTime(date, QTime(h, m, s), Qt::UTC);
}

QByteArray blockAt(const QDateTime &t)
{
    Block block;
    block.time = t;
    return waveBlock(block);
}

} // namespace

class TestBmcData : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    int m_cards = 0;

    QString write(const Card &card)
    {
        const QString folder = m_tmp.filePath(QStringLiteral("card%1").arg(++m_cards));
        if (!writeCard(folder, card))
            return QString();
        return folder;
    }

private slots:
    void recordDecoding()
    {
        QCOMPARE(bmc::packedDate(quint16((23 << 9) | (3 << 5) | 15)), QDate(2023, 3, 15));
        QVERIFY(!bmc::packedDate(quint16((23 << 9) | (0 << 5) | 15)).isValid());
        QVERIFY(!bmc::packedDate(quint16((23 << 9) | (3 << 5) | 0)).isValid());

        Day day{QDate(2023, 3, 15), 400, {Event{131, 13, 20, 25}, Event{132, 1, 0, 12}, Event{135, 2, 0, 9}}};
        const BmcUsrSession session(usrRecord(day), false);
        QCOMPARE(session.start, onDevice(QDate(2023, 3, 15), 12, 0));
        QCOMPARE(session.end, onDevice(QDate(2023, 3, 16), 12, 0));
        QCOMPARE(session.usageMinutes, 400);
        QCOMPARE(session.events.size(), 3);
        // Events come in block order (131, 132, 135), after the 16-bit items of type 133.
        QCOMPARE(session.events.at(0).kind, 1);
        QCOMPARE(session.events.at(0).start, onDevice(QDate(2023, 3, 16), 1, 20));
        QCOMPARE(session.events.at(0).end, onDevice(QDate(2023, 3, 16), 1, 20, 25));
        QCOMPARE(session.events.at(0).durationSec, 25);
        QCOMPARE(session.events.at(1).kind, 0);
        QCOMPARE(session.events.at(2).kind, 2);

        QByteArray bad = usrRecord(day);
        bad[0] = char(0xE2);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, BmcUsrSession(bad, false));

        const QByteArray file = usrFile("SN", "M", QDate(2023, 3, 20), {Event{7, 14, 0, 30}, Event{9, 15, 0, 11}}, {});
        const BmcUsrSession header(file, true);
        QCOMPARE(header.start, onDevice(QDate(2023, 3, 20), 12, 0));
        QCOMPARE(header.events.size(), 2);
        QCOMPARE(header.events.at(0).kind, 2);
        QCOMPARE(header.events.at(1).kind, 0);
        QCOMPARE(header.events.at(1).start, onDevice(QDate(2023, 3, 21), 3, 0));

        // A header-day list that runs into the end of the file without 0xFF still ends.
        QByteArray cut = file.left(1089 + 4);
        cut.append(char(20)).append(char(200));
        QCOMPARE(BmcUsrSession(cut, true).events.size(), 0);
    }

    void indexPackets_data()
    {
        QTest::addColumn<int>("fileNumber");
        QTest::addColumn<bool>("valid");
        QTest::newRow("999") << 999 << true;
        QTest::newRow("1000") << 1000 << false;
    }

    void indexPackets()
    {
        QFETCH(int, fileNumber);
        QFETCH(bool, valid);
        Packet packet{QDate(2023, 3, 14), 77, quint16(fileNumber), {}};
        if (valid) {
            const BmcIdxEntry entry(idxPacket(packet));
            QCOMPARE(entry.date, onDevice(QDate(2023, 3, 14), 0, 0));
            QCOMPARE(int(entry.startBlock), 77);
            QCOMPARE(int(entry.fileNumber), fileNumber);
        } else {
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument, BmcIdxEntry(idxPacket(packet)));
        }
    }

    void settingsPacket()
    {
        Packet packet{QDate(2023, 3, 14), 0, 0, {{321, 16}, {328, 0x2D}, {329, 0x3F}, {333, 0x63}, {335, 0x80},
                                                 {338, 12}, {354, 3}, {357, 0x05}, {322, 255}}};
        const BmcMachineSettings s(idxPacket(packet));
        QCOMPARE(s.date, QDate(2023, 3, 14));
        QCOMPARE(int(s.reslex), 1);
        QCOMPARE(s.sEpap, 8.0f);
        QCOMPARE(s.sIpap, 13.5f);
        QCOMPARE(s.autoSMinIpap, 13.5f);
        QCOMPARE(s.sISens, 8);
        QCOMPARE(s.sESens, 8);
        QCOMPARE(s.mode, 6);
        QCOMPARE(int(s.apapSensitivity), 3);
        QCOMPARE(s.sRiseTime, 3.0f);
        QCOMPARE(s.sTiMin, 1.2f);
        QVERIFY(s.tubeTypeValid);
        QCOMPARE(s.tubeType, 3);
        QVERIFY(s.smartC && !s.smartA && s.smartB);
        QCOMPARE(int(s.rampTime), 255);
        QCOMPARE(BmcMachineSettings(idxPacket(Packet{QDate(2023, 3, 14), 0, 0, {{329, 0}}})).sISens, 1);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, BmcMachineSettings(idxPacket(packet).left(511)));
        QCOMPARE(BmcMachineSettings().maskType, 3);
        QCOMPARE(BmcMachineSettings().sISens, -1);
    }

    void ieRatio_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<float>("ratio");
        QTest::newRow("0") << 0 << 100.0f;
        QTest::newRow("1") << 1 << 90.9f;
        QTest::newRow("10") << 10 << 50.0f;
        QTest::newRow("99") << 99 << 9.2f;
        QTest::newRow("100") << 100 << 0.0f;
        QTest::newRow("negative") << -1 << 0.0f;
    }

    void ieRatio()
    {
        QFETCH(int, index);
        QFETCH(float, ratio);
        QVERIFY(qAbs(BmcWaveBlock::ieRatioOf(index) - ratio) < 0.001f);
    }

    void waveBlockDecoding()
    {
        const QDateTime t = onDevice(QDate(2023, 3, 15), 23, 10, 5);
        const BmcWaveBlock block = BmcWaveBlock::fromRaw(blockAt(t).constData());
        QCOMPARE(block.time, t);
        QCOMPARE(block.epap, 8.0f);
        QCOMPARE(block.ipap, 10.0f);
        QCOMPARE(int(block.rawFlow[0]), 105);
        QCOMPARE(block.flow[1], 9.7f);
        QCOMPARE(int(block.rawFlow[25]), 0);
        QCOMPARE(block.leak, 5.0f);
        // Index 33: 100 - 76.7.
        QCOMPARE(int(block.rawIe), 23);
    }

    void cardDetection()
    {
        const QString folder = write(oneNight(QDate(2023, 3, 15), 1));
        QVERIFY(BmcData::IsValidCard(folder));
        QVERIFY(QFile::rename(folder + "/P0001.USR", folder + "/P0001.usr"));
        QVERIFY(BmcData::IsValidCard(folder));
        QVERIFY(QFile::copy(folder + "/P0001.usr", folder + "/OTHER.USR"));
        QVERIFY(!BmcData::IsValidCard(folder));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, BmcData::IsValidCard(m_tmp.filePath("missing")));
    }

    void scanStrayAndBadRecords()
    {
        Card card = oneNight(QDate(2023, 3, 15), 1);
        const QDate second(2023, 3, 16);
        QByteArray usr = usrFile(card.serial, card.model, card.headerDate, {}, {card.days.first()},
                                 QByteArray(20, '\x11'));
        const int strayAt = usr.size() - 20;
        auto append = [&usr](QByteArray record, quint32 end) {
            if (end == 0)
                end = quint32(usr.size() + record.size());
            for (int i = 0; i < 4; ++i)
                record[1 + i] = char((end >> (8 * i)) & 0xFF);
            usr.append(record);
        };
        append(usrRecord(Day{second, 30, {}}), 0);
        // An end offset past the file: the record ends at the next trusted header instead.
        append(usrRecord(Day{QDate(2023, 3, 17), 40, {Event{131, 13, 0, 10}}}), 0x7FFFFFFF);
        append(usrRecord(Day{QDate(2023, 3, 18), 50, {}}), 0);
        const QString folder = write(card);
        QFile file(folder + "/P0001.USR");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(usr);
        file.close();

        LogCapture log;
        BmcData data(folder);
        data.ReadFiles();
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Skipping 20 bytes without a session header at offset %1")
                                           .arg(strayAt)),
                 1);
        const QList<BmcUsrSession> &sessions = data.usrSessionList();
        QCOMPARE(sessions.size(), 5);
        QCOMPARE(sessions.at(1).start.date(), second);
        QCOMPARE(sessions.at(1).usageMinutes, 30);
        QCOMPARE(sessions.at(2).usageMinutes, 40);
        QCOMPARE(sessions.at(2).events.size(), 1);
        QCOMPARE(sessions.at(3).usageMinutes, 50);
        // The header day comes last.
        QCOMPARE(sessions.at(4).start.date(), card.headerDate);
        QCOMPARE(data.Sessions().size(), 5);
    }

    void indexReadingStops()
    {
        Card card = oneNight(QDate(2023, 3, 15), 1);
        card.packets.append(Packet{QDate(2023, 3, 16), 0, 1000, {}});
        card.packets.append(Packet{QDate(2023, 3, 17), 0, 0, {}});
        BmcData data(write(card));
        data.ReadFiles();
        QCOMPARE(data.indexList().size(), 1);
        QCOMPARE(data.settingsList().size(), 1);
    }

    void waveStartChoice_data()
    {
        // Crumbs at these hours on the day's date (negative: the next date); -1 in indexHour
        // means no index packet.
        QTest::addColumn<QList<int>>("crumbHours");
        QTest::addColumn<int>("indexHour");
        QTest::addColumn<QDateTime>("expected");
        const QDate d(2023, 3, 15);
        QTest::newRow("index at 23:10") << QList<int>{11} << 23 << onDevice(d, 23, 10);
        QTest::newRow("crumbs 11 and 14") << QList<int>{11, 14} << -1 << onDevice(d, 11, 0);
        QTest::newRow("crumbs 14 and 15") << QList<int>{14, 15} << -1 << onDevice(d, 14, 0);
        QTest::newRow("crumbs past next noon") << QList<int>{-13, -14} << -1 << QDateTime();
    }

    void waveStartChoice()
    {
        QFETCH(QList<int>, crumbHours);
        QFETCH(int, indexHour);
        QFETCH(QDateTime, expected);
        const QDate d(2023, 3, 15);
        Card card = oneNight(d, 0);
        card.packets.clear();
        // One crumb per file: a file of one block each, so each file's crumb 0 is that block.
        card.waveFiles.clear();
        for (int hour : crumbHours)
            card.waveFiles.append(blockAt(hour >= 0 ? onDevice(d, hour, 0) : onDevice(d.addDays(1), -hour, 0)));
        if (indexHour >= 0) {
            QByteArray file = blockAt(onDevice(d, 10, 0));
            file.append(blockAt(onDevice(d, indexHour, 10)));
            card.waveFiles.append(file);
            card.packets.append(Packet{d, 1, quint16(card.waveFiles.size() - 1), {}});
        }
        BmcData data(write(card));
        data.ReadFiles();
        const BmcSessionEntry &entry = data.Sessions().first();
        QCOMPARE(entry.waveStart.time, expected);
        if (indexHour >= 0)
            QCOMPARE(entry.waveStart.offset, qint64(256));
    }

    void daySegments_data()
    {
        // Runs of recording as (start, end) seconds after 23:00, blocks 4 s apart inside a run;
        // usage in minutes; the segments expected as (start, end) seconds.
        QTest::addColumn<QList<int>>("runs");
        QTest::addColumn<int>("usage");
        QTest::addColumn<QList<int>>("segments");
        QTest::newRow("gap of 4 s") << QList<int>{0, 1, 5, 5} << 0 << QList<int>{0, 5};
        QTest::newRow("gap of 5 s") << QList<int>{0, 1, 6, 6} << 0 << QList<int>{0, 1, 6, 6};
        QTest::newRow("stretched") << QList<int>{0, 7 * 3600} << 480 << QList<int>{0, 8 * 3600};
        QTest::newRow("usage covered") << QList<int>{0, 7 * 3600} << 420 << QList<int>{0, 7 * 3600};
        QTest::newRow("last stretched") << QList<int>{0, 3 * 3600, 4 * 3600, 6 * 3600} << 360
                                        << QList<int>{0, 3 * 3600, 4 * 3600, 7 * 3600};
    }

    void daySegments()
    {
        QFETCH(QList<int>, runs);
        QFETCH(int, usage);
        QFETCH(QList<int>, segments);
        const QDate d(2023, 3, 15);
        const QDateTime base = onDevice(d, 23, 0);
        BmcDaySession day;
        day.start = onDevice(d, 12, 0);
        day.usageMinutes = usage;
        for (int r = 0; r + 1 < runs.size(); r += 2) {
            for (int s = runs.at(r); s <= runs.at(r + 1); s = s == runs.at(r + 1) ? s + 1 : qMin(s + 4, runs.at(r + 1))) {
                BmcWaveBlock block;
                block.time = base.addSecs(s);
                day.blocks.append(block);
            }
        }
        bmc::assembleSegments(day);
        QCOMPARE(int(day.segments.size()) * 2, int(segments.size()));
        for (int i = 0; i < segments.size() / 2; ++i) {
            QCOMPARE(day.segments.at(i)->start, base.addSecs(segments.at(2 * i)));
            QCOMPARE(day.segments.at(i)->end, base.addSecs(segments.at(2 * i + 1)));
        }
    }

    void dayWithoutWaveforms()
    {
        const QDate d(2023, 3, 15);
        BmcDaySession day;
        day.start = onDevice(d, 12, 0);
        day.usageMinutes = 120;
        BmcUsrEvent a{1, onDevice(d.addDays(1), 1, 0), onDevice(d.addDays(1), 1, 0, 30), 30};
        BmcUsrEvent b{0, onDevice(d.addDays(1), 2, 0), onDevice(d.addDays(1), 2, 0, 20), 20};
        day.events = {a, b};
        bmc::assembleSegments(day);
        QCOMPARE(int(day.segments.size()), 1);
        QCOMPARE(day.segments.front()->start, a.start);
        QCOMPARE(day.segments.front()->end, onDevice(d.addDays(1), 3, 0));
        QCOMPARE(day.segments.front()->events.size(), 2);

        BmcDaySession empty;
        empty.start = onDevice(d, 12, 0);
        empty.usageMinutes = 120;
        bmc::assembleSegments(empty);
        QCOMPARE(empty.segments.front()->start, onDevice(d, 12, 0));
        QCOMPARE(empty.segments.front()->end, onDevice(d, 14, 0));

        BmcDaySession none;
        none.start = onDevice(d, 12, 0);
        bmc::assembleSegments(none);
        QVERIFY(none.segments.empty());
    }

    void readDateSession()
    {
        const QDate d(2023, 3, 15);
        Card card = oneNight(d, 10);
        card.packets = {Packet{QDate(2023, 3, 14), 0, 0, {{333, 0x10}}}, Packet{QDate(2023, 3, 16), 0, 0, {{333, 0x20}}},
                        Packet{QDate(2023, 3, 18), 0, 0, {{333, 0x60}}}};
        card.days.append(Day{QDate(2023, 3, 16), 0, {}});
        card.days.append(Day{QDate(2023, 3, 18), 3000, {}});
        BmcData data(write(card));
        data.ReadFiles();
        LogCapture log;
        const BmcDaySession day = data.ReadDateSession(d);
        QCOMPARE(day.info.serial, QStringLiteral("BMC12345678"));
        QCOMPARE(day.blocks.size(), 600);
        QCOMPARE(int(day.segments.size()), 1);
        QCOMPARE(day.segments.front()->start, onDevice(d, 23, 0));
        // 599 s of blocks stretched to the 600 s of usage.
        QCOMPARE(day.segments.front()->end, onDevice(d, 23, 10, 0));
        QCOMPARE(day.settings.mode, 2);
        QCOMPARE(data.ReadDateSession(QDate(2023, 3, 16)).settings.mode, 6);
        QCOMPARE(data.ReadDateSession(QDate(2023, 3, 18)).usageMinutes, 0);
        QVERIFY(log.texts(QtWarningMsg).contains(
            QStringLiteral("BmcData::ReadDateSession: ignoring implausible USR duration 3000 minutes for \"2023-03-18\"")));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, data.ReadDateSession(QDate(2023, 3, 1)));
    }

    // The next noon begins the next day: a recording that runs across it keeps its block there
    // (as cards stored before read it); one that starts there is the next day's alone.
    void dayEndsAtNoon_data()
    {
        // Runs as (hour, minute, minutes) on 16 March; day 15's segments and day 16's first start.
        QTest::addColumn<QList<int>>("runs");
        QTest::addColumn<QList<QDateTime>>("day15");
        QTest::addColumn<QDateTime>("day16");
        const QDate d(2023, 3, 16);
        QTest::newRow("across noon") << QList<int>{11, 0, 120}
                                     << QList<QDateTime>{onDevice(d, 11, 0), onDevice(d, 12, 0)} << onDevice(d, 12, 0);
        QTest::newRow("from noon") << QList<int>{8, 0, 230, 12, 0, 60}
                                   << QList<QDateTime>{onDevice(d, 8, 0), onDevice(d, 11, 49, 59)}
                                   << onDevice(d, 12, 0);
    }
    void dayEndsAtNoon()
    {
        QFETCH(QList<int>, runs);
        QFETCH(QList<QDateTime>, day15);
        QFETCH(QDateTime, day16);
        QList<Run> written;
        for (int i = 0; i + 2 < runs.size(); i += 3)
            written.append({onDevice(QDate(2023, 3, 16), runs.at(i), runs.at(i + 1)), runs.at(i + 2) * 60});
        // A night before, so that the runs from the morning have a day of their own.
        written.prepend({onDevice(QDate(2023, 3, 15), 22, 0), 3600});
        BmcData data(write(nights(written)));
        data.ReadFiles();
        const BmcDaySession before = data.ReadDateSession(QDate(2023, 3, 15));
        QCOMPARE(int(before.segments.size()), 2);
        QCOMPARE(before.segments.back()->start, day15.first());
        QCOMPARE(before.segments.back()->blocks.last().time, day15.last());
        const BmcDaySession after = data.ReadDateSession(QDate(2023, 3, 16));
        QVERIFY(!after.segments.empty());
        QCOMPARE(after.segments.front()->start, day16);
    }

    void ringContinuesInFirstFile()
    {
        const QDate d(2023, 3, 15);
        Card card = oneNight(d, 0);
        card.days.first().usageMinutes = 1;
        // File 001 holds 23:00:00-23:00:29, file 000 (after the wrap) 23:00:30-23:00:59 behind a
        // 255-byte grid start, then older data.
        QByteArray zero(255, '\0');
        zero.append(waveRun(onDevice(d, 23, 0, 30), 30));
        zero[255] = char(0xAA);
        zero[256] = char(0xAA);
        zero.append(waveRun(onDevice(d.addDays(-3), 23, 0), 3));
        card.waveFiles = {zero, waveRun(onDevice(d, 23, 0), 30)};
        card.packets = {Packet{d, 0, 1, {}}};
        BmcData data(write(card));
        data.ReadFiles();
        const BmcDaySession day = data.ReadDateSession(d);
        // The block at the grid start carries 0xAA in its first byte and its own time.
        QCOMPARE(day.blocks.size(), 60);
        QCOMPARE(day.blocks.last().time, onDevice(d, 23, 0, 59));
    }
};

QUILM_TEST_GUILESS_MAIN(TestBmcData)
#include "tst_bmcData.moc"
