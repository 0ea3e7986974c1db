#include "graphs/gAHIChart.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/model/day.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include <QStringList>

#include <algorithm>

namespace {

QString indexEntry(const QString &name, float min, float middle, float max)
{
    return QStringLiteral("%1 %2 / %3 / %4")
        .arg(name, QString::number(min, 'f', 2), QString::number(middle, 'f', 2), QString::number(max, 'f', 2));
}

} // namespace

gAHIChart::gAHIChart() : gSummaryChart(QStringLiteral("AHIChart"), MT_CPAP)
{
    for (ChannelID code : std::as_const(ahiChannels))
        addDefaultSlice(code, SummaryType::PerHour);
    if (summarySettings::calculateRDI())
        addDefaultSlice(ch::RERA, SummaryType::PerHour);
}

gAHIChart::~gAHIChart() = default;

QString gAHIChart::indexWord()
{
    return summarySettings::calculateRDI() ? txtRDI : txtAHI;
}

void gAHIChart::populate(Day *day, int index)
{
    QList<SummaryChartSlice> &slices = m_cache[index];
    const float hours = day->hours(m_machineType);
    if (hours <= 0)
        return;
    for (SummaryCalcItem &item : m_calcItems) {
        if (!day->hasData(item.code, SummaryType::Count))
            continue;
        SummaryChartSlice slice;
        slice.calc = &item;
        slice.value = day->count(item.code);
        slice.height = slice.value / hours;
        slice.name = schema::channel[item.code].label();
        slice.color = item.color;
        slices.append(slice);
    }
}

void gAHIChart::preCalc()
{
    gSummaryChart::preCalc();
    m_eventSum = 0;
    m_indexSum = 0;
    m_hoursSum = 0;
    m_dayCount = 0;
    m_maxIndex = -99999;
    m_minIndex = 99999;
    m_indexList.clear();
    m_indexList.reserve(std::max(0, m_idxEnd - m_idxStart));
}

void gAHIChart::customCalc(Day *day, QList<SummaryChartSlice> &slices)
{
    if (slices.isEmpty())
        return;
    const float hours = day->hours(m_machineType);
    float total = 0;
    for (const SummaryChartSlice &slice : std::as_const(slices)) {
        const float events = slice.value;
        const float perHour = events / hours;
        SummaryCalcItem *item = slice.calc;
        switch (m_midcalc) {
        case 2:
            item->sum += perHour;
            item->count += 1;
            break;
        case 1:
            item->wavgSum += events;
            item->wavgDivisor += hours;
            break;
        case 0: item->medianData.append(perHour); break;
        default: break;
        }
        item->min = std::min(perHour, item->min);
        item->max = std::max(item->max, perHour);
        total += events;
    }
    const float dayIndex = total / hours;
    m_minIndex = std::min(dayIndex, m_minIndex);
    m_maxIndex = std::max(m_maxIndex, dayIndex);
    m_indexList.append(dayIndex);
    m_eventSum += total;
    m_indexSum += dayIndex;
    m_hoursSum += hours;
    m_dayCount += 1;
}

void gAHIChart::afterDraw(QPainter &, gGraph &graph, QRectF rect)
{
    if (m_totalDays == m_noDataDays)
        return;

    QStringList entries;
    bool known = false;
    float rangeIndex = 0;
    if (m_midcalc == 0 && !m_indexList.isEmpty()) {
        rangeIndex = median(m_indexList.begin(), m_indexList.end());
        known = true;
    } else if (m_midcalc == 1 && m_hoursSum > 0) {
        rangeIndex = float(m_eventSum / m_hoursSum);
        known = true;
    } else if (m_midcalc == 2 && m_dayCount > 0) {
        rangeIndex = float(m_indexSum / m_dayCount);
        known = true;
    }
    if (known)
        entries << indexEntry(indexWord(), m_minIndex, rangeIndex, m_maxIndex);

    for (int i = int(m_calcItems.size()) - 1; i >= 0; --i) {
        SummaryCalcItem &item = m_calcItems[i];
        // Only what this chart accumulated for the middle calculation is there to read.
        const bool taken = (m_midcalc == 0 && !item.medianData.isEmpty()) || (m_midcalc == 1 && item.wavgDivisor > 0)
                           || (m_midcalc == 2 && item.count > 0);
        if (!taken)
            continue;
        entries << indexEntry(schema::channel[item.code].label(), item.min, item.middle(m_midcalc), item.max);
    }
    if (!entries.isEmpty())
        queueRangeText(graph, rect, entries.join(QStringLiteral(", ")));
}

QString gAHIChart::tooltipData(Day *day, int index)
{
    const float hours = day->hours(m_machineType);
    if (hours <= 0)
        return QString();
    const QList<SummaryChartSlice> &slices = m_cache[index];
    float total = 0;
    QString lines;
    for (auto it = slices.crbegin(); it != slices.crend(); ++it) {
        total += it->value;
        lines += QStringLiteral("\n%1: %2").arg(it->name, QString::number(it->value / hours, 'f', 2));
    }
    return QStringLiteral("\n%1: %2").arg(indexWord(), QString::number(total / hours, 'f', 2)) + lines;
}

Layer *gAHIChart::Clone()
{
    auto *clone = new gAHIChart();
    copyStateTo(clone);
    return clone;
}
