#include "DormLib/profiles/cpapSettings.h"

#include "DormLib/common/constants.h"
#include "DormLib/profiles/initPref.h"
#include "DormLib/profiles/preferences.h"

CPAPSettings::CPAPSettings(Preferences *profile)
    : m_profile(profile)
{
    Preferences *p = m_profile;
    initPref(p, kKeyComplianceHours, 4.0F);
    initPref(p, kKeyClinicalMode, false);
    initPref(p, kKeySteadyBreathing, 0);
    initPref(p, kKeyShowLeaksMode, 0);
    initPref(p, kKeyMaskStartDate, QDate());
    initPref(p, kKeyMaskDescription, QString());
    initPref(p, kKeyMaskType, 0);
    initPref(p, kKeyCPAPPrescribedMode, 0);
    initPref(p, kKeyCPAPPrescribedMinPressure, 0.0F);
    initPref(p, kKeyCPAPPrescribedMaxPressure, 0.0F);
    initPref(p, kKeyUntreatedAHI, 0.0F);
    initPref(p, kKeyCPAPNotes, QString());
    initPref(p, kKeyDateDiagnosed, QDate());
    initPref(p, kKeyUserFlowRestriction, 20.0F);
    initPref(p, kKeyUserEventDuration, 8.0F);
    initPref(p, kKeyUserFlowRestriction2, 50.0F);
    initPref(p, kKeyUserEventDuration2, 8.0F);
    initPref(p, kKeyUserEventDuplicates, false);
    initPref(p, kKeyUserEventFlagging, false);
    initPref(p, kKeyAHIWindow, 60.0);
    initPref(p, kKeyAHIReset, false);
    initPref(p, kKeyLeakRedline, 24.0F);
    initPref(p, kKeyShowLeakRedline, true);
    initPref(p, kKeyResyncFromUserFlagging, false);
    initPref(p, kKeyAutoImport, false);
    initPref(p, kKeyBrickWarning, true);
    initPref(p, kKeyWarnOnDifferentSDCard, true);
    initPref(p, kKeyLastSDCardSerial, QString());
    initPref(p, kKeyLastSDCardLoader, QString());
    initPref(p, kKeyCalculateUnintentionalLeaks, true);
    initPref(p, kKeyCustom4cmH2OLeaks, 20.167);
    initPref(p, kKeyCustom20cmH2OLeaks, 48.333);
    initPref(p, kKeyClockDrift, 0);
    initPref(p, kKeyEventPostcontext, 0.0);
    initPref(p, kKeyConsolidateEvents, false);
    // Members from the store: the planted defaults, or the values already there.
    refreshCache();
}

const QStringList &CPAPSettings::categoryKeys()
{
    static const QStringList keys = {
        kKeyComplianceHours,
        kKeyClinicalMode,
        kKeyShowLeaksMode,
        kKeyMaskStartDate,
        kKeyMaskDescription,
        kKeyMaskType,
        kKeyCPAPPrescribedMode,
        kKeyCPAPPrescribedMinPressure,
        kKeyCPAPPrescribedMaxPressure,
        kKeyUntreatedAHI,
        kKeyCPAPNotes,
        kKeyDateDiagnosed,
        kKeyUserEventFlagging,
        kKeyAutoImport,
        kKeyBrickWarning,
        kKeyWarnOnDifferentSDCard,
        kKeyLastSDCardSerial,
        kKeyLastSDCardLoader,
        kKeyUserFlowRestriction,
        kKeyUserEventDuration,
        kKeyUserFlowRestriction2,
        kKeyUserEventDuration2,
        kKeyUserEventDuplicates,
        kKeyResyncFromUserFlagging,
        kKeyAHIWindow,
        kKeyAHIReset,
        kKeyClockDrift,
        kKeyLeakRedline,
        kKeyShowLeakRedline,
        kKeyCalculateUnintentionalLeaks,
        kKeyCustom4cmH2OLeaks,
        kKeyCustom20cmH2OLeaks,
        kKeyEventPostcontext,
        kKeyConsolidateEvents,
    };
    return keys;
}

