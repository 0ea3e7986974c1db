#pragma once

#include "DormLib/schema/channel.h"

class Day;

// The kind of a channel's reference line; the same numbers as schema::ChannelCalcType, whose
// registry entries give each line its colour and legend.
enum CalcLineKind {
    ZeroLine = 0,
    MinimumLine = 1,
    MiddleLine = 2,
    PercentileLine = 3,
    MaximumLine = 4,
    UpperThresholdLine = 5,
    LowerThresholdLine = 6
};

inline schema::ChannelCalcType calcType(CalcLineKind kind)
{
    return schema::ChannelCalcType(int(kind));
}

// One horizontal reference line of a line chart at a value that sums up the day for a channel.
class DottedLine
{
public:
    DottedLine() = default;
    DottedLine(ChannelID code, CalcLineKind type)
        : m_code(code)
        , m_type(type)
    {
    }

    // Works out the line's value and whether the day has the channel; returns the value. A null
    // day leaves the line as it was and answers 0.
    float calc(Day *day);

    ChannelID code() const { return m_code; }
    CalcLineKind type() const { return m_type; }
    float value() const { return m_value; }
    // Whether the last paint drew the line, and so its legend.
    bool visible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    bool available() const { return m_available; }

private:
    ChannelID m_code = 0;
    CalcLineKind m_type = ZeroLine;
    float m_value = 0;
    bool m_visible = false;
    bool m_available = false;
};
