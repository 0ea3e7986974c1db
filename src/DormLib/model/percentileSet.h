#pragma once

// Four time-weighted percentiles of one channel, in channel units, from one sort of its histogram.
// valid is false (and every value 0) when the channel has no histogram or no time at all.
struct PercentileSet
{
    float median = 0.0F;
    float p90 = 0.0F;
    float p95 = 0.0F;
    float p995 = 0.0F;
    bool valid = false;
};
