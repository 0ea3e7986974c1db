#include "DormLib/import/profileImportContext.h"
#include "DormLib/loaders/prs1/prs1Chunk.h"
#include "DormLib/loaders/prs1/prs1Loader.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/profile.h"

#include "support/logCapture.h"
#include "support/prs1/prs1EventText.h"
#include "support/prs1/prs1Payload.h"
#include "support/storedProfile.h"
#include "support/testMain.h"

#include <QRegularExpression>
#include <QtTest>

Q_DECLARE_METATYPE(prs1payload::Payload)

using namespace prs1text;

namespace {

// One interval record that passes every check of both family-3 versions.
const QByteArray kIntervalRecord = prs1payload::padded({100, 0, 50, 0, 30, 45, 20, 5, 15, 10, 0, 7, 0, 1, 2, 3}, 16);

} // namespace
namespace pp = prs1payload;

class TestPrs1Chunk : public QObject
{
    Q_OBJECT

private slots:
    void formatEventBytes_data()
    {
        QTest::addColumn<int>("time");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bytes in decimal")
            << 3723 << 0x1a << QByteArray("\x01\xff\x10", 3) << 3 << "01:02:03  0x1A: 1 255 16";
        QTest::newRow("count below the bytes") << 59 << 5 << QByteArray("\x07\x08", 2) << 1 << "00:00:59  0x5: 7";
        QTest::newRow("no bytes") << 0 << 0xe << QByteArray() << 0 << "00:00:00  0xE:";
        QTest::newRow("negative count") << 86400 << 0x20 << QByteArray("\x01", 1) << -1 << "24:00:00  0x20:";
    }

    void formatEventBytes()
    {
        QFETCH(int, time);
        QFETCH(int, code);
        QFETCH(QByteArray, bytes);
        QFETCH(int, count);
        QFETCH(QString, expected);
        QCOMPARE(
            PRS1Chunk::FormatEventBytes(time, code, reinterpret_cast<const unsigned char *>(bytes.constData()), count),
            expected);
    }

    void unknownDataEventKeepsWhatExists_data()
    {
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("len");
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<int>("code");
        QTest::newRow("inside") << 1 << 2 << QByteArray("\x02\x03", 2) << 2;
        QTest::newRow("cut at the end") << 2 << 18 << QByteArray("\x03\x04", 2) << 3;
        QTest::newRow("past the end") << 4 << 3 << QByteArray() << 0;
    }

    void unknownDataEventKeepsWhatExists()
    {
        QFETCH(int, pos);
        QFETCH(int, len);
        QFETCH(QByteArray, kept);
        QFETCH(int, code);
        const PRS1UnknownDataEvent event(QByteArray("\x01\x02\x03\x04", 4), pos, len);
        QCOMPARE(event.m_type, int(EV_PRS1_RAW));
        QCOMPARE(event.m_pos, pos);
        QCOMPARE(event.m_data, kept);
        QCOMPARE(int(event.m_code), code);
    }

