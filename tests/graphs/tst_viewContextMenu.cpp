#include <QtTest>

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/gLineChart.h"
#include "graphs/graphGlobals.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include "support/dayFixture.h"
#include "support/sessionData.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QCheckBox>
#include <QMenu>
#include <QPainter>
#include <QWidgetAction>

#include <algorithm>
#include <memory>

namespace {

void addValues(Session *s, ChannelID code, const QList<TimedValue> &events)
{
    addEvents(*s, code, events);
    s->setEventsLoaded(true);
    if (!s->s_availableChannels.contains(code))
        s->s_availableChannels.append(code);
    s->machine()->registerSessionChannels(s);
}

// A pressure chart that can also plot EPAP and IPAP, on a day with pressure and EPAP values,
// obstructive apneas and hypopneas from the CPAP machine and desaturations from the oximeter.
struct MenuFixture {
    MenuFixture()
    {
        Session *cpap = f.addHours(f.cpap, 1, 3);
        const qint64 t = DayFixture::at(1.5);
        addValues(cpap, ch::Pressure, {{t, 8}, {t + 60000, 10}, {t + 120000, 9}});
        addValues(cpap, ch::EPAP, {{t, 6}, {t + 60000, 7}});
        addValues(cpap, ch::Obstructive, {{t + 30000, 12}});
        addValues(cpap, ch::Hypopnea, {{t + 90000, 15}});
        Session *oxi = f.addHours(f.oximeter, 1, 3);
        addValues(oxi, ch::SPO2Drop, {{t + 30000, 10}});
        f.day->invalidate();

        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(600, 300);
        graph = new gGraph(QStringLiteral("Pressure"), &view, QStringLiteral("Pressure"), QStringLiteral("cmH2O"), 180);
        chart = new gLineChart(ch::Pressure, true);
        chart->addPlot(ch::EPAP, true);
        chart->addPlot(ch::IPAP, true);
        graph->AddLayer(chart);
        view.setDay(f.day);
        graph->SetXBounds(DayFixture::at(1), DayFixture::at(3));
        view.populateMenus(graph);
    }
    QMenu *menu(const QString &title) const
    {
        for (QAction *action : view.contextMenu()->actions()) {
            if (action->menu() && action->text() == title)
                return action->menu();
        }
        return nullptr;
    }
    QAction *snapshotAction() const
    {
        for (QAction *action : view.contextMenu()->actions()) {
            if (action->data().toString().contains(QLatin1Char('|')))
                return action;
        }
        return nullptr;
    }
    // The entry of a sub-menu whose data is data.
    QAction *entry(const QString &title, const QString &data) const
    {
        for (QAction *action : menu(title)->actions()) {
            if (action->data().toString() == data)
                return action;
        }
        return nullptr;
    }
    QString data(ChannelID code) const { return QStringLiteral("Pressure|%1").arg(code); }

    DayFixture f;
    gGraphView view;
    gGraph *graph = nullptr;
    gLineChart *chart = nullptr;
};

QString entryText(QAction *action)
{
    if (auto *widget = qobject_cast<QWidgetAction *>(action)) {
        if (auto *box = qobject_cast<QCheckBox *>(widget->defaultWidget()))
            return QStringLiteral("[%1] %2").arg(box->isChecked() ? QStringLiteral("x") : QStringLiteral(" "), box->text());
    }
    return action->isSeparator() ? QStringLiteral("--") : action->text();
}

QStringList entries(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << entryText(action) + QStringLiteral(" @") + action->data().toString();
    return texts;
}

// The same, with the check boxes in text order: channels of one schema order may come either way.
QStringList sortedEntries(QMenu *menu)
{
    QStringList texts = entries(menu);
    std::sort(texts.begin() + 2, texts.end() - 2);
    return texts;
}

QString id(ChannelID code)
{
    return QString::number(code);
}

} // namespace

class tst_viewContextMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menuEntries();
    void headerIsBoldAndDisabled();
    void flowChartOffersNoLines();
    void firstChartIsTheOneSwitched();
    void togglesByTriggering_data();
    void togglesByTriggering();
    void hideAndShowAllOverlays();
    void togglesDottedLine();
    void cloneAndRemove();
    void foreignDataDoesNothing_data();
    void foreignDataDoesNothing();
    void clearGraphsEmptiesTheView();
    void engineIconsAreDrawn_data();
    void engineIconsAreDrawn();

