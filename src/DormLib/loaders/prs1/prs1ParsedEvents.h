#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// What the PRS1 record parsers make of a chunk: one parsed event per decoded value, setting or
// slice, appended to the chunk in payload order. The value a consumer uses is value * gain + offset.

enum PRS1ParsedEventType {
    EV_PRS1_RAW = -1,
    EV_PRS1_UNKNOWN = 0,
    EV_PRS1_TB,
    EV_PRS1_OA,
    EV_PRS1_CA,
    EV_PRS1_FL,
    EV_PRS1_PB,
    EV_PRS1_LL,
    EV_PRS1_VB,
    EV_PRS1_HY,
    EV_PRS1_OA_COUNT,
    EV_PRS1_CA_COUNT,
    EV_PRS1_HY_COUNT,
    EV_PRS1_TOTLEAK,
    EV_PRS1_LEAK,
    EV_PRS1_AUTO_PRESSURE_SET,
    EV_PRS1_PRESSURE_SET,
    EV_PRS1_IPAP_SET,
    EV_PRS1_EPAP_SET,
    EV_PRS1_PRESSURE_AVG,
    EV_PRS1_FLEX_PRESSURE_AVG,
    EV_PRS1_IPAP_AVG,
    EV_PRS1_IPAPLOW,
    EV_PRS1_IPAPHIGH,
    EV_PRS1_EPAP_AVG,
    EV_PRS1_RR,
    EV_PRS1_PTB,
    EV_PRS1_MV,
    EV_PRS1_TV,
    EV_PRS1_SNORE,
    EV_PRS1_VS,
    EV_PRS1_PP,
    EV_PRS1_RERA,
    EV_PRS1_FLOWRATE,
    EV_PRS1_TEST1,
    EV_PRS1_TEST2,
    EV_PRS1_SETTING,
    EV_PRS1_SLICE,
    EV_PRS1_DISCONNECT_ALARM,
    EV_PRS1_APNEA_ALARM,
    EV_PRS1_LOW_MV_ALARM,
    EV_PRS1_SNORES_AT_PRESSURE,
    EV_PRS1_INTERVAL_BOUNDARY,
};

enum PRS1ParsedSettingType {
    PRS1_SETTING_CPAP_MODE,
    PRS1_SETTING_AUTO_TRIAL,
    PRS1_SETTING_PRESSURE,
    PRS1_SETTING_PRESSURE_MIN,
    PRS1_SETTING_PRESSURE_MAX,
    PRS1_SETTING_EPAP,
    PRS1_SETTING_EPAP_MIN,
    PRS1_SETTING_EPAP_MAX,
    PRS1_SETTING_IPAP,
    PRS1_SETTING_IPAP_MIN,
    PRS1_SETTING_IPAP_MAX,
    PRS1_SETTING_PS,
    PRS1_SETTING_PS_MIN,
    PRS1_SETTING_PS_MAX,
    PRS1_SETTING_BACKUP_BREATH_MODE,
    PRS1_SETTING_BACKUP_BREATH_RATE,
    PRS1_SETTING_BACKUP_TIMED_INSPIRATION,
    PRS1_SETTING_TIDAL_VOLUME,
    PRS1_SETTING_EZ_START,
    PRS1_SETTING_FLEX_LOCK,
    PRS1_SETTING_FLEX_MODE,
    PRS1_SETTING_FLEX_LEVEL,
    PRS1_SETTING_RISE_TIME,
    PRS1_SETTING_RISE_TIME_LOCK,
    PRS1_SETTING_RAMP_TYPE,
    PRS1_SETTING_RAMP_TIME,
    PRS1_SETTING_RAMP_PRESSURE,
    PRS1_SETTING_HUMID_STATUS,
    PRS1_SETTING_HUMID_MODE,
    PRS1_SETTING_HEATED_TUBE_TEMP,
    PRS1_SETTING_HUMID_LEVEL,
    PRS1_SETTING_MASK_RESIST_LOCK,
    PRS1_SETTING_MASK_RESIST_SETTING,
    PRS1_SETTING_HOSE_DIAMETER,
    PRS1_SETTING_TUBING_LOCK,
    PRS1_SETTING_AUTO_ON,
    PRS1_SETTING_AUTO_OFF,
    PRS1_SETTING_APNEA_ALARM,
    PRS1_SETTING_DISCONNECT_ALARM,
    PRS1_SETTING_LOW_MV_ALARM,
    PRS1_SETTING_LOW_TV_ALARM,
    PRS1_SETTING_MASK_ALERT,
    PRS1_SETTING_SHOW_AHI,
    PRS1_SETTING_HUMID_TARGET_TIME,
};

