// Family 3 (bilevel): summaries, settings and events of versions 0, 3 and 6.

#include "DormLib/loaders/prs1/prs1Chunk.h"

#include "DormLib/loaders/prs1/prs1Checks.h"

#include <QDebug>

#include <utility>

namespace {

inline int u16(const unsigned char *p)
{
    return p[0] | (p[1] << 8);
}

bool isAvaps(int mode)
{
    return mode == PRS1_MODE_ST_AVAPS || mode == PRS1_MODE_PC_AVAPS;
}

} // namespace

bool PRS1Chunk::ParseSummaryF3V03()
{
    static const char FUNC[] = "ParseSummaryF3V03";
    if (wrongFamily(FUNC, 3, familyVersion <= 3))
        return false;
    static const int sizesV0[] = {25, 3, 3, 9};
    static const int sizesOther[] = {27, 3, 5, 9};
    const int *sizes = familyVersion == 0 ? sizesV0 : sizesOther;

    const auto *data = reinterpret_cast<const unsigned char *>(m_data.constData());
    const int size = m_data.size();
    int last = 0;
    int pos = 0;
    while (pos < size) {
        const quint8 code = data[pos];
        const int n = code <= 3 ? sizes[code] : 0;
        const int body = pos + 1;
        if (body + n > size) {
            warnRecord({QStringLiteral("slice"), QString::number(code), QStringLiteral("@"), QString::number(body),
                        QStringLiteral("longer than remaining chunk")});
            duration = last;
            return false;
        }
        const unsigned char *b = data + body;
        switch (code) {
        case 0: {
            if (body != 1)
                UNEXPECTED("pos", body, qint64(1));
            // The settings are read where their record stands; version 0's start one byte in.
            const unsigned char *base = data + pos;
            if (familyVersion == 0) {
                CHECK_EQ("data[pos]", b[0], 1);
                base = b;
            }
            CHECK_EQ("ondata[pos]", base[1], 0);
            ParseSettingsF3V03(base);
            break;
        }
        case 1:
        case 2:
            last = u16(b);
            AddEvent(new PRS1ParsedSliceEvent(last, SliceStatus(code)));
            CHECK_EQ("data[pos+2]", b[2], 0);
            if (code == 2 && n >= 5)
                ParseHumidifierSettingF3V3(b[3], b[4]);
            break;
        case 3:
            last = u16(b);
            AddEvent(new PRS1ParsedSliceEvent(last, MaskOff));
            CHECK_EQ("data[pos+0x2]", b[2], 0);
            CHECK_EQ("data[pos+0x4]", b[4], 0);
            CHECK_EQ("data[pos+0x6]", b[6], 0);
            CHECK_EQ("data[pos+0x8]", b[8], 0);
            break;
        default:
            UNEXPECTED("code", code, QStringLiteral("known slice code"));
            duration = last;
            return false;
        }
        pos = body + n;
    }
    duration = last;
    return true;
}