private:
    std::unique_ptr<ApplicationSettings> m_settings;
};

void tst_viewContextMenu::initTestCase()
{
    initializeStrings();
    initGraphGlobals();
}

void tst_viewContextMenu::init()
{
    m_settings = std::make_unique<ApplicationSettings>(nullptr);
    appSettings = m_settings.get();
}

void tst_viewContextMenu::cleanup()
{
    appSettings = nullptr;
    m_settings.reset();
}

void tst_viewContextMenu::menuEntries()
{
    MenuFixture m;
    m.chart->setFlagsEnabled(ch::Obstructive, true);
    m.chart->setFlagsEnabled(ch::Hypopnea, false);
    m.chart->setPlotEnabled(ch::EPAP, false);
    m.view.populateMenus(m.graph);

    QCOMPARE(m.snapshotAction()->text(), QStringLiteral("Clone Pressure Graph"));
    QCOMPARE(m.snapshotAction()->data().toString(), QStringLiteral("Pressure|snapshot"));
    QVERIFY(m.menu("Y-Axis")->menuAction()->isVisible());
    QCOMPARE(m.menu("Y-Axis")->actions().size(), 1);

    // IPAP has no data on the day, so it is not offered.
    QCOMPARE(entries(m.menu("Plots")),
             (QStringList{"Pressure @", "-- @", "[x] " + schema::channel[ch::Pressure].label() + " @" + m.data(ch::Pressure),
                          "[ ] " + schema::channel[ch::EPAP].label() + " @" + m.data(ch::EPAP)}));
    QVERIFY(m.menu("Plots")->menuAction()->isVisible());

    QCOMPARE(sortedEntries(m.menu("CPAP Overlays")),
             (QStringList{"Pressure @", "-- @",
                          "[ ] " + schema::channel[ch::Hypopnea].fullname() + " @" + m.data(ch::Hypopnea),
                          "[x] " + schema::channel[ch::Obstructive].fullname() + " @" + m.data(ch::Obstructive), "-- @",
                          "Hide All Events @Pressure|HideAll:CPAP"}));
    QCOMPARE(entries(m.menu("Oximeter Overlays")),
             (QStringList{"Pressure @", "-- @",
                          "[ ] " + schema::channel[ch::SPO2Drop].fullname() + " @" + m.data(ch::SPO2Drop), "-- @",
                          "Show All Events @Pressure|ShowAll:OXI"}));

    // Every dotted line of a plotted channel with data, by its index in the chart's list.
    QStringList lines{"Pressure @", "-- @"};
    const QList<DottedLine> &dots = m.chart->dotLines();
    for (int i = 0; i < dots.size(); ++i) {
        if (dots[i].code() == ch::Pressure && dots[i].available()) {
            const QString label = schema::channel[ch::Pressure].calc().value(calcType(dots[i].type())).label();
            lines << QStringLiteral("[%1] %2 @Pressure|%3")
                         .arg(m.chart->dotEnabled(ch::Pressure, dots[i].type()) ? "x" : " ", label)
                         .arg(i);
        }
    }
    QVERIFY(lines.size() > 2);
    QCOMPARE(entries(m.menu("Dotted Lines")), lines);
    QVERIFY(m.menu("Dotted Lines")->menuAction()->isVisible());

    // Each opening's entries replace the last opening's.
    const int made = int(m.view.findChildren<QWidgetAction *>().size());
    const int boxes = int(m.view.findChildren<QCheckBox *>().size());
    m.view.populateMenus(m.graph);
    QCOMPARE(int(m.view.findChildren<QWidgetAction *>().size()), made);
    QCOMPARE(int(m.view.findChildren<QCheckBox *>().size()), boxes);

    // A later opening shows the tables as they are then.
    m.chart->setPlotEnabled(ch::EPAP, true);
    m.view.populateMenus(m.graph);
    QCOMPARE(entryText(m.entry("Plots", m.data(ch::EPAP))), "[x] " + schema::channel[ch::EPAP].label());
    QCOMPARE(m.menu("Plots")->actions().size(), 4);
}

void tst_viewContextMenu::headerIsBoldAndDisabled()
{
    MenuFixture m;
    QAction *header = m.menu("Plots")->actions().first();
    QVERIFY(!header->isEnabled());
    QCOMPARE(header->font().weight(), QFont::Bold);
    QCOMPARE(header->font().pointSize(), QApplication::font().pointSize() + 3);
}

