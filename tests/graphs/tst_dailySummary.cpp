#include <QtTest>

#include "graphs/gDailySummary.h"
#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/gToolTip.h"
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

#include "layerFixture.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <memory>

// Settings of a session: channel and value.
using SettingList = QList<QPair<ChannelID, float>>;

namespace {

// n events of code evenly spread over the session, each with value raw.
void addSpread(Session *s, ChannelID code, int n, qint16 raw = 0)
{
    QList<TimedValue> events;
    const qint64 step = (s->last() - s->first()) / (n + 1);
    for (int i = 1; i <= n; ++i)
        events.append({s->first() + i * step, raw});
    addEvents(*s, code, events);
    announceChannel(*s, code);
    // The day adds up what its sessions' summaries hold, as an import leaves them.
    s->count(code);
    s->sum(code);
}

// A CPAP night from 01:00 to hours later: 12 obstructive apneas, 6 hypopneas, 3 clear airway
// apneas, two 15-minute leak spans and pressure data, on an Acme "DreamBox 7" of model 700.
void fillNight(DayFixture &f, double hours, bool pressure = true)
{
    f.cpap->m_info.brand = QStringLiteral("Acme");
    f.cpap->m_info.model = QStringLiteral("DreamBox 7");
    f.cpap->m_info.modelnumber = QStringLiteral("700");
    Session *s = f.addHours(f.cpap, 1, 1 + hours);
    addSpread(s, ch::Obstructive, 12);
    addSpread(s, ch::Hypopnea, 6);
    addSpread(s, ch::ClearAirway, 3);
    addSpread(s, ch::LeakSpan, 2, 900);
    if (pressure) {
        addEvents(*s, ch::Pressure, {{s->first(), 80}, {s->last(), 100}});
        announceChannel(*s, ch::Pressure);
    }
    s->settings()[ch::PAPMode] = 2;
}

int rowOf(const gDailySummary &panel, ChannelID code)
{
    return int(panel.flagCodes().indexOf(code));
}

bool near(const QColor &a, const QColor &b, int tolerance = 8)
{
    return std::abs(a.red() - b.red()) < tolerance && std::abs(a.green() - b.green()) < tolerance
           && std::abs(a.blue() - b.blue()) < tolerance;
}

// The first x on row y whose pixel is colour; -1 when there is none.
int firstX(const QImage &image, int y, const QColor &colour)
{
    for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) == colour)
            return x;
    return -1;
}

int countNear(const QImage &image, const QRect &area, const QColor &colour, int tolerance = 8)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += near(image.pixelColor(x, y), colour, tolerance) ? 1 : 0;
    return n;
}

} // namespace

class tst_dailySummary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tableRowsRateAndSpanShare();
    void headlines_data();
    void headlines();
    void machineInformation_data();
    void machineInformation();
    void textColourByLuminance_data();
    void textColourByLuminance();
    void heightFollowsRows();
    void zeroHoursShowsZeroRates();
    void noCpapOrNoPressureIsEmpty();
    void panelPicture();
    void noEnabledRowDrawsNoTable();
    void clicksAreSwallowed();

private:
    QImage paintPanel(gDailySummary &panel, const QRect &plot, QSize size);

    std::unique_ptr<LayerFixture> m_f;
};

void tst_dailySummary::initTestCase()
{
    qputenv("TZ", "UTC");
    tzset();
    initializeStrings();
    initGraphGlobals();
}

void tst_dailySummary::init()
{
    m_f = std::make_unique<LayerFixture>(QStringLiteral("Summary"), 240);
}

void tst_dailySummary::cleanup()
{
    m_f.reset();
}

QImage tst_dailySummary::paintPanel(gDailySummary &panel, const QRect &plot, QSize size)
{
    return m_f->paint(panel, plot, size);
}

