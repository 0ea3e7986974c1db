#include <QtTest>

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/graphHooks.h"
#include "graphs/myDockWindow.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/model/day.h"
#include "DormLib/profiles/applicationSettings.h"

#include "support/testMain.h"
#include "testLayer.h"

#include <QDockWidget>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include <memory>

namespace {

QList<QDockWidget *> docks()
{
    MyDockWindow *window = MyDockWindow::popoutWindow();
    return window ? window->findChildren<QDockWidget *>() : QList<QDockWidget *>();
}

QMessageBox *openWarning()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

gGraphView *popoutView(QDockWidget *dock)
{
    return qobject_cast<gGraphView *>(dock->widget());
}

} // namespace

class tst_popout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noSourceDoesNothing();
    void copiesGraphIntoOwnView();
    void titleWithoutDay();
    void zoomingCopyLeavesSourceAlone();
    void fullWindowWarnsAndKeepsDocks();
    void closingStartsFreshWindow();
    void windowGoesWithDailyPage();

private:
    gGraph *addGraph(const QString &name, int height, qint16 group = 0);

    std::unique_ptr<ApplicationSettings> m_settings;
    std::unique_ptr<gGraphView> m_view;
    std::unique_ptr<QWidget> m_page;
    Day m_day;
    int m_deletions = 0;
};

void tst_popout::initTestCase()
{
    qputenv("TZ", "UTC");
    tzset();
    initializeStrings();
}

void tst_popout::init()
{
    m_settings = std::make_unique<ApplicationSettings>(nullptr);
    appSettings = m_settings.get();
    m_page = std::make_unique<QWidget>();
    graphHooks().dailyPage = [this]() { return m_page.get(); };
    m_view = std::make_unique<gGraphView>();
    m_view->resize(640, 400);
    m_day.useCount = 0;
    m_deletions = 0;
}

void tst_popout::cleanup()
{
    QWidget *box = openWarning();
    delete box;
    m_view.reset();
    m_page.reset();
    QVERIFY(!MyDockWindow::popoutWindow());
    graphHooks() = GraphHooks();
    appSettings = nullptr;
    m_settings.reset();
}

gGraph *tst_popout::addGraph(const QString &name, int height, qint16 group)
{
    auto *graph = new gGraph(name, m_view.get(), name + QStringLiteral(" title"), QStringLiteral("L/min"), height,
                             group);
    auto *layer = new TestLayer(1, &m_deletions);
    layer->setBounds(1000, 9000000, 0, 10);
    graph->AddLayer(layer, PlaceLeft, 20, 0, 3);
    graph->setDay(&m_day);
    return graph;
}

void tst_popout::noSourceDoesNothing()
{
    m_view->popoutGraph();
    QVERIFY(!MyDockWindow::popoutWindow());
}

void tst_popout::copiesGraphIntoOwnView()
{
    const QDateTime start(QDate(2024, 3, 10), QTime(22, 0), Qt::UTC);
    gGraph *source = addGraph(QStringLiteral("Flow"), 180);
    addGraph(QStringLiteral("Other"), 100, 3);
    source->SetXBounds(start.toMSecsSinceEpoch(), start.toMSecsSinceEpoch() + 3600000);
    source->setYScalingMode(2);
    source->setBlockSelect(true);
    source->setShowTitle(false);
    m_view->setPopoutSource(source);

    m_view->popoutGraph();

    MyDockWindow *window = MyDockWindow::popoutWindow();
    QVERIFY(window);
    QCOMPARE(window->parentWidget(), m_page.get());
    QVERIFY(window->isVisible());
    const QList<QDockWidget *> list = docks();
    QCOMPARE(list.size(), 1);
    QDockWidget *dock = list.first();
    QCOMPARE(dock->minimumHeight(), 210);
    QCOMPARE(window->height(), 210);
    const QString date = QLocale::system().toString(QDate(2024, 3, 10), QLocale::system().dateFormat(QLocale::LongFormat));
    QCOMPARE(dock->windowTitle(), QStringLiteral("Flow title - ") + date);

    gGraphView *view = popoutView(dock);
    QVERIFY(view);
    QCOMPARE(view->sharedView(), m_view.get());
    QCOMPARE(view->size(), 1);
    gGraph *copy = view->graphs().first();
    QCOMPARE(copy->name(), dock->windowTitle());
    QCOMPARE(view->findGraph(dock->windowTitle()), copy);
    QCOMPARE(copy->graphView(), view);
    QCOMPARE(copy->title(), QStringLiteral("Flow title"));
    QCOMPARE(copy->units(), QStringLiteral("L/min"));
    QCOMPARE(copy->height(), 180.0F);
    QCOMPARE(copy->group(), qint16(4));
    QCOMPARE(copy->day(), &m_day);
    QCOMPARE(m_day.useCount, 1);
    QCOMPARE(copy->minX(), source->minX());
    QCOMPARE(copy->maxX(), source->maxX());
    QCOMPARE(copy->yScalingMode(), 2);
    QVERIFY(!copy->selectionBlocked());
    QVERIFY(!copy->isSnapshot());
    QVERIFY(copy->showTitle());

    // The copy holds clones with the original's layout; the original keeps its own layer.
    QCOMPARE(copy->layers().size(), 1);
    Layer *clone = copy->layers().first();
    QVERIFY(clone != source->layers().first());
    QCOMPARE(clone->position(), PlaceLeft);
    QCOMPARE(clone->width(), qint16(20));
    QCOMPARE(clone->order(), qint16(3));
    QCOMPARE(clone->refCount(), qint16(1));

    // Closing the window deletes the copied view and graph; the original's layer survives.
    QPointer<gGraphView> guardedView(view);
    QPointer<gGraph> guardedCopy(copy);
    window->close();
    QVERIFY(!MyDockWindow::popoutWindow());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!guardedView);
    QVERIFY(!guardedCopy);
    QCOMPARE(m_deletions, 0);
    QCOMPARE(source->layers().size(), 1);
}

