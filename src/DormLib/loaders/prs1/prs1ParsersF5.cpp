// Family 5 (servo-ventilation): summaries, settings and events of versions 0 to 3.

#include "DormLib/loaders/prs1/prs1Chunk.h"

#include "DormLib/loaders/prs1/prs1Checks.h"

#include <QDebug>
#include <QMap>

#include <algorithm>

namespace {

inline int u16(const unsigned char *p)
{
    return p[0] | (p[1] << 8);
}

} // namespace

bool PRS1Chunk::ParseSummaryF5V012()
{
    static const char FUNC[] = "ParseSummaryF5V012";
    if (wrongFamily(FUNC, 5, familyVersion <= 2))
        return false;
    static const QVector<int> sizesV0 = {18, 4, 3, 31, 0, 4, 0, 2, 2};
    static const QVector<int> sizesV1 = {19, 7, 5, 32, 0, 4, 0, 2, 2, 4};
    static const QVector<int> sizesV2 = {19, 7, 5, 34, 0, 4, 0, 2, 2, 4};
    const QVector<int> &sizes = familyVersion == 0 ? sizesV0 : familyVersion == 1 ? sizesV1 : sizesV2;

    const auto *data = reinterpret_cast<const unsigned char *>(m_data.constData());
    const int chunkSize = m_data.size();
    int t = 0;
    int p = 0;
    while (p < chunkSize) {
        const quint8 code = data[p];
        if (code >= sizes.size() || code == 4) {
            UNEXPECTED("code", code, QStringLiteral("known slice code"));
            duration = t;
            return false;
        }
        const int next = p + 1 + sizes[code];
        if (next > chunkSize) {
            warnRecord({QStringLiteral("slice"), QString::number(code), QStringLiteral("@"), QString::number(p + 1),
                        QStringLiteral("longer than remaining chunk")});
            duration = t;
            return false;
        }
        const unsigned char *rec = data + p + 1;
        if (code == 0 || code == 5 || code == 6)
            CHECK_EQ("pos", p + 1, 1);
        switch (code) {
        case 0:
            // The settings lie in this record, wherever it stands.
            ParseSettingsF5V012(data + p);
            break;
        case 1:
        case 2:
        case 3:
            t += u16(rec);
            AddEvent(new PRS1ParsedSliceEvent(t, SliceStatus(code)));
            if (code == 1 && familyVersion == 0)
                ParseHumidifierSetting50Series(rec[3]);
            break;
        case 5:
            CHECK_EQ("chunk_size", chunkSize, 5);
            break;
        case 6:
            CHECK_EQ("chunk_size", chunkSize, 1);
            if (sessionid == 1)
                UNEXPECTED("this->sessionid", sessionid, QStringLiteral(">1"));
            break;
        case 7:
        case 8:
            t += u16(rec);
            break;
        case 9:
            ParseHumidifierSetting60Series(rec[2], rec[3]);
            t += u16(rec);
            break;
        }
        p = next;
    }
    duration = t;
    return true;
}

