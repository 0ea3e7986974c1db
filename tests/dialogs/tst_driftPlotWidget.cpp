#include "dialogs/driftPlotWidget.h"

#include "support/testFiles.h"
#include "support/testMain.h"

#include <QPainter>
#include <QtTest>

namespace {

const QDate kFirst(2024, 4, 1);
const QColor kDot(50, 110, 200);
const QColor kFit(210, 60, 60);

QImage picture(DriftPlotWidget &plot)
{
    return plot.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

int countColour(const QImage &image, const QColor &colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

QList<DriftPlotPoint> points(const QList<int> &days, const QList<double> &values)
{
    QList<DriftPlotPoint> list;
    for (int i = 0; i < days.size(); ++i)
        list.append({kFirst.addDays(days.at(i)), values.at(i)});
    return list;
}

} // namespace

class TestDriftPlotWidget : public QObject
{
    Q_OBJECT

private slots:
    // What is drawn in each state; every state also goes into one sheet to look at.
    void states()
    {
        struct State
        {
            const char *name;
            std::function<void(DriftPlotWidget &)> set;
        };
        const QList<State> states = {
            {"fresh", [](DriftPlotWidget &) {}},
            {"model, no range", [](DriftPlotWidget &p) { p.setExistingModel(0, 1e-6); }},
            {"model over a range",
             [](DriftPlotWidget &p) {
                 p.setDateRange(kFirst, kFirst.addDays(30));
                 p.setExistingModel(-2e-6 * 1.71e12, 2e-6);
             }},
            {"flat values",
             [](DriftPlotWidget &p) {
                 p.setObservations(points({0, 3, 6}, {250, 250, 250}));
             }},
            {"0 to 1000 with fit",
             [](DriftPlotWidget &p) {
                 p.setObservations(points({0, 2, 5, 10}, {0, 300, 450, 1000}));
                 p.setFitLine(-100 / 86400000.0 * 1.7119e12, 100 / 86400000.0);
                 p.setReferencePoints(points({4}, {700}));
             }},
            {"one date",
             [](DriftPlotWidget &p) {
                 p.setObservations(points({0, 0}, {-500, 400}));
             }},
        };
        QImage sheet(2 * 420, ((states.size() + 1) / 2) * 240, QImage::Format_RGB32);
        sheet.fill(Qt::darkGray);
        QPainter painter(&sheet);
        QHash<QString, QImage> drawn;
        for (int i = 0; i < states.size(); ++i) {
            DriftPlotWidget plot(nullptr);
            plot.resize(400, 220);
            states.at(i).set(plot);
            const QImage image = picture(plot);
            drawn.insert(QString::fromLatin1(states.at(i).name), image);
            painter.drawImage((i % 2) * 420 + 10, (i / 2) * 240 + 10, image);
        }
        painter.end();
        QVERIFY(sheet.save(testfiles::picturePath(QStringLiteral("driftPlotWidget.png"))));

        const QColor window = DriftPlotWidget(nullptr).palette().color(QPalette::Window);
        // Nothing to show: no plot area, only the text on the window colour.
        QCOMPARE(countColour(drawn["fresh"], Qt::white), 0);
        QVERIFY(countColour(drawn["fresh"], window) < 400 * 220);
        // A model line needs a range to be drawn over.
        QCOMPARE(countColour(drawn["model, no range"], window), 400 * 220);
        QVERIFY(countColour(drawn["model over a range"], Qt::white) > 0);
        QVERIFY(countColour(drawn["0 to 1000 with fit"], kFit) > 0);
        QVERIFY(countColour(drawn["0 to 1000 with fit"], kDot) > 0);

        // Points on a single date sit on the left edge of the plot (x 58).
        const QImage &oneDate = drawn["one date"];
        int minX = oneDate.width();
        int maxX = -1;
        for (int y = 0; y < oneDate.height(); ++y)
            for (int x = 0; x < oneDate.width(); ++x)
                if (oneDate.pixelColor(x, y) == kDot) {
                    minX = qMin(minX, x);
                    maxX = qMax(maxX, x);
                }
        QVERIFY(minX >= 54 && maxX <= 62);
    }
};

QUILM_TEST_MAIN(TestDriftPlotWidget)
#include "tst_driftPlotWidget.moc"
