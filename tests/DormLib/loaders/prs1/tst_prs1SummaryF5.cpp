#include "DormLib/loaders/prs1/prs1Chunk.h"

#include "support/logCapture.h"
#include "support/prs1/prs1EventText.h"
#include "support/prs1/prs1Payload.h"
#include "support/testMain.h"

#include <QtTest>

Q_DECLARE_METATYPE(prs1payload::Payload)

using namespace prs1text;
namespace pp = prs1payload;

using Changes = QList<QPair<int, int>>;

namespace {

const QString kNoteV012 = QStringLiteral("ParseSummaryF5V012: ");
const QString kSettingsV012 = QStringLiteral("ParseSettingsF5V012: ");
const QString kFlex = QStringLiteral("ParseFlexSettingF5V012: ");
const QString kNoteV3 = QStringLiteral("ParseSummaryF5V3: ");
const QString kSettingsV3 = QStringLiteral("ParseSettingsF5V3: ");

// The settings of pp::settingsF5V012(1).
QStringList settingsV1()
{
    return {set(PRS1_SETTING_CPAP_MODE, 6),
            set(PRS1_SETTING_EPAP_MIN, 50),
            set(PRS1_SETTING_EPAP_MAX, 100),
            set(PRS1_SETTING_IPAP_MIN, 80),
            set(PRS1_SETTING_IPAP_MAX, 150),
            set(PRS1_SETTING_PS_MIN, 30),
            set(PRS1_SETTING_PS_MAX, 100),
            set(PRS1_SETTING_BACKUP_BREATH_MODE, 1),
            set(PRS1_SETTING_FLEX_MODE, 5),
            set(PRS1_SETTING_FLEX_LEVEL, 2),
            set(PRS1_SETTING_HUMID_STATUS, 1),
            set(PRS1_SETTING_HUMID_MODE, 0),
            set(PRS1_SETTING_HUMID_LEVEL, 3),
            set(PRS1_SETTING_MASK_RESIST_LOCK, 0),
            set(PRS1_SETTING_MASK_RESIST_SETTING, 0),
            set(PRS1_SETTING_HOSE_DIAMETER, 15),
            set(PRS1_SETTING_TUBING_LOCK, 0),
            set(PRS1_SETTING_AUTO_ON, 0),
            set(PRS1_SETTING_SHOW_AHI, 1)};
}

QByteArray withBytes(QByteArray data, const Changes &changes)
{
    for (const auto &change : changes)
        data[change.first] = char(quint8(change.second));
    return data;
}

// The builder's settings with entries that change nothing, to make a summary of 75 bytes.
QByteArray longSettingsV3()
{
    return pp::settingsF5V3() + pp::entry(0x01, {0}).repeated(6);
}

// A version-3 summary around a settings slice: opening slice, settings, then rest.
pp::Payload summaryV3(const QByteArray &settings = longSettingsV3())
{
    pp::Payload p;
    p.record(0, {0}).record(1, settings);
    return p;
}

} // namespace

class TestPrs1SummaryF5 : public QObject
{
    Q_OBJECT

private slots:
    // Settings first, then the slices at the sum of the deltas; duration is the last sum.
    void summaryV012MainPath()
    {
        LogCapture log;
        auto c = pp::chunk(5, 1,
                           pp::Payload()
                               .bytes(pp::settingsF5V012(1))
                               .timedSized(1, 10, 7)
                               .timedSized(2, 20, 5)
                               .timedSized(3, 3600, 32)
                               .timed(7, 5));
        QVERIFY(c->ParseSummaryF5V012());
        const QStringList slices{slice(EquipmentOff, 10), slice(MaskOn, 30), slice(MaskOff, 3630)};
        QCOMPARE(texts(*c), settingsV1() + slices);
        QCOMPARE(c->duration, 3635);
        QVERIFY(log.problems().isEmpty());
    }

