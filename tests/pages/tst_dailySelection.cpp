#include "dailyFixture.h"

#include "support/isolatedSettings.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include "pages/comboCheckDelegate.h"
#include "pages/daily.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/profiles/cpapSettings.h"
#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"

#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTest>

namespace {

const QDate kNight(2024, 3, 9);
const QDate kOtherNight(2024, 3, 12);

struct Rows
{
    QStringList texts;
    QList<int> checks; // -1: no check-state data
    QVariantList data;
};

Rows rowsOf(const QComboBox *combo)
{
    Rows rows;
    for (int row = 0; row < combo->count(); ++row) {
        rows.texts << combo->itemText(row);
        const QVariant check = combo->itemData(row, Qt::CheckStateRole);
        rows.checks << (check.isValid() ? check.toInt() : -1);
        rows.data << combo->itemData(row, Qt::UserRole);
    }
    return rows;
}

QComboBox *graphCombo(const Daily &page)
{
    return page.findChild<QComboBox *>(QStringLiteral("graphCombo"));
}

QComboBox *eventsCombo(const Daily &page)
{
    return page.findChild<QComboBox *>(QStringLiteral("eventsCombo"));
}

// Chooses a row the way the list does: through the combo's activated signal.
void choose(QComboBox *combo, int row)
{
    emit combo->activated(row);
}

int rowOf(const QComboBox *combo, const QString &text)
{
    return combo->findText(text);
}

// The graphs of the view that have data for the loaded day, in the view's order.
QStringList graphsWithData(const gGraphView *view)
{
    QStringList titles;
    for (gGraph *graph : view->graphs()) {
        if (!graph->isEmpty())
            titles << graph->title();
    }
    return titles;
}

const QStringList kNightChannels{QStringLiteral("FlowRate"), QStringLiteral("Pressure"),
                                 QStringLiteral("Leak"),     QStringLiteral("Obstructive"),
                                 QStringLiteral("Hypopnea"), QStringLiteral("ClearAirway")};

} // namespace

// The graph and event-type check lists above the daily graphs, and the row painter they use.
class tst_dailySelection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void graphRowsFollowTheDay();
    void hidingAGraphIsKeptInTheLayout();
    void showAndHideAllGraphs();
    void hidingGraphsOneByOne();
    void summaryRowOnlyRefreshes();
    void eventRowsFollowTheDay();
    void togglingAnEventTypeIsStored();
    void showAndHideAllEvents_data();
    void showAndHideAllEvents();
    void dayWithoutEventTypes();
    void graphOrders_data();
    void graphOrders();
    void checkRowsArePaintedTheirWay_data();
    void checkRowsArePaintedTheirWay();

private:
    // A page showing the night of kNight that recorded these channels.
    std::unique_ptr<Daily> nightPage(const QStringList &channels);

    IsolatedSettings m_settings;
    std::unique_ptr<DailyProfile> m_fixture;
    CPAP *m_cpap = nullptr;
};

void tst_dailySelection::initTestCase()
{
    QVERIFY(m_settings.install(QStringLiteral("tst_dailySelection")));
    StoredProfile::prepareProcess();
}

void tst_dailySelection::cleanupTestCase()
{
    StoredProfile::finishProcess();
}

void tst_dailySelection::init()
{
    m_fixture = std::make_unique<DailyProfile>();
    QVERIFY(m_fixture->open());
    m_cpap = m_fixture->addMachine<CPAP>(QStringLiteral("C1"));
}

std::unique_ptr<Daily> tst_dailySelection::nightPage(const QStringList &channels)
{
    m_fixture->addNight(m_cpap, kNight, channels);
    auto page = std::make_unique<Daily>(nullptr);
    page->ReloadGraphs();
    return page;
}

void tst_dailySelection::cleanup()
{
    m_fixture.reset();
    sidePanelHtmlParts = {};
    // The channel registry outlives each test.
    for (schema::Channel *channel : schema::channel.channels())
        channel->setEnabled(true);
}

