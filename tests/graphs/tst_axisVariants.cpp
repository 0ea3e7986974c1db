#include <QtTest>

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/gSpacer.h"
#include "graphs/gXAxis.h"
#include "graphs/gXAxisDay.h"
#include "graphs/gXAxisPressure.h"
#include "graphs/gYAxisTime.h"
#include "graphs/gYAxisWeight.h"
#include "graphs/graphGlobals.h"

#include "DormLib/common/formatting.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/testMain.h"
#include "queuedTexts.h"
#include "testLayer.h"

#include <QPainter>
#include <QTemporaryDir>

#include <ctime>
#include <memory>

namespace {

qint64 localTime(int y, int mo, int d, int h = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, 0)).toMSecsSinceEpoch();
}

} // namespace

class tst_axisVariants : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void timeAxisFormat_data();
    void timeAxisFormat();
    void weightAxisFollowsProfileUnits();
    void weightAxisWithoutProfile_data();
    void weightAxisWithoutProfile();
    void clonesKeepTheirField();
    void dateAxisLabels_data();
    void dateAxisLabels();
    void crowdedDateAxisSkipsLabels();
    void yearDateAxisLabelsKeepApart_data();
    void yearDateAxisLabelsKeepApart();
    void dateAxisEmptyRangeDrawsNothing();
    void pressureAxisOnlyReservesRoom();
    void spacerTakesItsRoom_data();
    void spacerTakesItsRoom();

private:
    std::unique_ptr<ApplicationSettings> m_settings;
    bool m_dayFirst = false;
};

void tst_axisVariants::initTestCase()
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    m_dayFirst = dayFirst;
}

void tst_axisVariants::init()
{
    m_settings = std::make_unique<ApplicationSettings>(nullptr);
    appSettings = m_settings.get();
}

void tst_axisVariants::cleanup()
{
    dayFirst = m_dayFirst;
    appSettings = nullptr;
    m_settings.reset();
}

void tst_axisVariants::timeAxisFormat_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<bool>("twelveHour");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::newRow("1.5, 24 h") << 1.5F << false << 1 << "13:30";
    QTest::newRow("1.5, 12 h") << 1.5F << true << 1 << "1:30pm";
    QTest::newRow("13, 24 h") << 13.0F << false << 1 << "1:00";
    QTest::newRow("13, 12 h") << 13.0F << true << 1 << "1:00am";
    QTest::newRow("noon, 12 h") << 0.0F << true << 2 << "12:00pm";
    QTest::newRow("midnight, 12 h") << 12.0F << true << 2 << "12:00am";
    QTest::newRow("seconds, 24 h") << 1.5125F << false << 3 << "13:30:45";
    QTest::newRow("seconds, 12 h") << 13.25F << true << 3 << "01:15:00am";
}

void tst_axisVariants::timeAxisFormat()
{
    QFETCH(float, value);
    QFETCH(bool, twelveHour);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    gYAxisTime axis(twelveHour);
    QCOMPARE(axis.Format(value, decimals), text);
}

void tst_axisVariants::weightAxisFollowsProfileUnits()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    Profile profile(folder.path());
    p_profile = &profile;
    profile.general->setUnitSystem(1);
    gYAxisWeight axis(2);
    QCOMPARE(axis.Format(80, 1), QStringLiteral("80kg"));
    profile.general->setUnitSystem(2);
    QCOMPARE(axis.Format(80, 1), QStringLiteral("176lb"));
    p_profile = nullptr;
}

void tst_axisVariants::weightAxisWithoutProfile_data()
{
    QTest::addColumn<int>("unitSystem");
    QTest::addColumn<QString>("text");
    QTest::newRow("metric") << 1 << "80kg";
    QTest::newRow("imperial") << 2 << "177lb";
    QTest::newRow("unknown") << 7 << "Bad UnitSystem";
}

void tst_axisVariants::weightAxisWithoutProfile()
{
    QFETCH(int, unitSystem);
    QFETCH(QString, text);
    QVERIFY(!p_profile);
    gYAxisWeight axis(unitSystem);
    QCOMPARE(axis.Format(80.4F, 2), text);
}