bool PRS1Chunk::ParseSettingsF5V012(const unsigned char *data)
{
    static const char FUNC[] = "ParseSettingsF5V012";
    const float gain = familyVersion == 2 ? 0.125f : 0.1f;

    addSetting(PRS1_SETTING_CPAP_MODE, PRS1_MODE_ASV);
    addPressureSetting(PRS1_SETTING_EPAP_MIN, data[3], gain);
    addPressureSetting(PRS1_SETTING_EPAP_MAX, data[4], gain);
    addPressureSetting(PRS1_SETTING_IPAP_MIN, data[3] + data[5], gain);
    addPressureSetting(PRS1_SETTING_IPAP_MAX, data[2], gain);
    addPressureSetting(PRS1_SETTING_PS_MIN, data[5], gain);
    addPressureSetting(PRS1_SETTING_PS_MAX, data[6], gain);

    const int pos = 7;
    switch (data[pos]) {
    case 0:
        addSetting(PRS1_SETTING_BACKUP_BREATH_MODE, 0);
        break;
    case 1:
        addSetting(PRS1_SETTING_BACKUP_BREATH_MODE, 1);
        CHECK_EQ("data[pos+1]", data[pos + 1], 0);
        CHECK_EQ("data[pos+2]", data[pos + 2], 0);
        break;
    case 2:
        if (data[pos + 1] < 4 || data[pos + 1] > 29)
            UNEXPECTED("breath_rate", data[pos + 1], QStringLiteral("4-29"));
        if (data[pos + 2] < 5 || data[pos + 2] > 30)
            UNEXPECTED("timed_inspiration", data[pos + 2], QStringLiteral("5-30"));
        addSetting(PRS1_SETTING_BACKUP_BREATH_MODE, 2);
        addSetting(PRS1_SETTING_BACKUP_BREATH_RATE, data[pos + 1]);
        AddEvent(new PRS1ScaledSettingEvent(PRS1_SETTING_BACKUP_TIMED_INSPIRATION, data[pos + 2], 0.1f));
        break;
    default:
        UNEXPECTED("backup_mode", data[pos], QStringLiteral("0-2"));
        break;
    }

    if (data[10] != 0) {
        addSetting(PRS1_SETTING_RAMP_TIME, data[10]);
        addPressureSetting(PRS1_SETTING_RAMP_PRESSURE, data[11], gain);
    }

    ParseFlexSettingF5V012(data[12], PRS1_MODE_ASV);

    int p;
    if (familyVersion == 0) {
        ParseHumidifierSetting50Series(data[13], true);
        p = 14;
    } else {
        ParseHumidifierSetting60Series(data[13], data[14], true);
        p = 15;
    }

    const quint8 mask = data[p];
    addSetting(PRS1_SETTING_MASK_RESIST_LOCK, (mask & 0x40) ? 1 : 0);
    addSetting(PRS1_SETTING_MASK_RESIST_SETTING, (mask >> 3) & 7);
    addSetting(PRS1_SETTING_HOSE_DIAMETER, (mask & 1) ? 15 : 22);
    addSetting(PRS1_SETTING_TUBING_LOCK, (mask & 2) ? 1 : 0);
    CHECK_EQ("data[pos] & (0x80|0x04)", mask & 0x84, 0);

    const quint8 flags = data[p + 1];
    addSetting(PRS1_SETTING_AUTO_ON, (flags & 0x40) ? 1 : 0);
    addSetting(PRS1_SETTING_SHOW_AHI, flags & 1);
    CHECK_EQ("data[pos+1] & ~(0x40|1)", flags & 0xBE, 0);

    const quint8 apnea = data[p + 2];
    if (apnea == 2 || apnea > 3)
        UNEXPECTED("apnea_alarm", apnea, QStringLiteral("1 or 3"));
    const quint8 lowMV = data[p + 3];
    if (lowMV != 0 && (lowMV < 20 || lowMV > 99))
        UNEXPECTED("low_mv_alarm", lowMV, QStringLiteral("20-99"));
    const quint8 disconnect = data[p + 4];
    if (disconnect > 2)
        UNEXPECTED("disconnect_alarm", disconnect, QStringLiteral("1 or 2"));
    return true;
}

