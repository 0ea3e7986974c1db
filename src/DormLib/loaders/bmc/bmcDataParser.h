#pragma once

#include "DormLib/loaders/bmc/bmcRecords.h"

#include <QDate>
#include <QList>

// Reads one BMC card folder: which device wrote it, which therapy days it holds and
// everything recorded for one day. ReadFiles runs once on the importing thread; afterwards
// ReadDateSession may be called from several threads at once (it only reads).
class BmcDataParser
{
public:
    virtual ~BmcDataParser() = default;

    virtual void ReadFiles() = 0;
    virtual BmcDeviceInfo ReadDeviceInfo() const = 0;
    // Throws std::invalid_argument when no day starts on date.
    virtual BmcDaySession ReadDateSession(const QDate &date) const = 0;
    // The days, in card order; two may carry the same date.
    virtual const QList<BmcSessionEntry> &Sessions() const = 0;
};
