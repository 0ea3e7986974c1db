#include "graphs/gSummaryChart.h"

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/graphGlobals.h"
#include "graphs/graphHooks.h"

#include "DormLib/common/constants.h"
#include "DormLib/common/formatting.h"
#include "DormLib/model/day.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include <QDateTime>
#include <QDebug>
#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QStringList>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMsPerDay = 86400000.0;
// Accumulators start beyond any real value; a value past these marks means "none taken".
constexpr float kMinStart = 99999;
constexpr float kMaxStart = -99999;
constexpr float kNoMin = 99998;
constexpr float kNoMax = -99998;

QDate localDate(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).date();
}

int columnCount(qint64 minX, qint64 maxX)
{
    return int(std::ceil(double(maxX - minX) / kMsPerDay));
}

QString fixed2(double value)
{
    return QString::number(value, 'f', 2);
}

// Whether the day holds the figure a slice of a channel shows; a middle, maximum or percentile
// follows the profile's choice of how it is taken.
bool holdsSliceFigure(const Day &day, ChannelID code, SummaryType type)
{
    SummaryType kind = type;
    switch (type) {
    case SummaryType::ChosenPercentile: kind = SummaryType::Percentile; break;
    case SummaryType::Maximum:
        if (summarySettings::calcMax() != 0)
            kind = SummaryType::Percentile;
        break;
    case SummaryType::Middle: {
        const int middle = summarySettings::calcMiddle();
        kind = middle == 0 ? SummaryType::Percentile : middle == 1 ? SummaryType::WeightedAverage : SummaryType::Average;
        break;
    }
    case SummaryType::Minimum: break;
    default: return true; // counts, shares of time and hours: a day without events has a real 0
    }
    return day.holdsFigure(code, kind);
}

} // namespace

// --- settings ------------------------------------------------------------------

namespace summarySettings {

int calcMiddle()
{
    return p_profile ? p_profile->general->prefCalcMiddle() : GeneralProfileSettings::kDefaultPrefCalcMiddle;
}

int calcMax()
{
    return p_profile ? p_profile->general->prefCalcMax() : GeneralProfileSettings::kDefaultPrefCalcMax;
}

double calcPercentile()
{
    return p_profile ? p_profile->general->prefCalcPercentile() : GeneralProfileSettings::kDefaultPrefCalcPercentile;
}

bool calculateRDI()
{
    return p_profile && p_profile->general->calculateRDI();
}

float complianceHours()
{
    return p_profile ? p_profile->cpap->complianceHours() : 4.0F;
}

QTime daySplitTime()
{
    return p_profile ? p_profile->session->daySplitTime() : QTime(12, 0);
}

} // namespace summarySettings

// --- durations ---------------------------------------------------------------