void tst_dailySummary::tableRowsRateAndSpanShare()
{
    fillNight(*m_f->fixture, 6);
    gDailySummary panel;
    QCOMPARE(panel.Clone(), nullptr);
    QCOMPARE(panel.code(), ChannelID(0));
    panel.SetDay(m_f->fixture->day);
    QCOMPARE(panel.MinX(), m_f->fixture->day->first());
    QCOMPARE(panel.MaxX(), m_f->fixture->day->last());

    // Rates per hour; a span channel shows the share of the night it covers.
    const struct {
        ChannelID code;
        QString value;
        QColor text;
    } rows[] = {
        {ch::Obstructive, "2.00", Qt::black},
        {ch::Hypopnea, "1.00", Qt::white},
        {ch::ClearAirway, "0.50", Qt::white},
        {ch::LeakSpan, "8.33%", Qt::black},
    };
    QCOMPARE(panel.flagCodes().size(), 4);
    for (const auto &row : rows) {
        const int i = rowOf(panel, row.code);
        QVERIFY2(i >= 0, qPrintable(schema::channel[row.code].code()));
        QCOMPARE(panel.flagValues().at(i), row.value);
        QCOMPARE(panel.flagLabels().at(i), schema::channel[row.code].fullname());
        QCOMPARE(panel.flagBackgrounds().at(i), schema::channel[row.code].defaultColor());
        QCOMPARE(panel.flagTextColours().at(i), row.text);
    }

    // The pie takes the respiratory events only, in table order, with their rates.
    QList<ChannelID> pieCodes;
    QList<float> pieValues;
    for (ChannelID code : panel.flagCodes()) {
        if (code == ch::LeakSpan)
            continue;
        pieCodes << code;
        pieValues << (code == ch::Obstructive ? 2.0F : code == ch::Hypopnea ? 1.0F : 0.5F);
    }
    QCOMPARE(panel.pieChannels(), pieCodes);
    QCOMPARE(panel.pieValues(), pieValues);
    QCOMPARE(panel.pieTotal(), 3.5F);
}

void tst_dailySummary::headlines_data()
{
    QTest::addColumn<double>("hours");
    QTest::addColumn<QString>("ahi");
    QTest::addColumn<QString>("used");
    QTest::newRow("6 hours") << 6.0 << "AHI: 3.50" << "Hours: 6h, 0m, 0s";
    QTest::newRow("6.25 hours") << 6.25 << "AHI: 3.36" << "Hours: 6h, 15m, 0s";
    QTest::newRow("1 h 2 m 3 s") << (3723.0 / 3600.0) << "AHI: 20.31" << "Hours: 1h, 2m, 3s";
}

void tst_dailySummary::headlines()
{
    QFETCH(double, hours);
    QFETCH(QString, ahi);
    QFETCH(QString, used);
    fillNight(*m_f->fixture, hours);
    gDailySummary panel;
    panel.SetDay(m_f->fixture->day);
    QCOMPARE(panel.headlineValues(), (QStringList{ahi, used}));
    QCOMPARE(panel.headlineColours(), (QList<QColor>{QColor(255, 165, 0), QColor(173, 216, 230)}));
}

