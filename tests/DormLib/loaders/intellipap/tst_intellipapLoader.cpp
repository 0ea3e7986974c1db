#include "DormLib/loaders/intellipap/intellipapLoader.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include "support/testMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// Answers which import Open chose instead of importing.
class ChoosingLoader : public IntellipapLoader
{
public:
    int dv5Result = 1;
    QStringList calls;
    int OpenDV5(const QString &path) override
    {
        calls << "DV5 " + path;
        return dv5Result;
    }
    int OpenDV6(const QString &path) override
    {
        calls << "DV6 " + path;
        return 7;
    }
};

} // namespace

// Card detection, the choice between the two imports, device time, model names, history file
// listing and the loader's channels.
class TestIntellipapLoader : public QObject
{
    Q_OBJECT

private slots:
    void detects_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("detected");
        QTest::newRow("DV5") << QStringList{"SL/SET1"} << "" << true;
        QTest::newRow("DV5 folder picked") << QStringList{"SL/SET1"} << "/SL" << true;
        QTest::newRow("DV6") << QStringList{"DV6/SET.BIN"} << "" << true;
        QTest::newRow("DV6 folder picked") << QStringList{"DV6/SET.BIN"} << "/DV6" << true;
        QTest::newRow("SL without SET1 hides DV6") << QStringList{"SL/U", "DV6/SET.BIN"} << "" << false;
        QTest::newRow("DV6 without SET.BIN") << QStringList{"DV6/U.BIN"} << "" << false;
        QTest::newRow("neither") << QStringList{"other/SET1"} << "" << false;
        QTest::newRow("missing folder") << QStringList{} << "/nothing" << false;
    }
    void detects()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, suffix);
        QTemporaryDir dir;
        for (const QString &file : files)
            QVERIFY(touch(dir.path() + "/" + file));
        IntellipapLoader loader;
        QTEST(loader.Detect(dir.path() + suffix), "detected");
    }

    // DV5 first; DV6 when the card has no SL or its DV5 import failed. Backslashes and an
    // inner folder lead to the card root.
    void choosesImport_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("dv5Result");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("result");
        QTest::newRow("DV5") << QStringList{"SL"} << "" << 3 << QStringList{"DV5"} << 3;
        QTest::newRow("both, DV5 imports") << QStringList{"SL", "DV6"} << "" << 0 << QStringList{"DV5"} << 0;
        QTest::newRow("both, DV5 fails") << QStringList{"SL", "DV6"} << "" << -1 << QStringList{"DV5", "DV6"} << 7;
        QTest::newRow("DV5 fails alone") << QStringList{"SL"} << "" << -1 << QStringList{"DV5"} << -1;
        QTest::newRow("DV6 folder picked") << QStringList{"DV6"} << "/DV6" << 0 << QStringList{"DV6"} << 7;
        QTest::newRow("backslashes") << QStringList{"DV6"} << "\\DV6" << 0 << QStringList{"DV6"} << 7;
        QTest::newRow("neither") << QStringList{} << "" << 0 << QStringList{} << -1;
    }
    void choosesImport()
    {
        QFETCH(QStringList, folders);
        QFETCH(QString, suffix);
        QFETCH(QStringList, calls);
        QTemporaryDir dir;
        for (const QString &folder : folders)
            QVERIFY(QDir().mkpath(dir.path() + "/" + folder));
        ChoosingLoader loader;
        QFETCH(int, dv5Result);
        loader.dv5Result = dv5Result;
        QTEST(loader.Open(dir.path() + suffix), "result");
        QStringList expected;
        for (const QString &call : calls)
            expected << call + " " + dir.path();
        QCOMPARE(loader.calls, expected);
    }

    void helpers()
    {
        QCOMPARE(deviceTimeToUnix(0), 1009843200u);
        QCOMPARE(deviceTimeToUnix(3285124096u), 0u);
        QCOMPARE(intellipapProductName("DV64D"), QStringLiteral("Blue StandardPlus"));
        QCOMPARE(intellipapProductName("DV63E"), QStringLiteral("Blue (IntelliPAP 2) AutoPlus"));
        QCOMPARE(intellipapProductName("DV99"), QStringLiteral("unknown product"));

        QTemporaryDir dir;
        for (const char *name : {"SET_20230101.BIN", "SET_20230102.BIN", "S_20230101.BIN", "SET.BIN"})
            QVERIFY(touch(dir.path() + "/" + name));
        QVERIFY(QDir().mkpath(dir.path() + "/SET_20230103.BIN"));
        QCOMPARE(listHistoryFiles(dir.path(), "SET.BIN", true), (QStringList{"SET_20230102.BIN", "SET_20230101.BIN"}));
        QCOMPARE(listHistoryFiles(dir.path(), "S.BIN", false), (QStringList{"S_20230101.BIN"}));
    }

    void registersChannels()
    {
        IntellipapLoader loader;
        loader.registerChannels();
        QCOMPARE(INTPSmartFlexMode, 0x1165u);
        QCOMPARE(INTPSmartFlexLevel, 0x1169u);
        QCOMPARE(ch::INTP_SnoreFlag, 0xE301u);
        QCOMPARE(schema::channel[INTPSmartFlexMode].code(), QStringLiteral("INTPSmartFlexMode"));
        QCOMPARE(schema::channel[INTPSmartFlexMode].option(2), QStringLiteral("Full Time"));
        QCOMPARE(schema::channel[ch::INTP_SnoreFlag].label(), QStringLiteral("SN"));
        QCOMPARE(loader.loaderName(), QStringLiteral("Intellipap"));
        QCOMPARE(loader.defaultInfo().series, QStringLiteral("Intellipap"));
    }
};

QUILM_TEST_GUILESS_MAIN(TestIntellipapLoader)
#include "tst_intellipapLoader.moc"
