#pragma once

#include "graphs/gYAxis.h"

// A value axis whose values are body weights in kilograms, labelled in the profile's units.
class gYAxisWeight : public gYAxis
{
public:
    // unitSystem: 1 metric, 2 imperial; used while no profile is open.
    explicit gYAxisWeight(int unitSystem, QColor color = Qt::black);
    ~gYAxisWeight() override;

    Layer *Clone() override;
    QString Format(float value, int decimals) override;

    int unitSystem() const { return m_unitSystem; }

private:
    int m_unitSystem;
};