bool PRS1Chunk::ParseSettingsF3V03(const unsigned char *data)
{
    static const char FUNC[] = "ParseSettingsF3V03";
    const float gain = 0.1f;

    int mode;
    switch (data[2]) {
    case 0:
        mode = PRS1_MODE_CPAP;
        break;
    case 1:
        mode = PRS1_MODE_S;
        break;
    case 2:
        mode = PRS1_MODE_ST;
        break;
    case 4:
        mode = PRS1_MODE_PC;
        break;
    default:
        mode = PRS1_MODE_UNKNOWN;
        UNEXPECTED("data[2]", data[2], QStringLiteral("known device mode"));
        break;
    }

    int flexmode = -1;
    bool plainCpap = false;
    bool riseTime = false;
    bool biFlex = false;
    switch (data[3]) {
    case 0:
        if (mode == PRS1_MODE_CPAP) {
            flexmode = FLEX_None;
            plainCpap = true;
        } else if (mode == PRS1_MODE_S || mode == PRS1_MODE_ST) {
            flexmode = FLEX_RiseTime;
            riseTime = true;
        } else {
            UNEXPECTED("cpapmode", mode, QStringLiteral("CPAP, S, or S/T"));
        }
        break;
    case 1:
        flexmode = FLEX_BiFlex;
        biFlex = true;
        CHECK_EQ("cpapmode", mode, PRS1_MODE_S);
        break;
    case 2:
        flexmode = FLEX_RiseTime;
        riseTime = true;
        if (mode == PRS1_MODE_ST)
            mode = PRS1_MODE_ST_AVAPS;
        else if (mode == PRS1_MODE_PC)
            mode = PRS1_MODE_PC_AVAPS;
        else
            UNEXPECTED("cpapmode", mode, QStringLiteral("S/T or PC"));
        break;
    default:
        UNEXPECTED("data[3]", data[3], QStringLiteral("known flex mode"));
        break;
    }

    if (familyVersion == 0 && mode != PRS1_MODE_CPAP && mode != PRS1_MODE_S) {
        if (mode == PRS1_MODE_ST) {
            if (!riseTime)
                UNEXPECTED("flexmode", flexmode, qint64(FLEX_RiseTime));
        } else {
            UNEXPECTED("cpapmode", mode, QStringLiteral("tested modes"));
        }
    }

    addSetting(PRS1_SETTING_CPAP_MODE, mode);
    addSetting(PRS1_SETTING_FLEX_MODE, flexmode);

    const int p1 = u16(data + 4);
    const int p2 = u16(data + 6);
    switch (mode) {
    case PRS1_MODE_S:
    case PRS1_MODE_ST:
        addPressureSetting(PRS1_SETTING_EPAP, p1, gain);
        addPressureSetting(PRS1_SETTING_IPAP, p2, gain);
        addPressureSetting(PRS1_SETTING_PS, p2 - p1, gain);
        break;
    case PRS1_MODE_ST_AVAPS:
    case PRS1_MODE_PC_AVAPS: {
        const int p3 = u16(data + 8);
        addPressureSetting(PRS1_SETTING_EPAP, p1, gain);
        addPressureSetting(PRS1_SETTING_IPAP_MIN, p2, gain);
        addPressureSetting(PRS1_SETTING_IPAP_MAX, p3, gain);
        addPressureSetting(PRS1_SETTING_PS_MIN, p2 - p1, gain);
        addPressureSetting(PRS1_SETTING_PS_MAX, p3 - p1, gain);
        break;
    }
    case PRS1_MODE_CPAP:
        addPressureSetting(PRS1_SETTING_PRESSURE, p1, gain);
        CHECK_EQ("min_ipap", p2, 0);
        CHECK_EQ("max_ipap", u16(data + 8), 0);
        if (!plainCpap)
            CHECK_EQ("flexmode", flexmode, 0);
        CHECK_EQ("data[0xa]", data[0xa], 0);
        CHECK_EQ("data[0xb]", data[0xb], 0);
        CHECK_EQ("data[0xc]", data[0xc], 0);
        CHECK_EQ("data[0xd]", data[0xd], 0);
        break;
    default:
        UNEXPECTED("cpapmode", mode, QStringLiteral("expected mode"));
        break;
    }

    if (riseTime) {
        if (data[0xa] < 1 || data[0xa] > 6)
            UNEXPECTED("rise_time", data[0xa], QStringLiteral("1-6"));
        if (data[0xb] > 1)
            UNEXPECTED("data[0xb]", data[0xb], QStringLiteral("0 or 1"));
        CHECK_EQ("data[0xc]", data[0xc], 0);
        if (data[0xd] > 1)
            UNEXPECTED("data[0xd]", data[0xd], QStringLiteral("0 or 1"));
        addSetting(PRS1_SETTING_RISE_TIME, data[0xa]);
        addSetting(PRS1_SETTING_RISE_TIME_LOCK, data[0xb] == 1 ? 1 : 0);
    } else if (biFlex) {
        if (data[0xa] != 2 && data[0xa] != 3)
            UNEXPECTED("data[0xa]", data[0xa], QStringLiteral("2 or 3"));
        if (data[0xb] > 1)
            UNEXPECTED("data[0xb]", data[0xb], QStringLiteral("0 or 1"));
        if (data[0xc] != 2 && data[0xc] != 3)
            UNEXPECTED("data[0xc]", data[0xc], QStringLiteral("2 or 3"));
        CHECK_EQ("data[0x0a]", data[0xa], data[0xc]);
        addSetting(PRS1_SETTING_FLEX_LEVEL, data[0xc]);
        addSetting(PRS1_SETTING_FLEX_LOCK, data[0xd] == 1 ? 1 : 0);
    }

    if (plainCpap) {
        CHECK_EQ("data[0xe]", data[0xe], 0);
    } else if (isAvaps(mode)) {
        if (data[0xe] < 24 || data[0xe] > 65)
            UNEXPECTED("data[0xe]", data[0xe], QStringLiteral("24-65"));
        addSetting(PRS1_SETTING_TIDAL_VOLUME, data[0xe] * 10);
    } else if (riseTime || biFlex) {
        CHECK_EQ("data[0xe]", data[0xe], 20);
    }

    const int rate = data[0xf];
    const int inspiration = data[0x10];
    bool backup = false;
    switch (mode) {
    case PRS1_MODE_CPAP:
        CHECK_EQ("breath_rate", rate, 0);
        CHECK_EQ("timed_inspiration", inspiration, 0);
        break;
    case PRS1_MODE_S: {
        const int expected = familyVersion == 0 ? 10 : 0;
        CHECK_EQ("breath_rate", rate, expected);
        CHECK_EQ("timed_inspiration", inspiration, expected);
        break;
    }
    case PRS1_MODE_ST:
        if (rate < 8 || rate > 18)
            UNEXPECTED("breath_rate", rate, QStringLiteral("8-18"));
        if (inspiration < 10 || inspiration > 20)
            UNEXPECTED("timed_inspiration", inspiration, QStringLiteral("10-20"));
        backup = true;
        break;
    case PRS1_MODE_ST_AVAPS:
        if (rate != 0 && rate != 9 && rate != 10)
            UNEXPECTED("breath_rate", rate, QStringLiteral("9 or 10"));
        if (inspiration < 10 || inspiration > 30)
            UNEXPECTED("timed_inspiration", inspiration, QStringLiteral("10-30"));
        backup = true;
        break;
    case PRS1_MODE_PC_AVAPS:
        CHECK_EQ("breath_rate", rate, 0);
        CHECK_EQ("timed_inspiration", inspiration, 30);
        backup = true;
        break;
    default:
        UNEXPECTED("cpapmode", mode, QStringLiteral("CPAP, S, S/T, or PC"));
        break;
    }
    if (backup) {
        addSetting(PRS1_SETTING_BACKUP_BREATH_MODE, PRS1Backup_Fixed);
        addSetting(PRS1_SETTING_BACKUP_BREATH_RATE, rate);
        AddEvent(new PRS1ScaledSettingEvent(PRS1_SETTING_BACKUP_TIMED_INSPIRATION, inspiration, 0.1f));
    }

    CHECK_EQ("data[0x11]", data[0x11], 0);
    CHECK_EQ("data[0x14]", data[0x14], 0);

    if (data[0x12] != 0) {
        addSetting(PRS1_SETTING_RAMP_TIME, data[0x12]);
        addPressureSetting(PRS1_SETTING_RAMP_PRESSURE, data[0x13], gain);
    }

    const int pos = 0x15;
    if (familyVersion == 0) {
        ParseHumidifierSetting50Series(data[pos], true);
        const quint8 b22 = data[pos + 1];
        if (b22 != 0 && b22 != 10 && b22 != 30)
            UNEXPECTED("data[pos]", b22, QStringLiteral("10 or 30"));
        if (data[pos + 2] != 0 && data[pos + 2] != 15)
            UNEXPECTED("data[pos+1]", data[pos + 2], QStringLiteral("0 or 15"));
        if (data[pos + 3] != 0 && data[pos + 3] != 17)
            UNEXPECTED("data[pos+2]", data[pos + 3], QStringLiteral("0 or 17"));
    } else {
        ParseHumidifierSettingF3V3(data[pos], data[pos + 1], true);
        const quint8 mask = data[0x17];
        const quint8 tubing = data[0x18];
        if (mask != 0x10 && mask != 0x90)
            UNEXPECTED("data[0x17]", mask, QStringLiteral("0x10 or 0x90"));
        addSetting(PRS1_SETTING_MASK_RESIST_LOCK, (mask & 0x80) ? 1 : 0);
        addSetting(PRS1_SETTING_MASK_RESIST_SETTING, 1);
        addSetting(PRS1_SETTING_TUBING_LOCK, (tubing & 0x80) ? 1 : 0);
        addSetting(PRS1_SETTING_HOSE_DIAMETER, tubing & 0x7F);
        if ((tubing & 0x7F) != 15 && (tubing & 0x7F) != 22)
            UNEXPECTED("data[0x18] & 0x7f", tubing & 0x7F, QStringLiteral("22 or 15"));
        CHECK_EQ("data[pos]", data[0x19], 0);
        CHECK_EQ("data[pos+1]", data[0x1a], 0);
        CHECK_EQ("data[pos+2]", data[0x1b], 0);
    }
    return true;
}

