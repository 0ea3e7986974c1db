#include "pages/statisticsFixture.h"

#include "support/testMain.h"

#include "dialogs/exportCsv.h"
#include "graphs/gDailySummary.h"
#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/gOverviewGraph.h"
#include "graphs/gUsageChart.h"
#include "graphs/graphGlobals.h"
#include "pages/daily.h"
#include "pages/reportPrinter.h"
#include "pages/statistics.h"
#include "pages/welcome.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <memory>

namespace {

// 265 minutes: as float hours 4.4166665, a hair short of 4 h 25 min.
constexpr double kHours = 265.0 / 60.0;

QString plainText(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

// The first period's cell of the statistics usage line named name.
QString firstUsageCell(const QString &html, const QString &name)
{
    const QRegularExpression row(QStringLiteral("<td(?: width='\\d+%')?>") + QRegularExpression::escape(name)
                                 + QStringLiteral("</td><td width='\\d+%' align='right'[^>]*>(.*?)</td>"));
    return row.match(html).captured(1);
}

// A graph of a view to paint an overview layer into; the texts it queued are returned.
QStringList paintedTexts(Layer *layer, qint64 from, qint64 to)
{
    gGraphView view;
    auto *graph = new gGraph(QStringLiteral("Usage"), &view, QStringLiteral("Usage"), QString(), 200);
    graph->AddLayer(layer);
    layer->SetDay(nullptr);
    graph->SetXBounds(from, to);
    QImage image(QSize(620, 140), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    layer->paint(painter, *graph, QRegion(QRect(10, 20, 600, 100)));
    QStringList texts;
    for (const TextQue &item : view.textQueue())
        texts << item.text;
    view.drawTextQueue(painter);
    return texts;
}

} // namespace

// A night of 265 minutes is 04:25 wherever a page, report or export shows its length.
class tst_usageTimes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        initGraphGlobals();
    }
    void cleanupTestCase() { StoredProfile::finishProcess(); }

    void nightOf265Minutes_data();
    void nightOf265Minutes();
};

void tst_usageTimes::nightOf265Minutes_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("shown");

    QTest::newRow("statistics, average hours") << "statistics average" << "04:25";
    QTest::newRow("statistics, median hours") << "statistics median" << "04:25";
    QTest::newRow("welcome") << "welcome" << "4 hours, 25 minutes and 0 seconds";
    QTest::newRow("overview usage tool tip") << "usage tool tip" << "\nLength: 04:25:00";
    QTest::newRow("overview usage range") << "usage range" << "Length: 04:25:00 / 04:25:00 / 04:25:00";
    QTest::newRow("overview hours legend") << "hours legend" << "Hours: 04:25";
    QTest::newRow("daily summary graph") << "daily summary" << "Hours: 4h, 25m, 0s";
    QTest::newRow("daily side panel") << "side panel" << "04:25:00";
    QTest::newRow("printed daily report") << "printed" << "4 hours, 25 minutes, 0 seconds";
    QTest::newRow("CSV export") << "csv" << ",04:25:00,";
}

void tst_usageTimes::nightOf265Minutes()
{
    QFETCH(QString, place);
    QFETCH(QString, shown);

    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    const QDate last = QDate::currentDate().addDays(-1);
    const QDate first = last.addDays(-1);
    fixture.addNight(first, 8.0, 0, 0, kHours);
    fixture.addNight(last, 8.0, 0, 0, kHours);
    Day *day = fixture.profile()->GetDay(last, MT_CPAP);
    QVERIFY(day);
    QCOMPARE(day->totalTimeOfType(MT_CPAP), 265 * 60000LL);
    // Each row has a profile of its own: the report range is stored afresh.
    Statistics::resetReportDateRange();
    Statistics::updateReportDateRange();
    const qint64 from = QDateTime(first, QTime(0, 0)).toMSecsSinceEpoch();
    const qint64 to = QDateTime(last, QTime(23, 59, 59)).toMSecsSinceEpoch();

    QString text;
    if (place == QLatin1String("statistics average")) {
        text = firstUsageCell(Statistics().GenerateCPAPUsage(), QStringLiteral("Average Hours per Night"));
    } else if (place == QLatin1String("statistics median")) {
        text = firstUsageCell(Statistics().GenerateCPAPUsage(), QStringLiteral("Median Hours per Night"));
    } else if (place == QLatin1String("welcome")) {
        Welcome page(nullptr);
        text = plainText(page.GenerateCPAPHTML());
    } else if (place == QLatin1String("usage tool tip")) {
        gUsageChart chart;
        chart.SetDay(nullptr);
        text = chart.tooltipData(day, int(chart.dayIndex().value(last)));
    } else if (place == QLatin1String("usage range")) {
        text = paintedTexts(new gUsageChart, from, to).join(QLatin1Char('|'));
    } else if (place == QLatin1String("hours legend")) {
        auto *layer = new gOverviewGraph(QStringLiteral("Usage"), 1);
        layer->addSlice(NoChannel, Qt::blue, SummaryType::Hours, 0);
        text = paintedTexts(layer, from, to).join(QLatin1Char('|'));
    } else if (place == QLatin1String("daily summary")) {
        gDailySummary panel;
        panel.SetDay(day);
        text = panel.headlineValues().join(QLatin1Char('|'));
    } else if (place == QLatin1String("side panel")) {
        Daily page(nullptr);
        text = plainText(page.sleepTimesHtml(day));
    } else if (place == QLatin1String("printed")) {
        ReportPrinter printer(fixture.profile(), nullptr, nullptr);
        text = printer.dailySummaryText(last, day, fixture.cpap);
    } else if (place == QLatin1String("csv")) {
        QTemporaryDir out;
        ExportCSV dialog(nullptr, ExportCSVHooks());
        auto *range = dialog.findChild<QComboBox *>(QStringLiteral("quickRangeCombo"));
        range->setCurrentText(QStringLiteral("Custom"));
        dialog.on_quickRangeCombo_activated(range->currentIndex());
        dialog.findChild<QDateEdit *>(QStringLiteral("startDate"))->setDate(last);
        dialog.findChild<QDateEdit *>(QStringLiteral("endDate"))->setDate(last);
        dialog.findChild<QRadioButton *>(QStringLiteral("rb1_Summary"))->setChecked(true);
        const QString path = out.filePath(QStringLiteral("out.csv"));
        dialog.findChild<QLineEdit *>(QStringLiteral("filenameEdit"))->setText(path);
        dialog.on_exportButton_clicked();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        text = QString::fromLatin1(file.readAll());
    }
    QVERIFY2(text.contains(shown), qPrintable(text));
}

QUILM_TEST_MAIN(tst_usageTimes)
#include "tst_usageTimes.moc"