    void humidifier50Series_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("humid");
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QStringList>("notes");
        const QString f = QStringLiteral("ParseHumidifierSetting50Series: ");
        QTest::newRow("on, level 3") << 5 << 0x83
                                     << QStringList{set(PRS1_SETTING_HUMID_STATUS, 1), set(PRS1_SETTING_HUMID_MODE, 0),
                                                    set(PRS1_SETTING_HUMID_LEVEL, 3)}
                                     << QStringList();
        QTest::newRow("off") << 3 << 0x02 << QStringList{set(PRS1_SETTING_HUMID_STATUS, 0)} << QStringList();
        QTest::newRow("unknown bits") << 3 << 0x88
                                      << QStringList{set(PRS1_SETTING_HUMID_STATUS, 1), set(PRS1_SETTING_HUMID_MODE, 0),
                                                     set(PRS1_SETTING_HUMID_LEVEL, 0)}
                                      << QStringList{f + "humid = 136 != known bits"};
        QTest::newRow("0xA0 in family 5")
            << 5 << 0xA0
            << QStringList{set(PRS1_SETTING_HUMID_STATUS, 1), set(PRS1_SETTING_HUMID_MODE, 0),
                           set(PRS1_SETTING_HUMID_LEVEL, 0)}
            << QStringList();
        QTest::newRow("bit 5 in family 5")
            << 5 << 0x21 << QStringList{set(PRS1_SETTING_HUMID_STATUS, 0)} << QStringList{f + "humid = 33 != 160"};
        QTest::newRow("bit 5 in family 3")
            << 3 << 0xA0
            << QStringList{set(PRS1_SETTING_HUMID_STATUS, 1), set(PRS1_SETTING_HUMID_MODE, 0),
                           set(PRS1_SETTING_HUMID_LEVEL, 0)}
            << QStringList{f + "humid & 0x20 = 32 != 0"};
        QTest::newRow("level 6") << 5 << 0x86
                                 << QStringList{set(PRS1_SETTING_HUMID_STATUS, 1), set(PRS1_SETTING_HUMID_MODE, 0),
                                                set(PRS1_SETTING_HUMID_LEVEL, 6)}
                                 << QStringList{f + "humidlevel = 6 != <= 5"};
    }

    // With add_setting the settings come out; without, only the same checks.
    void humidifier50Series()
    {
        QFETCH(int, family);
        QFETCH(int, humid);
        QFETCH(QStringList, settings);
        QFETCH(QStringList, notes);
        for (bool add : {true, false}) {
            LogCapture log;
            auto c = pp::chunk(family, 0, QByteArray());
            c->ParseHumidifierSetting50Series(quint8(humid), add);
            QCOMPARE(texts(*c), add ? settings : QStringList());
            QCOMPARE(prs1text::notes(log), notes);
        }
    }

    void humidifier60Series_data()
    {
        QTest::addColumn<int>("humid1");
        QTest::addColumn<int>("humid2");
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QStringList>("notes");
        const QString f = QStringLiteral("ParseHumidifierSetting60Series: ");
        QTest::newRow("fixed, level 3") << 0x83 << 0x00
                                        << QStringList{set(PRS1_SETTING_HUMID_STATUS, 1),
                                                       set(PRS1_SETTING_HUMID_MODE, 0),
                                                       set(PRS1_SETTING_HUMID_LEVEL, 3)}
                                        << QStringList();
        QTest::newRow("adaptive") << 0x82 << 0x08
                                  << QStringList{set(PRS1_SETTING_HUMID_STATUS, 1), set(PRS1_SETTING_HUMID_MODE, 1),
                                                 set(PRS1_SETTING_HUMID_LEVEL, 2)}
                                  << QStringList();
        QTest::newRow("heated tube") << 0xC0 << 0x04
                                     << QStringList{set(PRS1_SETTING_HUMID_STATUS, 1), set(PRS1_SETTING_HUMID_MODE, 2),
                                                    set(PRS1_SETTING_HEATED_TUBE_TEMP, 4)}
                                     << QStringList();
        QTest::newRow("unknown bits") << 0x08 << 0x16
                                      << QStringList{set(PRS1_SETTING_HUMID_STATUS, 0), set(PRS1_SETTING_HUMID_MODE, 0),
                                                     set(PRS1_SETTING_HUMID_LEVEL, 0)}
                                      << QStringList{f + "humid1 & ~0xC7 = 8 != 0", f + "humid2 & ~0x0F = 16 != 0",
                                                     f + "tubetemp = 6 != <= 5"};
    }

    void humidifier60Series()
    {
        QFETCH(int, humid1);
        QFETCH(int, humid2);
        QFETCH(QStringList, settings);
        QFETCH(QStringList, notes);
        for (bool add : {true, false}) {
            LogCapture log;
            auto c = pp::chunk(5, 1, QByteArray());
            c->ParseHumidifierSetting60Series(humid1, humid2, add);
            QCOMPARE(texts(*c), add ? settings : QStringList());
            QCOMPARE(prs1text::notes(log), notes);
        }
    }

    void humidifierV3_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("byte1");
        QTest::addColumn<int>("byte2");
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QStringList>("notes");
        const QString f = QStringLiteral("ParseHumidifierSettingV3: ");
        QTest::newRow("fixed, level 3") << 5 << 0x8C << 0x00
                                        << QStringList{set(PRS1_SETTING_HUMID_STATUS, 1),
                                                       set(PRS1_SETTING_HUMID_MODE, 0),
                                                       set(PRS1_SETTING_HUMID_LEVEL, 3)}
                                        << QStringList();
        QTest::newRow("off") << 5 << 0x0C << 0x00 << QStringList{set(PRS1_SETTING_HUMID_STATUS, 0)} << QStringList();
        QTest::newRow("heated tube") << 3 << 0xC0 << 0x4C
                                     << QStringList{set(PRS1_SETTING_HUMID_STATUS, 1), set(PRS1_SETTING_HUMID_MODE, 2),
                                                    set(PRS1_SETTING_HEATED_TUBE_TEMP, 3),
                                                    set(PRS1_SETTING_HUMID_LEVEL, 2)}
                                     << QStringList();
        QTest::newRow("bad bits") << 5 << 0xFB << 0x5B
                                  << QStringList{set(PRS1_SETTING_HUMID_STATUS, 1), set(PRS1_SETTING_HUMID_MODE, 3),
                                                 set(PRS1_SETTING_HUMID_LEVEL, 6)}
                                  << QStringList{f + "byte1 & 3 = 3 != 0", f + "byte2 & 3 = 3 != 0",
                                                 f + "humid = 251 != known mode", f + "humidlevel = 6 != <= 5"};
        QTest::newRow("level 6 outside family 5")
            << 3 << 0x98 << 0x00
            << QStringList{set(PRS1_SETTING_HUMID_STATUS, 1), set(PRS1_SETTING_HUMID_MODE, 0),
                           set(PRS1_SETTING_HUMID_LEVEL, 6)}
            << QStringList();
        QTest::newRow("tube temperature 7")
            << 5 << 0xC0 << 0x3C
            << QStringList{set(PRS1_SETTING_HUMID_STATUS, 1), set(PRS1_SETTING_HUMID_MODE, 2),
                           set(PRS1_SETTING_HEATED_TUBE_TEMP, 7), set(PRS1_SETTING_HUMID_LEVEL, 1)}
            << QStringList{f + "tubetemp = 7 != <= 5"};
    }

    void humidifierV3()
    {
        QFETCH(int, family);
        QFETCH(int, byte1);
        QFETCH(int, byte2);
        QFETCH(QStringList, settings);
        QFETCH(QStringList, notes);
        for (bool add : {true, false}) {
            LogCapture log;
            auto c = pp::chunk(family, family == 5 ? 3 : 6, QByteArray());
            c->ParseHumidifierSettingV3(quint8(byte1), quint8(byte2), add);
            QCOMPARE(texts(*c), add ? settings : QStringList());
            QCOMPARE(prs1text::notes(log), notes);
        }
    }

    void tubingType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("notes");
        const int diameters[] = {22, 15, 15, 12, 12};
        for (int type = 0; type < 5; ++type)
            QTest::addRow("type %d", type)
                << type << QStringList{set(PRS1_SETTING_HOSE_DIAMETER, diameters[type])} << QStringList();
        QTest::newRow("type 5") << 5 << QStringList()
                                << QStringList{"ParseTubingTypeV3: type = 5 != known tubing type"};
    }

    void tubingType()
    {
        QFETCH(int, type);
        QFETCH(QStringList, events);
        QFETCH(QStringList, notes);
        LogCapture log;
        auto c = pp::chunk(5, 3, QByteArray());
        c->ParseTubingTypeV3(quint8(type));
        QCOMPARE(texts(*c), events);
        QCOMPARE(prs1text::notes(log), notes);
        if (!events.isEmpty()) {
            QCOMPARE(c->events().front()->m_gain, 1.0f);
            QCOMPARE(c->events().front()->m_unit, 0);
        }
    }

    void dispatch_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("summary");
        QTest::addColumn<pp::Payload>("payload");
        QTest::addColumn<bool>("parsed");
        for (int v = 0; v < 3; ++v) {
            QTest::addRow("summary 5/%d", v) << 5 << v << true << pp::Payload().bytes(pp::settingsF5V012(v)) << true;
            QTest::addRow("events 5/%d", v) << 5 << v << false << pp::Payload().timed(5, 30, {12}) << true;
        }
        QTest::newRow("summary 5/3") << 5 << 3 << true << pp::nightSummary(5, 3600) << true;
        QTest::newRow("events 5/3") << 5 << 3 << false << pp::nightEvents(5, 600) << true;
        for (int v : {0, 3}) {
            QTest::addRow("summary 3/%d", v) << 3 << v << true << pp::Payload().bytes(pp::settingsF3V03(v)) << true;
            QTest::addRow("events 3/%d", v) << 3 << v << false << pp::Payload().bytes(kIntervalRecord) << true;
        }
        QTest::newRow("summary 3/6") << 3 << 6 << true << pp::nightSummary(3, 3600) << true;
        QTest::newRow("events 3/6") << 3 << 6 << false << pp::nightEvents(3, 600) << true;
        QTest::newRow("summary 5/4") << 5 << 4 << true << pp::nightSummary(5, 3600) << false;
        QTest::newRow("summary 3/1") << 3 << 1 << true << pp::Payload().bytes(pp::settingsF3V03(3)) << false;
        QTest::newRow("events 3/1") << 3 << 1 << false << pp::Payload().bytes(kIntervalRecord) << false;
        QTest::newRow("events 0/0") << 0 << 0 << false << pp::Payload().timed(5, 30, {12}) << false;
    }

    // Every family and version reaches its parser; others are refused with a warning.
    void dispatch()
    {
        QFETCH(int, family);
        QFETCH(int, version);
        QFETCH(bool, summary);
        QFETCH(pp::Payload, payload);
        QFETCH(bool, parsed);
        LogCapture log;
        auto c = pp::chunk(family, version, payload);
        c->interval_count = quint16(payload.data.size() / 16);
        c->interval_seconds = 120;
        c->htype = 1;
        QCOMPARE(summary ? c->ParseSummary() : c->ParseEvents(), parsed);
        QCOMPARE(!c->events().empty(), parsed);
        QCOMPARE(log.problems().isEmpty(), parsed);
    }

    void settingValueTexts_data()
    {
        QTest::addColumn<int>("setting");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("flex none") << int(PRS1_SETTING_FLEX_MODE) << 0 << "None";
        QTest::newRow("flex rise time") << int(PRS1_SETTING_FLEX_MODE) << 4 << "Rise Time";
        QTest::newRow("flex bi-flex") << int(PRS1_SETTING_FLEX_MODE) << 5 << "Bi-Flex";
        QTest::newRow("flex last") << int(PRS1_SETTING_FLEX_MODE) << 7 << "Flex";
        QTest::newRow("flex unknown") << int(PRS1_SETTING_FLEX_MODE) << -1 << "";
        QTest::newRow("backup fixed") << int(PRS1_SETTING_BACKUP_BREATH_MODE) << 2 << "Fixed";
        QTest::newRow("backup 3") << int(PRS1_SETTING_BACKUP_BREATH_MODE) << 3 << "";
        QTest::newRow("humidifier connected") << int(PRS1_SETTING_HUMID_STATUS) << 1 << "Connected";
        QTest::newRow("humidifier heated tube") << int(PRS1_SETTING_HUMID_MODE) << 2 << "Heated Tube";
        QTest::newRow("humidifier error") << int(PRS1_SETTING_HUMID_MODE) << 4 << "Error";
        QTest::newRow("plain setting") << int(PRS1_SETTING_RAMP_TIME) << 1 << "";
    }

    void settingValueTexts()
    {
        QFETCH(int, setting);
        QFETCH(int, value);
        QFETCH(QString, text);
        QCOMPARE(PRS1SettingValueText(PRS1ParsedSettingType(setting), value), text);
    }

    // A check's text goes to the import context of the chunk's loader, with the check's number.
    void notesReachImportContext()
    {
        StoredProfile::prepareProcess();
        {
            StoredProfile stored;
            QVERIFY(stored.open());
            stored.profile()->setDatabaseId(stored.profileRow());
            ProfileImportContext context(stored.profile());
            MachineInfo info;
            info.type = MT_CPAP;
            info.loadername = QStringLiteral("PRS1");
            info.serial = QStringLiteral("P123");
            QVERIFY(context.CreateMachineFromInfo(info));
            QSet<QString> reported;
            connect(&context, &ImportContext::importEncounteredUnexpectedData, this,
                    [&](MachineInfo, QSet<QString> &messages) { reported += messages; });
            PRS1Loader loader;
            loader.setContext(&context);

            LogCapture log;
            auto c = pp::chunk(5, 1, pp::Payload().timed(7, 10).bytes({4}), 100, &loader);
            QVERIFY(!c->ParseSummaryF5V012());
            context.FlushUnexpectedData();
            QCOMPARE(reported.size(), 1);
            const QString note = *reported.begin();
            QVERIFY2(QRegularExpression(QStringLiteral("^ParseSummaryF5V012:\\d+: code = 4 != known slice code$"))
                         .match(note)
                         .hasMatch(),
                     qPrintable(note));
            QCOMPARE(log.texts(QtWarningMsg), QStringList{QStringLiteral("100 ") + note});
        }
        StoredProfile::finishProcess();
    }
};

QUILM_TEST_GUILESS_MAIN(TestPrs1Chunk)
#include "tst_prs1Chunk.moc"
