#include "DormLib/loaders/prs1/prs1Chunk.h"

#include "support/logCapture.h"
#include "support/prs1/prs1EventText.h"
#include "support/prs1/prs1Payload.h"
#include "support/testMain.h"

#include <QtTest>

using Changes = QList<QPair<int, int>>;

Q_DECLARE_METATYPE(prs1payload::Payload)

using namespace prs1text;
namespace pp = prs1payload;

namespace {

const QString kSummary03 = QStringLiteral("ParseSummaryF3V03: ");
const QString kSettings03 = QStringLiteral("ParseSettingsF3V03: ");
const QString kHumid = QStringLiteral("ParseHumidifierSettingF3V3: ");
const QString kSummary6 = QStringLiteral("ParseSummaryF3V6: ");
const QString kSettings6 = QStringLiteral("ParseSettingsF3V6: ");

// The settings record of the builder with bytes changed at offsets from its base (B): the code
// byte in version 3, the byte after it in version 0.
QByteArray settingsRecord(int version, const Changes &changes = {})
{
    QByteArray record = pp::settingsF3V03(version);
    const int base = version == 0 ? 1 : 0;
    for (const auto &change : changes)
        record[base + change.first] = char(quint8(change.second));
    return record;
}

QStringList humidifierV3(int level = 3)
{
    return {set(PRS1_SETTING_HUMID_STATUS, 1), set(PRS1_SETTING_HUMID_MODE, 0), set(PRS1_SETTING_HUMID_LEVEL, level)};
}

QStringList tailV3(int lock = 0, int tubingLock = 0, int hose = 22)
{
    return {set(PRS1_SETTING_MASK_RESIST_LOCK, lock), set(PRS1_SETTING_MASK_RESIST_SETTING, 1),
            set(PRS1_SETTING_TUBING_LOCK, tubingLock), set(PRS1_SETTING_HOSE_DIAMETER, hose)};
}

// The settings of the builder's S/T record (humidifier and tail of version 3).
QStringList settingsST(int version)
{
    QStringList out{set(PRS1_SETTING_CPAP_MODE, PRS1_MODE_ST),
                    set(PRS1_SETTING_FLEX_MODE, FLEX_RiseTime),
                    set(PRS1_SETTING_EPAP, 50),
                    set(PRS1_SETTING_IPAP, 120),
                    set(PRS1_SETTING_PS, 70),
                    set(PRS1_SETTING_RISE_TIME, 3),
                    set(PRS1_SETTING_RISE_TIME_LOCK, 0),
                    set(PRS1_SETTING_BACKUP_BREATH_MODE, 2),
                    set(PRS1_SETTING_BACKUP_BREATH_RATE, 12),
                    set(PRS1_SETTING_BACKUP_TIMED_INSPIRATION, 15)};
    out += humidifierV3();
    if (version != 0)
        out += tailV3();
    return out;
}

// A version-6 summary of at least 54 bytes: opening record, settings and, with alarm, the
// apnea-alarm record.
pp::Payload summaryV6Payload(const QByteArray &settings = pp::settingsF3V6(), bool alarm = true)
{
    pp::Payload p;
    p.record(0, {0}).record(1, settings);
    if (alarm)
        p.record(2, {0, 1, 0, 1, 1, 0, 2, 1, 0, 3, 1, 0});
    return p;
}

} // namespace

