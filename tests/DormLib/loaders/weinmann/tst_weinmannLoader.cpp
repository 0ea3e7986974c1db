#include "DormLib/common/displayStrings.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/loaders/weinmann/weinmannChannels.h"
#include "DormLib/loaders/weinmann/weinmannLoader.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include "support/logCapture.h"
#include "support/testMain.h"
#include "support/weinmann/weinmannCard.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using weinmanncard::Pairs;

namespace {

int readIndex(WeinmannLoader &loader, const QByteArray &text)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    return loader.loadIndex(buffer);
}

int readConfig(WeinmannLoader &loader, const QByteArray &text)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    return loader.loadConfig(buffer);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A session starting at the local time given, for the day-dependent settings.
std::unique_ptr<Session> sessionAt(const QDateTime &start)
{
    auto s = std::make_unique<Session>(nullptr, SessionID(start.toSecsSinceEpoch()));
    s->set_first(start.toMSecsSinceEpoch());
    s->set_last(start.toMSecsSinceEpoch() + 3600000);
    return s;
}

} // namespace

// The Weinmann loader's identity: description texts, card detection, the machine information
// read without importing, the settings decoded from the configuration and its channels.
class TestWeinmannLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initializeStrings();
        schema::init();
        WeinmannLoader::Register();
    }

    void cleanupTestCase() { deleteLoaders(); }

    // Lines arrive in pieces of at most 250 bytes; "</desc>" ends the text only when one piece
    // holds it whole.
    void readsDescriptionTexts_data()
    {
        QTest::addColumn<int>("endAt");   // where "</desc>" starts within a long line
        QTest::addColumn<bool>("found");
        QTest::newRow("inside the second piece") << 260 << true;
        QTest::newRow("split across two pieces") << 246 << false;
        QTest::newRow("inside the first piece") << 10 << true;
    }

    void readsDescriptionTexts()
    {
        QFETCH(int, endAt);
        QFETCH(bool, found);
        const QByteArray head = "<desc>\n";
        const QByteArray line = QByteArray(endAt, ' ') + "</desc>" + QByteArray(600 - endAt, ' ') + "\n";
        const QByteArray tail = "after\n";
        QBuffer buffer;
        buffer.setData(head + line + tail);
        buffer.open(QIODevice::ReadOnly);
        const QByteArray text = readDescriptionText(buffer);
        QVERIFY(text.contains("</desc>"));
        if (found) {
            QVERIFY(!text.endsWith(tail));
            QVERIFY(text.size() < head.size() + line.size());
        } else {
            QCOMPARE(text, head + line + tail);
        }
    }

    // The index keeps decimal 32-bit numbers only, the configuration every text; a later element
    // replaces an earlier one and a text that does not parse leaves the table empty.
    void readsIndexAndConfiguration()
    {
        WeinmannLoader loader;
        const QByteArray text = weinmanncard::descriptionText(
            {{"A", "42"}, {"B", "12a"}, {"C", "2147483648"}, {"D", "-7"}, {"A", "43"}});
        QCOMPARE(readIndex(loader, text), 2);
        QCOMPARE(loader.index().value("A"), 43);
        QCOMPARE(loader.index().value("D"), -7);
        QCOMPARE(readConfig(loader, text), 4);
        QCOMPARE(loader.config().value("B"), QStringLiteral("12a"));
        QCOMPARE(loader.config().value("C"), QStringLiteral("2147483648"));

        QCOMPARE(readIndex(loader, "<desc><entry name=\"A\" val=\"1\"></desc>\n"), 0);
        QVERIFY(loader.index().isEmpty());
        QCOMPARE(readConfig(loader, "<desc>\n</desc>\n"), 0);
        QVERIFY(loader.config().isEmpty());
    }

    void namesModels_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << "SOMNOtron4";
        QTest::newRow("99") << 99 << "SOMNObalance";
        QTest::newRow("209") << 209 << "SOMNObalance";
        QTest::newRow("129") << 129 << "SOMNObalanceE";
        QTest::newRow("219") << 219 << "SOMNObalanceE";
        QTest::newRow("249") << 249 << "WEINMANNsoft";
        QTest::newRow("524288") << 524288 << "VENTIlogicLS";
        QTest::newRow("1048576") << 1048576 << "VENTIlogicPlus";
        QTest::newRow("9") << 9 << "unknown device";
        QTest::newRow("between the listed") << 100 << "unknown device";
        QTest::newRow("negative") << -1 << "unknown device";
        QTest::newRow("above 249") << 250 << "unknown device";
    }

    void namesModels()
    {
        QFETCH(int, number);
        QFETCH(QString, name);
        QCOMPARE(weinmannModelName(number), name);
    }

    void detectsCards()
    {
        QTemporaryDir dir;
        WeinmannLoader loader;
        QVERIFY(!loader.Detect(dir.filePath("missing")));
        QVERIFY(!loader.Detect(dir.path()));
        QVERIFY(writeFile(dir.filePath("wm_data.tdf"), "x"));
        QVERIFY(!loader.Detect(dir.path()));
        QVERIFY(writeFile(dir.filePath("WM_DATA.TDF"), "x"));
        QVERIFY(loader.Detect(dir.path()));
    }

    // The identity comes from WM_PARA.TPG when the card has it, else from the configuration copy
    // in WM_DATA.TDF.
    void peeksIdentity_data()
    {
        QTest::addColumn<QString>("paraText"); // "none": no parameter file
        QTest::addColumn<QString>("cdevn");     // "absent": key left out
        QTest::addColumn<QString>("cmode");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("modelNumber");
        QTest::addColumn<int>("modeWord");
        QTest::newRow("parameter file, automatic") << "" << "99" << "4" << 1 << "SOMNObalance" << "99" << 2;
        QTest::newRow("parameter file, fixed CPAP") << "" << "209" << "7" << 1 << "SOMNObalance" << "209" << 1;
        QTest::newRow("data file only") << "none" << "129" << "3" << 1 << "SOMNObalanceE" << "129" << 2;
        QTest::newRow("device number 9") << "none" << "9" << "4" << 1 << "unknown device" << "9" << 2;
        QTest::newRow("device number missing") << "" << "absent" << "absent" << 1 << "SOMNOtron4" << "" << 2;
        QTest::newRow("device number not a number") << "" << "abc" << "4" << 1 << "SOMNOtron4" << "abc" << 2;
        QTest::newRow("empty parameter file wins over a good data file")
            << "empty" << "99" << "4" << 0 << "" << "" << 0;
        QTest::newRow("parameter file that does not parse") << "<desc>" << "99" << "4" << 0 << "" << "" << 0;
    }

    void peeksIdentity()
    {
        QFETCH(QString, paraText);
        QFETCH(QString, cdevn);
        QFETCH(QString, cmode);
        QFETCH(int, type);
        QFETCH(QString, model);
        QFETCH(QString, modelNumber);
        QFETCH(int, modeWord);

        QTemporaryDir dir;
        weinmanncard::Card card;
        Pairs config;
        for (const auto &pair : card.config) {
            if ((pair.first == "CDEVN00" && cdevn == "absent") || (pair.first == "CMODE00" && cmode == "absent"))
                continue;
            config.append(pair);
        }
        card.config = config;
        card.set("CDEVN00", cdevn == "absent" ? QString() : cdevn);
        if (cdevn == "absent")
            card.config.removeLast();
        if (cmode != "absent")
            card.set("CMODE00", cmode);
        card.para = paraText.isEmpty();
        QVERIFY(weinmanncard::write(dir.path(), card));
        if (paraText == "empty")
            QVERIFY(writeFile(dir.filePath("WM_PARA.TPG"), QByteArray()));
        else if (paraText == "<desc>")
            QVERIFY(writeFile(dir.filePath("WM_PARA.TPG"), "<desc>\n<entry name=\"CSN__00\" val=\"1\"/>\n"));

        WeinmannLoader loader;
        // The path may come with backslashes.
        const MachineInfo info = loader.PeekInfo(QDir::toNativeSeparators(dir.path()).replace('/', '\\'));
        QCOMPARE(int(info.type), type);
        QCOMPARE(info.model, model);
        QCOMPARE(info.modelnumber, modelNumber);
        QCOMPARE(int(info.capabilities), modeWord);
        if (type != 0) {
            QCOMPARE(info.serial, QStringLiteral("WM27013456"));
            QCOMPARE(info.series, QStringLiteral("SOMNObalance"));
            QCOMPARE(info.loadername, QStringLiteral("Weinmann"));
            QCOMPARE(info.brand, QStringLiteral("Weinmann"));
            QCOMPARE(info.dataversion, 3);
        }
    }

    void peeksNothingWithoutConfiguration()
    {
        QTemporaryDir dir;
        WeinmannLoader loader;
        QCOMPARE(int(loader.PeekInfo(dir.path()).type), 0);
        // An index without the configuration's offset.
        QVERIFY(writeFile(dir.filePath("WM_DATA.TDF"), weinmanncard::descriptionText({{"YearComplianceOffset", "0"}})));
        QCOMPARE(int(loader.PeekInfo(dir.path()).type), 0);
    }

    void decodesSettings_data()
    {
        QTest::addColumn<Pairs>("config");
        QTest::addColumn<int>("storedMode"); // 0: the session holds no mode
        QTest::addColumn<Pairs>("expected"); // channel code, value ("-": not set)
        QTest::newRow("fixed CPAP") << Pairs{{"CMODE00", "7"}, {"CPAP_00", "85"}} << 0
                                    << Pairs{{"PAPMode", "1"}, {"Pressure", "8.5"}, {"PressureMin", "-"},
                                             {"PressureMax", "-"}, {"WM_PressureRise", "-"}};
        QTest::newRow("automatic")
            << Pairs{{"CMODE00", "4"}, {"LPL__00", "40"}, {"UPL__00", "120"}, {"PRISE00", "5"}} << 0
            << Pairs{{"PAPMode", "2"}, {"PressureMin", "4"}, {"PressureMax", "12"}, {"WM_PressureRise", "0.5"},
                     {"Pressure", "-"}};
        QTest::newRow("unknown mode counts as automatic")
            << Pairs{{"CMODE00", "3"}, {"LPL__00", "40"}} << 0 << Pairs{{"PAPMode", "2"}, {"PressureMin", "4"}};
        QTest::newRow("the session's own mode and pressures win")
            << Pairs{{"CMODE00", "7"}, {"LPL__00", "40"}, {"UPL__00", "120"}} << 2
            << Pairs{{"PAPMode", "2"}, {"PressureMin", "5"}, {"PressureMax", "12"}};
        QTest::newRow("another stored mode takes no pressures")
            << Pairs{{"CMODE00", "4"}, {"LPL__00", "40"}, {"CPAP_00", "85"}} << 3
            << Pairs{{"PAPMode", "3"}, {"PressureMin", "-"}, {"Pressure", "-"}};
        QTest::newRow("soft start off")
            << Pairs{{"SSTAR00", "0"}, {"SSTME00", "20"}, {"SSPRS00", "45"}} << 0
            << Pairs{{"WM_SoftStart", "0"}, {"RampTime", "-"}, {"RampPressure", "-"}};
        QTest::newRow("soft start on") << Pairs{{"SSTAR00", "1"}, {"SSTME00", "20"}, {"SSPRS00", "45"}} << 0
                                       << Pairs{{"WM_SoftStart", "1"}, {"RampTime", "20"}, {"RampPressure", "4.5"}};
        QTest::newRow("humidifier off") << Pairs{{"HUMID00", "0"}, {"HUMST00", "4"}} << 0
                                        << Pairs{{"WM_HumidStat", "0"}, {"WM_HumidLevel", "-"}};
        QTest::newRow("humidifier on") << Pairs{{"HUMID00", "1"}, {"HUMST00", "4"}} << 0
                                       << Pairs{{"WM_HumidStat", "1"}, {"WM_HumidLevel", "4"}};
        QTest::newRow("counters, firmware and missing keys")
            << Pairs{{"USETM00", "90"}, {"WM_TherapyTime", "30"}, {"CFWVE00", "2.1"}, {"PAPSP00", "x"}} << 0
            << Pairs{{"WM_UsedTime", "1.5"},  {"WM_TherapyTime", "0.5"}, {"WM_HumidifierTime", "0"},
                     {"WM_Firmware", "2.1"},  {"WM_SoftPAPLock", "0"},   {"WM_SoftPAPLevel", "0"},
                     {"WM_Masktest", "0"},    {"WM_Autostart", "0"},     {"WM_InfoMenu", "0"},
                     {"WM_StoreDiary", "0"},  {"WM_AutoStorage", "0"},   {"WM_ManStorage", "0"}};
    }

    void decodesSettings()
    {
        QFETCH(Pairs, config);
        QFETCH(int, storedMode);
        QFETCH(Pairs, expected);
        WeinmannLoader loader;
        for (const auto &pair : config)
            loader.config().insert(pair.first, pair.second);
        auto session = sessionAt(QDateTime(QDate(2024, 5, 2), QTime(22, 0)));
        if (storedMode != 0) {
            session->settings().insert(ch::PAPMode, storedMode);
            if (storedMode == 2)
                session->settings().insert(ch::PressureMin, 5.0);
        }
        LogCapture log;
        loader.decodeSettings(session.get());
        for (const auto &[code, value] : expected) {
            const ChannelID id = schema::channel[code].id();
            QVERIFY2(id != 0, qPrintable(code));
            if (value == "-")
                QVERIFY2(!session->settings().contains(id), qPrintable(code));
            else
                QCOMPARE(session->settings().value(id).toString(), value);
        }
        const int modeLines = log.count(QtDebugMsg, "WMLoader unknown Device-Mode - please report this");
        // Any mode text but 7 and 4, a missing one too, is logged when the session has no mode.
        QString mode;
        for (const auto &pair : config)
            if (pair.first == "CMODE00")
                mode = pair.second;
        QCOMPARE(modeLines, storedMode == 0 && mode != "7" && mode != "4" ? 1 : 0);
    }

    // The humidifier share of the day that ends at noon; no configuration leaves the session alone.
    void readsHumidifierShareOfTheDay_data()
    {
        QTest::addColumn<QTime>("start");
        QTest::addColumn<double>("share");
        QTest::newRow("night, the day before") << QTime(3, 0) << 25.0;
        QTest::newRow("noon, the same day") << QTime(12, 0) << 40.0;
        QTest::newRow("11:59, the day before") << QTime(11, 59) << 25.0;
    }

    void readsHumidifierShareOfTheDay()
    {
        QFETCH(QTime, start);
        QFETCH(double, share);
        WeinmannLoader loader;
        loader.dayValues().insert("2024.05.01", 25.0);
        loader.dayValues().insert("2024.05.02", 40.0);
        auto session = sessionAt(QDateTime(QDate(2024, 5, 2), start));
        loader.decodeSettings(session.get());
        QVERIFY(session->settings().isEmpty());

        loader.config().insert("CMODE00", "4");
        loader.decodeSettings(session.get());
        QCOMPARE(session->settings().value(WM_HumidUsage).toDouble(), share);
    }

    // Registration gives the 23 channels under "CPAP"; a reset gives them again.
    void registersChannels()
    {
        for (int round = 0; round < 2; ++round) {
            if (round == 1)
                schema::resetChannels();
            const QList<QPair<ChannelID, const char *>> ids{
                {0xd123, "WM_Artefact"},     {0xd131, "WM_EpFlowLimit"},  {0xd132, "WM_EpSnore"},
                {0xd133, "WM_EpMildObs"},    {0xd134, "WM_EpSevereObs"},  {0xd140, "WM_rRMV"},
                {0xd200, "WM_HumidStat"},    {0xd201, "WM_HumidLevel"},   {0xd202, "WM_HumidUsage"},
                {0xd205, "WM_SoftPAPLock"},  {0xd206, "WM_SoftPAPLevel"}, {0xd207, "WM_SoftStart"},
                {0xd210, "WM_PressureRise"}, {0xd220, "WM_Masktest"},     {0xd221, "WM_Autostart"},
                {0xd222, "WM_InfoMenu"},     {0xd223, "WM_StoreDiary"},   {0xd230, "WM_AutoStorage"},
                {0xd231, "WM_ManStorage"},   {0xd240, "WM_UsedTime"},     {0xd241, "WM_TherapyTime"},
                {0xd242, "WM_HumidifierTime"}, {0xd250, "WM_Firmware"}};
            for (const auto &[id, code] : ids) {
                QVERIFY2(schema::channel.contains(id), code);
                QCOMPARE(schema::channel[id].code(), QString::fromLatin1(code));
                QVERIFY(schema::channel.groups().value("CPAP").contains(QString::fromLatin1(code)));
                const QColor expected = id == 0xd205 ? QColor(Qt::green) : id == 0xd206 ? QColor(Qt::blue)
                                                                                      : QColor(Qt::black);
                if (id >= 0xd200)
                    QCOMPARE(schema::channel[id].defaultColor(), expected);
            }
            QCOMPARE(schema::channel[0xd123].order(), qint16(103));
            QCOMPARE(schema::channel[0xd132].order(), qint16(101));
            QCOMPARE(schema::channel[0xd131].order(), qint16(102));
            QCOMPARE(schema::channel[0xd134].order(), qint16(110));
            QCOMPARE(schema::channel[0xd133].order(), qint16(111));
            QCOMPARE(schema::channel[0xd201].options().value(0), txtOff);
            QCOMPARE(schema::channel[0xd201].options().value(5), QStringLiteral("5"));
            QVERIFY(!schema::channel[0xd230].options().contains(2));
            QCOMPARE(schema::channel[0xd230].options().value(3), QStringLiteral("Detailed signal data"));
        }
        const auto *loader = qobject_cast<const CPAPLoader *>(findLoader(QStringLiteral("weinmann")));
        QVERIFY(loader);
        QCOMPARE(loader->pressureReliefModeChannel(), ChannelID(0xd205));
        QCOMPARE(loader->pressureReliefLevelChannel(), ChannelID(0xd206));
        QCOMPARE(loader->pressureReliefLabel(), QStringLiteral("SoftPAP: "));
        QCOMPARE(loader->modeChannel(), ch::PAPMode);
    }
};

QUILM_TEST_GUILESS_MAIN(TestWeinmannLoader)

#include "tst_weinmannLoader.moc"
