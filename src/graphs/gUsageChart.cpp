#include "graphs/gUsageChart.h"

#include "DormLib/model/day.h"
#include "DormLib/schema/schema.h"

namespace {

const QColor kUsageColor(64, 128, 255);
const QColor kLowUsageColor(255, 64, 64);
const QColor kOximetryColor(128, 255, 196);
const QColor kSummaryOnlyColor(128, 128, 128);

} // namespace

gUsageChart::gUsageChart() : gSummaryChart(QStringLiteral("Usage"), MT_CPAP)
{
    addSlice(NoChannel, SummaryType::Hours, kUsageColor);
}

gUsageChart::~gUsageChart() = default;

void gUsageChart::populate(Day *day, int index)
{
    const float hours = day->hours(m_machineType);
    QColor color = m_calcItems.first().color;
    if (hours < summarySettings::complianceHours())
        color = kLowUsageColor;
    else if (day->machine(MT_OXIMETER))
        color = kOximetryColor;
    else if (day->summaryOnly())
        color = kSummaryOnlyColor;
    addSingleSlice(index, hours, QObject::tr("Hours"), color);
}

void gUsageChart::preCalc()
{
    m_midcalc = qint16(summarySettings::calcMiddle());
    m_complianceHours = summarySettings::complianceHours();
    m_lowUsageDays = 0;
    m_calcItems.first().reset(m_idxEnd - m_idxStart, m_midcalc);
}

void gUsageChart::customCalc(Day *, QList<SummaryChartSlice> &slices)
{
    if (slices.isEmpty()) {
        ++m_lowUsageDays;
        return;
    }
    const float hours = slices.first().value;
    if (m_complianceHours > hours)
        ++m_lowUsageDays;
    // Each night weighs the same: the weighted average is the plain one.
    m_calcItems.first().take(hours, 1);
}

void gUsageChart::afterDraw(QPainter &, gGraph &graph, QRectF rect)
{
    if (m_totalDays == m_noDataDays || m_totalDays < 2)
        return;
    const int nonCompliant = m_noDataDays + m_lowUsageDays;
    SummaryCalcItem &item = m_calcItems.first();
    const float middle = item.middle(summarySettings::calcMiddle());
    const float compliance = 100.0F - (float(nonCompliant) / float(m_totalDays)) * 100.0F;
    const QString text =
        QObject::tr("%1 low usage, %2 no usage, out of %3 days (%4% compliant.) Length: %5 / %6 / %7")
            .arg(m_lowUsageDays)
            .arg(m_noDataDays)
            .arg(m_totalDays)
            .arg(compliance, 0, 'f', 1)
            .arg(formatHours(item.min), formatHours(middle), formatHours(item.max));
    queueRangeText(graph, rect, text);
}

QString gUsageChart::tooltipData(Day *day, int)
{
    return QObject::tr("\nLength: %1").arg(formatHours(day->hours(m_machineType)));
}

Layer *gUsageChart::Clone()
{
    auto *clone = new gUsageChart();
    copyStateTo(clone);
    clone->m_lowUsageDays = m_lowUsageDays;
    clone->m_complianceHours = m_complianceHours;
    return clone;
}