void tst_axisVariants::clonesKeepTheirField()
{
    gYAxisTime time(true, Qt::red);
    std::unique_ptr<Layer> timeCopy(time.Clone());
    auto *timeClone = dynamic_cast<gYAxisTime *>(timeCopy.get());
    QVERIFY(timeClone);
    QVERIFY(timeClone->twelveHour());
    QCOMPARE(timeClone->textColor(), QColor(Qt::red));

    gYAxisWeight weight(2);
    std::unique_ptr<Layer> weightCopy(weight.Clone());
    auto *weightClone = dynamic_cast<gYAxisWeight *>(weightCopy.get());
    QVERIFY(weightClone);
    QCOMPARE(weightClone->unitSystem(), 2);

    std::unique_ptr<Layer> dayCopy(gXAxisDay().Clone());
    QVERIFY(dynamic_cast<gXAxisDay *>(dayCopy.get()));
    std::unique_ptr<Layer> pressureCopy(gXAxisPressure().Clone());
    QVERIFY(dynamic_cast<gXAxisPressure *>(pressureCopy.get()));
}

void tst_axisVariants::dateAxisLabels_data()
{
    QTest::addColumn<bool>("first");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("labels");
    // A 10-day range with room for every day.
    QTest::newRow("month first") << false << 1000
                                 << QStringList{"Jan 05", "Jan 06", "Jan 07", "Jan 08", "Jan 09",
                                                "Jan 10", "Jan 11", "Jan 12", "Jan 13", "Jan 14"};
    QTest::newRow("day first") << true << 1000
                               << QStringList{"05 Jan", "06 Jan", "07 Jan", "08 Jan", "09 Jan",
                                              "10 Jan", "11 Jan", "12 Jan", "13 Jan", "14 Jan"};
}