void PRS1Chunk::ParseFlexSettingF5V012(quint8 flex, int cpapmode)
{
    static const char FUNC[] = "ParseFlexSettingF5V012";
    if (flex & 0x34)
        UNEXPECTED("flex", flex, QStringLiteral("known bits"));
    CHECK_EQ("cpapmode", cpapmode, 6);

    int valid = (flex & 0x80) ? 1 : 0;
    const int lock = (flex & 0x40) ? 1 : 0;
    const bool riseTime = flex & 0x08;
    int level = flex & 3;
    bool checkLevel = true;
    switch (familyVersion) {
    case 0:
        if (!valid)
            UNEXPECTED("valid", qint64(0), qint64(1));
        if (lock)
            UNEXPECTED("lock", qint64(1), qint64(0));
        if (riseTime)
            UNEXPECTED("risetime", qint64(1), qint64(0));
        break;
    case 1:
        if (!valid) {
            level = 2;
            CHECK_EQ("flex", flex, 8);
            checkLevel = false;
        }
        break;
    case 2:
        valid = 1;
        CHECK_EQ("flex", flex, 2);
        break;
    }
    if (checkLevel) {
        if (level == 0)
            UNEXPECTED("flexlevel", qint64(0), QStringLiteral("1-3"));
        if (!valid)
            UNEXPECTED("valid", qint64(0), qint64(1));
    }

    AddEvent(new PRS1ParsedSettingEvent(PRS1_SETTING_FLEX_MODE, riseTime ? FLEX_RiseTime : FLEX_BiFlex));
    if (riseTime) {
        AddEvent(new PRS1ParsedSettingEvent(PRS1_SETTING_RISE_TIME, level));
        AddEvent(new PRS1ParsedSettingEvent(PRS1_SETTING_RISE_TIME_LOCK, lock));
    } else {
        AddEvent(new PRS1ParsedSettingEvent(PRS1_SETTING_FLEX_LEVEL, level));
        if (lock)
            UNEXPECTED("lock", qint64(1), qint64(0));
    }
}

namespace {

enum class F5Kind {
    Refused,
    Humidifier,
    EpapSet,
    PressurePulse,
    TimedBreath,
    ObstructiveApnea,
    ClearAirway,
    Hypopnea,
    HypopneaSecondByte,
    FlowLimitation,
    VibratorySnore,
    PeriodicBreathing,
    LargeLeak,
    Statistics10,
    Statistics11,
};

struct F5EventTables
{
    QMap<int, int> sizes;
    QVector<F5Kind> kinds;
    QVector<int> deltaLess;
    float gain;
};

const F5EventTables &f5EventTables(int version)
{
    using K = F5Kind;
    // Built on first use; static initialisation is thread-safe.
    static const F5EventTables v0{{{1, 2}, {3, 4}, {8, 4}, {10, 2}, {11, 5}, {12, 5}, {13, 12}},
                                  {K::Humidifier, K::Refused, K::EpapSet, K::Refused, K::TimedBreath,
                                   K::ObstructiveApnea, K::ClearAirway, K::Hypopnea, K::HypopneaSecondByte,
                                   K::FlowLimitation, K::VibratorySnore, K::PeriodicBreathing, K::LargeLeak,
                                   K::Statistics10},
                                  {},
                                  0.1f};
    static const F5EventTables v1{{{1, 2}, {8, 4}, {9, 3}, {10, 2}, {11, 5}, {12, 5}, {13, 13}},
                                  {K::Refused, K::Refused, K::EpapSet, K::PressurePulse, K::TimedBreath,
                                   K::ObstructiveApnea, K::ClearAirway, K::Hypopnea, K::HypopneaSecondByte,
                                   K::FlowLimitation, K::VibratorySnore, K::PeriodicBreathing, K::LargeLeak,
                                   K::Statistics11},
                                  {0},
                                  0.1f};
    static const F5EventTables v2{{{0, 4},
                                   {1, 2},
                                   {8, 3},
                                   {9, 4},
                                   {10, 3},
                                   {11, 2},
                                   {12, 5},
                                   {13, 5},
                                   {14, 13},
                                   {15, 5},
                                   {16, 5},
                                   {17, 2},
                                   {18, 6}},
                                  {K::Refused, K::Refused, K::EpapSet, K::PressurePulse, K::TimedBreath,
                                   K::ObstructiveApnea, K::ClearAirway, K::Hypopnea, K::Hypopnea, K::Refused,
                                   K::FlowLimitation, K::VibratorySnore, K::PeriodicBreathing, K::Refused,
                                   K::Statistics11},
                                  {0, 18},
                                  0.125f};
    return version == 0 ? v0 : version == 1 ? v1 : v2;
}

} // namespace

