#include "dailyFixture.h"

#include "support/isolatedSettings.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include "pages/daily.h"
#include "pages/saveGraphLayoutSettings.h"

#include "DormLib/common/prompts.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/database/graphLayoutsRepository.h"
#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/myScrollBar.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

const QString kDaily = QStringLiteral("daily");

// Three graphs 100, 200 and 100 pixels high.
struct SmallView
{
    SmallView()
    {
        view.setScrollBar(&scrollBar);
        for (const auto &[name, height] : {std::pair{"A", 100}, std::pair{"B", 200}, std::pair{"C", 100}})
            new gGraph(QString::fromLatin1(name), &view, QString::fromLatin1(name), QString(), height);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(600, 300);
        view.show();
    }
    QStringList order() const
    {
        QStringList names;
        for (gGraph *graph : view.graphs())
            names << graph->name();
        return names;
    }
    gGraph *graph(const char *name) const { return view.findGraph(QString::fromLatin1(name)); }

    gGraphView view;
    MyScrollBar scrollBar;
};

// A fresh database and a manager of the daily view for a small view.
struct ManagerFixture
{
    TestDatabase db;
    const bool opened = db.open();
    SmallView small;
    SaveGraphLayoutSettings manager{kDaily, nullptr};
};

QDialog *visibleDialog(const QString &title)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (dialog && dialog->isVisible() && dialog->windowTitle() == title)
            return dialog;
    }
    return nullptr;
}

// Closes every window left open when a test went wrong, so that a failure cannot hang the run.
struct Watchdog
{
    Watchdog()
    {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [] {
            qWarning("Watchdog: closing windows left open");
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (qobject_cast<QDialog *>(widget) && widget->isVisible())
                    widget->close();
            }
        });
        timer.start(10000);
    }
    QTimer timer;
};

// Runs body while the manager window's loop runs, then closes the window if body left it open.
void whileOpen(SaveGraphLayoutSettings &manager, gGraphView *view, const std::function<void()> &body)
{
    Watchdog watchdog;
    bool ran = false;
    QTimer::singleShot(0, [&] {
        body();
        ran = true;
        if (manager.managerWindow()->isVisible())
            manager.triggerLayout(view);
    });
    manager.triggerLayout(view);
    QVERIFY(ran);
    QVERIFY(!manager.managerWindow()->isVisible());
}

struct SeenBox
{
    bool seen = false;
    QString text;
    QString informative;
    bool hasIcon = false;
    bool parentIsManager = false;
};

// Presses button on the next message box that shows, noting what it said.
void answerNextBox(SeenBox *seen, QMessageBox::StandardButton button)
{
    auto *timer = new QTimer;
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [=] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (!box || !box->isVisible())
                continue;
            seen->seen = true;
            seen->text = box->text();
            seen->informative = box->informativeText();
            seen->hasIcon = !box->iconPixmap().isNull();
            seen->parentIsManager = box->parentWidget()
                && box->parentWidget()->windowTitle() == QLatin1String("Manage Save Layout Settings");
            timer->deleteLater();
            box->button(button)->click();
            return;
        }
        if (++*ticks > 400)
            timer->deleteLater();
    });
    timer->start(5);
}

QListWidgetItem *itemOfSlot(QListWidget *list, int slot)
{
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->data(Qt::UserRole).toInt() == slot)
            return list->item(i);
    }
    return nullptr;
}

