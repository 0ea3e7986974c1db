#include <QtTest>

#include "DormLib/common/displayStrings.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"
#include "support/channelOptions.h"
#include "support/logCapture.h"
#include "support/testMain.h"

using namespace schema;

namespace {

const int kXmlChannels = 9;
const int kBuiltinChannels = 104;

// A device loader that registers one waveform channel of its own each time it is asked.
class TestLoader : public MachineLoader
{
public:
    TestLoader(MachineType type, ChannelID id, const QString &code)
        : MachineLoader(type)
        , m_id(id)
        , m_code(code)
    {
    }

    const QString &loaderName() const override { return m_code; }

    void registerChannels() override
    {
        ++calls;
        channelList.add(QStringLiteral("CPAP"), new Channel(m_id, WAVEFORM, machineType(), SESSION, m_code, m_code,
                                                            m_code, m_code, QString(), DEFAULT, Qt::black, 0));
        // A loader may take over a built-in id variable, as one with its own end-expiratory settings does.
        if (machineType() == MT_CPAP)
            ch::EEPAPLo = m_id;
    }

    int calls = 0;

private:
    ChannelID m_id;
    QString m_code;
};

QMap<ChannelID, int> orderedChannels()
{
    QMap<ChannelID, int> result;
    for (const Channel *chan : channelList) {
        if (chan->order() != 255)
            result.insert(chan->id(), chan->order());
    }
    return result;
}

} // namespace

class TestSchema : public QObject
{
    Q_OBJECT

    QList<LogCapture::Line> m_initLog;

private slots:
    void initTestCase()
    {
        initializeStrings();
        LogCapture log;
        init();
        m_initLog = log.lines();
    }

