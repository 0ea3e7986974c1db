#include "DormLib/profiles/oximetrySettings.h"

#include "DormLib/common/constants.h"
#include "DormLib/profiles/initPref.h"
#include "DormLib/profiles/preferences.h"

OximetrySettings::OximetrySettings(Preferences *profile)
    : m_profile(profile)
{
    Preferences *p = m_profile;
    initPref(p, kKeyEnableOximetry, false);
    initPref(p, kKeyDefaultOxiDevice, QString());
    initPref(p, kKeySyncOximeterClock, true);
    initPref(p, kKeyOximeterType, 0);
    initPref(p, kKeySkipOxiIntroScreen, false);
    initPref(p, kKeySPO2DropDuration, m_defaultSpo2DropDuration);
    initPref(p, kKeySPO2DropPercentage, m_defaultSpo2DropPercentage);
    initPref(p, kKeyPulseChangeDuration, m_defaultPulseChangeDuration);
    initPref(p, kKeyPulseChangeBPM, m_defaultPulseChangeBPM);
    initPref(p, kKeyOxiDiscardThreshold, m_defaultOxiDiscardThreshold);
    initPref(p, kKeyOxiDesaturationThreshold, m_defaultOxiDesaturationThreshold);
    initPref(p, kKeyFlagPulseAbove, m_defaultFlagPulseAbove);
    initPref(p, kKeyFlagPulseBelow, m_defaultFlagPulseBelow);
    initPref(p, kKeyBaseSpO2Option, 0);
    initPref(p, kKeySpO2BaselineMethod, m_defaultSpo2BaselineMethod);
    initPref(p, kKeySpO2BaselineWindow, m_defaultSpo2BaselineWindow);
    initPref(p, kKeySpO2ManualBaseline, m_defaultSpo2ManualBaseline);
    initPref(p, kKeySpO2BaselinePercentile, m_defaultSpo2BaselinePercentile);
}

const QStringList &OximetrySettings::categoryKeys()
{
    static const QStringList keys = {
        kKeyEnableOximetry,     kKeyDefaultOxiDevice,       kKeySyncOximeterClock,        kKeyOximeterType,
        kKeySkipOxiIntroScreen, kKeySPO2DropDuration,       kKeySPO2DropPercentage,       kKeyPulseChangeDuration,
        kKeyPulseChangeBPM,     kKeyOxiDiscardThreshold,    kKeyOxiDesaturationThreshold, kKeyFlagPulseAbove,
        kKeyFlagPulseBelow,     kKeyBaseSpO2Option,         kKeySpO2BaselineMethod,       kKeySpO2BaselineWindow,
        kKeySpO2ManualBaseline, kKeySpO2BaselinePercentile,
    };
    return keys;
}

double OximetrySettings::get(const QString &key) const { return prefValue(m_profile, key).toDouble(); }
int OximetrySettings::getInt(const QString &key) const { return prefValue(m_profile, key).toInt(); }

QString OximetrySettings::defaultOxiDevice() const { return prefValue(m_profile, kKeyDefaultOxiDevice).toString(); }
void OximetrySettings::setDefaultOxiDevice(const QString &name) { storePref(m_profile, kKeyDefaultOxiDevice, name); }
bool OximetrySettings::syncOximeterClock() const { return prefValue(m_profile, kKeySyncOximeterClock).toBool(); }
void OximetrySettings::setSyncOximeterClock(bool on) { storePref(m_profile, kKeySyncOximeterClock, on); }
int OximetrySettings::oximeterType() const { return getInt(kKeyOximeterType); }
void OximetrySettings::setOximeterType(int type) { storePref(m_profile, kKeyOximeterType, type); }
bool OximetrySettings::skipOxiIntroScreen() const { return prefValue(m_profile, kKeySkipOxiIntroScreen).toBool(); }
void OximetrySettings::setSkipOxiIntroScreen(bool on) { storePref(m_profile, kKeySkipOxiIntroScreen, on); }

double OximetrySettings::spo2DropDuration() const { return get(kKeySPO2DropDuration); }
void OximetrySettings::setSPO2DropDuration(double seconds) { storePref(m_profile, kKeySPO2DropDuration, seconds); }
double OximetrySettings::spo2DropPercentage() const { return get(kKeySPO2DropPercentage); }
void OximetrySettings::setSPO2DropPercentage(double percent) { storePref(m_profile, kKeySPO2DropPercentage, percent); }
double OximetrySettings::pulseChangeDuration() const { return get(kKeyPulseChangeDuration); }
void OximetrySettings::setPulseChangeDuration(double seconds)
{
    storePref(m_profile, kKeyPulseChangeDuration, seconds);
}
double OximetrySettings::pulseChangeBPM() const { return get(kKeyPulseChangeBPM); }
void OximetrySettings::setPulseChangeBPM(double bpm) { storePref(m_profile, kKeyPulseChangeBPM, bpm); }
double OximetrySettings::oxiDiscardThreshold() const { return get(kKeyOxiDiscardThreshold); }
void OximetrySettings::setOxiDiscardThreshold(double seconds)
{
    storePref(m_profile, kKeyOxiDiscardThreshold, seconds);
}
double OximetrySettings::oxiDesaturationThreshold() const { return get(kKeyOxiDesaturationThreshold); }
void OximetrySettings::setOxiDesaturationThreshold(double percent)
{
    storePref(m_profile, kKeyOxiDesaturationThreshold, percent);
}
double OximetrySettings::flagPulseAbove() const { return get(kKeyFlagPulseAbove); }
void OximetrySettings::setFlagPulseAbove(double bpm) { storePref(m_profile, kKeyFlagPulseAbove, bpm); }
double OximetrySettings::flagPulseBelow() const { return get(kKeyFlagPulseBelow); }
void OximetrySettings::setFlagPulseBelow(double bpm) { storePref(m_profile, kKeyFlagPulseBelow, bpm); }

int OximetrySettings::baseSpO2Option() const { return getInt(kKeyBaseSpO2Option); }
int OximetrySettings::spo2BaselineMethod() const { return getInt(kKeySpO2BaselineMethod); }
void OximetrySettings::setSpo2BaselineMethod(int method) { storePref(m_profile, kKeySpO2BaselineMethod, method); }
int OximetrySettings::spo2BaselineWindow() const { return getInt(kKeySpO2BaselineWindow); }
void OximetrySettings::setSpo2BaselineWindow(int seconds) { storePref(m_profile, kKeySpO2BaselineWindow, seconds); }
int OximetrySettings::spo2ManualBaseline() const { return getInt(kKeySpO2ManualBaseline); }
void OximetrySettings::setSpo2ManualBaseline(int percent) { storePref(m_profile, kKeySpO2ManualBaseline, percent); }
int OximetrySettings::spo2BaselinePercentile() const { return getInt(kKeySpO2BaselinePercentile); }
void OximetrySettings::setSpo2BaselinePercentile(int percentile)
{
    storePref(m_profile, kKeySpO2BaselinePercentile, percentile);
}
