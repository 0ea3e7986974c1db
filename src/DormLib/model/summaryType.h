#pragma once

#include <QtGlobal>

// Kinds of per-channel figure that charts and day queries name. The numbers are stored with chart
// settings, so they never change; the second names are those the summary charts use.
enum class SummaryType : qint32 {
    Count = 0,
    Sum = 1,
    Average = 2,
    WeightedAverage = 3,
    Percentile = 4,
    GivenPercentile = Percentile,
    ChosenPercentile = 5,
    Minimum = 6,
    Maximum = 7,
    ChosenMiddle = 8,
    Middle = ChosenMiddle,
    CountPerHour = 9,
    PerHour = CountPerHour,
    PercentOfTime = 10,
    TimePercent = PercentOfTime,
    FirstTime = 11,
    LastTime = 12,
    Hours = 13,
    // Kinds only the summary charts compute; a day has no per-channel figure for them.
    Sessions = 14,
    SettingMin = 15,
    SettingAvg = 16,
    SettingMax = 17,
    SettingWavg = 18,
    SettingSum = 19,
};
