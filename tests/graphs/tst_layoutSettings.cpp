#include <QtTest>

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/gLineChart.h"

#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"

#include "support/logCapture.h"
#include "support/storedProfile.h"
#include "support/testDatabase.h"
#include "support/testMain.h"
#include "viewFixture.h"

#include <QtEndian>

#include <cstring>

namespace {

// The layout record spelt out byte by byte, independent of QDataStream.
struct RecordBytes {
    QByteArray bytes;

    template <typename T>
    RecordBytes &integer(T value)
    {
        char raw[sizeof(T)];
        qToLittleEndian(value, raw);
        bytes.append(raw, sizeof(T));
        return *this;
    }
    RecordBytes &u32(quint32 value) { return integer(value); }
    RecordBytes &i16(qint16 value) { return integer(value); }
    RecordBytes &flag(bool on) { return integer(quint8(on ? 1 : 0)); }
    RecordBytes &real(double value)
    {
        quint64 raw = 0;
        std::memcpy(&raw, &value, sizeof(raw));
        return integer(raw);
    }
    RecordBytes &text(const QString &name)
    {
        u32(quint32(name.size() * 2));
        for (QChar c : name)
            integer(quint16(c.unicode()));
        return *this;
    }
    RecordBytes &header(qint16 version, qint16 count) { return u32(0x41756728).i16(version).i16(count); }
    // Fields 1 to 7 of an entry.
    RecordBytes &graph(const QString &name, double height, bool visible = true, double minY = 0, double maxY = 0,
                       qint16 mode = 0, bool pinned = false)
    {
        return text(name).real(height).flag(visible).real(minY).real(maxY).i16(mode).flag(pinned);
    }
    RecordBytes &plain(const QString &name, double height) { return graph(name, height).u32(0); }
    RecordBytes &switches(const QList<QPair<quint32, bool>> &table)
    {
        u32(quint32(table.size()));
        for (const auto &[key, on] : table)
            u32(key).flag(on);
        return *this;
    }
};

// A view of A, B and C whose graph B shows a line chart of channel 7.
struct ChartFixture : ViewFixture {
    ChartFixture()
    {
        chart = new gLineChart(7);
        b->AddLayer(chart);
    }
    gLineChart *chart = nullptr;
};

} // namespace

class tst_layoutSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void recordBytes();
    void roundTrip();
    void storedOrder_data();
    void storedOrder();
    void wrongMagic();
    void damagedRecord_data();
    void damagedRecord();
    void chartTablesMerge();
    void versionFourLeakLine_data();
    void versionFourLeakLine();
    void graphOrder_data();
    void graphOrder();
    void resetGraphOrder();
    void visibleAndEmpty();
    void databaseRow();
    void databaseWithoutLayout();
    void databaseFailure();
    void fileFallback();
};

void tst_layoutSettings::initTestCase()
{
    StoredProfile::prepareProcess();
}

void tst_layoutSettings::cleanupTestCase()
{
    StoredProfile::finishProcess();
}

void tst_layoutSettings::recordBytes()
{
    ChartFixture f;
    f.a->setVisible(false);
    f.a->setRecMinY(-1.5F);
    f.a->setRecMaxY(20);
    f.a->setYScalingMode(0x10002); // kept to 16 bits
    f.a->setPinned(true);
    f.chart->setFlagsEnabled(3, true);
    f.chart->setPlotEnabled(9, false);
    f.chart->setDotEnabled(7, MaximumLine, true);
    f.chart->setDotEnabled(7, ZeroLine, false);
    auto *snapshot = new gGraph(QStringLiteral("Snap"), &f.view, QStringLiteral("Snap"), QString(), 50);
    snapshot->setSnapshot(true);

    RecordBytes expected;
    expected.header(5, 3);
    expected.graph(QStringLiteral("A"), 100, false, -1.5, 20, 2, true).u32(0);
    expected.graph(QStringLiteral("B"), 200).u32(1);
    expected.switches({{3, true}});
    expected.switches({{7, true}, {9, false}});
    expected.u32(1).u32(7).switches({{0, false}, {4, true}});
    expected.plain(QStringLiteral("C"), 100);

    const QByteArray record = f.view.serializeSettings();
    QCOMPARE(record.toHex(' '), expected.bytes.toHex(' '));
    QCOMPARE(record.left(4), QByteArray::fromHex("28677541"));
}