QStringList listTexts(QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

QList<int> storedSlots(const QString &view = kDaily)
{
    QList<int> slotList;
    for (const GraphLayoutRecord &row : GraphLayoutsRepository().loadAllNamedLayouts(view))
        slotList << row.slot_index;
    return slotList;
}

QString storedDescription(int slot)
{
    GraphLayoutRecord row;
    return GraphLayoutsRepository().loadNamedLayout(kDaily, slot, row) ? row.description : QStringLiteral("<none>");
}

void seed(const QList<int> &slotList, const QByteArray &data = QByteArray("blob"))
{
    for (int slot : slotList)
        QVERIFY(GraphLayoutsRepository().saveNamedLayout(kDaily, slot, QStringLiteral("Layout %1").arg(slot), 5, data));
}

QList<int> range(int from, int to)
{
    QList<int> slotList;
    for (int i = from; i <= to; ++i)
        slotList << i;
    return slotList;
}

QPushButton *buttonWithTip(QDialog *window, const QString &tip)
{
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        if (button->toolTip() == tip)
            return button;
    }
    return nullptr;
}

const QString kAddTip = QStringLiteral("creates new copy of current settings.");
const QString kAddFullTip = QStringLiteral("Add Feature inhibited. The maximum number of Items has been exceeded.");

} // namespace

class tst_graphLayoutManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void saveChangeAndRestore();
    void freeSlot_data();
    void freeSlot();
    void fullListThenDelete();
    void deleteKeepsAKnownFreeSlot();
    void cancelledDeleteKeepsTheRow();
    void editedDescriptions_data();
    void editedDescriptions();
    void userTextIsStoredAndShownAsText();
    void updateKeepsTheDescription();
    void nothingSelected_data();
    void nothingSelected();
    void listSortsByCharacterCode();
    void windowFollowsTheLongestDescription();
    void viewsAreKeptApart();
    void withoutDatabaseOnlyTheShortCuts();
    void dailyButtonsToggleTheWindows();
    void windowsRenderOffscreen();

private:
    IsolatedSettings m_settings;
};

void tst_graphLayoutManager::initTestCase()
{
    QVERIFY(m_settings.install(QStringLiteral("tst_graphLayoutManager")));
    StoredProfile::prepareProcess();
}

void tst_graphLayoutManager::cleanupTestCase()
{
    StoredProfile::finishProcess();
}

void tst_graphLayoutManager::init()
{
    // The offscreen platform would answer every box itself; these tests press the buttons.
    Prompts::setInteractive(true);
}

void tst_graphLayoutManager::cleanup()
{
    Prompts::resetInteractive();
}