void tst_viewContextMenu::flowChartOffersNoLines()
{
    MenuFixture m;
    auto *flow = new gGraph(QStringLiteral("Flow"), &m.view, QStringLiteral("Flow"), QString(), 180);
    auto *chart = new gLineChart(ch::FlowRate, false);
    chart->addPlot(ch::Pressure, false);
    flow->AddLayer(chart);
    m.view.setDay(m.f.day);
    m.view.populateMenus(flow);
    QVERIFY(m.menu("Dotted Lines")->isEmpty());
    QVERIFY(!m.menu("Dotted Lines")->menuAction()->isVisible());
    // Flow rate has no data on this day, so one plot entry is left and the sub-menu hides.
    QCOMPARE(m.menu("Plots")->actions().size(), 3);
    QVERIFY(!m.menu("Plots")->menuAction()->isVisible());

    // A graph without line chart offers none of the chart's sub-menus.
    auto *plain = new gGraph(QStringLiteral("Plain"), &m.view, QStringLiteral("Plain"), QString(), 180);
    m.view.populateMenus(plain);
    for (const char *title : {"Y-Axis", "Plots", "CPAP Overlays", "Oximeter Overlays", "Dotted Lines"})
        QVERIFY2(!m.menu(title)->menuAction()->isVisible(), title);
}

void tst_viewContextMenu::firstChartIsTheOneSwitched()
{
    MenuFixture m;
    auto *later = new gLineChart(ch::EPAP, true);
    later->addPlot(ch::Pressure, true);
    m.graph->AddLayer(later);
    QCOMPARE(m.graph->getLineChart(), later);
    m.view.populateMenus(m.graph);
    QCOMPARE(m.menu("Plots")->actions().size(), 4);
    QVERIFY(m.entry("Plots", m.data(ch::Pressure)));
    const bool before = m.chart->plotEnabled(ch::EPAP);
    const bool laterBefore = later->plotEnabled(ch::EPAP);
    m.entry("Plots", m.data(ch::EPAP))->trigger();
    QCOMPARE(m.chart->plotEnabled(ch::EPAP), !before);
    QCOMPARE(later->plotEnabled(ch::EPAP), laterBefore);
}

void tst_viewContextMenu::togglesByTriggering_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<int>("code");
    QTest::newRow("plot EPAP") << "Plots" << int(ch::EPAP);
    QTest::newRow("plot pressure") << "Plots" << int(ch::Pressure);
    QTest::newRow("overlay obstructive") << "CPAP Overlays" << int(ch::Obstructive);
    QTest::newRow("overlay desaturation") << "Oximeter Overlays" << int(ch::SPO2Drop);
}

void tst_viewContextMenu::togglesByTriggering()
{
    QFETCH(QString, menu);
    QFETCH(int, code);
    MenuFixture m;
    const auto c = ChannelID(code);
    const auto state = [&]() { return menu == "Plots" ? m.chart->plotEnabled(c) : m.chart->flagsEnabled(c); };
    const bool before = state();
    QAction *action = m.entry(menu, m.data(c));
    QVERIFY(action);
    // A click on the check box triggers the action, which the sub-menu hands to its slot.
    auto *box = qobject_cast<QCheckBox *>(qobject_cast<QWidgetAction *>(action)->defaultWidget());
    box->click();
    QCOMPARE(state(), !before);
    QCOMPARE(box->isChecked(), !before);
    action->trigger();
    QCOMPARE(state(), before);
}

void tst_viewContextMenu::hideAndShowAllOverlays()
{
    MenuFixture m;
    m.chart->setFlagsEnabled(ch::Obstructive, true);
    m.chart->setFlagsEnabled(ch::SPO2Drop, true);
    m.view.populateMenus(m.graph);
    m.entry("CPAP Overlays", "Pressure|HideAll:CPAP")->trigger();
    QVERIFY(!m.chart->flagsEnabled(ch::Obstructive));
    QVERIFY(!m.chart->flagsEnabled(ch::Hypopnea));
    QVERIFY(m.chart->flagsEnabled(ch::SPO2Drop));
    QVERIFY(!m.entry("CPAP Overlays", m.data(ch::Obstructive))->isChecked());

    m.view.populateMenus(m.graph);
    QAction *show = m.entry("CPAP Overlays", "Pressure|ShowAll:CPAP");
    QVERIFY(show);
    QCOMPARE(show->text(), QStringLiteral("Show All Events"));
    show->trigger();
    QVERIFY(m.chart->flagsEnabled(ch::Obstructive));
    QVERIFY(m.chart->flagsEnabled(ch::Hypopnea));
    QVERIFY(m.entry("CPAP Overlays", m.data(ch::Hypopnea))->isChecked());
}

