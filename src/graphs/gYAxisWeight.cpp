#include "graphs/gYAxisWeight.h"

#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profileUnits.h"

gYAxisWeight::gYAxisWeight(int unitSystem, QColor color)
    : gYAxis(color)
    , m_unitSystem(unitSystem)
{
}

gYAxisWeight::~gYAxisWeight() = default;

Layer *gYAxisWeight::Clone()
{
    auto *copy = new gYAxisWeight(m_unitSystem, textColor());
    cloneAxisInto(copy);
    return copy;
}

QString gYAxisWeight::Format(float value, int)
{
    // The open profile's choice wins, so switching units shows on the next paint.
    const int system = p_profile && p_profile->general ? p_profile->general->unitSystem() : m_unitSystem;
    return weightString(value, system, true);
}
