#pragma once

#include "graphs/gYAxis.h"

// A value axis whose values are clock times: hours counted from noon (0 is 12:00, 12 is midnight).
class gYAxisTime : public gYAxis
{
public:
    explicit gYAxisTime(bool twelveHour = false, QColor color = Qt::black);
    ~gYAxisTime() override;

    Layer *Clone() override;
    QString Format(float value, int decimals) override;

    bool twelveHour() const { return m_twelveHour; }

private:
    bool m_twelveHour;
};
