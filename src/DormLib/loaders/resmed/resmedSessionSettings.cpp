#include "DormLib/loaders/resmed/resmedSessionSettings.h"

#include "DormLib/loaders/resmed/resmedChannels.h"
#include "DormLib/loaders/resmed/resmedDay.h"
#include "DormLib/loaders/resmed/resmedStr.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/schema.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Humidifier and temperature settings are kept within a signed 16-bit number.
qint32 shortInt(double v)
{
    return qBound(qint32(std::numeric_limits<qint16>::min()), wholeSetting(v),
                  qint32(std::numeric_limits<qint16>::max()));
}

double roundToTenth(double v)
{
    const double scaled = v * 10.0 + (v < 0 ? -0.5 : 0.5);
    return std::trunc(scaled) / 10.0;
}

class SettingsWriter
{
public:
    explicit SettingsWriter(Session *sess) : settings(sess->settings()) {}

    // When present (0 or more).
    void setFloat(ChannelID code, float value)
    {
        if (value >= 0)
            settings[code] = value;
    }
    void setInt(ChannelID code, double value)
    {
        if (value >= 0)
            settings[code] = wholeSetting(value);
    }
    // When above 0.
    void setPositive(ChannelID code, float value)
    {
        if (value > 0)
            settings[code] = value;
    }

    QHash<ChannelID, QVariant> &settings;
};

// Cycle, trigger and inspiration-time limits of the bi-level and ventilation modes.
void applyTiming(SettingsWriter &w, const STRRecord &r)
{
    w.setInt(RMAS1x_Cycle, r.s_Cycle);
    w.setInt(RMAS1x_Trigger, r.s_Trigger);
    w.setFloat(RMAS1x_TiMax, r.s_TiMax);
    w.setFloat(RMAS1x_TiMin, r.s_TiMin);
}

void applyRise(SettingsWriter &w, const STRRecord &r)
{
    w.setInt(RMAS1x_RiseEnable, r.s_RiseEnable);
    w.setFloat(RMAS1x_RiseTime, r.s_RiseTime);
}

void applyModePressures(SettingsWriter &w, const STRRecord &r, int mode)
{
    switch (mode) {
    case 1:
        w.setFloat(ch::Pressure, r.set_pressure);
        break;
    case 2:
        w.setFloat(ch::PressureMin, r.min_pressure);
        w.setFloat(ch::PressureMax, r.max_pressure);
        break;
    case 3:
        w.setFloat(ch::EPAP, r.epap);
        w.setFloat(ch::IPAP, r.ipap);
        w.setFloat(ch::PS, r.ps);
        applyTiming(w, r);
        applyRise(w, r);
        break;
    case 4:
        w.setFloat(ch::EPAPLo, r.min_epap);
        w.setFloat(ch::IPAPHi, r.max_ipap);
        w.setFloat(ch::PS, r.ps);
        applyTiming(w, r);
        break;
    case 6:
        w.setFloat(ch::EPAP, r.epap);
        w.setFloat(ch::PSMin, r.min_ps);
        w.setFloat(ch::PSMax, r.max_ps);
        w.setFloat(ch::IPAPHi, r.max_ipap);
        break;
    case 7:
        w.setFloat(ch::EPAPHi, r.max_epap);
        w.setFloat(ch::EPAPLo, r.min_epap);
        w.setFloat(ch::IPAPHi, r.max_ipap);
        w.setFloat(ch::IPAPLo, r.min_ipap);
        w.setFloat(ch::PSMin, r.min_ps);
        w.setFloat(ch::PSMax, r.max_ps);
        break;
    case 8:
        if (r.epapAuto == 0) {
            w.setPositive(ch::EPAP, r.epap);
        } else {
            w.setPositive(ch::EPAPHi, r.max_epap);
            w.setPositive(ch::EPAPLo, r.min_epap);
        }
        w.setPositive(ch::PSMin, r.min_ps);
        w.setPositive(ch::PSMax, r.max_ps);
        w.setPositive(ch::PS, r.ps);
        break;
    default:
        qDebug() << "Setting session pressures for R.mode" << r.mode;
        w.setPositive(ch::Pressure, r.set_pressure);
        w.setPositive(ch::PressureMin, r.min_pressure);
        w.setPositive(ch::PressureMax, r.max_pressure);
        w.setPositive(ch::EPAPHi, r.max_epap);
        w.setPositive(ch::EPAPLo, r.min_epap);
        w.setPositive(ch::IPAPHi, r.max_ipap);
        w.setPositive(ch::IPAPLo, r.min_ipap);
        w.setPositive(ch::PSMin, r.min_ps);
        w.setPositive(ch::PSMax, r.max_ps);
        w.setPositive(ch::PS, r.ps);
        w.setPositive(ch::EPAP, r.epap);
        w.setPositive(ch::IPAP, r.ipap);
        break;
    }
}

void applyIVAPS(SettingsWriter &w, const STRRecord &r)
{
    w.setFloat(RMVENT_iHeight, r.s_iVAPS_Height);
    w.setFloat(RMVENT_iAlvMinVent, r.s_iVAPS_AlvMinVent);
    w.setFloat(RMVENT_iRespRate, r.s_iVAPS_RespRate);
    applyTiming(w, r);
    applyRise(w, r);
    if (r.epapAuto >= 0)
        w.settings[RMVENT_AutoEPAP] = r.epapAuto != 0 ? 1 : 0;
    w.setFloat(RMVENT_StartEPAP, r.ramp_pressure);
}