QString formatTime(double seconds)
{
    QString text = hoursMinutesSeconds(secondsOfHours(std::fabs(seconds) / 3600.0));
    if (seconds < 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

QString formatHours(double hours)
{
    return formatTime(hours * 3600.0);
}

QString formatMinutes(double minutes)
{
    return formatTime(minutes * 60.0);
}

// --- median --------------------------------------------------------------------

const char *median_of_empty_list_exception::what() const noexcept
{
    return "Attempt to take the median of an empty list of numbers.  The median of an empty list is undefined.";
}

float median(QList<float>::iterator begin, QList<float>::iterator end)
{
    const auto n = end - begin;
    if (n <= 0)
        throw median_of_empty_list_exception();
    const auto middle = begin + n / 2;
    std::nth_element(begin, middle, end);
    if (n % 2 != 0)
        return *middle;
    const double b = *middle;
    const auto lower = begin + (n / 2 - 1);
    std::nth_element(begin, lower, end);
    return float((double(*lower) + b) * 0.5);
}

// --- SummaryCalcItem -----------------------------------------------------------

qint16 SummaryCalcItem::midcalc = 0;

SummaryCalcItem::SummaryCalcItem()
{
    midcalc = qint16(summarySettings::calcMiddle());
}

SummaryCalcItem::SummaryCalcItem(ChannelID code, SummaryType type, QColor color)
    : code(code), type(type), color(color)
{
    midcalc = qint16(summarySettings::calcMiddle());
}

SummaryCalcItem::SummaryCalcItem(const SummaryCalcItem &other)
    : SummaryCalcItem(other.code, other.type, other.color)
{
}

SummaryCalcItem &SummaryCalcItem::operator=(const SummaryCalcItem &other)
{
    if (this != &other)
        *this = SummaryCalcItem(other);
    return *this;
}

void SummaryCalcItem::reset(int days, int calculation)
{
    midcalc = qint16(calculation);
    wavgSum = 0;
    wavgDivisor = 0;
    sum = 0;
    count = 0;
    min = kMinStart;
    max = kMaxStart;
    medianData.clear();
    if (calculation == 0)
        medianData.reserve(days);
}

void SummaryCalcItem::take(float v, double w)
{
    if (midcalc == 0)
        medianData.append(v);
    sum += v;
    count += 1;
    wavgSum += v * w;
    wavgDivisor += w;
    min = std::min(min, v);
    max = std::max(max, v);
}

float SummaryCalcItem::middle(int calculation)
{
    switch (calculation) {
    case 0: return medianData.isEmpty() ? 0.0F : median(medianData.begin(), medianData.end());
    case 1: return wavgDivisor > 0 ? float(wavgSum / wavgDivisor) : 0.0F;
    case 2: return count >= 1 ? float(sum / count) : 0.0F;
    default: return 0;
    }
}

// --- gSummaryChart -------------------------------------------------------------

gSummaryChart::gSummaryChart(const QString &label, MachineType machineType)
    : Layer(NoChannel), m_label(label), m_machineType(machineType)
{
    setVisible(true);
    setMinimumHeight(0);
    setLayerType(KindSummaryChart);
}

gSummaryChart::gSummaryChart(ChannelID code, MachineType machineType)
    : Layer(code), m_machineType(machineType)
{
    setVisible(true);
    setMinimumHeight(0);
    setLayerType(KindSummaryChart);
    const QColor c = schema::channel[code].defaultColor();
    addSlice(code, SummaryType::Minimum, brightenColor(c, 0.6F));
    addSlice(code, SummaryType::Middle, brightenColor(c, 1.2F));
    addSlice(code, SummaryType::ChosenPercentile, brightenColor(c, 1.7F));
    addSlice(code, SummaryType::Maximum, brightenColor(c, 2.3F));
}

gSummaryChart::~gSummaryChart() = default;

void gSummaryChart::SetDay(Day *)
{
    m_cache.clear();
    Layer::SetDay(nullptr);
    const MachineType rangeType = m_machineType == MT_CPAP ? MT_CPAP : MT_UNKNOWN;
    m_firstDay = p_profile ? p_profile->firstDay(rangeType) : QDate();
    m_lastDay = p_profile ? p_profile->lastDay(rangeType) : QDate();
    m_dayIndex.clear();
    m_dayList.clear();
    if (!m_firstDay.isValid() || !m_lastDay.isValid())
        return;

    const QMap<QDate, Day *> &days = p_profile->dayMap();
    QDate date = m_firstDay;
    int position = 0;
    do {
        m_dayList.append(days.value(date, nullptr));
        m_dayIndex.insert(date, position++);
        date = date.addDays(1);
    } while (date <= m_lastDay);

    setMinX(QDateTime(m_firstDay, QTime(0, 0)).toMSecsSinceEpoch());
    setMaxX(QDateTime(m_lastDay, QTime(23, 59, 59)).toMSecsSinceEpoch());
    setMinY(0);
    setMaxY(20);
    m_empty = false;
    m_firstDraw = true;
}

bool gSummaryChart::isEmpty()
{
    return m_empty;
}

void gSummaryChart::dataChanged()
{
    m_cache.clear();
}

int gSummaryChart::addSlice(ChannelID code, SummaryType type, QColor color)
{
    // Cached slices point into the item list, which may move as it grows.
    m_cache.clear();
    m_calcItems.append(SummaryCalcItem(code, type, color));
    return int(m_calcItems.size()) - 1;
}

int gSummaryChart::addDefaultSlice(ChannelID code, SummaryType type)
{
    return addSlice(code, type, schema::channel[code].defaultColor());
}

void gSummaryChart::populate(Day *day, int index)
{
    bool hasData = false;
    for (const SummaryCalcItem &item : std::as_const(m_calcItems)) {
        if (day->hasData(item.code, item.type)) {
            hasData = true;
            break;
        }
    }
    if (!hasData)
        return;

    QList<SummaryChartSlice> &slices = m_cache[index];
    float hours = day->hours(m_machineType);
    if (hours == 0 && m_machineType != MT_CPAP)
        hours = day->hours();

    float base = 0;
    for (SummaryCalcItem &item : m_calcItems) {
        const schema::Channel &channel = schema::channel[item.code];
        SummaryChartSlice slice;
        slice.calc = &item;
        slice.color = item.color;
        float value = 0;
        bool stacked = true;
        switch (item.type) {
        case SummaryType::ChosenPercentile:
            value = day->calcPercentile(item.code);
            slice.name = calcPercentileLabel(item.code);
            break;
        case SummaryType::Minimum:
            value = day->Min(item.code);
            slice.name = QObject::tr("Min %1").arg(channel.label());
            break;
        case SummaryType::Maximum:
            value = day->calcMax(item.code);
            slice.name = calcMaxLabel(item.code);
            break;
        case SummaryType::Middle:
            value = day->calcMiddle(item.code);
            slice.name = calcMiddleLabel(item.code);
            break;
        case SummaryType::PerHour:
            if (hours <= 0)
                continue;
            value = day->count(item.code) / hours;
            slice.name = channel.label();
            stacked = false;
            break;
        case SummaryType::TimePercent:
            if (hours <= 0)
                continue;
            value = (100.0F / hours) * (day->sum(item.code) / 3600.0F);
            slice.name = QObject::tr("% in %1").arg(channel.label());
            stacked = false;
            break;
        case SummaryType::Hours:
            value = hours;
            slice.name = QObject::tr("Hours");
            slice.color = kColorLightBlue;
            stacked = false;
            break;
        default: continue;
        }
        slice.value = value;
        slice.held = holdsSliceFigure(*day, item.code, item.type);
        slice.height = stacked ? value - base : value;
        if (stacked)
            base = value;
        slices.append(slice);
    }
}

void gSummaryChart::preCalc()
{
    m_midcalc = qint16(summarySettings::calcMiddle());
    for (SummaryCalcItem &item : m_calcItems)
        item.reset(m_idxEnd - m_idxStart, m_midcalc);
}

void gSummaryChart::customCalc(Day *day, QList<SummaryChartSlice> &slices)
{
    if (slices.size() != m_calcItems.size())
        return;
    const float hours = day->hours(m_machineType);
    for (int i = 0; i < slices.size(); ++i) {
        if (slices.at(i).held)
            m_calcItems[i].take(slices.at(i).value, hours);
    }
}

QString gSummaryChart::rangeText()
{
    if (m_totalDays == m_noDataDays || m_calcItems.isEmpty())
        return QString();

    const int calculation = summarySettings::calcMiddle();
    const QString midWord = calculation == 0   ? QObject::tr("Med.")
                            : calculation == 1 ? QObject::tr("W-Avg")
                                               : QObject::tr("Avg");
    const QString pctWord = QStringLiteral("%1%").arg(summarySettings::calcPercentile(), 0, 'f', 0);
    const bool single = m_calcItems.size() == 1;

    QStringList entries;
    for (SummaryCalcItem &item : m_calcItems) {
        // A middle over no day that holds the figure is unknown, not 0.
        const QString middle = item.count > 0 ? fixed2(item.middle(calculation)) : QStringLiteral("-");
        if (single && item.min < kNoMin)
            entries << QObject::tr("Min: %1").arg(fixed2(item.min));
        switch (item.type) {
        case SummaryType::ChosenPercentile:
            entries << QStringLiteral("%1: ").arg(pctWord) + middle;
            break;
        case SummaryType::Minimum:
        case SummaryType::SettingMin:
            if (item.min < kNoMin)
                entries << QObject::tr("Min: ") + fixed2(item.min);
            break;
        case SummaryType::Maximum:
        case SummaryType::SettingMax:
            if (item.max > kNoMax)
                entries << QObject::tr("Max: ") + fixed2(item.max);
            break;
        case SummaryType::Middle:
        case SummaryType::PerHour:
        case SummaryType::TimePercent:
            entries << midWord + QStringLiteral(": ") + middle;
            break;
        default: entries << QStringLiteral("???: ") + middle; break;
        }
        if (single && item.max > kNoMax)
            entries << QObject::tr("Max: %1").arg(fixed2(item.max));
    }

    const QString head = (m_totalDays > 1 ? QObject::tr("%1 (%2 days): ") : QObject::tr("%1 (%2 day): "))
                             .arg(schema::channel[m_calcItems.first().code].fullname())
                             .arg(m_totalDays);
    return head + QLatin1Char(' ') + entries.join(QStringLiteral(", "));
}

void gSummaryChart::afterDraw(QPainter &painter, gGraph &graph, QRectF rect)
{
    const QString text = rangeText();
    if (text.isEmpty())
        return;
    if (graphFont)
        painter.setFont(*graphFont);
    painter.setPen(Qt::black);
    QRectF box = painter.boundingRect(QRectF(rect.x(), rect.y(), 0, 0), Qt::AlignTop, text);
    box.moveTop(rect.y() - 3 * graph.printScaleY() - box.height());
    painter.drawText(box, Qt::AlignTop, text);
}

QString gSummaryChart::tooltipData(Day *, int index)
{
    const QList<SummaryChartSlice> &slices = m_cache[index];
    QString text;
    for (auto it = slices.crbegin(); it != slices.crend(); ++it)
        text += QStringLiteral("\n%1: %2").arg(it->name, it->held ? fixed2(it->value) : QStringLiteral("-"));
    return text;
}

Layer *gSummaryChart::Clone()
{
    auto *clone = new gSummaryChart(m_label, m_machineType);
    Layer::CloneInto(clone);
    copyStateTo(clone);
    clone->m_calcItems = m_calcItems;
    // Detached at once: this chart's cached slices keep pointing into its own list.
    clone->m_calcItems.detach();
    return clone;
}

void gSummaryChart::addSingleSlice(int index, float value, const QString &name, const QColor &color)
{
    SummaryChartSlice slice;
    slice.calc = &m_calcItems.first();
    slice.value = value;
    slice.height = value;
    slice.name = name;
    slice.color = color;
    m_cache[index].append(slice);
}

void gSummaryChart::copyStateTo(gSummaryChart *clone) const
{
    clone->m_empty = m_empty;
    clone->m_firstDay = m_firstDay;
    clone->m_lastDay = m_lastDay;
    clone->m_slicesPerDay = m_slicesPerDay;
    clone->m_noDataDays = m_noDataDays;
    clone->m_totalDays = m_totalDays;
    clone->m_peakValue = m_peakValue;
    clone->m_idxStart = m_idxStart;
    clone->m_idxEnd = m_idxEnd;
    clone->m_cache.clear();
    clone->m_dayIndex = m_dayIndex;
    clone->m_dayList = m_dayList;
}

bool gSummaryChart::keyPressEvent(QKeyEvent *, gGraph *)
{
    return false;
}

bool gSummaryChart::mouseMoveEvent(QMouseEvent *, gGraph *)
{
    return false;
}

bool gSummaryChart::mousePressEvent(QMouseEvent *, gGraph *)
{
    return false;
}

bool gSummaryChart::mouseReleaseEvent(QMouseEvent *event, gGraph *)
{
    if (!(event->modifiers() & Qt::ShiftModifier))
        return false;
    const double x = event->position().x() - rect().left();
    const QDate date0 = localDate(MinX());
    const int days = columnCount(MinX(), MaxX());
    if (days <= 0)
        return true;
    const double width = double(rect().right() - rect().left() + 1) / days;
    if (width <= 0)
        return true;
    const QDate clicked = date0.addDays(qint64(x / width));
    const auto found = m_dayIndex.constFind(clicked);
    if (found != m_dayIndex.constEnd() && m_dayList.value(found.value()) && graphHooks().openDailyDate)
        graphHooks().openDailyDate(clicked);
    return true;
}

gSummaryChart::Columns gSummaryChart::layoutColumns(gGraph &graph)
{
    Columns columns;
    setMinX(graph.minX());
    setMaxX(graph.maxX());
    columns.date1 = localDate(MinX());
    columns.date2 = localDate(MaxX());
    columns.days = columnCount(MinX(), MaxX());

    m_idxStart = m_dayIndex.value(columns.date1, 0);
    if (m_firstDay.isValid() && m_firstDay > columns.date1)
        columns.leftPad = int(columns.date1.daysTo(m_firstDay));
    const int rightPad = m_lastDay.isValid() && columns.date2 > m_lastDay ? int(m_lastDay.daysTo(columns.date2)) : 0;
    m_idxEnd = m_dayIndex.value(columns.date2, int(m_dayList.size()) - 1);
    // A range that starts after the last day has no column of the day list: without this the
    // first days of the history would be drawn under the range's dates.
    const bool afterLastDay = m_lastDay.isValid() && columns.date1 > m_lastDay;
    columns.drawable = rightPad <= columns.days && !afterLastDay && columns.days > 0;
    return columns;
}

void gSummaryChart::fillSegment(QPainter &painter, const QRectF &segment, const QColor &color, float barW, float x1,
                                QList<QRectF> &outlines)
{
    if (barW <= 3) {
        painter.fillRect(segment, color);
        return;
    }
    if (barW > 8) {
        QLinearGradient gradient(x1, 0, x1 + barW, 0);
        gradient.setColorAt(0, color);
        gradient.setColorAt(1, brightenColor(color, 2.0F));
        painter.fillRect(segment, QBrush(gradient));
    } else {
        painter.fillRect(segment, brightenColor(color, 1.25F));
    }
    outlines.append(segment);
}

void gSummaryChart::drawOutlines(QPainter &painter, const QList<QRectF> &outlines)
{
    painter.setPen(QPen(Qt::black, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRects(outlines.constData(), int(outlines.size()));
}

void gSummaryChart::queueRangeText(gGraph &graph, const QRectF &rect, const QString &text)
{
    graph.renderText(text, short(rect.x()), short(rect.y() - 5 * graph.printScaleY()), 0, Qt::black, graphFont,
                     true);
}

void gSummaryChart::paint(QPainter &painter, gGraph &graph, const QRegion &region)
{
    const QRect bounds = region.boundingRect();
    const QRectF frame(bounds.left(), bounds.top() + 0.001, bounds.right() - bounds.left() + 1,
                       bounds.bottom() - bounds.top() + 1);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
    const QRectF layout = frame.translated(0, 1);

    const Columns columns = layoutColumns(graph);
    if (!columns.drawable)
        return;

    const QPointF mouse = graph.graphView() ? QPointF(graph.graphView()->lastMousePos()) : QPointF(-1, -1);
    m_noDataDays = 0;
    m_totalDays = 0;
    if (m_dayList.isEmpty() || m_dayIndex.isEmpty())
        return;

    const float barW = float(layout.width() / columns.days);
    QList<QRectF> outlines;
    outlines.reserve(std::max(0, (m_idxEnd - m_idxStart) * m_slicesPerDay));
    preCalc();
    const double rightLimit = layout.left() + layout.width() + 1;
    const double start = layout.left() + columns.leftPad * double(barW);

    m_peakValue = 0;
    double x = start;
    for (int i = m_idxStart; i <= m_idxEnd; ++i) {
        x += barW;
        if (x > rightLimit)
            break;
        Day *day = m_dayList.at(i);
        if (!day)
            continue;
        day->openSummary();
        if (!m_cache.contains(i))
            populate(day, i);
        const auto entry = m_cache.constFind(i);
        if (entry == m_cache.constEnd())
            continue;
        float total = 0;
        for (const SummaryChartSlice &slice : entry.value())
            total += slice.height;
        m_peakValue = std::max(m_peakValue, total);
    }

    setMinY(0);
    setMaxY(std::ceil(m_peakValue));
    float yMin = 0;
    float yMax = 0;
    graph.roundY(yMin, yMax);
    const double yScale = yMax > yMin ? layout.height() / double(yMax - yMin) : 0;

    bool hovered = false;
    QRectF hoverColumn;
    int hoverIndex = -1;
    double x1 = start;
    for (int i = m_idxStart; i <= m_idxEnd; ++i, x1 += barW) {
        const double x2 = x1 + barW;
        if (x2 > rightLimit)
            break;
        ++m_totalDays;
        Day *day = m_dayList.at(i);
        if (!day) {
            ++m_noDataDays;
            continue;
        }
        day->openSummary();
        const QRectF column(x1, layout.top(), barW, layout.height());
        if (column.contains(mouse)) {
            hovered = true;
            hoverColumn = column;
            hoverIndex = i;
        }
        auto entry = m_cache.find(i);
        if (entry == m_cache.end()) {
            populate(day, i);
            entry = m_cache.find(i);
            if (entry == m_cache.end())
                continue;
        }
        customCalc(day, entry.value());

        double y0 = 0;
        for (const SummaryChartSlice &slice : std::as_const(entry.value())) {
            const QRectF segment = QRectF(x1, layout.bottom() - (y0 - yMin) * yScale, barW, -(slice.height * yScale))
                                       .normalized()
                                       .intersected(layout);
            const bool underMouse = hoverIndex == i && segment.contains(mouse);
            fillSegment(painter, segment, underMouse ? QColor(Qt::yellow) : slice.color, barW, float(x1), outlines);
            y0 += slice.height;
        }
    }

    drawOutlines(painter, outlines);

    if (hovered) {
        painter.fillRect(hoverColumn, QColor(255, 0, 0, 64));
        const QDate date = m_firstDay.addDays(hoverIndex);
        const QString text = QLocale::system().toString(date, QLocale::ShortFormat) + QLatin1Char(' ')
                             + tooltipData(m_dayList.at(hoverIndex), hoverIndex);
        graph.ToolTip(text, int(mouse.x()) + 20, int(mouse.y()), 4);
    }

    try {
        afterDraw(painter, graph, layout);
    } catch (...) {
        qDebug() << "Bad median call in" << m_label;
    }

    // Judged by the painted days, not by all days cached so far: the same answer the page gets
    // for the same range, whatever was painted before.
    updateEmptyState(graph, hasDataAt(m_idxStart, m_idxEnd));
}

bool gSummaryChart::hasDataBetween(const QDate &first, const QDate &last)
{
    if (m_dayList.isEmpty() || !first.isValid() || !last.isValid() || last < m_firstDay || first > m_lastDay)
        return false;
    const int from = first < m_firstDay ? 0 : m_dayIndex.value(first, 0);
    const int to = last > m_lastDay ? int(m_dayList.size()) - 1 : m_dayIndex.value(last, int(m_dayList.size()) - 1);
    return hasDataAt(from, to);
}

bool gSummaryChart::hasDataAt(int from, int to)
{
    from = std::max(from, 0);
    to = std::min(to, int(m_dayList.size()) - 1);
    for (int i = from; i <= to; ++i) {
        if (m_cache.contains(i))
            return true;
        Day *day = m_dayList.at(i);
        if (!day)
            continue;
        day->openSummary();
        populate(day, i);
        if (m_cache.contains(i))
            return true;
    }
    return false;
}

void gSummaryChart::updateEmptyState(gGraph &graph, bool found)
{
    if (!found) {
        m_empty = true;
        m_firstDraw = true;
        if (graph.graphView())
            graph.graphView()->updateScale();
        emit summaryChartEmpty(this, MinX(), MaxX(), true);
    } else if (m_firstDraw) {
        m_firstDraw = false;
        emit summaryChartEmpty(this, MinX(), MaxX(), false);
    }
}