void tst_graphLayoutManager::saveChangeAndRestore()
{
    ManagerFixture f;
    QVERIFY(f.opened);

    whileOpen(f.manager, &f.small.view, [&] {
        QVERIFY(f.manager.managerWindow()->isVisible());
        f.manager.add_feature();
    });
    GraphLayoutRecord row;
    QVERIFY(GraphLayoutsRepository().loadNamedLayout(kDaily, 0, row));
    QCOMPARE(row.format_version, 5);
    QVERIFY(row.profile_id_is_null);
    QCOMPARE(row.data, f.small.view.serializeSettings());
    // The default description is the date and time of the save, weekday first.
    QVERIFY(QDateTime::fromString(row.description, Qt::TextDate).isValid());

    f.small.view.setGraphOrder(false, {QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")});
    f.small.graph("B")->setHeight(50);
    f.small.graph("A")->setVisible(false);
    QCOMPARE(f.small.order(), (QStringList{"C", "A", "B"}));

    bool closedByRestore = false;
    whileOpen(f.manager, &f.small.view, [&] {
        QCOMPARE(f.manager.list()->count(), 1);
        f.manager.list()->setCurrentItem(f.manager.list()->item(0));
        f.manager.restore_feature();
        closedByRestore = !f.manager.managerWindow()->isVisible();
    });
    QVERIFY(closedByRestore);
    QCOMPARE(f.small.order(), (QStringList{"A", "B", "C"}));
    QCOMPARE(f.small.graph("B")->height(), 200.0F);
    QVERIFY(f.small.graph("A")->visible());
}

void tst_graphLayoutManager::freeSlot_data()
{
    QTest::addColumn<QList<int>>("stored");
    QTest::addColumn<int>("nextSlot");

    QTest::newRow("none stored") << QList<int>() << 0;
    QTest::newRow("gap at 2") << QList<int>{0, 1, 3} << 2;
    QTest::newRow("all but 5") << (range(0, 4) + range(6, 29)) << 5;
    QTest::newRow("first slot free") << QList<int>{1, 2} << 0;
    QTest::newRow("29 in a row") << range(0, 28) << 29;
    QTest::newRow("all 30") << range(0, 29) << -1;
    // Rows written by other means may pass the limit: only a gap is offered.
    QTest::newRow("32 without a gap") << range(0, 31) << -1;
    QTest::newRow("31 with a gap") << (range(0, 6) + range(8, 31)) << 7;
}

void tst_graphLayoutManager::freeSlot()
{
    QFETCH(QList<int>, stored);
    QFETCH(int, nextSlot);

    ManagerFixture f;
    QVERIFY(f.opened);
    seed(stored);
    whileOpen(f.manager, &f.small.view, [&] {
        QCOMPARE(f.manager.list()->count(), int(stored.size()));
        QCOMPARE(f.manager.nextSlot(), nextSlot);
        QDialog *window = f.manager.managerWindow();
        QCOMPARE(buttonWithTip(window, kAddTip)->isVisible(), nextSlot >= 0);
        QCOMPARE(buttonWithTip(window, kAddFullTip)->isVisible(), nextSlot < 0);
        if (nextSlot >= 0)
            buttonWithTip(window, kAddTip)->click();
    });
    if (nextSlot >= 0) {
        QVERIFY(storedSlots().contains(nextSlot));
        QCOMPARE(storedSlots().size(), stored.size() + 1);
    }
}

void tst_graphLayoutManager::fullListThenDelete()
{
    ManagerFixture f;
    QVERIFY(f.opened);
    seed(range(0, 29));

    whileOpen(f.manager, &f.small.view, [&] {
        QDialog *window = f.manager.managerWindow();
        SeenBox full;
        answerNextBox(&full, QMessageBox::Yes);
        buttonWithTip(window, kAddFullTip)->click();
        QVERIFY(full.seen);
        QVERIFY(full.text.contains(QLatin1String("Maximum number of Items exceeded.")));
        QVERIFY(full.hasIcon);
        QCOMPARE(storedSlots().size(), 30);

        f.manager.list()->setCurrentItem(itemOfSlot(f.manager.list(), 12));
        SeenBox confirm;
        answerNextBox(&confirm, QMessageBox::Yes);
        f.manager.delete_feature();
        QVERIFY(confirm.seen);
        QCOMPARE(confirm.text, QStringLiteral("<p style=text-align:center>Layout 12</p>"));
        QCOMPARE(confirm.informative, QStringLiteral("<p style=text-align:center>Ok To Delete?</p>"));
        QVERIFY(confirm.parentIsManager);
        QVERIFY(!storedSlots().contains(12));
        QCOMPARE(f.manager.list()->count(), 29);
        QCOMPARE(f.manager.nextSlot(), 12);
        QVERIFY(buttonWithTip(window, kAddTip)->isVisible());
        QVERIFY(!buttonWithTip(window, kAddFullTip)->isVisible());

        f.manager.add_feature();
        QVERIFY(storedSlots().contains(12));
        QCOMPARE(f.manager.nextSlot(), -1);
        QVERIFY(buttonWithTip(window, kAddFullTip)->isVisible());
    });
}

void tst_graphLayoutManager::deleteKeepsAKnownFreeSlot()
{
    ManagerFixture f;
    QVERIFY(f.opened);
    seed({0, 1, 2, 3, 5});

    whileOpen(f.manager, &f.small.view, [&] {
        QCOMPARE(f.manager.nextSlot(), 4);
        f.manager.list()->setCurrentItem(itemOfSlot(f.manager.list(), 0));
        SeenBox confirm;
        answerNextBox(&confirm, QMessageBox::Yes);
        f.manager.delete_feature();
        QVERIFY(confirm.seen);
        QCOMPARE(f.manager.nextSlot(), 4);
        f.manager.add_feature();
        QCOMPARE(storedSlots(), (QList<int>{1, 2, 3, 4, 5}));
        // The rebuild after that Add finds the gap that Delete left.
        QCOMPARE(f.manager.nextSlot(), 0);
    });
}

void tst_graphLayoutManager::cancelledDeleteKeepsTheRow()
{
    ManagerFixture f;
    QVERIFY(f.opened);
    seed({0, 1});

    whileOpen(f.manager, &f.small.view, [&] {
        f.manager.list()->setCurrentItem(itemOfSlot(f.manager.list(), 1));
        SeenBox confirm;
        answerNextBox(&confirm, QMessageBox::Cancel);
        f.manager.delete_feature();
        QVERIFY(confirm.seen);
        QCOMPARE(f.manager.list()->count(), 2);
    });
    QCOMPARE(storedSlots(), (QList<int>{0, 1}));

    // Nobody to answer: the box takes Cancel and says so in the log.
    Prompts::setInteractive(false);
    whileOpen(f.manager, &f.small.view, [&] {
        f.manager.list()->setCurrentItem(itemOfSlot(f.manager.list(), 1));
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Prompt \\(no user\\).*Ok To Delete\\?")));
        f.manager.delete_feature();
    });
    QCOMPARE(storedSlots(), (QList<int>{0, 1}));
}

void tst_graphLayoutManager::editedDescriptions_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");

    const QString eighty = QString(80, QLatin1Char('x'));
    const QString long81 = QString(40, QLatin1Char('a')) + QString(41, QLatin1Char('b'));
    QTest::newRow("blanks around") << QStringLiteral("  CPAP night \t") << QStringLiteral("CPAP night");
    QTest::newRow("two lines") << QStringLiteral("first\nsecond") << QStringLiteral("first");
    QTest::newRow("blank lines first") << QStringLiteral("\n\r\n  third") << QStringLiteral("third");
    QTest::newRow("80 characters") << eighty << eighty;
    QTest::newRow("81 characters") << long81 << long81.left(77) + QStringLiteral("...");
    QTest::newRow("200 characters") << QString(200, QLatin1Char('z')) << QString(77, QLatin1Char('z')) + "...";
    QTest::newRow("only blanks") << QStringLiteral("   ") << QStringLiteral("Layout 3");
    QTest::newRow("empty") << QString() << QStringLiteral("Layout 3");
}

void tst_graphLayoutManager::editedDescriptions()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);

    ManagerFixture f;
    QVERIFY(f.opened);
    seed({3});
    whileOpen(f.manager, &f.small.view, [&] {
        QListWidgetItem *item = itemOfSlot(f.manager.list(), 3);
        item->setText(typed);
        QCOMPARE(item->text(), expected);
        QCOMPARE(f.manager.list()->currentItem(), item);
    });
    QCOMPARE(storedDescription(3), expected);
}

