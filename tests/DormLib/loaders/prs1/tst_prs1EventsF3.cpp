#include "DormLib/loaders/prs1/prs1Chunk.h"

#include "support/logCapture.h"
#include "support/prs1/prs1EventText.h"
#include "support/prs1/prs1Payload.h"
#include "support/testMain.h"

#include <QtTest>

Q_DECLARE_METATYPE(prs1payload::Payload)

using namespace prs1text;
namespace pp = prs1payload;

namespace {

const QString kEvents03 = QStringLiteral("ParseEventsF3V03: ");

// An interval record: IPAP 300, EPAP 120, leak 30, tidal volume 50, flow 20, triggered 5,
// rate 15, byte 9 = 10, byte 10 = 0, minute ventilation 7, then bytes 12-15.
QByteArray interval(int b12, int b13, int b14, int b15, int b9 = 10, int b10 = 0)
{
    return pp::padded({0x2C, 0x01, 120, 0, 30, 50, 20, 5, 15, b9, b10, 7, b12, b13, b14, b15}, 16);
}

QStringList intervalEvents(int version, int t, int b12, int b13, int b14, int b15)
{
    QStringList out{ev(EV_PRS1_IPAP_AVG, t, 0, 300), ev(EV_PRS1_EPAP_AVG, t, 0, 120), ev(EV_PRS1_TOTLEAK, t, 0, 30),
                    ev(EV_PRS1_TV, t, 0, 50),        ev(EV_PRS1_FLOWRATE, t, 0, 20),  ev(EV_PRS1_PTB, t, 0, 5),
                    ev(EV_PRS1_RR, t, 0, 15),        ev(EV_PRS1_MV, t, 0, 7)};
    if (version == 3)
        out << ev(EV_PRS1_HY_COUNT, t, 0, b12) << ev(EV_PRS1_CA_COUNT, t, 0, b13) << ev(EV_PRS1_OA_COUNT, t, 0, b14)
            << ev(EV_PRS1_LEAK, t, 0, b15);
    else
        out << ev(EV_PRS1_HY_COUNT, t, 0, b13) << ev(EV_PRS1_CA_COUNT, t, 0, b14) << ev(EV_PRS1_OA_COUNT, t, 0, b15);
    return out << ev(EV_PRS1_INTERVAL_BOUNDARY, t);
}

std::unique_ptr<PRS1Chunk> intervalChunk(int version, const QByteArray &data, int intervals)
{
    auto c = pp::chunk(3, version, data);
    c->htype = 1;
    c->interval_count = quint16(intervals);
    c->interval_seconds = 120;
    c->channels = {PRS1ChannelInfo{1}, PRS1ChannelInfo{1}};
    return c;
}

} // namespace