void tst_dailySelection::graphRowsFollowTheDay()
{
    const std::unique_ptr<Daily> shown = nightPage(kNightChannels);
    Daily &page = *shown;

    const QStringList titles = graphsWithData(page.graphView());
    QVERIFY(titles.size() >= 4);
    for (const QString &title : {txtEventFlags, schema::channel[ch::FlowRate].label(),
                                 schema::channel[ch::Pressure].label(), schema::channel[ch::Leak].label()})
        QVERIFY2(titles.contains(title), qPrintable(title));
    // Graphs without data for the day get no row.
    QVERIFY(page.graphView()->size() > titles.size());

    const Rows rows = rowsOf(graphCombo(page));
    QCOMPARE(rows.texts,
             QStringList{QStringLiteral("%1 Graphs").arg(titles.size())} + titles
                 + QStringList{QStringLiteral("Hide All Graphs")});
    QCOMPARE(rows.checks.first(), -1);
    QCOMPARE(rows.data.first(), QVariant(true));
    for (int row = 1; row < rows.texts.size(); ++row) {
        QCOMPARE(rows.checks.at(row), 2);
        QCOMPARE(rows.data.at(row), QVariant(true));
    }
    QCOMPARE(graphCombo(page)->currentIndex(), 0);
}

void tst_dailySelection::hidingAGraphIsKeptInTheLayout()
{
    m_fixture->addNight(m_cpap, kNight, kNightChannels);
    const QString pressure = schema::channel[ch::Pressure].label();
    {
        Daily page(nullptr);
        page.ReloadGraphs();
        QComboBox *combo = graphCombo(page);
        const int shown = page.graphView()->visibleGraphs();
        const int total = combo->count() - 2;
        const int row = rowOf(combo, pressure);
        QVERIFY(row > 0);

        choose(combo, row);
        QVERIFY(!page.graphView()->findGraph(QStringLiteral("Pressure"))->visible());
        QCOMPARE(page.graphView()->visibleGraphs(), shown - 1);
        QCOMPARE(combo->itemData(row, Qt::CheckStateRole).toInt(), 0);
        QCOMPARE(combo->itemData(row, Qt::UserRole), QVariant(false));
        QCOMPARE(combo->itemText(0), QStringLiteral("%1 of %2 Graphs").arg(total - 1).arg(total));
        QCOMPARE(combo->itemText(combo->count() - 1), QStringLiteral("Hide All Graphs"));
        QCOMPARE(combo->itemData(combo->count() - 1, Qt::CheckStateRole).toInt(), 0);
        QCOMPARE(combo->currentIndex(), 0);
    }
    // The page writes its layout when it goes; the next one reads it.
    Daily again(nullptr);
    again.ReloadGraphs();
    QVERIFY(!again.graphView()->findGraph(QStringLiteral("Pressure"))->visible());
    QComboBox *combo = graphCombo(again);
    QCOMPARE(combo->itemData(rowOf(combo, pressure), Qt::CheckStateRole).toInt(), 0);

    choose(combo, rowOf(combo, pressure));
    QVERIFY(again.graphView()->findGraph(QStringLiteral("Pressure"))->visible());
    QCOMPARE(combo->itemText(0), QStringLiteral("%1 Graphs").arg(combo->count() - 2));
}

void tst_dailySelection::showAndHideAllGraphs()
{
    const std::unique_ptr<Daily> shown = nightPage(kNightChannels);
    Daily &page = *shown;
    QComboBox *combo = graphCombo(page);
    const int last = combo->count() - 1;
    const int total = last - 1;

    choose(combo, last);
    QCOMPARE(page.graphView()->visibleGraphs(), 0);
    QCOMPARE(combo->itemText(0), QStringLiteral("0 of %1 Graphs").arg(total));
    QCOMPARE(combo->itemText(last), QStringLiteral("Show All Graphs"));
    QCOMPARE(combo->itemData(last, Qt::CheckStateRole).toInt(), 0);
    QCOMPARE(page.graphView()->emptyText(), txtGraphsSwitchedOff);
    for (int row = 1; row < last; ++row)
        QCOMPARE(combo->itemData(row, Qt::CheckStateRole).toInt(), 0);

    choose(combo, last);
    QCOMPARE(page.graphView()->visibleGraphs(), total);
    QCOMPARE(combo->itemText(0), QStringLiteral("%1 Graphs").arg(total));
    QCOMPARE(combo->itemText(last), QStringLiteral("Hide All Graphs"));
    QCOMPARE(combo->itemData(last, Qt::CheckStateRole).toInt(), 2);

    // A graph without data for the day has no row, and show/hide all leaves it alone.
    gGraph *withoutData = nullptr;
    for (gGraph *graph : page.graphView()->graphs()) {
        if (graph->isEmpty())
            withoutData = graph;
    }
    QVERIFY(withoutData);
    withoutData->setVisible(false);
    choose(combo, last);
    choose(combo, last);
    QVERIFY(!withoutData->visible());
}