void tst_dailySummary::machineInformation_data()
{
    QTest::addColumn<float>("mode");
    QTest::addColumn<SettingList>("settings");
    QTest::addColumn<QString>("modeText");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("fixed, 10.4 down") << 1.0F << SettingList{{ch::Pressure, 10.4F}} << "CPAP"
                                      << QStringList{"Fixed 10.00 %1"};
    QTest::newRow("auto, halves up") << 2.0F << SettingList{{ch::PressureMin, 5.5F}, {ch::PressureMax, 10.5F}}
                                     << "APAP (Variable)"
                                     << QStringList{"Min Pressure 6.00 %1", "Max Pressure 11.00 %1"};
    QTest::newRow("bi-level") << 3.0F << SettingList{{ch::EPAP, 5}, {ch::IPAP, 9.6F}} << "Fixed Bi-Level"
                              << QStringList{"EPAP 5.00 %1", "IPAP 10.00 %1"};
    QTest::newRow("auto bi-level fixed PS")
        << 4.0F << SettingList{{ch::EPAPLo, 4}, {ch::IPAPHi, 20}, {ch::PS, 4}} << "Auto Bi-Level (Fixed PS)"
        << QStringList{"Min EPAP 4.00 %1", "Max IPAP 20.00 %1", "PS 4.00 %1"};
    QTest::newRow("auto bi-level variable PS")
        << 5.0F << SettingList{{ch::EPAPLo, 4}, {ch::IPAPHi, 20}, {ch::PSMin, 3}, {ch::PSMax, 8}}
        << "Auto Bi-Level (Variable PS)" << QStringList{"Min EPAP 4.00 %1", "Max IPAP 20.00 %1", "PS 3.00-8.00 %1"};
    QTest::newRow("5.5 rounds to ASV") << 5.5F << SettingList{{ch::EPAP, 5}, {ch::PSMin, 3}, {ch::PSMax, 8}}
                                       << "ASV (Fixed EPAP)" << QStringList{"EPAP 5.00 %1", "PS 3.00-8.00 %1"};
    QTest::newRow("6.5 rounds to 7, no lines") << 6.5F << SettingList{{ch::EPAP, 5}} << "ASV (Variable EPAP)"
                                               << QStringList{};
    QTest::newRow("mode without text") << 12.0F << SettingList{{ch::Pressure, 9}} << "" << QStringList{};
}

void tst_dailySummary::machineInformation()
{
    QFETCH(float, mode);
    QFETCH(SettingList, settings);
    QFETCH(QString, modeText);
    QFETCH(QStringList, lines);
    fillNight(*m_f->fixture, 6);
    Session *s = m_f->fixture->day->sessions().first();
    s->settings()[ch::PAPMode] = mode;
    for (const auto &[code, value] : settings)
        s->settings()[code] = value;
    gDailySummary panel;
    panel.SetDay(m_f->fixture->day);

    const QString unit = schema::channel[ch::Pressure].units();
    QStringList expected{"Acme", "DreamBox 7 700", modeText};
    for (const QString &line : std::as_const(lines))
        expected << line.arg(unit);
    expected << QStringLiteral("Relief: %1").arg(m_f->fixture->day->getPressureRelief());
    QCOMPARE(panel.infoLines(), expected);
}

void tst_dailySummary::textColourByLuminance_data()
{
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("text");
    QTest::newRow("grey 0.25") << QColor::fromRgbF(0.25F, 0.25F, 0.25F) << QColor(Qt::white);
    QTest::newRow("grey 0.3") << QColor::fromRgbF(0.3F, 0.3F, 0.3F) << QColor(Qt::black);
    QTest::newRow("pure blue") << QColor(Qt::blue) << QColor(Qt::white);
    QTest::newRow("pure green") << QColor(Qt::green) << QColor(Qt::black);
}

void tst_dailySummary::textColourByLuminance()
{
    QFETCH(QColor, background);
    QFETCH(QColor, text);
    QCOMPARE(gDailySummary::textColourOn(background), text);
}

void tst_dailySummary::heightFollowsRows()
{
    fillNight(*m_f->fixture, 6);
    gDailySummary panel;
    QCOMPARE(panel.minimumHeight(), 0);
    panel.SetDay(m_f->fixture->day);
    const int lineHeight = QFontMetrics(*graphFont).boundingRect(QStringLiteral("Obstructive Apnea")).height();
    QVERIFY(panel.rowHeight() >= lineHeight);
    QCOMPARE(panel.minimumHeight(), int(4 * panel.rowHeight()));

    // Two more event channels, two more rows.
    Session *s = m_f->fixture->day->sessions().first();
    addSpread(s, ch::RERA, 2);
    addSpread(s, ch::FlowLimit, 1);
    panel.SetDay(m_f->fixture->day);
    QCOMPARE(panel.flagCodes().size(), 6);
    QCOMPARE(panel.minimumHeight(), int(6 * panel.rowHeight()));
    QCOMPARE(panel.pieChannels().size(), 5);

    // A paint sizes the rows to its region but leaves the minimum height alone.
    const int minimum = panel.minimumHeight();
    paintPanel(panel, QRect(0, 0, 900, 130), QSize(900, 130));
    QCOMPARE(panel.rowHeight(), 120.0F / 6);
    QCOMPARE(panel.minimumHeight(), minimum);
}

