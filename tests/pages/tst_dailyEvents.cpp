#include "dailyFixture.h"

#include "support/isolatedSettings.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include "pages/daily.h"
#include "pages/eventTreeWidgetItem.h"

#include "DormLib/model/sleepStage.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/journal.h"
#include "DormLib/profiles/userInfo.h"
#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"

#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

const QDate kNight(2024, 3, 9);

// A session of machine from 22:00 of date, hours long, holding these events (raw values); filed
// and stored as a device's would be.
Session *addEventSession(Machine *machine, QDate date, const QHash<ChannelID, QList<TimedValue>> &events,
                         double startHour = 0.0, double hours = 6.0)
{
    Session *s = FilingProfile::session(machine, evening(date, startHour), qint64(hours * 60));
    for (auto it = events.cbegin(); it != events.cend(); ++it)
        addEvents(*s, it.key(), it.value());
    s->UpdateSummaries();
    machine->AddSession(s);
    s->StoreToDatabase();
    s->StoreEventsToDatabase();
    return s;
}

// n events of one raw value, the first ten minutes after 22:00 of date and then every ten minutes.
QList<TimedValue> everyTenMinutes(QDate date, int n, qint16 raw)
{
    QList<TimedValue> events;
    for (int i = 1; i <= n; ++i)
        events.append({evening(date) + i * 10 * kMinute, raw});
    return events;
}

QStringList topLevelTexts(const QTreeWidget *tree)
{
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(0);
    return texts;
}

QStringList childTexts(const QTreeWidgetItem *group)
{
    QStringList texts;
    for (int i = 0; group && i < group->childCount(); ++i)
        texts << group->child(i)->text(0);
    return texts;
}

QTreeWidgetItem *topLevel(const QTreeWidget *tree, const QString &startsWith)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(0).startsWith(startsWith))
            return tree->topLevelItem(i);
    }
    return nullptr;
}

QTreeWidget *eventTree(const Daily &page)
{
    return page.findChild<QTreeWidget *>(QStringLiteral("treeWidget"));
}

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

// The events tab: what the tree lists for a day and where its lines move the graphs.
class tst_dailyEvents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void eventLines_data();
    void eventLines();
    void groupsSessionsAndOrder();
    void typesWithoutEventsAndDaysWithoutDevices();
    void consolidatedAllGroup_data();
    void consolidatedAllGroup();
    void eventTreeItemsSortByTime();
    void lineMovesGraphs_data();
    void lineMovesGraphs();
    void keyboardSelectionMovesGraphs();
    void tabsRenderOffscreen();

private:
    IsolatedSettings m_settings;
};

void tst_dailyEvents::initTestCase()
{
    QVERIFY(m_settings.install(QStringLiteral("tst_dailyEvents")));
    StoredProfile::prepareProcess();
}

void tst_dailyEvents::cleanupTestCase()
{
    StoredProfile::finishProcess();
}

void tst_dailyEvents::cleanup()
{
    sidePanelHtmlParts = {};
}

void tst_dailyEvents::eventLines_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("raw");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QString>("lastLine");
    QTest::addColumn<int>("firstShiftMs");

    QTest::newRow("one event") << "Obstructive" << 1 << 10 << "Obstructive Apnea (OA) 1 event"
                               << "#1: 22:10:00 (10)"
                               << "#1: 22:10:00 (10)" << 0;
    QTest::newRow("nine events take one digit") << "Hypopnea" << 9 << 4 << "Hypopnea (H) 9 events"
                                                << "#1: 22:10:00 (4)"
                                                << "#9: 23:30:00 (4)" << 0;
    QTest::newRow("ten events take two digits") << "ClearAirway" << 10 << 7 << "Clear Airway (CA) 10 events"
                                                << "#01: 22:10:00 (7)"
                                                << "#10: 23:40:00 (7)" << 0;
    QTest::newRow("raw value 0 has no suffix") << "Hypopnea" << 2 << 0 << "Hypopnea (H) 2 events"
                                               << "#1: 22:10:00"
                                               << "#2: 22:20:00" << 0;
    QTest::newRow("negative raw value has no suffix") << "Hypopnea" << 1 << -3 << "Hypopnea (H) 1 event"
                                                      << "#1: 22:10:00"
                                                      << "#1: 22:10:00" << 0;
    // Spans are flagged where they end and listed at their middle: 120 s long moves back 60 s.
    QTest::newRow("CSR at its middle") << "CSR" << 1 << 120 << "Cheyne Stokes Respiration (CSR) 1 event"
                                       << "#1: 22:09:00 (120)"
                                       << "#1: 22:09:00 (120)" << -60000;
    QTest::newRow("PB at its middle") << "PB" << 1 << 45 << "Periodic Breathing (PB) 1 event"
                                      << "#1: 22:09:37 (45)"
                                      << "#1: 22:09:37 (45)" << -22500;
}

