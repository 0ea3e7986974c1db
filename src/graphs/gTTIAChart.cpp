#include "graphs/gTTIAChart.h"

#include "DormLib/model/day.h"
#include "DormLib/schema/schema.h"

namespace {

const QColor kTTIAColor(255, 147, 150);
// The composite id of every apnea and hypopnea channel.
constexpr ChannelID kAllApneaEvents = 0xffff;

} // namespace

gTTIAChart::gTTIAChart() : gSummaryChart(QStringLiteral("TTIA"), MT_CPAP)
{
    addSlice(NoChannel, SummaryType::Count, kTTIAColor);
}

gTTIAChart::~gTTIAChart() = default;

void gTTIAChart::populate(Day *day, int index)
{
    const float seconds = day->sum(kAllApneaEvents);
    // A summary gives no event lengths, nor do devices that only flag an event: the time is
    // unknown. A recorded night without events spent none.
    const bool known = !day->summaryOnly() && (seconds > 0 || day->count(kAllApneaEvents) == 0);
    addSingleSlice(index, seconds / 60.0F,
                   QObject::tr("\nTTIA: %1").arg(known ? formatTime(seconds) : QStringLiteral("-")), kTTIAColor);
    m_cache[index].last().held = known;
}

void gTTIAChart::customCalc(Day *, QList<SummaryChartSlice> &slices)
{
    if (slices.isEmpty() || !slices.first().held)
        return;
    // Each night weighs by its own time in apnea.
    const float minutes = slices.first().value;
    m_calcItems.first().take(minutes, minutes);
}

void gTTIAChart::afterDraw(QPainter &, gGraph &graph, QRectF rect)
{
    if (m_totalDays == m_noDataDays)
        return;
    SummaryCalcItem &item = m_calcItems.first();
    if (item.count == 0) {
        queueRangeText(graph, rect, QObject::tr("TTIA:") + QStringLiteral(" -"));
        return;
    }
    const float middle = item.middle(m_midcalc);
    const QString text = QStringLiteral("%1 %2 / %3 / %4")
                             .arg(QObject::tr("TTIA:"), formatMinutes(item.min), formatMinutes(middle),
                                  formatMinutes(item.max));
    queueRangeText(graph, rect, text);
}

QString gTTIAChart::tooltipData(Day *, int index)
{
    const QList<SummaryChartSlice> &slices = m_cache[index];
    return slices.isEmpty() ? QString() : slices.first().name;
}

Layer *gTTIAChart::Clone()
{
    auto *clone = new gTTIAChart();
    copyStateTo(clone);
    return clone;
}