    // A settings record after another record is reported and decoded where it stands.
    void summaryV012SettingsNotFirst()
    {
        LogCapture log;
        auto c = pp::chunk(5, 1, pp::Payload().timed(7, 5).bytes(pp::settingsF5V012(1)));
        QVERIFY(c->ParseSummaryF5V012());
        QCOMPARE(settings(*c), settingsV1());
        QCOMPARE(notes(log), QStringList{kNoteV012 + "pos = 4 != 1"});
        QCOMPARE(c->duration, 5);
    }

    void summaryV012Walk_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<quint32>("session");
        QTest::addColumn<pp::Payload>("payload");
        addOutcomeColumns();
        const QStringList none;
        QTest::newRow("empty") << 1 << 100u << pp::Payload() << true << 0 << none << none << none;
        QTest::newRow("code 9 in version 0")
            << 0 << 100u << pp::Payload().timed(8, 7).bytes({9, 1, 0, 0, 0}) << false << 7 << none
            << QStringList{kNoteV012 + "code = 9 != known slice code"} << none;
        QTest::newRow("code 9 in version 2")
            << 2 << 100u << pp::Payload().timed(9, 7, {0x83, 0}) << true << 7 << none << none << none;
        QTest::newRow("code 4") << 2 << 100u << pp::Payload().timedSized(2, 40, 5).bytes({4}) << false << 40
                                << QStringList{slice(MaskOn, 40)}
                                << QStringList{kNoteV012 + "code = 4 != known slice code"} << none;
        QTest::newRow("code 10 in version 1") << 1 << 100u << pp::Payload().bytes({10, 0, 0}) << false << 0 << none
                                              << QStringList{kNoteV012 + "code = 10 != known slice code"} << none;
        QTest::newRow("record 5 alone") << 0 << 100u << pp::Payload().bytes({5, 1, 2, 3, 4}) << true << 0 << none
                                        << none << none;
        QTest::newRow("record 5 in a longer chunk")
            << 0 << 100u << pp::Payload().bytes({5, 1, 2, 3, 4}).timed(7, 9) << true << 9 << none
            << QStringList{kNoteV012 + "chunk_size = 8 != 5"} << none;
        QTest::newRow("record 6 alone") << 1 << 2u << pp::Payload().bytes({6}) << true << 0 << none << none << none;
        QTest::newRow("record 6 of session 1") << 1 << 1u << pp::Payload().bytes({6}) << true << 0 << none
                                               << QStringList{kNoteV012 + "this->sessionid = 1 != >1"} << none;
        QTest::newRow("record 6 not alone")
            << 1 << 0u << pp::Payload().timed(7, 3).bytes({6}) << true << 3 << none
            << QStringList{kNoteV012 + "pos = 4 != 1", kNoteV012 + "chunk_size = 4 != 1"} << none;
        QTest::newRow("record past the end")
            << 1 << 100u << pp::Payload().timedSized(2, 15, 5).bytes({3, 10, 0, 0}) << false << 15
            << QStringList{slice(MaskOn, 15)} << none << QStringList{"100 slice 3 @ 7 longer than remaining chunk"};
        QTest::newRow("version 0 humidifier byte checked")
            << 0 << 100u << pp::Payload().timed(1, 12, {0, 0x88}) << true << 12 << QStringList{slice(EquipmentOff, 12)}
            << QStringList{"ParseHumidifierSetting50Series: humid = 136 != known bits"} << none;
    }

    void summaryV012Walk()
    {
        QFETCH(int, version);
        QFETCH(quint32, session);
        QFETCH(pp::Payload, payload);
        LogCapture log;
        auto c = pp::chunk(5, version, payload, session);
        c->duration = -1;
        compareOutcome(*c, c->ParseSummaryF5V012(), log);
    }

    void summaryV012WrongFamily()
    {
        LogCapture log;
        auto c = pp::chunk(5, 3, pp::Payload().timed(7, 5));
        c->duration = -1;
        QVERIFY(!c->ParseSummaryF5V012());
        QCOMPARE(c->duration, -1);
        QCOMPARE(log.texts(QtWarningMsg), QStringList{"ParseSummaryF5V012 called with family 5 familyVersion 3"});
    }

    void settingsV012_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<Changes>("changes");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QList<int>>("absent");
        QTest::addColumn<QStringList>("notes");
        const QStringList none;
        QTest::newRow("backup auto with rate and inspiration")
            << 1 << Changes{{8, 12}, {9, 15}} << QStringList{set(PRS1_SETTING_BACKUP_BREATH_MODE, 1)}
            << QList<int>{PRS1_SETTING_BACKUP_BREATH_RATE, PRS1_SETTING_BACKUP_TIMED_INSPIRATION}
            << QStringList{kSettingsV012 + "data[pos+1] = 12 != 0", kSettingsV012 + "data[pos+2] = 15 != 0"};
        QTest::newRow("backup fixed, rate 3")
            << 1 << Changes{{7, 2}, {8, 3}, {9, 15}}
            << QStringList{set(PRS1_SETTING_BACKUP_BREATH_MODE, 2), set(PRS1_SETTING_BACKUP_BREATH_RATE, 3),
                           set(PRS1_SETTING_BACKUP_TIMED_INSPIRATION, 15)}
            << QList<int>() << QStringList{kSettingsV012 + "breath_rate = 3 != 4-29"};
        QTest::newRow("backup 3") << 0 << Changes{{7, 3}} << none
                                  << QList<int>{PRS1_SETTING_BACKUP_BREATH_MODE, PRS1_SETTING_BACKUP_BREATH_RATE}
                                  << QStringList{kSettingsV012 + "backup_mode = 3 != 0-2"};
        QTest::newRow("ramp") << 2 << Changes{{10, 20}, {11, 32}}
                              << QStringList{set(PRS1_SETTING_RAMP_TIME, 20), set(PRS1_SETTING_RAMP_PRESSURE, 32)}
                              << QList<int>() << none;
        QTest::newRow("no ramp time") << 2 << Changes{{10, 0}, {11, 32}} << none
                                      << QList<int>{PRS1_SETTING_RAMP_TIME, PRS1_SETTING_RAMP_PRESSURE} << none;
        QTest::newRow("hose 22, locks, resistance 5")
            << 0 << Changes{{14, 0x6A}, {15, 0x40}}
            << QStringList{set(PRS1_SETTING_MASK_RESIST_LOCK, 1), set(PRS1_SETTING_MASK_RESIST_SETTING, 5),
                           set(PRS1_SETTING_HOSE_DIAMETER, 22),   set(PRS1_SETTING_TUBING_LOCK, 1),
                           set(PRS1_SETTING_AUTO_ON, 1),          set(PRS1_SETTING_SHOW_AHI, 0)}
            << QList<int>() << none;
        QTest::newRow("unknown mask and flag bits")
            << 1 << Changes{{15, 0x85}, {16, 0x03}}
            << QStringList{set(PRS1_SETTING_HOSE_DIAMETER, 15), set(PRS1_SETTING_SHOW_AHI, 1)} << QList<int>()
            << QStringList{kSettingsV012 + "data[pos] & (0x80|0x04) = 132 != 0",
                           kSettingsV012 + "data[pos+1] & ~(0x40|1) = 2 != 0"};
        QTest::newRow("alarms that pass") << 0 << Changes{{16, 3}, {17, 99}, {18, 2}} << none << QList<int>() << none;
        QTest::newRow("alarms 20 and 1") << 1 << Changes{{17, 1}, {18, 20}, {19, 1}} << none << QList<int>() << none;
        QTest::newRow("alarms out of range")
            << 1 << Changes{{17, 2}, {18, 19}, {19, 3}} << none << QList<int>()
            << QStringList{kSettingsV012 + "apnea_alarm = 2 != 1 or 3", kSettingsV012 + "low_mv_alarm = 19 != 20-99",
                           kSettingsV012 + "disconnect_alarm = 3 != 1 or 2"};
        QTest::newRow("alarms too high") << 0 << Changes{{16, 4}, {17, 100}} << none << QList<int>()
                                         << QStringList{kSettingsV012 + "apnea_alarm = 4 != 1 or 3",
                                                        kSettingsV012 + "low_mv_alarm = 100 != 20-99"};
    }

    // Each value lands in its setting; values out of range are reported and still decoded.
    void settingsV012()
    {
        QFETCH(int, version);
        QFETCH(Changes, changes);
        QFETCH(QStringList, present);
        QFETCH(QList<int>, absent);
        QFETCH(QStringList, notes);
        LogCapture log;
        const QByteArray record = withBytes(pp::settingsF5V012(version), changes);
        auto c = pp::chunk(5, version, record);
        QVERIFY(c->ParseSettingsF5V012(reinterpret_cast<const unsigned char *>(record.constData())));
        const QStringList all = settings(*c);
        for (const QString &s : present)
            QVERIFY2(all.contains(s), qPrintable(s + " in " + all.join(", ")));
        for (int type : absent)
            for (const auto &event : c->events())
                QVERIFY(static_cast<const PRS1ParsedSettingEvent &>(*event).m_setting != type);
        QCOMPARE(prs1text::notes(log), notes);
    }

    void pressureGains_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<float>("gain");
        QTest::newRow("version 0") << 0 << 0.1f;
        QTest::newRow("version 1") << 1 << 0.1f;
        QTest::newRow("version 2") << 2 << 0.125f;
    }

    // The pressure settings carry the version's gain and the pressure unit; the IPAP minimum adds
    // the raw bytes.
    void pressureGains()
    {
        QFETCH(int, version);
        QFETCH(float, gain);
        const QByteArray record = withBytes(pp::settingsF5V012(version), {{3, 40}, {5, 20}, {10, 5}});
        auto c = pp::chunk(5, version, record);
        c->ParseSettingsF5V012(reinterpret_cast<const unsigned char *>(record.constData()));
        QMap<int, const PRS1ParsedEvent *> byType;
        for (const auto &event : c->events())
            byType.insert(static_cast<const PRS1ParsedSettingEvent &>(*event).m_setting, event.get());
        for (int type : {PRS1_SETTING_EPAP_MIN, PRS1_SETTING_EPAP_MAX, PRS1_SETTING_IPAP_MIN, PRS1_SETTING_IPAP_MAX,
                         PRS1_SETTING_PS_MIN, PRS1_SETTING_PS_MAX, PRS1_SETTING_RAMP_PRESSURE}) {
            QCOMPARE(byType.value(type)->m_gain, gain);
            QCOMPARE(byType.value(type)->m_unit, 1);
        }
        QCOMPARE(byType.value(PRS1_SETTING_EPAP_MIN)->m_value * gain, 40 * gain);
        QCOMPARE(byType.value(PRS1_SETTING_IPAP_MIN)->m_value, 60);
        QCOMPARE(byType.value(PRS1_SETTING_PS_MIN)->m_value, 20);
        QCOMPARE(byType.value(PRS1_SETTING_CPAP_MODE)->m_unit, 0);
    }

    void flexV012_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("flex");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("notes");
        const auto riseTime = [](int level, int lock) {
            return QStringList{set(PRS1_SETTING_FLEX_MODE, 4), set(PRS1_SETTING_RISE_TIME, level),
                               set(PRS1_SETTING_RISE_TIME_LOCK, lock)};
        };
        const auto biFlex = [](int level) {
            return QStringList{set(PRS1_SETTING_FLEX_MODE, 5), set(PRS1_SETTING_FLEX_LEVEL, level)};
        };
        QTest::newRow("v0 rise time") << 0 << 0x8A << riseTime(2, 0) << QStringList{kFlex + "risetime = 1 != 0"};
        QTest::newRow("v0 bi-flex 3") << 0 << 0x83 << biFlex(3) << QStringList();
        QTest::newRow("v0 nothing") << 0 << 0x00 << biFlex(0)
                                    << QStringList{kFlex + "valid = 0 != 1", kFlex + "flexlevel = 0 != 1-3",
                                                   kFlex + "valid = 0 != 1"};
        QTest::newRow("v0 locked") << 0 << 0xC1 << biFlex(1)
                                   << QStringList{kFlex + "lock = 1 != 0", kFlex + "lock = 1 != 0"};
        QTest::newRow("v0 unknown bits") << 0 << 0x91 << biFlex(1) << QStringList{kFlex + "flex = 145 != known bits"};
        QTest::newRow("v1 0x08") << 1 << 0x08 << riseTime(2, 0) << QStringList();
        QTest::newRow("v1 0x02") << 1 << 0x02 << biFlex(2) << QStringList{kFlex + "flex = 2 != 8"};
        QTest::newRow("v1 valid rise time locked") << 1 << 0xC9 << riseTime(1, 1) << QStringList();
        QTest::newRow("v2 0x02") << 2 << 0x02 << biFlex(2) << QStringList();
        QTest::newRow("v2 0x83") << 2 << 0x83 << biFlex(3) << QStringList{kFlex + "flex = 131 != 2"};
    }

    void flexV012()
    {
        QFETCH(int, version);
        QFETCH(int, flex);
        QFETCH(QStringList, events);
        QFETCH(QStringList, notes);
        LogCapture log;
        auto c = pp::chunk(5, version, QByteArray());
        c->ParseFlexSettingF5V012(quint8(flex), PRS1_MODE_ASV);
        QCOMPARE(texts(*c), events);
        QCOMPARE(prs1text::notes(log), notes);
    }

    // Slices 0, 1, 3, 4 and 2 of a version-3 summary, with the disconnect alarm of slice 9.
    void summaryV3MainPath()
    {
        LogCapture log;
        auto c = pp::chunk(5, 3,
                           summaryV3()
                               .timed(3, 10, {0x8C, 0})
                               .timed(4, 3600)
                               .timedSized(2, 20, 9)
                               .timed(8, 100, {0x8C, 0})
                               .record(5, {1, 2, 3, 4})
                               .record(6, pp::padded({0x11, 0, 0x22}, 30))
                               .record(9, {0, 1, 4, 1, 1, 3, 2, 1, 2}));
        QVERIFY(c->ParseSummaryF5V3());
        const QStringList all = texts(*c);
        QCOMPARE(all.mid(all.size() - 4),
                 (QStringList{slice(MaskOn, 10), slice(MaskOff, 3610), slice(EquipmentOff, 3630),
                              set(PRS1_SETTING_DISCONNECT_ALARM, 60)}));
        QCOMPARE(all.first(), set(PRS1_SETTING_CPAP_MODE, PRS1_MODE_ASV));
        QCOMPARE(c->duration, 3730);
        QVERIFY(log.problems().isEmpty());
    }

    void summaryV3Walk_data()
    {
        QTest::addColumn<pp::Payload>("payload");
        addOutcomeColumns();
        const QStringList none;
        const QString tooShort = QStringLiteral("100 summary data too short:");
        QTest::newRow("62 bytes") << pp::Payload().bytes(QByteArray(62, '\0')).size(0, 1) << false << -1 << none << none
                                  << QStringList{tooShort + " 62"};
        pp::Payload shortSettings;
        shortSettings.record(0, {0})
            .record(1, pp::settingsF5V3().left(50))
            .record(5, {0, 0, 0, 0})
            .bytes({5, 0, 0, 0, 0});
        shortSettings.timed(4, 30);
        QTest::newRow("66 bytes, short settings slice")
            << shortSettings << true << 30 << QStringList{slice(MaskOff, 30)}
            << QStringList{kNoteV3 + "chunk_size = 66 != >= 75", kNoteV3 + "size = 50 != 53"}
            << QStringList{"100 slice 1 too small 50 < 53"};
        QTest::newRow("code 7 and 10 skipped")
            << summaryV3().record(7, {1, 2}).record(10, {}).timed(4, 5) << true << 5 << QStringList{slice(MaskOff, 5)}
            << QStringList{kNoteV3 + "code = 7 != known slice code", kNoteV3 + "code = 10 != known slice code"} << none;
        QTest::newRow("slice 2 of size 8")
            << summaryV3().timed(4, 5).timedSized(2, 20, 8) << false << 5 << QStringList{slice(MaskOff, 5)}
            << QStringList{kNoteV3 + "size = 8 != 9"} << QStringList{"100 slice 2 too small 8 < 9"};
        QTest::newRow("missing hblock entry")
            << summaryV3().timed(4, 5).bytes({3, 1, 0, 0, 0}) << false << 5 << QStringList{slice(MaskOff, 5)} << none
            << QStringList{"100 missing hblock entry for 3"};
        QTest::newRow("slice past the end")
            << summaryV3().timed(4, 5).bytes({3, 1, 0}).size(3, 4) << false << 5 << QStringList{slice(MaskOff, 5)}
            << none << QStringList{"100 slice 3 @ 81 longer than remaining chunk"};
        QTest::newRow("opening slice not first")
            << pp::Payload().record(1, longSettingsV3()).record(0, {0, 0}).timed(4, 5) << true << 5
            << QStringList{slice(MaskOff, 5)} << QStringList{kNoteV3 + "pos = 76 != 1", kNoteV3 + "size = 2 != 1"}
            << none;
        QTest::newRow("failing settings stop the walk")
            << summaryV3(longSettingsV3() + pp::entry(0x2c, {10}).left(2)).timed(4, 5) << false << 0 << none << none
            << QStringList{"100 setting 44 @ 76 longer than remaining slice"};
        QTest::newRow("slice 9 values")
            << summaryV3().record(9, {1, 0, 5, 0, 0, 4, 0, 0, 3}).record(6, pp::padded({0, 1, 0, 0, 0, 2}, 30)) << true
            << 0 << none << QStringList{kNoteV3 + "data[pos] = 1 != 0",        kNoteV3 + "data[pos+1] = 0 != 1",
                                        kNoteV3 + "data[pos+2] = 5 != 0 or 4", kNoteV3 + "data[pos+3] = 0 != 1",
                                        kNoteV3 + "data[pos+4] = 0 != 1",      kNoteV3 + "data[pos+5] = 4 != 0-3",
                                        kNoteV3 + "data[pos+6] = 0 != 2",      kNoteV3 + "data[pos+7] = 0 != 1",
                                        kNoteV3 + "data[pos+8] = 3 != 0-2",    kNoteV3 + "data[pos+1] = 1 != 0",
                                        kNoteV3 + "data[pos+5] = 2 != 0"}
            << none;
        QTest::newRow("disconnect alarm 1") << summaryV3().record(9, {0, 1, 0, 1, 1, 0, 2, 1, 1}) << true << 0
                                            << QStringList{set(PRS1_SETTING_DISCONNECT_ALARM, 15)} << none << none;
        QTest::newRow("disconnect alarm off, slice 9 of 10 bytes")
            << summaryV3().record(9, {0, 1, 0, 1, 1, 0, 2, 1, 0, 0}) << true << 0 << none
            << QStringList{kNoteV3 + "size = 10 != 9"} << none;
        QTest::newRow("equipment-off bytes 7 and 8")
            << summaryV3().timedSized(2, 9, 9, {0, 0, 0, 0, 0, 1, 2}) << true << 9
            << QStringList{slice(EquipmentOff, 9)}
            << QStringList{kNoteV3 + "data[pos+7] = 1 != 0", kNoteV3 + "data[pos+8] = 2 != 0"} << none;
    }

    // The tail is the last events; the settings before them are those of the builder.
    void summaryV3Walk()
    {
        QFETCH(pp::Payload, payload);
        LogCapture log;
        auto c = pp::chunk(5, 3, payload);
        c->duration = -1;
        compareOutcome(*c, c->ParseSummaryF5V3(), log, Compare::EventsTail);
    }

    void summaryV3WrongFamily()
    {
        LogCapture log;
        auto c = pp::chunk(5, 2, pp::nightSummary(5, 100));
        c->duration = -1;
        QVERIFY(!c->ParseSummaryF5V3());
        QCOMPARE(c->duration, -1);
        QVERIFY(c->events().empty());
        QCOMPARE(log.texts(QtWarningMsg), QStringList{"ParseSummaryF5V3 called with family 5 familyVersion 2"});
    }

    void settingsV3_data()
    {
        QTest::addColumn<QByteArray>("slice");
        addOutcomeColumns(false);
        const QStringList none;
        const QByteArray mode = pp::entry(0, {0});
        const QString cpap = set(PRS1_SETTING_CPAP_MODE, PRS1_MODE_ASV);
        QTest::newRow("pressures") << mode + pp::entry(0x0a, {120, 32, 80, 24, 64}) << true
                                   << QStringList{cpap,
                                                  set(PRS1_SETTING_EPAP_MIN, 32),
                                                  set(PRS1_SETTING_EPAP_MAX, 80),
                                                  set(PRS1_SETTING_IPAP_MIN, 56),
                                                  set(PRS1_SETTING_IPAP_MAX, 120),
                                                  set(PRS1_SETTING_PS_MIN, 24),
                                                  set(PRS1_SETTING_PS_MAX, 64)}
                                   << none << none;
        QTest::newRow("pressures before the mode")
            << pp::entry(0x0a, {150, 32, 80, 24, 64}) << true
            << QStringList{set(PRS1_SETTING_EPAP_MIN, 32), set(PRS1_SETTING_EPAP_MAX, 80),
                           set(PRS1_SETTING_IPAP_MIN, 56), set(PRS1_SETTING_IPAP_MAX, 144),
                           set(PRS1_SETTING_PS_MIN, 24),   set(PRS1_SETTING_PS_MAX, 64)}
            << QStringList{kSettingsV3 + "cpapmode = -1 != 6"} << none;
        QTest::newRow("mode 3") << pp::entry(0, {3}) << true << QStringList{set(PRS1_SETTING_CPAP_MODE, -1)}
                                << QStringList{kSettingsV3 + "data[pos] = 3 != known device mode"} << none;
        QTest::newRow("mode not first, wrong length")
            << pp::entry(0x01, {1}) + pp::entry(0, {0, 0}) << true << QStringList{cpap}
            << QStringList{kSettingsV3 + "pos = 5 != 2", kSettingsV3 + "len = 2 != 1"} << none;
        QTest::newRow("rise time 3") << pp::entry(0x2e, {0x20, 3}) << true
                                     << QStringList{set(PRS1_SETTING_RISE_TIME, 3)} << none << none;
        QTest::newRow("bi-flex 2") << pp::entry(0x2e, {0, 2}) << true
                                   << QStringList{set(PRS1_SETTING_FLEX_MODE, 5), set(PRS1_SETTING_FLEX_LEVEL, 2)}
                                   << none << none;
        QTest::newRow("flex 0x10") << pp::entry(0x2e, {0x10, 2}) << true << none
                                   << QStringList{kSettingsV3 + "data[pos] = 16 != 0 or 0x20"} << none;
        QTest::newRow("ramp times") << pp::entry(0x2c, {0}) + pp::entry(0x2c, {4}) + pp::entry(0x2c, {46}) << true
                                    << QStringList{set(PRS1_SETTING_RAMP_TIME, 0), set(PRS1_SETTING_RAMP_TIME, 4),
                                                   set(PRS1_SETTING_RAMP_TIME, 46)}
                                    << QStringList{kSettingsV3 + "data[pos] = 4 != 5-45",
                                                   kSettingsV3 + "data[pos] = 46 != 5-45"}
                                    << none;
        QTest::newRow("fixed backup out of range")
            << mode + pp::entry(0x14, {2, 3, 31}) << true
            << QStringList{cpap, set(PRS1_SETTING_BACKUP_BREATH_MODE, 2), set(PRS1_SETTING_BACKUP_BREATH_RATE, 3),
                           set(PRS1_SETTING_BACKUP_TIMED_INSPIRATION, 31)}
            << QStringList{kSettingsV3 + "breath_rate = 3 != 4-16", kSettingsV3 + "timed_inspiration = 31 != 12-30"}
            << none;
        QTest::newRow("backup kind 3") << mode + pp::entry(0x14, {3, 0, 0}) << true << QStringList{cpap}
                                       << QStringList{kSettingsV3 + "data[pos] = 3 != 1 or 2"} << none;
        QTest::newRow("locks and values")
            << pp::entry(0x2b, {0x80}) + pp::entry(0x36, {0x81}) + pp::entry(0x38, {6}) + pp::entry(0x3b, {3})
                + pp::entry(0x3c, {0}) + pp::entry(0x3d, {0x80}) + pp::entry(0x2d, {48})
            << true << QStringList{set(PRS1_SETTING_RAMP_TYPE, 1),
                                   set(PRS1_SETTING_MASK_RESIST_LOCK, 1),
                                   set(PRS1_SETTING_MASK_RESIST_SETTING, 6),
                                   set(PRS1_SETTING_HOSE_DIAMETER, 12),
                                   set(PRS1_SETTING_SHOW_AHI, 0),
                                   set(PRS1_SETTING_AUTO_ON, 1),
                                   set(PRS1_SETTING_RAMP_PRESSURE, 48)}
            << QStringList{kSettingsV3 + "data[pos] = 129 != 0 or 0x80", kSettingsV3 + "data[pos] = 6 != 1-5",
                           kSettingsV3 + "data[pos] = 3 != 0-2"}
            << none;
        QTest::newRow("unknown code") << pp::entry(0x50, {7, 8}) + pp::entry(0x2c, {10}) << true
                                      << QStringList{"raw 07 08", set(PRS1_SETTING_RAMP_TIME, 10)}
                                      << QStringList{kSettingsV3 + "code = 80 != known setting"} << none;
        QTest::newRow("trailing byte ignored") << pp::entry(0x2c, {10}) + QByteArray(1, '\x2c') << true
                                               << QStringList{set(PRS1_SETTING_RAMP_TIME, 10)} << none << none;
        QTest::newRow("too small") << pp::entry(0x2c, {10}) + pp::entry(0x0a, {1, 2, 3, 4}) << false
                                   << QStringList{set(PRS1_SETTING_RAMP_TIME, 10)} << none
                                   << QStringList{"100 setting 10 too small 4 < 5"};
        QTest::newRow("past the slice") << pp::entry(0x2c, {10}) + pp::entry(0x2c, {10}).left(2) << false
                                        << QStringList{set(PRS1_SETTING_RAMP_TIME, 10)} << none
                                        << QStringList{"100 setting 44 @ 5 longer than remaining slice"};
        QTest::newRow("one byte") << QByteArray(1, '\0') << false << none << none
                                  << QStringList{"100 settings slice too small: 1"};
    }

    void settingsV3()
    {
        QFETCH(QByteArray, slice);
        LogCapture log;
        auto c = pp::chunk(5, 3, QByteArray());
        // A copy of its own, so a read past the slice shows under the address sanitizer.
        const QByteArray copy(slice.constData(), slice.size());
        compareOutcome(*c, c->ParseSettingsF5V3(reinterpret_cast<const unsigned char *>(copy.constData()), copy.size()),
                       log, Compare::AllEvents, false);
    }

    // The pressure settings of version 3 use gain 0.125, the timed inspiration 0.1.
    void settingsV3Gains()
    {
        const QByteArray slice = pp::entry(0, {0}) + pp::entry(0x0a, {120, 32, 80, 24, 64})
            + pp::entry(0x14, {2, 10, 15});
        auto c = pp::chunk(5, 3, QByteArray());
        QVERIFY(c->ParseSettingsF5V3(reinterpret_cast<const unsigned char *>(slice.constData()), slice.size()));
        const auto &events = c->events();
        QCOMPARE(events.size(), size_t(10));
        QCOMPARE(events[1]->m_gain, 0.125f);
        QCOMPARE(events[1]->m_unit, 1);
        QCOMPARE(events[9]->m_gain, 0.1f);
        QCOMPARE(events[9]->m_unit, 0);
        QCOMPARE(events[8]->m_gain, 1.0f);
    }
};

QUILM_TEST_GUILESS_MAIN(TestPrs1SummaryF5)
#include "tst_prs1SummaryF5.moc"
