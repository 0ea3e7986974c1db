#include "DormLib/profiles/cpapSettings.h"

#include "DormLib/common/constants.h"
#include "DormLib/profiles/preferences.h"

bool CPAPSettings::clinicalMode() const { return m_profile->value(kKeyClinicalMode, false).toBool(); }
void CPAPSettings::setClinicalMode(bool on) { (*m_profile)[kKeyClinicalMode] = on; }
float CPAPSettings::complianceHours() const { return m_profile->value(kKeyComplianceHours, 4.0F).toFloat(); }
void CPAPSettings::setComplianceHours(float hours) { (*m_profile)[kKeyComplianceHours] = hours; }
float CPAPSettings::leakRedline() const { return m_profile->value(kKeyLeakRedline, 24.0F).toFloat(); }
int CPAPSettings::steadyBreathing() const { return m_profile->value(kKeySteadyBreathing, 0).toInt(); }
void CPAPSettings::setSteadyBreathing(int mode) { (*m_profile)[kKeySteadyBreathing] = mode; }
bool CPAPSettings::userEventFlagging() const { return m_profile->value(kKeyUserEventFlagging, false).toBool(); }
float CPAPSettings::userFlowRestriction() const
{
    return m_profile->value(kKeyUserFlowRestriction, 20.0F).toFloat();
}
float CPAPSettings::userEventDuration() const { return m_profile->value(kKeyUserEventDuration, 8.0F).toFloat(); }
float CPAPSettings::userFlowRestriction2() const
{
    return m_profile->value(kKeyUserFlowRestriction2, 50.0F).toFloat();
}
float CPAPSettings::userEventDuration2() const { return m_profile->value(kKeyUserEventDuration2, 8.0F).toFloat(); }
bool CPAPSettings::userEventDuplicates() const
{
    return m_profile->value(kKeyUserEventDuplicates, false).toBool();
}
bool CPAPSettings::resyncFromUserFlagging() const
{
    return m_profile->value(kKeyResyncFromUserFlagging, false).toBool();
}
float CPAPSettings::ahiWindow() const { return m_profile->value(kKeyAHIWindow, 60.0).toFloat(); }
bool CPAPSettings::ahiReset() const { return m_profile->value(kKeyAHIReset, false).toBool(); }
bool CPAPSettings::calculateUnintentionalLeaks() const
{
    return m_profile->value(kKeyCalculateUnintentionalLeaks, true).toBool();
}
double CPAPSettings::custom4cmH2OLeaks() const { return m_profile->value(kKeyCustom4cmH2OLeaks, 20.167).toDouble(); }
double CPAPSettings::custom20cmH2OLeaks() const
{
    return m_profile->value(kKeyCustom20cmH2OLeaks, 48.333).toDouble();
}
