#pragma once

#include "DormLib/common/localClock.h"
#include "DormLib/import/importTask.h"
#include "DormLib/loaders/bmc/bmcRecords.h"

class BmcDataParser;
class BmcLoader;
class Machine;

// Builds the sessions of one therapy day of a BMC card and hands them to the loader's queue;
// it stores nothing and touches neither the database nor the profile.
class BmcLoaderTask : public ImportTask
{
public:
    BmcLoaderTask(BmcLoader *loader, Machine *machine, const BmcDataParser *parser, const BmcSessionEntry &day,
                  int dayCount, int dayIndex);

    void run() override;

    // The id of segment index of a day: its start on the run's time line (bmc::SessionClock, on
    // clock) in seconds since the epoch, or a synthetic id from the day's date when that start
    // does not fit.
    static quint32 segmentId(const BmcWaveSegment &segment, const QDate &date, int index,
                             const DeviceClock &clock = DeviceClock());

private:
    BmcLoader *m_loader;
    Machine *m_machine;
    const BmcDataParser *m_parser;
    const BmcSessionEntry &m_day;
    int m_dayCount;
    int m_dayIndex;
};
