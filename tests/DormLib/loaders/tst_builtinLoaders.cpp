#include "DormLib/common/machineInfo.h"
#include "DormLib/import/cpapLoader.h"
#include "DormLib/import/serialOximeter.h"
#include "DormLib/loaders/builtinLoaders.h"
#include "DormLib/schema/schema.h"

#include "support/testMain.h"

#include <QFile>
#include <QtTest>

// The built-in loaders as start-up registers them: their order, their aliases and the device
// traits generic code asks them about.
class TestBuiltinLoaders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        schema::init();
        registerBuiltinLoaders();
        // A second call registers nothing twice.
        registerBuiltinLoaders();
    }
    void cleanupTestCase() { deleteLoaders(); }

    void registeredInStartupOrder()
    {
        QStringList names;
        for (const MachineLoader *loader : loadersOfType(MT_UNKNOWN))
            names << loader->loaderName();
        QCOMPARE(names, (QStringList{QStringLiteral("PRS1"), QStringLiteral("ResMed"), QStringLiteral("Intellipap"),
                                      QStringLiteral("SleepStyle"), QStringLiteral("FPIcon"), QStringLiteral("Weinmann"),
                                      QStringLiteral("CMS50"), QStringLiteral("CMS50F37"),
                                      QStringLiteral("MD300W1"), QStringLiteral("Viatom"), QStringLiteral("Prisma"),
                                      QStringLiteral("PrismaVent"), QStringLiteral("Resvent"), QStringLiteral("BMC"),
                                      QStringLiteral("BMCG3X"), QStringLiteral("vREM"), QStringLiteral("YuwellLoader"), QStringLiteral("SefamLoader"),
                                      QStringLiteral("ApexLoader"),
                                      QStringLiteral("AppleHealth")}));
    }

    // The wizard's list of serial oximeters: every oximeter loader, null where one is not.
    void serialOximetersInOrder()
    {
        QStringList names;
        for (const SerialOximeter *oximeter : serialOximeterLoaders())
            names << (oximeter ? oximeter->loaderName() : QStringLiteral("null"));
        // Viatom and Apple Health read oximetry from files of their own.
        QCOMPARE(names, (QStringList{QStringLiteral("CMS50"), QStringLiteral("CMS50F37"), QStringLiteral("MD300W1"),
                                      QStringLiteral("null"), QStringLiteral("null")}));
    }

    void foundByAlias_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // empty: none
        QTest::newRow("philips") << QStringLiteral(" Philips") << QStringLiteral("PRS1");
        QTest::newRow("respironics") << QStringLiteral("RESPIRONICS") << QStringLiteral("PRS1");
        QTest::newRow("own name") << QStringLiteral("resmed") << QStringLiteral("ResMed");
        QTest::newRow("oximeter file loader") << QStringLiteral("VIATOM") << QStringLiteral("Viatom");
        QTest::newRow("maker of intellipap devices") << QStringLiteral("DeVilbiss") << QStringLiteral("Intellipap");
        QTest::newRow("maker of prisma devices") << QStringLiteral("Löwenstein") << QStringLiteral("Prisma");
        QTest::newRow("prisma VENT") << QStringLiteral("prismavent") << QStringLiteral("PrismaVent");
        QTest::newRow("F&P SleepStyle") << QStringLiteral("F&P-SleepStyle") << QStringLiteral("SleepStyle");
        QTest::newRow("vrem") << QStringLiteral("VREM") << QStringLiteral("vREM");
        QTest::newRow("apex") << QStringLiteral("apex") << QStringLiteral("ApexLoader");
        QTest::newRow("bmc-g3x") << QStringLiteral("BMC-G3X") << QStringLiteral("BMCG3X");
        QTest::newRow("bmc_g3x") << QStringLiteral("bmc_g3x") << QStringLiteral("BMCG3X");
        QTest::newRow("yuwell") << QStringLiteral("Yuwell") << QStringLiteral("YuwellLoader");
        QTest::newRow("sefam") << QStringLiteral("Sefam") << QStringLiteral("SefamLoader");
        QTest::newRow("sanrai") << QStringLiteral("Sanrai") << QStringLiteral("SefamLoader");
        QTest::newRow("apple-health") << QStringLiteral("Apple-Health") << QStringLiteral("AppleHealth");
        // Built on demand by the window, never registered.
        QTest::newRow("zeo") << QStringLiteral("Zeo") << QString();
        QTest::newRow("somnopose") << QStringLiteral("somnopose") << QString();
        QTest::newRow("icon") << QStringLiteral("Icon") << QStringLiteral("FPIcon");
        QTest::newRow("f&p-icon") << QStringLiteral("F&P-Icon") << QStringLiteral("FPIcon");
    }
    void foundByAlias()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const MachineLoader *found = findLoader(name);
        QCOMPARE(found ? found->loaderName() : QString(), expected);
    }

    void deviceTraits_data()
    {
        QTest::addColumn<QString>("loader");
        QTest::addColumn<bool>("rollsOver");
        QTest::addColumn<bool>("locksPreferences");
        QTest::addColumn<bool>("rdi");
        QTest::newRow("ResMed") << QStringLiteral("ResMed") << true << true << false;
        QTest::newRow("PRS1") << QStringLiteral("PRS1") << false << false << true;
        QTest::newRow("Intellipap") << QStringLiteral("Intellipap") << false << false << false;
        QTest::newRow("SleepStyle") << QStringLiteral("SleepStyle") << false << false << false;
        QTest::newRow("FPIcon") << QStringLiteral("FPIcon") << false << false << false;
        QTest::newRow("Weinmann") << QStringLiteral("Weinmann") << false << false << false;
        QTest::newRow("Prisma") << QStringLiteral("Prisma") << false << false << false;
        QTest::newRow("PrismaVent") << QStringLiteral("PrismaVent") << false << false << false;
        QTest::newRow("BMC") << QStringLiteral("BMC") << false << false << false;
        QTest::newRow("BMCG3X") << QStringLiteral("BMCG3X") << false << false << false;
        QTest::newRow("vREM") << QStringLiteral("vREM") << false << false << false;
        QTest::newRow("Apex") << QStringLiteral("ApexLoader") << false << false << false;
        QTest::newRow("Sefam") << QStringLiteral("SefamLoader") << false << false << false;
    }
    void deviceTraits()
    {
        QFETCH(QString, loader);
        QFETCH(bool, rollsOver);
        QFETCH(bool, locksPreferences);
        QFETCH(bool, rdi);
        const auto *cpap = qobject_cast<const CPAPLoader *>(findLoader(loader));
        QVERIFY(cpap);
        QCOMPARE(cpap->rollsOverAtDaySplit(), rollsOver);
        QCOMPARE(cpap->locksSessionPreferences(), locksPreferences);
        QCOMPARE(cpap->reportsRDI(), rdi);
    }

    // Each device series shows its own picture, and that picture is among the resources.
    void devicePictures_data()
    {
        QTest::addColumn<QString>("loader");
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("path");
        QTest::newRow("AirSense 10") << "ResMed" << "AirSense 10" << ":/icons/airsense10.png";
        QTest::newRow("IntelliPAP DV5") << "Intellipap" << "Intellipap" << ":/icons/intellipap.png";
        QTest::newRow("IntelliPAP DV6") << "Intellipap" << "DV6" << ":/icons/dv64.png";
        QTest::newRow("Yuwell") << "YuwellLoader" << "Yuwell" << ":/icons/yuwell.png";
        QTest::newRow("BMC") << "BMC" << "BMC" << ":/icons/bmc.png";
        QTest::newRow("BMC G3X") << "BMCG3X" << "BMC" << ":/icons/bmc.png";
        QTest::newRow("Resvent") << "Resvent" << "iBreeze" << ":/icons/resvent.png";
        QTest::newRow("Apex") << "ApexLoader" << "apex-xt-auto" << ":/icons/apex-xt-auto.png";
        QTest::newRow("Sanrai Reve") << "SefamLoader" << "Sanrai Reve" << ":/icons/sanrai-reve.png";
        QTest::newRow("Sefam S.Box") << "SefamLoader" << "Sefam S.Box" << ":/icons/sefam-sbox.png";
        QTest::newRow("Sefam Nea") << "SefamLoader" << "Sefam Nea" << ":/icons/sefam-nea.png";
        QTest::newRow("unknown series") << "Intellipap" << "DV7" << ":/icons/mask.png";
    }
    void devicePictures()
    {
        QFETCH(QString, loader);
        QFETCH(QString, series);
        QFETCH(QString, path);
        const MachineLoader *found = findLoader(loader);
        QVERIFY(found);
        QCOMPARE(found->seriesPixmapPath(series), path);
        QVERIFY2(QFile::exists(path), qPrintable(path));
    }

    // Every loader's answers that differ from the base's, so a habit given to the wrong loader or
    // lost on the way shows here.
    void habitsDifferingFromTheBase()
    {
        const auto value = [](const char *name, int v) {
            return QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(v);
        };
        const QHash<QString, QStringList> expected{
            {QStringLiteral("PRS1"),
             {"reportsRDI", "recalculatesLeak", value("pressureStepsPerUnit", 2),
              value("apneaTimeRow", CPAPLoader::ApneaTimeWhenResynced),
              value("reportIndices", CPAPLoader::EffortIndices)}},
            {QStringLiteral("ResMed"),
             {"rollsOverAtDaySplit", "locksSessionPreferences", "offersOximetryRebuild",
              value("apneaTimeRow", CPAPLoader::ApneaTime), value("reportIndices", CPAPLoader::UnclassifiedIndex)}},
            {QStringLiteral("Intellipap"),
             {"skipsBackupOffer", value("reportIndices", CPAPLoader::NonRespondingIndices)}},
            {QStringLiteral("SleepStyle"), {"reliefFollowsLevel", value("reportIndices", CPAPLoader::AllApneaIndex)}},
            {QStringLiteral("Viatom"), {"reportsOximeterScores"}},
            {QStringLiteral("AppleHealth"), {"recordsSpotChecks", "recordsWatchSleep"}},
        };
        for (const MachineLoader *loader : loadersOfType(MT_UNKNOWN)) {
            QStringList habits;
            const auto flag = [&habits](bool on, const char *name) {
                if (on)
                    habits << QLatin1String(name);
            };
            flag(loader->rollsOverAtDaySplit(), "rollsOverAtDaySplit");
            flag(loader->locksSessionPreferences(), "locksSessionPreferences");
            flag(loader->offersOximetryRebuild(), "offersOximetryRebuild");
            flag(loader->skipsBackupOffer(), "skipsBackupOffer");
            flag(loader->recordsSpotChecks(), "recordsSpotChecks");
            flag(loader->recordsWatchSleep(), "recordsWatchSleep");
            flag(loader->reportsOximeterScores(), "reportsOximeterScores");
            if (const auto *cpap = qobject_cast<const CPAPLoader *>(loader)) {
                flag(cpap->reportsRDI(), "reportsRDI");
                flag(cpap->reliefFollowsLevel(), "reliefFollowsLevel");
                flag(cpap->recalculatesLeak(), "recalculatesLeak");
                if (cpap->pressureStepsPerUnit() != 5)
                    habits << value("pressureStepsPerUnit", cpap->pressureStepsPerUnit());
                if (cpap->apneaTimeRow() != CPAPLoader::NoApneaTime)
                    habits << value("apneaTimeRow", cpap->apneaTimeRow());
                if (cpap->reportIndices() != CPAPLoader::NoExtraIndices)
                    habits << value("reportIndices", cpap->reportIndices());
            }
            QCOMPARE(habits.join(QLatin1Char(',')), expected.value(loader->loaderName()).join(QLatin1Char(',')));
        }
    }

    // The welcome page's warning to lock the card: ResMed S9 devices only, brand and series as written.
    void lockCardWarning_data()
    {
        QTest::addColumn<QString>("loader");
        QTest::addColumn<QString>("brand");
        QTest::addColumn<QString>("series");
        QTest::addColumn<bool>("warns");
        const QString resmed = QStringLiteral("ResMed");
        QTest::newRow("ResMed S9") << resmed << resmed << "S9" << true;
        QTest::newRow("brand in capitals") << resmed << "RESMED"
                                           << "S9" << false;
        QTest::newRow("series in lower case") << resmed << resmed << "s9" << false;
        QTest::newRow("other series") << resmed << resmed << "AirSense 10" << false;
        QTest::newRow("another loader") << QStringLiteral("PRS1") << resmed << "S9" << false;
    }
    void lockCardWarning()
    {
        QFETCH(QString, loader);
        QFETCH(QString, brand);
        QFETCH(QString, series);
        MachineInfo info;
        info.brand = brand;
        info.series = series;
        QTEST(findLoader(loader)->warnsToLockCard(info), "warns");
    }
};

QUILM_TEST_GUILESS_MAIN(TestBuiltinLoaders)
#include "tst_builtinLoaders.moc"
