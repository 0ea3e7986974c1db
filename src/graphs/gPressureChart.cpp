#include "graphs/gPressureChart.h"

#include "graphs/gGraph.h"
#include "graphs/graphGlobals.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/model/day.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include <QDebug>
#include <QStringList>

#include <limits>

namespace {

QString fixed1(double value)
{
    return QString::number(value, 'f', 1);
}

} // namespace

gPressureChart::gPressureChart() : gSummaryChart(QStringLiteral("Pressure"), MT_CPAP)
{
    const SummaryType max = SummaryType::SettingMax;
    const SummaryType mid = SummaryType::Middle;
    const SummaryType pct = SummaryType::ChosenPercentile;
    const QList<QPair<ChannelID, SummaryType>> items{
        {ch::Pressure, max},    {ch::Pressure, mid},    {ch::Pressure, pct},
        {ch::PressureMin, SummaryType::SettingMin},     {ch::PressureMax, max},
        {ch::EPAP, max},        {ch::IPAP, max},        {ch::EPAPLo, max},
        {ch::IPAPHi, max},      {ch::EPAP, mid},        {ch::EPAP, pct},
        {ch::IPAP, mid},        {ch::IPAP, pct},        {ch::PressureSet, mid},
        {ch::PressureSet, pct}, {ch::EPAPSet, mid},     {ch::EPAPSet, pct},
        {ch::IPAPSet, mid},     {ch::IPAPSet, pct},
        // The end-expiratory pressures of mode 9 get items of their own like every other pair.
        {ch::EEPAPLo, max},     {ch::EEPAP, mid},       {ch::EEPAP, pct}};
    for (const auto &item : items)
        addDefaultSlice(item.first, item.second);
}

gPressureChart::~gPressureChart() = default;

int gPressureChart::addDefaultSlice(ChannelID code, SummaryType type)
{
    QColor color = schema::channel[code].defaultColor();
    if (type == SummaryType::ChosenPercentile)
        color = brightenColor(color, 1.33F);
    const int index = addSlice(code, type, color);
    m_sliceIndex[code][type] = index;
    return index;
}

SummaryCalcItem *gPressureChart::calcItem(ChannelID code, SummaryType type)
{
    const auto channel = m_sliceIndex.constFind(code);
    if (channel == m_sliceIndex.constEnd())
        return nullptr;
    const auto index = channel->constFind(type);
    return index == channel->constEnd() ? nullptr : &m_calcItems[index.value()];
}

float gPressureChart::MaxY()
{
    return Layer::MaxY() + 1;
}

void gPressureChart::populate(Day *day, int index)
{
    const int mode = day->cpapMode();
    m_day = day;
    m_daySlices = &m_cache[index];
    m_pending.clear();
    const bool full = !day->summaryOnly();
    const SummaryType max = SummaryType::SettingMax;
    const SummaryType mid = SummaryType::Middle;
    const SummaryType pct = SummaryType::ChosenPercentile;
    const auto middleAndPercentile = [this, full, mid, pct](ChannelID code) {
        if (full) {
            addValue(code, mid);
            addValue(code, pct);
        }
    };

    switch (mode) {
    case 1: addValue(ch::Pressure, max); break;
    case 2:
        addValue(ch::PressureMin, SummaryType::SettingMin);
        middleAndPercentile(day->channelHasData(ch::PressureSet) ? ch::PressureSet : ch::Pressure);
        addValue(ch::PressureMax, max);
        break;
    case 3:
        addValue(ch::EPAP, max);
        addValue(ch::IPAP, max);
        break;
    case 4:
        addValue(ch::EPAPLo, max);
        middleAndPercentile(ch::EPAP);
        middleAndPercentile(ch::IPAP);
        addPeak(QString());
        break;
    case 5:
    case 7:
        addValue(ch::EPAPLo, max);
        middleAndPercentile(day->channelHasData(ch::EPAPSet) ? ch::EPAPSet : ch::EPAP);
        middleAndPercentile(day->channelHasData(ch::IPAPSet) ? ch::IPAPSet : ch::IPAP);
        addPeak(QString());
        break;
    case 6:
        addValue(ch::EPAP, max);
        middleAndPercentile(ch::IPAP);
        addPeak(QString());
        break;
    case 8:
        addValue(day->settingExists(ch::EPAPHi) ? ch::EPAPLo : ch::EPAP, max);
        middleAndPercentile(ch::Pressure);
        addPeak(QObject::tr("Peak Pressure"));
        break;
    case 9:
        addValue(ch::EEPAPLo, max);
        middleAndPercentile(ch::EEPAP);
        middleAndPercentile(ch::IPAP);
        addPeak(QString());
        break;
    default: break;
    }
    commitValues();
}

