#include "DormLib/schema/channel.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/model/day.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include <QObject>

namespace schema {

ChannelCalc::ChannelCalc(ChannelID code, ChannelCalcType type, const QColor &color, bool enabled)
    : code(code)
    , type(type)
    , color(color)
    , enabled(enabled)
{
}

QString ChannelCalc::label() const
{
    const QString &chanLabel = channelList[code].label();
    switch (type) {
    case CalcZero:
        return QObject::tr("Zero");
    case CalcMin:
        return QStringLiteral("%1 %2").arg(txtMin, chanLabel);
    case CalcMiddle:
        return calcMiddleLabel(code);
    case CalcPercentile:
        return calcPercentileLabel(code);
    case CalcMax:
        return calcMaxLabel(code);
    case CalcUpperThreshold:
        if (code == ch::Leak)
            return QObject::tr("Leak Redline Threshold");
        return QStringLiteral("%1 %2").arg(chanLabel, QObject::tr("Upper Threshold"));
    case CalcLowerThreshold:
        return QStringLiteral("%1 %2").arg(chanLabel, QObject::tr("Lower Threshold"));
    }
    return QString();
}

Channel::Channel() = default;

Channel::Channel(ChannelID id, ChanType type, MachineType machtype, ScopeType scope, const QString &code,
                 const QString &fullname, const QString &description, const QString &label, const QString &unit,
                 DataType datatype, const QColor &color, ChannelID link)
    : m_id(id)
    , m_type(type)
    , m_machtype(machtype)
    , m_scope(scope)
    , m_code(code)
    , m_fullname(fullname)
    , m_description(description)
    , m_label(label)
    , m_unit(unit)
    , m_defaultFullname(fullname)
    , m_defaultLabel(label)
    , m_defaultDescription(description)
    , m_datatype(datatype)
    , m_defaultColor(color)
    , m_link(link)
    , m_upperThresholdColor(Qt::red)
    , m_lowerThresholdColor(Qt::green)
{
    if (type != WAVEFORM)
        return;

    // The statistic lines take hues spread evenly around the channel's own; a grey or washed-out
    // colour has no hue to start from, so a strong red stands in for it.
    int h = 0;
    int s = 0;
    int v = 0;
    int a = 0;
    color.getHsv(&h, &s, &v, &a);
    if (h < 0 || s < 40) {
        h = 0;
        s = 200;
        if (v <= 160)
            v = 160;
    }
    auto shifted = [&](int by) { return QColor::fromHsv((h + by) % 360, s, v, a); };

    m_calc[CalcZero] = ChannelCalc(id, CalcZero, QColor(Qt::red), false);
    m_calc[CalcMin] = ChannelCalc(id, CalcMin, shifted(288), false);
    m_calc[CalcMiddle] = ChannelCalc(id, CalcMiddle, shifted(72), false);
    m_calc[CalcPercentile] = ChannelCalc(id, CalcPercentile, shifted(144), false);
    m_calc[CalcMax] = ChannelCalc(id, CalcMax, shifted(216), false);
    m_calc[CalcUpperThreshold] = ChannelCalc(id, CalcUpperThreshold, QColor(Qt::red), false);
    m_calc[CalcLowerThreshold] = ChannelCalc(id, CalcLowerThreshold, QColor(Qt::blue), false);
}

bool Channel::isNull() const
{
    return this == &emptyChannel;
}

} // namespace schema
