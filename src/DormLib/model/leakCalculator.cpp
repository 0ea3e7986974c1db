#include "DormLib/model/leakCalculator.h"

#include "DormLib/model/calcCommon.h"
#include "DormLib/profiles/cpapSettings.h"

LinearInterpolateLeak::LinearInterpolateLeak(float pressure1, float leak1, float pressure2, float leak2)
    : m_pressure1(pressure1)
    , m_leak1(leak1)
    , m_pressure2(pressure2)
    , m_leak2(leak2)
    // Two equal pressures give no line: a flat one through the first leak.
    , m_slope(pressure2 != pressure1 ? (leak2 - leak1) / (pressure2 - pressure1) : 0.0F)
{
}

float LinearInterpolateLeak::expectedLeak(float pressure)
{
    return (pressure - m_pressure1) * m_slope + m_leak1;
}

ProfileLeakCalculator::ProfileLeakCalculator()
    : LinearInterpolateLeak(4.0F, float(calcCpapSettings().custom4cmH2OLeaks()), 20.0F,
                            float(calcCpapSettings().custom20cmH2OLeaks()))
{
    // 16 cmH2O between the two points.
    m_slope = (m_leak2 - m_leak1) * 0.0625F;
}