void CPAPSettings::refreshCache()
{
    Preferences *p = m_profile;
    m_complianceHours = prefValue(p, kKeyComplianceHours).toFloat();
    m_clinicalMode = prefValue(p, kKeyClinicalMode).toBool();
    m_userFlowRestriction = prefValue(p, kKeyUserFlowRestriction).toFloat();
    m_userEventDuration = prefValue(p, kKeyUserEventDuration).toFloat();
    m_userFlowRestriction2 = prefValue(p, kKeyUserFlowRestriction2).toFloat();
    m_userEventDuration2 = prefValue(p, kKeyUserEventDuration2).toFloat();
    m_userEventDuplicates = prefValue(p, kKeyUserEventDuplicates).toBool();
    m_userEventFlagging = prefValue(p, kKeyUserEventFlagging).toBool();
    m_ahiWindow = prefValue(p, kKeyAHIWindow).toFloat();
    m_ahiReset = prefValue(p, kKeyAHIReset).toBool();
    m_leakRedline = prefValue(p, kKeyLeakRedline).toFloat();
    m_showLeakRedline = prefValue(p, kKeyShowLeakRedline).toBool();
    m_resyncFromUserFlagging = prefValue(p, kKeyResyncFromUserFlagging).toBool();
    m_calculateUnintentionalLeaks = prefValue(p, kKeyCalculateUnintentionalLeaks).toBool();
    m_custom4cmH2OLeaks = prefValue(p, kKeyCustom4cmH2OLeaks).toDouble();
    m_custom20cmH2OLeaks = prefValue(p, kKeyCustom20cmH2OLeaks).toDouble();
    m_clockDrift = prefValue(p, kKeyClockDrift).toInt();
    m_eventPostcontext = prefValue(p, kKeyEventPostcontext).toDouble();
    m_consolidateEvents = prefValue(p, kKeyConsolidateEvents).toBool();
}

void CPAPSettings::setComplianceHours(float hours)
{
    setCachedPref(m_profile, kKeyComplianceHours, m_complianceHours, hours);
}
void CPAPSettings::setClinicalMode(bool on) { setCachedPref(m_profile, kKeyClinicalMode, m_clinicalMode, on); }
int CPAPSettings::steadyBreathing() const { return prefValue(m_profile, kKeySteadyBreathing).toInt(); }
void CPAPSettings::setSteadyBreathing(int mode) { storePref(m_profile, kKeySteadyBreathing, mode); }

int CPAPSettings::cpapPrescribedMode() const { return prefValue(m_profile, kKeyCPAPPrescribedMode).toInt(); }
void CPAPSettings::setCPAPPrescribedMode(int mode) { storePref(m_profile, kKeyCPAPPrescribedMode, mode); }
float CPAPSettings::cpapPrescribedMinPressure() const
{
    return prefValue(m_profile, kKeyCPAPPrescribedMinPressure).toFloat();
}
void CPAPSettings::setCPAPPrescribedMinPressure(float pressure)
{
    storePref(m_profile, kKeyCPAPPrescribedMinPressure, pressure);
}
float CPAPSettings::cpapPrescribedMaxPressure() const
{
    return prefValue(m_profile, kKeyCPAPPrescribedMaxPressure).toFloat();
}
void CPAPSettings::setCPAPPrescribedMaxPressure(float pressure)
{
    storePref(m_profile, kKeyCPAPPrescribedMaxPressure, pressure);
}
float CPAPSettings::untreatedAHI() const { return prefValue(m_profile, kKeyUntreatedAHI).toFloat(); }
void CPAPSettings::setUntreatedAHI(float ahi) { storePref(m_profile, kKeyUntreatedAHI, ahi); }
QString CPAPSettings::cpapNotes() const { return prefValue(m_profile, kKeyCPAPNotes).toString(); }
void CPAPSettings::setCPAPNotes(const QString &text) { storePref(m_profile, kKeyCPAPNotes, text); }
QDate CPAPSettings::dateDiagnosed() const { return prefValue(m_profile, kKeyDateDiagnosed).toDate(); }
void CPAPSettings::setDateDiagnosed(const QDate &date) { storePref(m_profile, kKeyDateDiagnosed, date); }