void PRS1Chunk::ParseHumidifierSettingF3V3(quint8 humid1, quint8 humid2, bool add_setting)
{
    static const char FUNC[] = "ParseHumidifierSettingF3V3";
    const int level = humid1 & 7;
    const int tubeLevel = humid1 >> 5;
    const int tubeTemp = humid2 & 7;
    const bool adaptive = humid2 & 0x08;
    const bool heatedTube = humid2 & 0x10;
    const int disconnected = humid2 & 0x60;
    const bool fixed = humid2 & 0x80;

    if (level > 5)
        UNEXPECTED("humidlevel", level, QStringLiteral("<= 5"));
    CHECK_EQ("humid1 & 0x40", humid1 & 0x40, 64);
    CHECK_EQ("humid1 & 0x98", humid1 & 0x98, 0);
    if (tubeLevel > 5)
        UNEXPECTED("tubehumidlevel", tubeLevel, QStringLiteral("<= 5"));
    CHECK_EQ("tubehumidlevel & 4", tubeLevel & 4, 0);
    if (tubeTemp > 5)
        UNEXPECTED("tubetemp", tubeTemp, QStringLiteral("<= 5"));
    if (disconnected != 0 && disconnected != 0x20 && disconnected != 0x60)
        UNEXPECTED("humid2 & 0x60", disconnected, QStringLiteral("0x20 or 0x60"));
    if (!fixed && !disconnected && !heatedTube && !adaptive)
        UNEXPECTED("humidclassic", qint64(0), qint64(1));
    if (heatedTube && adaptive)
        UNEXPECTED("humid2", humid2, QStringLiteral("one bit set"));

    const int mode = heatedTube ? 2 : adaptive ? 1 : 0;
    if (!heatedTube && fixed && adaptive)
        UNEXPECTED("humid2", humid2, QStringLiteral("fixed or adaptive"));

    if (add_setting) {
        AddEvent(new PRS1ParsedSettingEvent(PRS1_SETTING_HUMID_STATUS, disconnected == 0 ? 1 : 0));
        if (disconnected == 0) {
            AddEvent(new PRS1ParsedSettingEvent(PRS1_SETTING_HUMID_MODE, mode));
            if (heatedTube) {
                AddEvent(new PRS1ParsedSettingEvent(PRS1_SETTING_HEATED_TUBE_TEMP, tubeTemp));
                AddEvent(new PRS1ParsedSettingEvent(PRS1_SETTING_HUMID_LEVEL, tubeLevel));
            } else {
                AddEvent(new PRS1ParsedSettingEvent(PRS1_SETTING_HUMID_LEVEL, level));
            }
        }
    }

    if (!heatedTube && fixed && level == 1)
        UNEXPECTED("humidlevel", level, QStringLiteral("!= 1"));
    if (heatedTube) {
        if (tubeTemp != 0 && tubeLevel != 2 && tubeLevel != 3)
            UNEXPECTED("tubehumidlevel", tubeLevel, QStringLiteral("2 or 3"));
        if (tubeTemp == 2)
            UNEXPECTED("tubetemp", tubeTemp, QStringLiteral("!= 2"));
    }
}

