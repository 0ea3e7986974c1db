#include <QtTest>

#include "graphs/gFlagsGroup.h"
#include "graphs/gFlagsLine.h"
#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/gLabelArea.h"
#include "graphs/gToolTip.h"
#include "graphs/graphGlobals.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/viewSettings.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include "support/dayFixture.h"
#include "support/sessionData.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <memory>

namespace {

// An event type the device reports but the schema does not know; only shown on request.
constexpr ChannelID kUnknownFlag = 0x1ff0;

qint64 minute(double m)
{
    return DayFixture::at(1) + qint64(m * 60000.0);
}

// A CPAP night from 01:00 to 03:00: obstructive apneas at 01:10 (value 0) and 01:30 (value 12),
// a hypopnea at 01:45, leak spans of 45 s ending at 01:50 and 90 s ending at 01:55, and an
// unknown flag at 01:20. Unregistered channels leave the machine without event channels.
struct FlagsDay
{
    explicit FlagsDay(bool twoSessions = false, bool registered = true)
    {
        Session *s = f.addHours(f.cpap, 1, 3);
        addFlagEvents(*s, ch::Obstructive, {{minute(10), 0}, {minute(30), 12}}, registered);
        addFlagEvents(*s, ch::Hypopnea, {{minute(45), 3}}, registered);
        addFlagEvents(*s, ch::LeakSpan, {{minute(50), 45}, {minute(55), 90}}, registered);
        addFlagEvents(*s, kUnknownFlag, {{minute(20), 1}}, registered);
        if (twoSessions)
            f.addHours(f.cpap, 3.5, 4);
    }

    DayFixture f;
};

// Plot area of the painted group: 800 pixels for one hour from 01:00.
constexpr int kLeft = 100;
constexpr int kTop = 20;
constexpr int kWidth = 800;
constexpr int kHeight = 120;

// A graph of the view (which owns it) showing from..to.
gGraph &eventsGraph(gGraphView &view, qint64 from, qint64 to)
{
    auto *graph = new gGraph(QStringLiteral("Events"), &view, QStringLiteral("Events"), QString(), 100);
    graph->SetXBounds(from, to);
    return *graph;
}

QImage paintGroup(gFlagsGroup &group, gGraph &graph, int width = kWidth)
{
    QImage image(1000, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    group.paint(painter, graph, QRegion(kLeft, kTop, width, kHeight));
    return image;
}

QList<ChannelID> codesOf(const QList<gFlagsLine *> &lines)
{
    QList<ChannelID> codes;
    for (const gFlagsLine *line : lines)
        codes.append(line->code());
    std::sort(codes.begin(), codes.end());
    return codes;
}

} // namespace

class tst_flagsGroup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void bands_data();
    void bands();
    void outdatedDayFindsChannelsInData();
    void noDay();
    void updateHeight_data();
    void updateHeight();
    void readout_data();
    void readout();
    void hoverTexts_data();
    void hoverTexts();
    void labelHoverThroughLabelArea();
    void overlappingFlagsGiveOneTip();
    void narrowSpanIsTwoPixels();
    void cloneKeepsState();
    void renderedMarks();
    void zoomLockedGraphShowsWholeRange();
    void renderedGraph();

private:
    std::unique_ptr<ApplicationSettings> m_settings;
};

void tst_flagsGroup::initTestCase()
{
    initializeStrings();
    initGraphGlobals();
    DayFixture registry; // builds the channel registry
    if (schema::channel[kUnknownFlag].isNull())
        schema::channelList.add(QStringLiteral("CPAP"),
                                new schema::Channel(kUnknownFlag, schema::ALWAYS_MINOR, MT_CPAP, schema::SESSION,
                                                    QStringLiteral("Unknown1ff0"), QStringLiteral("Unknown flag"),
                                                    QStringLiteral("A flag of unknown meaning"), QStringLiteral("U?"),
                                                    QString(), schema::DEFAULT, Qt::red, 0));
}