void tst_dailyEvents::eventLines()
{
    QFETCH(QString, code);
    QFETCH(int, count);
    QFETCH(int, raw);
    QFETCH(QString, group);
    QFETCH(QString, firstLine);
    QFETCH(QString, lastLine);
    QFETCH(int, firstShiftMs);

    DailyProfile fixture;
    QVERIFY(fixture.open());
    const ChannelID id = schema::channel[code].id();
    addEventSession(fixture.addMachine<CPAP>(QStringLiteral("C1")), kNight,
                    {{id, everyTenMinutes(kNight, count, qint16(raw))}});

    Daily page(nullptr);
    page.ReloadGraphs();
    QTreeWidgetItem *item = topLevel(eventTree(page), group.section(QLatin1Char(' '), 0, 0));
    QVERIFY(item);
    QCOMPARE(item->text(0), group);
    QCOMPARE(item->childCount(), count);
    QCOMPARE(item->child(0)->text(0), firstLine);
    QCOMPARE(item->child(count - 1)->text(0), lastLine);
    QCOMPARE(item->child(0)->data(0, Qt::UserRole).toLongLong(), evening(kNight) + 10 * kMinute + firstShiftMs);
}

void tst_dailyEvents::groupsSessionsAndOrder()
{
    DailyProfile fixture;
    QVERIFY(fixture.open());
    CPAP *cpap = fixture.addMachine<CPAP>(QStringLiteral("C1"));
    addEventSession(cpap, kNight,
                    {{ch::Obstructive, everyTenMinutes(kNight, 3, 10)}, {ch::Hypopnea, everyTenMinutes(kNight, 2, 10)}},
                    0.0, 3.0);
    // A session switched off later that night: its events are left out, its times are not.
    Session *off = addEventSession(cpap, kNight, {{ch::Obstructive, {{evening(kNight, 4.5), 10}}}}, 4.0, 1.0);
    off->setEnabled(false);
    fixture.addNight(fixture.addMachine<Oximeter>(QStringLiteral("O1")), kNight, {QStringLiteral("SPO2")});

    Daily page(nullptr);
    page.ReloadGraphs();
    QTreeWidget *tree = eventTree(page);
    QCOMPARE(topLevelTexts(tree),
             (QStringList{QStringLiteral("Hypopnea (H) 2 events"), QStringLiteral("Obstructive Apnea (OA) 3 events"),
                          QStringLiteral("Session Start Times"), QStringLiteral("Session End Times")}));
    QCOMPARE(childTexts(tree->topLevelItem(1)),
             (QStringList{QStringLiteral("#1: 22:10:00 (10)"), QStringLiteral("#2: 22:20:00 (10)"),
                          QStringLiteral("#3: 22:30:00 (10)")}));
    QCOMPARE(tree->topLevelItem(2)->type(), 1001);
    QCOMPARE(tree->topLevelItem(3)->type(), 1002);

    // Every device session of the day, switched off or not, in the day's order.
    Day *day = fixture.profile()->GetDay(kNight);
    QStringList starts;
    QStringList ends;
    for (Session *s : day->sessions()) {
        if (s->type() == MT_JOURNAL)
            continue;
        starts << QDateTime::fromMSecsSinceEpoch(s->first()).toString(QStringLiteral("HH:mm:ss"));
        ends << QDateTime::fromMSecsSinceEpoch(s->last()).toString(QStringLiteral("HH:mm:ss"));
    }
    QCOMPARE(starts.size(), 3);
    QVERIFY(starts.contains(QStringLiteral("02:00:00")));
    QCOMPARE(childTexts(tree->topLevelItem(2)), starts);
    QCOMPARE(childTexts(tree->topLevelItem(3)), ends);
    QVERIFY(!tree->isSortingEnabled());
}

void tst_dailyEvents::typesWithoutEventsAndDaysWithoutDevices()
{
    DailyProfile fixture;
    QVERIFY(fixture.open());
    // An event list that stayed empty gives its type a day count of 0.
    addEventSession(fixture.addMachine<CPAP>(QStringLiteral("C1")), kNight,
                    {{ch::Obstructive, {}}, {ch::Hypopnea, everyTenMinutes(kNight, 1, 10)}});
    SleepStage *stages = fixture.addMachine<SleepStage>(QStringLiteral("S1"));
    const QDate stageNight = kNight.addDays(3);
    fixture.addNight(stages, stageNight, {QStringLiteral("SleepStage")});
    const QDate journalDate = kNight.addDays(5);
    Session *journal = GetOrCreateJournalSession(journalDate);
    QVERIFY(journal);
    journal->settings()[ch::Weight] = 80.0;

    Daily page(nullptr);
    page.ReloadGraphs();
    QTreeWidget *tree = eventTree(page);
    QCOMPARE(topLevelTexts(tree),
             (QStringList{QStringLiteral("Hypopnea (H) 1 event"), QStringLiteral("Session Start Times"),
                          QStringLiteral("Session End Times")}));

    for (const QDate &date : {stageNight, journalDate}) {
        page.LoadDate(date);
        settle();
        QCOMPARE(page.shownDate(), date);
        QVERIFY(page.loadedDay());
        QCOMPARE(tree->topLevelItemCount(), 0);
    }
    page.UpdateEventsTree(tree, nullptr);
    QCOMPARE(tree->topLevelItemCount(), 0);
}