void tst_layoutSettings::roundTrip()
{
    ViewFixture f;
    f.b->setHeight(150);
    f.b->setVisible(false);
    f.b->setRecMinY(2);
    f.b->setRecMaxY(30);
    f.b->setYScalingMode(2);
    f.c->setPinned(true);
    const QByteArray record = f.view.serializeSettings();

    f.view.setGraphOrder(false, {QStringLiteral("C"), QStringLiteral("B")});
    for (gGraph *graph : f.view.graphs()) {
        graph->setHeight(180);
        graph->setVisible(true);
        graph->setRecMinY(0);
        graph->setRecMaxY(0);
        graph->setYScalingMode(0);
        graph->setPinned(false);
    }
    LogCapture log;
    QVERIFY(f.view.deserializeSettings(record));
    QCOMPARE(log.texts(QtDebugMsg), QStringList());
    QCOMPARE(f.order(), (QStringList{"A", "B", "C"}));
    QCOMPARE(f.a->height(), 100.0F);
    QCOMPARE(f.b->height(), 150.0F);
    QCOMPARE(f.c->height(), 100.0F);
    QVERIFY(!f.b->visible());
    QCOMPARE(f.b->RecMinY(), 2.0F);
    QCOMPARE(f.b->RecMaxY(), 30.0F);
    QCOMPARE(f.b->yScalingMode(), 2);
    QVERIFY(f.c->isPinned());
    QVERIFY(!f.a->isPinned());
}

void tst_layoutSettings::storedOrder_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QStringList>("log");

    const QStringList unchanged{"A", "B", "C"};
    QTest::newRow("two of three") << QStringList{"C", "A"} << unchanged << QStringList();
    QTest::newRow("one unknown") << QStringList{"C", "A", "D", "B"} << QStringList{"C", "A", "B"}
                                 << QStringList{"deserializeSettings: skipping 1 graphs not present in this view: \"D\""};
    QTest::newRow("two unknown") << QStringList{"X", "B", "Y"} << unchanged
                                 << QStringList{"deserializeSettings: skipping 2 graphs not present in this view: \"X, Y\""};
    // Naming C twice and leaving out B must not make C a second member of the view's list.
    QTest::newRow("repeat in place of one") << QStringList{"C", "C", "A"} << unchanged
                                            << QStringList{"gGraphView::deserializeSettings: ignoring repeated graph \"C\""};
    QTest::newRow("repeat besides all") << QStringList{"C", "A", "A", "B"} << QStringList{"C", "A", "B"}
                                        << QStringList{"gGraphView::deserializeSettings: ignoring repeated graph \"A\""};
}

void tst_layoutSettings::storedOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, order);
    QFETCH(QStringList, log);
    int deletions = 0;
    {
        ViewFixture f;
        for (gGraph *graph : f.view.graphs())
            graph->AddLayer(new TestLayer(0, &deletions));
        RecordBytes record;
        record.header(5, qint16(names.size()));
        // Heights tell the entries apart: the first entry of a name is the one that counts.
        for (int i = 0; i < names.size(); ++i)
            record.plain(names.at(i), 10 + i);
        LogCapture capture;
        QVERIFY(f.view.deserializeSettings(record.bytes));
        QCOMPARE(capture.texts(QtDebugMsg), log);
        QCOMPARE(f.order(), order);
        QCOMPARE(f.view.graphs().size(), 3);
        for (const QString &name : f.order()) {
            const int entry = names.indexOf(name);
            QCOMPARE(f.graph(name)->height(), entry < 0 ? (name == "B" ? 200.0F : 100.0F) : float(10 + entry));
        }
    }
    // Every graph deleted once with the view.
    QCOMPARE(deletions, 3);
}