void tst_dailySelection::hidingGraphsOneByOne()
{
    const std::unique_ptr<Daily> shown = nightPage(kNightChannels);
    Daily &page = *shown;
    QComboBox *combo = graphCombo(page);
    const int last = combo->count() - 1;

    for (int row = 1; row < last; ++row) {
        QCOMPARE(combo->itemText(last), QStringLiteral("Hide All Graphs"));
        choose(combo, row);
    }
    QCOMPARE(combo->itemText(last), QStringLiteral("Show All Graphs"));
    QCOMPARE(page.graphView()->visibleGraphs(), 0);
    QCOMPARE(page.graphView()->emptyText(), txtGraphsSwitchedOff);

    // The last row still holds the state it was last chosen with: first it hides, then it shows.
    choose(combo, last);
    QCOMPARE(page.graphView()->visibleGraphs(), 0);
    choose(combo, last);
    QCOMPARE(page.graphView()->visibleGraphs(), last - 1);
}

void tst_dailySelection::summaryRowOnlyRefreshes()
{
    const std::unique_ptr<Daily> shown = nightPage(kNightChannels);
    Daily &page = *shown;
    QComboBox *combo = graphCombo(page);
    const int total = combo->count() - 2;
    page.graphView()->findGraph(QStringLiteral("Leak"))->setVisible(false);

    choose(combo, 0);
    QCOMPARE(combo->itemText(0), QStringLiteral("%1 of %2 Graphs").arg(total - 1).arg(total));
    QCOMPARE(page.graphView()->visibleGraphs(), total - 1);
    QVERIFY(!page.graphView()->findGraph(QStringLiteral("Leak"))->visible());
    // Nothing is chosen for a negative row.
    choose(combo, -1);
    QCOMPARE(page.graphView()->visibleGraphs(), total - 1);
}

void tst_dailySelection::eventRowsFollowTheDay()
{
    const std::unique_ptr<Daily> shown = nightPage(kNightChannels);
    Daily &page = *shown;

    const QList<ChannelID> codes = m_fixture->profile()->GetDay(kNight)->getSortedMachineChannels(
        schema::FLAG | schema::MINOR_FLAG | schema::SPAN);
    QCOMPARE(QSet<ChannelID>(codes.cbegin(), codes.cend()),
             (QSet<ChannelID>{ch::Obstructive, ch::Hypopnea, ch::ClearAirway}));

    const Rows rows = rowsOf(eventsCombo(page));
    QStringList labels;
    for (ChannelID code : codes)
        labels << schema::channel[code].label();
    QCOMPARE(rows.texts,
             QStringList{QStringLiteral("3 Event Types       ")} + labels
                 + QStringList{QStringLiteral("Hide All Events")});
    QCOMPARE(rows.data.first().toInt(), 0);
    QCOMPARE(rows.checks.first(), -1);
    for (int i = 0; i < codes.size(); ++i) {
        QCOMPARE(rows.data.at(i + 1).toUInt(), quint32(codes.at(i)));
        QCOMPARE(rows.checks.at(i + 1), 2);
        QCOMPARE(eventsCombo(page)->itemData(i + 1, Qt::ToolTipRole).toString(),
                 schema::channel[codes.at(i)].fullname());
    }
    QCOMPARE(rows.checks.last(), 2);
    QCOMPARE(rows.data.last(), QVariant(true));
}

