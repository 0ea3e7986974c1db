// Luna G3X settings blocks: which blocks are refused (leaving the settings alone) and how the
// fields of each mode and the common ones are decoded.
#include "DormLib/loaders/bmc/bmcG3xSettings.h"

#include "support/bmc/bmcG3xCard.h"
#include "support/testMain.h"

#include <QtTest>

namespace {

using g3xcard::settingsBlock;

// A record whose fields all differ from what any block below would write.
BmcMachineSettings sentinel()
{
    BmcMachineSettings s;
    s.mode = 9;
    s.cpapTreatP = s.cpapInitialP = s.apapMinP = s.apapMaxP = s.apapInitialP = 77.0f;
    s.rampTime = 99;
    s.maskType = 2;
    s.tubeType = 1;
    s.tubeTypeValid = false;
    return s;
}

} // namespace

class TestBmcG3xSettings : public QObject
{
    Q_OBJECT

private slots:
    void rejected_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::newRow("short") << settingsBlock(0, {{10, 1000}}).left(255);
        QTest::newRow("no TS") << settingsBlock(0, {{10, 1000}}).replace(0, 2, "SS");
        for (quint8 mode : {3, 4, 5, 7})
            QTest::newRow(qPrintable(QStringLiteral("mode %1").arg(mode))) << settingsBlock(mode, {{10, 1000}, {14, 1000}});
        QTest::newRow("cpap 299") << settingsBlock(0, {{10, 299}});
        QTest::newRow("cpap 3501") << settingsBlock(0, {{10, 3501}});
        QTest::newRow("cpap unset") << settingsBlock(0, {{10, 0xFFFF}});
        QTest::newRow("apap max below min") << settingsBlock(1, {{14, 1000}, {16, 900}});
        QTest::newRow("s ipap below epap") << settingsBlock(2, {{10, 800}, {18, 700}});
        QTest::newRow("autos max out of range") << settingsBlock(6, {{14, 600}, {22, 3600}});
    }

    void rejected()
    {
        QFETCH(QByteArray, block);
        BmcMachineSettings s = sentinel();
        QVERIFY(!bmcg3x::decodeSettingsBlock(block, s));
        QCOMPARE(s.mode, 9);
        QCOMPARE(s.cpapTreatP, 77.0f);
        QCOMPARE(s.apapMaxP, 77.0f);
        QCOMPARE(s.rampTime, quint8(99));
        QCOMPARE(s.maskType, 2);
    }

    void cpapAndAutoCpap()
    {
        BmcMachineSettings s = sentinel();
        QVERIFY(bmcg3x::decodeSettingsBlock(settingsBlock(0, {{10, 300}, {24, 250}}, {{54, 1}}), s));
        QCOMPARE(s.mode, 0);
        QCOMPARE(s.cpapTreatP, 3.0f);
        QCOMPARE(s.cpapManualP, 3.0f);
        QCOMPARE(s.cpapInitialP, 77.0f); // 2.50 is out of range: kept
        QVERIFY(s.smartC);
        QCOMPARE(s.apapMinP, 77.0f); // other modes' fields untouched

        QVERIFY(bmcg3x::decodeSettingsBlock(settingsBlock(0, {{10, 3500}, {24, 400}}), s));
        QCOMPARE(s.cpapTreatP, 35.0f);
        QCOMPARE(s.cpapInitialP, 4.0f);

        s = sentinel();
        QVERIFY(bmcg3x::decodeSettingsBlock(settingsBlock(1, {{14, 1000}, {16, 1000}, {24, 500}}, {{50, 4}}), s));
        QCOMPARE(s.mode, 1);
        QCOMPARE(s.apapMinP, 10.0f);
        QCOMPARE(s.apapMaxP, 10.0f);
        QCOMPARE(s.apapInitialP, 5.0f);
        QCOMPARE(s.pressureResponse, -1);
        QVERIFY(!s.smartA);
        QVERIFY(bmcg3x::decodeSettingsBlock(settingsBlock(1, {{14, 600}, {16, 1200}}, {{50, 3}, {54, 1}}), s));
        QCOMPARE(s.pressureResponse, 3);
        QVERIFY(s.smartA);
    }

    void bilevel_data()
    {
        QTest::addColumn<quint16>("riseWord");
        QTest::addColumn<float>("riseTime");
        QTest::addColumn<quint8>("flags");
        QTest::addColumn<qint32>("iSens");
        QTest::addColumn<qint32>("eSens");
        // Trigger bytes are 4 and 9: 9 is out of 1..7.
        QTest::newRow("rise 2000") << quint16(2000) << 2.0f << quint8(0) << 4 << -1;
        QTest::newRow("rise 2001") << quint16(2001) << -1.0f << quint8(0) << 4 << -1;
        QTest::newRow("triggers not given") << quint16(300) << 0.3f << quint8(0x60) << 0 << 0;
    }

    void bilevel()
    {
        QFETCH(quint16, riseWord);
        QFETCH(float, riseTime);
        QFETCH(quint8, flags);
        QFETCH(qint32, iSens);
        QFETCH(qint32, eSens);

        BmcMachineSettings s = sentinel();
        QVERIFY(bmcg3x::decodeSettingsBlock(
            settingsBlock(2, {{10, 500}, {18, 900}, {24, 450}, {26, riseWord}},
                          {{30, 8}, {32, 25}, {48, 4}, {49, 9}, {52, 1}, {138, flags}}),
            s));
        QCOMPARE(s.mode, 2);
        QCOMPARE(s.sEpap, 5.0f);
        QCOMPARE(s.sIpap, 9.0f);
        QCOMPARE(s.sInitialEpap, 4.5f);
        QCOMPARE(s.sRiseTime, riseTime);
        QCOMPARE(s.sISens, iSens);
        QCOMPARE(s.sESens, eSens);
        QCOMPARE(s.sTiMin, 0.8f);
        QCOMPARE(s.sTiMax, 2.5f);
        QVERIFY(s.backupRate);

        s = sentinel();
        QVERIFY(bmcg3x::decodeSettingsBlock(
            settingsBlock(6, {{14, 600}, {22, 1500}, {26, riseWord}, {42, 400}},
                          {{48, 4}, {49, 9}, {50, 2}, {54, 1}, {138, flags}}),
            s));
        QCOMPARE(s.mode, 6);
        QCOMPARE(s.autoSMinEpap, 6.0f);
        QCOMPARE(s.autoSMaxIpap, 15.0f);
        QCOMPARE(s.autoSPressureSupport, 4.0f);
        QCOMPARE(s.autoSMinIpap, 10.0f);
        QCOMPARE(s.autoSRiseTime, riseTime);
        QCOMPARE(s.autoSISens, iSens);
        QCOMPARE(s.autoSESens, eSens);
        QCOMPARE(s.pressureResponse, 2);
        QVERIFY(s.smartB);
    }

    void commonFields_data()
    {
        QTest::addColumn<quint8>("flags");
        QTest::addColumn<quint8>("maskByte");
        QTest::addColumn<quint8>("tubeByte");
        QTest::addColumn<quint8>("rampTime");
        QTest::addColumn<quint8>("humidifier");
        QTest::addColumn<qint32>("maskType");
        QTest::addColumn<bool>("tubeValid");
        QTest::addColumn<qint32>("tubeType");
        QTest::newRow("given") << quint8(0) << quint8(1) << quint8(3) << quint8(20) << quint8(4) << 1 << true << 3;
        QTest::newRow("ramp and humidifier auto") << quint8(0x05) << quint8(7) << quint8(4) << quint8(255) << quint8(6) << 3 << false << 1;
    }

    void commonFields()
    {
        QFETCH(quint8, flags);
        QFETCH(quint8, maskByte);
        QFETCH(quint8, tubeByte);
        QFETCH(quint8, rampTime);
        QFETCH(quint8, humidifier);
        QFETCH(qint32, maskType);
        QFETCH(bool, tubeValid);
        QFETCH(qint32, tubeType);

        BmcMachineSettings s = sentinel();
        QVERIFY(bmcg3x::decodeSettingsBlock(settingsBlock(0, {{10, 1000}},
                                                          {{130, 20}, {134, 2}, {135, 4}, {138, flags}, {140, 1},
                                                           {141, 1}, {142, maskByte}, {143, tubeByte}, {179, 1}}),
                                            s));
        QCOMPARE(s.rampTime, rampTime);
        QCOMPARE(s.reslex, quint8(2));
        QCOMPARE(s.humidifier, humidifier);
        QVERIFY(s.autoOn);
        QVERIFY(s.autoOff);
        QCOMPARE(s.maskType, maskType);
        QVERIFY(s.leakAlert);
        QCOMPARE(s.tubeTypeValid, tubeValid);
        QCOMPARE(s.tubeType, tubeType);
    }
};

QUILM_TEST_GUILESS_MAIN(TestBmcG3xSettings)
#include "tst_bmcG3xSettings.moc"
