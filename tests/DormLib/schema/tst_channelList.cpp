#include <QtTest>

#include "DormLib/common/displayStrings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"
#include "support/channelOptions.h"
#include "support/logCapture.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <memory>

using namespace schema;

namespace {

Channel *makeChannel(ChannelID id, const QString &code, ChannelID link = 0)
{
    return new Channel(id, DATA, MT_CPAP, SESSION, code, code + " full", code + " description", code + " label",
                       QStringLiteral("u"), DEFAULT, QColor(Qt::black), link);
}

// A channels file whose group "G" starts its body on line 3.
QByteArray channelsFile(const QString &body)
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n<channels version=\"1.0\"><group name=\"G\">\n%1\n</group></channels>\n")
        .arg(body)
        .toUtf8();
}

QStringList withFile(const QStringList &messages, const QString &path)
{
    QStringList result;
    for (const QString &message : messages)
        result.append(message.arg(path));
    return result;
}

} // namespace

class TestChannelList : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString writeChannels(const QByteArray &content)
    {
        const QString path = m_dir.filePath(QStringLiteral("channels.xml"));
        if (!testfiles::writeFile(path, content))
            qFatal("cannot write the test file");
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        initializeStrings();
        // Fills the XML vocabulary that Load reads.
        init();
    }

    void newChannel()
    {
        const Channel c(0x4000, SETTING, MT_OXIMETER, DAY, "Code", "Full", "Desc", "Lbl", "unit", INTEGER,
                        QColor(0x12, 0x34, 0x56), 0x1111);
        QCOMPARE(c.upperThreshold(), 0.0F);
        QCOMPARE(c.lowerThreshold(), 0.0F);
        QCOMPARE(c.upperThresholdColor(), QColor(Qt::red));
        QCOMPARE(c.lowerThresholdColor(), QColor(Qt::green));
        QVERIFY(c.enabled());
        QCOMPARE(c.order(), qint16(255));
        QVERIFY(!c.showInOverview());
        QCOMPARE(c.defaultFullname(), QStringLiteral("Full"));
        QCOMPARE(c.defaultLabel(), QStringLiteral("Lbl"));
        QCOMPARE(c.defaultDescription(), QStringLiteral("Desc"));
        QVERIFY(c.option(0).isNull());
        QVERIFY(!c.isNull());
    }

    void calcLines_data()
    {
        QTest::addColumn<QString>("colour");
        QTest::addColumn<uint>("type");
        QTest::addColumn<QList<int>>("hues"); // CalcMin, CalcMiddle, CalcPercentile, CalcMax; none: no lines
        QTest::addColumn<int>("saturation");
        QTest::addColumn<int>("value");

        const QList<int> fromRed = {288, 72, 144, 216};
        QTest::newRow("dark green") << "#006400" << uint(WAVEFORM) << QList<int>{48, 192, 264, 336} << 255 << 100;
        QTest::newRow("black is a grey") << "#000000" << uint(WAVEFORM) << fromRed << 200 << 160;
        QTest::newRow("light grey keeps its value") << "#c0c0c0" << uint(WAVEFORM) << fromRed << 200 << 192;
        QTest::newRow("washed-out blue") << "#e6e6ff" << uint(WAVEFORM) << fromRed << 200 << 255;
        QTest::newRow("waveform with a flag bit") << "#006400" << uint(WAVEFORM | FLAG) << QList<int>() << 0 << 0;
        QTest::newRow("flag") << "#006400" << uint(FLAG) << QList<int>() << 0 << 0;
    }
    void calcLines()
    {
        QFETCH(QString, colour);
        QFETCH(uint, type);
        QFETCH(QList<int>, hues);
        QFETCH(int, saturation);
        QFETCH(int, value);

        const Channel c(0x4001, ChanType(type), MT_CPAP, SESSION, "W", "W", "W", "W", "", DEFAULT, QColor(colour), 0);
        if (hues.isEmpty()) {
            QVERIFY(c.calc().isEmpty());
            return;
        }
        QCOMPARE(c.calc().keys(), (QList<ChannelCalcType>{CalcZero, CalcMin, CalcMiddle, CalcPercentile, CalcMax,
                                                           CalcUpperThreshold, CalcLowerThreshold}));
        for (const ChannelCalc &line : c.calc()) {
            QCOMPARE(line.code, ChannelID(0x4001));
            QVERIFY(!line.enabled);
        }
        QCOMPARE(c.calc()[CalcZero].color, QColor(Qt::red));
        QCOMPARE(c.calc()[CalcUpperThreshold].color, QColor(Qt::red));
        QCOMPARE(c.calc()[CalcLowerThreshold].color, QColor(Qt::blue));
        const ChannelCalcType shifted[] = {CalcMin, CalcMiddle, CalcPercentile, CalcMax};
        for (int i = 0; i < 4; ++i) {
            const QColor got = c.calc()[shifted[i]].color;
            QCOMPARE(got.hsvHue(), hues[i]);
            QCOMPARE(got.hsvSaturation(), saturation);
            QCOMPARE(got.value(), value);
            QCOMPARE(got.alpha(), 255);
        }
    }

    void missingCalcLineIsInsertedBlank()
    {
        Channel c(0x4002, FLAG, MT_CPAP, SESSION, "F", "F", "F", "F", "", DEFAULT, QColor(Qt::blue), 0);
        const ChannelCalc &line = c.calc()[CalcMax];
        QCOMPARE(line.code, ChannelID(0));
        QCOMPARE(line.type, CalcZero);
        QCOMPARE(line.color, QColor(Qt::black));
        QVERIFY(!line.enabled);
    }

    void add_data()
    {
        QTest::addColumn<bool>("null");
        QTest::addColumn<uint>("id");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("critical"); // empty: registered

        // The list already holds 0x1000 "A".
        QTest::newRow("new") << false << 0x1001u << "B" << "";
        QTest::newRow("code in other case") << false << 0x1001u << "a" << "";
        QTest::newRow("null") << true << 0u << "" << "ChannelList::add called with null chan object";
        QTest::newRow("id taken") << false << 0x1000u << "B" << "Channels already contains id 4096 \"B\"";
        QTest::newRow("code taken") << false << 0x1001u << "A" << "Channels already contains name 4097 \"A\"";
    }
    void add()
    {
        QFETCH(bool, null);
        QFETCH(uint, id);
        QFETCH(QString, code);
        QFETCH(QString, critical);

        ChannelList list;
        list.add(QStringLiteral("G"), makeChannel(0x1000, QStringLiteral("A")));
        Channel *first = &list[0x1000];
        // A refused channel stays with its caller: this pointer frees it, the list must not.
        std::unique_ptr<Channel> candidate(null ? nullptr : makeChannel(id, code));

        LogCapture log;
        list.add(QStringLiteral("H"), candidate.get());
        if (critical.isEmpty()) {
            Channel *added = candidate.release();
            QVERIFY(log.problems().isEmpty());
            QCOMPARE(list.size(), 2);
            QCOMPARE(&list[id], added);
            QCOMPARE(&list[code], added);
            QCOMPARE(list.groups().value(QStringLiteral("H")).value(code), added);
        } else {
            QCOMPARE(log.texts(QtCriticalMsg), QStringList{critical});
            QCOMPARE(list.size(), 1);
            QCOMPARE(&list[0x1000], first);
            QCOMPARE(&list[QStringLiteral("A")], first);
            QVERIFY(!list.groups().contains(QStringLiteral("H")));
        }
    }

    // A loader's channel: under "CPAP" with its options, later texts winning; a taken id gives null
    // and leaves the registered channel as it was.
    void addCpapChannel()
    {
        Channel *added = schema::addCpapChannel(0xFE01, SETTING, QStringLiteral("TestLoaderMode"), "Full", "Desc",
                                                "Lbl", QString(), DataType(9), QColor(Qt::green),
                                                {{0, "off"}, {1, "on"}, {1, "auto"}});
        QVERIFY(added);
        QCOMPARE(&channel[0xFE01], added);
        QCOMPARE(channel.groups().value(QStringLiteral("CPAP")).value(QStringLiteral("TestLoaderMode")), added);
        QCOMPARE(added->machineType(), MT_CPAP);
        QCOMPARE(added->scope(), SESSION);
        QCOMPARE(added->option(0), QStringLiteral("off"));
        QCOMPARE(added->option(1), QStringLiteral("auto"));

        LogCapture log;
        QCOMPARE(schema::addCpapChannel(0xFE01, SETTING, QStringLiteral("TestLoaderOther"), "", "", "", "", DEFAULT,
                                        QColor()),
                 nullptr);
        QCOMPARE(log.texts(QtCriticalMsg).size(), 1);
        QCOMPARE(&channel[0xFE01], added);
        QVERIFY(!channel.contains(QStringLiteral("TestLoaderOther")));
    }

    void lookups()
    {
        ChannelList list;
        list.add(QStringLiteral("CPAP"), makeChannel(0x1108, QStringLiteral("Leak")));
        const ChannelList &constList = list;

        QCOMPARE(list[QStringLiteral("Leak")].id(), ChannelID(0x1108));
        QVERIFY(!list[0x1108].isNull());
        QCOMPARE(&list[QStringLiteral("leak")], &emptyChannel);
        QCOMPARE(&list[0x9999], &emptyChannel);
        QCOMPARE(&constList[0x9999], &emptyChannel);
        QCOMPARE(&constList[QStringLiteral("Leak")], &list[0x1108]);
        QVERIFY(list[0x9999].isNull());
        // Only the shared object itself is the null channel, not a copy of it.
        const Channel copy = emptyChannel;
        QVERIFY(!copy.isNull());
    }

    void links()
    {
        ChannelList list;
        list.add(QStringLiteral("G"), makeChannel(0x1101, QStringLiteral("Target")));
        list.add(QStringLiteral("G"), makeChannel(0x1102, QStringLiteral("After"), 0x1101));
        QCOMPARE(list[0x1101].linkedChannels(), QList<Channel *>{&list[0x1102]});

        LogCapture log;
        list.add(QStringLiteral("G"), makeChannel(0x1200, QStringLiteral("Early"), 0x1300));
        list.add(QStringLiteral("G"), makeChannel(0x1300, QStringLiteral("Late")));
        QCOMPARE(log.texts(QtWarningMsg), QStringList{"Linked channel must be defined first for \"Early\""});
        QCOMPARE(list[0x1200].link(), ChannelID(0x1300));
        QVERIFY(list[0x1300].linkedChannels().isEmpty());
    }

    void calcLabels_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<uint>("channel");
        QTest::addColumn<bool>("withProfile");
        QTest::addColumn<QVariant>("middle");
        QTest::addColumn<QVariant>("max");
        QTest::addColumn<QVariant>("percentile");
        QTest::addColumn<QString>("expected");

        const QVariant unset;
        const uint pressure = 0x110C;
        QTest::newRow("zero") << int(CalcZero) << pressure << false << unset << unset << unset << "Zero";
        QTest::newRow("min") << int(CalcMin) << pressure << false << unset << unset << unset << "Min Pressure";
        QTest::newRow("leak upper threshold") << int(CalcUpperThreshold) << 0x1108u << false << unset << unset
                                              << unset << "Leak Redline Threshold";
        QTest::newRow("upper threshold") << int(CalcUpperThreshold) << pressure << false << unset << unset << unset
                                         << "Pressure Upper Threshold";
        QTest::newRow("lower threshold") << int(CalcLowerThreshold) << 0x1108u << false << unset << unset << unset
                                         << "Leak Rate Lower Threshold";
        QTest::newRow("middle, no profile") << int(CalcMiddle) << pressure << false << unset << unset << unset
                                            << "Median Pressure";
        QTest::newRow("middle, profile default") << int(CalcMiddle) << pressure << true << unset << unset << unset
                                                 << "Median Pressure";
        QTest::newRow("middle 1") << int(CalcMiddle) << pressure << true << QVariant(1) << unset << unset
                                  << "W-Avg Pressure";
        QTest::newRow("middle 2") << int(CalcMiddle) << pressure << true << QVariant(2) << unset << unset
                                  << "Avg Pressure";
        QTest::newRow("max, no profile") << int(CalcMax) << pressure << false << unset << unset << unset
                                         << "Max Pressure";
        QTest::newRow("max 1") << int(CalcMax) << pressure << true << unset << QVariant(1) << unset
                               << "99.5% Pressure";
        QTest::newRow("percentile, no profile") << int(CalcPercentile) << pressure << false << unset << unset
                                                << unset << "95% Pressure";
        QTest::newRow("percentile rounded") << int(CalcPercentile) << pressure << true << unset << unset
                                            << QVariant(90.4) << "90% Pressure";
        QTest::newRow("unregistered channel") << int(CalcMin) << 0x9999u << false << unset << unset << unset
                                              << "Min ";
        QTest::newRow("unknown kind") << 7 << pressure << false << unset << unset << unset << "";
    }
    void calcLabels()
    {
        QFETCH(int, kind);
        QFETCH(uint, channel);
        QFETCH(bool, withProfile);
        QFETCH(QVariant, middle);
        QFETCH(QVariant, max);
        QFETCH(QVariant, percentile);
        QFETCH(QString, expected);

        std::unique_ptr<Profile> profile;
        if (withProfile) {
            profile = std::make_unique<Profile>(QStringLiteral("Test"));
            if (middle.isValid())
                (*profile)[QStringLiteral("PrefCalcMiddle")] = middle;
            if (max.isValid())
                (*profile)[QStringLiteral("PrefCalcMax")] = max;
            if (percentile.isValid())
                (*profile)[QStringLiteral("PrefCalcPercentile")] = percentile;
            profile->general->refreshCache(); // written past the setters
            p_profile = profile.get();
        }
        const QString label = ChannelCalc(channel, ChannelCalcType(kind), QColor(Qt::black), false).label();
        p_profile = nullptr;
        QCOMPARE(label, expected);
    }

    void loadChannel_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<uint>("id"); // 0: skipped
        QTest::addColumn<QString>("warning"); // %1: the file
        QTest::addColumn<uint>("type");
        QTest::addColumn<int>("scope");
        QTest::addColumn<int>("datatype");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<uint>("link");

        const QString names = QStringLiteral(" name=\"N\" details=\"D\" label=\"L\"");
        auto channel = [&](const QString &attributes) { return "<channel" + attributes + names + "/>"; };
        const QString dodgyId = QStringLiteral("Dodgy ID number  \"channel\" in \"%1\" line 3");

        QTest::newRow("defaults") << channel(" id=\"0x1160\"") << 0x1160u << "" << uint(DATA) << int(SESSION)
                                  << int(DEFAULT) << "#000000" << 0u;
        QTest::newRow("id without 0x") << channel(" id=\"1160\"") << 0x1160u << "" << uint(DATA) << int(SESSION)
                                       << int(DEFAULT) << "#000000" << 0u;
        QTest::newRow("id past signed range") << channel(" id=\"0x80000000\"") << 0u << dodgyId << 0u << 0 << 0
                                              << "" << 0u;
        QTest::newRow("id zero") << channel(" id=\"0x0\"") << 0u << dodgyId << 0u << 0 << 0 << "" << 0u;
        QTest::newRow("id negative") << channel(" id=\"-5\"") << 0u << dodgyId << 0u << 0 << 0 << "" << 0u;
        QTest::newRow("id missing") << channel("") << 0u << dodgyId << 0u << 0 << 0 << "" << 0u;
        QTest::newRow("class Setting") << channel(" id=\"0x10\" class=\"Setting\"") << 0x10u << "" << uint(SETTING)
                                       << int(SESSION) << int(DEFAULT) << "#000000" << 0u;
        QTest::newRow("class flag") << channel(" id=\"0x10\" class=\"flag\"") << 0u
                                    << "Dodgy class  \"flag\" in \"%1\" line 3" << 0u << 0 << 0 << "" << 0u;
        QTest::newRow("scope !machine") << channel(" id=\"0x10\" scope=\"!machine\"") << 0x10u << "" << uint(DATA)
                                        << int(MACHINE) << int(DEFAULT) << "#000000" << 0u;
        QTest::newRow("scope Machine") << channel(" id=\"0x10\" scope=\"Machine\"") << 0u
                                       << "Dodgy Scope  \"Machine\" in \"%1\" line 3" << 0u << 0 << 0 << "" << 0u;
        QTest::newRow("type Integer") << channel(" id=\"0x10\" type=\"Integer\"") << 0x10u << "" << uint(DATA)
                                      << int(SESSION) << int(INTEGER) << "#000000" << 0u;
        QTest::newRow("type unknown") << channel(" id=\"0x10\" type=\"waveform\"") << 0u
                                      << "Ignoring unrecognized schema datatype in \"%1\" line 3" << 0u << 0 << 0
                                      << "" << 0u;
        QTest::newRow("label missing") << "<channel id=\"0x10\" name=\"N\" details=\"D\"/>" << 0u
                                       << "Missing name,details or label attribute in \"%1\" line 3" << 0u << 0
                                       << 0 << "" << 0u;
        QTest::newRow("colour name") << channel(" id=\"0x10\" color=\"dark green\"") << 0x10u << "" << uint(DATA)
                                     << int(SESSION) << int(DEFAULT) << "#006400" << 0u;
        QTest::newRow("colour invalid") << channel(" id=\"0x10\" color=\"no colour\"") << 0x10u
                                        << "Invalid Color  \"no colour\" in \"%1\" line 3" << uint(DATA)
                                        << int(SESSION) << int(DEFAULT) << "#000000" << 0u;
        QTest::newRow("link invalid") << channel(" id=\"0x10\" link=\"xyz\"") << 0x10u
                                      << "Dodgy Link ID number  \"channel\" in \"%1\"  line 3" << uint(DATA)
                                      << int(SESSION) << int(DEFAULT) << "#000000" << 0u;
        QTest::newRow("link to a later channel") << channel(" id=\"0x10\" link=\"0x20\"") << 0x10u
                                                 << "Linked channel \"N\" : 32 should be defined first in \"%1\" line 3"
                                                 << uint(DATA) << int(SESSION) << int(DEFAULT) << "#000000" << 0x20u;
    }
    void loadChannel()
    {
        QFETCH(QString, element);
        QFETCH(uint, id);
        QFETCH(QString, warning);
        QFETCH(uint, type);
        QFETCH(int, scope);
        QFETCH(int, datatype);
        QFETCH(QString, colour);
        QFETCH(uint, link);

        const QString path = writeChannels(channelsFile(element));
        ChannelList list;
        LogCapture log;
        QVERIFY(list.Load(path));
        QCOMPARE(log.problems(), warning.isEmpty() ? QStringList() : QStringList{warning.arg(path)});
        if (id == 0) {
            QCOMPARE(list.size(), 0);
            QVERIFY(list.groups().isEmpty());
            return;
        }
        QCOMPARE(list.size(), 1);
        const Channel &c = list[id];
        QCOMPARE(c.code(), QStringLiteral("N"));
        QCOMPARE(c.fullname(), QStringLiteral("N"));
        QCOMPARE(c.description(), QStringLiteral("D"));
        QCOMPARE(c.label(), QStringLiteral("L"));
        QCOMPARE(uint(c.type()), type);
        QCOMPARE(int(c.scope()), scope);
        QCOMPARE(int(c.dataType()), datatype);
        QCOMPARE(c.defaultColor(), QColor(colour));
        QCOMPARE(c.link(), ChannelID(link));
        QCOMPARE(c.machineType(), MT_UNKNOWN);
        QCOMPARE(list.groups().value(QStringLiteral("G")).value(QStringLiteral("N")), &c);
    }

    void loadFile_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QStringList>("warnings"); // %1: the file

        const QByteArray a = "<channel id=\"0x10\" name=\"A\" details=\"D\" label=\"L\"/>";
        const QByteArray b = "<channel id=\"0x11\" name=\"B\" details=\"D\" label=\"L\"/>";
        QTest::newRow("missing file") << QByteArray() << false << QStringList() << QStringList()
                                      << QStringList{"Schema::ChannelList::Load(): Could not open \"%1\" for reading, "
                                                     "error code 5 \"No such file or directory\""};
        QTest::newRow("not well-formed") << QByteArray("<channels version=\"1.0\"><group name=\"G\">" + a) << false
                                         << QStringList() << QStringList()
                                         << QStringList{"Schema::ChannelList::Load(): Invalid XML Content in \"%1\""};
        QTest::newRow("root in capitals")
            << QByteArray("<CHANNELS version=\"1.0\"><group name=\"G\">" + a + "</group></CHANNELS>") << true
            << QStringList{"A"} << QStringList{"G"} << QStringList();
        QTest::newRow("other root") << QByteArray("<schema version=\"1.0\"><group name=\"G\">" + a + "</group></schema>")
                                    << false << QStringList() << QStringList() << QStringList();
        QTest::newRow("no version") << QByteArray("<channels><group name=\"G\">" + a + "</group></channels>") << true
                                    << QStringList{"A"} << QStringList{"G"}
                                    << QStringList{"Schema::ChannelList::Load(): No Version Field in \"channels\" "
                                                   "Schema, assuming 1.0 \"%1\""};
        QTest::newRow("comment between channels")
            << QByteArray("<channels version=\"1.0\">\n<group name=\"G\">\n<!-- first -->\n" + a + "\n<!-- x -->\n" + b
                          + "\n</group></channels>")
            << true << QStringList{"A", "B"} << QStringList{"G"}
            << QStringList{"Ignoring unrecognized schema type  \"#comment\" in \"%1\" line 5"};
        QTest::newRow("foreign element between channels")
            << QByteArray("<channels version=\"1.0\">\n<group name=\"G\">\n" + a + "\n<note/>\n" + b
                          + "\n</group></channels>")
            << true << QStringList{"A", "B"} << QStringList{"G"}
            << QStringList{"Ignoring unrecognized schema type  \"note\" in \"%1\" line 4"};
        QTest::newRow("empty groups leave nothing")
            << QByteArray("<channels version=\"1.0\"><group name=\"E\"/><group name=\"F\"></group><group name=\"G\">"
                          + a + "</group></channels>")
            << true << QStringList{"A"} << QStringList{"G"} << QStringList();
        QTest::newRow("group at any depth")
            << QByteArray("<channels version=\"1.0\"><part><group name=\"Deep\">" + a + "</group></part></channels>")
            << true << QStringList{"A"} << QStringList{"Deep"} << QStringList();
        QTest::newRow("name taken")
            << QByteArray("<channels version=\"1.0\">\n<group name=\"G\">\n" + a
                          + "\n<channel id=\"0x12\" name=\"A\" details=\"D\" label=\"L\"/>\n</group></channels>")
            << true << QStringList{"A"} << QStringList{"G"}
            << QStringList{"Schema already contains name \"A\" in \"%1\" line 4"};
    }
    void loadFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, result);
        QFETCH(QStringList, codes);
        QFETCH(QStringList, groups);
        QFETCH(QStringList, warnings);

        const QString path = content.isNull() ? m_dir.filePath(QStringLiteral("absent.xml")) : writeChannels(content);
        ChannelList list;
        LogCapture log;
        QCOMPARE(list.Load(path), result);
        QCOMPARE(log.problems(), withFile(warnings, path));
        QStringList got = list.names().keys();
        got.sort();
        QCOMPARE(got, codes);
        QStringList gotGroups = list.groups().keys();
        gotGroups.sort();
        QCOMPARE(gotGroups, groups);
    }

    void loadOptions()
    {
        const QString path = writeChannels(channelsFile(
            "<channel id=\"0x10\" name=\"N\" details=\"D\" label=\"L\">"
            "<Option id=\"1\" value=\"One\"/><option id=\"1\" value=\"Uno\"/><option id=\"x\" value=\"Zero\"/>"
            "<!-- note --><choice id=\"2\" value=\"ignored\"/><option id=\"3\"/></channel>"));
        ChannelList list;
        LogCapture log;
        QVERIFY(list.Load(path));
        QVERIFY(log.problems().isEmpty());
        QCOMPARE(optionsText(list[0x10]), QStringLiteral("0=Zero;1=Uno;3="));
    }

    void loadTwiceRefusesEveryChannel()
    {
        const QString path = writeChannels(channelsFile(
            "<channel id=\"0x10\" name=\"A\" details=\"D\" label=\"L\"/>\n"
            "<channel id=\"0x11\" name=\"B\" details=\"D\" label=\"L\"/>"));
        ChannelList list;
        QVERIFY(list.Load(path));
        Channel *first = &list[0x10];

        LogCapture log;
        QVERIFY(list.Load(path));
        QCOMPARE(log.problems(), withFile({"Schema already contains id 16 in \"%1\" line 3",
                                           "Schema already contains id 17 in \"%1\" line 4"},
                                          path));
        QCOMPARE(list.size(), 2);
        QCOMPARE(&list[0x10], first);
    }

    void loadBeforeVocabularyIsFilled()
    {
        const QString path = writeChannels(channelsFile("<channel id=\"0x10\" name=\"A\" details=\"D\" label=\"L\"/>"));
        const auto saved = chanTypeNames;
        chanTypeNames.clear();
        ChannelList list;
        LogCapture log;
        const bool loaded = list.Load(path);
        chanTypeNames = saved;
        QVERIFY(loaded);
        QCOMPARE(log.problems(), QStringList{QStringLiteral("Dodgy class  \"data\" in \"%1\" line 3").arg(path)});
        QCOMPARE(list.size(), 0);
    }

    void resource_data()
    {
        QTest::addColumn<uint>("id");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<uint>("type");
        QTest::addColumn<int>("scope");
        QTest::addColumn<int>("datatype");
        QTest::addColumn<QString>("options");

        const uint data = DATA;
        const uint setting = SETTING;
        auto row = [](uint id) -> QTestData & { return QTest::newRow(qPrintable(QString::number(id, 16))) << id; };
        row(0x1160) << "CPAP" << "RMS9_E01" << "RMS9 Empty 1" << "E01" << "" << "#000000" << data << int(SESSION)
                    << int(DEFAULT) << "";
        row(0x1161) << "CPAP" << "RMS9_E02" << "RMS9 Empty 2" << "E02" << "" << "#000000" << data << int(SESSION)
                    << int(DEFAULT) << "";
        row(0x1162) << "CPAP" << "SetPressure" << "Set Pressure" << "Pressure" << "" << "#000000" << data
                    << int(SESSION) << int(DEFAULT) << "";
        row(0x1166) << "CPAP" << "PRS1_0F" << "Unknown 0F" << "U0F" << "?" << "#006400" << data << int(SESSION)
                    << int(DEFAULT) << "";
        row(0x1167) << "CPAP" << "IntUnk1" << "Unknown 1" << "Unknown 1" << "?" << "#006400" << data << int(SESSION)
                    << int(DEFAULT) << "";
        row(0x1168) << "CPAP" << "IntUnk2" << "Unknown 2" << "Unknown 2" << "?" << "#006400" << data << int(SESSION)
                    << int(DEFAULT) << "";
        row(0xe200) << "RMS9" << "RMS9Mode" << "PAP Mode" << "PAP Mode" << "" << "#000000" << setting
                    << int(SESSION) << int(INTEGER) << "0=CPAP;1=Auto;2=VPAP;3=ASV";
        row(0xf000) << "MACHINE" << "Type" << "Type" << "Type" << "" << "#000000" << setting << int(MACHINE)
                    << int(INTEGER) << "0=Unknown;1=CPAP;2=Oximeter;3=Sleep;4=Journal;5=EEG";
        row(0xf006) << "MACHINE" << "Notes" << "Machine Notes" << "Notes" << "" << "#000000" << setting
                    << int(MACHINE) << int(RICHTEXT) << "";
    }
    void resource()
    {
        QFETCH(uint, id);
        QFETCH(QString, group);
        QFETCH(QString, code);
        QFETCH(QString, description);
        QFETCH(QString, label);
        QFETCH(QString, unit);
        QFETCH(QString, colour);
        QFETCH(uint, type);
        QFETCH(int, scope);
        QFETCH(int, datatype);
        QFETCH(QString, options);

        ChannelList list;
        LogCapture log;
        QVERIFY(list.Load(QStringLiteral(":/docs/channels.xml")));
        QVERIFY2(log.problems().isEmpty(), qPrintable(log.problems().join('\n')));
        QCOMPARE(list.size(), 9);
        QStringList groups = list.groups().keys();
        groups.sort();
        QCOMPARE(groups, (QStringList{"CPAP", "MACHINE", "RMS9"}));

        const Channel &c = list[id];
        QCOMPARE(list.groups().value(group).value(code), &c);
        QCOMPARE(c.code(), code);
        QCOMPARE(c.fullname(), code);
        QCOMPARE(c.description(), description);
        QCOMPARE(c.label(), label);
        QCOMPARE(c.units(), unit);
        QCOMPARE(c.defaultColor(), QColor(colour));
        QCOMPARE(uint(c.type()), type);
        QCOMPARE(int(c.scope()), scope);
        QCOMPARE(int(c.dataType()), datatype);
        QCOMPARE(c.machineType(), MT_UNKNOWN);
        QCOMPARE(c.link(), ChannelID(0));
        QCOMPARE(optionsText(c), options);
    }
};

QUILM_TEST_GUILESS_MAIN(TestChannelList)
#include "tst_channelList.moc"