void tst_layoutSettings::wrongMagic()
{
    ViewFixture f;
    RecordBytes record;
    record.header(5, 1).plain(QStringLiteral("C"), 10);
    record.bytes[0] = 0x29;
    LogCapture log;
    QVERIFY(!f.view.deserializeSettings(record.bytes));
    QCOMPARE(log.texts(QtDebugMsg),
             QStringList{"gGraphView deserializeSettings: magic doesn't match 1098213161 1098213160"});
    QCOMPARE(f.c->height(), 100.0F);
    QVERIFY(!f.view.deserializeSettings(QByteArray()));
}

void tst_layoutSettings::damagedRecord_data()
{
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<QString>("message");

    const QString second = QStringLiteral("gGraphView::deserializeSettings: record ends or is damaged in entry 2 of 3");
    QTest::newRow("cut in a name") << RecordBytes().u32(2).bytes << second;
    QTest::newRow("name longer than the record") << RecordBytes().u32(0x7FFFFFF0).bytes << second;
    QTest::newRow("odd name length") << RecordBytes().u32(3).bytes.append("abc") << second;
    QTest::newRow("cut in a height") << RecordBytes().text(QStringLiteral("B")).u32(0).bytes << second;
    QTest::newRow("unknown marker") << RecordBytes().graph(QStringLiteral("B"), 5).u32(2).bytes << second;
    QTest::newRow("table count beyond the record")
        << RecordBytes().graph(QStringLiteral("B"), 5).u32(1).u32(0x10000000).bytes << second;
    QTest::newRow("dotted count beyond the record")
        << RecordBytes().graph(QStringLiteral("B"), 5).u32(1).u32(0).u32(0).u32(0xFFFFFFFF).bytes << second;
    QTest::newRow("cut in a dotted table")
        << RecordBytes().graph(QStringLiteral("B"), 5).u32(1).u32(0).u32(0).u32(1).u32(7).u32(1).u32(4).bytes
        << second;
}

void tst_layoutSettings::damagedRecord()
{
    QFETCH(QByteArray, tail);
    QFETCH(QString, message);
    ChartFixture f;
    RecordBytes record;
    record.header(5, 3).plain(QStringLiteral("C"), 10);
    record.bytes.append(tail);
    LogCapture log;
    QVERIFY(f.view.deserializeSettings(record.bytes));
    QCOMPARE(log.texts(QtDebugMsg), QStringList{message});
    // The whole entry before the damage applies; nothing of the damaged one does.
    QCOMPARE(f.c->height(), 10.0F);
    QCOMPARE(f.b->height(), 200.0F);
    QCOMPARE(f.order(), (QStringList{"A", "B", "C"}));
    QCOMPARE(f.chart->dotSwitches().size(), 0);
}

void tst_layoutSettings::chartTablesMerge()
{
    ChartFixture f;
    f.chart->addPlot(1, false);
    f.chart->addPlot(2, false);
    f.chart->setFlagsEnabled(5, true);
    f.chart->setFlagsEnabled(6, true);
    f.chart->setDotEnabled(1, MinimumLine, true);
    f.chart->setDotEnabled(1, MaximumLine, true);
    f.chart->setDotEnabled(2, ZeroLine, true);

    RecordBytes record;
    record.header(5, 1).graph(QStringLiteral("B"), 120).u32(1);
    record.switches({{6, false}});
    record.switches({{2, false}});
    record.u32(1).u32(1).switches({{4, false}, {2, true}});
    QVERIFY(f.view.deserializeSettings(record.bytes));

    QCOMPARE(f.chart->plotSwitches(), (QMap<ChannelID, bool>{{1, true}, {2, false}, {7, true}}));
    QCOMPARE(f.chart->flagSwitches(), (QMap<ChannelID, bool>{{5, true}, {6, false}}));
    // Channel 1's lines are the stored ones; channel 2 keeps its own.
    QVERIFY(!f.chart->dotEnabled(1, MinimumLine));
    QVERIFY(!f.chart->dotEnabled(1, MaximumLine));
    QVERIFY(f.chart->dotEnabled(1, MiddleLine));
    QVERIFY(f.chart->dotEnabled(2, ZeroLine));
    QCOMPARE(f.b->height(), 120.0F);
}