// The apneas an hour of AI that OAI, CAI and UAI leave out, which the device counts in its AHI
// all the same; 0 when they leave none. The indices come in tenths: a smaller rest is rounding.
float unkindedApneas(const STRRecord &r)
{
    if (r.ai <= 0)
        return 0;
    float kinded = 0;
    for (float index : {r.oai, r.cai, r.uai})
        kinded += std::max(index, 0.0F);
    const float rest = r.ai - kinded;
    return rest >= 0.05F ? rest : 0;
}

} // namespace

void applySTRSettings(Session *sess, const STRRecord &r)
{
    SettingsWriter w(sess);
    const int mode = r.mode >= 0 ? wholeSetting(r.mode) : -1;

    if (mode >= 0) {
        w.settings[ch::PAPMode] = r.mode;
        w.settings[RMS9_Mode] = r.rms9_mode;
        if (r.min_pressure == 0)
            qDebug() << "Min Pressure is zero, R.mode is" << r.mode;
        applyModePressures(w, r, mode);
        if (mode == 8)
            applyIVAPS(w, r);
    }

    const int resmedMode = r.rms9_mode >= 0 ? wholeSetting(r.rms9_mode) : -1;
    if (resmedMode == 4) {
        w.setFloat(RMVENT_iBR, r.s_iBR);
        w.setFloat(RMVENT_iRespRate, r.s_TgtRR);
    }
    if (resmedMode == 4 || resmedMode == 10)
        w.setFloat(RMVENT_BackupRate, r.s_BackupRate);
    if (resmedMode == 2)
        w.setFloat(RMVENT_RespRate, r.s_RespRate);

    w.setInt(EPR, r.epr);
    if (r.epr > 0)
        w.setInt(EPRLevel, r.epr_level);

    w.setInt(RMS9_RampEnable, r.ramp_enable);
    if (r.ramp_enable > 0) {
        w.setFloat(ch::RampTime, r.ramp_time);
        const bool bilevel = mode >= 3 && mode <= 8;
        w.setFloat(bilevel ? RMVENT_StartEPAP : ch::RampPressure, r.ramp_pressure);
    }
    w.setFloat(RMVENT_RampDown, r.s_RampDownEnable);

    w.setInt(RMS9_SmartStart, r.s_SmartStart);
    w.setInt(RMAS11_SmartStop, r.s_SmartStop);
    w.setInt(RMS9_ABFilter, r.s_ABFilter);
    w.setInt(RMS9_ClimateControl, r.s_ClimateControl);
    w.setInt(RMS9_Mask, r.s_Mask);
    w.setInt(RMS9_PTAccess, r.s_PtAccess);
    w.setInt(RMAS11_PTView, r.s_PtView);

    if (r.s_HumEnable >= 0) {
        w.settings[RMS9_HumidStat] = shortInt(r.s_HumEnable);
        if (r.s_HumEnable > 0 && r.s_HumLevel >= 0)
            w.settings[RMS9_HumidLevel] = shortInt(r.s_HumLevel);
    }
    if (r.s_TempEnable >= 0) {
        w.settings[RMS9_TempEnable] = shortInt(r.s_TempEnable);
        if (r.s_TempEnable > 0 && r.s_Temp >= 0)
            w.settings[RMS9_Temp] = shortInt(r.s_Temp);
    }

    w.setInt(RMAS1x_Comfort, r.s_Comfort);
}

void applySTRSummary(Session *sess, const STRRecord &r)
{
    const struct
    {
        ChannelID code;
        float median;
        float max;
    } maxima[] = {
        { ch::Leak, r.leakmed, r.leakmax },
        { ch::RespRate, r.rr50, r.rrmax },
        { ch::MinuteVent, r.mv50, r.mvmax },
        { ch::TidalVolume, r.tv50, r.tvmax },
        { ch::MaskPressure, r.mp50, r.mpmax },
    };
    for (const auto &m : maxima) {
        if (m.median >= 0)
            sess->setMax(m.code, m.max);
    }

    const struct
    {
        ChannelID code;
        float index;
    } indices[] = {
        { ch::Obstructive, r.oai },
        { ch::Hypopnea, r.hi },
        { ch::ClearAirway, r.cai },
        { ch::Apnea, std::max(r.uai, 0.0F) + unkindedApneas(r) },
        { ch::CSR, r.csr },
    };
    const double hours = sess->hours();
    for (const auto &i : indices) {
        if (i.index > 0) {
            sess->setCph(i.code, i.index);
            sess->setCount(i.code, float(i.index * hours));
        }
    }
}

void guessPAPMode(Session *sess)
{
    const float lo = sess->Min(ch::Pressure);
    const float hi = sess->Max(ch::Pressure);
    QHash<ChannelID, QVariant> &settings = sess->settings();
    if (hi - lo < 0.1F) {
        settings[ch::PAPMode] = 1;
        settings[ch::Pressure] = roundToTenth(hi);
    } else {
        settings[ch::PAPMode] = 2;
        settings[ch::PressureMin] = roundToTenth(lo);
        settings[ch::PressureMax] = roundToTenth(hi);
    }
}
