#include <QtTest>

#include "graphs/gGraph.h"
#include "graphs/layer.h"

#include "support/testMain.h"
#include "testLayer.h"

#include <QMouseEvent>

namespace {

// A group whose emptiness is its base rule.
class TestGroup : public LayerGroup
{
public:
    explicit TestGroup(int *deletions = nullptr) : m_deletions(deletions) {}
    ~TestGroup() override
    {
        if (m_deletions)
            ++*m_deletions;
    }
    void paint(QPainter &, gGraph &, const QRegion &) override {}

private:
    int *m_deletions;
};

} // namespace

class tst_layer : public QObject
{
    Q_OBJECT

private slots:
    void defaultsWithoutDay();
    void setDayWithNullKeepsBounds();
    void graphsShareLayerByCount();
    void groupDeletesChildrenWhateverTheirCount();
    void groupBounds_data();
    void groupBounds();
    void groupForwardsPressUntilTaken();
    void emptyGroupTakesNothing();
    void cloneCopiesBaseFieldsButMinimumHeight();
};

void tst_layer::defaultsWithoutDay()
{
    TestLayer layer(0x1100);
    QCOMPARE(layer.code(), ChannelID(0x1100));
    QCOMPARE(layer.position(), PlaceCentre);
    QCOMPARE(layer.layerType(), KindGeneric);
    QVERIFY(layer.visible());
    QVERIFY(layer.rect().isNull());
    QCOMPARE(layer.refCount(), qint16(0));
    layer.setBounds(1000, 5000, 2, 9);
    QCOMPARE(layer.MinX(), qint64(1000));
    QCOMPARE(layer.MaxX(), qint64(5000));
    // The base rule: no day, no data.
    QVERIFY(layer.Layer::isEmpty());
}

void tst_layer::setDayWithNullKeepsBounds()
{
    TestLayer layer(0x1100);
    layer.setBounds(1000, 5000, 2, 9);
    layer.SetDay(nullptr);
    QCOMPARE(layer.day(), nullptr);
    QCOMPARE(layer.MinX(), qint64(1000));
    QCOMPARE(layer.MaxY(), 9.0F);
}

void tst_layer::graphsShareLayerByCount()
{
    int deletions = 0;
    auto *layer = new TestLayer(0, &deletions);
    auto *first = new gGraph(QStringLiteral("a"), nullptr, QString(), QString(), 100);
    auto *second = new gGraph(QStringLiteral("b"), nullptr, QString(), QString(), 100);
    first->AddLayer(layer, PlaceLeft, 10, 20, 3, true, 4, 5);
    second->AddLayer(layer);
    QCOMPARE(layer->refCount(), qint16(2));
    // AddLayer stores the layout it was given.
    QCOMPARE(first->layers(), QList<Layer *>{layer});
    delete first;
    QCOMPARE(deletions, 0);
    QCOMPARE(layer->refCount(), qint16(1));
    delete second;
    QCOMPARE(deletions, 1);
}

void tst_layer::groupDeletesChildrenWhateverTheirCount()
{
    int deletions = 0;
    auto *group = new TestGroup(&deletions);
    auto *held = new TestLayer(0, &deletions);
    group->AddLayer(held);
    group->AddLayer(new TestLayer(0, &deletions));
    held->addRef(); // as if a graph held it too
    QCOMPARE(held->refCount(), qint16(2));

    auto *graph = new gGraph(QStringLiteral("g"), nullptr, QString(), QString(), 100);
    graph->AddLayer(group);
    delete graph;
    QCOMPARE(deletions, 3);
}

void tst_layer::groupBounds_data()
{
    QTest::addColumn<QList<QList<double>>>("children"); // minX, maxX, minY, maxY
    QTest::addColumn<qint64>("minX");
    QTest::addColumn<qint64>("maxX");
    QTest::addColumn<float>("minY");
    QTest::addColumn<float>("maxY");

    QTest::newRow("no children") << QList<QList<double>>{} << qint64(0) << qint64(0) << 0.0F << 0.0F;
    QTest::newRow("all zero x") << QList<QList<double>>{{0, 0, 1, 5}, {0, 0, 2, 6}} << qint64(0) << qint64(0) << 1.0F
                                << 6.0F;
    QTest::newRow("zero x ignored") << QList<QList<double>>{{0, 0, 1, 5}, {300, 900, 2, 6}, {200, 800, 0, 3}}
                                    << qint64(200) << qint64(900) << 0.0F << 6.0F;
    // A flat child does not pull the bounds to its single value.
    QTest::newRow("flat child") << QList<QList<double>>{{100, 200, -5, -5}, {100, 200, 2, 6}, {100, 200, 50, 50}}
                                << qint64(100) << qint64(200) << 2.0F << 6.0F;
    QTest::newRow("only flat") << QList<QList<double>>{{100, 200, 4, 4}} << qint64(100) << qint64(200) << 0.0F
                               << 0.0F;
}

void tst_layer::groupBounds()
{
    QFETCH(QList<QList<double>>, children);
    TestGroup group;
    for (const QList<double> &c : children) {
        auto *child = new TestLayer;
        child->setBounds(qint64(c[0]), qint64(c[1]), float(c[2]), float(c[3]));
        group.AddLayer(child);
    }
    QTEST(group.MinX(), "minX");
    QTEST(group.MaxX(), "maxX");
    QTEST(group.MinY(), "minY");
    QTEST(group.MaxY(), "maxY");
}

void tst_layer::groupForwardsPressUntilTaken()
{
    TestGroup group;
    auto *first = new TestLayer;
    auto *second = new TestLayer;
    group.AddLayer(first);
    group.AddLayer(second);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);

    QVERIFY(!group.mousePressEvent(&press, nullptr));
    QCOMPARE(first->presses, 1);
    QCOMPARE(second->presses, 1);

    first->takesPress = true;
    QVERIFY(group.mousePressEvent(&press, nullptr));
    QCOMPARE(first->presses, 2);
    QCOMPARE(second->presses, 1);
}

void tst_layer::emptyGroupTakesNothing()
{
    TestGroup group;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QVERIFY(!group.mousePressEvent(&press, nullptr));
    QVERIFY(!group.mouseMoveEvent(&press, nullptr));
    QVERIFY(!group.keyPressEvent(nullptr, nullptr));
    QVERIFY(group.isEmpty());
}

void tst_layer::cloneCopiesBaseFieldsButMinimumHeight()
{
    TestLayer layer(0x1101);
    layer.setLayout(PlaceRight, 11, 22, 3);
    layer.setLayerType(KindLineChart);
    layer.setMinimumHeight(99);
    layer.setRect(QRect(1, 2, 30, 40));
    layer.setBounds(10, 20, 1.5F, 2.5F);
    layer.addRef();
    layer.addRef();

    Layer *copy = layer.Clone();
    QVERIFY(copy);
    QCOMPARE(copy->position(), PlaceRight);
    QCOMPARE(copy->layerType(), KindLineChart);
    QCOMPARE(copy->refCount(), qint16(2));
    QCOMPARE(copy->rect(), QRect(1, 2, 30, 40));
    QCOMPARE(copy->width(), qint16(11));
    QCOMPARE(copy->order(), qint16(3));
    QCOMPARE(copy->MaxY(), 2.5F);
    QCOMPARE(copy->code(), ChannelID(0x1101));
    QCOMPARE(copy->minimumHeight(), 7);
    delete copy;
}

QUILM_TEST_GUILESS_MAIN(tst_layer)
#include "tst_layer.moc"
