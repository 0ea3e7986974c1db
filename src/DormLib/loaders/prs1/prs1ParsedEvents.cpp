#include "DormLib/loaders/prs1/prs1ParsedEvents.h"

#include <QCoreApplication>

#include <iterator>

QString PRS1SettingValueText(PRS1ParsedSettingType setting, int value)
{
    static const char *const flexModes[] = {
        QT_TRANSLATE_NOOP("PRS1", "None"),      QT_TRANSLATE_NOOP("PRS1", "C-Flex"),
        QT_TRANSLATE_NOOP("PRS1", "C-Flex+"),   QT_TRANSLATE_NOOP("PRS1", "A-Flex"),
        QT_TRANSLATE_NOOP("PRS1", "Rise Time"), QT_TRANSLATE_NOOP("PRS1", "Bi-Flex"),
        QT_TRANSLATE_NOOP("PRS1", "P-Flex"),    QT_TRANSLATE_NOOP("PRS1", "Flex"),
    };
    static const char *const backupModes[] = {
        QT_TRANSLATE_NOOP("PRS1", "Off"),
        QT_TRANSLATE_NOOP("PRS1", "Auto"),
        QT_TRANSLATE_NOOP("PRS1", "Fixed"),
    };
    static const char *const humidStatus[] = {
        QT_TRANSLATE_NOOP("PRS1", "Disconnected"),
        QT_TRANSLATE_NOOP("PRS1", "Connected"),
    };
    static const char *const humidModes[] = {
        QT_TRANSLATE_NOOP("PRS1", "Fixed (Classic)"), QT_TRANSLATE_NOOP("PRS1", "Adaptive (System One)"),
        QT_TRANSLATE_NOOP("PRS1", "Heated Tube"),     QT_TRANSLATE_NOOP("PRS1", "Passover"),
        QT_TRANSLATE_NOOP("PRS1", "Error"),
    };
    auto pick = [value](const char *const *texts, int count) {
        return value >= 0 && value < count ? QCoreApplication::translate("PRS1", texts[value]) : QString();
    };
    switch (setting) {
    case PRS1_SETTING_FLEX_MODE:
        return pick(flexModes, int(std::size(flexModes)));
    case PRS1_SETTING_BACKUP_BREATH_MODE:
        return pick(backupModes, int(std::size(backupModes)));
    case PRS1_SETTING_HUMID_STATUS:
        return pick(humidStatus, int(std::size(humidStatus)));
    case PRS1_SETTING_HUMID_MODE:
        return pick(humidModes, int(std::size(humidModes)));
    default:
        return QString();
    }
}

PRS1ParsedEvent::PRS1ParsedEvent(PRS1ParsedEventType type, int start) : m_type(type), m_start(start) { }

PRS1ParsedEvent::~PRS1ParsedEvent() = default;

QString PRS1ParsedEvent::description() const
{
    return QStringLiteral("type %1 start %2 duration %3 value %4 offset %5 gain %6 unit %7")
        .arg(m_type)
        .arg(m_start)
        .arg(m_duration)
        .arg(m_value)
        .arg(double(m_offset))
        .arg(double(m_gain))
        .arg(m_unit);
}

PRS1ParsedDurationEvent::PRS1ParsedDurationEvent(PRS1ParsedEventType type, int start, int duration)
    : PRS1ParsedEvent(type, start)
{
    m_duration = duration;
}

PRS1ParsedValueEvent::PRS1ParsedValueEvent(PRS1ParsedEventType type, int start, int value, float gain, int unit)
    : PRS1ParsedEvent(type, start)
{
    m_value = value;
    m_gain = gain;
    m_unit = unit;
}

PRS1PressureEvent::PRS1PressureEvent(PRS1ParsedEventType type, int start, int value, float gain)
    : PRS1ParsedValueEvent(type, start, value, gain, 1)
{
}

PRS1ParsedAlarmEvent::PRS1ParsedAlarmEvent(PRS1ParsedEventType type, int start, int duration)
    : PRS1ParsedEvent(type, start)
{
    m_duration = duration;
}

PRS1ParsedSliceEvent::PRS1ParsedSliceEvent(int start, SliceStatus status)
    : PRS1ParsedValueEvent(EV_PRS1_SLICE, start, status)
{
}

PRS1ParsedSettingEvent::PRS1ParsedSettingEvent(PRS1ParsedSettingType setting, int value)
    : PRS1ParsedSettingEvent(setting, value, 1.0f, 0)
{
}

PRS1ParsedSettingEvent::PRS1ParsedSettingEvent(PRS1ParsedSettingType setting, int value, float gain, int unit)
    : PRS1ParsedValueEvent(EV_PRS1_SETTING, 0, value, gain, unit)
    , m_setting(setting)
{
}

QString PRS1ParsedSettingEvent::description() const
{
    return PRS1ParsedEvent::description() + QStringLiteral(" setting %1").arg(m_setting);
}

PRS1ScaledSettingEvent::PRS1ScaledSettingEvent(PRS1ParsedSettingType setting, int value, float gain)
    : PRS1ParsedSettingEvent(setting, value, gain, 0)
{
}

PRS1ScaledSettingEvent::PRS1ScaledSettingEvent(PRS1ParsedSettingType setting, int value, float gain, int unit)
    : PRS1ParsedSettingEvent(setting, value, gain, unit)
{
}

PRS1PressureSettingEvent::PRS1PressureSettingEvent(PRS1ParsedSettingType setting, int value, float gain)
    : PRS1ScaledSettingEvent(setting, value, gain, 1)
{
}

PRS1IntervalBoundaryEvent::PRS1IntervalBoundaryEvent(int start) : PRS1ParsedEvent(EV_PRS1_INTERVAL_BOUNDARY, start) { }

PRS1UnknownDataEvent::PRS1UnknownDataEvent(const QByteArray &data, int pos, int len)
    : PRS1ParsedEvent(EV_PRS1_RAW, 0)
    , m_pos(pos)
{
    if (pos >= 0 && pos < data.size() && len > 0)
        m_data = data.mid(pos, len);
    if (!m_data.isEmpty())
        m_code = quint8(m_data.at(0));
}

QString PRS1UnknownDataEvent::description() const
{
    return PRS1ParsedEvent::description()
        + QStringLiteral(" pos %1 code %2 bytes %3").arg(m_pos).arg(m_code).arg(QString::fromLatin1(m_data.toHex(' ')));
}