class TestPrs1EventsF3 : public QObject
{
    Q_OBJECT

private slots:
    void intervalsV03_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("duration");
        QTest::addColumn<QStringList>("notes");
        QTest::newRow("empty") << 3 << QByteArray() << QStringList() << 0 << QStringList();
        QTest::newRow("v3 two records and a byte")
            << 3 << interval(1, 2, 3, 4) + interval(5, 6, 7, 8) + QByteArray(1, '\0')
            << intervalEvents(3, 120, 1, 2, 3, 4) + intervalEvents(3, 240, 5, 6, 7, 8) << 240
            << QStringList{kEvents03 + "this->m_data.size() % record_size = 1 != 0"};
        QTest::newRow("v0 two records") << 0 << interval(0, 2, 3, 4) + interval(0, 6, 7, 8)
                                        << intervalEvents(0, 120, 0, 2, 3, 4) + intervalEvents(0, 240, 0, 6, 7, 8)
                                        << 240 << QStringList();
        QTest::newRow("v0 byte 12") << 0 << interval(5, 2, 3, 4) + interval(0, 6, 7, 8)
                                    << intervalEvents(0, 120, 5, 2, 3, 4) + intervalEvents(0, 240, 0, 6, 7, 8) << 240
                                    << QStringList{kEvents03 + "h[12] = 5 != 0"};
        QTest::newRow("v3 bytes 9 and 10")
            << 3 << interval(1, 2, 3, 4, 85, 8) + interval(1, 2, 3, 4, 3, 1)
            << intervalEvents(3, 120, 1, 2, 3, 4) + intervalEvents(3, 240, 1, 2, 3, 4) << 240
            << QStringList{kEvents03 + "h[9] = 85 != 5-84", kEvents03 + "h[9] = 3 != 5-84",
                           kEvents03 + "h[10] = 1 != 0 or 8"};
        QTest::newRow("v0 bytes 9 and 10")
            << 0 << interval(0, 2, 3, 4, 66, 15) + interval(0, 2, 3, 4, 4, 16)
            << intervalEvents(0, 120, 0, 2, 3, 4) + intervalEvents(0, 240, 0, 2, 3, 4) << 240
            << QStringList{kEvents03 + "h[9] = 66 != 4-65", kEvents03 + "h[10] = 16 != known bits"};
    }

    // One record per two-minute interval: values at its end, then the boundary.
    void intervalsV03()
    {
        QFETCH(int, version);
        QFETCH(QByteArray, payload);
        QFETCH(QStringList, events);
        QFETCH(int, duration);
        QFETCH(QStringList, notes);
        LogCapture log;
        auto c = intervalChunk(version, payload, payload.size() / 16);
        c->duration = -1;
        QVERIFY(c->ParseEventsF3V03());
        QCOMPARE(texts(*c), events);
        QCOMPARE(c->duration, duration);
        QCOMPARE(prs1text::notes(log), notes);
        QCOMPARE(prs1text::warnings(log), QStringList());
    }

    // Pressures read at gain 0.1 (bytes 0x2C 0x01 are 30.0 cmH2O), tidal volume at gain 10.
    void intervalScalesV03()
    {
        auto c = intervalChunk(3, interval(1, 2, 3, 4), 1);
        QVERIFY(c->ParseEventsF3V03());
        const auto &events = c->events();
        QCOMPARE(events[0]->m_value * events[0]->m_gain, 30.0f);
        QCOMPARE(events[0]->m_unit, 1);
        QCOMPARE(events[1]->m_gain, 0.1f);
        QCOMPARE(events[3]->m_value * events[3]->m_gain, 500.0f);
        QCOMPARE(events[3]->m_unit, 2);
        QCOMPARE(events[2]->m_gain, 1.0f);
        QCOMPARE(events[2]->m_unit, 0);
    }

    // The header's values only feed checks; the records decode all the same.
    void intervalHeaderChecks()
    {
        LogCapture log;
        auto c = intervalChunk(3, interval(1, 2, 3, 4), 3);
        c->fileVersion = 3;
        c->htype = 0;
        c->interval_seconds = 60;
        c->channels = {PRS1ChannelInfo{1}, PRS1ChannelInfo{2}};
        QVERIFY(c->ParseEventsF3V03());
        QCOMPARE(c->events().size(), size_t(13));
        QCOMPARE(
            prs1text::notes(log),
            (QStringList{kEvents03 + "this->htype = 0 != 1", kEvents03 + "this->interval_count = 3 != 1",
                         kEvents03 + "this->interval_seconds = 60 != 120", kEvents03 + "channel.interleave = 2 != 1"}));
        QCOMPARE(prs1text::warnings(log), QStringList{"F3V3 event file with fileVersion 3?"});
    }

    void intervalsV03WrongFamily()
    {
        LogCapture log;
        auto c = intervalChunk(6, interval(1, 2, 3, 4), 1);
        c->duration = -1;
        QVERIFY(!c->ParseEventsF3V03());
        QCOMPARE(c->duration, -1);
        QVERIFY(c->events().empty());
        QCOMPARE(log.texts(QtWarningMsg), QStringList{"ParseEventsF3V03 called with family 3 familyVersion 6"});
    }

    void eventsV6_data()
    {
        QTest::addColumn<pp::Payload>("payload");
        addOutcomeColumns();
        const QStringList none;
        QTest::newRow("apneas") << pp::Payload().timed(4, 60, {10}).timed(5, 30, {5}) << true << 90
                                << QStringList{ev(EV_PRS1_OA, 50), ev(EV_PRS1_CA, 85)} << none << none;
        QTest::newRow("periodic breathing first") << pp::Payload().timed(7, 300, {30, 0, 20}) << true << 300
                                                  << QStringList{ev(EV_PRS1_PB, 220, 60)} << none << none;
        QTest::newRow("negative start") << pp::Payload().timed(4, 5, {10}) << true << 5
                                        << QStringList{ev(EV_PRS1_OA, -5)} << none << none;
        QTest::newRow("hypopneas and the rest")
            << pp::Payload()
                   .timed(6, 100, {9, 4})
                   .timed(10, 0, {3})
                   .timed(11, 0, {2})
                   .timed(1, 10, {4})
                   .timed(3, 0, {7})
                   .timed(8, 0, {6})
                   .timed(9, 0, {1, 1, 2})
                   .timed(12, 0)
                   .timed(13, 0)
            << true << 110
            << QStringList{ev(EV_PRS1_HY, 96),        ev(EV_PRS1_HY, 97),           ev(EV_PRS1_HY, 98),
                           ev(EV_PRS1_TB, 110, 4),    ev(EV_PRS1_PP, 110, 0, 7),    ev(EV_PRS1_RERA, 104),
                           ev(EV_PRS1_LL, -406, 514), ev(EV_PRS1_APNEA_ALARM, 110), ev(EV_PRS1_LOW_MV_ALARM, 110)}
            << none << none;
        QTest::newRow("statistics") << pp::Payload().timed(2, 120, {99, 48, 80, 30, 15, 4, 70, 45, 1, 2, 3, 12}) << true
                                    << 120
                                    << QStringList{ev(EV_PRS1_IPAP_AVG, 120, 0, 80), ev(EV_PRS1_EPAP_AVG, 120, 0, 48),
                                                   ev(EV_PRS1_TOTLEAK, 120, 0, 30),  ev(EV_PRS1_RR, 120, 0, 15),
                                                   ev(EV_PRS1_PTB, 120, 0, 4),       ev(EV_PRS1_MV, 120, 0, 70),
                                                   ev(EV_PRS1_TV, 120, 0, 45),       ev(EV_PRS1_TEST2, 120, 0, 1),
                                                   ev(EV_PRS1_TEST1, 120, 0, 2),     ev(EV_PRS1_SNORE, 120, 0, 3),
                                                   ev(EV_PRS1_LEAK, 120, 0, 12),     ev(EV_PRS1_INTERVAL_BOUNDARY, 120)}
                                    << none << none;
        QTest::newRow("statistics too small")
            << pp::Payload().timed(4, 7, {1}).timedSized(2, 120, 13) << false << 7 << QStringList{ev(EV_PRS1_OA, 6)}
            << none << QStringList{"100 event 2 too small 13 < 14"};
        QTest::newRow("code 14") << pp::Payload().timed(4, 7, {1}).timed(14, 9, {1, 2}).timed(5, 1, {0}) << true << 17
                                 << QStringList{ev(EV_PRS1_OA, 6), "raw 0e 09 00 01 02", ev(EV_PRS1_CA, 17)}
                                 << QStringList{"ParseEventsF3V6: code = 14 != known event code"}
                                 << QStringList{"100 00:00:16  0xE: 1 2  @ 0x4"};
        QTest::newRow("code 0") << pp::Payload().timed(0, 3) << true << 3 << QStringList{"raw 00 03 00"}
                                << QStringList{"ParseEventsF3V6: code = 0 != known event code"}
                                << QStringList{"100 00:00:03  0x0:  @ 0x0"};
        QTest::newRow("missing hblock entry")
            << pp::Payload().timed(4, 7, {1}).bytes({5, 1, 0, 0}) << false << 7 << QStringList{ev(EV_PRS1_OA, 6)}
            << none << QStringList{"100 missing hblock entry for event 5"};
        QTest::newRow("record past the end")
            << pp::Payload().timed(4, 7, {1}).bytes({4, 1, 0}) << false << 7 << QStringList{ev(EV_PRS1_OA, 6)} << none
            << QStringList{"100 event 4 @ 5 longer than remaining chunk"};
    }

    void eventsV6()
    {
        QFETCH(pp::Payload, payload);
        LogCapture log;
        auto c = pp::chunk(3, 6, payload);
        compareOutcome(*c, c->ParseEventsF3V6(), log);
    }

    // The statistics pressures at gain 0.125, the tidal volume at 10.
    void eventsV6Scales()
    {
        auto c = pp::chunk(3, 6, pp::Payload().timed(2, 120, {0, 48, 80, 30, 15, 4, 70, 45, 1, 2, 3, 12}));
        QVERIFY(c->ParseEventsF3V6());
        const auto &events = c->events();
        QCOMPARE(events[0]->m_value * events[0]->m_gain, 10.0f);
        QCOMPARE(events[1]->m_gain, 0.125f);
        QCOMPARE(events[1]->m_unit, 1);
        QCOMPARE(events[6]->m_gain, 10.0f);
        QCOMPARE(events[6]->m_unit, 2);
        QCOMPARE(events[7]->m_gain, 1.0f);
    }

    void eventsV6Refused_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<pp::Payload>("payload");
        QTest::addColumn<QtMsgType>("level");
        QTest::addColumn<QString>("line");
        QTest::newRow("empty") << 6 << pp::Payload() << QtDebugMsg << "100 Empty event data";
        QTest::newRow("version 3") << 3 << pp::Payload().timed(4, 7, {1}) << QtWarningMsg
                                   << "ParseEventsF3V6 called with family 3 familyVersion 3";
    }

    void eventsV6Refused()
    {
        QFETCH(int, version);
        QFETCH(pp::Payload, payload);
        QFETCH(QtMsgType, level);
        QFETCH(QString, line);
        LogCapture log;
        auto c = pp::chunk(3, version, payload);
        c->duration = -1;
        QVERIFY(!c->ParseEventsF3V6());
        QCOMPARE(c->duration, -1);
        QVERIFY(c->events().empty());
        QCOMPARE(log.texts(level), QStringList{line});
    }
};

QUILM_TEST_GUILESS_MAIN(TestPrs1EventsF3)
#include "tst_prs1EventsF3.moc"