void tst_dailySummary::zeroHoursShowsZeroRates()
{
    // Events, but a session of no length: no rate or share can be worked out.
    fillNight(*m_f->fixture, 0);
    QCOMPARE(m_f->fixture->day->hours(), 0.0F);
    gDailySummary panel;
    panel.SetDay(m_f->fixture->day);
    QCOMPARE(panel.flagCodes().size(), 4);
    for (int i = 0; i < panel.flagCodes().size(); ++i)
        QCOMPARE(panel.flagValues().at(i),
                 panel.flagCodes().at(i) == ch::LeakSpan ? QStringLiteral("0.00%") : QStringLiteral("0.00"));
    QCOMPARE(panel.pieValues(), (QList<float>{0, 0, 0}));
    QCOMPARE(panel.pieTotal(), 0.0F);
    QCOMPARE(panel.headlineValues().last(), QStringLiteral("Hours: 0h, 0m, 0s"));
    QVERIFY(!panel.headlineValues().first().contains(QLatin1String("nan")));
    QVERIFY(!panel.headlineValues().first().contains(QLatin1String("inf")));

    const QImage image = paintPanel(panel, QRect(0, 0, 900, 130), QSize(900, 130));
    QVERIFY(image.save(testfiles::picturePath(QStringLiteral("dailySummaryZeroHours.png"))));
    // Rows are drawn; no pie slice is.
    const int x0 = firstX(image, int(panel.rowHeight() / 2), panel.flagBackgrounds().first());
    QVERIFY(x0 > 0);
    const int pieLeft = x0 + int(panel.labelWidth() + panel.valueWidth()) + 42;
    QVERIFY(pieLeft + 110 < 900);
    QCOMPARE(countNear(image, QRect(pieLeft, 0, 110, 110), Qt::white), 110 * 110);
}

void tst_dailySummary::noCpapOrNoPressureIsEmpty()
{
    gDailySummary panel;
    QVERIFY(panel.isEmpty());

    // Flags and settings without pressure data: the panel fills in but counts as empty.
    fillNight(*m_f->fixture, 6, false);
    panel.SetDay(m_f->fixture->day);
    QCOMPARE(panel.flagCodes().size(), 4);
    QVERIFY(panel.isEmpty());
    const QStringList values = panel.flagValues();

    // A day without a CPAP machine keeps the old table but has no day and no x range.
    DayFixture oximetryOnly;
    oximetryOnly.addHours(oximetryOnly.oximeter, 1, 3);
    panel.SetDay(oximetryOnly.day);
    QVERIFY(panel.isEmpty());
    QCOMPARE(panel.day(), nullptr);
    QCOMPARE(panel.MinX(), qint64(0));
    QCOMPARE(panel.MaxX(), qint64(0));
    QCOMPARE(panel.flagValues(), values);
    QVERIFY(panel.pieValues().isEmpty());

    panel.SetDay(nullptr);
    QVERIFY(panel.isEmpty());
    QCOMPARE(panel.flagValues(), values);
}