bool PRS1Chunk::ParseEventsF3V03()
{
    static const char FUNC[] = "ParseEventsF3V03";
    if (wrongFamily(FUNC, 3, familyVersion == 0 || familyVersion == 3))
        return false;
    if (fileVersion == 3)
        qWarning().noquote() << "F3V3 event file with fileVersion 3?";
    const int record_size = 16;
    CHECK_EQ("this->m_data.size() % record_size", m_data.size() % record_size, 0);
    const int n = m_data.size() / record_size;
    CHECK_EQ("this->htype", htype, 1);
    CHECK_EQ("this->interval_count", interval_count, n);
    CHECK_EQ("this->interval_seconds", interval_seconds, 120);
    for (const PRS1ChannelInfo &channel : std::as_const(channels))
        CHECK_EQ("channel.interleave", channel.interleave, 1);

    const bool v3 = familyVersion == 3;
    const auto *data = reinterpret_cast<const unsigned char *>(m_data.constData());
    int t = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned char *h = data + i * record_size;
        t += 120;
        AddEvent(new PRS1IPAPAverageEvent(t, u16(h), 0.1f));
        AddEvent(new PRS1EPAPAverageEvent(t, u16(h + 2), 0.1f));
        AddEvent(new PRS1TotalLeakEvent(t, h[4]));
        AddEvent(new PRS1TidalVolumeEvent(t, h[5], 10.0f, 2));
        AddEvent(new PRS1FlowRateEvent(t, h[6]));
        AddEvent(new PRS1PatientTriggeredBreathsEvent(t, h[7]));
        AddEvent(new PRS1RespiratoryRateEvent(t, h[8]));
        if (v3) {
            if (h[9] < 4 || h[9] > 84)
                UNEXPECTED("h[9]", h[9], QStringLiteral("5-84"));
            if (h[10] & ~0x08)
                UNEXPECTED("h[10]", h[10], QStringLiteral("0 or 8"));
        } else {
            if (h[9] < 4 || h[9] > 65)
                UNEXPECTED("h[9]", h[9], QStringLiteral("4-65"));
            if (h[10] >= 16)
                UNEXPECTED("h[10]", h[10], QStringLiteral("known bits"));
        }
        AddEvent(new PRS1MinuteVentilationEvent(t, h[11]));
        if (v3) {
            AddEvent(new PRS1HypopneaCount(t, h[12]));
            AddEvent(new PRS1ClearAirwayCount(t, h[13]));
            AddEvent(new PRS1ObstructiveApneaCount(t, h[14]));
            AddEvent(new PRS1LeakEvent(t, h[15]));
        } else {
            CHECK_EQ("h[12]", h[12], 0);
            AddEvent(new PRS1HypopneaCount(t, h[13]));
            AddEvent(new PRS1ClearAirwayCount(t, h[14]));
            AddEvent(new PRS1ObstructiveApneaCount(t, h[15]));
        }
        AddEvent(new PRS1IntervalBoundaryEvent(t));
    }
    duration = t;
    return true;
}