void tst_dailySelection::togglingAnEventTypeIsStored()
{
    m_fixture->addNight(m_cpap, kNight, kNightChannels);
    m_fixture->addNight(m_cpap, kOtherNight, kNightChannels);
    Daily page(nullptr);
    page.ReloadGraphs();
    QCOMPARE(page.shownDate(), kOtherNight);
    QComboBox *combo = eventsCombo(page);
    const int row = rowOf(combo, schema::channel[ch::Hypopnea].label());
    QVERIFY(row > 0);

    choose(combo, row);
    QVERIFY(!schema::channel[ch::Hypopnea].enabled());
    QVERIFY(schema::channel[ch::Obstructive].enabled());
    QCOMPARE(combo->itemData(row, Qt::CheckStateRole).toInt(), 0);
    QCOMPARE(combo->itemText(0), QStringLiteral("2 of 3 Event Types"));
    QCOMPARE(combo->itemData(combo->count() - 1, Qt::CheckStateRole).toInt(), 0);

    // Another day lists the type as switched off too.
    page.LoadDate(kNight);
    QCoreApplication::processEvents();
    QCOMPARE(page.shownDate(), kNight);
    QCOMPARE(combo->itemData(rowOf(combo, schema::channel[ch::Hypopnea].label()), Qt::CheckStateRole).toInt(), 0);
    QCOMPARE(combo->itemText(0), QStringLiteral("2 of 3 Event Types"));

    // The profile keeps the flag with its channel states.
    QVERIFY(m_fixture->profile()->saveChannelsToDatabase());
    const auto storedEnabled = [this](ChannelID code) {
        return m_fixture->stored->db()
            .scalar(QStringLiteral("SELECT enabled FROM channels WHERE profile_id = ? AND channel_id = ?"),
                    {m_fixture->stored->profileRow(), code})
            .toInt();
    };
    QCOMPARE(storedEnabled(ch::Hypopnea), 0);
    QCOMPARE(storedEnabled(ch::Obstructive), 1);

    choose(combo, rowOf(combo, schema::channel[ch::Hypopnea].label()));
    QVERIFY(schema::channel[ch::Hypopnea].enabled());
    QCOMPARE(combo->itemText(0), QStringLiteral("3 Event Types       "));
}

void tst_dailySelection::showAndHideAllEvents_data()
{
    QTest::addColumn<int>("steadyBreathing");
    QTest::addColumn<int>("listed");

    QTest::newRow("steady breathing off") << 0 << 2;
    QTest::newRow("steady breathing on") << 2 << 3;
}

void tst_dailySelection::showAndHideAllEvents()
{
    QFETCH(int, steadyBreathing);
    QFETCH(int, listed);

    m_fixture->profile()->cpap->setSteadyBreathing(steadyBreathing);
    Session *night = m_fixture->addNight(m_cpap, kNight, {QStringLiteral("Obstructive"), QStringLiteral("Hypopnea")});
    addEvents(*night, ch::SteadyBreathingSpan, {{evening(kNight, 1), 30}});
    night->UpdateSummaries();
    night->StoreToDatabase();
    night->StoreEventsToDatabase();

    Daily page(nullptr);
    page.ReloadGraphs();
    QComboBox *combo = eventsCombo(page);
    QCOMPARE(combo->count(), listed + 2);
    QCOMPARE(rowOf(combo, schema::channel[ch::SteadyBreathingSpan].label()) > 0, steadyBreathing == 2);
    const int last = combo->count() - 1;

    choose(combo, last);
    QVERIFY(!schema::channel[ch::Obstructive].enabled());
    QVERIFY(!schema::channel[ch::Hypopnea].enabled());
    QCOMPARE(schema::channel[ch::SteadyBreathingSpan].enabled(), steadyBreathing != 2);
    QCOMPARE(combo->itemText(0), QStringLiteral("0 of %1 Event Types").arg(listed));
    QCOMPARE(combo->itemText(last), QStringLiteral("Show All Events"));
    QCOMPARE(combo->itemData(last, Qt::UserRole), QVariant(false));
    for (int row = 1; row < last; ++row)
        QCOMPARE(combo->itemData(row, Qt::CheckStateRole).toInt(), 0);

    choose(combo, last);
    QVERIFY(schema::channel[ch::Obstructive].enabled());
    QVERIFY(schema::channel[ch::SteadyBreathingSpan].enabled());
    QCOMPARE(combo->itemText(0), QStringLiteral("%1 Event Types       ").arg(listed));
    QCOMPARE(combo->itemText(last), QStringLiteral("Hide All Events"));

    // Switched off elsewhere, a steady-breathing type stays off unless the profile lists it.
    schema::channel[ch::SteadyBreathingSpan].setEnabled(false);
    page.showAllEvents(true);
    QCOMPARE(schema::channel[ch::SteadyBreathingSpan].enabled(), steadyBreathing == 2);
}

void tst_dailySelection::dayWithoutEventTypes()
{
    const std::unique_ptr<Daily> shown = nightPage({QStringLiteral("FlowRate")});
    Daily &page = *shown;
    const Rows rows = rowsOf(eventsCombo(page));
    QCOMPARE(rows.texts, (QStringList{QStringLiteral("0 Event Types       "), QStringLiteral("Hide All Events")}));

    page.updateEventsCombo(nullptr);
    QCOMPARE(eventsCombo(page)->count(), 2);
}