void tst_dailyEvents::consolidatedAllGroup_data()
{
    QTest::addColumn<bool>("consolidate");
    QTest::addColumn<bool>("withEvents");
    QTest::addColumn<QStringList>("all");

    QTest::newRow("all events in time order")
        << true << true
        << QStringList{QStringLiteral("#1: 22:10:00 (10) OA"), QStringLiteral("#2: 22:15:00 (3) H"),
                       QStringLiteral("#3: 22:20:00 (10) OA"), QStringLiteral("#4: 22:30:00 (10) OA")};
    QTest::newRow("no events, no group") << true << false << QStringList();
    QTest::newRow("not asked for") << false << true << QStringList();
}

void tst_dailyEvents::consolidatedAllGroup()
{
    QFETCH(bool, consolidate);
    QFETCH(bool, withEvents);
    QFETCH(QStringList, all);

    DailyProfile fixture;
    QVERIFY(fixture.open());
    fixture.profile()->cpap->setConsolidateEvents(consolidate);
    QHash<ChannelID, QList<TimedValue>> events;
    if (withEvents)
        events = {{ch::Obstructive, everyTenMinutes(kNight, 3, 10)},
                  {ch::Hypopnea, {{evening(kNight) + 15 * kMinute, 3}}}};
    else
        events = {{ch::FlowRate, {}}};
    addEventSession(fixture.addMachine<CPAP>(QStringLiteral("C1")), kNight, events);

    Daily page(nullptr);
    page.ReloadGraphs();
    QTreeWidget *tree = eventTree(page);
    QTreeWidgetItem *group = topLevel(tree, QStringLiteral("All"));
    if (all.isEmpty()) {
        QVERIFY(!group);
        return;
    }
    QVERIFY(group);
    QCOMPARE(tree->indexOfTopLevelItem(group), tree->topLevelItemCount() - 1);
    QCOMPARE(childTexts(group), all);
    QCOMPARE(group->child(1)->data(0, Qt::UserRole).toLongLong(), evening(kNight) + 15 * kMinute);
    QVERIFY(dynamic_cast<EventTreeWidgetItem *>(group->child(0)));
}

void tst_dailyEvents::eventTreeItemsSortByTime()
{
    // By their moments, not by their texts, which would put "#10" before "#9".
    EventTreeWidgetItem early(QStringList{QStringLiteral("#9: 23:00:00")});
    early.setData(0, Qt::UserRole, qint64(1000));
    EventTreeWidgetItem late(QStringList{QStringLiteral("#10: 22:00:00")});
    late.setData(0, Qt::UserRole, qint64(5000000000LL));
    QVERIFY(early < late);
    QVERIFY(!(late < early));
    QVERIFY(!(early < early));
}

void tst_dailyEvents::lineMovesGraphs_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<double>("windowMinutes");
    QTest::addColumn<double>("postContextSeconds");
    // Relative to the line's moment plus the post-context, in seconds; equal values mean the
    // range stays as it was.
    QTest::addColumn<int>("fromSeconds");
    QTest::addColumn<int>("toSeconds");

    QTest::newRow("event shows what led to it") << "event" << 5.0 << 0.0 << -300 << 30;
    QTest::newRow("session start shows what follows") << "start" << 5.0 << 0.0 << -30 << 300;
    QTest::newRow("session end like an event") << "end" << 5.0 << 0.0 << -300 << 30;
    QTest::newRow("whole minutes of the window") << "event" << 2.7 << 0.0 << -120 << 12;
    QTest::newRow("post-context moves the moment") << "event" << 5.0 << 20.0 << -300 << 30;
    QTest::newRow("all group") << "all" << 3.0 << 0.0 << -180 << 18;
    QTest::newRow("group header does nothing") << "header" << 5.0 << 0.0 << 0 << 0;
}

