#include "DormLib/loaders/resmed/resmedStr.h"

#include "DormLib/loaders/resmed/resmedChannels.h"
#include "DormLib/loaders/resmed/resmedEDFInfo.h"
#include "DormLib/loaders/resmed/resmedSignalLabels.h"
#include "DormLib/schema/schema.h"

#include <QDebug>

#include <atomic>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// The ResMed mode of a device with the newer numbering, in the older numbers.
int translateNewMode(int v)
{
    static const int table[] = { 1, 11, 0, 3, 16, 7, 8, 6 };
    return v >= 1 && v <= 8 ? table[v - 1] : 16;
}

// The ResMed mode on the scale of the PAPMode channel.
int papModeOf(int resmedMode)
{
    switch (resmedMode) {
    case 0:
        return 1;
    case 1:
    case 11:
        return 2;
    case 2:
    case 3:
    case 4:
    case 5:
        return 3;
    case 6:
        return 4;
    case 7:
        return 6;
    case 8:
        return 7;
    case 9:
        return 8;
    default:
        return 0;
    }
}

// Values of one record of an STR file; a signal that is missing or holds no sample for the
// record gives no value.
class RecordValues
{
public:
    RecordValues(ResMedEDFInfo &edf, qint64 k, bool newNumbering) : lower(newNumbering ? 1 : 0), edf(edf), k(k) {}

    std::optional<float> of(EDFSignalInfo *sig) const
    {
        qint16 d = 0;
        if (!strSample(sig, k, d))
            return std::nullopt;
        return d * sig->gain + sig->offset;
    }
    std::optional<float> label(const QString &name, int occurrence = 0) const
    {
        return of(edf.FindSignal(name, occurrence));
    }
    std::optional<float> channel(ChannelID code) const { return of(lookupSignal(&edf, code)); }

    // Field assignments that leave the field alone when the value is absent.
    bool set(const QString &name, float &field) const { return put(label(name), field); }
    bool set(ChannelID code, float &field) const { return put(channel(code), field); }
    // A whole number, lowered by one under the newer numbering.
    bool setCode(const QString &name, qint32 &field) const
    {
        const auto v = label(name);
        if (v)
            field = wholeSetting(*v) - lower;
        return bool(v);
    }

    int lower;

private:
    static bool put(const std::optional<float> &v, float &field)
    {
        if (v)
            field = *v;
        return bool(v);
    }

    ResMedEDFInfo &edf;
    qint64 k;
};

std::atomic<bool> eprWithoutLevelReported{false};

void readEPR(const RecordValues &v, bool newNumbering, STRRecord &r)
{
    const auto eprValue = v.channel(EPR);
    float e = eprValue ? *eprValue - v.lower : -1;
    const auto levelValue = v.channel(EPRLevel);
    float l = levelValue ? *levelValue : -1;

    const auto type = v.label(QStringLiteral("S.EPR.EPRType"));
    if (type)
        e = *type + 1 - v.lower;

    const auto enable = v.label(QStringLiteral("S.EPR.EPREnable"));
    const auto clinical = v.label(QStringLiteral("S.EPR.ClinEnable"));
    bool off = false;
    if (enable) {
        const int offValue = newNumbering ? 1 : 0;
        off = wholeSetting(*enable) == offValue || !clinical || wholeSetting(*clinical) - v.lower == 0;
    } else {
        off = bool(type);
    }
    if (off) {
        e = 0;
        l = 0;
    }

    if (e >= 0 && l >= 0) {
        r.epr = e;
        r.epr_level = l;
    } else if (e >= 0) {
        r.epr = e > 0 ? 1 : 0;
        r.epr_level = e;
        if (!eprWithoutLevelReported.exchange(true))
            qDebug() << "If you can read this, please tell the developers you found a ResMed with EPR but no "
                        "EPR_LEVEL so he can remove this warning";
    } else if (l >= 0) {
        r.epr_level = l;
        r.epr = l > 0 ? 1 : 0;
    }
}

// Rise, cycle, trigger and inspiration-time settings of the bi-level and ventilation modes.
void readBilevelTiming(const RecordValues &v, bool newNumbering, int resmedMode, STRRecord &r)
{
    QString prefix;
    bool rise = false;
    bool timing = false;
    if (resmedMode >= 2 && resmedMode <= 5) {
        prefix = newNumbering ? QStringLiteral("S.S.") : QStringLiteral("S.");
        if (resmedMode == 3)
            v.setCode(prefix + QStringLiteral("EasyBreathe"), r.s_EasyBreathe);
        rise = true;
        timing = resmedMode == 3 || resmedMode == 4;
    } else if (resmedMode == 6) {
        prefix = newNumbering ? QStringLiteral("S.VA.") : QStringLiteral("S.");
        timing = true;
    } else if (resmedMode == 9) {
        prefix = newNumbering ? QStringLiteral("S.S.") : QStringLiteral("S.");
        rise = true;
        timing = true;
    } else {
        return;
    }
    if (rise) {
        v.setCode(prefix + QStringLiteral("RiseEnable"), r.s_RiseEnable);
        v.set(prefix + QStringLiteral("RiseTime"), r.s_RiseTime);
    }
    if (timing) {
        v.setCode(prefix + QStringLiteral("Cycle"), r.s_Cycle);
        v.setCode(prefix + QStringLiteral("Trigger"), r.s_Trigger);
        v.set(prefix + QStringLiteral("TiMax"), r.s_TiMax);
        v.set(prefix + QStringLiteral("TiMin"), r.s_TiMin);
    }
}

} // namespace

