#include "graphs/gSessionTimesChart.h"

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"

#include "DormLib/model/day.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/schema.h"

#include <QDateTime>
#include <QLocale>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace {

const QColor kSessionColor(64, 128, 255);
const QColor kOximetryDayColor(128, 255, 196);
constexpr double kMsPerHour = 3600000.0;

// Whole seconds from the split instant to ms, in hours.
float hoursAfter(qint64 split, qint64 ms)
{
    return float(double((ms - split) / 1000) / 3600.0);
}

QString clockTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).time().toString(QStringLiteral("hh:mm:ss"));
}

} // namespace

gSessionTimesChart::gSessionTimesChart() : gSummaryChart(QStringLiteral("SessionTimes"), MT_CPAP)
{
    // 0: every bar's length, 1: bars per day, 2: the longest bar of each day.
    for (int i = 0; i < 3; ++i)
        addSlice(NoChannel, SummaryType::Sessions, kSessionColor);
}

gSessionTimesChart::~gSessionTimesChart() = default;

void gSessionTimesChart::SetDay(Day *day)
{
    gSummaryChart::SetDay(day);
    m_splitTime = summarySettings::daySplitTime();
    setMinY(0);
    setMaxY(28);
}

Layer *gSessionTimesChart::Clone()
{
    auto *clone = new gSessionTimesChart();
    copyStateTo(clone);
    clone->m_splitTime = m_splitTime;
    return clone;
}

void gSessionTimesChart::buildDay(Day *day, int index)
{
    day->openSummary();
    const QDate date = m_firstDay.addDays(index);
    const qint64 split = QDateTime(date, m_splitTime).toMSecsSinceEpoch();
    QList<SummaryChartSlice> &slices = m_cache[index];
    const QColor dayColor = day->machine(MT_OXIMETER) ? kOximetryDayColor : kSessionColor;
    const QString dateText = QLocale::system().toString(date, QLocale::ShortFormat);

    for (Session *session : day->sessions()) {
        if (!session->enabled(false) || session->type() != m_machineType)
            continue;
        SummaryChartSlice bar;
        bar.calc = &m_calcItems[0];
        if (!session->slices().isEmpty()) {
            for (const SessionSlice &slice : session->slices()) {
                const bool maskOn = slice.status == SessionSlice::MaskOn;
                bar.value = hoursAfter(split, slice.start);
                bar.height = float(double(slice.end - slice.start) / kMsPerHour);
                bar.color = maskOn ? dayColor : QColor(Qt::black);
                bar.name = QObject::tr("%1\nLength: %3\nStart: %2\n")
                               .arg(dateText, clockTime(slice.start),
                                    formatTime(double(slice.end - slice.start) / 1000.0))
                           + (maskOn ? QObject::tr("Mask On") : QObject::tr("Mask Off"));
                slices.append(bar);
            }
        } else {
            const qint64 first = session->first();
            bar.value = hoursAfter(split, first);
            bar.height = float(double(session->last() - first) / kMsPerHour);
            bar.color = dayColor;
            bar.name = QObject::tr("%1\nLength: %3\nStart: %2")
                           .arg(dateText, clockTime(first), formatHours(bar.height));
            slices.append(bar);
        }
    }
}