bool PRS1Chunk::ParseSummaryF3V6()
{
    static const char FUNC[] = "ParseSummaryF3V6";
    if (wrongFamily(FUNC, 3, familyVersion == 6))
        return false;
    static const QVector<int> minimums = {1, 37, 9, 7, 4, 2, 1, 2, 2, 1, 24, 2, 4};
    return walkHblockSummary(FUNC, 46, 58, minimums,
                             [this](quint8 code, const unsigned char *data, int size, int pos, quint32 &t) {
                                 switch (code) {
                                 case 0x00:
                                     CHECK_EQ("pos", pos + 1, 1);
                                     CHECK_EQ("size", size, 1);
                                     break;
                                 case 0x01:
                                     return ParseSettingsF3V6(data, size);
                                 case 0x02: {
                                     CHECK_EQ("data[pos]", data[0], 0);
                                     CHECK_EQ("data[pos+1]", data[1], 1);
                                     if (data[2] > 2)
                                         UNEXPECTED("data[pos+2]", data[2], QStringLiteral("1 or 2"));
                                     if (data[2] != 0)
                                         AddEvent(new PRS1ParsedSettingEvent(PRS1_SETTING_APNEA_ALARM, data[2] * 10));
                                     CHECK_EQ("data[pos+3]", data[3], 1);
                                     CHECK_EQ("data[pos+4]", data[4], 1);
                                     if (data[5] > 1)
                                         UNEXPECTED("data[pos+5]", data[5], QStringLiteral("0 or 1"));
                                     CHECK_EQ("data[pos+6]", data[6], 2);
                                     CHECK_EQ("data[pos+7]", data[7], 1);
                                     CHECK_EQ("data[pos+8]", data[8], 0);
                                     if (size >= 10) {
                                         // Only the bytes the record holds are compared.
                                         CHECK_EQ("data[pos+9]", data[9], 3);
                                         if (size >= 11)
                                             CHECK_EQ("data[pos+10]", data[10], 1);
                                         if (size >= 12)
                                             CHECK_EQ("data[pos+11]", data[11], 0);
                                         CHECK_EQ("size", size, 12);
                                     }
                                     break;
                                 }
                                 case 0x03:
                                     t += u16(data);
                                     AddEvent(new PRS1ParsedSliceEvent(int(t), EquipmentOff));
                                     break;
                                 case 0x04:
                                     t += u16(data);
                                     AddEvent(new PRS1ParsedSliceEvent(int(t), MaskOn));
                                     ParseHumidifierSettingV3(data[2], data[3]);
                                     break;
                                 case 0x05:
                                     t += u16(data);
                                     AddEvent(new PRS1ParsedSliceEvent(int(t), MaskOff));
                                     break;
                                 case 0x06:
                                 case 0x07:
                                 case 0x08:
                                     break;
                                 case 0x0A:
                                     CHECK_EQ("data[pos+1]", data[1], 0);
                                     CHECK_EQ("data[pos+3]", data[3], 0);
                                     CHECK_EQ("data[pos+5]", data[5], 0);
                                     CHECK_EQ("data[pos+9]", data[9], 0);
                                     CHECK_EQ("data[pos+0xb]", data[0xb], 0);
                                     CHECK_EQ("data[pos+0xd]", data[0xd], 0);
                                     CHECK_EQ("data[pos+0x10]", data[0x10], 0);
                                     CHECK_EQ("data[pos+0x17]", data[0x17], 0);
                                     break;
                                 case 0x0C:
                                     t += u16(data);
                                     ParseHumidifierSettingV3(data[2], data[3]);
                                     break;
                                 default:
                                     UNEXPECTED("code", code, QStringLiteral("known slice code"));
                                     break;
                                 }
                                 return true;
                             });
}

