// The Luna G3X card parser on cards written by the builder: finding the index, the identity,
// the waveform ring and its nights, and the assembly of a day from slots, events and packets.
#include "DormLib/loaders/bmc/bmcG3xData.h"

#include "support/bmc/bmcG3xCard.h"
#include "support/testMain.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <stdexcept>

using g3xcard::Event;

Q_DECLARE_METATYPE(g3xcard::Event)

namespace {

const QDate kDate(2024, 3, 1);

// A time on the device's clock, as the decoders give it.
QDateTime at(const QDate &date, int h, int m, int s = 0)
{
    return QDateTime(date, QTime(h, m, s), Qt::UTC);
}

g3xcard::Night night(const QDate &date, int seconds, const QTime &start = QTime(22, 0))
{
    g3xcard::Night n;
    n.date = date;
    n.seconds = seconds;
    n.startTime = start;
    return n;
}

QString thrownText(const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::invalid_argument &error) {
        return QString::fromLatin1(error.what());
    }
    return QString();
}

// The parser of a card written into folder, after ReadFiles.
std::unique_ptr<BmcG3xData> readCard(const QString &folder, const g3xcard::Card &card)
{
    if (!g3xcard::writeCard(folder, card))
        return nullptr;
    auto data = std::make_unique<BmcG3xData>(folder);
    data->ReadFiles();
    return data;
}

// An index of slots beside an empty event file, so that the card is recognised.
bool writeSlots(const QString &folder, const g3xcard::Head &head, const QList<g3xcard::Slot> &nightSlots)
{
    return g3xcard::writeFile(folder + QStringLiteral("/G3X0001.idx"), g3xcard::indexFile(head, nightSlots))
        && g3xcard::writeFile(folder + QStringLiteral("/G3X0001.evt"), QByteArray());
}

// Restores the leak scale variable when a test ends.
auto keepLeakScale()
{
    const bool had = qEnvironmentVariableIsSet("QUILM_BMC_G3X_LEAK_SCALE");
    const QByteArray value = qgetenv("QUILM_BMC_G3X_LEAK_SCALE");
    return qScopeGuard([had, value] {
        if (had)
            qputenv("QUILM_BMC_G3X_LEAK_SCALE", value);
        else
            qunsetenv("QUILM_BMC_G3X_LEAK_SCALE");
    });
}

} // namespace

class TestBmcG3xData : public QObject
{
    Q_OBJECT

private slots:
    void indexDiscovery_data()
    {
        // name=content, where "head" is a Luna G3X index head.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("expected");
        QTest::newRow("second has the head")
            << QStringList{"A.idx=junk", "A.evt=", "B.idx=head", "B.evt="} << QStringLiteral("B.idx");
        QTest::newRow("first lacks data files")
            << QStringList{"A.idx=head", "B.idx=head", "B.000="} << QStringLiteral("B.idx");
        QTest::newRow("upper-case suffix") << QStringList{"C.IDX=head", "C.evt="} << QStringLiteral("C.IDX");
        QTest::newRow("head without data files") << QStringList{"B.idx=head", "A.evt="} << QString();
        QTest::newRow("no index") << QStringList{"B.evt=", "B.000="} << QString();
    }