void tst_layoutSettings::versionFourLeakLine_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("lineOn");
    QTest::newRow("version 4") << 4 << true;
    QTest::newRow("version 5") << 5 << false;
}

void tst_layoutSettings::versionFourLeakLine()
{
    QFETCH(int, version);
    QFETCH(bool, lineOn);
    ViewFixture f;
    auto *chart = new gLineChart(ch::Leak);
    f.a->AddLayer(chart);
    RecordBytes record;
    record.header(qint16(version), 1).graph(QStringLiteral("A"), 100).u32(1).switches({}).switches({});
    record.u32(1).u32(ch::Leak).switches({{UpperThresholdLine, false}});
    QVERIFY(f.view.deserializeSettings(record.bytes));
    QCOMPARE(chart->dotEnabled(ch::Leak, UpperThresholdLine), lineOn);
}

void tst_layoutSettings::graphOrder_data()
{
    QTest::addColumn<bool>("pinFirst");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QString>("pinned");

    QTest::newRow("pin first") << true << QStringList{"C", "X", "A"} << QStringList{"C", "A", "B"} << "C";
    QTest::newRow("no pin") << false << QStringList{"C", "X", "A"} << QStringList{"C", "A", "B"} << "";
    QTest::newRow("unknown first") << true << QStringList{"X", "B"} << QStringList{"B", "A", "C"} << "B";
    QTest::newRow("name twice") << true << QStringList{"B", "C", "B"} << QStringList{"B", "C", "A"} << "B";
    QTest::newRow("no names") << true << QStringList{} << QStringList{"A", "B", "C"} << "";
    QTest::newRow("only unknown") << true << QStringList{"X"} << QStringList{"A", "B", "C"} << "";
}

void tst_layoutSettings::graphOrder()
{
    QFETCH(bool, pinFirst);
    QFETCH(QStringList, names);
    QFETCH(QStringList, order);
    QFETCH(QString, pinned);
    ViewFixture f;
    f.a->setPinned(true);
    f.b->setPinned(true);
    auto *snapshot = new gGraph(QStringLiteral("Snap"), &f.view, QStringLiteral("Snap"), QString(), 50);
    snapshot->setSnapshot(true);
    snapshot->setPinned(true);
    f.view.setGraphOrder(pinFirst, names);
    QCOMPARE(f.order(), order + QStringList{"Snap"});
    for (const QString name : {"A", "B", "C"})
        QCOMPARE(f.graph(name)->isPinned(), name == pinned);
    QVERIFY(snapshot->isPinned());
}

void tst_layoutSettings::resetGraphOrder()
{
    ViewFixture f;
    f.view.saveDefaultGraphOrder();
    f.view.setGraphOrder(false, {QStringLiteral("C"), QStringLiteral("B")});
    // A graph made after the default order was taken stays in the view, last.
    f.addGraph(QStringLiteral("D"), 50);
    f.view.resetGraphOrder(true);
    QCOMPARE(f.order(), (QStringList{"A", "B", "C", "D"}));
    QVERIFY(f.a->isPinned());
    QVERIFY(!f.c->isPinned());
    QCOMPARE(f.view.defaultGraphOrder().size(), 3);
}

