#include <QtTest>

#include "DormLib/common/constants.h"
#include "DormLib/common/displayStrings.h"
#include "support/testMain.h"

class TestConstants : public QObject
{
    Q_OBJECT

private slots:
    void colourNames_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("hex");
        QTest::newRow("light green, with a blank") << kColorLightGreen << "#90ee90";
        QTest::newRow("light pink, with a blank") << kColorLightPink << "#ffb6c1";
        QTest::newRow("light blue, with a blank") << kColorLightBlue << "#add8e6";
        QTest::newRow("blanched almond") << kColorBlanchedAlmond << "#ffebcd";
        QTest::newRow("gold") << kColorGold << "#ffd700";
        QTest::newRow("dark green is Qt's") << kColorDarkGreen << "#008000";
        QTest::newRow("gray is Qt's") << kColorGray << "#a0a0a4";
    }
    void colourNames()
    {
        QFETCH(QColor, colour);
        QFETCH(QString, hex);
        QVERIFY(colour.isValid());
        QCOMPARE(colour.name(), hex);
    }

    void keyTextsAsWritten_data()
    {
        QTest::addColumn<QString>("constant");
        QTest::addColumn<QString>("text");
        QTest::newRow("journal typo") << kKeyLastJournalPath << "LastJouralPath";
        QTest::newRow("message typo") << kKeyNotifyMessageBoxOption << "NotifyMessagBoxOption";
        QTest::newRow("underscore") << kKeyUpdatesAutoCheck << "Updates_AutoCheck";
        QTest::newRow("lower-case start") << kKeyOxiDesaturationThreshold << "oxiDesaturationThreshold";
        QTest::newRow("flag pulse") << kKeyFlagPulseAbove << "flagPulseAbove";
        QTest::newRow("baseline option") << kKeyBaseSpO2Option << "baseSpO2Option";
        QTest::newRow("SPO2 in capitals") << kKeySPO2DropDuration << "SPO2DropDuration";
        QTest::newRow("two Language keys") << kKeyAppLanguage << "Language";
        QTest::newRow("two SteadyBreathing keys") << kKeyAppSteadyBreathing << kKeySteadyBreathing;
        QTest::newRow("data folder name") << kDataFolderName << "Quilm20_Data";
        QTest::newRow("mask icon") << kIconMaskPath << ":/icons/mask.png";
    }
    void keyTextsAsWritten()
    {
        QFETCH(QString, constant);
        QFETCH(QString, text);
        QCOMPARE(constant, text);
    }

    void maskIconIsCompiledIn()
    {
        QVERIFY(QFile::exists(kIconMaskPath));
    }

    void displayStrings()
    {
        // Empty until start-up fills them.
        QVERIFY(txtUnitCmH2O.isEmpty());
        QVERIFY(txtAppName.isEmpty());
        QCOMPARE(shortDateFormat, QStringLiteral("ddd MMM d yyyy"));

        initializeStrings();
        QCOMPARE(txtUnitMetres, QStringLiteral(" m"));
        QCOMPARE(txtUnitMinutesShort, QStringLiteral("m"));
        QCOMPARE(txtUnitCentimetres, QStringLiteral(" cm"));
        QCOMPARE(txtUnitMilliseconds, QStringLiteral("milliSeconds"));
        QCOMPARE(txtUnitLitres, QStringLiteral("Liters"));
        QCOMPARE(txtTgtMinVent, QStringLiteral("Tgt. Min. Vent"));
        QCOMPARE(txtTargetVent, QStringLiteral("Target Vent."));
        QCOMPARE(txtMaskPressure, QStringLiteral("MaskPressure"));
        QCOMPARE(txtAppName, QStringLiteral("Quilm"));
        QCOMPARE(txtWAvg, QStringLiteral("W-Avg"));
        QCOMPARE(txtGfxEngineNames[0], QStringLiteral("Desktop OpenGL"));
        QVERIFY(txtGfxEngineNames[1].isEmpty());
        QCOMPARE(txtGfxEngineNames[2], QStringLiteral("Software Engine"));
    }
};

QUILM_TEST_GUILESS_MAIN(TestConstants)
#include "tst_constants.moc"