void PRS1Chunk::addStatisticsF5(int t, const unsigned char *d, float gain, bool withLeak)
{
    AddEvent(new PRS1IPAPAverageEvent(t, d[0], gain));
    AddEvent(new PRS1IPAPLowEvent(t, d[1], gain));
    AddEvent(new PRS1IPAPHighEvent(t, d[2], gain));
    AddEvent(new PRS1TotalLeakEvent(t, d[3]));
    AddEvent(new PRS1RespiratoryRateEvent(t, d[4]));
    AddEvent(new PRS1PatientTriggeredBreathsEvent(t, d[5]));
    AddEvent(new PRS1MinuteVentilationEvent(t, d[6]));
    AddEvent(new PRS1TidalVolumeEvent(t, d[7], 10.0f, 2));
    AddEvent(new PRS1SnoreEvent(t, d[8]));
    AddEvent(new PRS1EPAPAverageEvent(t, d[9], gain));
    if (withLeak)
        AddEvent(new PRS1LeakEvent(t, d[10]));
    AddEvent(new PRS1IntervalBoundaryEvent(t));
}

bool PRS1Chunk::ParseEventsF5V0()
{
    return parseEventsF5V012(0);
}

bool PRS1Chunk::ParseEventsF5V1()
{
    return parseEventsF5V012(1);
}

bool PRS1Chunk::ParseEventsF5V2()
{
    return parseEventsF5V012(2);
}

bool PRS1Chunk::parseEventsF5V012(int version)
{
    static const char *const names[] = {"ParseEventsF5V0", "ParseEventsF5V1", "ParseEventsF5V2"};
    const char *const FUNC = names[version];
    if (wrongFamily(FUNC, 5, familyVersion == version))
        return false;
    if (m_data.isEmpty()) {
        qDebug().noquote() << sessionid << "Empty event data";
        return false;
    }
    const F5EventTables &tables = f5EventTables(version);
    const float g = tables.gain;
    const auto *data = reinterpret_cast<const unsigned char *>(m_data.constData());
    const int chunkSize = m_data.size();
    int t = 0;
    int p = 0;
    while (p < chunkSize) {
        const quint8 code = data[p];
        const int size = tables.sizes.value(code, 3);
        const int next = p + 1 + size;
        if (next > chunkSize) {
            warnRecord({QStringLiteral("event"), QString::number(code), QStringLiteral("@"), QString::number(p + 1),
                        QStringLiteral("longer than remaining chunk")});
            duration = t;
            return false;
        }
        const bool hasDelta = !tables.deltaLess.contains(code);
        if (hasDelta)
            t += u16(data + p + 1);
        const unsigned char *d = data + p + (hasDelta ? 3 : 1);
        const F5Kind kind = code < tables.kinds.size() ? tables.kinds[code] : F5Kind::Refused;
        switch (kind) {
        case F5Kind::Refused:
            warnRecord({FormatEventBytes(t, code, d, hasDelta ? size - 2 : size) + QStringLiteral("  @ 0x")
                        + QString::number(p, 16).toUpper()});
            UNEXPECTED("code", code, QStringLiteral("known event code"));
            AddEvent(new PRS1UnknownDataEvent(m_data, p + 1, 18));
            duration = t;
            return false;
        case F5Kind::Humidifier:
            ParseHumidifierSetting50Series(d[0]);
            break;
        case F5Kind::EpapSet:
            AddEvent(new PRS1EPAPSetEvent(t, d[0], g));
            break;
        case F5Kind::PressurePulse:
            AddEvent(new PRS1PressurePulseEvent(t, d[0]));
            break;
        case F5Kind::TimedBreath:
            AddEvent(new PRS1TimedBreathEvent(t, d[0]));
            break;
        case F5Kind::ObstructiveApnea:
            AddEvent(new PRS1ObstructiveApneaEvent(t - d[0], 0));
            break;
        case F5Kind::ClearAirway:
            AddEvent(new PRS1ClearAirwayEvent(t - d[0], 0));
            break;
        case F5Kind::Hypopnea:
            AddEvent(new PRS1HypopneaEvent(t - d[0], 0));
            break;
        case F5Kind::HypopneaSecondByte:
            AddEvent(new PRS1HypopneaEvent(t - d[1], 0));
            break;
        case F5Kind::FlowLimitation:
            AddEvent(new PRS1FlowLimitationEvent(t - d[0], 0));
            break;
        case F5Kind::VibratorySnore:
            AddEvent(new PRS1VibratorySnoreEvent(t, 0));
            break;
        case F5Kind::PeriodicBreathing:
            addSpanEvent(EV_PRS1_PB, t, d);
            break;
        case F5Kind::LargeLeak:
            addSpanEvent(EV_PRS1_LL, t, d);
            break;
        case F5Kind::Statistics10:
        case F5Kind::Statistics11:
            addStatisticsF5(t, d, g, kind == F5Kind::Statistics11);
            break;
        }
        p = next;
    }
    duration = t;
    return true;
}