void tst_layoutSettings::visibleAndEmpty()
{
    gGraphView empty;
    QVERIFY(empty.isEmpty());
    QCOMPARE(empty.visibleGraphs(), 0);

    ViewFixture f;
    QCOMPARE(f.view.visibleGraphs(), 3);
    QVERIFY(!f.view.isEmpty());
    f.b->setVisible(false);
    static_cast<TestLayer *>(f.c->layers().first())->empty = true;
    QCOMPARE(f.view.visibleGraphs(), 1);
    // A snapshot counts as visible but does not make the view hold anything.
    static_cast<TestLayer *>(f.a->layers().first())->empty = true;
    static_cast<TestLayer *>(f.b->layers().first())->empty = true;
    QVERIFY(f.view.isEmpty());
    auto *snapshot = f.addGraph(QStringLiteral("Snap"), 50);
    snapshot->setSnapshot(true);
    QCOMPARE(f.view.visibleGraphs(), 1);
    QVERIFY(f.view.isEmpty());
    // A hidden graph with data still holds something.
    static_cast<TestLayer *>(f.b->layers().first())->empty = false;
    QVERIFY(!f.view.isEmpty());
    QCOMPARE(f.view.visibleGraphs(), 1);
}

void tst_layoutSettings::databaseRow()
{
    StoredProfile stored;
    QVERIFY(stored.open());
    {
        ViewFixture f;
        f.b->setHeight(222);
        f.view.setGraphOrder(true, {QStringLiteral("B")});
        LogCapture log;
        f.view.SaveSettings(QStringLiteral("Daily"), QString());
        QCOMPARE(log.texts(QtDebugMsg), QStringList{"Saving \"Daily\" settings"});
        const QVariant data = stored.db().scalar(
            QStringLiteral("SELECT data FROM graph_layouts WHERE profile_id = ? AND view_name = 'daily' "
                           "AND is_current = 1 AND format_version = 5"),
            {stored.profileRow()});
        QCOMPARE(data.toByteArray(), f.view.serializeSettings());
    }
    // No file is written beside the row.
    QVERIFY(!QFile::exists(stored.profile()->Expand(QStringLiteral("{DataFolder}/")) + "daily.dzg"));

    ViewFixture g;
    QVERIFY(g.view.LoadSettings(QStringLiteral("Daily"), QString()));
    QCOMPARE(g.order(), (QStringList{"B", "A", "C"}));
    QCOMPARE(g.b->height(), 222.0F);
    QVERIFY(g.b->isPinned());
    QVERIFY(!g.view.LoadSettings(QStringLiteral("Overview"), QString()));
}

void tst_layoutSettings::databaseWithoutLayout()
{
    StoredProfile stored;
    QVERIFY(stored.open());
    ViewFixture f;
    f.b->setHeight(77);
    const QString folder = stored.profile()->Expand(QStringLiteral("{DataFolder}/"));
    QVERIFY(QDir().mkpath(folder));
    QFile file(folder + "daily.dzg");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(f.view.serializeSettings());
    file.close();
    f.b->setHeight(200);
    QVERIFY(!f.view.LoadSettings(QStringLiteral("Daily"), QString()));
    QCOMPARE(f.b->height(), 200.0F);
}

void tst_layoutSettings::databaseFailure()
{
    StoredProfile stored;
    QVERIFY(stored.open());
    QVERIFY(stored.db().exec(QStringLiteral("DROP TABLE graph_layouts")));
    ViewFixture f;
    LogCapture log;
    f.view.SaveSettings(QStringLiteral("Daily"), QString());
    QVERIFY(log.texts(QtWarningMsg).contains(
        QStringLiteral("gGraphView::SaveSettings: failed to save layout to DB for \"Daily\"")));
    // The layout goes nowhere else.
    QVERIFY(!QFile::exists(stored.profile()->Expand(QStringLiteral("{DataFolder}/")) + "daily.dzg"));
}

void tst_layoutSettings::fileFallback()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.path() + "/";
    {
        ViewFixture f;
        f.c->setHeight(333);
        f.view.SaveSettings(QStringLiteral("Overview"), path);
        QFile file(path + "overview.dzg");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), f.view.serializeSettings());
    }
    ViewFixture g;
    QVERIFY(g.view.LoadSettings(QStringLiteral("Overview"), path));
    QCOMPARE(g.c->height(), 333.0F);
    QVERIFY(!g.view.LoadSettings(QStringLiteral("Daily"), path));
}

QUILM_TEST_MAIN(tst_layoutSettings)

#include "tst_layoutSettings.moc"
