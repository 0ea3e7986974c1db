#include "DormLib/profiles/oximetrySettings.h"

#include "DormLib/common/constants.h"
#include "DormLib/profiles/preferences.h"

double OximetrySettings::pulseChangeBPM() const { return m_profile->value(kKeyPulseChangeBPM, 5.0).toDouble(); }
double OximetrySettings::pulseChangeDuration() const
{
    return m_profile->value(kKeyPulseChangeDuration, 8.0).toDouble();
}
double OximetrySettings::spo2DropPercentage() const
{
    return m_profile->value(kKeySPO2DropPercentage, 3.0).toDouble();
}
double OximetrySettings::spo2DropDuration() const { return m_profile->value(kKeySPO2DropDuration, 8.0).toDouble(); }
int OximetrySettings::spo2BaselineMethod() const { return m_profile->value(kKeySpO2BaselineMethod, 0).toInt(); }
int OximetrySettings::spo2BaselineWindow() const { return m_profile->value(kKeySpO2BaselineWindow, 120).toInt(); }
int OximetrySettings::spo2BaselinePercentile() const
{
    return m_profile->value(kKeySpO2BaselinePercentile, 50).toInt();
}
int OximetrySettings::spo2ManualBaseline() const { return m_profile->value(kKeySpO2ManualBaseline, 95).toInt(); }