bool PRS1Chunk::ParseSummaryF5V3()
{
    static const char FUNC[] = "ParseSummaryF5V3";
    if (wrongFamily(FUNC, 5, familyVersion == 3))
        return false;
    static const QVector<int> minimums = {1, 53, 9, 4, 2, 4, 30, 2, 4, 9};
    return walkHblockSummary(FUNC, 62, 75, minimums,
                             [this](quint8 code, const unsigned char *data, int size, int pos, quint32 &t) {
                                 switch (code) {
                                 case 0:
                                     CHECK_EQ("pos", pos + 1, 1);
                                     CHECK_EQ("size", size, 1);
                                     break;
                                 case 1:
                                     return ParseSettingsF5V3(data, size);
                                 case 2:
                                     CHECK_EQ("data[pos+7]", data[7], 0);
                                     CHECK_EQ("data[pos+8]", data[8], 0);
                                     t += u16(data);
                                     AddEvent(new PRS1ParsedSliceEvent(int(t), EquipmentOff));
                                     break;
                                 case 3:
                                     t += u16(data);
                                     AddEvent(new PRS1ParsedSliceEvent(int(t), MaskOn));
                                     ParseHumidifierSettingV3(data[2], data[3]);
                                     break;
                                 case 4:
                                     t += u16(data);
                                     AddEvent(new PRS1ParsedSliceEvent(int(t), MaskOff));
                                     break;
                                 case 5:
                                     break;
                                 case 6:
                                     CHECK_EQ("data[pos+1]", data[1], 0);
                                     CHECK_EQ("data[pos+5]", data[5], 0);
                                     break;
                                 case 8:
                                     t += u16(data);
                                     ParseHumidifierSettingV3(data[2], data[3]);
                                     break;
                                 case 9:
                                     CHECK_EQ("data[pos]", data[0], 0);
                                     CHECK_EQ("data[pos+1]", data[1], 1);
                                     if (data[2] & ~0x04)
                                         UNEXPECTED("data[pos+2]", data[2], QStringLiteral("0 or 4"));
                                     CHECK_EQ("data[pos+3]", data[3], 1);
                                     CHECK_EQ("data[pos+4]", data[4], 1);
                                     if (data[5] > 3)
                                         UNEXPECTED("data[pos+5]", data[5], QStringLiteral("0-3"));
                                     CHECK_EQ("data[pos+6]", data[6], 2);
                                     CHECK_EQ("data[pos+7]", data[7], 1);
                                     switch (data[8]) {
                                     case 0:
                                         break;
                                     case 1:
                                         AddEvent(new PRS1ParsedSettingEvent(PRS1_SETTING_DISCONNECT_ALARM, 15));
                                         break;
                                     case 2:
                                         AddEvent(new PRS1ParsedSettingEvent(PRS1_SETTING_DISCONNECT_ALARM, 60));
                                         break;
                                     default:
                                         UNEXPECTED("data[pos+8]", data[8], QStringLiteral("0-2"));
                                         break;
                                     }
                                     CHECK_EQ("size", size, 9);
                                     break;
                                 default:
                                     UNEXPECTED("code", code, QStringLiteral("known slice code"));
                                     break;
                                 }
                                 return true;
                             });
}

