#pragma once

// A card imported into a fresh database as the main window imports it, then imported again
// unchanged after the profile is opened anew: the timing, throughput and peak memory of each run.

#include "DormLib/database/databaseManager.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/profiles/profile.h"

#include "benchDatabase.h"
#include "processMemory.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>
#include <memory>

namespace benchcard {

struct Run
{
    int sessions = -1;
    double seconds = 0;
    qint64 peakKiB = -1;
};

// One import into the open database's profile, in one transaction as the main window runs it.
inline Run importOnce(Profile &profile, MachineLoader &loader, const QString &card)
{
    p_profile = &profile;
    processmemory::resetPeak();
    Run run;
    QElapsedTimer timer;
    timer.start();
    DatabaseManager &manager = DatabaseManager::instance();
    if (manager.transaction()) {
        manager.useImportSettings();
        run.sessions = loader.Open(card);
        if (run.sessions < 0 || !manager.commit()) {
            manager.rollback();
            run.sessions = -1;
        }
        loader.finishRun(run.sessions >= 0);
    }
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.peakKiB = processmemory::statusKiB("VmHWM");
    return run;
}

inline void report(QTextStream &out, const char *what, const Run &run, int nights, double mb)
{
    out << what << ": " << run.sessions << " sessions in " << QString::number(run.seconds, 'f', 2) << " s, "
        << QString::number(nights / run.seconds, 'f', 1) << " nights/s, " << QString::number(mb / run.seconds, 'f', 1)
        << " MB/s, peak memory " << run.peakKiB / 1024 << " MB" << Qt::endl;
}

// The first import of the card into a fresh profile must store one session a night, the
// re-import none. Each run uses a new loader from makeLoader. The number of runs that did not.
inline int importTwice(QTextStream &out, const std::function<std::unique_ptr<MachineLoader>()> &makeLoader,
                       const QString &card, int nights, double mb)
{
    const QString user = QStringLiteral("bench");
    int failures = 0;
    QTemporaryDir data;
    const qint64 row = benchdb::openWithProfile(data, user);
    const QString folder = benchdb::makeProfileFolder(data, user);
    if (row < 0 || folder.isEmpty())
        return 1;
    {
        Profile profile(folder, true);
        if (!benchdb::saveAsNew(profile) || profile.databaseId() != row) {
            out << "could not make the profile as the application does" << Qt::endl;
            return 1;
        }
        const Run first = importOnce(profile, *makeLoader(), card);
        report(out, "import", first, nights, mb);
        if (first.sessions != nights)
            ++failures;
        p_profile = nullptr;
    }
    {
        // The next start of the program: the stored sessions' events are not in memory.
        QElapsedTimer opening;
        opening.start();
        Profile opened(folder, true);
        p_profile = &opened;
        opened.LoadMachineData(nullptr);
        out << "profile open: " << opened.dayMap().size() << " days in " << opening.elapsed() << " ms" << Qt::endl;
        const Run again = importOnce(opened, *makeLoader(), card);
        report(out, "re-import of the unchanged card", again, nights, mb);
        if (again.sessions != 0)
            ++failures;
        opened.removeLockFile();
        p_profile = nullptr;
    }
    DatabaseManager::instance().close();
    deleteLoaders();
    if (failures)
        out << "FAILED: an import did not store the expected sessions" << Qt::endl;
    return failures;
}

} // namespace benchcard