void tst_dailyEvents::lineMovesGraphs()
{
    QFETCH(QString, line);
    QFETCH(double, windowMinutes);
    QFETCH(double, postContextSeconds);
    QFETCH(int, fromSeconds);
    QFETCH(int, toSeconds);

    DailyProfile fixture;
    QVERIFY(fixture.open());
    fixture.profile()->cpap->setEventPostcontext(postContextSeconds);
    fixture.profile()->cpap->setConsolidateEvents(true);
    fixture.addNight(fixture.addMachine<CPAP>(QStringLiteral("C1")), kNight,
                     {QStringLiteral("FlowRate"), QStringLiteral("Obstructive")});

    Daily page(nullptr);
    page.ReloadGraphs();
    fixture.profile()->general->setEventWindowSize(windowMinutes);
    QTreeWidget *tree = eventTree(page);
    QTreeWidgetItem *item = nullptr;
    qint64 moment = 0;
    if (line == QLatin1String("event") || line == QLatin1String("all") || line == QLatin1String("header")) {
        QTreeWidgetItem *group = topLevel(
            tree, line == QLatin1String("all") ? QStringLiteral("All") : QStringLiteral("Obstructive"));
        QVERIFY(group);
        item = line == QLatin1String("header") ? group : group->child(1);
        moment = evening(kNight) + 60 * kMinute;
    } else {
        QTreeWidgetItem *group = topLevel(
            tree, line == QLatin1String("start") ? QStringLiteral("Session Start") : QStringLiteral("Session End"));
        QVERIFY(group);
        item = group->child(0);
        moment = line == QLatin1String("start") ? evening(kNight) : evening(kNight, 6);
    }
    moment += qint64(postContextSeconds * 1000);

    gGraph *flow = page.graphView()->findGraph(QStringLiteral("FlowRate"));
    const qint64 before = flow->minX();
    const qint64 beforeEnd = flow->maxX();
    emit tree->itemClicked(item, 0);
    if (fromSeconds == toSeconds) {
        QCOMPARE(flow->minX(), before);
        QCOMPARE(flow->maxX(), beforeEnd);
        return;
    }
    QCOMPARE(flow->minX(), moment + fromSeconds * kSecond);
    QCOMPARE(flow->maxX(), moment + toSeconds * kSecond);
}

void tst_dailyEvents::keyboardSelectionMovesGraphs()
{
    DailyProfile fixture;
    QVERIFY(fixture.open());
    fixture.addNight(fixture.addMachine<CPAP>(QStringLiteral("C1")), kNight,
                     {QStringLiteral("FlowRate"), QStringLiteral("Hypopnea")});
    Daily page(nullptr);
    page.ReloadGraphs();
    fixture.profile()->general->setEventWindowSize(4);

    QTreeWidget *tree = eventTree(page);
    QTreeWidgetItem *group = topLevel(tree, QStringLiteral("Hypopnea"));
    QVERIFY(group);
    tree->setCurrentItem(group->child(2));
    const qint64 moment = evening(kNight) + 90 * kMinute;
    gGraph *flow = page.graphView()->findGraph(QStringLiteral("FlowRate"));
    QCOMPARE(flow->minX(), moment - 240 * kSecond);
    QCOMPARE(flow->maxX(), moment + 24 * kSecond);
}

void tst_dailyEvents::tabsRenderOffscreen()
{
    DailyProfile fixture;
    QVERIFY(fixture.open());
    fixture.profile()->cpap->setConsolidateEvents(true);
    CPAP *cpap = fixture.addMachine<CPAP>(QStringLiteral("C1"));
    addEventSession(cpap, kNight,
                    {{ch::Obstructive, everyTenMinutes(kNight, 12, 14)},
                     {ch::Hypopnea, everyTenMinutes(kNight, 3, 0)},
                     {ch::CSR, {{evening(kNight) + 75 * kMinute, 300}}}});
    fixture.profile()->user->setHeight(180);
    appSettings->setDailyPanelWidth(340);

    Daily page(nullptr);
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.resize(1280, 800);
    page.show();
    page.ReloadGraphs();
    settle();

    auto *tabs = page.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QTreeWidget *tree = eventTree(page);
    tabs->setCurrentIndex(1);
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        tree->topLevelItem(i)->setExpanded(i == 0 || i == 2);
    settle();
    QVERIFY(tabs->grab().save(testfiles::picturePath(QStringLiteral("dailyEventsTab.png"))));

    tabs->setCurrentIndex(2);
    page.set_NotesUI(QStringLiteral("<p>Slept <b>well</b>, mask <i>refitted</i> at 2 am.</p>"));
    page.set_WeightUI(82.5);
    page.set_ZombieUI(70);
    settle();
    QVERIFY(tabs->grab().save(testfiles::picturePath(QStringLiteral("dailyNotesTab.png"))));
}

QUILM_TEST_MAIN(tst_dailyEvents)
#include "tst_dailyEvents.moc"