void tst_flagsGroup::init()
{
    m_settings = std::make_unique<ApplicationSettings>(nullptr);
    appSettings = m_settings.get();
}

void tst_flagsGroup::cleanup()
{
    appSettings = nullptr;
    m_settings.reset();
}

void tst_flagsGroup::bands_data()
{
    QTest::addColumn<bool>("showUnknown");
    QTest::addColumn<bool>("twoSessions");
    QTest::addColumn<int>("strip");

    QTest::newRow("known flags, one session") << false << false << 0;
    QTest::newRow("unknown flags shown") << true << false << 0;
    QTest::newRow("two sessions reserve the strip") << false << true << 7;
}

void tst_flagsGroup::bands()
{
    QFETCH(bool, showUnknown);
    QFETCH(bool, twoSessions);
    QFETCH(int, strip);

    FlagsDay d(twoSessions);
    p_profile->general->setShowUnknownFlags(showUnknown);
    gGraphView view;
    gGraph &graph = eventsGraph(view, minute(0), minute(60));
    gFlagsGroup group;
    group.SetDay(d.f.day);
    p_profile->general->setShowUnknownFlags(false);

    QList<ChannelID> expected{ch::Obstructive, ch::Hypopnea, ch::LeakSpan};
    if (showUnknown)
        expected.append(kUnknownFlag);
    std::sort(expected.begin(), expected.end());
    QCOMPARE(codesOf(group.lines()), expected);
    QCOMPARE(group.availableChannels().size(), expected.size());
    QVERIFY(!group.outdated());
    QVERIFY(!group.isEmpty());
    QCOMPARE(group.sessions().size(), twoSessions ? 2 : 1);
    QCOMPARE(group.barHeight(), 0.0F);

    paintGroup(group, graph);
    const float band = float(kHeight - strip) / float(expected.size());
    QCOMPARE(group.barHeight(), band);
    for (int i = 0; i < group.lines().size(); ++i) {
        const float y = float(kTop + strip - 1) + float(i) * band;
        const QRect expectedRect(QPoint(kLeft + 1, int(y)), QPoint(kLeft + kWidth, int(y) + int(band) - 1));
        QCOMPARE(group.lines()[i]->rect(), expectedRect);
    }

    // A channel switched off loses its band; the others share the height.
    schema::channel[ch::Hypopnea].setEnabled(false);
    paintGroup(group, graph);
    schema::channel[ch::Hypopnea].setEnabled(true);
    QCOMPARE(group.barHeight(), float(kHeight - strip) / float(expected.size() - 1));
}

void tst_flagsGroup::outdatedDayFindsChannelsInData()
{
    FlagsDay d(false, false);
    gFlagsGroup group;
    group.SetDay(d.f.day);
    QVERIFY(group.outdated());
    // Types exactly flag, minor flag, span or always-minor count, whatever the setting says.
    QCOMPARE(codesOf(group.lines()),
             (QList<ChannelID>{ch::Obstructive, ch::Hypopnea, ch::LeakSpan, kUnknownFlag}));

    // Without CPAP sessions there is nothing to rebuild.
    DayFixture empty;
    empty.addHours(empty.oximeter, 1, 2);
    group.SetDay(empty.day);
    QVERIFY(!group.outdated());
    QVERIFY(group.lines().isEmpty());
    QVERIFY(group.empty());
    QVERIFY(group.isEmpty());
}

void tst_flagsGroup::noDay()
{
    FlagsDay d;
    gFlagsGroup group;
    group.SetDay(d.f.day);
    QCOMPARE(group.MinX(), d.f.day->first());
    QCOMPARE(group.MaxX(), d.f.day->last());
    group.SetDay(nullptr);
    QVERIFY(group.empty());
    QVERIFY(group.isEmpty());
    QCOMPARE(group.MinX(), qint64(0));
    QCOMPARE(group.MaxX(), qint64(0));
    // The lines stay as they were.
    QCOMPARE(group.lines().size(), 3);

    gGraphView view;
    gGraph &graph = eventsGraph(view, minute(0), minute(60));
    paintGroup(group, graph);
    QVERIFY(view.textQueue().isEmpty());
}