enum PRS1Mode {
    PRS1_MODE_UNKNOWN = -1,
    PRS1_MODE_CPAPCHECK = 0,
    PRS1_MODE_CPAP,
    PRS1_MODE_AUTOCPAP,
    PRS1_MODE_AUTOTRIAL,
    PRS1_MODE_BILEVEL,
    PRS1_MODE_AUTOBILEVEL,
    PRS1_MODE_ASV,
    PRS1_MODE_S,
    PRS1_MODE_ST,
    PRS1_MODE_PC,
    PRS1_MODE_ST_AVAPS,
    PRS1_MODE_PC_AVAPS,
};

// Values of the flex-mode setting.
enum PRS1FlexMode {
    FLEX_None = 0,
    FLEX_CFlex,
    FLEX_CFlexPlus,
    FLEX_AFlex,
    FLEX_RiseTime,
    FLEX_BiFlex,
    FLEX_PFlex,
    FLEX_Flex,
};

// Values of the backup-breath-mode setting.
enum PRS1BackupBreathMode {
    PRS1Backup_Off = 0,
    PRS1Backup_Auto,
    PRS1Backup_Fixed,
};

// Values of a slice event: what the device was doing from the slice's start on.
enum SliceStatus {
    Unknown = 0,
    EquipmentOff,
    MaskOn,
    MaskOff,
};

// The text shown for a value of the flex-mode, backup-breath-mode, humidifier-status or
// humidifier-mode setting; empty for other settings and for values outside their lists.
QString PRS1SettingValueText(PRS1ParsedSettingType setting, int value);

class PRS1ParsedEvent
{
public:
    virtual ~PRS1ParsedEvent();
    PRS1ParsedEvent(const PRS1ParsedEvent &) = delete;
    PRS1ParsedEvent &operator=(const PRS1ParsedEvent &) = delete;

    // The fields as one line, for dumps and test failures.
    virtual QString description() const;

    qint32 m_type;
    qint32 m_start;
    qint32 m_duration = 0;
    qint32 m_value = 0;
    float m_offset = 0.0f;
    float m_gain = 1.0f;
    qint32 m_unit = 0;

protected:
    PRS1ParsedEvent(PRS1ParsedEventType type, int start);
};

class PRS1ParsedDurationEvent : public PRS1ParsedEvent
{
protected:
    PRS1ParsedDurationEvent(PRS1ParsedEventType type, int start, int duration);
};

class PRS1ParsedValueEvent : public PRS1ParsedEvent
{
protected:
    PRS1ParsedValueEvent(PRS1ParsedEventType type, int start, int value, float gain = 1.0f, int unit = 0);
};

// A pressure value: unit code 1, gain given by the parser.
class PRS1PressureEvent : public PRS1ParsedValueEvent
{
protected:
    PRS1PressureEvent(PRS1ParsedEventType type, int start, int value, float gain);
};

class PRS1ParsedAlarmEvent : public PRS1ParsedEvent
{
protected:
    PRS1ParsedAlarmEvent(PRS1ParsedEventType type, int start, int duration = 0);
};

#define PRS1_DURATION_EVENT(Name, Type)                                                                                \
    class Name : public PRS1ParsedDurationEvent                                                                        \
    {                                                                                                                  \
    public:                                                                                                            \
        Name(int start, int duration) : PRS1ParsedDurationEvent(Type, start, duration) { }                             \
    }
#define PRS1_VALUE_EVENT(Name, Type)                                                                                   \
    class Name : public PRS1ParsedValueEvent                                                                           \
    {                                                                                                                  \
    public:                                                                                                            \
        Name(int start, int value, float gain = 1.0f, int unit = 0)                                                    \
            : PRS1ParsedValueEvent(Type, start, value, gain, unit)                                                     \
        {                                                                                                              \
        }                                                                                                              \
    }
#define PRS1_PRESSURE_EVENT(Name, Type)                                                                                \
    class Name : public PRS1PressureEvent                                                                              \
    {                                                                                                                  \
    public:                                                                                                            \
        Name(int start, int value, float gain) : PRS1PressureEvent(Type, start, value, gain) { }                       \
    }
#define PRS1_ALARM_EVENT(Name, Type)                                                                                   \
    class Name : public PRS1ParsedAlarmEvent                                                                           \
    {                                                                                                                  \
    public:                                                                                                            \
        explicit Name(int start, int duration = 0) : PRS1ParsedAlarmEvent(Type, start, duration) { }                   \
    }

PRS1_DURATION_EVENT(PRS1TimedBreathEvent, EV_PRS1_TB);
PRS1_DURATION_EVENT(PRS1ObstructiveApneaEvent, EV_PRS1_OA);
PRS1_DURATION_EVENT(PRS1ClearAirwayEvent, EV_PRS1_CA);
PRS1_DURATION_EVENT(PRS1HypopneaEvent, EV_PRS1_HY);
PRS1_DURATION_EVENT(PRS1FlowLimitationEvent, EV_PRS1_FL);
PRS1_DURATION_EVENT(PRS1PeriodicBreathingEvent, EV_PRS1_PB);
PRS1_DURATION_EVENT(PRS1LargeLeakEvent, EV_PRS1_LL);