void tst_viewContextMenu::togglesDottedLine()
{
    MenuFixture m;
    QAction *action = m.menu("Dotted Lines")->actions().value(2);
    QVERIFY(action);
    const int index = action->data().toString().section(QLatin1Char('|'), -1).toInt();
    const DottedLine line = m.chart->dotLines().at(index);
    schema::ChannelCalc &calc = schema::channel[line.code()].calc()[calcType(line.type())];
    const bool chartOn = m.chart->dotEnabled(line.code(), line.type());
    const bool shared = calc.enabled;
    action->trigger();
    QCOMPARE(m.chart->dotEnabled(line.code(), line.type()), !chartOn);
    QCOMPARE(calc.enabled, !shared);
    action->trigger();
    QCOMPARE(m.chart->dotEnabled(line.code(), line.type()), chartOn);
    QCOMPARE(calc.enabled, shared);
}

void tst_viewContextMenu::cloneAndRemove()
{
    MenuFixture m;
    QVERIFY(!m.view.hasSnapshots());
    const int uses = m.f.day->holdCount();
    QSignalSpy changed(&m.view, &gGraphView::GraphsChanged);
    const QLocale locale = QLocale::system();
    const QString date =
        locale.toString(QDateTime::fromMSecsSinceEpoch(m.graph->minX()).date(), locale.dateFormat(QLocale::LongFormat));

    m.graph->setZoomLocked(true);
    m.snapshotAction()->trigger();
    m.view.populateMenus(m.graph);
    m.snapshotAction()->trigger();
    QCOMPARE(changed.count(), 2);
    QCOMPARE(m.view.size(), 3);
    QVERIFY(m.view.hasSnapshots());
    QCOMPARE(m.f.day->holdCount(), uses + 2);
    // The newer clone sits right under the graph, the older one below it.
    gGraph *second = m.view.graphs().at(1);
    gGraph *first = m.view.graphs().at(2);
    QCOMPARE(first->name(), "Pressure;" + date + " (1)");
    QCOMPARE(second->name(), "Pressure;" + date + " (2)");
    QCOMPARE(first->title(), QStringLiteral("Pressure-1"));
    QCOMPARE(second->title(), QStringLiteral("Pressure-2"));
    QCOMPARE(m.view.findGraph(first->name()), first);
    QVERIFY(first->isSnapshot());
    QVERIFY(first->zoomLocked());
    QVERIFY(first->selectionBlocked());
    QCOMPARE(first->graphView(), &m.view);
    QCOMPARE(first->group(), qint16(1));
    QCOMPARE(second->group(), qint16(2));
    QCOMPARE(first->height(), m.graph->height());
    QCOMPARE(first->minX(), m.graph->minX());
    QCOMPARE(first->day(), m.f.day);
    gLineChart *copy = first->firstLineChart();
    QVERIFY(copy && copy != m.chart);
    QCOMPARE(copy->codes(), m.chart->codes());

    // The clone's own menu offers its removal.
    m.view.populateMenus(first);
    QCOMPARE(m.snapshotAction()->text(), QStringLiteral("Remove Clone"));
    QCOMPARE(m.snapshotAction()->data().toString(), first->name() + "|remove");
    const QString gone = first->name();
    m.snapshotAction()->trigger();
    QCOMPARE(m.view.size(), 2);
    QCOMPARE(m.view.findGraph(gone), nullptr);
    QCOMPARE(m.f.day->holdCount(), uses + 1);
    QCOMPARE(changed.count(), 3);

    // The use count never drops below 0.
    m.f.day->useCount = 0;
    m.view.populateMenus(second);
    m.snapshotAction()->trigger();
    QCOMPARE(m.f.day->holdCount(), 0);
    QVERIFY(!m.view.hasSnapshots());
}