void tst_dailySelection::graphOrders_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("advanced");

    QTest::newRow("standard") << 1 << 7 << false;
    QTest::newRow("advanced") << 2 << 0 << true;
    QTest::newRow("by an advanced mode") << 0 << 7 << true;
    QTest::newRow("by a standard mode") << 0 << 1 << false;
}

void tst_dailySelection::graphOrders()
{
    QFETCH(int, kind);
    QFETCH(int, mode);
    QFETCH(bool, advanced);

    Session *night = m_fixture->addNight(m_cpap, kNight, kNightChannels + QStringList{QStringLiteral("TidalVolume")});
    night->settings()[ch::PAPMode] = mode;
    QVERIFY(night->StoreToDatabase());
    Daily page(nullptr);
    page.ReloadGraphs();
    QComboBox *combo = graphCombo(page);
    choose(combo, combo->count() - 1);
    choose(eventsCombo(page), eventsCombo(page)->count() - 1);
    QVERIFY(!schema::channel[ch::Obstructive].enabled());

    page.resetGraphOrder(kind);
    const QStringList &order = advanced ? advancedGraphOrder : standardGraphOrder;
    QStringList expected;
    for (const QString &name : order) {
        if (page.graphView()->findGraph(name) && !expected.contains(name))
            expected << name;
    }
    QStringList names;
    for (gGraph *graph : page.graphView()->graphs())
        names << graph->name();
    QCOMPARE(names.mid(0, expected.size()), expected);
    QVERIFY(page.graphView()->graphs().first()->isPinned());
    // Pressure comes before the tidal volume in the standard order and after it in the advanced one.
    QCOMPARE(names.indexOf(QStringLiteral("Pressure")) > names.indexOf(QStringLiteral("TidalVolume")), advanced);
    QCOMPARE(page.graphView()->visibleGraphs(), combo->count() - 2);
    QVERIFY(schema::channel[ch::Obstructive].enabled());
}

void tst_dailySelection::checkRowsArePaintedTheirWay_data()
{
    QTest::addColumn<QVariant>("check");
    QTest::addColumn<QColor>("boxColour");

    QTest::newRow("checked") << QVariant(int(Qt::Checked)) << QColor(0x00, 0x78, 0xd4);
    QTest::newRow("unchecked") << QVariant(int(Qt::Unchecked)) << QColor(Qt::white);
    QTest::newRow("no check state") << QVariant() << QColor();
}

void tst_dailySelection::checkRowsArePaintedTheirWay()
{
    QFETCH(QVariant, check);
    QFETCH(QColor, boxColour);

    QStandardItemModel model;
    auto *item = new QStandardItem(QStringLiteral("Flow Rate"));
    if (check.isValid())
        item->setData(check, Qt::CheckStateRole);
    model.appendRow(item);
    const QModelIndex index = model.index(0, 0);

    ComboCheckDelegate delegate;
    QStyledItemDelegate standard;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 30);
    option.palette.setColor(QPalette::Base, QColor(Qt::yellow));
    option.state = QStyle::State_Enabled;
    option.font = QFont();
    option.fontMetrics = QFontMetrics(option.font);

    const QSize hint = delegate.sizeHint(option, index);
    if (check.isValid())
        QCOMPARE(hint.height(), std::max(26, standard.sizeHint(option, index).height()));
    else
        QCOMPARE(hint, standard.sizeHint(option, index));

    QImage image(200, 30, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    {
        QPainter painter(&image);
        delegate.paint(&painter, option, index);
    }
    image.save(testfiles::picturePath(
        QStringLiteral("checkRow-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'))));
    if (!boxColour.isValid()) {
        // The standard delegate leaves the row's background alone.
        QCOMPARE(image.pixelColor(3, 15), QColor(Qt::magenta));
        return;
    }
    // The row is filled with the base colour, the box sits 5 to 20 px in, middle row 15; its
    // upper left part stays clear of the tick.
    QCOMPARE(image.pixelColor(2, 15), QColor(Qt::yellow));
    QCOMPARE(image.pixelColor(8, 10), boxColour);
    QCOMPARE(image.pixelColor(24, 15), QColor(Qt::yellow));
    // The text starts after the box.
    bool textPixel = false;
    for (int x = 26; x < 120 && !textPixel; ++x) {
        for (int y = 5; y < 25 && !textPixel; ++y)
            textPixel = image.pixelColor(x, y) != QColor(Qt::yellow);
    }
    QVERIFY(textPixel);
}

QUILM_TEST_MAIN(tst_dailySelection)
#include "tst_dailySelection.moc"
