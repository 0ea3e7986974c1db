#pragma once

#include <QtGlobal>

class Preferences;

// PAP-therapy settings of one profile, over that profile's store. An absent key reads as its default.
class CPAPSettings
{
public:
    explicit CPAPSettings(Preferences *profile) : m_profile(profile) {}

    // The store of the owning profile, where the group keeps its values.
    Preferences *profile() const { return m_profile; }

    // While on, disabled sessions count as enabled.
    bool clinicalMode() const;
    void setClinicalMode(bool on);
    // Hours of CPAP use from which a day counts as compliant.
    float complianceHours() const;
    void setComplianceHours(float hours);
    float leakRedline() const;
    // Only 2 turns the steady-breathing channels on.
    int steadyBreathing() const;
    void setSteadyBreathing(int mode);
    bool userEventFlagging() const;
    float userFlowRestriction() const;
    float userEventDuration() const;
    float userFlowRestriction2() const;
    float userEventDuration2() const;
    bool userEventDuplicates() const;
    bool resyncFromUserFlagging() const;
    float ahiWindow() const;
    bool ahiReset() const;
    bool calculateUnintentionalLeaks() const;
    double custom4cmH2OLeaks() const;
    double custom20cmH2OLeaks() const;

private:
    Preferences *m_profile;
};
