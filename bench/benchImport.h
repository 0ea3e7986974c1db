#pragma once

// One import of a card as the main window runs it (CpapImportRun: transaction, Open, store,
// commit), timed, with the process's peak memory, for the loader benchmarks.

#include "DormLib/import/cpapImportRun.h"
#include "DormLib/profiles/profile.h"

#include "processMemory.h"

#include <QElapsedTimer>
#include <QString>
#include <QTextStream>

namespace benchimport {

struct Run
{
    int sessions = -1;
    double seconds = 0;
    qint64 peakKiB = -1;
};

inline Run importOnce(Profile &profile, MachineLoader &loader, const QString &card)
{
    p_profile = &profile;
    processmemory::resetPeak();
    Run run;
    QElapsedTimer timer;
    timer.start();
    CpapImportRun import(&profile, &loader, card);
    if (import.begin()) {
        import.open();
        import.finish();
    }
    run.sessions = import.outcome().result;
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.peakKiB = processmemory::statusKiB("VmHWM");
    return run;
}

inline void report(QTextStream &out, const QString &what, const Run &run, int nights)
{
    out << what << ": " << run.sessions << " sessions in " << QString::number(run.seconds, 'f', 2) << " s, "
        << QString::number(nights / run.seconds, 'f', 1) << " nights/s, peak memory " << run.peakKiB / 1024 << " MB"
        << Qt::endl;
}

} // namespace benchimport