namespace {

int f3v6SettingMinimum(quint8 code)
{
    switch (code) {
    case 0x1E:
        return 3;
    case 0x35:
        return 2;
    default:
        return 1;
    }
}

} // namespace

bool PRS1Chunk::ParseSettingsF3V6(const unsigned char *data, int size)
{
    static const char FUNC[] = "ParseSettingsF3V6";
    const float gain = 0.125f;
    int cpapmode = PRS1_MODE_UNKNOWN;
    int flexmode = -1;
    int fixed_epap = 0;
    int fixed_ipap = 0;
    int min_ipap = 0;
    return walkSettingEntries(
        data, size, f3v6SettingMinimum, [&](quint8 code, const unsigned char *b, int len, int pos) {
            auto checkLen = [&](int expected) { CHECK_EQ("len", len, expected); };
            auto checkAvaps = [&]() {
                if (!isAvaps(cpapmode))
                    UNEXPECTED("cpapmode", cpapmode, QStringLiteral("PRS1_MODE_ST_AVAPS or PRS1_MODE_PC_AVAPS"));
            };
            auto checkEpap = [&]() {
                if (fixed_epap == 0)
                    UNEXPECTED("fixed_epap", qint64(0), QStringLiteral(">0"));
            };
            switch (code) {
            case 0x00:
                CHECK_EQ("pos", pos + 2, 2);
                checkLen(1);
                switch (b[0]) {
                case 0:
                    cpapmode = PRS1_MODE_CPAP;
                    break;
                case 1:
                    cpapmode = PRS1_MODE_S;
                    break;
                case 2:
                    cpapmode = PRS1_MODE_ST;
                    break;
                case 4:
                    cpapmode = PRS1_MODE_PC;
                    break;
                default:
                    UNEXPECTED("data[pos]", b[0], QStringLiteral("known device mode"));
                    break;
                }
                break;
            case 0x01:
                checkLen(1);
                switch (b[0]) {
                case 2:
                    flexmode = FLEX_RiseTime;
                    if (cpapmode == PRS1_MODE_ST)
                        cpapmode = PRS1_MODE_ST_AVAPS;
                    else if (cpapmode == PRS1_MODE_PC)
                        cpapmode = PRS1_MODE_PC_AVAPS;
                    else
                        UNEXPECTED("cpapmode", cpapmode, QStringLiteral("S/T or PC"));
                    break;
                case 1:
                    flexmode = FLEX_BiFlex;
                    CHECK_EQ("cpapmode", cpapmode, PRS1_MODE_S);
                    break;
                case 0:
                    if (cpapmode == PRS1_MODE_CPAP)
                        flexmode = FLEX_None;
                    else if (cpapmode == PRS1_MODE_S || cpapmode == PRS1_MODE_ST)
                        flexmode = FLEX_RiseTime;
                    else
                        UNEXPECTED("cpapmode", cpapmode, QStringLiteral("CPAP, S, or S/T"));
                    break;
                default:
                    UNEXPECTED("data[pos]", b[0], QStringLiteral("known flex mode"));
                    break;
                }
                addSetting(PRS1_SETTING_CPAP_MODE, cpapmode);
                addSetting(PRS1_SETTING_FLEX_MODE, flexmode);
                break;
            case 0x02:
                checkLen(1);
                CHECK_EQ("data[pos]", b[0], 0);
                break;
            case 0x03:
                checkLen(1);
                CHECK_EQ("cpapmode", cpapmode, PRS1_MODE_CPAP);
                addPressureSetting(PRS1_SETTING_PRESSURE, b[0], gain);
                break;
            case 0x04:
                checkLen(1);
                if (cpapmode == PRS1_MODE_CPAP)
                    UNEXPECTED("cpapmode", cpapmode, QStringLiteral("!cpap"));
                addPressureSetting(PRS1_SETTING_EPAP, b[0], gain);
                fixed_epap = b[0];
                break;
            case 0x07:
                checkLen(1);
                if (cpapmode != PRS1_MODE_S && cpapmode != PRS1_MODE_ST)
                    UNEXPECTED("cpapmode", cpapmode, QStringLiteral("PRS1_MODE_S or PRS1_MODE_ST"));
                addPressureSetting(PRS1_SETTING_IPAP, b[0], gain);
                addPressureSetting(PRS1_SETTING_PS, b[0] - fixed_epap, gain);
                fixed_ipap = b[0];
                checkEpap();
                break;
            case 0x08:
                checkLen(1);
                CHECK_EQ("fixed_ipap", fixed_ipap, 0);
                checkAvaps();
                addPressureSetting(PRS1_SETTING_IPAP_MIN, b[0], gain);
                addPressureSetting(PRS1_SETTING_PS_MIN, b[0] - fixed_epap, gain);
                min_ipap = b[0];
                checkEpap();
                break;
            case 0x09:
                checkLen(1);
                CHECK_EQ("fixed_ipap", fixed_ipap, 0);
                checkAvaps();
                if (min_ipap == 0)
                    UNEXPECTED("min_ipap", qint64(0), QStringLiteral(">0"));
                addPressureSetting(PRS1_SETTING_IPAP_MAX, b[0], gain);
                addPressureSetting(PRS1_SETTING_PS_MAX, b[0] - fixed_epap, gain);
                checkEpap();
                break;
            case 0x19:
                checkLen(1);
                checkAvaps();
                addSetting(PRS1_SETTING_TIDAL_VOLUME, b[0] * 10);
                break;
            case 0x1E:
                checkLen(3);
                if (cpapmode == PRS1_MODE_CPAP || cpapmode == PRS1_MODE_S)
                    UNEXPECTED("cpapmode", cpapmode, QStringLiteral("S/T or PC"));
                if (b[0] == 0) {
                    addSetting(PRS1_SETTING_BACKUP_BREATH_MODE, PRS1Backup_Off);
                    CHECK_EQ("data[pos+1]", b[1], 0);
                    CHECK_EQ("data[pos+2]", b[2], 0);
                } else if (b[0] == 2) {
                    if (b[1] < 9 || b[1] > 15)
                        UNEXPECTED("breath_rate", b[1], QStringLiteral("9-15"));
                    if (b[2] < 8 || b[2] > 20)
                        UNEXPECTED("timed_inspiration", b[2], QStringLiteral("8-20"));
                    addSetting(PRS1_SETTING_BACKUP_BREATH_MODE, PRS1Backup_Fixed);
                    addSetting(PRS1_SETTING_BACKUP_BREATH_RATE, b[1]);
                    AddEvent(new PRS1ScaledSettingEvent(PRS1_SETTING_BACKUP_TIMED_INSPIRATION, b[2], 0.1f));
                } else {
                    UNEXPECTED("data[pos]", b[0], QStringLiteral("0 or 2"));
                }
                break;
            case 0x2E:
                checkLen(1);
                if (flexmode == FLEX_RiseTime) {
                    if (b[0] < 1 || b[0] > 6)
                        UNEXPECTED("data[pos]", b[0], QStringLiteral("1-6"));
                    addSetting(PRS1_SETTING_RISE_TIME, b[0]);
                } else if (flexmode == FLEX_BiFlex) {
                    addSetting(PRS1_SETTING_FLEX_LEVEL, b[0]);
                } else {
                    UNEXPECTED("flexmode", flexmode, QStringLiteral("BiFlex or RiseTime"));
                }
                break;
            case 0x2F:
                checkLen(1);
                if (flexmode == FLEX_RiseTime) {
                    addSetting(PRS1_SETTING_RISE_TIME_LOCK, lockValue(FUNC, __LINE__, b[0]));
                } else if (flexmode == FLEX_BiFlex) {
                    CHECK_EQ("cpapmode", cpapmode, PRS1_MODE_S);
                    addSetting(PRS1_SETTING_FLEX_LOCK, lockValue(FUNC, __LINE__, b[0]));
                } else {
                    UNEXPECTED("flexmode", flexmode, QStringLiteral("BiFlex or RiseTime"));
                }
                break;
            case 0x39:
                checkLen(1);
                addSetting(PRS1_SETTING_TUBING_LOCK, lockValue(FUNC, __LINE__, b[0]));
                break;
            case 0x3B:
                checkLen(1);
                if (b[0] >= 3)
                    UNEXPECTED("data[pos]", b[0], QStringLiteral("2 or 1"));
                ParseTubingTypeV3(b[0]);
                break;
            default:
                if (!parseSharedSettingV3(FUNC, code, b, len))
                    unknownSetting(FUNC, __LINE__, data, size, code, pos, len);
                break;
            }
        });
}