void tst_graphLayoutManager::userTextIsStoredAndShownAsText()
{
    ManagerFixture f;
    QVERIFY(f.opened);
    seed({0});
    const QString name = QStringLiteral("O'Hara's \"best\" <b>night</b> & '); DROP TABLE graph_layouts; --");

    whileOpen(f.manager, &f.small.view, [&] {
        QListWidgetItem *item = itemOfSlot(f.manager.list(), 0);
        item->setText(name);
        QCOMPARE(item->text(), name);
        SeenBox confirm;
        answerNextBox(&confirm, QMessageBox::Cancel);
        f.manager.update_feature();
        QVERIFY(confirm.seen);
        QVERIFY2(!confirm.text.contains(QLatin1String("<b>")), qPrintable(confirm.text));
        QVERIFY(confirm.text.contains(QLatin1String("&lt;b&gt;night&lt;/b&gt; &amp;")));
    });
    QCOMPARE(storedDescription(0), name);
    QCOMPARE(f.db.scalar(QStringLiteral("SELECT COUNT(*) FROM graph_layouts")).toInt(), 1);

    // Read back on the next opening exactly as typed.
    whileOpen(f.manager, &f.small.view, [&] { QCOMPARE(listTexts(f.manager.list()), QStringList{name}); });
}

void tst_graphLayoutManager::updateKeepsTheDescription()
{
    ManagerFixture f;
    QVERIFY(f.opened);
    seed({0}, QByteArray("old blob"));

    whileOpen(f.manager, &f.small.view, [&] {
        QListWidgetItem *item = itemOfSlot(f.manager.list(), 0);
        f.manager.list()->setCurrentItem(item);
        // The list shows a text that never reached the database.
        {
            const QSignalBlocker blocker(f.manager.list());
            item->setText(QStringLiteral("shown only"));
        }
        SeenBox confirm;
        answerNextBox(&confirm, QMessageBox::Yes);
        f.manager.update_feature();
        QVERIFY(confirm.seen);
        QCOMPARE(confirm.informative, QStringLiteral("<p style=text-align:center>Ok to Update?</p>"));
    });
    GraphLayoutRecord row;
    QVERIFY(GraphLayoutsRepository().loadNamedLayout(kDaily, 0, row));
    QCOMPARE(row.data, f.small.view.serializeSettings());
    QCOMPARE(row.description, QStringLiteral("Layout 0"));
}