void gPressureChart::addValue(ChannelID code, SummaryType type)
{
    float value = 0;
    QString label;
    switch (type) {
    case SummaryType::ChosenPercentile:
        value = m_day->calcPercentile(code);
        label = calcPercentileLabel(code);
        break;
    case SummaryType::Middle:
        value = m_day->calcMiddle(code);
        label = calcMiddleLabel(code);
        break;
    case SummaryType::SettingMin:
        value = m_day->settingsMin(code);
        label = schema::channel[code].label();
        break;
    case SummaryType::SettingMax:
        value = m_day->settingsMax(code);
        label = schema::channel[code].label();
        break;
    default: qWarning() << "Unsupported summary type in gPressureChart"; break;
    }
    SummaryChartSlice slice;
    slice.calc = calcItem(code, type);
    if (!slice.calc) {
        qWarning() << "gPressureChart::addValue: no slice for channel" << code << "type" << int(type);
        return;
    }
    slice.value = value;
    slice.name = label;
    slice.color = slice.calc->color;
    m_pending.insert(value, slice);
}

void gPressureChart::addPeak(QString label)
{
    if (label.isEmpty())
        label = schema::channel[ch::IPAPHi].label();
    float value = m_day->Max(ch::Pressure);
    if (value <= 0)
        value = m_day->Max(ch::IPAP);
    if (value <= 0) {
        addValue(ch::IPAPHi, SummaryType::SettingMax);
        return;
    }
    // The peak counts towards the IPAP figures, in the colour of the highest IPAP setting.
    SummaryChartSlice slice;
    slice.calc = calcItem(ch::IPAP, SummaryType::SettingMax);
    slice.value = value;
    slice.name = label;
    slice.color = calcItem(ch::IPAPHi, SummaryType::SettingMax)->color;
    m_pending.insert(value, slice);
}

void gPressureChart::commitValues()
{
    float previous = 0;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        // A setting no session holds comes back as the largest or lowest float.
        if (it.key() <= 0 || it.key() >= std::numeric_limits<float>::max())
            continue;
        SummaryChartSlice slice = it.value();
        slice.height = it.key() - previous;
        m_daySlices->append(slice);
        previous = it.key();
    }
    m_pending.clear();
}

void gPressureChart::customCalc(Day *day, QList<SummaryChartSlice> &slices)
{
    const float hours = day->hours(m_machineType);
    for (const SummaryChartSlice &slice : std::as_const(slices))
        slice.calc->take(slice.value, hours);
}

bool gPressureChart::counted(ChannelID code, SummaryType type)
{
    const SummaryCalcItem *item = calcItem(code, type);
    return item && item->count > 0;
}

QString gPressureChart::legendPart(const QString &name, ChannelID code)
{
    SummaryCalcItem *item = calcItem(code, SummaryType::SettingMax);
    return QStringLiteral("%1 %2/%3/%4").arg(name, fixed1(item->min), fixed1(item->mid()), fixed1(item->max));
}

void gPressureChart::afterDraw(QPainter &, gGraph &graph, QRectF rect)
{
    const SummaryType max = SummaryType::SettingMax;
    QStringList parts;
    if (counted(ch::Pressure, max))
        parts << legendPart(txtModeCPAP, ch::Pressure);
    if (counted(ch::PressureMin, SummaryType::SettingMin)) {
        const ChannelID p = counted(ch::PressureSet, SummaryType::Middle) ? ch::PressureSet : ch::Pressure;
        parts << QStringLiteral("%1 %2/%3/%4/%5")
                     .arg(txtModeAPAP, fixed1(calcItem(ch::PressureMin, SummaryType::SettingMin)->min),
                          fixed1(calcItem(p, SummaryType::Middle)->mid()),
                          fixed1(calcItem(p, SummaryType::ChosenPercentile)->mid()),
                          fixed1(calcItem(ch::PressureMax, max)->max));
    }
    if (counted(ch::EPAP, max))
        parts << legendPart(txtEPAP, ch::EPAP);
    if (counted(ch::IPAP, max))
        parts << legendPart(txtIPAP, ch::IPAP);
    if (counted(ch::EPAPLo, max))
        parts << legendPart(txtMinEPAP, ch::EPAPLo);
    if (counted(ch::IPAPHi, max))
        parts << legendPart(txtMaxIPAP, ch::IPAPHi);
    if (!parts.isEmpty())
        queueRangeText(graph, rect, parts.join(QLatin1Char(' ')));
}

QString gPressureChart::tooltipData(Day *day, int index)
{
    return day->cpapModeText() + QLatin1Char('\n') + day->getPressureSettings()
           + gSummaryChart::tooltipData(day, index);
}

Layer *gPressureChart::Clone()
{
    auto *clone = new gPressureChart();
    copyStateTo(clone);
    return clone;
}