class TestPrs1SummaryF3 : public QObject
{
    Q_OBJECT

private slots:
    void summaryV03_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<pp::Payload>("payload");
        addOutcomeColumns();
        const QStringList none;
        QTest::newRow("empty") << 3 << pp::Payload() << true << 0 << none << none << none;
        QTest::newRow("v0 settings only")
            << 0 << pp::Payload().bytes(settingsRecord(0)) << true << 0 << settingsST(0) << none << none;
        QTest::newRow("v3 settings and slices")
            << 3
            << pp::Payload()
                   .bytes(settingsRecord(3))
                   .timed(2, 100, {0, 0x43, 0x80})
                   .timed(3, 3700, {0, 0, 0, 0, 0, 0, 0})
                   .timed(1, 3760, {0})
            << true << 3760
            << settingsST(3) + QStringList{slice(MaskOn, 100), slice(MaskOff, 3700), slice(EquipmentOff, 3760)} << none
            << none;
        QTest::newRow("v0 slices decreasing")
            << 0 << pp::Payload().timed(2, 500, {0}).timed(1, 200, {0}) << true << 200
            << QStringList{slice(MaskOn, 500), slice(EquipmentOff, 200)} << none << none;
        QTest::newRow("code 4 after two slices")
            << 3
            << pp::Payload().bytes(settingsRecord(3)).timed(2, 100, {0, 0x43, 0x80}).timed(1, 90, {0}).bytes({4, 0})
            << false << 90 << settingsST(3) + QStringList{slice(MaskOn, 100), slice(EquipmentOff, 90)}
            << QStringList{kSummary03 + "code = 4 != known slice code"} << none;
        QTest::newRow("v0 settings cut short")
            << 0 << pp::Payload().bytes(settingsRecord(0).left(25)) << false << 0 << none << none
            << QStringList{"100 slice 0 @ 1 longer than remaining chunk"};
        QTest::newRow("v3 settings not first")
            << 3 << pp::Payload().timed(1, 60, {0}).bytes(settingsRecord(3)) << true << 60
            << QStringList{slice(EquipmentOff, 60)} + settingsST(3) << QStringList{kSummary03 + "pos = 5 != 1"} << none;
        QTest::newRow("v0 settings not first")
            << 0 << pp::Payload().timed(2, 60, {0}).bytes(settingsRecord(0)) << true << 60
            << QStringList{slice(MaskOn, 60)} + settingsST(0) << QStringList{kSummary03 + "pos = 5 != 1"} << none;
        QTest::newRow("v0 settings marks")
            << 0 << pp::Payload().bytes(settingsRecord(0, {{0, 2}, {1, 7}})) << true << 0 << settingsST(0)
            << QStringList{kSummary03 + "data[pos] = 2 != 1", kSummary03 + "ondata[pos] = 7 != 0"} << none;
        QTest::newRow("slice checks") << 3 << pp::Payload().timed(1, 1, {1}).timed(3, 2, {1, 9, 2, 9, 3, 9, 4}) << true
                                      << 2 << QStringList{slice(EquipmentOff, 1), slice(MaskOff, 2)}
                                      << QStringList{kSummary03 + "data[pos+2] = 1 != 0",
                                                     kSummary03 + "data[pos+0x2] = 1 != 0",
                                                     kSummary03 + "data[pos+0x4] = 2 != 0",
                                                     kSummary03 + "data[pos+0x6] = 3 != 0",
                                                     kSummary03 + "data[pos+0x8] = 4 != 0"}
                                      << none;
        QTest::newRow("v3 mask-on humidifier only checked")
            << 3 << pp::Payload().timed(2, 30, {0, 0x03, 0x80}) << true << 30 << QStringList{slice(MaskOn, 30)}
            << QStringList{kHumid + "humid1 & 0x40 = 0 != 64"} << none;
    }

    void summaryV03()
    {
        QFETCH(int, version);
        QFETCH(pp::Payload, payload);
        LogCapture log;
        auto c = pp::chunk(3, version, payload);
        c->duration = -1;
        compareOutcome(*c, c->ParseSummaryF3V03(), log);
    }

    void summaryV03WrongFamily()
    {
        LogCapture log;
        auto c = pp::chunk(3, 6, pp::Payload().bytes(settingsRecord(3)));
        c->duration = -1;
        QVERIFY(!c->ParseSummaryF3V03());
        QCOMPARE(c->duration, -1);
        QVERIFY(c->events().empty());
        QCOMPARE(log.texts(QtWarningMsg), QStringList{"ParseSummaryF3V03 called with family 3 familyVersion 6"});
    }

    void settingsV03_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<Changes>("changes");
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QStringList>("notes");
        const QStringList none;
        QTest::newRow("S/T AVAPS") << 3 << Changes{{3, 2}, {8, 200}, {14, 50}, {15, 10}, {16, 20}}
                                   << QStringList{set(PRS1_SETTING_CPAP_MODE, PRS1_MODE_ST_AVAPS),
                                                  set(PRS1_SETTING_FLEX_MODE, 4),
                                                  set(PRS1_SETTING_EPAP, 50),
                                                  set(PRS1_SETTING_IPAP_MIN, 120),
                                                  set(PRS1_SETTING_IPAP_MAX, 200),
                                                  set(PRS1_SETTING_PS_MIN, 70),
                                                  set(PRS1_SETTING_PS_MAX, 150),
                                                  set(PRS1_SETTING_RISE_TIME, 3),
                                                  set(PRS1_SETTING_RISE_TIME_LOCK, 0),
                                                  set(PRS1_SETTING_TIDAL_VOLUME, 500),
                                                  set(PRS1_SETTING_BACKUP_BREATH_MODE, 2),
                                                  set(PRS1_SETTING_BACKUP_BREATH_RATE, 10),
                                                  set(PRS1_SETTING_BACKUP_TIMED_INSPIRATION, 20)}
                + humidifierV3() + tailV3()
                                   << none;
        QTest::newRow("PC AVAPS") << 3 << Changes{{2, 4}, {3, 2}, {8, 200}, {14, 24}, {15, 0}, {16, 30}}
                                  << QStringList{set(PRS1_SETTING_CPAP_MODE, PRS1_MODE_PC_AVAPS),
                                                 set(PRS1_SETTING_FLEX_MODE, 4),
                                                 set(PRS1_SETTING_EPAP, 50),
                                                 set(PRS1_SETTING_IPAP_MIN, 120),
                                                 set(PRS1_SETTING_IPAP_MAX, 200),
                                                 set(PRS1_SETTING_PS_MIN, 70),
                                                 set(PRS1_SETTING_PS_MAX, 150),
                                                 set(PRS1_SETTING_RISE_TIME, 3),
                                                 set(PRS1_SETTING_RISE_TIME_LOCK, 0),
                                                 set(PRS1_SETTING_TIDAL_VOLUME, 240),
                                                 set(PRS1_SETTING_BACKUP_BREATH_MODE, 2),
                                                 set(PRS1_SETTING_BACKUP_BREATH_RATE, 0),
                                                 set(PRS1_SETTING_BACKUP_TIMED_INSPIRATION, 30)}
                + humidifierV3() + tailV3()
                                  << none;
        QTest::newRow("CPAP") << 0 << Changes{{2, 0}, {6, 0}, {10, 0}, {14, 0}, {15, 0}, {16, 0}}
                              << QStringList{set(PRS1_SETTING_CPAP_MODE, PRS1_MODE_CPAP),
                                             set(PRS1_SETTING_FLEX_MODE, 0), set(PRS1_SETTING_PRESSURE, 50)}
                + humidifierV3()
                              << none;
        QTest::newRow("S with Bi-Flex") << 3 << Changes{{2, 1}, {3, 1}, {10, 3}, {12, 3}, {13, 1}, {15, 0}, {16, 0}}
                                        << QStringList{set(PRS1_SETTING_CPAP_MODE, PRS1_MODE_S),
                                                       set(PRS1_SETTING_FLEX_MODE, 5),
                                                       set(PRS1_SETTING_EPAP, 50),
                                                       set(PRS1_SETTING_IPAP, 120),
                                                       set(PRS1_SETTING_PS, 70),
                                                       set(PRS1_SETTING_FLEX_LEVEL, 3),
                                                       set(PRS1_SETTING_FLEX_LOCK, 1)}
                + humidifierV3() + tailV3()
                                        << none;
        QTest::newRow("v0 S expects backup 10") << 0 << Changes{{2, 1}, {15, 10}, {16, 10}}
                                                << QStringList{set(PRS1_SETTING_CPAP_MODE, PRS1_MODE_S),
                                                               set(PRS1_SETTING_FLEX_MODE, 4),
                                                               set(PRS1_SETTING_EPAP, 50),
                                                               set(PRS1_SETTING_IPAP, 120),
                                                               set(PRS1_SETTING_PS, 70),
                                                               set(PRS1_SETTING_RISE_TIME, 3),
                                                               set(PRS1_SETTING_RISE_TIME_LOCK, 0)}
                + humidifierV3() << none;
        QTest::newRow("ramp and negative support") << 3 << Changes{{4, 130}, {18, 20}, {19, 40}}
                                                   << QStringList{set(PRS1_SETTING_CPAP_MODE, PRS1_MODE_ST),
                                                                  set(PRS1_SETTING_FLEX_MODE, 4),
                                                                  set(PRS1_SETTING_EPAP, 130),
                                                                  set(PRS1_SETTING_IPAP, 120),
                                                                  set(PRS1_SETTING_PS, -10),
                                                                  set(PRS1_SETTING_RISE_TIME, 3),
                                                                  set(PRS1_SETTING_RISE_TIME_LOCK, 0),
                                                                  set(PRS1_SETTING_BACKUP_BREATH_MODE, 2),
                                                                  set(PRS1_SETTING_BACKUP_BREATH_RATE, 12),
                                                                  set(PRS1_SETTING_BACKUP_TIMED_INSPIRATION, 15),
                                                                  set(PRS1_SETTING_RAMP_TIME, 20),
                                                                  set(PRS1_SETTING_RAMP_PRESSURE, 40)}
                + humidifierV3() + tailV3() << none;
        QTest::newRow("no ramp time") << 3 << Changes{{19, 40}} << settingsST(3) << none;
        QTest::newRow("unknown mode") << 3 << Changes{{2, 3}, {14, 0}}
                                      << QStringList{set(PRS1_SETTING_CPAP_MODE, -1), set(PRS1_SETTING_FLEX_MODE, -1)}
                + humidifierV3() + tailV3()
                                      << QStringList{kSettings03 + "data[2] = 3 != known device mode",
                                                     kSettings03 + "cpapmode = -1 != CPAP, S, or S/T",
                                                     kSettings03 + "cpapmode = -1 != expected mode",
                                                     kSettings03 + "cpapmode = -1 != CPAP, S, S/T, or PC"};
        QTest::newRow("v0 S/T with Bi-Flex")
            << 0 << Changes{{3, 1}, {10, 2}, {12, 3}}
            << QStringList{set(PRS1_SETTING_CPAP_MODE, PRS1_MODE_ST),
                           set(PRS1_SETTING_FLEX_MODE, 5),
                           set(PRS1_SETTING_EPAP, 50),
                           set(PRS1_SETTING_IPAP, 120),
                           set(PRS1_SETTING_PS, 70),
                           set(PRS1_SETTING_FLEX_LEVEL, 3),
                           set(PRS1_SETTING_FLEX_LOCK, 0),
                           set(PRS1_SETTING_BACKUP_BREATH_MODE, 2),
                           set(PRS1_SETTING_BACKUP_BREATH_RATE, 12),
                           set(PRS1_SETTING_BACKUP_TIMED_INSPIRATION, 15)}
                + humidifierV3()
            << QStringList{kSettings03 + "cpapmode = 8 != 7", kSettings03 + "flexmode = 5 != 4",
                           kSettings03 + "data[0x0a] = 2 != 3"};
        QTest::newRow("v3 tail values") << 3 << Changes{{23, 0x20}, {24, 0x85}, {26, 1}}
                                        << settingsST(3).mid(0, 13) + tailV3(0, 1, 5)
                                        << QStringList{kSettings03 + "data[0x17] = 32 != 0x10 or 0x90",
                                                       kSettings03 + "data[0x18] & 0x7f = 5 != 22 or 15",
                                                       kSettings03 + "data[pos+1] = 1 != 0"};
        QTest::newRow("v0 tail values") << 0 << Changes{{22, 5}, {23, 15}, {24, 3}} << settingsST(0)
                                        << QStringList{kSettings03 + "data[pos] = 5 != 10 or 30",
                                                       kSettings03 + "data[pos+2] = 3 != 0 or 17"};
        QTest::newRow("S/T backup out of range")
            << 3 << Changes{{15, 19}, {16, 9}, {17, 1}, {20, 1}}
            << settingsST(3).mid(0, 8)
                + QStringList{set(PRS1_SETTING_BACKUP_BREATH_RATE, 19), set(PRS1_SETTING_BACKUP_TIMED_INSPIRATION, 9)}
                + humidifierV3() + tailV3()
            << QStringList{kSettings03 + "breath_rate = 19 != 8-18", kSettings03 + "timed_inspiration = 9 != 10-20",
                           kSettings03 + "data[0x11] = 1 != 0", kSettings03 + "data[0x14] = 1 != 0"};
    }

    // The settings decoder on the record's own bytes, as the summary walk hands them over.
    void settingsV03()
    {
        QFETCH(int, version);
        QFETCH(Changes, changes);
        QFETCH(QStringList, settings);
        QFETCH(QStringList, notes);
        LogCapture log;
        auto c = pp::chunk(3, version, pp::Payload().bytes(settingsRecord(version, changes)));
        QVERIFY(c->ParseSummaryF3V03());
        QCOMPARE(texts(*c), settings);
        QCOMPARE(prs1text::notes(log), notes);
    }

    // Pressures at gain 0.1 in the pressure unit, the timed inspiration at 0.1 without unit.
    void settingsV03Gains()
    {
        auto c = pp::chunk(3, 3, pp::Payload().bytes(settingsRecord(3)));
        QVERIFY(c->ParseSummaryF3V03());
        const auto &events = c->events();
        QCOMPARE(events[2]->m_gain, 0.1f);
        QCOMPARE(events[2]->m_unit, 1);
        QCOMPARE(events[9]->m_gain, 0.1f);
        QCOMPARE(events[9]->m_unit, 0);
        QCOMPARE(events[0]->m_gain, 1.0f);
    }

    void humidifierF3V3_data()
    {
        QTest::addColumn<int>("humid1");
        QTest::addColumn<int>("humid2");
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QStringList>("notes");
        QTest::newRow("disconnected") << 0x43 << 0x20 << QStringList{set(PRS1_SETTING_HUMID_STATUS, 0)}
                                      << QStringList();
        QTest::newRow("heated tube and fixed")
            << 0x43 << 0x93
            << QStringList{set(PRS1_SETTING_HUMID_STATUS, 1), set(PRS1_SETTING_HUMID_MODE, 2),
                           set(PRS1_SETTING_HEATED_TUBE_TEMP, 3), set(PRS1_SETTING_HUMID_LEVEL, 2)}
            << QStringList();
        QTest::newRow("adaptive") << 0x62 << 0x08 << humidifierV3(2).replaceInStrings("28=0", "28=1") << QStringList();
        QTest::newRow("no mode bit") << 0x43 << 0x00 << humidifierV3() << QStringList{kHumid + "humidclassic = 0 != 1"};
        QTest::newRow("heated and adaptive")
            << 0x43 << 0x1C
            << QStringList{set(PRS1_SETTING_HUMID_STATUS, 1), set(PRS1_SETTING_HUMID_MODE, 2),
                           set(PRS1_SETTING_HEATED_TUBE_TEMP, 4), set(PRS1_SETTING_HUMID_LEVEL, 2)}
            << QStringList{kHumid + "humid2 = 28 != one bit set"};
        QTest::newRow("fixed and adaptive") << 0x43 << 0x88 << humidifierV3().replaceInStrings("28=0", "28=1")
                                            << QStringList{kHumid + "humid2 = 136 != fixed or adaptive"};
        QTest::newRow("fixed at level 1")
            << 0x41 << 0x80 << humidifierV3(1) << QStringList{kHumid + "humidlevel = 1 != != 1"};
        QTest::newRow("tube temperature 2, tube level 4")
            << 0x86 << 0x52 << QStringList{set(PRS1_SETTING_HUMID_STATUS, 0)}
            << QStringList{kHumid + "humidlevel = 6 != <= 5",
                           kHumid + "humid1 & 0x40 = 0 != 64",
                           kHumid + "humid1 & 0x98 = 128 != 0",
                           kHumid + "tubehumidlevel & 4 = 4 != 0",
                           kHumid + "humid2 & 0x60 = 64 != 0x20 or 0x60",
                           kHumid + "tubehumidlevel = 4 != 2 or 3",
                           kHumid + "tubetemp = 2 != != 2"};
    }

    void humidifierF3V3()
    {
        QFETCH(int, humid1);
        QFETCH(int, humid2);
        QFETCH(QStringList, settings);
        QFETCH(QStringList, notes);
        for (bool add : {true, false}) {
            LogCapture log;
            auto c = pp::chunk(3, 3, QByteArray());
            c->ParseHumidifierSettingF3V3(quint8(humid1), quint8(humid2), add);
            QCOMPARE(texts(*c), add ? settings : QStringList());
            QCOMPARE(prs1text::notes(log), notes);
        }
    }

    void summaryV6_data()
    {
        QTest::addColumn<pp::Payload>("payload");
        addOutcomeColumns();
        const QStringList none;
        QTest::newRow("46 bytes") << pp::Payload().bytes(QByteArray(46, '\0')).size(0, 1) << false << -1 << none << none
                                  << QStringList{"100 summary data too short: 46"};
        QTest::newRow("47 bytes") << pp::Payload().record(0, {0}).record(6, pp::padded({}, 44)).timed(5, 9) << true << 9
                                  << QStringList{slice(MaskOff, 9)}
                                  << QStringList{kSummary6 + "chunk_size = 50 != >= 58"} << none;
        QTest::newRow("slices") << summaryV6Payload().timed(4, 100, {0x8C, 0}).timed(5, 50).timedSized(3, 25, 7) << true
                                << 175 << QStringList{slice(MaskOn, 100), slice(MaskOff, 150), slice(EquipmentOff, 175)}
                                << none << none;
        QTest::newRow("0x0C and 0x06") << summaryV6Payload().timed(12, 40, {0x8C, 0}).record(6, {9}).timed(5, 1) << true
                                       << 41 << QStringList{slice(MaskOff, 41)} << none << none;
        QTest::newRow("apnea alarm 3")
            << summaryV6Payload(pp::settingsF3V6(), false).record(2, {0, 1, 3, 1, 1, 1, 2, 1, 0}) << true << 0
            << QStringList{set(PRS1_SETTING_APNEA_ALARM, 30)} << QStringList{kSummary6 + "data[pos+2] = 3 != 1 or 2"}
            << none;
        QTest::newRow("alarm record values")
            << summaryV6Payload(pp::settingsF3V6(), false).record(2, {1, 0, 0, 0, 0, 2, 0, 0, 1, 0, 0}) << true << 0
            << QStringList{set(PRS1_SETTING_APNEA_ALARM, 0)}.mid(1)
            << QStringList{kSummary6 + "data[pos] = 1 != 0",
                           kSummary6 + "data[pos+1] = 0 != 1",
                           kSummary6 + "data[pos+3] = 0 != 1",
                           kSummary6 + "data[pos+4] = 0 != 1",
                           kSummary6 + "data[pos+5] = 2 != 0 or 1",
                           kSummary6 + "data[pos+6] = 0 != 2",
                           kSummary6 + "data[pos+7] = 0 != 1",
                           kSummary6 + "data[pos+8] = 1 != 0",
                           kSummary6 + "data[pos+9] = 0 != 3",
                           kSummary6 + "data[pos+10] = 0 != 1",
                           kSummary6 + "size = 11 != 12"}
            << none;
        QTest::newRow("short settings still parsed")
            << pp::Payload().record(0, {0}).record(1, pp::entry(0x2C, {10}).repeated(4)).record(6, pp::padded({}, 44))
            << true << 0 << QStringList{set(PRS1_SETTING_RAMP_TIME, 10)} << QStringList{kSummary6 + "size = 12 != 37"}
            << QStringList{"100 slice 1 too small 12 < 37"};
        QTest::newRow("short equipment-off record")
            << summaryV6Payload().timed(5, 8).timedSized(3, 25, 6) << false << 8 << QStringList{slice(MaskOff, 8)}
            << QStringList{kSummary6 + "size = 6 != 7"} << QStringList{"100 slice 3 too small 6 < 7"};
        QTest::newRow("missing hblock entry")
            << summaryV6Payload().timed(5, 8).bytes({4, 1, 0, 0, 0}) << false << 8 << QStringList{slice(MaskOff, 8)}
            << none << QStringList{"100 missing hblock entry for 4"};
        QTest::newRow("failing settings")
            << summaryV6Payload(pp::settingsF3V6() + pp::entry(0x2C, {10}).left(2)).timed(5, 8) << false << 0 << none
            << none << QStringList{"100 setting 44 @ 53 longer than remaining slice"};
        QTest::newRow("unknown codes and record 0x0A")
            << summaryV6Payload()
                   .record(9, {0})
                   .record(0x0B, {1, 2})
                   .record(10, pp::padded({0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}, 24))
                   .timed(5, 3)
            << true << 3 << QStringList{slice(MaskOff, 3)}
            << QStringList{kSummary6 + "code = 9 != known slice code", kSummary6 + "code = 11 != known slice code",
                           kSummary6 + "data[pos+1] = 1 != 0", kSummary6 + "data[pos+0x10] = 2 != 0"}
            << none;
    }

    void summaryV6()
    {
        QFETCH(pp::Payload, payload);
        LogCapture log;
        auto c = pp::chunk(3, 6, payload);
        c->duration = -1;
        compareOutcome(*c, c->ParseSummaryF3V6(), log, Compare::EventsTail);
    }

    void summaryV6WrongFamily()
    {
        LogCapture log;
        auto c = pp::chunk(3, 3, pp::nightSummary(3, 100));
        c->duration = -1;
        QVERIFY(!c->ParseSummaryF3V6());
        QCOMPARE(c->duration, -1);
        QVERIFY(c->events().empty());
        QCOMPARE(log.texts(QtWarningMsg), QStringList{"ParseSummaryF3V6 called with family 3 familyVersion 3"});
    }

    void settingsV6_data()
    {
        QTest::addColumn<QByteArray>("block");
        addOutcomeColumns(false);
        const QStringList none;
        const auto e = pp::entry;
        QTest::newRow("empty") << QByteArray() << true << none << none << none;
        QTest::newRow("one byte") << QByteArray(1, '\x2c') << true << none << none << none;
        QTest::newRow("builder's block") << pp::settingsF3V6() << true
                                         << QStringList{set(PRS1_SETTING_CPAP_MODE, PRS1_MODE_ST),
                                                        set(PRS1_SETTING_FLEX_MODE, 4),
                                                        set(PRS1_SETTING_EPAP, 40),
                                                        set(PRS1_SETTING_IPAP, 80),
                                                        set(PRS1_SETTING_PS, 40),
                                                        set(PRS1_SETTING_BACKUP_BREATH_MODE, 2),
                                                        set(PRS1_SETTING_BACKUP_BREATH_RATE, 12),
                                                        set(PRS1_SETTING_BACKUP_TIMED_INSPIRATION, 15),
                                                        set(PRS1_SETTING_RAMP_TIME, 0),
                                                        set(PRS1_SETTING_RAMP_PRESSURE, 40),
                                                        set(PRS1_SETTING_RISE_TIME, 3),
                                                        set(PRS1_SETTING_RISE_TIME_LOCK, 0),
                                                        set(PRS1_SETTING_HUMID_STATUS, 1),
                                                        set(PRS1_SETTING_HUMID_MODE, 0),
                                                        set(PRS1_SETTING_HUMID_LEVEL, 3),
                                                        set(PRS1_SETTING_MASK_RESIST_LOCK, 0),
                                                        set(PRS1_SETTING_MASK_RESIST_SETTING, 2),
                                                        set(PRS1_SETTING_TUBING_LOCK, 0),
                                                        set(PRS1_SETTING_HOSE_DIAMETER, 15),
                                                        set(PRS1_SETTING_SHOW_AHI, 1)}
                                         << none << none;
        QTest::newRow("S/T AVAPS") << e(0, {2}) + e(1, {2}) + e(4, {40}) + e(8, {80}) + e(9, {120}) + e(0x19, {50})
                                   << true
                                   << QStringList{set(PRS1_SETTING_CPAP_MODE, PRS1_MODE_ST_AVAPS),
                                                  set(PRS1_SETTING_FLEX_MODE, 4),
                                                  set(PRS1_SETTING_EPAP, 40),
                                                  set(PRS1_SETTING_IPAP_MIN, 80),
                                                  set(PRS1_SETTING_PS_MIN, 40),
                                                  set(PRS1_SETTING_IPAP_MAX, 120),
                                                  set(PRS1_SETTING_PS_MAX, 80),
                                                  set(PRS1_SETTING_TIDAL_VOLUME, 500)}
                                   << none << none;
        QTest::newRow("flex before mode")
            << e(1, {0}) << true << QStringList{set(PRS1_SETTING_CPAP_MODE, -1), set(PRS1_SETTING_FLEX_MODE, -1)}
            << QStringList{kSettings6 + "cpapmode = -1 != CPAP, S, or S/T"} << none;
        QTest::newRow("S without EPAP") << e(0, {1}) + e(7, {80}) << true
                                        << QStringList{set(PRS1_SETTING_IPAP, 80), set(PRS1_SETTING_PS, 80)}
                                        << QStringList{kSettings6 + "fixed_epap = 0 != >0"} << none;
        QTest::newRow("AVAPS maximum without minimum")
            << e(0, {4}) + e(1, {2}) + e(4, {40}) + e(9, {120}) << true
            << QStringList{set(PRS1_SETTING_CPAP_MODE, PRS1_MODE_PC_AVAPS), set(PRS1_SETTING_FLEX_MODE, 4),
                           set(PRS1_SETTING_EPAP, 40), set(PRS1_SETTING_IPAP_MAX, 120), set(PRS1_SETTING_PS_MAX, 80)}
            << QStringList{kSettings6 + "min_ipap = 0 != >0"} << none;
        QTest::newRow("pressures in the wrong mode")
            << e(0, {0}) + e(4, {40}) + e(8, {80}) + e(0, {1}) + e(3, {50}) << true
            << QStringList{set(PRS1_SETTING_EPAP, 40), set(PRS1_SETTING_IPAP_MIN, 80), set(PRS1_SETTING_PS_MIN, 40),
                           set(PRS1_SETTING_PRESSURE, 50)}
            << QStringList{kSettings6 + "cpapmode = 1 != !cpap",
                           kSettings6 + "cpapmode = 1 != PRS1_MODE_ST_AVAPS or PRS1_MODE_PC_AVAPS",
                           kSettings6 + "pos = 11 != 2", kSettings6 + "cpapmode = 7 != 1"}
            << none;
        QTest::newRow("entry of length 0")
            << e(0x2C, {10}) + e(0x2C, {}) << false << QStringList{set(PRS1_SETTING_RAMP_TIME, 10)} << none
            << QStringList{"100 setting 44 too small 0 < 1"};
        QTest::newRow("humidifier of length 1")
            << e(0x35, {1}) << false << none << none << QStringList{"100 setting 53 too small 1 < 2"};
        QTest::newRow("humidifier of length 3")
            << e(0x35, {0x8C, 0, 9}) << true << humidifierV3() << QStringList{kSettings6 + "len = 3 != 2"} << none;
        QTest::newRow("ramp times") << e(0x2C, {3}) + e(0x2C, {0}) << true
                                    << QStringList{set(PRS1_SETTING_RAMP_TIME, 3), set(PRS1_SETTING_RAMP_TIME, 0)}
                                    << QStringList{kSettings6 + "data[pos] = 3 != 5-45"} << none;
        QTest::newRow("lock 0x81") << e(0x36, {0x81}) << true << QStringList{set(PRS1_SETTING_MASK_RESIST_LOCK, 1)}
                                   << QStringList{kSettings6 + "data[pos] = 129 != 0 or 0x80"} << none;
        QTest::newRow("unknown code") << e(0x50, {7, 8}) + e(0x39, {0x80}) << true
                                      << QStringList{"raw 07 08", set(PRS1_SETTING_TUBING_LOCK, 1)}
                                      << QStringList{kSettings6 + "code = 80 != known setting"} << none;
        QTest::newRow("mode 3 keeps the mode")
            << e(0, {1}) + e(0, {3}) + e(1, {1}) << true
            << QStringList{set(PRS1_SETTING_CPAP_MODE, PRS1_MODE_S), set(PRS1_SETTING_FLEX_MODE, 5)}
            << QStringList{kSettings6 + "pos = 5 != 2", kSettings6 + "data[pos] = 3 != known device mode"} << none;
        QTest::newRow("Bi-Flex level and lock")
            << e(0, {1}) + e(1, {1}) + e(0x2E, {3}) + e(0x2F, {0x80}) << true
            << QStringList{set(PRS1_SETTING_CPAP_MODE, PRS1_MODE_S), set(PRS1_SETTING_FLEX_MODE, 5),
                           set(PRS1_SETTING_FLEX_LEVEL, 3), set(PRS1_SETTING_FLEX_LOCK, 1)}
            << none << none;
        QTest::newRow("rise time without flex mode") << e(0x2E, {3}) + e(0x2F, {0}) << true << none
                                                     << QStringList{kSettings6 + "flexmode = -1 != BiFlex or RiseTime",
                                                                    kSettings6 + "flexmode = -1 != BiFlex or RiseTime"}
                                                     << none;
        QTest::newRow("backup breath")
            << e(0, {1}) + e(0x1E, {0, 1, 2}) + e(0x1E, {1, 0, 0}) + e(0x1E, {2, 16, 7}) << true
            << QStringList{set(PRS1_SETTING_BACKUP_BREATH_MODE, 0), set(PRS1_SETTING_BACKUP_BREATH_MODE, 2),
                           set(PRS1_SETTING_BACKUP_BREATH_RATE, 16), set(PRS1_SETTING_BACKUP_TIMED_INSPIRATION, 7)}
            << QStringList{kSettings6 + "cpapmode = 7 != S/T or PC", kSettings6 + "data[pos+1] = 1 != 0",
                           kSettings6 + "data[pos+2] = 2 != 0",      kSettings6 + "cpapmode = 7 != S/T or PC",
                           kSettings6 + "data[pos] = 1 != 0 or 2",   kSettings6 + "cpapmode = 7 != S/T or PC",
                           kSettings6 + "breath_rate = 16 != 9-15",  kSettings6 + "timed_inspiration = 7 != 8-20"}
            << none;
        QTest::newRow("resistance and tubing values")
            << e(0x38, {6}) + e(0x3B, {3}) + e(0x02, {1}) << true
            << QStringList{set(PRS1_SETTING_MASK_RESIST_SETTING, 6), set(PRS1_SETTING_HOSE_DIAMETER, 12)}
            << QStringList{kSettings6 + "data[pos] = 6 != 1-5", kSettings6 + "data[pos] = 3 != 2 or 1",
                           kSettings6 + "data[pos] = 1 != 0"}
            << none;
    }

    void settingsV6()
    {
        QFETCH(QByteArray, block);
        LogCapture log;
        auto c = pp::chunk(3, 6, QByteArray());
        const QByteArray copy(block.constData(), block.size());
        compareOutcome(*c, c->ParseSettingsF3V6(reinterpret_cast<const unsigned char *>(copy.constData()), copy.size()),
                       log, Compare::AllEvents, false);
    }
};

QUILM_TEST_GUILESS_MAIN(TestPrs1SummaryF3)
#include "tst_prs1SummaryF3.moc"