void tst_dailySummary::panelPicture()
{
    fillNight(*m_f->fixture, 6);
    Session *s = m_f->fixture->day->sessions().first();
    s->settings()[ch::PressureMin] = 5.0F;
    s->settings()[ch::PressureMax] = 15.0F;
    gDailySummary panel;
    panel.SetDay(m_f->fixture->day);
    QVERIFY(!panel.isEmpty());

    // Tall enough for the machine block; the table's frame reaches 5 pixels above the region.
    const QRect plot(0, 10, 1000, 170);
    const QSize size(1000, 190);
    const QImage plain = paintPanel(panel, plot, size);
    QVERIFY(!m_f->view->toolTip()->visible());
    // Four rows share the height less 10 pixels.
    QCOMPARE(panel.rowHeight(), 40.0F);

    // The headline boxes at the top left: AHI in orange.
    QVERIFY(near(plain.pixelColor(12, 12), QColor(255, 165, 0)));
    // Each row's background at its middle, in list order down the table.
    QList<int> rowStarts;
    for (int i = 0; i < panel.flagCodes().size(); ++i) {
        const int x = firstX(plain, int(10 + i * 40 + 20), panel.flagBackgrounds().at(i));
        QVERIFY2(x > 100, qPrintable(panel.flagLabels().at(i)));
        rowStarts << x;
    }
    QCOMPARE(rowStarts.first(), rowStarts.last());

    // The pie right of the table: obstructive apneas hold more than half of it.
    const QColor obstructive = schema::channel[ch::Obstructive].defaultColor();
    const int pieLeft = rowStarts.first() + int(panel.labelWidth() + panel.valueWidth()) + 42;
    QVERIFY(pieLeft + 150 <= 1000);
    const QRect pie(pieLeft, 10, 150, 150);
    const int obstructivePixels = countNear(plain, pie, obstructive, 60);
    QVERIFY(obstructivePixels > 0);

    // Hovering the hypopnea row shows its description there and draws its texts in bold italic.
    const int row = rowOf(panel, ch::Hypopnea);
    const QRect rowArea(rowStarts.first(), 10 + row * 40 + 2, int(panel.labelWidth()), 36);
    const QPoint mouse(rowStarts.first() + 10, 10 + row * 40 + 20);
    m_f->view->setLastMousePos(mouse);
    const QImage hovered = paintPanel(panel, plot, size);
    QVERIFY(hovered.save(testfiles::picturePath(QStringLiteral("dailySummary.png"))));
    QVERIFY(m_f->view->toolTip()->visible());
    QCOMPARE(m_f->view->toolTip()->text(), schema::channel[ch::Hypopnea].description());
    QCOMPARE(m_f->view->toolTip()->anchor(), mouse + QPoint(5, 0));
    QCOMPARE(m_f->view->toolTip()->placement(), 1);
    const QColor background = panel.flagBackgrounds().at(row);
    QVERIFY(countNear(hovered, rowArea, background, 1) < countNear(plain, rowArea, background, 1));
}

void tst_dailySummary::noEnabledRowDrawsNoTable()
{
    fillNight(*m_f->fixture, 6);
    gDailySummary panel;
    panel.SetDay(m_f->fixture->day);
    const QList<ChannelID> codes = panel.flagCodes();
    for (ChannelID code : codes)
        schema::channel[code].setEnabled(false);
    const QImage image = paintPanel(panel, QRect(0, 0, 900, 130), QSize(900, 130));
    for (ChannelID code : codes)
        schema::channel[code].setEnabled(true);
    QCOMPARE(panel.rowHeight(), 0.0F);
    for (const QColor &background : panel.flagBackgrounds())
        QCOMPARE(firstX(image, 30, background), -1);
    // The pie is still drawn.
    QVERIFY(countNear(image, QRect(0, 0, 900, 130), schema::channel[ch::Obstructive].defaultColor(), 60) > 0);
}

void tst_dailySummary::clicksAreSwallowed()
{
    fillNight(*m_f->fixture, 6);
    gDailySummary panel;
    panel.SetDay(m_f->fixture->day);
    const QPointF at(50, 50);
    QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QVERIFY(panel.mousePressEvent(&press, m_f->graph));
    QVERIFY(panel.mouseReleaseEvent(&release, m_f->graph));
    m_f->view->refreshTimer()->stop();
    QVERIFY(panel.mouseMoveEvent(&move, m_f->graph));
    QVERIFY(m_f->view->refreshTimer()->isActive());
    QCOMPARE(m_f->view->refreshTimer()->interval(), 0);
}

QUILM_TEST_MAIN(tst_dailySummary)
#include "tst_dailySummary.moc"