    void firstInitLogsNoProblem()
    {
        QStringList problems;
        for (const LogCapture::Line &line : std::as_const(m_initLog)) {
            if (line.type != QtDebugMsg && line.type != QtInfoMsg)
                problems.append(line.text);
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void registryAfterInit()
    {
        QVERIFY(channelsInitialized);
        QCOMPARE(channelList.size(), kXmlChannels + kBuiltinChannels);
        QCOMPARE(channelList.names().size(), kXmlChannels + kBuiltinChannels);
        QCOMPARE(&channel, &channelList);

        QMap<QString, int> groupSizes;
        for (auto it = channelList.groups().cbegin(); it != channelList.groups().cend(); ++it)
            groupSizes[it.key()] = int(it.value().size());
        const QMap<QString, int> expected = {{"CPAP", 78}, {"OXI", 6},  {"POS", 3},    {"JOURNAL", 9},
                                             {"SLEEP", 14}, {"RMS9", 1}, {"MACHINE", 2}};
        QCOMPARE(groupSizes, expected);

        QVERIFY(!channelList.contains(ChannelID(0)));
        QVERIFY(!channelList.contains(QStringLiteral("Empty")));
        QCOMPARE(emptyChannel.code(), QStringLiteral("Empty"));
        QCOMPARE(emptyChannel.fullname(), QStringLiteral("Empty"));
        QCOMPARE(emptyChannel.description(), QStringLiteral("Empty Channel"));
        QCOMPARE(emptyChannel.type(), DATA);
        QCOMPARE(emptyChannel.scope(), DAY);
        QCOMPARE(emptyChannel.machineType(), MT_UNKNOWN);
        QCOMPARE(emptyChannel.defaultColor(), QColor(Qt::black));
    }

    void builtin_data()
    {
        QTest::addColumn<uint>("id");
        QTest::addColumn<uint>("variable");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("code");
        QTest::addColumn<uint>("type");
        QTest::addColumn<int>("machtype");
        QTest::addColumn<int>("scope");
        QTest::addColumn<int>("datatype");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("fullname");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("description");
        QTest::addColumn<uint>("link");

        const uint wave = WAVEFORM;
        QTest::newRow("shared texts") << 0x110Cu << ch::Pressure << "CPAP" << "Pressure" << wave << 1 << 3 << 0
                                      << "cmH2O" << "#ff0000" << "Pressure" << "Pressure" << "Therapy Pressure" << 0u;
        QTest::newRow("fixed texts") << 0x1801u << ch::SPO2 << "OXI" << "SPO2" << wave << 2 << 3 << 0 << "%"
                                     << "#0000ff" << "SpO2 %" << "SpO2" << "Blood-oxygen saturation percentage" << 0u;
        QTest::newRow("trailing blank") << 0x1008u << ch::VSnore2 << "CPAP" << "VSnore2" << uint(FLAG) << 1 << 3 << 0
                                        << "Events/hr" << "#ff0000" << "Vibratory Snore (VS2) " << "VS2"
                                        << "A vibratory snore as detected by a System One device" << 0u;
        QTest::newRow("linked") << 0x1102u << ch::MaskPressureHi << "CPAP" << "MaskPressureHi" << wave << 1 << 3 << 0
                                << "cmH2O" << "#0000ff" << "Mask Pressure" << "Mask Pressure"
                                << "Mask Pressure (High frequency)" << 0x1101u;
        QTest::newRow("code with blank") << 0x1805u << ch::PerfIndex << "OXI" << "Perf. Index" << wave << 2 << 3 << 0
                                         << "%" << "#ff00ff" << "Perfusion Index" << "Perf. Index %"
                                         << "A relative assessment of the pulse strength at the monitoring site" << 0u;
        QTest::newRow("unit with blank") << 0x0804u << ch::Height << "JOURNAL" << "Height" << uint(DATA) << 4 << 2
                                         << int(DOUBLE) << " cm" << "#000000" << "Height" << "Height"
                                         << "Physical Height" << 0u;
        QTest::newRow("degrees Celsius") << 0x2103u << ch::AWWristTemp << "SLEEP" << "AWWristTemp" << uint(DATA) << 3
                                         << 3 << int(DOUBLE) << "°C" << "#4682b4" << "Wrist Temperature"
                                         << "Wrist Temperature"
                                         << "Wrist temperature measured by Apple Watch, stored in Celsius" << 0u;
        QTest::newRow("rich text") << 0xD000u << ch::Journal << "JOURNAL" << "Journal" << uint(DATA) << 4 << 2
                                   << int(RICHTEXT) << "" << "#000000" << "Journal Notes" << "Journal"
                                   << "Journal Notes" << 0u;
        QTest::newRow("option setting") << 0x1023u << ch::RampPressure << "CPAP" << "RampPressure" << uint(SETTING)
                                        << 1 << 3 << 9 << "cmH2O" << "#000000" << "Ramp Pressure" << "Ramp Pressure"
                                        << "Starting Ramp Pressure" << 0u;
        QTest::newRow("position") << 0x2990u << ch::Orientation << "POS" << "Orientation" << wave << 5 << 3 << 0
                                  << "Degrees" << "#00008b" << "Orientation" << "Orientation"
                                  << "Sleep position in degrees" << 0u;
        QTest::newRow("shared colour") << 0x1202u << ch::SteadyBreathingSpan << "CPAP" << "SteadyBreathingSpan"
                                       << uint(SPAN) << 1 << 3 << 0 << "l/min" << "#ffb6c1" << "Steady breathing (SB)"
                                       << "SB" << "Low variation in minute ventilation" << 0u;
        QTest::newRow("named grey") << 0x100Au << ch::LeakFlag << "CPAP" << "LeakFlag" << uint(FLAG) << 1 << 3 << 0
                                    << "Events/hr" << "#d3d3d3" << "Leak Flag (LF)" << "LF"
                                    << "A large mask leak affecting device performance." << 0u;
        QTest::newRow("after no-channel") << 0x111Fu << ch::TestChan2 << "CPAP" << "TestChan2" << uint(DATA) << 1 << 3
                                          << int(INTEGER) << "" << "#0000ff" << "Debugging channel #2" << "Test #2"
                                          << "For internal use only" << 0u;
    }
    void builtin()
    {
        QFETCH(uint, id);
        QFETCH(uint, variable);
        QFETCH(QString, group);
        QFETCH(QString, code);
        QFETCH(uint, type);
        QFETCH(int, machtype);
        QFETCH(int, scope);
        QFETCH(int, datatype);
        QFETCH(QString, unit);
        QFETCH(QString, colour);
        QFETCH(QString, fullname);
        QFETCH(QString, label);
        QFETCH(QString, description);
        QFETCH(uint, link);

        QCOMPARE(variable, id);
        const Channel &c = channelList[id];
        QCOMPARE(&channelList[code], &c);
        QCOMPARE(channelList.groups().value(group).value(code), &c);
        QCOMPARE(uint(c.type()), type);
        QCOMPARE(int(c.machineType()), machtype);
        QCOMPARE(int(c.scope()), scope);
        QCOMPARE(int(c.dataType()), datatype);
        QCOMPARE(c.units(), unit);
        QCOMPARE(c.defaultColor(), QColor(colour));
        QCOMPARE(c.fullname(), fullname);
        QCOMPARE(c.label(), label);
        QCOMPARE(c.description(), description);
        QCOMPARE(c.link(), ChannelID(link));
        QVERIFY(c.enabled());
    }

    void variablesOfXmlChannels_data()
    {
        QTest::addColumn<uint>("variable");
        QTest::addColumn<uint>("expected");
        QTest::newRow("RMS9_E01") << ch::RMS9_E01 << 0x1160u;
        QTest::newRow("RMS9_E02") << ch::RMS9_E02 << 0x1161u;
        QTest::newRow("SetPressure") << ch::SetPressure << 0x1162u;
        QTest::newRow("HumidSet has no channel") << ch::HumidSet << 0u;
        QTest::newRow("IntUnk1") << ch::IntUnk1 << 0x1167u;
        QTest::newRow("IntUnk2") << ch::IntUnk2 << 0x1168u;
        QTest::newRow("NoChannel") << NoChannel << 0u;
        QTest::newRow("set by a loader only") << ch::INTP_SnoreFlag << 0u;
    }
    void variablesOfXmlChannels()
    {
        QFETCH(uint, variable);
        QFETCH(uint, expected);
        QCOMPARE(variable, expected);
    }

    void lookupByCodeIsCaseSensitive()
    {
        QCOMPARE(channelList[QStringLiteral("Leak")].id(), ChannelID(0x1108));
        QCOMPARE(&channelList[QStringLiteral("leak")], &emptyChannel);
        QCOMPARE(&channelList[ChannelID(0xBEEF)], &emptyChannel);
    }

    void settingsMadeAfterRegistration()
    {
        QCOMPARE(channelList[0x1108].lowerThreshold(), 24.0F);
        QCOMPARE(channelList[0x1108].upperThreshold(), 0.0F);
        QCOMPARE(channelList[0x110C].lowerThreshold(), 0.0F);

        QCOMPARE(optionsText(channelList[0x1200]),
                 QStringLiteral("0=Unknown;1=CPAP;2=APAP (Variable);3=Fixed Bi-Level;4=Auto Bi-Level (Fixed PS);"
                                "5=Auto Bi-Level (Variable PS);6=ASV (Fixed EPAP);7=ASV (Variable EPAP);8=AVAPS"));
        QVERIFY(channelList[0x1200].option(9).isNull());
        QCOMPARE(optionsText(channelList[0x1023]), QStringLiteral("0=Off"));

        QList<ChannelID> overview;
        for (const Channel *chan : channelList) {
            if (chan->showInOverview())
                overview.append(chan->id());
        }
        std::sort(overview.begin(), overview.end());
        QCOMPARE(overview, (QList<ChannelID>{0x1000, 0x1028, 0x1103, 0x1105, 0x1106, 0x1108, 0x1113, 0x1158, 0x1201,
                                             0x1202}));

        QCOMPARE(channelList[0x1101].linkedChannels(), QList<Channel *>{&channelList[0x1102]});
        QVERIFY(orderedChannels().isEmpty());
    }

    void ahiLists()
    {
        const QList<ChannelID> ahi = {0x1001, 0x1010, 0x1002, 0x1003, 0x1011, 0x1012, 0x1004};
        const QList<ChannelID> cahi = {0x1001, 0x1012};
        const QList<ChannelID> oahi = {0x1010, 0x1002, 0x1003, 0x1011, 0x1004};
        QCOMPARE(ahiChannels, ahi);
        QCOMPARE(cahiChannels, cahi);
        QCOMPARE(oahiChannels, oahi);
        QCOMPARE(&centralChannels, &cahiChannels);
        QCOMPARE(&obstructiveChannels, &oahiChannels);

        QCOMPARE(compositeChannels(0xFFFF), &ahiChannels);
        QCOMPARE(compositeChannels(0xFFFE), &oahiChannels);
        QCOMPARE(compositeChannels(0xFFFD), &cahiChannels);
        QCOMPARE(compositeChannels(0xFFFC), nullptr);
        QCOMPARE(compositeChannels(0x1001), nullptr);
    }

    void orders()
    {
        setOrders();
        const QMap<ChannelID, int> expected = {
            {0x1028, 1},  {0x1000, 2},  {0x1027, 3},  {0x1158, 4},  {0x1001, 5},   {0x100B, 6},   {0x1010, 7},
            {0x1002, 8},  {0x1004, 9},  {0x1003, 10}, {0x1011, 11}, {0x1012, 12},  {0x1005, 13},  {0x1006, 14},
            {0x100C, 15}, {0x1007, 16}, {0x1008, 17}, {0x1202, 18}, {0x101E, 256}, {0x101F, 257},
        };
        QCOMPARE(orderedChannels(), expected);
    }

    void secondInitChangesNothing()
    {
        Channel *leak = &channelList[0x1108];
        leak->setLabel(QStringLiteral("Mine"));
        ch::Pressure = 0xBEEF;
        init();
        const ChannelID pressure = ch::Pressure;
        ch::Pressure = 0x110C;
        const QString label = leak->label();
        leak->setLabel(leak->defaultLabel());

        QCOMPARE(pressure, ChannelID(0xBEEF));
        QCOMPARE(label, QStringLiteral("Mine"));
        QCOMPARE(&channelList[0x1108], leak);
        QCOMPARE(channelList.size(), kXmlChannels + kBuiltinChannels);
        QCOMPARE(ahiChannels.size(), 7);
    }

    void clearing()
    {
        clearChannels();
        QCOMPARE(channelList.size(), 0);
        QVERIFY(channelList.names().isEmpty());
        QVERIFY(channelList.groups().isEmpty());
        QVERIFY(ahiChannels.isEmpty() && cahiChannels.isEmpty() && oahiChannels.isEmpty());
        QVERIFY(!channelsInitialized);
        QCOMPARE(channelList.docType(), QStringLiteral("channels"));
        QCOMPARE(emptyChannel.code(), QStringLiteral("Empty"));

        // The lookups of an empty registry hand back the shared empty channel; ordering must not touch it.
        setOrders();
        QCOMPARE(emptyChannel.order(), qint16(255));

        init();
        QCOMPARE(channelList.size(), kXmlChannels + kBuiltinChannels);
        QCOMPARE(ahiChannels.size(), 7);
        QCOMPARE(oahiChannels.size(), 5);
    }

    void builtinRefusedWhenIdTaken()
    {
        clearChannels();
        channelList.add(QStringLiteral("CPAP"), new Channel(0x1200, SETTING, MT_CPAP, SESSION, "Mine", "Mine", "Mine",
                                                            "Mine", QString(), INTEGER, Qt::black, 0));
        LogCapture log;
        init();
        const QStringList critical = log.texts(QtCriticalMsg);
        const QString code = channelList[0x1200].code();
        const bool hasOptions = !channelList[0x1200].options().isEmpty();
        const int size = channelList.size();
        const ChannelID variable = ch::PAPMode;
        clearChannels();
        init();

        QCOMPARE(critical, QStringList{"Channels already contains id 4608 \"PAPMode\""});
        QCOMPARE(code, QStringLiteral("Mine"));
        QVERIFY(!hasOptions);
        QCOMPARE(size, kXmlChannels + kBuiltinChannels);
        QCOMPARE(variable, ChannelID(0x1200));
    }

    void resetAsksEveryLoader()
    {
        auto *cpap = new TestLoader(MT_CPAP, 0xE409, QStringLiteral("TestCpapSetting"));
        auto *oxi = new TestLoader(MT_OXIMETER, 0xE901, QStringLiteral("TestOxiWave"));
        registerLoader(cpap);
        registerLoader(oxi);
        QCOMPARE(cpap->calls, 1);
        QCOMPARE(channelList[QStringLiteral("TestOxiWave")].id(), ChannelID(0xE901));
        QCOMPARE(ch::EEPAPLo, ChannelID(0xE409));
        QCOMPARE(loadersOfType(MT_UNKNOWN), (QList<MachineLoader *>{cpap, oxi}));
        QCOMPARE(loadersOfType(MT_OXIMETER), QList<MachineLoader *>{oxi});
        QVERIFY(loadersOfType(MT_JOURNAL).isEmpty());

        // Whatever a user changed is back to its defaults afterwards.
        channelList[0x1108].setLabel(QStringLiteral("Mine"));
        channelList[0x1108].setLowerThreshold(40.0F);
        channelList[0x1028].setOrder(99);
        channelList[0x1108].setShowInOverview(false);

        resetChannels();

        QCOMPARE(cpap->calls, 2);
        QCOMPARE(oxi->calls, 2);
        QCOMPARE(channelList.size(), kXmlChannels + kBuiltinChannels + 2);
        QCOMPARE(channelList[0x1108].label(), QStringLiteral("Leak Rate"));
        QCOMPARE(channelList[0x1108].lowerThreshold(), 24.0F);
        QVERIFY(channelList[0x1108].showInOverview());
        QCOMPARE(channelList[0x1028].order(), qint16(1));
        QCOMPARE(channelList[0x101F].order(), qint16(257));
        QCOMPARE(ch::EEPAPLo, ChannelID(0xE409));
        QCOMPARE(ahiChannels.size(), 7);
        QVERIFY(channelsInitialized);

        deleteLoaders();
        QVERIFY(loadersOfType(MT_UNKNOWN).isEmpty());
        resetChannels();
        QCOMPARE(channelList.size(), kXmlChannels + kBuiltinChannels);
        QCOMPARE(ch::EEPAPLo, ChannelID(0x11A8));
    }

    void resetRunsRegistrationsInOrder()
    {
        QStringList ran;
        // Each one sees the rebuilt registry: the XML and built-in channels are back.
        addChannelRegistration([&ran] { ran.append("first " + QString::number(channelList.size())); });
        addChannelRegistration([&ran] { ran.append("second " + QString::number(channelList.size())); });
        resetChannels();
        const QString size = QString::number(kXmlChannels + kBuiltinChannels);
        QCOMPARE(ran, QStringList({"first " + size, "second " + size}));

        clearChannelRegistrations();
        resetChannels();
        QCOMPARE(ran.size(), 2);
    }

    // Last: it leaves a request to quit with the application, which the test takes up.
    void unreadableResourceEndsTheProgram()
    {
        clearChannels();
        Q_CLEANUP_RESOURCE(quilm_resources);
        const bool resourceGone = !QFile::exists(QStringLiteral(":/docs/channels.xml"));
        LogCapture log;
        init();
        Q_INIT_RESOURCE(quilm_resources);
        QVERIFY(resourceGone);

        const QStringList warnings = log.texts(QtWarningMsg);
        QCOMPARE(warnings.size(), 2);
        QVERIFY2(warnings[0].startsWith("Schema::ChannelList::Load(): Could not open \":/docs/channels.xml\" for "
                                        "reading, error code 5"),
                 qPrintable(warnings[0]));
        QCOMPARE(warnings[1], QStringLiteral("Prompt (no user): \"Error\": \"Couldn't parse Channels.xml, Quilm "
                                             "cannot continue and is exiting.\" -> Ok"));
        // The built-in channels are there all the same.
        QCOMPARE(channelList.size(), kBuiltinChannels);
        QCOMPARE(ch::SetPressure, ChannelID(0));
        QCOMPARE(ahiChannels.size(), 7);

        // Called before the event loop runs, as at start-up: the loop ends at once with -1.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        guard.start(5000);
        const int code = QCoreApplication::exec();
        guard.stop();
        QCOMPARE(code, -1);

        clearChannels();
        init();
        QCOMPARE(channelList.size(), kXmlChannels + kBuiltinChannels);
    }
};

QUILM_TEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
