#include "DormLib/common/displayStrings.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/loaders/sleepstyle/sleepStyleChannels.h"
#include "DormLib/loaders/sleepstyle/sleepStyleLoader.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include "support/sleepstyle/sleepStyleCard.h"
#include "support/testMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

using namespace sleepstylecard;

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestSleepStyleLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initializeStrings();
        schema::init();
        SleepStyleLoader::Register();
    }

    void cleanupTestCase() { deleteLoaders(); }

    // The card root or its FPHCARE folder, with either separator and with or without a trailing
    // one; anything else without FPHCARE/ICON is refused.
    void findsTheIconFolder_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<bool>("found");
        QTest::newRow("root") << "%1" << true;
        QTest::newRow("root/") << "%1/" << true;
        QTest::newRow("FPHCARE") << "%1/FPHCARE" << true;
        QTest::newRow("FPHCARE/") << "%1/FPHCARE/" << true;
        QTest::newRow("backslashes") << "%1\\FPHCARE\\" << true;
        QTest::newRow("lower-case fphcare") << "%1/fphcare" << false;
        QTest::newRow("ICON folder itself") << "%1/FPHCARE/ICON" << false;
        QTest::newRow("missing") << "%1/nothing" << false;
        QTest::newRow("Backup without a card") << "%1/Backup/" << false;
    }
    void findsTheIconFolder()
    {
        QFETCH(QString, given);
        QFETCH(bool, found);
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("FPHCARE/ICON"))));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("Backup"))));
        const QString root = dir.path();
        const QString path = given.arg(given.contains(QLatin1Char('\\')) ? QString(root).replace('/', '\\') : root);
        QCOMPARE(SleepStyleLoader::checkPath(path),
                 found ? root + QStringLiteral("/FPHCARE/ICON") : QString());
    }

    // Only the first summary file (by name) of a folder counts, and only a fifth CR-ended line
    // that is the word alone.
    void findsSleepStyleFolders_data()
    {
        QTest::addColumn<QByteArray>("firstName");
        QTest::addColumn<QByteArray>("firstHead");
        QTest::addColumn<bool>("found");
        QTest::newRow("upper case") << QByteArray("SUM0001.FPH") << header("SLEEPSTYLE") << true;
        QTest::newRow("mixed case") << QByteArray("sum0001.fph") << header("SleepStyle") << true;
        QTest::newRow("Icon") << QByteArray("SUM0001.FPH") << header("ICON") << false;
        QTest::newRow("blank after") << QByteArray("SUM0001.FPH") << header("SLEEPSTYLE ") << false;
        QTest::newRow("line feed before") << QByteArray("SUM0001.FPH") << header("\nSLEEPSTYLE") << false;
        QTest::newRow("ends before the fifth line") << QByteArray("SUM0001.FPH") << QByteArray("FPH\r1\r2\r")
                                                   << false;
        QTest::newRow("first file is an Icon's") << QByteArray("SUM0000.FPH") << header("ICON") << false;
    }
    void findsSleepStyleFolders()
    {
        QFETCH(QByteArray, firstName);
        QFETCH(QByteArray, firstHead);
        QFETCH(bool, found);
        QTemporaryDir dir;
        const QString icon = dir.filePath(QStringLiteral("FPHCARE/ICON"));
        QVERIFY(writeFile(icon + QStringLiteral("/B222/") + QString::fromLatin1(firstName), firstHead));
        QVERIFY(writeFile(icon + QStringLiteral("/B222/SUM0002.FPH"), header("SLEEPSTYLE")));
        QVERIFY(writeFile(icon + QStringLiteral("/A111/SUM0001.FPH"), header("SLEEPSTYLE")));
        QVERIFY(writeFile(icon + QStringLiteral("/C333/DET0001.FPH"), header("SLEEPSTYLE")));
        const QStringList expected = found ? QStringList{"A111", "B222"} : QStringList{"A111"};
        QCOMPARE(SleepStyleLoader::findSerials(icon), expected);
        SleepStyleLoader loader;
        QVERIFY(loader.Detect(dir.path()));
    }

    void detectsNoCard()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(QStringLiteral("FPHCARE/ICON/A111/SUM0001.FPH")), header("ICON")));
        SleepStyleLoader loader;
        QVERIFY(!loader.Detect(dir.path()));
        // Nothing usable there: a failed import, not one with nothing new.
        QCOMPARE(loader.Open(dir.path()), -1);
    }

    void convertsDeviceTimes_data()
    {
        QTest::addColumn<quint32>("packed");
        QTest::addColumn<quint32>("seconds");
        QTest::newRow("example") << quint32(0x4A2B2A2F) << quint32(1610702188);
        QTest::newRow("builder round trip")
            << pack(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59), QTimeZone::utc()))
            << quint32(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 5), QTimeZone::utc()).toSecsSinceEpoch());
        QTest::newRow("day 0") << pack(QDateTime(QDate(2024, 3, 1), QTime(1, 0), QTimeZone::utc())) - 1 << quint32(0);
        QTest::newRow("hour 24") << quint32(0xC0000000U | (24U << 9) | (1U << 5) | 1U) << quint32(0);
    }
    void convertsDeviceTimes()
    {
        QFETCH(quint32, packed);
        QFETCH(quint32, seconds);
        QCOMPARE(SleepStyleLoader::convertTime(packed), seconds);
    }

    void knowsEndMarkers_data()
    {
        QTest::addColumn<quint32>("packed");
        QTest::addColumn<bool>("end");
        QTest::newRow("all ones") << 0xFFFFFFFFU << true;
        QTest::newRow("low half FAFE") << 0x1234FAFEU << true;
        QTest::newRow("a time") << 0x4A2B2A2FU << false;
    }
    void knowsEndMarkers()
    {
        QFETCH(quint32, packed);
        QFETCH(bool, end);
        QCOMPARE(SleepStyleLoader::isEndMarker(packed), end);
    }

    // The five settings channels, again after a reset, and the loader's relief channels.
    void registersChannels()
    {
        for (int round = 0; round < 2; ++round) {
            if (round == 1)
                schema::resetChannels();
            const schema::Channel &epr = schema::channel[0xF306];
            QCOMPARE(epr.code(), QStringLiteral("EPR-ss"));
            QCOMPARE(epr.option(1), txtOn);
            QCOMPARE(epr.option(0), txtOff);
            QCOMPARE(schema::channel[0xF305].code(), QStringLiteral("SensAwakeLevel-ss"));
            QCOMPARE(schema::channel[0xF307].code(), QStringLiteral("EPRLevel-ss"));
            QCOMPARE(schema::channel[0xF308].code(), QStringLiteral("Ramp-ss"));
            QCOMPARE(schema::channel[0xF309].code(), QStringLiteral("Humidity-ss"));
            QCOMPARE(schema::channel[0xF309].label(), QStringLiteral("Humidity Level"));
            QCOMPARE(schema::channel[0xF307].dataType(), schema::INTEGER);
        }
        auto *loader = qobject_cast<SleepStyleLoader *>(findLoader(QStringLiteral("F&P-SleepStyle")));
        QVERIFY(loader);
        QCOMPARE(findLoader(QStringLiteral("sleepstyle")), loader);
        QCOMPARE(loader->pressureReliefModeChannel(), ChannelID(0xF306));
        QCOMPARE(loader->pressureReliefLevelChannel(), ChannelID(0xF307));
        const MachineInfo info = loader->defaultInfo();
        QCOMPARE(info.loadername, QStringLiteral("SleepStyle"));
        QCOMPARE(info.brand, QStringLiteral("Fisher & Paykel"));
        QCOMPARE(info.series, QStringLiteral("SleepStyle"));
        QCOMPARE(info.dataversion, 2);
    }
};

QUILM_TEST_GUILESS_MAIN(TestSleepStyleLoader)

#include "tst_sleepStyleLoader.moc"
