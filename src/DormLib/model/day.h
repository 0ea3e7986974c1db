#pragma once

#include "DormLib/schema/channel.h"

class QString;

// Names of a channel's summary lines, following the open profile's choice of statistics
// (its defaults when no profile is open): "<middle word> <label>", "<max word> <label>" and
// "<percentile>% <label>". A channel that is not registered gives an empty label.
QString calcMiddleLabel(ChannelID code);
QString calcMaxLabel(ChannelID code);
QString calcPercentileLabel(ChannelID code);