void tst_viewContextMenu::foreignDataDoesNothing_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("data");
    QTest::newRow("plot of a missing graph") << "Plots" << "Nowhere|" + id(ch::EPAP);
    QTest::newRow("overlay of a missing graph") << "CPAP Overlays" << "Nowhere|" + id(ch::Obstructive);
    QTest::newRow("unknown overlay command") << "CPAP Overlays" << "Pressure|Toggle:CPAP";
    QTest::newRow("hide-all of another case") << "CPAP Overlays" << "Pressure|hideall:CPAP";
    QTest::newRow("line of a missing graph") << "Dotted Lines" << "Nowhere|0";
    QTest::newRow("line index past the list") << "Dotted Lines" << "Pressure|9999";
    QTest::newRow("negative line index") << "Dotted Lines" << "Pressure|-1";
    QTest::newRow("clone of a missing graph") << "" << "Nowhere|snapshot";
    QTest::newRow("unknown clone command") << "" << "Pressure|copy";
}

void tst_viewContextMenu::foreignDataDoesNothing()
{
    QFETCH(QString, menu);
    QFETCH(QString, data);
    MenuFixture m;
    m.chart->setFlagsEnabled(ch::Obstructive, true);
    const auto plots = m.chart->plotSwitches();
    const auto flags = m.chart->flagSwitches();
    const auto dots = m.chart->dotSwitches();
    const bool calcOn = schema::channel[ch::Pressure].calc().value(schema::CalcMax).enabled;

    if (menu.isEmpty()) {
        m.snapshotAction()->setData(data);
        m.snapshotAction()->trigger();
    } else {
        // As the menu would: a triggered action of that sub-menu.
        QAction stray(m.menu(menu));
        stray.setData(data);
        m.menu(menu)->addAction(&stray);
        emit m.menu(menu)->triggered(&stray);
    }
    QCOMPARE(m.view.size(), 1);
    QCOMPARE(m.chart->plotSwitches(), plots);
    QCOMPARE(m.chart->flagSwitches(), flags);
    QCOMPARE(m.chart->dotSwitches(), dots);
    QCOMPARE(schema::channel[ch::Pressure].calc().value(schema::CalcMax).enabled, calcOn);
}

void tst_viewContextMenu::clearGraphsEmptiesTheView()
{
    MenuFixture m;
    QPointer<gGraph> graph = m.graph;
    m.view.saveDefaultGraphOrder();
    m.view.clearGraphs(true);
    QCOMPARE(m.view.size(), 0);
    QCOMPARE(m.view.findGraph(QStringLiteral("Pressure")), nullptr);
    QVERIFY(graph.isNull());
    QVERIFY(m.view.defaultGraphOrder().isEmpty());

    auto *kept = new gGraph(QStringLiteral("Kept"), &m.view, QStringLiteral("Kept"), QString(), 100);
    m.view.clearGraphs(false);
    QCOMPARE(m.view.size(), 0);
    QCOMPARE(kept->graphView(), &m.view);
    delete kept;
}

void tst_viewContextMenu::engineIconsAreDrawn_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("pinned graph marker") << "pushpin";
    QTest::newRow("y-axis reset button") << "refresh";
    QTest::newRow("menu check mark") << "white_tick";
}

void tst_viewContextMenu::engineIconsAreDrawn()
{
    QFETCH(QString, name);
    const QImage icon(QStringLiteral(":/icons/%1.png").arg(name));
    QVERIFY2(!icon.isNull(), qPrintable(name));
    QCOMPARE(icon.size(), QSize(16, 16));
    int opaque = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x)
            opaque += qAlpha(icon.pixel(x, y)) > 128 ? 1 : 0;
    }
    // A mark, neither empty nor a filled square.
    QVERIFY2(opaque > 20 && opaque < 160, qPrintable(QString::number(opaque)));
    // Enlarged on the checked box's blue, so that a white mark shows too.
    QImage look(128, 128, QImage::Format_ARGB32);
    look.fill(QColor(0, 120, 212));
    QPainter painter(&look);
    painter.drawImage(look.rect(), icon);
    painter.end();
    QVERIFY(look.save(testfiles::picturePath(QStringLiteral("icon-%1.png").arg(name))));
}

QUILM_TEST_MAIN(tst_viewContextMenu)
#include "tst_viewContextMenu.moc"