void tst_popout::titleWithoutDay()
{
    gGraph *source = addGraph(QStringLiteral("Flow"), 120);
    source->setDay(nullptr);
    m_view->setPopoutSource(source);
    m_view->popoutGraph();
    QCOMPARE(docks().size(), 1);
    QCOMPARE(docks().first()->windowTitle(), QStringLiteral("Flow title - "));
    QCOMPARE(m_day.useCount, 0);
    MyDockWindow::popoutWindow()->close();
}

void tst_popout::zoomingCopyLeavesSourceAlone()
{
    gGraph *source = addGraph(QStringLiteral("Flow"), 120);
    gGraph *neighbour = addGraph(QStringLiteral("Pressure"), 120);
    m_view->SetXBounds(1000, 9000000, 0, false);
    m_view->setPopoutSource(source);
    m_view->popoutGraph();
    m_view->popoutGraph();

    const QList<QDockWidget *> list = docks();
    QCOMPARE(list.size(), 2);
    gGraph *first = popoutView(list.at(0))->graphs().first();
    gGraph *second = popoutView(list.at(1))->graphs().first();
    // Each copy sits in a view of its own, so equal groups do not interact.
    QCOMPARE(first->group(), qint16(1));
    QCOMPARE(second->group(), qint16(1));
    QCOMPARE(m_day.useCount, 2);

    popoutView(list.at(0))->SetXBounds(2000, 3000, first->group());
    QCOMPARE(first->minX(), qint64(2000));
    QCOMPARE(second->minX(), qint64(1000));
    QCOMPARE(source->minX(), qint64(1000));
    QCOMPARE(neighbour->maxX(), qint64(9000000));
    qint64 start = 0;
    qint64 end = 0;
    m_view->GetXBounds(start, end);
    QCOMPARE(start, qint64(1000));
    MyDockWindow::popoutWindow()->close();
}

void tst_popout::fullWindowWarnsAndKeepsDocks()
{
    const int available = QGuiApplication::primaryScreen()->availableGeometry().height();
    gGraph *source = addGraph(QStringLiteral("Flow"), 170);
    m_view->setPopoutSource(source);

    int popouts = 0;
    int height = 0;
    for (;;) {
        MyDockWindow *window = MyDockWindow::popoutWindow();
        height = window ? window->height() : 0;
        if (height + 200 > available)
            break;
        m_view->popoutGraph();
        ++popouts;
        QVERIFY(!openWarning());
        QVERIFY2(popouts < 50, "the window never filled");
    }
    QVERIFY(popouts > 0);
    QCOMPARE(docks().size(), popouts);
    QCOMPARE(m_day.useCount, popouts);

    m_view->popoutGraph();

    QMessageBox *box = openWarning();
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), txtTitleWarning);
    QCOMPARE(box->text(), QStringLiteral("The popout window is full. You should capture the existing\n"
                                         "popout window, delete it, then pop out this graph again."));
    // The refused dock widget stays empty and hidden; the rest are unchanged.
    const QList<QDockWidget *> list = docks();
    QCOMPARE(list.size(), popouts + 1);
    QVERIFY(!list.last()->widget());
    QVERIFY(!list.last()->isVisible());
    QCOMPARE(MyDockWindow::popoutWindow()->height(), height);
    QCOMPARE(m_day.useCount, popouts);
    MyDockWindow::popoutWindow()->close();
}

void tst_popout::closingStartsFreshWindow()
{
    gGraph *source = addGraph(QStringLiteral("Flow"), 120);
    m_view->setPopoutSource(source);
    m_view->popoutGraph();
    m_view->popoutGraph();
    QCOMPARE(docks().size(), 2);
    QPointer<MyDockWindow> first = MyDockWindow::popoutWindow();
    first->close();
    QVERIFY(!MyDockWindow::popoutWindow());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);

    m_view->popoutGraph();
    QVERIFY(MyDockWindow::popoutWindow());
    QCOMPARE(docks().size(), 1);
    MyDockWindow::popoutWindow()->close();
}

void tst_popout::windowGoesWithDailyPage()
{
    gGraph *source = addGraph(QStringLiteral("Flow"), 120);
    m_view->setPopoutSource(source);
    m_view->popoutGraph();
    QVERIFY(MyDockWindow::popoutWindow());

    // The page takes the window down without a close event; the next pop-out needs a new one.
    m_page = std::make_unique<QWidget>();
    QVERIFY(!MyDockWindow::popoutWindow());
    m_view->popoutGraph();
    QVERIFY(MyDockWindow::popoutWindow());
    QCOMPARE(MyDockWindow::popoutWindow()->parentWidget(), m_page.get());
    QCOMPARE(docks().size(), 1);
    MyDockWindow::popoutWindow()->close();
}

QUILM_TEST_MAIN(tst_popout)
#include "tst_popout.moc"
