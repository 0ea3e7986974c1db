#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

class Preferences;

// PAP-therapy settings of one profile, over that profile's store. The values read on per-day and
// per-session paths are kept as members too; their getters read only the member.
class CPAPSettings
{
public:
    explicit CPAPSettings(Preferences *profile);

    // The keys the preferences repository saves under the group's category, in saving order.
    // "SteadyBreathing" stays in the store but is not one of them.
    static const QStringList &categoryKeys();

    // The store of the owning profile, where the group keeps its values.
    Preferences *profile() const { return m_profile; }

    // Hours of CPAP use from which a day counts as compliant.
    float complianceHours() const { return m_complianceHours; }
    void setComplianceHours(float hours);
    // While on, disabled sessions are left out of graphs and statistics.
    bool clinicalMode() const { return m_clinicalMode; }
    void setClinicalMode(bool on);
    // Only 2 turns the steady-breathing channels on.
    int steadyBreathing() const;
    void setSteadyBreathing(int mode);

    // The prescription: mode 0 CPAP, 1 APAP, 2 Bi-Level, 3 ASV.
    int cpapPrescribedMode() const;
    void setCPAPPrescribedMode(int mode);
    float cpapPrescribedMinPressure() const;
    void setCPAPPrescribedMinPressure(float pressure);
    float cpapPrescribedMaxPressure() const;
    void setCPAPPrescribedMaxPressure(float pressure);
    float untreatedAHI() const;
    void setUntreatedAHI(float ahi);
    QString cpapNotes() const;
    void setCPAPNotes(const QString &text);
    QDate dateDiagnosed() const;
    void setDateDiagnosed(const QDate &date);

    // Custom event flagging: two passes of restriction (percent of the median flow) and duration (s).
    float userFlowRestriction() const { return m_userFlowRestriction; }
    void setUserFlowRestriction(float percent);
    float userEventDuration() const { return m_userEventDuration; }
    void setUserEventDuration(float seconds);
    float userFlowRestriction2() const { return m_userFlowRestriction2; }
    void setUserFlowRestriction2(float percent);
    float userEventDuration2() const { return m_userEventDuration2; }
    void setUserEventDuration2(float seconds);
    bool userEventDuplicates() const { return m_userEventDuplicates; }
    void setUserEventDuplicates(bool on);
    bool userEventFlagging() const { return m_userEventFlagging; }
    void setUserEventFlagging(bool on);

    // Minutes behind each point of the AHI/hour graph. Planted as a double, stored as a float.
    float ahiWindow() const { return m_ahiWindow; }
    void setAHIWindow(float minutes);
    bool ahiReset() const { return m_ahiReset; }
    void setAHIReset(bool on);
    // The large-leak line of the leak graph, L/min.
    float leakRedline() const { return m_leakRedline; }
    void setLeakRedline(float litresPerMinute);
    bool showLeakRedline() const { return m_showLeakRedline; }
    void setShowLeakRedline(bool on);
    bool resyncFromUserFlagging() const { return m_resyncFromUserFlagging; }
    void setResyncFromUserFlagging(bool on);

    bool autoImport() const;
    void setAutoImport(bool on);
    bool brickWarning() const;
    void setBrickWarning(bool on);
    bool warnOnDifferentSDCard() const;
    void setWarnOnDifferentSDCard(bool on);
    QString lastSDCardSerial() const;
    void setLastSDCardSerial(const QString &serial);
    QString lastSDCardLoader() const;
    void setLastSDCardLoader(const QString &loaderName);

    // Unintentional leak computed from total leak and the mask's vent rates at 4 and 20 cmH2O.
    bool calculateUnintentionalLeaks() const { return m_calculateUnintentionalLeaks; }
    void setCalculateUnintentionalLeaks(bool on);
    double custom4cmH2OLeaks() const { return m_custom4cmH2OLeaks; }
    void setCustom4cmH2OLeaks(double litresPerMinute);
    double custom20cmH2OLeaks() const { return m_custom20cmH2OLeaks; }
    void setCustom20cmH2OLeaks(double litresPerMinute);

    // Legacy clock correction, whole seconds.
    int clockDrift() const { return m_clockDrift; }
    void setClockDrift(int seconds);
    // Seconds of context shown after an event in the daily events list.
    double eventPostcontext() const { return m_eventPostcontext; }
    void setEventPostcontext(double seconds);
    bool consolidateEvents() const { return m_consolidateEvents; }
    void setConsolidateEvents(bool on);

    // Reads the members again from the store, after it was written past the setters.
    void refreshCache();

private:
    Preferences *m_profile;
    int m_clockDrift = 0;
    double m_custom4cmH2OLeaks = 0.0;
    double m_custom20cmH2OLeaks = 0.0;
    bool m_userEventFlagging = false;
    bool m_userEventDuplicates = false;
    bool m_calculateUnintentionalLeaks = false;
    bool m_resyncFromUserFlagging = false;
    bool m_ahiReset = false;
    bool m_showLeakRedline = false;
    bool m_clinicalMode = false;
    float m_leakRedline = 0.0F;
    float m_complianceHours = 0.0F;
    float m_ahiWindow = 0.0F;
    float m_userFlowRestriction = 0.0F;
    float m_userFlowRestriction2 = 0.0F;
    float m_userEventDuration = 0.0F;
    float m_userEventDuration2 = 0.0F;
    double m_eventPostcontext = 0.0;
    bool m_consolidateEvents = false;
};