namespace {

int f5v3SettingMinimum(quint8 code)
{
    switch (code) {
    case 0x0a:
        return 5;
    case 0x14:
        return 3;
    case 0x2e:
    case 0x35:
        return 2;
    default:
        return 1;
    }
}

} // namespace

bool PRS1Chunk::ParseSettingsF5V3(const unsigned char *data, int size)
{
    static const char FUNC[] = "ParseSettingsF5V3";
    if (size < 2) {
        warnRecord({QStringLiteral("settings slice too small:"), QString::number(size)});
        return false;
    }
    const float gain = 0.125f;
    int cpapmode = PRS1_MODE_UNKNOWN;
    return walkSettingEntries(
        data, size, f5v3SettingMinimum, [&](quint8 code, const unsigned char *b, int len, int pos) {
            auto checkLen = [&](int expected) { CHECK_EQ("len", len, expected); };
            switch (code) {
            case 0x00:
                CHECK_EQ("pos", pos + 2, 2);
                checkLen(1);
                if (b[0] == 0)
                    cpapmode = PRS1_MODE_ASV;
                else
                    UNEXPECTED("data[pos]", b[0], QStringLiteral("known device mode"));
                addSetting(PRS1_SETTING_CPAP_MODE, cpapmode);
                break;
            case 0x01:
                checkLen(1);
                if (b[0] >= 2)
                    UNEXPECTED("data[pos]", b[0], QStringLiteral("0 or 1"));
                break;
            case 0x0a:
                checkLen(5);
                CHECK_EQ("cpapmode", cpapmode, 6);
                addPressureSetting(PRS1_SETTING_EPAP_MIN, b[1], gain);
                addPressureSetting(PRS1_SETTING_EPAP_MAX, b[2], gain);
                addPressureSetting(PRS1_SETTING_IPAP_MIN, b[1] + b[3], gain);
                addPressureSetting(PRS1_SETTING_IPAP_MAX, std::min(b[2] + b[4], int(b[0])), gain);
                addPressureSetting(PRS1_SETTING_PS_MIN, b[3], gain);
                addPressureSetting(PRS1_SETTING_PS_MAX, b[4], gain);
                break;
            case 0x14:
                checkLen(3);
                CHECK_EQ("cpapmode", cpapmode, 6);
                if (b[0] == 1) {
                    CHECK_EQ("data[pos+1]", b[1], 0);
                    CHECK_EQ("data[pos+2]", b[2], 0);
                    addSetting(PRS1_SETTING_BACKUP_BREATH_MODE, PRS1Backup_Auto);
                } else if (b[0] == 2) {
                    if (b[1] < 4 || b[1] > 16)
                        UNEXPECTED("breath_rate", b[1], QStringLiteral("4-16"));
                    if (b[2] < 12 || b[2] > 30)
                        UNEXPECTED("timed_inspiration", b[2], QStringLiteral("12-30"));
                    addSetting(PRS1_SETTING_BACKUP_BREATH_MODE, PRS1Backup_Fixed);
                    addSetting(PRS1_SETTING_BACKUP_BREATH_RATE, b[1]);
                    AddEvent(new PRS1ScaledSettingEvent(PRS1_SETTING_BACKUP_TIMED_INSPIRATION, b[2], 0.1f));
                } else {
                    UNEXPECTED("data[pos]", b[0], QStringLiteral("1 or 2"));
                }
                break;
            case 0x2b:
                checkLen(1);
                addSetting(PRS1_SETTING_RAMP_TYPE, lockValue(FUNC, __LINE__, b[0]));
                break;
            case 0x2e:
                checkLen(2);
                if (b[0] == 0x20) {
                    if (b[1] < 1 || b[1] > 6)
                        UNEXPECTED("rise_time", b[1], QStringLiteral("1-6"));
                    addSetting(PRS1_SETTING_RISE_TIME, b[1]);
                } else if (b[0] == 0) {
                    addSetting(PRS1_SETTING_FLEX_MODE, FLEX_BiFlex);
                    addSetting(PRS1_SETTING_FLEX_LEVEL, b[1]);
                } else {
                    UNEXPECTED("data[pos]", b[0], QStringLiteral("0 or 0x20"));
                }
                break;
            case 0x2f:
            case 0x39:
                checkLen(1);
                CHECK_EQ("data[pos]", b[0], 0);
                break;
            case 0x3b:
                checkLen(1);
                if (b[0] > 2)
                    UNEXPECTED("data[pos]", b[0], QStringLiteral("0-2"));
                ParseTubingTypeV3(b[0]);
                break;
            case 0x3d:
                checkLen(1);
                addSetting(PRS1_SETTING_AUTO_ON, lockValue(FUNC, __LINE__, b[0]));
                break;
            default:
                if (!parseSharedSettingV3(FUNC, code, b, len))
                    unknownSetting(FUNC, __LINE__, data, size, code, pos, len);
                break;
            }
        });
}