    void indexDiscovery()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        for (const QString &file : files) {
            const QString name = file.section(QLatin1Char('='), 0, 0);
            const QString content = file.section(QLatin1Char('='), 1);
            const QByteArray bytes = content == QLatin1String("head") ? g3xcard::indexHead({}) : content.toLatin1();
            QVERIFY(g3xcard::writeFile(dir.filePath(name), bytes));
        }
        QCOMPARE(BmcG3xData::IsValidCard(dir.path()), !expected.isEmpty());
        BmcG3xData data(dir.path());
        if (expected.isEmpty()) {
            QCOMPARE(thrownText([&] { data.ReadFiles(); }), QStringLiteral("BmcG3xData: Missing G3X index file"));
            QCOMPARE(data.ReadDeviceInfo().serial, QString());
            return;
        }
        QCOMPARE(data.indexFile(), dir.filePath(expected));
        QCOMPARE(data.base(), dir.filePath(expected.left(1)));
    }

    void unreadableIndex()
    {
        QTemporaryDir dir;
        QVERIFY(writeSlots(dir.path(), {}, {}));
        BmcG3xData data(dir.path());
        QFile::setPermissions(data.indexFile(), QFileDevice::Permissions());
        const auto restore = qScopeGuard([&] { QFile::setPermissions(data.indexFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner); });
        if (QFile(data.indexFile()).open(QIODevice::ReadOnly))
            QSKIP("permissions do not keep this user from reading");
        QCOMPARE(thrownText([&] { data.ReadFiles(); }), QStringLiteral("BmcG3xData: Could not open G3X index file"));
        QCOMPARE(data.ReadDeviceInfo().model, QString());
    }

    void identity_data()
    {
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<QByteArray>("model2");
        QTest::addColumn<QByteArray>("indexFirmware");
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QString>("expectedSerial");
        QTest::addColumn<QString>("expectedModel");
        QTest::addColumn<QString>("expectedFirmware");
        QTest::newRow("first model, log firmware")
            << QByteArray("SN77") << QByteArray("Luna G3 B25A") << QByteArray("LUNA2") << QByteArray("G3-2.10.1")
            << QByteArray("boot\nmain G3-2.11.3 ready\n") << "SN77" << "Luna G3 B25A" << "G3-2.11.3";
        QTest::newRow("second model, index firmware")
            << QByteArray("SN77") << QByteArray() << QByteArray("LUNA2") << QByteArray("E5-1.02.")
            << QByteArray("no version here") << "SN77" << "LUNA2" << "E5-1.02.";
        QTest::newRow("nothing in the head") << QByteArray() << QByteArray() << QByteArray() << QByteArray()
                                             << QByteArray() << "G3X0001" << "Luna G3X" << "";
    }

    void identity()
    {
        QFETCH(QByteArray, serial);
        QFETCH(QByteArray, model);
        QFETCH(QByteArray, model2);
        QFETCH(QByteArray, indexFirmware);
        QFETCH(QByteArray, log);
        QFETCH(QString, expectedSerial);
        QFETCH(QString, expectedModel);
        QFETCH(QString, expectedFirmware);
        QTemporaryDir dir;
        g3xcard::Card card;
        card.head.serial = serial;
        card.head.model = model;
        card.head.model2 = model2;
        card.head.firmware = indexFirmware;
        card.log = log;
        QVERIFY(g3xcard::writeCard(dir.path(), card));

        // The importer peeks before reading the card.
        const BmcDeviceInfo peeked = BmcG3xData(dir.path()).ReadDeviceInfo();
        BmcG3xData data(dir.path());
        data.ReadFiles();
        for (const BmcDeviceInfo &info : {peeked, data.ReadDeviceInfo()}) {
            QCOMPARE(info.serial, expectedSerial);
            QCOMPARE(info.model, expectedModel);
            QCOMPARE(info.firmware, expectedFirmware);
        }
    }

    void ringGeometry_data()
    {
        QTest::addColumn<quint32>("size");
        QTest::addColumn<quint32>("count");
        QTest::addColumn<int>("indexBytes");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("warns");
        QTest::newRow("count 10") << quint32(67108864) << 10u << 2048 << 10 << false;
        QTest::newRow("count 1") << quint32(67108864) << 1u << 2048 << 1 << false;
        QTest::newRow("count 64") << quint32(67108864) << 64u << 2048 << 64 << false;
        QTest::newRow("count 0") << quint32(67108864) << 0u << 2048 << 63 << true;
        QTest::newRow("count 65") << quint32(67108864) << 65u << 2048 << 63 << true;
        QTest::newRow("other size") << quint32(1000) << 10u << 2048 << 63 << true;
        QTest::newRow("head too short") << quint32(1000) << 10u << 219 << 63 << false;
    }

    void ringGeometry()
    {
        QFETCH(quint32, size);
        QFETCH(quint32, count);
        QFETCH(int, indexBytes);
        QFETCH(int, expected);
        QFETCH(bool, warns);
        QTemporaryDir dir;
        g3xcard::Head head;
        head.ringFileSize = size;
        head.ringFileCount = count;
        QVERIFY(g3xcard::writeFile(dir.filePath("G3X0001.idx"), g3xcard::indexHead(head).left(indexBytes)));
        QVERIFY(g3xcard::writeFile(dir.filePath("G3X0001.evt"), QByteArray()));
        if (warns) {
            QTest::ignoreMessage(QtWarningMsg,
                                 qPrintable(QStringLiteral("BmcG3xData: unexpected waveform ring geometry in IDX header "
                                                           "- file size %1 count %2 - assuming 63 files of 67108864 bytes")
                                                .arg(size)
                                                .arg(count)));
        }
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        BmcG3xData data(dir.path());
        data.ReadFiles();
        QCOMPARE(data.ringFiles(), expected);
    }

    void ringAddressing()
    {
        QTemporaryDir dir;
        g3xcard::Head head;
        head.ringFileCount = 10;
        QVERIFY(writeSlots(dir.path(), head, {}));
        const QDateTime t = at(kDate, 23, 0);
        const quint64 boundary = quint64(1) << 26;
        QVERIFY(g3xcard::writeRing(dir.filePath("G3X0001"), boundary - 2048, 10, g3xcard::packet({t})));
        QVERIFY(g3xcard::writeRing(dir.filePath("G3X0001"), boundary, 10, g3xcard::packet({t.addSecs(1)})));
        BmcG3xData data(dir.path());
        data.ReadFiles();

        const bmcg3x::RingPlace place = data.RingFileName(0x2C000800);
        QCOMPARE(place.path, dir.filePath("G3X0001.001"));
        QCOMPARE(place.offset, qint64(2048));

        // A read runs on into the next ring file.
        const QByteArray bytes = data.ReadRing(boundary - 2048, 4096);
        QCOMPARE(bytes, g3xcard::packet({t}) + g3xcard::packet({t.addSecs(1)}));
        QCOMPARE(data.PacketTime(boundary - 2048), t);
        QCOMPARE(data.PacketTime(boundary), t.addSecs(1));
        QCOMPARE(data.PacketTime(boundary + 2048), QDateTime()); // no marker
        QCOMPARE(data.ReadRing(3 * boundary, 10), QByteArray()); // no such file
    }

    void wrappedRange_data()
    {
        QTest::addColumn<quint32>("length");
        QTest::addColumn<bool>("warns");
        QTest::newRow("length matches") << 0x1000u << false;
        QTest::newRow("length differs") << 0x1800u << true;
    }

    void wrappedRange()
    {
        QFETCH(quint32, length);
        QFETCH(bool, warns);
        QTemporaryDir dir;
        g3xcard::Head head;
        head.ringFileCount = 63;
        const QString base = dir.filePath("G3X0001");
        const QDateTime t = at(kDate, 23, 0);
        QVERIFY(g3xcard::writeRing(base, 0xFBFFF800, 63, g3xcard::packet({t})));
        QVERIFY(g3xcard::writeRing(base, 0, 63, g3xcard::packet({t.addSecs(1)})));
        g3xcard::Slot slot;
        slot.date = kDate;
        slot.ringStart = 0xFBFFF800;
        slot.ringEnd = 0x800;
        slot.ringLength = length;
        QVERIFY(writeSlots(dir.path(), head, {slot}));
        if (warns) {
            QTest::ignoreMessage(QtWarningMsg, "BmcG3xData IDX: \"2024-03-01\" wrapped waveform range does not match "
                                               "its length - start fbfff800 end 800 length 1800 ring fc000000");
        }
        BmcG3xData data(dir.path());
        data.ReadFiles();
        QCOMPARE(data.nightList().size(), 1);
        const BmcG3xNight &night = data.nightList().first();
        QCOMPARE(night.ringEnd, quint64(0xFC000800));
        QCOMPARE(night.start, t);
        QCOMPARE(night.end, t.addSecs(2));
        const BmcDaySession day = data.ReadDateSession(kDate);
        QCOMPARE(day.blocks.size(), 2);
        QCOMPARE(day.blocks.at(1).time, t.addSecs(1));
    }

    void overwrittenHead_data()
    {
        QTest::addColumn<int>("overwritten");
        QTest::addColumn<bool>("summary");
        QTest::addColumn<int>("nights");
        QTest::addColumn<int>("blocks");
        QTest::newRow("tail kept") << 100 << false << 2 << 50;
        QTest::newRow("none survives, summary") << 150 << true << 2 << 0;
        QTest::newRow("none survives, nothing else") << 150 << false << 1 << 0;
    }

    void overwrittenHead()
    {
        QFETCH(int, overwritten);
        QFETCH(bool, summary);
        QFETCH(int, nights);
        QFETCH(int, blocks);
        QTemporaryDir dir;
        g3xcard::Card card;
        card.head.ringFileCount = 1;
        g3xcard::Night older = night(kDate, 150);
        older.summary = summary;
        older.summaryDuration = 3600;
        // The ring came round: a night three days later wrote over the older one's start.
        g3xcard::Night later = night(kDate.addDays(3), overwritten);
        later.position = 0;
        card.nights = {older, later};
        const auto data = readCard(dir.path(), card);
        QVERIFY(data);
        QCOMPARE(data->nightList().size(), nights);
        if (nights == 1)
            return;
        const BmcG3xNight &first = data->nightList().first();
        QCOMPARE(first.date, kDate);
        QCOMPARE(first.ringLength, quint32(blocks * 2048));
        const BmcDaySession day = data->ReadDateSession(kDate);
        QCOMPARE(day.blocks.size(), blocks);
        if (blocks) {
            QCOMPARE(first.ringStart, quint64(overwritten * 2048));
            QCOMPARE(first.start, older.start().addSecs(overwritten));
            QCOMPARE(day.blocks.first().time, first.start);
        } else {
            QCOMPARE(first.start, at(kDate, 12, 0));
            QCOMPARE(first.end, at(kDate, 13, 0));
            QCOMPARE(int(day.segments.size()), 1);
        }
    }

    void endTime_data()
    {
        QTest::addColumn<QDateTime>("lastStamp");
        QTest::addColumn<QDateTime>("end");
        const QDateTime start = at(kDate, 22, 0);
        QTest::newRow("last packet stamped") << start.addSecs(2) << start.addSecs(3);
        QTest::newRow("last packet without time") << QDateTime() << start.addSecs(4);
        QTest::newRow("last packet earlier") << start.addSecs(-60) << start.addSecs(4);
        QTest::newRow("last packet days later") << start.addDays(3) << start.addSecs(4);
    }

    void endTime()
    {
        QFETCH(QDateTime, lastStamp);
        QFETCH(QDateTime, end);
        QTemporaryDir dir;
        g3xcard::Card card;
        g3xcard::Night n = night(kDate, 3);
        n.vary = [lastStamp](int i, g3xcard::Packet &p) {
            if (i == 2)
                p.time = lastStamp;
        };
        card.nights = {n};
        const auto data = readCard(dir.path(), card);
        QVERIFY(data);
        QCOMPARE(data->nightList().first().end, end);
        QCOMPARE(data->Sessions().first().session.usageMinutes, 1);
    }

    void nightsWithoutWaveform_data()
    {
        QTest::addColumn<bool>("summary");
        QTest::addColumn<quint32>("duration");
        QTest::addColumn<quint32>("eventEnd");
        QTest::addColumn<quint32>("eventCount");
        QTest::addColumn<bool>("warns");
        QTest::addColumn<int>("length"); // seconds from 12:00; -1: dropped
        QTest::newRow("summary duration") << true << 7200u << 0u << 0u << false << 7200;
        QTest::newRow("events, duration 0") << true << 0u << 64u << 2u << false << 3600;
        QTest::newRow("events without count") << false << 0u << 64u << 0u << false << -1;
        QTest::newRow("nothing") << false << 0u << 0u << 0u << false << -1;
        QTest::newRow("24 hours") << true << 86400u << 0u << 0u << false << 86400;
        QTest::newRow("over 24 hours") << true << 86401u << 0u << 0u << true << -1;
        QTest::newRow("over 24 hours, events") << true << 90000u << 64u << 2u << true << 3600;
    }

    void nightsWithoutWaveform()
    {
        QFETCH(bool, summary);
        QFETCH(quint32, duration);
        QFETCH(quint32, eventEnd);
        QFETCH(quint32, eventCount);
        QFETCH(bool, warns);
        QFETCH(int, length);
        QTemporaryDir dir;
        g3xcard::Slot slot;
        slot.date = kDate;
        slot.summary = summary;
        slot.summaryDuration = duration;
        slot.eventEnd = eventEnd;
        slot.eventCount = eventCount;
        QVERIFY(writeSlots(dir.path(), {}, {slot}));
        if (warns) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                                   "^BmcG3xData IDX: \".*G3X0001.idx\" \"2024-03-01\" summary duration "
                                                   "\\d+ seconds is over 24 hours - ignored$")));
        }
        BmcG3xData data(dir.path());
        data.ReadFiles();
        QCOMPARE(data.nightList().size(), length < 0 ? 0 : 1);
        QCOMPARE(data.Sessions().size(), data.nightList().size());
        if (length < 0)
            return;
        QCOMPARE(data.nightList().first().start, at(kDate, 12, 0));
        QCOMPARE(data.nightList().first().end, at(kDate, 12, 0).addSecs(length));
        const BmcUsrSession &session = data.Sessions().first().session;
        QCOMPARE(session.start, at(kDate, 12, 0));
        QCOMPARE(session.end, at(kDate.addDays(1), 11, 59, 59));
        QCOMPARE(session.usageMinutes, length / 60);
    }

    void leakWordChoice_data()
    {
        QTest::addColumn<QByteArray>("firmware");
        QTest::addColumn<int>("packets");
        QTest::addColumn<int>("nonZero"); // of packets, at 0x52A
        QTest::addColumn<int>("expected");
        // The probe would choose the other word in the firmware rows.
        QTest::newRow("G3-2.11.") << QByteArray("G3-2.11.5") << 100 << 0 << 0x52A;
        QTest::newRow(".SC.72") << QByteArray("B2-1.SC.72.4") << 100 << 0 << 0x52A;
        QTest::newRow("G3-2. other") << QByteArray("G3-2.12.1") << 100 << 100 << 0x568;
        QTest::newRow("lower case probes") << QByteArray("g3-2.11.5") << 100 << 0 << 0x568;
        QTest::newRow("probe 99 of 1000") << QByteArray("X1") << 1000 << 99 << 0x568;
        QTest::newRow("probe 100 of 1000") << QByteArray("X1") << 1000 << 100 << 0x52A;
        QTest::newRow("probe without packets") << QByteArray("X1") << 0 << 0 << 0x52A;
    }

    void leakWordChoice()
    {
        QFETCH(QByteArray, firmware);
        QFETCH(int, packets);
        QFETCH(int, nonZero);
        QFETCH(int, expected);
        QTemporaryDir dir;
        g3xcard::Card card;
        card.head.firmware = firmware;
        g3xcard::Night n = night(kDate, packets);
        n.summary = true;
        n.summaryDuration = 3600;
        n.vary = [nonZero](int i, g3xcard::Packet &p) { p.leak52A = i < nonZero ? 25 : 0; };
        card.nights = {n};
        const auto data = readCard(dir.path(), card);
        QVERIFY(data);
        QCOMPARE(data->LeakFieldOffset(), expected);
    }

    void events_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("kind"); // -1: no event
        QTest::addColumn<int>("duration");
        QTest::addColumn<int>("level"); // flow limitation; 0: none
        QTest::addColumn<bool>("inSegment");
        QTest::newRow("hypopnea 4 s") << 1 << 10 << 4000 << 0 << 0 << 10 << 0 << true;
        QTest::newRow("apnea 10499 ms") << 2 << 10 << 10499 << 0 << 3 << 10 << 0 << true;
        QTest::newRow("obstructive 65 s") << 3 << 10 << 65000 << 0 << 1 << 65 << 0 << true;
        QTest::newRow("clear airway 10500 ms") << 4 << 10 << 10500 << 0 << 2 << 11 << 0 << true;
        QTest::newRow("obstructive hypopnea") << 7 << 10 << 30000 << 0 << 6 << 30 << 0 << true;
        QTest::newRow("central hypopnea") << 8 << 10 << 12000 << 0 << 7 << 12 << 0 << true;
        QTest::newRow("rera") << 10 << 10 << 15000 << 0 << 5 << 15 << 0 << true;
        QTest::newRow("periodic breathing 65536 ms") << 9 << 10 << 0 << 1 << 4 << 66 << 0 << true;
        QTest::newRow("flow limitation 3") << 16 << 10 << 7 << 0 << -1 << 0 << 3 << true;
        QTest::newRow("unused code") << 5 << 10 << 20000 << 0 << -1 << 0 << 0 << false;
        QTest::newRow("at the segment end") << 3 << 60 << 20000 << 0 << 1 << 20 << 0 << true;
        QTest::newRow("after the waveform") << 3 << 61 << 20000 << 0 << 1 << 20 << 0 << false;
        QTest::newRow("flow limit after the waveform") << 14 << 300 << 7 << 0 << -1 << 0 << 1 << false;
    }

    void events()
    {
        QFETCH(int, code);
        QFETCH(int, offset);
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(int, kind);
        QFETCH(int, duration);
        QFETCH(int, level);
        QFETCH(bool, inSegment);
        QTemporaryDir dir;
        g3xcard::Card card;
        g3xcard::Night n = night(kDate, 60);
        n.events = {Event{code, offset, quint16(first), quint16(second)}};
        card.nights = {n};
        const auto data = readCard(dir.path(), card);
        QVERIFY(data);
        const BmcDaySession day = data->ReadDateSession(kDate);
        QCOMPARE(int(day.segments.size()), 1);
        const BmcWaveSegment &segment = *day.segments.front();
        QCOMPARE(segment.end, n.start().addSecs(60));
        const QDateTime time = n.start().addSecs(offset);

        QCOMPARE(day.events.size(), kind < 0 ? 0 : 1);
        QCOMPARE(segment.events.size(), kind >= 0 && inSegment ? 1 : 0);
        if (kind >= 0) {
            const BmcUsrEvent &event = day.events.first();
            QCOMPARE(event.kind, kind);
            QCOMPARE(event.start, time);
            QCOMPARE(event.durationSec, duration);
            QCOMPARE(event.end, time.addSecs(duration));
        }
        QCOMPARE(day.typedItems.size(), level ? 1 : 0);
        QCOMPARE(segment.flowLimits.size(), level && inSegment ? 1 : 0);
        if (level) {
            QCOMPARE(day.typedItems.first().type, level);
            QCOMPARE(day.typedItems.first().value, first);
            QCOMPARE(day.typedItems.first().time, time);
        }
    }

    void pressures_data()
    {
        QTest::addColumn<QList<Event>>("events");
        QTest::addColumn<int>("neighbourDays"); // a night this many days later holds events; 0: none
        QTest::addColumn<QList<Event>>("neighbourEvents");
        QTest::addColumn<int>("summaryPressure");
        QTest::addColumn<int>("packetPressure");
        QTest::addColumn<int>("packetEpap"); // pair at 1900/1902, 0: none
        QTest::addColumn<int>("packetIpap");
        QTest::addColumn<QList<float>>("expected"); // epap and ipap of blocks 0 and 60
        const QList<Event> none;
        QTest::newRow("summary pressure") << none << 0 << none << 900 << 1100 << 0 << 0 << QList<float>{9, 9, 9, 9};
        QTest::newRow("packet pressure") << none << 0 << none << 0 << 1100 << 0 << 0 << QList<float>{11, 11, 11, 11};
        QTest::newRow("packet pressure out of range") << none << 0 << none << 0 << 399 << 0 << 0 << QList<float>{4, 4, 4, 4};
        QTest::newRow("mark: first epap, second ipap")
            << QList<Event>{{66, 0, 600, 1000}} << 0 << none << 900 << 1100 << 0 << 0 << QList<float>{6, 10, 6, 10};
        QTest::newRow("mark second out of range")
            << QList<Event>{{66, 5, 1000, 5000}} << 0 << none << 900 << 1100 << 0 << 0 << QList<float>{10, 10, 10, 10};
        QTest::newRow("mark 399 ignored")
            << QList<Event>{{66, 5, 399, 399}} << 0 << none << 900 << 1100 << 0 << 0 << QList<float>{9, 9, 9, 9};
        QTest::newRow("marks in turn")
            << QList<Event>{{66, 0, 600, 600}, {66, 30, 800, 1200}} << 0 << none << 0 << 1100 << 0 << 0
            << QList<float>{6, 6, 8, 12};
        QTest::newRow("mark of the next night")
            << none << 1 << QList<Event>{{66, 0, 700, 700}} << 900 << 1100 << 0 << 0 << QList<float>{7, 7, 7, 7};
        QTest::newRow("mark days away") << none << 5 << QList<Event>{{66, 0, 700, 700}} << 900 << 1100 << 0 << 0
                                        << QList<float>{9, 9, 9, 9};
        QTest::newRow("packet pair")
            << QList<Event>{{66, 0, 600, 1000}} << 0 << none << 0 << 1100 << 500 << 1350 << QList<float>{5, 13.5f, 5, 13.5f};
    }

    void pressures()
    {
        QFETCH(QList<Event>, events);
        QFETCH(int, neighbourDays);
        QFETCH(QList<Event>, neighbourEvents);
        QFETCH(int, summaryPressure);
        QFETCH(int, packetPressure);
        QFETCH(int, packetEpap);
        QFETCH(int, packetIpap);
        QFETCH(QList<float>, expected);
        QTemporaryDir dir;
        g3xcard::Card card;
        g3xcard::Night n = night(kDate, 61);
        n.events = events;
        n.summary = true;
        n.summaryPressure = quint16(summaryPressure);
        n.sample.pressure = quint16(packetPressure);
        n.sample.epap = quint16(packetEpap);
        n.sample.ipap = quint16(packetIpap);
        card.nights = {n};
        if (neighbourDays) {
            g3xcard::Night neighbour = night(kDate.addDays(neighbourDays), 0);
            neighbour.events = neighbourEvents;
            card.nights.append(neighbour);
        }
        const auto data = readCard(dir.path(), card);
        QVERIFY(data);
        const BmcDaySession day = data->ReadDateSession(kDate);
        QCOMPARE(day.blocks.size(), 61);
        const BmcWaveBlock &b0 = day.blocks.at(0);
        const BmcWaveBlock &b60 = day.blocks.at(60);
        QCOMPARE(QList<float>({b0.epap, b0.ipap, b60.epap, b60.ipap}), expected);
        // Raw words are hundredths of cmH2O.
        QCOMPARE(b60.rawEpap, quint16(qRound(expected.at(2) * 100)));
        QCOMPARE(b60.rawIpap, quint16(qRound(expected.at(3) * 100)));
    }

    void pressureUnitsAgree()
    {
        QTemporaryDir dir;
        g3xcard::Card card;
        g3xcard::Night withWaveform = night(kDate, 10);
        withWaveform.events = {Event{66, 0, 600, 1000}};
        g3xcard::Night eventsOnly = night(kDate.addDays(1), 0, QTime(12, 0));
        eventsOnly.events = {Event{64, 0}, Event{66, 60, 600, 1000}};
        card.nights = {withWaveform, eventsOnly};
        const auto data = readCard(dir.path(), card);
        QVERIFY(data);
        const BmcDaySession waveDay = data->ReadDateSession(kDate);
        const BmcDaySession eventDay = data->ReadDateSession(kDate.addDays(1));
        QCOMPARE(eventDay.segments.front()->pressures.size(), 1);
        const BmcPressureItem &item = eventDay.segments.front()->pressures.first();
        const BmcWaveBlock &block = waveDay.blocks.first();
        QCOMPARE(block.epap, item.epap / 100.0f);
        QCOMPARE(block.ipap, item.ipap / 100.0f);
        QCOMPARE(block.epap, 6.0f);
        QCOMPARE(block.ipap, 10.0f);

        const BmcWaveBlock made = BmcG3xData::MakeRawBlock(at(kDate, 23, 0, 5), BmcG3xPressureState{true, true, 600, 1000});
        QCOMPARE(made.time, at(kDate, 23, 0, 5));
        QCOMPARE(made.rawEpap, quint16(600));
        QCOMPARE(made.rawIpap, quint16(1000));
        QCOMPARE(made.epap, 6.0f);
        QCOMPARE(made.ipap, 10.0f);
    }

    void packetAcceptance()
    {
        QTemporaryDir dir;
        g3xcard::Card card;
        const QDate next = kDate.addDays(1);
        const QList<QDateTime> stamps{at(next, 1, 0), at(next, 1, 0), at(next, 0, 59, 59), at(kDate, 22, 30),
                                      at(next.addDays(2), 1, 0)};
        g3xcard::Night n = night(kDate, int(stamps.size()));
        n.vary = [stamps](int i, g3xcard::Packet &p) { p.time = stamps.at(i); };
        card.nights = {n};
        const auto data = readCard(dir.path(), card);
        QVERIFY(data);
        const BmcDaySession day = data->ReadDateSession(kDate);
        QList<QDateTime> times;
        for (const BmcWaveBlock &block : day.blocks)
            times.append(block.time);
        QCOMPARE(times, (QList<QDateTime>{at(next, 1, 0), at(next, 0, 59, 59)}));
    }

    void segments_data()
    {
        QTest::addColumn<QList<int>>("offsets"); // of the packets' times
        QTest::addColumn<QList<int>>("expected"); // start and end of each segment
        QTest::newRow("step of 4 s") << QList<int>{0, 1, 2, 6, 7} << QList<int>{0, 8};
        QTest::newRow("step of 5 s") << QList<int>{0, 1, 2, 7} << QList<int>{0, 3, 7, 8};
        QTest::newRow("step back") << QList<int>{0, 1, 2, 1, 9} << QList<int>{0, 2, 9, 10};
    }

    void segments()
    {
        QFETCH(QList<int>, offsets);
        QFETCH(QList<int>, expected);
        QTemporaryDir dir;
        g3xcard::Card card;
        g3xcard::Night n = night(kDate, int(offsets.size()));
        const QDateTime start = n.start();
        n.vary = [offsets, start](int i, g3xcard::Packet &p) { p.time = start.addSecs(offsets.at(i)); };
        card.nights = {n};
        const auto data = readCard(dir.path(), card);
        QVERIFY(data);
        const BmcDaySession day = data->ReadDateSession(kDate);
        QList<int> found;
        int blocks = 0;
        for (const auto &segment : day.segments) {
            found << int(n.start().secsTo(segment->start)) << int(n.start().secsTo(segment->end));
            blocks += int(segment->blocks.size());
        }
        QCOMPARE(found, expected);
        QCOMPARE(blocks, int(offsets.size()));
    }

    void leakScale_data()
    {
        QTest::addColumn<QByteArray>("variable"); // empty: unset
        QTest::addColumn<QByteArray>("firmware");
        QTest::addColumn<quint16>("stored");
        QTest::addColumn<int>("rawLeak");
        QTest::newRow("variable 0.25") << QByteArray("0.25") << QByteArray("G3-2.11.3") << quint16(200) << 500;
        QTest::newRow("variable 10") << QByteArray("10") << QByteArray("G3-2.11.3") << quint16(200) << 320;
        QTest::newRow("variable 0") << QByteArray("0") << QByteArray("G3-2.11.3") << quint16(200) << 320;
        QTest::newRow("variable not a number") << QByteArray("abc") << QByteArray("G3-2.11.3") << quint16(200) << 320;
        QTest::newRow("E5 firmware") << QByteArray() << QByteArray("E5-1.02.") << quint16(200) << 200;
        QTest::newRow("e5 firmware") << QByteArray() << QByteArray("e5-1.02.") << quint16(200) << 200;
        QTest::newRow("rounded half away") << QByteArray("0.25") << QByteArray("G3-2.11.3") << quint16(1) << 3;
        QTest::newRow("limited to 5000") << QByteArray() << QByteArray("G3-2.11.3") << quint16(3126) << 5000;
    }

    void leakScale()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, firmware);
        QFETCH(quint16, stored);
        QFETCH(int, rawLeak);
        const auto restore = keepLeakScale();
        if (variable.isEmpty())
            qunsetenv("QUILM_BMC_G3X_LEAK_SCALE");
        else
            qputenv("QUILM_BMC_G3X_LEAK_SCALE", variable);
        QTemporaryDir dir;
        g3xcard::Card card;
        card.head.firmware = firmware;
        g3xcard::Night n = night(kDate, 2);
        n.sample.leak52A = n.sample.leak568 = stored;
        card.nights = {n};
        const auto data = readCard(dir.path(), card);
        QVERIFY(data);
        const BmcDaySession day = data->ReadDateSession(kDate);
        QCOMPARE(day.blocks.first().rawLeak, qint16(rawLeak));
        QCOMPARE(day.blocks.first().leak, rawLeak / 10.0f);
    }

    void packetFields()
    {
        QTemporaryDir dir;
        g3xcard::Card card;
        card.head.firmware = "G3-2.12.1"; // 0x568
        g3xcard::Night n = night(kDate, 1);
        n.sample.leak52A = 999;
        n.sample.leak568 = 100;
        n.sample.tidalVolume = 40000;
        n.sample.maskBase = 3990; // samples 3990 to 4039
        n.sample.secondBase = -20; // samples -20 to 79
        n.sample.flowBase = -2050; // samples -2050 to -1951
        card.nights = {n};
        const auto data = readCard(dir.path(), card);
        QVERIFY(data);
        const BmcDaySession day = data->ReadDateSession(kDate);
        const BmcWaveBlock &b = day.blocks.first();
        QCOMPARE(b.rawLeak, qint16(160));
        QCOMPARE(b.rawTidalVolume, qint16(32767));
        QCOMPARE(b.tidalVolume, 40000);
        QCOMPARE(b.minuteVent, 75.0f);
        QCOMPARE(b.respRate, quint16(14));
        QCOMPARE(b.rawSpO2, qint16(95));
        QCOMPARE(b.rawPulse, qint16(62));
        // Sample i of 50 takes sample i * 99 / 49 of 100.
        QCOMPARE(b.rawFlow[0], qint16(-2000));
        QCOMPARE(b.rawFlow[49], qint16(-1951));
        QCOMPARE(b.flow[49], -195.1f);
        QCOMPARE(b.rawMaskPressure[9], qint16(3999));
        QCOMPARE(b.rawMaskPressure[10], qint16(4000));
        QCOMPARE(b.maskPressure[49], quint16(4000));
        QCOMPARE(b.maskPressure[50], quint16(0));
        QCOMPARE(b.maskPressure[61], quint16(2)); // sample 22
        QCOMPARE(b.maskPressure[99], quint16(79));
    }

    void nightWithoutWaveform_data()
    {
        QTest::addColumn<QList<Event>>("events"); // offsets from 12:00
        QTest::addColumn<int>("summaryPressure");
        QTest::addColumn<QList<QDateTime>>("expected"); // start and end of each segment
        QTest::addColumn<QList<int>>("pressures"); // items per segment
        QTest::addColumn<float>("cpap");
        const QDate next = kDate.addDays(1);
        const int h = 3600;
        QTest::newRow("mask on and off")
            << QList<Event>{{64, 11 * h}, {66, 11 * h + 1800, 600, 1000}, {65, 13 * h + 1800},
                            {66, 13 * h + 2700, 700, 700}, {64, 14 * h}, {3, 14 * h + 60, 20000}}
            << 0 << QList<QDateTime>{at(kDate, 23, 0), at(next, 1, 30), at(next, 2, 0), at(kDate, 12, 0).addSecs(80000)}
            << QList<int>{1, 0} << 4.0f;
        QTest::newRow("summary pressure") << QList<Event>{} << 800
                                          << QList<QDateTime>{at(kDate, 12, 0), at(kDate, 14, 0)} << QList<int>{2}
                                          << 8.0f;
    }

    void nightWithoutWaveform()
    {
        QFETCH(QList<Event>, events);
        QFETCH(int, summaryPressure);
        QFETCH(QList<QDateTime>, expected);
        QFETCH(QList<int>, pressures);
        QFETCH(float, cpap);
        QTemporaryDir dir;
        g3xcard::Card card;
        g3xcard::Night n = night(kDate, 0, QTime(12, 0));
        n.events = events;
        n.summary = true;
        n.summaryDuration = events.isEmpty() ? 7200 : 80000;
        n.summaryPressure = quint16(summaryPressure);
        card.nights = {n};
        const auto data = readCard(dir.path(), card);
        QVERIFY(data);
        const BmcDaySession day = data->ReadDateSession(kDate);
        QVERIFY(day.blocks.isEmpty());
        QList<QDateTime> found;
        QList<int> items;
        for (const auto &segment : day.segments) {
            found << segment->start << segment->end;
            items << int(segment->pressures.size());
        }
        QCOMPARE(found, expected);
        QCOMPARE(items, pressures);
        QCOMPARE(day.settings.cpapTreatP, cpap);
        const BmcWaveSegment &first = *day.segments.front();
        if (summaryPressure) {
            QCOMPARE(first.pressures.last().time, at(kDate, 13, 59, 59));
            QCOMPARE(first.pressures.last().epap, summaryPressure);
            QCOMPARE(first.pressures.last().ipap, summaryPressure);
        } else {
            QCOMPARE(first.pressures.first().epap, 600);
            QCOMPARE(first.pressures.first().ipap, 1000);
            // The apnea at 02:01 belongs to the second segment.
            QCOMPARE(day.segments.back()->events.size(), 1);
        }
    }

    void settings_data()
    {
        using g3xcard::activeModeBlock;
        using g3xcard::settingsBlock;
        const QByteArray cpap = settingsBlock(0, {{10, 1000}});
        const QByteArray s500 = settingsBlock(2, {{10, 500}, {18, 900}});
        const QByteArray s600 = settingsBlock(2, {{10, 600}, {18, 1000}});
        const QByteArray apap500 = settingsBlock(1, {{14, 500}, {16, 900}});
        const QByteArray apap600 = settingsBlock(1, {{14, 600}, {16, 1200}});
        QTest::addColumn<QByteArray>("slotBlock");
        QTest::addColumn<QByteArray>("setFile");
        QTest::addColumn<int>("mode");
        QTest::addColumn<float>("pressure"); // cpapTreatP, apapMinP or sEpap by mode
        QTest::newRow("slot block") << cpap << (activeModeBlock(2) + s500) << 0 << 10.0f;
        QTest::newRow("active mode 2") << QByteArray() << (activeModeBlock(2) + s500 + apap500 + s600) << 2 << 6.0f;
        QTest::newRow("first block's mode") << settingsBlock(7, {}) << (apap500 + s500 + apap600) << 1 << 6.0f;
        QTest::newRow("511 bytes") << QByteArray() << (activeModeBlock(2) + s500).left(511) << 0 << 11.0f;
        QTest::newRow("no settings at all") << QByteArray() << QByteArray() << 0 << 11.0f;
    }

    void settings()
    {
        QFETCH(QByteArray, slotBlock);
        QFETCH(QByteArray, setFile);
        QFETCH(int, mode);
        QFETCH(float, pressure);
        QTemporaryDir dir;
        g3xcard::Card card;
        card.set = setFile;
        g3xcard::Night n = night(kDate, 5);
        n.settings = slotBlock;
        n.sample.pressure = 1100;
        card.nights = {n};
        const auto data = readCard(dir.path(), card);
        QVERIFY(data);
        const BmcMachineSettings s = data->ReadDateSession(kDate).settings;
        QCOMPARE(s.mode, mode);
        QCOMPARE(mode == 2 ? s.sEpap : mode == 1 ? s.apapMinP : s.cpapTreatP, pressure);
        if (!slotBlock.isEmpty() || setFile.size() >= 512)
            return;
        // Nothing decoded: what was not inferred keeps the record's defaults.
        QCOMPARE(s.cpapInitialP, 11.0f);
        QCOMPARE(s.sISens, -1);
        QCOMPARE(s.autoSESens, -1);
        QCOMPARE(s.sRiseTime, -1.0f);
        QCOMPARE(s.maskType, 3);
        QCOMPARE(s.pressureResponse, -1);
    }

    void twoNightsOnOneDate_data()
    {
        QTest::addColumn<QTime>("secondStart");
        QTest::newRow("hours apart") << QTime(2, 0);
        QTest::newRow("back to back") << QTime(22, 1, 1);
    }

    void twoNightsOnOneDate()
    {
        QFETCH(QTime, secondStart);
        QTemporaryDir dir;
        g3xcard::Card card;
        g3xcard::Night a = night(kDate, 60);
        a.events = {Event{3, 10, 20000}};
        g3xcard::Night b = night(kDate, 30, secondStart);
        b.afterMidnight = secondStart < a.startTime;
        b.events = {Event{1, 5, 12000}};
        card.nights = {a, b};
        const QDateTime bStart = b.start();
        const auto data = readCard(dir.path(), card);
        QVERIFY(data);
        QCOMPARE(data->Sessions().size(), 2);

        const BmcDaySession day = data->ReadDateSession(kDate);
        QCOMPARE(day.start, a.start());
        QCOMPARE(day.usageMinutes, 2);
        QCOMPARE(day.blocks.size(), 90);
        QCOMPARE(int(day.segments.size()), 2);
        QCOMPARE(day.segments.at(0)->start, a.start());
        QCOMPARE(day.segments.at(0)->blocks.size(), 60);
        QCOMPARE(day.segments.at(1)->start, bStart);
        QCOMPARE(day.segments.at(1)->blocks.size(), 30);
        QCOMPARE(day.events.size(), 2);
        QCOMPARE(day.segments.at(0)->events.size(), 1);
        QCOMPARE(day.segments.at(1)->events.size(), 1);
        QCOMPARE(day.segments.at(1)->events.first().kind, 0);
    }

    void choosingNight()
    {
        QTemporaryDir dir;
        g3xcard::Card card;
        // Filed under the previous date, started after midnight.
        g3xcard::Night n = night(kDate, 20, QTime(1, 0));
        n.afterMidnight = true;
        const QDateTime start = n.start();
        card.nights = {n};
        const auto data = readCard(dir.path(), card);
        QVERIFY(data);
        QCOMPARE(data->ReadDateSession(kDate.addDays(1)).start, start);
        QCOMPARE(data->ReadDateSession(kDate).blocks.size(), 20);
        QCOMPARE(thrownText([&] { data->ReadDateSession(kDate.addDays(2)); }),
                 QStringLiteral("No G3X session with that date could be found"));
    }

    void rangeOverRingCapacity()
    {
        QTemporaryDir dir;
        g3xcard::Card card;
        card.head.ringFileCount = 1;
        card.nights = {night(kDate, 100)};
        QVERIFY(g3xcard::writeCard(dir.path(), card));
        // A slot whose range claims sixteen times the one-file ring.
        g3xcard::Slot slot;
        slot.date = kDate;
        slot.ringEnd = slot.ringLength = 0x40000000;
        QVERIFY(g3xcard::writeFile(dir.filePath("G3X0001.idx"), g3xcard::indexFile(card.head, {slot})));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("longer than the ring .* cut to the ring$")));
        BmcG3xData data(dir.path());
        data.ReadFiles();
        QCOMPARE(data.nightList().first().ringEnd, quint64(g3xcard::kRingFileSize));
        const BmcDaySession day = data.ReadDateSession(kDate);
        QCOMPARE(day.blocks.size(), 100);
        QCOMPARE(day.blocks.last().time, at(kDate, 22, 1, 39));
    }

    void truncatedFiles()
    {
        QTemporaryDir dir;
        const QString base = dir.filePath("G3X0001");
        const QDateTime t = at(kDate, 22, 0);
        // Half of the second packet, and two and a half event records.
        QVERIFY(g3xcard::writeFile(base + ".000", g3xcard::packet({t}) + g3xcard::packet({t.addSecs(1)}).left(1000)));
        const QByteArray record = g3xcard::eventRecord(3, g3xcard::stamp(t.addSecs(1)), 0, 20000, 0);
        QVERIFY(g3xcard::writeFile(base + ".evt", record + record + record.left(16)));
        g3xcard::Slot slot;
        slot.date = kDate;
        slot.ringEnd = slot.ringLength = 10 * 2048;
        slot.eventEnd = 0xFFFFFFF0;
        slot.eventCount = 5;
        QVERIFY(g3xcard::writeFile(base + ".idx", g3xcard::indexFile({}, {slot})));
        BmcG3xData data(dir.path());
        data.ReadFiles();
        const BmcDaySession day = data.ReadDateSession(kDate);
        QCOMPARE(day.blocks.size(), 1);
        QCOMPARE(day.events.size(), 2);
    }
};

QUILM_TEST_GUILESS_MAIN(TestBmcG3xData)
#include "tst_bmcG3xData.moc"