void tst_graphLayoutManager::nothingSelected_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("restore") << QStringLiteral("Restores saved settings from selection.");
    QTest::newRow("rename") << QStringLiteral("Renames the selection. Must edit existing name then press enter.");
    QTest::newRow("update") << QStringLiteral("Updates the selection with current settings.");
    QTest::newRow("delete") << QStringLiteral("Deletes the selection.");
}

void tst_graphLayoutManager::nothingSelected()
{
    QFETCH(QString, button);

    ManagerFixture f;
    QVERIFY(f.opened);
    seed({0, 1}, QByteArray("stored blob"));
    f.small.view.setGraphOrder(false, {QStringLiteral("C")});

    whileOpen(f.manager, &f.small.view, [&] {
        QVERIFY(!f.manager.list()->currentItem());
        QPushButton *pressed = buttonWithTip(f.manager.managerWindow(), button);
        // Grey but still clickable.
        QVERIFY(pressed->styleSheet().contains(QLatin1String("darkgray")));
        SeenBox seen;
        answerNextBox(&seen, QMessageBox::Yes);
        pressed->click();
        QVERIFY(seen.seen);
        QCOMPARE(seen.text, QStringLiteral("<p style=text-align:center>No Item Selected</p>"));
        QVERIFY(seen.hasIcon);
        QVERIFY(f.manager.managerWindow()->isVisible());

        f.manager.list()->setCurrentItem(f.manager.list()->item(0));
        QVERIFY(pressed->styleSheet().contains(QLatin1String("color: black")));
    });
    QCOMPARE(storedSlots(), (QList<int>{0, 1}));
    for (int slot : {0, 1}) {
        GraphLayoutRecord row;
        QVERIFY(GraphLayoutsRepository().loadNamedLayout(kDaily, slot, row));
        QCOMPARE(row.data, QByteArray("stored blob"));
        QCOMPARE(row.description, QStringLiteral("Layout %1").arg(slot));
    }
    QCOMPARE(f.small.order(), (QStringList{"C", "A", "B"}));
}