void tst_flagsGroup::updateHeight_data()
{
    QTest::addColumn<bool>("twoSessions");
    QTest::addColumn<bool>("allOff");
    QTest::addColumn<int>("bands");
    QTest::addColumn<int>("strip");

    QTest::newRow("three bands") << false << false << 3 << 0;
    QTest::newRow("three bands and the strip") << true << false << 3 << 7;
    QTest::newRow("no enabled line keeps one band") << false << true << 1 << 0;
}

void tst_flagsGroup::updateHeight()
{
    QFETCH(bool, twoSessions);
    QFETCH(bool, allOff);
    QFETCH(int, bands);
    QFETCH(int, strip);

    FlagsDay d(twoSessions);
    gGraphView view;
    gGraph &graph = *new gGraph(QStringLiteral("Events"), &view, QStringLiteral("Events"), QString(), 10);
    gFlagsGroup group;
    group.SetDay(d.f.day);
    const QList<ChannelID> codes{ch::Obstructive, ch::Hypopnea, ch::LeakSpan};
    if (allOff)
        for (ChannelID code : codes)
            schema::channel[code].setEnabled(false);
    group.updateHeight(&graph);
    for (ChannelID code : codes)
        schema::channel[code].setEnabled(true);

    const QFontMetrics metrics(*graphFont);
    const int expected = int(float(bands) * float(metrics.capHeight() + metrics.descent())) + strip;
    QCOMPARE(group.minimumHeight(), expected);
    QCOMPARE(graph.height(), std::max(10.0F, float(expected)));

    // A taller graph is left alone.
    graph.setHeight(500);
    group.updateHeight(&graph);
    QCOMPARE(graph.height(), 500.0F);
}

void tst_flagsGroup::readout_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("shown");

    QTest::newRow("one hour") << qint64(3600000) << kWidth << "1:00:00.000";
    QTest::newRow("milliseconds") << qint64(61234) << kWidth << "0:01:01.234";
    QTest::newRow("25 hours wrap past midnight") << qint64(25 * 3600000LL) << kWidth << "1:00:00.000";
    // A narrow graph (a small screen with the sidebar open) keeps the range alone.
    QTest::newRow("narrow graph") << qint64(3600000) << 160 << "";
}

void tst_flagsGroup::readout()
{
    QFETCH(qint64, length);
    QFETCH(int, width);
    QFETCH(QString, shown);

    FlagsDay d;
    gGraphView view;
    gGraph &graph = eventsGraph(view, minute(0), minute(0) + length);
    gFlagsGroup group;
    group.SetDay(d.f.day);
    paintGroup(group, graph, width);

    const auto clock = [](qint64 t) { return QDateTime::fromMSecsSinceEpoch(t).time().toString(QStringLiteral("hh:mm:ss")); };
    QString expected = QStringLiteral("%1 -> %2").arg(clock(minute(0)), clock(minute(0) + length));
    if (!shown.isEmpty())
        expected += QStringLiteral("       Selection Length: ") + shown;
    else
        QVERIFY(QFontMetrics(graphFont ? *graphFont : QFont()).horizontalAdvance(expected) <= width);
    const auto found = std::find_if(view.textQueue().cbegin(), view.textQueue().cend(),
                                    [](const TextQue &t) { return t.text.contains(QLatin1String("->")); });
    QVERIFY(found != view.textQueue().cend());
    QCOMPARE(found->text, expected);
    QCOMPARE(int(found->x), kLeft + 1);
    QCOMPARE(int(found->y), kTop - 4);
}