qint32 wholeSetting(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    // One above the minimum, so lowering by one stays in range.
    if (v <= double(std::numeric_limits<qint32>::min() + 1))
        return std::numeric_limits<qint32>::min() + 1;
    return qint32(std::round(v));
}

bool isNewNumbering(const QString &modelNumber)
{
    bool ok = false;
    const int number = modelNumber.toInt(&ok, 10);
    return ok && number >= 39000;
}

void readSTRSettings(ResMedEDFInfo &edf, qint64 k, bool newNumbering, STRRecord &r)
{
    const RecordValues v(edf, k, newNumbering);

    // Mode: the device's own number, then the same on the PAPMode scale.
    // The integer mode stays in a local: a float holding a saturated value does not convert back.
    int mode = 0;
    int resmedMode = -1;
    if (const auto value = v.channel(ch::PAPMode)) {
        resmedMode = wholeSetting(*value);
        if (newNumbering)
            resmedMode = translateNewMode(resmedMode);
        mode = papModeOf(resmedMode);
        r.rms9_mode = resmedMode;
        r.mode = mode;
    } else if (r.rms9_mode >= 0) {
        resmedMode = wholeSetting(r.rms9_mode);
    }
    if (resmedMode < 0)
        resmedMode = -1;

    // Ramp start pressure; its label depends on the mode.
    if (resmedMode == 0)
        v.set(QStringLiteral("S.C.StartPress"), r.ramp_pressure);
    if (resmedMode == 1 && !v.set(QStringLiteral("S.AS.StartPress"), r.ramp_pressure))
        v.set(QStringLiteral("S.A.StartPress"), r.ramp_pressure);
    if (resmedMode == 11)
        v.set(QStringLiteral("S.AFH.StartPress"), r.ramp_pressure);
    if (mode == 3)
        v.set(QStringLiteral("S.BL.StartPress"), r.ramp_pressure);
    if (mode == 4 || mode == 6 || mode == 7)
        v.set(QStringLiteral("S.VA.StartPress"), r.ramp_pressure);

    v.set(ch::IPAP, r.ipap);
    v.set(ch::EPAP, r.epap);

    if (mode == 8) {
        v.set(QStringLiteral("S.i.StartPress"), r.ramp_pressure);
        if (const auto epap = v.label(QStringLiteral("S.i.EPAP"))) {
            r.epap = r.max_epap = r.min_epap = *epap;
        }
        v.set(QStringLiteral("S.i.EPAPAuto"), r.epapAuto);
        v.set(QStringLiteral("S.i.MinPS"), r.min_ps);
        v.set(QStringLiteral("S.i.MinEPAP"), r.min_epap);
        v.set(QStringLiteral("S.i.MaxEPAP"), r.max_epap);
        v.set(QStringLiteral("S.i.MaxPS"), r.max_ps);
        v.set(QStringLiteral("S.i.Height"), r.s_iVAPS_Height);
        v.set(QStringLiteral("S.i.AlvMinVent"), r.s_iVAPS_AlvMinVent);
        v.set(QStringLiteral("S.i.RespRate"), r.s_iVAPS_RespRate);
        if (r.epap >= 0 && r.epapAuto == 0) {
            r.max_ipap = r.epap + r.max_ps;
            r.min_ipap = r.epap + r.min_ps;
        } else {
            r.max_ipap = r.max_epap + r.max_ps;
            r.min_ipap = r.min_epap + r.min_ps;
        }
        qDebug() << "AVAPS mode; Ramp" << r.ramp_pressure << "Fixed EPAP"
                 << (r.epapAuto == 0 ? "True" : "False") << "EPAP" << r.epap << "Min EPAP" << r.min_epap
                 << "Max EPAP" << r.max_epap << "Min PS" << r.min_ps << "Max PS" << r.max_ps << "Min IPAP"
                 << r.min_ipap << "Max_IPAP" << r.max_ipap;
    }
    if (mode == 6) {
        v.set(QStringLiteral("S.AV.StartPress"), r.ramp_pressure);
        if (const auto epap = v.label(QStringLiteral("S.AV.EPAP"))) {
            r.epap = r.max_epap = r.min_epap = *epap;
        }
        v.set(QStringLiteral("S.AV.MinPS"), r.min_ps);
        if (v.set(QStringLiteral("S.AV.MaxPS"), r.max_ps)) {
            r.max_ipap = r.epap + r.max_ps;
            r.min_ipap = r.epap + r.min_ps;
        }
    }
    if (mode == 7) {
        v.set(QStringLiteral("S.AA.StartPress"), r.ramp_pressure);
        v.set(QStringLiteral("S.AA.MinEPAP"), r.min_epap);
        v.set(QStringLiteral("S.AA.MaxEPAP"), r.max_epap);
        v.set(QStringLiteral("S.AA.MinPS"), r.min_ps);
        if (v.set(QStringLiteral("S.AA.MaxPS"), r.max_ps)) {
            r.max_ipap = r.max_epap + r.max_ps;
            r.min_ipap = r.min_epap + r.min_ps;
        }
    }

    if (resmedMode != 11 || !v.set(QStringLiteral("S.AFH.MaxPress"), r.max_pressure))
        v.set(ch::PressureMax, r.max_pressure);
    if (resmedMode != 11 || !v.set(QStringLiteral("S.AFH.MinPress"), r.min_pressure))
        v.set(ch::PressureMin, r.min_pressure);

    v.set(ch::SetPressure, r.set_pressure);
    v.set(ch::EPAPHi, r.max_epap);
    v.set(ch::EPAPLo, r.min_epap);
    v.set(ch::IPAPHi, r.max_ipap);
    v.set(ch::IPAPLo, r.min_ipap);
    v.set(ch::PS, r.ps);

    // Fixed bi-level supports by the difference of its two pressures; "S.VA.PS" is the VPAPauto
    // setting, kept from that mode.
    if (mode == 3 && r.ipap >= 0 && r.epap >= 0)
        r.ps = r.ipap - r.epap;

    // ASV with variable EPAP keeps its pressure-support limits in the second pair of signals.
    const int occurrence = mode == 7 ? 1 : 0;
    if (const auto maxPs = v.label(QStringLiteral("Max PS"), occurrence))
        r.max_ps = *maxPs;
    if (const auto minPs = v.label(QStringLiteral("Min PS"), occurrence))
        r.min_ps = *minPs;

    if (mode == 7) {
        r.min_ipap = r.min_epap + r.min_ps;
        r.max_ipap = r.max_epap + r.max_ps;
    } else if (mode == 6) {
        r.min_ipap = r.epap + r.min_ps;
        r.max_ipap = r.epap + r.max_ps;
    }

    v.setCode(QStringLiteral("S.AS.Comfort"), r.s_Comfort);

    if (mode == 1 || mode == 2)
        readEPR(v, newNumbering, r);

    v.set(QStringLiteral("S.RampTime"), r.ramp_time);
    if (v.setCode(QStringLiteral("S.RampEnable"), r.ramp_enable) && r.ramp_enable == 2)
        r.ramp_time = -1;
    v.set(QStringLiteral("S.RampDownEnable"), r.s_RampDownEnable);
    v.set(QStringLiteral("S.BL.IBR"), r.s_iBR);
    v.set(QStringLiteral("S.BL.TgtRR"), r.s_TgtRR);
    v.set(QStringLiteral("S.BL.BackupRate"), r.s_BackupRate);
    v.set(QStringLiteral("S.BL.RespRate"), r.s_RespRate);

    v.setCode(QStringLiteral("S.EPR.ClinEnable"), r.epr_clinical_enable);
    v.setCode(QStringLiteral("S.EPR.EPREnable"), r.epr_enable);
    v.setCode(QStringLiteral("S.ABFilter"), r.s_ABFilter);
    v.setCode(QStringLiteral("S.ClimateControl"), r.s_ClimateControl);
    v.setCode(QStringLiteral("S.SmartStart"), r.s_SmartStart);
    v.setCode(QStringLiteral("S.SmartStop"), r.s_SmartStop);
    v.setCode(QStringLiteral("S.HumEnable"), r.s_HumEnable);
    v.setCode(QStringLiteral("S.TempEnable"), r.s_TempEnable);

    if (const auto mask = v.label(QStringLiteral("S.Mask"))) {
        const qint32 m = wholeSetting(*mask);
        r.s_Mask = !newNumbering ? m : (m >= 2 && m <= 4 ? m - 2 : 4);
    }
    if (const auto access = v.label(QStringLiteral("S.PtAccess"))) {
        if (newNumbering)
            r.s_PtView = wholeSetting(*access) - 1;
        else
            r.s_PtAccess = wholeSetting(*access);
    }
    v.set(QStringLiteral("S.HumLevel"), r.s_HumLevel);
    v.set(QStringLiteral("S.Temp"), r.s_Temp);
    if (const auto tube = v.label(QStringLiteral("S.Tube")))
        r.s_Tube = wholeSetting(*tube);

    readBilevelTiming(v, newNumbering, resmedMode, r);

    if (r.min_pressure == 0)
        qDebug() << "Min Pressure is zero on" << r.date.toString(Qt::TextDate);
}