PRS1_VALUE_EVENT(PRS1TotalLeakEvent, EV_PRS1_TOTLEAK);
PRS1_VALUE_EVENT(PRS1LeakEvent, EV_PRS1_LEAK);
PRS1_VALUE_EVENT(PRS1RespiratoryRateEvent, EV_PRS1_RR);
PRS1_VALUE_EVENT(PRS1PatientTriggeredBreathsEvent, EV_PRS1_PTB);
PRS1_VALUE_EVENT(PRS1MinuteVentilationEvent, EV_PRS1_MV);
PRS1_VALUE_EVENT(PRS1TidalVolumeEvent, EV_PRS1_TV);
PRS1_VALUE_EVENT(PRS1SnoreEvent, EV_PRS1_SNORE);
PRS1_VALUE_EVENT(PRS1VibratorySnoreEvent, EV_PRS1_VS);
PRS1_VALUE_EVENT(PRS1PressurePulseEvent, EV_PRS1_PP);
PRS1_VALUE_EVENT(PRS1RERAEvent, EV_PRS1_RERA);
PRS1_VALUE_EVENT(PRS1FlowRateEvent, EV_PRS1_FLOWRATE);
PRS1_VALUE_EVENT(PRS1Test1Event, EV_PRS1_TEST1);
PRS1_VALUE_EVENT(PRS1Test2Event, EV_PRS1_TEST2);
PRS1_VALUE_EVENT(PRS1HypopneaCount, EV_PRS1_HY_COUNT);
PRS1_VALUE_EVENT(PRS1ClearAirwayCount, EV_PRS1_CA_COUNT);
PRS1_VALUE_EVENT(PRS1ObstructiveApneaCount, EV_PRS1_OA_COUNT);

PRS1_PRESSURE_EVENT(PRS1EPAPSetEvent, EV_PRS1_EPAP_SET);
PRS1_PRESSURE_EVENT(PRS1IPAPAverageEvent, EV_PRS1_IPAP_AVG);
PRS1_PRESSURE_EVENT(PRS1IPAPLowEvent, EV_PRS1_IPAPLOW);
PRS1_PRESSURE_EVENT(PRS1IPAPHighEvent, EV_PRS1_IPAPHIGH);
PRS1_PRESSURE_EVENT(PRS1EPAPAverageEvent, EV_PRS1_EPAP_AVG);

PRS1_ALARM_EVENT(PRS1ApneaAlarmEvent, EV_PRS1_APNEA_ALARM);
PRS1_ALARM_EVENT(PRS1LowMinuteVentilationAlarmEvent, EV_PRS1_LOW_MV_ALARM);

#undef PRS1_DURATION_EVENT
#undef PRS1_VALUE_EVENT
#undef PRS1_PRESSURE_EVENT
#undef PRS1_ALARM_EVENT

class PRS1ParsedSliceEvent : public PRS1ParsedValueEvent
{
public:
    PRS1ParsedSliceEvent(int start, SliceStatus status);
};

class PRS1ParsedSettingEvent : public PRS1ParsedValueEvent
{
public:
    PRS1ParsedSettingEvent(PRS1ParsedSettingType setting, int value);
    QString description() const override;

    qint32 m_setting;

protected:
    PRS1ParsedSettingEvent(PRS1ParsedSettingType setting, int value, float gain, int unit);
};

// A setting whose gain its creator gives.
class PRS1ScaledSettingEvent : public PRS1ParsedSettingEvent
{
public:
    PRS1ScaledSettingEvent(PRS1ParsedSettingType setting, int value, float gain);

protected:
    PRS1ScaledSettingEvent(PRS1ParsedSettingType setting, int value, float gain, int unit);
};

// A pressure setting: unit code 1.
class PRS1PressureSettingEvent : public PRS1ScaledSettingEvent
{
public:
    PRS1PressureSettingEvent(PRS1ParsedSettingType setting, int value, float gain);
};

// The end of one set of interval statistics.
class PRS1IntervalBoundaryEvent : public PRS1ParsedEvent
{
public:
    explicit PRS1IntervalBoundaryEvent(int start);
};

// Bytes the parsers keep without decoding them: from pos, up to len bytes (fewer where data
// ends); the code is the first byte kept.
class PRS1UnknownDataEvent : public PRS1ParsedEvent
{
public:
    PRS1UnknownDataEvent(const QByteArray &data, int pos, int len);
    QString description() const override;

    int m_pos;
    quint8 m_code = 0;
    QByteArray m_data;
};