void tst_flagsGroup::hoverTexts_data()
{
    QTest::addColumn<ChannelID>("code");
    QTest::addColumn<double>("atMinute");
    QTest::addColumn<bool>("altSelect");
    QTest::addColumn<QString>("suffix");

    // Marks: 01:10 at x = 233.3, 01:30 at 500; spans 01:49:15-01:50 and 01:53:30-01:55 (range 2 hours).
    QTest::newRow("flag of value 0: name alone") << ChannelID(ch::Obstructive) << 10.0 << false << "";
    QTest::newRow("flag of value 12") << ChannelID(ch::Obstructive) << 30.0 << false << " (12)";
    QTest::newRow("45 s span: seconds") << ChannelID(ch::LeakSpan) << 49.7 << false << " (45 sec)";
    QTest::newRow("90 s span: minutes and seconds") << ChannelID(ch::LeakSpan) << 54.0 << false << " (1 min, 30 sec)";
    QTest::newRow("alt select shows none") << ChannelID(ch::Obstructive) << 30.0 << true << QString();
}

void tst_flagsGroup::hoverTexts()
{
    QFETCH(ChannelID, code);
    QFETCH(double, atMinute);
    QFETCH(bool, altSelect);
    QFETCH(QString, suffix);

    FlagsDay d;
    gGraphView view;
    view.setAltSelect(altSelect);
    gGraph &graph = eventsGraph(view, minute(0), minute(60));
    gFlagsGroup group;
    group.SetDay(d.f.day);
    paintGroup(group, graph); // lays out the bands
    const auto line = std::find_if(group.lines().cbegin(), group.lines().cend(),
                                   [code](const gFlagsLine *l) { return l->code() == code; });
    QVERIFY(line != group.lines().cend());
    const QRect band = (*line)->rect();
    view.setLastMousePos(QPoint(kLeft + int(atMinute * kWidth / 60.0), band.center().y()));
    paintGroup(group, graph);

    QCOMPARE(view.toolTip()->visible(), !altSelect);
    if (!altSelect) {
        QCOMPARE(view.toolTip()->text(), schema::channel[code].fullname() + suffix);
        QCOMPARE(view.toolTip()->placement(), 2);
        QCOMPARE(view.toolTip()->anchor().y(), band.top() + 2 + 3);
    }
}

void tst_flagsGroup::labelHoverThroughLabelArea()
{
    FlagsDay d;
    gGraphView view;
    gGraph &graph = eventsGraph(view, minute(0), minute(60));
    gFlagsGroup group;
    group.SetDay(d.f.day);
    paintGroup(group, graph);
    gLabelArea area(&group);
    QCOMPARE(area.minimumWidth(), 60);
    QCOMPARE(area.layerType(), KindLabelArea);

    const QRect band = group.lines()[1]->rect();
    const QPointF over(kLeft - 30, band.center().y());
    QMouseEvent move(QEvent::MouseMove, over, over, Qt::NoButton, Qt::NoButton, Qt::NoModifier);

    // Tool tips switched off: nothing.
    appSettings->setGraphTooltips(false);
    QVERIFY(!area.mouseMoveEvent(&move, &graph));
    QVERIFY2(!view.toolTip()->visible(), qPrintable(view.toolTip()->text()));

    appSettings->setGraphTooltips(true);
    QVERIFY(!area.mouseMoveEvent(&move, &graph));
    const schema::Channel &chan = schema::channel[group.lines()[1]->code()];
    QCOMPARE(view.toolTip()->text(), chan.fullname() + QStringLiteral("\n") + chan.description());
    QCOMPARE(view.toolTip()->anchor(), QPoint(kLeft - 30 + 15, band.center().y()));
    QCOMPARE(view.toolTip()->placement(), 1);

    // A clone has no main layer to pass to.
    std::unique_ptr<Layer> clone(area.Clone());
    QVERIFY(!clone->mouseMoveEvent(&move, &graph));
}

void tst_flagsGroup::overlappingFlagsGiveOneTip()
{
    DayFixture f;
    Session *s = f.addHours(f.cpap, 1, 3);
    addFlagEvents(*s, ch::Obstructive, {{minute(30), 7}, {minute(30) + 500, 9}}, true);
    gGraphView view;
    gGraph &graph = eventsGraph(view, minute(0), minute(60));
    gFlagsGroup group;
    group.SetDay(f.day);
    paintGroup(group, graph);
    view.setLastMousePos(QPoint(kLeft + kWidth / 2, group.lines().first()->rect().center().y()));
    paintGroup(group, graph);
    QCOMPARE(view.toolTip()->text(), schema::channel[ch::Obstructive].fullname() + QStringLiteral(" (7)"));
}

