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

bool parseV012(PRS1Chunk &c, int version)
{
    return version == 0 ? c.ParseEventsF5V0() : version == 1 ? c.ParseEventsF5V1() : c.ParseEventsF5V2();
}

// The statistics events of one record at start with the bytes of values, in record order.
QStringList statistics(int start, const QList<int> &values)
{
    static const PRS1ParsedEventType types[] = {EV_PRS1_IPAP_AVG, EV_PRS1_IPAPLOW,  EV_PRS1_IPAPHIGH, EV_PRS1_TOTLEAK,
                                                EV_PRS1_RR,       EV_PRS1_PTB,      EV_PRS1_MV,       EV_PRS1_TV,
                                                EV_PRS1_SNORE,    EV_PRS1_EPAP_AVG, EV_PRS1_LEAK};
    QStringList out;
    for (int i = 0; i < values.size(); ++i)
        out << ev(types[i], start, 0, values[i]);
    return out << ev(EV_PRS1_INTERVAL_BOUNDARY, start);
}

struct Scale
{
    float gain;
    int unit;
};

QList<Scale> scales(const PRS1Chunk &c)
{
    QList<Scale> out;
    for (const auto &event : c.events())
        out.append({event->m_gain, event->m_unit});
    return out;
}

} // namespace

class TestPrs1EventsF5 : public QObject
{
    Q_OBJECT

private slots:
    void statisticsV012_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<float>("gain");
        const QList<int> ten{100, 80, 140, 30, 16, 5, 60, 45, 2, 70};
        QTest::newRow("version 0, ten values")
            << 0 << pp::padded({13, 120, 0, 100, 80, 140, 30, 16, 5, 60, 45, 2, 70}, 13) << statistics(120, ten)
            << 0.1f;
        QTest::newRow("version 1, with leak")
            << 1 << pp::padded({13, 120, 0, 100, 80, 140, 30, 16, 5, 60, 45, 2, 70, 9}, 14)
            << statistics(120, ten + QList<int>{9}) << 0.1f;
        QTest::newRow("version 2, code 14")
            << 2 << pp::padded({14, 120, 0, 100, 80, 140, 30, 16, 5, 60, 45, 2, 70, 9}, 14)
            << statistics(120, ten + QList<int>{9}) << 0.125f;
    }

    // Pressures carry the version's gain, the tidal volume gain 10 in the volume unit.
    void statisticsV012()
    {
        QFETCH(int, version);
        QFETCH(QByteArray, payload);
        QFETCH(QStringList, events);
        QFETCH(float, gain);
        LogCapture log;
        auto c = pp::chunk(5, version, payload);
        QVERIFY(parseV012(*c, version));
        QCOMPARE(texts(*c), events);
        QCOMPARE(c->duration, 120);
        const QList<Scale> s = scales(*c);
        for (int i : {0, 1, 2, 9}) {
            QCOMPARE(s[i].gain, gain);
            QCOMPARE(s[i].unit, 1);
        }
        QCOMPARE(s[7].gain, 10.0f);
        QCOMPARE(s[7].unit, 2);
        for (int i : {3, 4, 5, 6, 8}) {
            QCOMPARE(s[i].gain, 1.0f);
            QCOMPARE(s[i].unit, 0);
        }
        QCOMPARE(float(c->events()[0]->m_value * gain), 100 * gain);
        QVERIFY(log.problems().isEmpty());
    }

    void walkV012_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<pp::Payload>("payload");
        addOutcomeColumns();
        const QStringList none;
        const QString refused = QStringLiteral("ParseEventsF5V%1: code = %2 != known event code");
        QTest::newRow("apnea after snore") << 1 << pp::Payload().timed(10, 100).timed(5, 30, {12}) << true << 130
                                           << QStringList{ev(EV_PRS1_VS, 100), ev(EV_PRS1_OA, 118)} << none << none;
        QTest::newRow("v0 hypopnea code 8")
            << 0 << pp::Payload().timed(8, 10, {3, 7}) << true << 10 << QStringList{ev(EV_PRS1_HY, 3)} << none << none;
        QTest::newRow("v1 hypopnea code 8")
            << 1 << pp::Payload().timed(8, 10, {3, 7}) << true << 10 << QStringList{ev(EV_PRS1_HY, 3)} << none << none;
        QTest::newRow("v2 hypopnea code 8")
            << 2 << pp::Payload().timed(8, 10, {3}) << true << 10 << QStringList{ev(EV_PRS1_HY, 7)} << none << none;
        QTest::newRow("v0 periodic breathing") << 0 << pp::Payload().timed(11, 1000, {90, 0, 10}) << true << 1000
                                               << QStringList{ev(EV_PRS1_PB, 810, 180)} << none << none;
        QTest::newRow("v1 large leak, long") << 1 << pp::Payload().timed(12, 1000, {0, 1, 10}) << true << 1000
                                             << QStringList{ev(EV_PRS1_LL, 478, 512)} << none << none;
        QTest::newRow("v2 periodic breathing") << 2 << pp::Payload().timed(12, 1000, {90, 0, 10}) << true << 1000
                                               << QStringList{ev(EV_PRS1_PB, 810, 180)} << none << none;
        QTest::newRow("negative start") << 0 << pp::Payload().timed(5, 5, {10}) << true << 5
                                        << QStringList{ev(EV_PRS1_OA, -5)} << none << none;
        QTest::newRow("events of each kind") << 0
                                             << pp::Payload()
                                                    .timed(2, 1, {40})
                                                    .timed(4, 1, {6})
                                                    .timed(6, 1, {1})
                                                    .timed(7, 1, {1})
                                                    .timed(9, 1, {1})
                                                    .timed(10, 1)
                                             << true << 6
                                             << QStringList{ev(EV_PRS1_EPAP_SET, 1, 0, 40),
                                                            ev(EV_PRS1_TB, 2, 6),
                                                            ev(EV_PRS1_CA, 2),
                                                            ev(EV_PRS1_HY, 3),
                                                            ev(EV_PRS1_FL, 4),
                                                            ev(EV_PRS1_VS, 6)}
                                             << none << none;
        QTest::newRow("v2 moved codes") << 2 << pp::Payload().timed(3, 1, {9}).timed(10, 1, {1}).timed(11, 1) << true
                                        << 3
                                        << QStringList{ev(EV_PRS1_PP, 1, 0, 9), ev(EV_PRS1_FL, 1), ev(EV_PRS1_VS, 3)}
                                        << none << none;
        QTest::newRow("code 1") << 1 << pp::Payload().timed(4, 30, {2}).timed(1, 5).timed(4, 30, {2}) << false << 35
                                << QStringList{ev(EV_PRS1_TB, 30, 2), "raw 05 00 04 1e 00 02"}
                                << QStringList{refused.arg(1).arg(1)} << QStringList{"100 00:00:35  0x1:  @ 0x4"};
        QTest::newRow("v1 code 0 without delta")
            << 1 << pp::Payload().timed(4, 30, {2}).bytes({0, 9, 9, 9}) << false << 30
            << QStringList{ev(EV_PRS1_TB, 30, 2), "raw 09 09 09"} << QStringList{refused.arg(1).arg(0)}
            << QStringList{"100 00:00:30  0x0: 9 9 9  @ 0x4"};
        QTest::newRow("v0 code 3") << 0 << pp::Payload().timed(3, 10, {1, 2}) << false << 10
                                   << QStringList{"raw 0a 00 01 02"} << QStringList{refused.arg(0).arg(3)}
                                   << QStringList{"100 00:00:10  0x3: 1 2  @ 0x0"};
        QTest::newRow("v1 code 3") << 1 << pp::Payload().timed(3, 10, {7}) << true << 10
                                   << QStringList{ev(EV_PRS1_PP, 10, 0, 7)} << none << none;
        QTest::newRow("v2 code 18 without delta")
            << 2 << pp::Payload().timed(11, 3661).bytes({18, 1, 2, 3, 4, 5, 6}) << false << 3661
            << QStringList{ev(EV_PRS1_VS, 3661), "raw 01 02 03 04 05 06"} << QStringList{refused.arg(2).arg(18)}
            << QStringList{"100 01:01:01  0x12: 1 2 3 4 5 6  @ 0x3"};
        QTest::newRow("v2 code 13") << 2 << pp::Payload().timed(13, 2, {1, 2, 3}) << false << 2
                                    << QStringList{"raw 02 00 01 02 03"} << QStringList{refused.arg(2).arg(13)}
                                    << QStringList{"100 00:00:02  0xD: 1 2 3  @ 0x0"};
        QTest::newRow("code 200") << 0 << pp::Payload().timed(200, 2, {1}) << false << 2 << QStringList{"raw 02 00 01"}
                                  << QStringList{refused.arg(0).arg(200)}
                                  << QStringList{"100 00:00:02  0xC8: 1  @ 0x0"};
        QTest::newRow("record past the end") << 1 << pp::Payload().timed(4, 30, {2}).bytes({13, 1, 0, 5}) << false << 30
                                             << QStringList{ev(EV_PRS1_TB, 30, 2)} << none
                                             << QStringList{"100 event 13 @ 5 longer than remaining chunk"};
        QTest::newRow("v0 humidifier record")
            << 0 << pp::Payload().timed(0, 5, {0x88}) << true << 5 << none
            << QStringList{"ParseHumidifierSetting50Series: humid = 136 != known bits"} << none;
    }

    void walkV012()
    {
        QFETCH(int, version);
        QFETCH(pp::Payload, payload);
        LogCapture log;
        auto c = pp::chunk(5, version, payload);
        compareOutcome(*c, parseV012(*c, version), log);
    }

    void refusedChunks_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("parser");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("warning");
        QTest::newRow("version 1 chunk to the version 0 parser")
            << 1 << 0 << QByteArray("\x05\x01\x00\x01", 4) << "ParseEventsF5V0 called with family 5 familyVersion 1";
        QTest::newRow("version 0 chunk to the version 2 parser")
            << 0 << 2 << QByteArray("\x05\x01\x00\x01", 4) << "ParseEventsF5V2 called with family 5 familyVersion 0";
        QTest::newRow("version 3 chunk to the version 3 parser, empty") << 3 << 3 << QByteArray() << "";
        QTest::newRow("empty") << 1 << 1 << QByteArray() << "";
        QTest::newRow("version 2 chunk to the version 3 parser")
            << 2 << 3 << QByteArray("\x05\x01\x00\x01", 4) << "ParseEventsF5V3 called with family 5 familyVersion 2";
    }

    // Refused chunks and empty payloads add nothing and leave the duration alone.
    void refusedChunks()
    {
        QFETCH(int, version);
        QFETCH(int, parser);
        QFETCH(QByteArray, payload);
        QFETCH(QString, warning);
        LogCapture log;
        auto c = pp::chunk(5, version, payload);
        c->duration = -1;
        QVERIFY(!(parser == 3 ? c->ParseEventsF5V3() : parseV012(*c, parser)));
        QCOMPARE(c->duration, -1);
        QVERIFY(c->events().empty());
        QCOMPARE(log.texts(QtWarningMsg), warning.isEmpty() ? QStringList() : QStringList{warning});
        if (payload.isEmpty())
            QCOMPARE(log.texts(QtDebugMsg), QStringList{"100 Empty event data"});
    }

    // Eleven statistics and the boundary at one time, pressures at gain 0.125.
    void statisticsV3()
    {
        LogCapture log;
        auto c = pp::chunk(5, 3, pp::Payload().timed(3, 120, {80, 64, 96, 30, 15, 4, 9, 50, 1, 48, 12}));
        QVERIFY(c->ParseEventsF5V3());
        QCOMPARE(texts(*c), statistics(120, {80, 64, 96, 30, 15, 4, 9, 50, 1, 48, 12}));
        const QList<Scale> s = scales(*c);
        for (int i : {0, 1, 2, 9}) {
            QCOMPARE(s[i].gain, 0.125f);
            QCOMPARE(s[i].unit, 1);
        }
        QCOMPARE(s[7].gain, 10.0f);
        QCOMPARE(s[7].unit, 2);
        QCOMPARE(s[6].gain, 1.0f);
        QCOMPARE(c->duration, 120);
        QVERIFY(log.problems().isEmpty());
    }

    void walkV3_data()
    {
        QTest::addColumn<pp::Payload>("payload");
        addOutcomeColumns();
        const QStringList none;
        const QString refused = QStringLiteral("ParseEventsF5V3: code = %1 != known event code");
        QTest::newRow("apnea") << pp::Payload().timed(9, 1000).timed(5, 120, {15}) << true << 1120
                               << QStringList{ev(EV_PRS1_VS, 1000), ev(EV_PRS1_OA, 1105)} << none << none;
        QTest::newRow("periodic breathing")
            << pp::Payload().timed(9, 2000).timed(10, 0, {30, 0, 5}) << true << 2000
            << QStringList{ev(EV_PRS1_VS, 2000), ev(EV_PRS1_PB, 1935, 60)} << none << none;
        QTest::newRow("hypopnea code 7") << pp::Payload().timed(9, 500).timed(7, 0, {9, 4}) << true << 500
                                         << QStringList{ev(EV_PRS1_VS, 500), ev(EV_PRS1_HY, 496)} << none << none;
        QTest::newRow("events of each kind")
            << pp::Payload()
                   .timed(2, 10, {5})
                   .timed(4, 10, {3})
                   .timed(6, 10, {2})
                   .timed(8, 10, {1})
                   .timed(11, 10, {1, 0, 0})
                   .timed(13, 10, {4})
                   .timed(14, 10, {5})
            << true << 70
            << QStringList{ev(EV_PRS1_TB, 10, 5), ev(EV_PRS1_PP, 20, 0, 3), ev(EV_PRS1_CA, 28), ev(EV_PRS1_FL, 39),
                           ev(EV_PRS1_LL, 48, 2), ev(EV_PRS1_HY, 56),       ev(EV_PRS1_HY, 65)}
            << none << none;
        QTest::newRow("code 1 and 15 kept whole")
            << pp::Payload().timed(1, 10, {48}).timed(15, 2, {7, 8}) << true << 12
            << QStringList{ev(EV_PRS1_EPAP_SET, 10, 0, 48), "raw 01 0a 00 30", "raw 0f 02 00 07 08"} << none << none;
        QTest::newRow("code 12") << pp::Payload().timed(12, 5, {7}).timed(9, 1) << true << 6
                                 << QStringList{"raw 0c 05 00 07", ev(EV_PRS1_VS, 6)} << QStringList{refused.arg(12)}
                                 << QStringList{"100 00:00:05  0xC: 7  @ 0x0"};
        QTest::newRow("code 20 shorter than its delta")
            << pp::Payload().timed(9, 7).record(20, {1}) << true << 7 << QStringList{ev(EV_PRS1_VS, 7), "raw 14 01"}
            << QStringList{refused.arg(20)} << QStringList{"100 00:00:07  0x14:  @ 0x3"};
        QTest::newRow("statistics too small")
            << pp::Payload().timed(9, 7).timedSized(3, 120, 12) << false << 7 << QStringList{ev(EV_PRS1_VS, 7)} << none
            << QStringList{"100 event 3 too small 12 < 13"};
        QTest::newRow("missing hblock entry")
            << pp::Payload().timed(9, 7).bytes({6, 1, 0, 1}) << false << 7 << QStringList{ev(EV_PRS1_VS, 7)} << none
            << QStringList{"100 missing hblock entry for event 6"};
        QTest::newRow("negative hblock size")
            << pp::Payload().timed(9, 7).bytes({20, 1, 0}).size(20, -1) << false << 7 << QStringList{ev(EV_PRS1_VS, 7)}
            << none << QStringList{"100 missing hblock entry for event 20"};
        QTest::newRow("record past the end")
            << pp::Payload().timed(9, 7).bytes({6, 1, 0}).size(6, 3) << false << 7 << QStringList{ev(EV_PRS1_VS, 7)}
            << none << QStringList{"100 event 6 @ 4 longer than remaining chunk"};
    }

    void walkV3()
    {
        QFETCH(pp::Payload, payload);
        LogCapture log;
        auto c = pp::chunk(5, 3, payload);
        compareOutcome(*c, c->ParseEventsF5V3(), log);
    }
};

QUILM_TEST_GUILESS_MAIN(TestPrs1EventsF5)
#include "tst_prs1EventsF5.moc"