void tst_graphLayoutManager::listSortsByCharacterCode()
{
    ManagerFixture f;
    QVERIFY(f.opened);
    const QStringList descriptions = {
        "beta", "Alpha", "alpha", "Beta", "Wed Mar 6 10:00:00 2024", "Mon Mar 11 09:00:00 2024"};
    for (int i = 0; i < descriptions.size(); ++i)
        QVERIFY(GraphLayoutsRepository().saveNamedLayout(kDaily, i, descriptions.at(i), 5, "x"));
    whileOpen(f.manager, &f.small.view, [&] {
        QCOMPARE(
            listTexts(f.manager.list()),
            (QStringList{"Alpha", "Beta", "Mon Mar 11 09:00:00 2024", "Wed Mar 6 10:00:00 2024", "alpha", "beta"}));
    });
}

void tst_graphLayoutManager::windowFollowsTheLongestDescription()
{
    ManagerFixture f;
    QVERIFY(f.opened);
    seed({0});
    whileOpen(f.manager, &f.small.view, [&] {
        QDialog *window = f.manager.managerWindow();
        // The first selection takes the window's size as it opened as the smallest it gets.
        f.manager.list()->setCurrentItem(f.manager.list()->item(0));
        const int opened = window->width();

        const QString wide(80, QLatin1Char('W'));
        f.manager.list()->item(0)->setText(wide);
        const int textWidth = QFontMetrics(QApplication::font()).boundingRect(wide).width();
        QVERIFY2(textWidth + 60 > opened, "the text must be wider than the window");
        QCOMPARE(window->minimumWidth(), textWidth + 60);
        QCOMPARE(window->width(), textWidth + 60);

        f.manager.list()->item(0)->setText(QStringLiteral("short"));
        QCOMPARE(window->maximumWidth(), opened);
        QCOMPARE(window->width(), opened);

        // And grows again past the bound the shrink left.
        f.manager.list()->item(0)->setText(wide);
        QCOMPARE(window->width(), textWidth + 60);
        QCOMPARE(window->maximumWidth(), 16777215);
    });
}

void tst_graphLayoutManager::viewsAreKeptApart()
{
    TestDatabase db;
    QVERIFY(db.open());
    QVERIFY(GraphLayoutsRepository().saveNamedLayout(QStringLiteral("overview"), 0, QStringLiteral("ov"), 5, "x"));
    SmallView small;
    SaveGraphLayoutSettings daily(QStringLiteral("Daily"), nullptr);
    whileOpen(daily, &small.view, [&] {
        QCOMPARE(daily.list()->count(), 0);
        QCOMPARE(daily.nextSlot(), 0);
        daily.add_feature();
    });
    // The view name reaches the table in lower case.
    QCOMPARE(db.scalar(QStringLiteral("SELECT view_name FROM graph_layouts WHERE description <> 'ov'")).toString(),
             kDaily);
    SaveGraphLayoutSettings overview(QStringLiteral("overview"), nullptr);
    whileOpen(overview, &small.view, [&] { QCOMPARE(listTexts(overview.list()), QStringList{"ov"}); });
}

void tst_graphLayoutManager::withoutDatabaseOnlyTheShortCuts()
{
    QVERIFY(!DatabaseManager::instance().isInitialized());
    SmallView small;
    SaveGraphLayoutSettings manager(kDaily, nullptr);
    QVERIFY(!manager.managerWindow());
    Watchdog watchdog;
    manager.triggerLayout(&small.view); // returns at once: nothing to manage
    QVERIFY(!manager.managerWindow());

    bool shown = false;
    QTimer::singleShot(0, [&] {
        shown = visibleDialog(QStringLiteral("Graph Short-Cuts Help")) != nullptr;
        manager.triggerHelp();
    });
    manager.triggerHelp();
    QVERIFY(shown);
    QVERIFY(!visibleDialog(QStringLiteral("Graph Short-Cuts Help")));
}

