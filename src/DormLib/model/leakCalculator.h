#pragma once

// The vent leak a mask is expected to have at a pressure; what a total leak holds beyond it is
// unintentional.
class LeakCalculator
{
public:
    virtual ~LeakCalculator() = default;
    // L/min at pressure (cmH2O).
    virtual float expectedLeak(float pressure) = 0;
};

// A straight line through two (pressure, leak) points, extended beyond them.
class LinearInterpolateLeak : public LeakCalculator
{
public:
    LinearInterpolateLeak(float pressure1, float leak1, float pressure2, float leak2);
    float expectedLeak(float pressure) override;

protected:
    float m_pressure1;
    float m_leak1;
    float m_pressure2;
    float m_leak2;
    float m_slope;
};

// The line through the profile's vent leaks at 4 and at 20 cmH2O.
class ProfileLeakCalculator : public LinearInterpolateLeak
{
public:
    ProfileLeakCalculator();
};