void tst_axisVariants::dateAxisLabels()
{
    QFETCH(bool, first);
    QFETCH(int, width);
    QFETCH(QStringList, labels);
    dayFirst = first;
    gGraphView view;
    auto *graph = new gGraph(QStringLiteral("g"), &view, QStringLiteral("G"), QString(), 200);
    graph->SetXBounds(localTime(2024, 1, 5), localTime(2024, 1, 15));
    gXAxisDay axis;
    QImage image(width + 200, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    axis.paint(painter, *graph, QRegion(100, 0, width, 30));
    QCOMPARE(queuedTexts(view), labels);
}

void tst_axisVariants::crowdedDateAxisSkipsLabels()
{
    dayFirst = false;
    gGraphView view;
    auto *graph = new gGraph(QStringLiteral("g"), &view, QStringLiteral("G"), QString(), 200);
    graph->SetXBounds(localTime(2024, 1, 5), localTime(2024, 1, 15));
    gXAxisDay axis;
    const int lw = QFontMetrics(*graphFont).horizontalAdvance(QStringLiteral("Jan 05"));
    // Cells a little wider than half of what a label needs: every other day is labelled.
    const int cell = (lw + 8) / 2 + 4;
    QImage image(10 * cell + 200, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    axis.paint(painter, *graph, QRegion(100, 0, 10 * cell, 30));
    painter.end();
    const QList<TextQue> &queue = view.textQueue();
    QCOMPARE(queue.size(), 5);
    QCOMPARE(queue.first().text, QStringLiteral("Jan 05"));
    QCOMPARE(queue.at(1).text, QStringLiteral("Jan 07"));
    for (int i = 1; i < queue.size(); ++i)
        QVERIFY(queue.at(i).x - queue.at(i - 1).x > lw + 8);
    // Only the labelled days get a tick.
    int ticks = 0;
    for (int x = 0; x < image.width(); ++x)
        ticks += qGray(image.pixel(x, 3)) < 128;
    QCOMPARE(ticks, 5);
}

void tst_axisVariants::yearDateAxisLabelsKeepApart_data()
{
    QTest::addColumn<bool>("first");
    QTest::addColumn<int>("width");
    // The plot widths of an overview graph in windows of 1280 and 1600 pixels.
    for (const bool first : {false, true}) {
        for (const int width : {1150, 1470})
            QTest::addRow("%s, %d", first ? "day first" : "month first", width) << first << width;
    }
}

// Over a year, labels as wide as their month names make them keep apart and stay inside the axis.
void tst_axisVariants::yearDateAxisLabelsKeepApart()
{
    QFETCH(bool, first);
    QFETCH(int, width);
    dayFirst = first;
    gGraphView view;
    auto *graph = new gGraph(QStringLiteral("g"), &view, QStringLiteral("G"), QString(), 200);
    graph->SetXBounds(localTime(2024, 11, 28), localTime(2025, 11, 26, 23));
    gXAxisDay axis;
    QImage image(width + 200, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    axis.paint(painter, *graph, QRegion(100, 0, width, 30));
    painter.end();
    const QList<TextQue> &queue = view.textQueue();
    QVERIFY(queue.size() >= 10);
    const QFontMetrics metrics(*graphFont);
    const int blank = metrics.horizontalAdvance(QLatin1Char(' '));
    for (int i = 0; i < queue.size(); ++i) {
        const int right = queue.at(i).x + metrics.horizontalAdvance(queue.at(i).text);
        QVERIFY2(right <= 100 + width, qPrintable(queue.at(i).text));
        if (i + 1 < queue.size())
            QVERIFY2(queue.at(i + 1).x - right >= 2 * blank, qPrintable(queue.at(i).text + " " + queue.at(i + 1).text));
    }
}

void tst_axisVariants::dateAxisEmptyRangeDrawsNothing()
{
    gGraphView view;
    auto *graph = new gGraph(QStringLiteral("g"), &view, QStringLiteral("G"), QString(), 200);
    graph->SetXBounds(localTime(2024, 1, 5), localTime(2024, 1, 5));
    gXAxisDay axis;
    QImage image(400, 40, QImage::Format_ARGB32);
    QPainter painter(&image);
    axis.paint(painter, *graph, QRegion(100, 0, 200, 30));
    QVERIFY(view.textQueue().isEmpty());
}

void tst_axisVariants::pressureAxisOnlyReservesRoom()
{
    gXAxisPressure axis;
    gXAxisDay day;
    QCOMPARE(axis.minimumHeight(), QFontMetrics(*graphFont).height() + 11);
    QCOMPARE(day.minimumHeight(), axis.minimumHeight());
    gGraphView view;
    auto *graph = new gGraph(QStringLiteral("g"), &view, QStringLiteral("G"), QString(), 200);
    graph->SetXBounds(localTime(2024, 1, 5), localTime(2024, 1, 6));
    QImage image(300, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    axis.paint(painter, *graph, QRegion(0, 0, 300, 30));
    painter.end();
    QVERIFY(view.textQueue().isEmpty());
    for (int x = 0; x < image.width(); ++x)
        QCOMPARE(image.pixel(x, 3), QColor(Qt::white).rgb());
}

void tst_axisVariants::spacerTakesItsRoom_data()
{
    QTest::addColumn<int>("placement");
    QTest::addColumn<int>("addedWith");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("room");
    QTest::newRow("left, added with 20") << int(PlaceLeft) << 20 << 5 << 20;
    QTest::newRow("left, own size") << int(PlaceLeft) << 0 << 12 << 12;
    QTest::newRow("right, added with 20") << int(PlaceRight) << 20 << 0 << 20;
    QTest::newRow("bottom, added with 20") << int(PlaceBottom) << 20 << 0 << 20;
    QTest::newRow("top, own size") << int(PlaceTop) << 0 << 9 << 9;
}

void tst_axisVariants::spacerTakesItsRoom()
{
    QFETCH(int, placement);
    QFETCH(int, addedWith);
    QFETCH(int, size);
    QFETCH(int, room);
    const auto place = LayerPlacement(placement);
    const bool sideways = place == PlaceLeft || place == PlaceRight;
    const auto plotOf = [&](bool withSpacer) {
        gGraphView view;
        auto *graph = new gGraph(QStringLiteral("g"), &view, QStringLiteral("G"), QString(), 200);
        auto *data = new TestLayer;
        graph->AddLayer(data, PlaceCentre);
        if (withSpacer)
            graph->AddLayer(new gSpacer(size), place, sideways ? addedWith : 0, sideways ? 0 : addedWith);
        QImage image(400, 200, QImage::Format_ARGB32);
        QPainter painter(&image);
        graph->paint(painter, QRegion(0, 0, 400, 200));
        return data->rect();
    };
    const QRect without = plotOf(false);
    const QRect with = plotOf(true);
    if (sideways)
        QCOMPARE(without.width() - with.width(), room);
    else
        QCOMPARE(without.height() - with.height(), room);
    if (place == PlaceLeft)
        QCOMPARE(with.left() - without.left(), room);
    if (place == PlaceTop)
        QCOMPARE(with.top() - without.top(), room);
}

QUILM_TEST_MAIN(tst_axisVariants)
#include "tst_axisVariants.moc"