void tst_flagsGroup::narrowSpanIsTwoPixels()
{
    DayFixture f;
    Session *s = f.addHours(f.cpap, 1, 3);
    // 3 s at 800 pixels an hour is under a pixel; it begins at 01:30, x = 501 in the band from 101.
    addFlagEvents(*s, ch::LeakSpan, {{minute(30) + 3000, 3}}, true);
    gGraphView view;
    gGraph &graph = eventsGraph(view, minute(0), minute(60));
    gFlagsGroup group;
    group.SetDay(f.day);
    const QImage image = paintGroup(group, graph);
    const int y = group.lines().first()->rect().center().y();
    const QRgb leak = schema::channel[ch::LeakSpan].defaultColor().rgb();
    QVERIFY(image.pixelColor(500, y).rgb() != leak);
    QCOMPARE(image.pixelColor(501, y).rgb(), leak);
    QCOMPARE(image.pixelColor(502, y).rgb(), leak);
    QVERIFY(image.pixelColor(503, y).rgb() != leak);
}

void tst_flagsGroup::cloneKeepsState()
{
    FlagsDay d(true, false);
    gGraphView view;
    gGraph &graph = eventsGraph(view, minute(0), minute(60));
    gFlagsGroup group;
    group.SetDay(d.f.day);
    paintGroup(group, graph);

    std::unique_ptr<Layer> layer(group.Clone());
    auto *clone = dynamic_cast<gFlagsGroup *>(layer.get());
    QVERIFY(clone);
    QCOMPARE(clone->day(), d.f.day);
    QCOMPARE(clone->availableChannels(), group.availableChannels());
    QCOMPARE(clone->sessions(), group.sessions());
    QCOMPARE(clone->barHeight(), group.barHeight());
    QCOMPARE(clone->outdated(), true);
    QCOMPARE(clone->empty(), group.empty());
    QCOMPARE(clone->lines().size(), group.lines().size());
    for (int i = 0; i < group.lines().size(); ++i) {
        QVERIFY(clone->lines()[i] != group.lines()[i]);
        QCOMPARE(clone->lines()[i]->code(), group.lines()[i]->code());
        QCOMPARE(clone->lines()[i]->labelWidth(), group.lines()[i]->labelWidth());
    }
    QVERIFY(clone->layers().isEmpty());
}

void tst_flagsGroup::renderedMarks()
{
    FlagsDay d;
    gGraphView view;
    gGraph &graph = eventsGraph(view, minute(0), minute(60));
    gFlagsGroup group;
    group.SetDay(d.f.day);
    const QImage image = paintGroup(group, graph);
    QVERIFY(image.save(testfiles::picturePath(QStringLiteral("flagsGroup.png"))));

    const auto bandOf = [&group](ChannelID code) {
        for (const gFlagsLine *line : group.lines())
            if (line->code() == code)
                return line->rect();
        return QRect();
    };
    const auto colourNear = [&image](int x, int y, const QColor &colour) {
        for (int dx = -1; dx <= 1; ++dx)
            if (image.pixelColor(x + dx, y).rgb() == colour.rgb())
                return true;
        return false;
    };
    struct Mark
    {
        ChannelID code;
        double minute;
    };
    for (const Mark &mark : {Mark{ch::Obstructive, 10}, Mark{ch::Obstructive, 30}, Mark{ch::Hypopnea, 45}}) {
        const QRect band = bandOf(mark.code);
        const int x = band.left() + int(mark.minute * kWidth / 60.0);
        const QColor colour = schema::channel[mark.code].defaultColor();
        QVERIFY2(colourNear(x, band.center().y(), colour), qPrintable(QString::number(x)));
        QVERIFY(!colourNear(x - 10, band.center().y(), colour));
    }
    // The 90 s span from 01:53:30 to 01:55 covers x = 814..834; 01:52 is clear.
    const QRect leak = bandOf(ch::LeakSpan);
    const QColor leakColour = schema::channel[ch::LeakSpan].defaultColor();
    QCOMPARE(image.pixelColor(kLeft + int(54 * kWidth / 60.0), leak.center().y()).rgb(), leakColour.rgb());
    QVERIFY(image.pixelColor(kLeft + int(52 * kWidth / 60.0), leak.center().y()).rgb() != leakColour.rgb());
}

