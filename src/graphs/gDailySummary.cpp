#include "graphs/gDailySummary.h"

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/gSegmentChart.h"
#include "graphs/graphGlobals.h"

#include "DormLib/common/formatting.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("gDailySummary", text);
}

QString fixed2(double value)
{
    return QString::number(value, 'f', 2);
}

// A pressure setting as the panel writes it: rounded to whole units, halves away from zero.
QString pressure(float value)
{
    return fixed2(std::round(double(value)));
}

bool inPie(ChannelID code)
{
    const ChannelID pieCodes[] = {ch::ClearAirway,         ch::AllApnea,        ch::Obstructive, ch::Hypopnea,
                                  ch::ObstructiveHypopnea, ch::CentralHypopnea, ch::Apnea,       ch::RERA,
                                  ch::FlowLimit};
    return std::find(std::begin(pieCodes), std::end(pieCodes), code) != std::end(pieCodes);
}

QFont fontOr(QFont *font)
{
    return font ? *font : QFont();
}

QPen plainPen(const QColor &colour)
{
    return QPen(colour, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

QRectF measure(QPainter &painter, const QString &text)
{
    return painter.boundingRect(QRectF(0, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
}

} // namespace

gDailySummary::gDailySummary()
    : Layer(0)
{
}

gDailySummary::~gDailySummary() = default;

bool gDailySummary::isEmpty()
{
    return m_empty;
}

int gDailySummary::minimumHeight()
{
    return m_minimumHeight;
}

QColor gDailySummary::textColourOn(const QColor &background)
{
    return colorLuminance(background) < 0.3 ? QColor(Qt::white) : QColor(Qt::black);
}

void gDailySummary::SetDay(Day *day)
{
    m_pieValues.clear();
    m_pieChannels.clear();
    m_pieTotal = 0;
    Layer::SetDay(day);
    if (!day || !day->machine(MT_CPAP)) {
        setMinX(0);
        setMaxX(0);
        setMinY(0);
        setMaxY(0);
        m_empty = true;
        setDayPointer(nullptr);
        return;
    }
    setMinX(day->first());
    setMaxX(day->last());

    const float hours = day->hours();
    buildTable(day, hours);
    buildInfo(day, hours);
    m_minimumHeight = int(m_flagValues.size() * m_rowHeight);
    // Only a day with pressure data counts as having something to summarise.
    m_empty = !(day->channelExists(ch::Pressure) || day->channelExists(ch::IPAP));
}

void gDailySummary::buildTable(Day *day, float hours)
{
    quint32 types = schema::FLAG | schema::MINOR_FLAG | schema::SPAN;
    if (p_profile && p_profile->general && p_profile->general->showUnknownFlags())
        types |= schema::ALWAYS_MINOR;
    const QList<ChannelID> channels = day->getSortedMachineChannels(types);

    m_flagValues.clear();
    m_flagBackgrounds.clear();
    m_flagTextColours.clear();
    m_flagLabels.clear();
    m_flagCodes.clear();
    m_rowHeight = m_labelWidth = m_valueWidth = 0;

    const QFontMetrics metrics(fontOr(graphFont));
    for (ChannelID code : channels) {
        const schema::Channel &chan = schema::channel[code];
        // A day whose sessions hold no time has no rates: its rows show 0 rather than inf or nan.
        float value = 0;
        QString text;
        if (chan.type() == schema::SPAN) {
            if (hours > 0)
                value = day->sum(code) / 3600.0F * (100.0F / hours);
            text = QStringLiteral("%1%").arg(fixed2(value));
        } else {
            if (hours > 0)
                value = day->count(code) / hours;
            text = QStringLiteral("%1").arg(fixed2(value));
        }
        m_flagValues.append(text);
        m_flagCodes.append(code);
        m_flagBackgrounds.append(chan.defaultColor());
        m_flagTextColours.append(textColourOn(chan.defaultColor()));
        if (inPie(code)) {
            m_pieValues.append(value);
            m_pieChannels.append(code);
            m_pieTotal += value;
        }
        m_flagLabels.append(chan.fullname());
        m_rowHeight = std::max<float>(
            {m_rowHeight, float(metrics.boundingRect(chan.fullname()).height()), float(metrics.boundingRect(text).height())});
    }
}

void gDailySummary::buildInfo(Day *day, float hours)
{
    m_headlineValues.clear();
    m_headlineColours.clear();
    m_infoLines.clear();

    m_headlineValues.append(QStringLiteral("%1: %2").arg(QObject::tr("AHI"), fixed2(day->ahiIndex())));
    m_headlineColours.append(QColor(QStringLiteral("orange")));

    const int mode = int(std::round(day->settingsWavg(ch::PAPMode)));
    const Machine *cpap = day->machine(MT_CPAP);
    m_infoLines.append(cpap->m_info.brand);
    m_infoLines.append(cpap->m_info.model + QLatin1Char(' ') + cpap->m_info.modelnumber);
    m_infoLines.append(schema::channel[ch::PAPMode].option(mode));

    const QString unit = schema::channel[ch::Pressure].units();
    auto line = [&](const char *format, float value) { m_infoLines.append(tr(format).arg(pressure(value), unit)); };
    auto psRange = [&]() {
        m_infoLines.append(tr("PS %1-%2 %3")
                               .arg(pressure(day->settingsMax(ch::PSMin)), pressure(day->settingsMax(ch::PSMax)), unit));
    };
    switch (mode) {
    case 1:
        line("Fixed %1 %2", day->settingsMax(ch::Pressure));
        break;
    case 2:
        line("Min Pressure %1 %2", day->settingsMin(ch::PressureMin));
        line("Max Pressure %1 %2", day->settingsMax(ch::PressureMax));
        break;
    case 3:
        line("EPAP %1 %2", day->settingsMin(ch::EPAP));
        line("IPAP %1 %2", day->settingsMax(ch::IPAP));
        break;
    case 4:
    case 5:
        line("Min EPAP %1 %2", day->settingsMin(ch::EPAPLo));
        line("Max IPAP %1 %2", day->settingsMax(ch::IPAPHi));
        if (mode == 4)
            line("PS %1 %2", day->settingsMax(ch::PS));
        else
            psRange();
        break;
    case 6:
        line("EPAP %1 %2", day->settingsMin(ch::EPAP));
        psRange();
        break;
    default:
        break;
    }
    m_infoLines.append(tr("Relief: %1").arg(day->getPressureRelief()));

    const qint64 seconds = secondsOfHours(hours);
    m_headlineValues.append(
        tr("Hours: %1h, %2m, %3s").arg(seconds / 3600).arg((seconds / 60) % 60).arg(seconds % 60));
    m_headlineColours.append(QColor(QStringLiteral("light blue")));
}

bool gDailySummary::mouseMoveEvent(QMouseEvent *event, gGraph *graph)
{
    Q_UNUSED(event)
    // The hover highlight follows the pointer.
    if (graph)
        graph->timedRedraw(0);
    return true;
}

bool gDailySummary::mousePressEvent(QMouseEvent *event, gGraph *graph)
{
    // Clicks on the panel neither select nor zoom.
    Q_UNUSED(event)
    Q_UNUSED(graph)
    return true;
}

bool gDailySummary::mouseReleaseEvent(QMouseEvent *event, gGraph *graph)
{
    Q_UNUSED(event)
    Q_UNUSED(graph)
    return true;
}

void gDailySummary::paint(QPainter &painter, gGraph &graph, const QRegion &region)
{
    const QRect bounds = region.boundingRect();
    const double left = bounds.left() + 10;
    const double top = bounds.top();
    const double height = bounds.height();
    painter.setPen(Qt::black);

    const double boxWidth = paintHeadlines(painter, left, top);
    const double x0 = left + boxWidth + 15;
    paintTable(painter, graph, x0, top, height);

    painter.setRenderHint(QPainter::Antialiasing, true);
    if (!m_pieValues.isEmpty())
        paintPie(painter, int(x0 + m_labelWidth + m_valueWidth + 42), int(top), int(height - 20));
}

double gDailySummary::paintHeadlines(QPainter &painter, double left, double top)
{
    painter.setFont(fontOr(titleFont));
    double widest = 0;
    double y = top;
    for (const QString &text : std::as_const(m_headlineValues)) {
        const QRectF size = measure(painter, text);
        widest = std::max(widest, size.width());
        y += 1.25 * size.height() + 5;
    }
    const double y1 = y;

    painter.setFont(fontOr(graphFont));
    y = y1 + 5;
    for (const QString &text : std::as_const(m_infoLines)) {
        const QRectF size = measure(painter, text);
        widest = std::max(widest, size.width());
        y += 1.25 * size.height();
    }
    const double y2 = y;

    const QString heading = tr("Machine Information");
    const double th = measure(painter, heading).height();
    QFont bold = fontOr(graphFont);
    bold.setWeight(QFont::Bold);
    // The column is at least as wide as its bold heading, which would be cut off otherwise.
    painter.setFont(bold);
    widest = std::max(widest, measure(painter, heading).width());
    painter.setFont(fontOr(graphFont));
    const double boxWidth = 1.1 * widest;
    painter.drawRect(QRect(int(left), int(y1 + th + 4), int(boxWidth), int(y2 - y1)));

    painter.setFont(fontOr(titleFont));
    y = top;
    for (int i = 0; i < m_headlineValues.size(); ++i) {
        const QString &text = m_headlineValues.at(i);
        const QRectF box(left, y, boxWidth, 1.25 * measure(painter, text).height());
        painter.fillRect(box, m_headlineColours.value(i));
        painter.setPen(Qt::black);
        painter.drawText(box, Qt::AlignCenter, text);
        painter.drawRoundedRect(box, 5, 5);
        y += box.height() + 5;
    }

    painter.setFont(bold);
    painter.drawText(QRectF(left, y1 + 1, boxWidth, th), Qt::AlignCenter, heading);

    painter.setFont(fontOr(graphFont));
    y = y1 + th + 6;
    for (const QString &text : std::as_const(m_infoLines)) {
        const QRectF box(left, y, boxWidth, 1.25 * measure(painter, text).height());
        painter.drawText(box, Qt::AlignCenter, text);
        y += box.height();
    }
    return boxWidth;
}

void gDailySummary::paintTable(QPainter &painter, gGraph &graph, double x0, double top, double height)
{
    int visibleRows = 0;
    for (ChannelID code : std::as_const(m_flagCodes))
        visibleRows += schema::channel[code].enabled() ? 1 : 0;
    m_rowHeight = m_labelWidth = m_valueWidth = 0;
    // Without a shown row there is no row height to divide the panel by.
    if (visibleRows == 0)
        return;

    QFont font(fontOr(graphFont).family());
    font.setPixelSize(std::max(1, int(0.75 * (height - 10) / visibleRows)));
    font.setBold(true);
    font.setItalic(true);
    painter.setFont(font);
    for (const QString &label : std::as_const(m_flagLabels))
        m_labelWidth = std::max<float>(m_labelWidth, float(measure(painter, label).width()));
    for (const QString &value : std::as_const(m_flagValues))
        m_valueWidth = std::max<float>(m_valueWidth, float(measure(painter, value).width()));
    m_rowHeight = float((height - 10) / visibleRows);

    painter.setPen(plainPen(Qt::gray));
    painter.drawRoundedRect(QRect(int(x0 - 5), int(top - 5), int(m_labelWidth + m_valueWidth + 34),
                                  int(visibleRows * m_rowHeight + 10)),
                            5, 5);

    QFont normal = font;
    normal.setWeight(QFont::Normal);
    normal.setItalic(false);
    painter.setFont(normal);
    const gGraphView *view = graph.graphView();
    const QPoint mouse = view ? view->lastMousePos() : QPoint(-1, -1);
    const int rowCeiling = int(std::ceil(m_rowHeight));
    double y = top;
    for (int i = 0; i < m_flagCodes.size(); ++i) {
        const schema::Channel &chan = schema::channel[m_flagCodes.at(i)];
        if (!chan.enabled())
            continue;
        painter.setPen(m_flagTextColours.at(i));
        const QRectF row(x0, std::floor(y), m_labelWidth + m_valueWidth + 24, rowCeiling);
        painter.fillRect(row, m_flagBackgrounds.at(i));
        const bool hovered = row.contains(mouse);
        if (hovered) {
            graph.ToolTip(chan.description(), mouse.x() + 5, mouse.y(), 1);
            painter.setFont(font);
        }
        painter.drawText(QRect(int(x0 + 2), int(y), int(m_labelWidth), rowCeiling), Qt::AlignLeft | Qt::AlignVCenter,
                         m_flagLabels.at(i));
        painter.drawText(QRect(int(x0 + 2 + m_labelWidth + 20), int(y), int(m_valueWidth), rowCeiling),
                         Qt::AlignLeft | Qt::AlignVCenter, m_flagValues.at(i));
        if (hovered)
            painter.setFont(normal);
        y += m_rowHeight;
    }
}

void gDailySummary::paintPie(QPainter &painter, int px, int py, int side)
{
    const QRect square(px, py, side, side);
    const QPoint centre((2 * px + side - 1) / 2, (2 * py + side - 1) / 2);
    double angle = -90;
    for (int i = 0; i < m_pieValues.size(); ++i) {
        const float v = m_pieValues.at(i);
        if (v == 0)
            continue;
        const double span = v * 360.0 / m_pieTotal;
        paintPieSlice(painter, square, centre, 0.5 * side, schema::channel[m_pieChannels.at(i)].defaultColor(), angle,
                      span, false);
        angle += span;
    }
}