void gSessionTimesChart::paint(QPainter &painter, gGraph &graph, const QRegion &region)
{
    const QRect bounds = region.boundingRect();
    const QRectF r(bounds.left(), bounds.top(), bounds.right() - bounds.left() + 1, bounds.bottom() - bounds.top() + 1);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r);

    const Columns columns = layoutColumns(graph);
    if (!columns.drawable || m_dayList.isEmpty())
        return;

    const float w = float(r.width() / columns.days);
    const double rightLimit = r.left() + r.width() + 1;
    const double start = r.left() + columns.leftPad * double(w);

    m_peakValue = 0;
    m_minValue = 999;
    double x = start;
    for (int i = m_idxStart; i <= m_idxEnd && x + w <= rightLimit; ++i, x += w) {
        Day *day = m_dayList.at(i);
        if (day && !m_cache.contains(i))
            buildDay(day, i);
        const auto entry = m_cache.constFind(i);
        if (entry == m_cache.constEnd())
            continue;
        for (const SummaryChartSlice &slice : entry.value()) {
            m_minValue = std::min(m_minValue, slice.value);
            m_peakValue = std::max(m_peakValue, slice.value + slice.height);
        }
    }

    setMinY(m_minValue < 999 ? std::floor(m_minValue) : 0);
    setMaxY(std::ceil(m_peakValue));
    float yMin = 0;
    float yMax = 0;
    graph.roundY(yMin, yMax);
    preCalc();
    const double scale = yMax > yMin ? r.height() / double(yMax - yMin) : 0;

    const QPointF mouse = graph.graphView() ? QPointF(graph.graphView()->lastMousePos()) : QPointF(-1, -1);
    QList<QRectF> outlines;
    outlines.reserve(std::max(0, (m_idxEnd - m_idxStart + 1) * m_slicesPerDay));
    m_totalDays = 0;
    m_noDataDays = 0;
    x = start;
    for (int i = m_idxStart; i <= m_idxEnd && x + w <= rightLimit; ++i, x += w) {
        ++m_totalDays;
        Day *day = m_dayList.at(i);
        if (!day) {
            ++m_noDataDays;
            continue;
        }
        const QRectF column(x, r.top(), w, r.height());
        if (column.contains(mouse))
            painter.fillRect(column, QColor(255, 0, 0, 64));
        auto entry = m_cache.find(i);
        if (entry == m_cache.end())
            continue;
        customCalc(day, entry.value());
        for (const SummaryChartSlice &slice : std::as_const(entry.value())) {
            const QRectF bar = QRectF(x, r.bottom() - (slice.value - yMin) * scale - slice.height * scale, w,
                                      slice.height * scale)
                                   .intersected(r);
            QColor color = slice.color;
            if (bar.contains(mouse)) {
                color = Qt::yellow;
                graph.ToolTip(slice.name, int(mouse.x()) + 20, int(mouse.y()), 4);
            }
            fillSegment(painter, bar, color, w, float(x), outlines);
        }
    }

    drawOutlines(painter, outlines);
    afterDraw(painter, graph, r);
}

void gSessionTimesChart::preCalc()
{
    m_midcalc = qint16(summarySettings::calcMiddle());
    for (SummaryCalcItem &item : m_calcItems)
        item.reset(m_idxEnd - m_idxStart, m_midcalc);
}

void gSessionTimesChart::customCalc(Day *, QList<SummaryChartSlice> &slices)
{
    m_calcItems[1].take(float(slices.size()), 1);
    float longest = 0;
    for (const SummaryChartSlice &slice : std::as_const(slices)) {
        m_calcItems[0].take(slice.height, slice.height);
        longest = std::max(longest, slice.height);
    }
    m_calcItems[2].take(longest, longest);
}

void gSessionTimesChart::afterDraw(QPainter &, gGraph &graph, QRectF rect)
{
    if (m_totalDays == m_noDataDays)
        return;
    SummaryCalcItem &lengths = m_calcItems[0];
    SummaryCalcItem &counts = m_calcItems[1];
    SummaryCalcItem &longest = m_calcItems[2];
    const int calculation = summarySettings::calcMiddle();
    // The median of a range without bars is 0 for all three.
    const bool middles = calculation != 0 || !lengths.medianData.isEmpty();
    const float m0 = middles ? lengths.middle(calculation) : 0;
    const float m1 = middles ? counts.middle(calculation) : 0;
    const float m2 = middles ? longest.middle(calculation) : 0;
    // A range without bars has no session lengths: they read 0 rather than the accumulators' marks.
    const float lengthMin = lengths.count > 0 ? lengths.min : 0;
    const float lengthMax = lengths.count > 0 ? lengths.max : 0;
    const QString text =
        QObject::tr("Sessions: %1 / %2 / %3 Length: %4 / %5 / %6 Longest: %7 / %8 / %9")
            .arg(QString::number(counts.min, 'f', 2), QString::number(m1, 'f', 2), QString::number(counts.max, 'f', 2),
                 formatHours(lengthMin), formatHours(m0), formatHours(lengthMax), formatHours(longest.min),
                 formatHours(m2), formatHours(longest.max));
    queueRangeText(graph, rect, text);
}