void tst_graphLayoutManager::dailyButtonsToggleTheWindows()
{
    DailyProfile fixture;
    QVERIFY(fixture.open());
    Daily page(nullptr);
    auto *graphHelp = page.findChild<QPushButton *>(QStringLiteral("graphHelp"));
    auto *layout = page.findChild<QPushButton *>(QStringLiteral("layout"));
    QVERIFY(graphHelp && layout);
    Watchdog watchdog;

    // Graph help: the first press opens the short-cuts, the second closes them.
    QDialog *shortCuts = nullptr;
    QTimer::singleShot(0, [&] {
        shortCuts = visibleDialog(QStringLiteral("Graph Short-Cuts Help"));
        graphHelp->click();
    });
    graphHelp->click();
    QVERIFY(shortCuts);
    QVERIFY(!shortCuts->isVisible());
    QVERIFY(shortCuts->findChild<QLabel *>()->text().contains(QLatin1String("Toggles Pinning")));

    // Layout: opens the manager of the page's view; its help button toggles the layout help; a
    // second press of the page's button closes the manager and the open help.
    QDialog *manager = nullptr;
    QDialog *layoutHelp = nullptr;
    bool helpClosedByItsButton = false;
    QTimer::singleShot(0, [&] {
        manager = visibleDialog(QStringLiteral("Manage Save Layout Settings"));
        if (!manager)
            return;
        QPushButton *help = buttonWithTip(manager, QStringLiteral("Expanded Help menu."));
        QTimer::singleShot(0, [&, help] {
            helpClosedByItsButton = visibleDialog(QStringLiteral("Help Menu - Manage Layout Settings")) != nullptr;
            help->click();
        });
        help->click();
        helpClosedByItsButton = helpClosedByItsButton
            && !visibleDialog(QStringLiteral("Help Menu - Manage Layout Settings"));

        QTimer::singleShot(0, [&] {
            layoutHelp = visibleDialog(QStringLiteral("Help Menu - Manage Layout Settings"));
            layout->click();
        });
        help->click();
    });
    layout->click();
    QVERIFY(manager);
    QVERIFY(helpClosedByItsButton);
    QVERIFY(layoutHelp);
    QVERIFY(!layoutHelp->isVisible());
    QVERIFY(!manager->isVisible());
    QVERIFY(layoutHelp->findChild<QLabel *>()->text().contains(QLatin1String("Maximum Saved Layout Settings = 30.")));
}

void tst_graphLayoutManager::windowsRenderOffscreen()
{
    ManagerFixture f;
    QVERIFY(f.opened);
    for (const auto &[slot, text] : {std::pair{0, "Mon Mar 11 09:00:00 2024"}, std::pair{1, "Pressure & leak <big>"},
                                     std::pair{2, "Oximetry only"}})
        QVERIFY(GraphLayoutsRepository().saveNamedLayout(kDaily, slot, QString::fromUtf8(text), 5, "x"));

    whileOpen(f.manager, &f.small.view, [&] {
        f.manager.list()->setCurrentItem(itemOfSlot(f.manager.list(), 2));
        QDialog *window = f.manager.managerWindow();
        QVERIFY(window->grab().save(testfiles::picturePath(QStringLiteral("graphLayoutManager.png"))));
        QCOMPARE(f.manager.list()->count(), 3);

        QTimer::singleShot(0, [&] {
            QDialog *help = f.manager.layoutHelpWindow();
            QVERIFY(help && help->isVisible());
            QVERIFY(help->grab().save(testfiles::picturePath(QStringLiteral("graphLayoutHelp.png"))));
            f.manager.closeHelp();
        });
        f.manager.help_feature();
    });

    QTimer::singleShot(0, [&] {
        QVERIFY(
            f.manager.shortCutsWindow()->grab().save(testfiles::picturePath(QStringLiteral("graphShortCutsHelp.png"))));
        f.manager.closeHint();
    });
    f.manager.triggerHelp();
    QVERIFY(!f.manager.shortCutsWindow()->isVisible());
}

QUILM_TEST_MAIN(tst_graphLayoutManager)
#include "tst_graphLayoutManager.moc"
