#pragma once

#include "DormLib/import/importTask.h"

#include <QList>
#include <QPair>
#include <QtGlobal>

class Machine;
class ResmedLoader;
class Session;
struct ResMedDay;

// Imports one day of a ResMed card: groups its files into sessions by the STR mask periods
// (or builds summary-only sessions from the STR record alone) and hands each finished
// session to saveCallback. Runs on the thread pool; touches only its own day.
class ResDayTask : public ImportTask
{
public:
    ResDayTask(ResmedLoader *l, Machine *m, ResMedDay *d, void (*s)(ResmedLoader *, Session *))
        : loader(l), mach(m), resday(d), saveCallback(s)
    {
    }
    void run() override;

protected:
    // Hands over the mask time of the periods the day's STR record counts but does not list, as
    // one summary-only session, less the recorded spans (sessions built from files);
    // recordedUnlisted of those lie outside every listed period.
    void saveUnlistedMaskTime(const QList<QPair<quint32, quint32>> &recorded, int recordedUnlisted);
    // Hands over a session of the STR record alone, noting the record's period it was read from
    // (-1: the unlisted periods).
    void saveSummary(Session *sess, int period);
    // To saveCallback, or held by the loader for a night read again before its stored sessions go.
    void handOver(Session *sess);

    ResmedLoader *loader;
    Machine *mach;
    ResMedDay *resday;
    void (*saveCallback)(ResmedLoader *, Session *);
};

// Whether an STR mask pair (seconds) makes a session: both times set and the end after the start.
bool usableMaskPair(quint32 on, quint32 off);
