#pragma once

#include <QtGlobal>

// Kinds of device. Channels carry one; those from the channels XML file are MT_UNKNOWN, which
// also means "any" where a machine type filters.
enum MachineType : qint32 {
    MT_UNKNOWN = 0,
    MT_CPAP = 1,
    MT_OXIMETER = 2,
    MT_SLEEPSTAGE = 3,
    MT_JOURNAL = 4,
    MT_POSITION = 5,
};

// The number a device gives a session, unique within one machine (for most devices its start in
// seconds since the epoch).
typedef quint32 SessionID;