bool PRS1Chunk::ParseEventsF3V6()
{
    static const char FUNC[] = "ParseEventsF3V6";
    if (wrongFamily(FUNC, 3, familyVersion == 6))
        return false;
    static const QVector<int> minimums = {2, 3, 14, 3, 3, 3, 4, 5, 3, 5, 3, 3, 2, 2, 2, 2};
    return walkHblockEvents(FUNC, minimums, [this](quint8 code, const unsigned char *b, int, int, int t) {
        switch (code) {
        case 0x01:
            AddEvent(new PRS1TimedBreathEvent(t, b[2]));
            break;
        case 0x02:
            AddEvent(new PRS1IPAPAverageEvent(t, b[4], 0.125f));
            AddEvent(new PRS1EPAPAverageEvent(t, b[3], 0.125f));
            AddEvent(new PRS1TotalLeakEvent(t, b[5]));
            AddEvent(new PRS1RespiratoryRateEvent(t, b[6]));
            AddEvent(new PRS1PatientTriggeredBreathsEvent(t, b[7]));
            AddEvent(new PRS1MinuteVentilationEvent(t, b[8]));
            AddEvent(new PRS1TidalVolumeEvent(t, b[9], 10.0f, 2));
            AddEvent(new PRS1Test2Event(t, b[10]));
            AddEvent(new PRS1Test1Event(t, b[11]));
            AddEvent(new PRS1SnoreEvent(t, b[12]));
            AddEvent(new PRS1LeakEvent(t, b[13]));
            AddEvent(new PRS1IntervalBoundaryEvent(t));
            break;
        case 0x03:
            AddEvent(new PRS1PressurePulseEvent(t, b[2]));
            break;
        case 0x04:
            AddEvent(new PRS1ObstructiveApneaEvent(t - b[2], 0));
            break;
        case 0x05:
            AddEvent(new PRS1ClearAirwayEvent(t - b[2], 0));
            break;
        case 0x06:
            AddEvent(new PRS1HypopneaEvent(t - b[3], 0));
            break;
        case 0x07:
            addSpanEvent(EV_PRS1_PB, t, b + 2);
            break;
        case 0x09:
            addSpanEvent(EV_PRS1_LL, t, b + 2);
            break;
        case 0x08:
            AddEvent(new PRS1RERAEvent(t - b[2], 0));
            break;
        case 0x0A:
        case 0x0B:
            AddEvent(new PRS1HypopneaEvent(t - b[2], 0));
            break;
        case 0x0C:
            AddEvent(new PRS1ApneaAlarmEvent(t));
            break;
        case 0x0D:
            AddEvent(new PRS1LowMinuteVentilationAlarmEvent(t));
            break;
        default:
            return false;
        }
        return true;
    });
}
