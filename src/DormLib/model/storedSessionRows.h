#pragma once

#include "DormLib/database/sessionChannelValuesRepository.h"
#include "DormLib/database/sessionChannelsRepository.h"
#include "DormLib/database/sessionRepository.h"
#include "DormLib/database/sessionSettingsRepository.h"
#include "DormLib/database/sessionSlicesRepository.h"
#include "DormLib/database/sessionSummariesRepository.h"

#include <QList>

// Everything stored for one session except its event lists: what Session::LoadFromDatabase reads
// for one session, and what a machine reads in bulk for all its sessions when a profile opens.
struct StoredSessionRows
{
    SessionRecord session;
    QList<SessionSettingRecord> settings;
    QList<SessionChannelRecord> channels; // in row order
    ChannelValueCounts valueCounts;
    ChannelValueTimes valueTimes;
    bool histogramsRead = false; // false: the histogram query failed, keep what the session holds
    QList<SessionSliceRecord> slices; // by start_time
    SessionSummaryRecord summary; // id 0: no summary row
};