// The daily page's event-flags graph is zoom-locked: it shows the whole night while the other
// graphs show a window of it, so its marks stay where its time axis puts them.
void tst_flagsGroup::zoomLockedGraphShowsWholeRange()
{
    FlagsDay d;
    gGraphView view;
    gGraph &graph = eventsGraph(view, minute(0), minute(60));
    graph.SetMinX(minute(0));
    graph.SetMaxX(minute(60));
    graph.setZoomLocked(true);
    // The window the other graphs show: 01:25 to 01:35.
    graph.SetXBounds(minute(25), minute(35));
    gFlagsGroup group;
    group.SetDay(d.f.day);
    const QImage image = paintGroup(group, graph);

    QRect band;
    for (const gFlagsLine *line : group.lines())
        if (line->code() == ch::Obstructive)
            band = line->rect();
    const QColor colour = schema::channel[ch::Obstructive].defaultColor();
    const auto marked = [&](double minuteOfHour) {
        const int x = band.left() + int(minuteOfHour * kWidth / 60.0);
        for (int dx = -1; dx <= 1; ++dx)
            if (image.pixelColor(x + dx, band.center().y()).rgb() == colour.rgb())
                return true;
        return false;
    };
    // Both apneas, inside and outside the window, at their place on the whole hour.
    QVERIFY(marked(10));
    QVERIFY(marked(30));
    QVERIFY(!marked(20));
    // The readout still names the window.
    const auto clock = [](qint64 t) { return QDateTime::fromMSecsSinceEpoch(t).time().toString(QStringLiteral("hh:mm:ss")); };
    const auto readout = std::find_if(view.textQueue().cbegin(), view.textQueue().cend(),
                                      [](const TextQue &t) { return t.text.contains(QLatin1String("->")); });
    QVERIFY(readout != view.textQueue().cend());
    QVERIFY(readout->text.startsWith(clock(minute(25)) + QStringLiteral(" -> ") + clock(minute(35))));
}

void tst_flagsGroup::renderedGraph()
{
    // The whole graph as the daily page places it: labels in the left margin, two sessions.
    FlagsDay d(true);
    p_profile->appearance->setEventFlagSessionBar(true);
    gGraphView view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(800, 200);
    auto *graph = new gGraph(QStringLiteral("Events"), &view, QStringLiteral("Events"), QString(), 180);
    auto *group = new gFlagsGroup;
    graph->AddLayer(group);
    graph->AddLayer(new gLabelArea(group), PlaceLeft, 60);
    view.show();
    view.resetLayout();
    view.setDay(d.f.day);
    view.SetXBounds(minute(0), minute(210), 0, false);
    const QPixmap pixmap = view.renderPixmap();
    p_profile->appearance->setEventFlagSessionBar(false);
    QVERIFY(pixmap.save(testfiles::picturePath(QStringLiteral("flagsGraph.png"))));

    QCOMPARE(group->lines().size(), 3);
    QCOMPARE(group->sessions().size(), 2);
    // The labels go to the left margin, right-aligned 10 pixels before the bands.
    for (const gFlagsLine *line : group->lines()) {
        QVERIFY(line->labelWidth() > 0);
        QVERIFY(line->rect().left() > line->labelWidth() + 10);
    }
    QVERIFY(group->barHeight() > 0);
}

QUILM_TEST_MAIN(tst_flagsGroup)
#include "tst_flagsGroup.moc"