bool PRS1Chunk::ParseEventsF5V3()
{
    static const char FUNC[] = "ParseEventsF5V3";
    if (wrongFamily(FUNC, 5, familyVersion == 3))
        return false;
    static const QVector<int> minimums = {2, 3, 3, 13, 3, 3, 3, 4, 3, 2, 5, 5, 3, 3, 3, 3};
    return walkHblockEvents(FUNC, minimums, [this](quint8 code, const unsigned char *body, int size, int pos, int t) {
        const unsigned char *d = body + 2;
        switch (code) {
        case 1:
            AddEvent(new PRS1EPAPSetEvent(t, d[0], 0.125f));
            AddEvent(new PRS1UnknownDataEvent(m_data, pos, size + 1));
            break;
        case 2:
            AddEvent(new PRS1TimedBreathEvent(t, d[0]));
            break;
        case 3:
            addStatisticsF5(t, d, 0.125f, true);
            break;
        case 4:
            AddEvent(new PRS1PressurePulseEvent(t, d[0]));
            break;
        case 5:
            AddEvent(new PRS1ObstructiveApneaEvent(t - d[0], 0));
            break;
        case 6:
            AddEvent(new PRS1ClearAirwayEvent(t - d[0], 0));
            break;
        case 7:
            AddEvent(new PRS1HypopneaEvent(t - d[1], 0));
            break;
        case 8:
            AddEvent(new PRS1FlowLimitationEvent(t - d[0], 0));
            break;
        case 9:
            AddEvent(new PRS1VibratorySnoreEvent(t, 0));
            break;
        case 10:
            addSpanEvent(EV_PRS1_PB, t, d);
            break;
        case 11:
            addSpanEvent(EV_PRS1_LL, t, d);
            break;
        case 13:
        case 14:
            AddEvent(new PRS1HypopneaEvent(t - d[0], 0));
            break;
        case 15:
            AddEvent(new PRS1UnknownDataEvent(m_data, pos, size + 1));
            break;
        default:
            return false;
        }
        return true;
    });
}