void CPAPSettings::setUserFlowRestriction(float percent)
{
    setCachedPref(m_profile, kKeyUserFlowRestriction, m_userFlowRestriction, percent);
}
void CPAPSettings::setUserEventDuration(float seconds)
{
    setCachedPref(m_profile, kKeyUserEventDuration, m_userEventDuration, seconds);
}
void CPAPSettings::setUserFlowRestriction2(float percent)
{
    setCachedPref(m_profile, kKeyUserFlowRestriction2, m_userFlowRestriction2, percent);
}
void CPAPSettings::setUserEventDuration2(float seconds)
{
    setCachedPref(m_profile, kKeyUserEventDuration2, m_userEventDuration2, seconds);
}
void CPAPSettings::setUserEventDuplicates(bool on)
{
    setCachedPref(m_profile, kKeyUserEventDuplicates, m_userEventDuplicates, on);
}
void CPAPSettings::setUserEventFlagging(bool on)
{
    setCachedPref(m_profile, kKeyUserEventFlagging, m_userEventFlagging, on);
}
void CPAPSettings::setAHIWindow(float minutes) { setCachedPref(m_profile, kKeyAHIWindow, m_ahiWindow, minutes); }
void CPAPSettings::setAHIReset(bool on) { setCachedPref(m_profile, kKeyAHIReset, m_ahiReset, on); }
void CPAPSettings::setLeakRedline(float litresPerMinute)
{
    setCachedPref(m_profile, kKeyLeakRedline, m_leakRedline, litresPerMinute);
}
void CPAPSettings::setShowLeakRedline(bool on) { setCachedPref(m_profile, kKeyShowLeakRedline, m_showLeakRedline, on); }
void CPAPSettings::setResyncFromUserFlagging(bool on)
{
    setCachedPref(m_profile, kKeyResyncFromUserFlagging, m_resyncFromUserFlagging, on);
}

bool CPAPSettings::autoImport() const { return prefValue(m_profile, kKeyAutoImport).toBool(); }
void CPAPSettings::setAutoImport(bool on) { storePref(m_profile, kKeyAutoImport, on); }
bool CPAPSettings::brickWarning() const { return prefValue(m_profile, kKeyBrickWarning).toBool(); }
void CPAPSettings::setBrickWarning(bool on) { storePref(m_profile, kKeyBrickWarning, on); }
bool CPAPSettings::warnOnDifferentSDCard() const { return prefValue(m_profile, kKeyWarnOnDifferentSDCard).toBool(); }
void CPAPSettings::setWarnOnDifferentSDCard(bool on) { storePref(m_profile, kKeyWarnOnDifferentSDCard, on); }
QString CPAPSettings::lastSDCardSerial() const { return prefValue(m_profile, kKeyLastSDCardSerial).toString(); }
void CPAPSettings::setLastSDCardSerial(const QString &serial) { storePref(m_profile, kKeyLastSDCardSerial, serial); }
QString CPAPSettings::lastSDCardLoader() const { return prefValue(m_profile, kKeyLastSDCardLoader).toString(); }
void CPAPSettings::setLastSDCardLoader(const QString &loaderName)
{
    storePref(m_profile, kKeyLastSDCardLoader, loaderName);
}

void CPAPSettings::setCalculateUnintentionalLeaks(bool on)
{
    setCachedPref(m_profile, kKeyCalculateUnintentionalLeaks, m_calculateUnintentionalLeaks, on);
}
void CPAPSettings::setCustom4cmH2OLeaks(double litresPerMinute)
{
    setCachedPref(m_profile, kKeyCustom4cmH2OLeaks, m_custom4cmH2OLeaks, litresPerMinute);
}
void CPAPSettings::setCustom20cmH2OLeaks(double litresPerMinute)
{
    setCachedPref(m_profile, kKeyCustom20cmH2OLeaks, m_custom20cmH2OLeaks, litresPerMinute);
}
void CPAPSettings::setClockDrift(int seconds) { setCachedPref(m_profile, kKeyClockDrift, m_clockDrift, seconds); }
void CPAPSettings::setEventPostcontext(double seconds)
{
    setCachedPref(m_profile, kKeyEventPostcontext, m_eventPostcontext, seconds);
}
void CPAPSettings::setConsolidateEvents(bool on)
{
    setCachedPref(m_profile, kKeyConsolidateEvents, m_consolidateEvents, on);
}
