#pragma once

// The loader benchmarks' one way to time an import: as the main window runs it (CpapImportRun:
// transaction, Open or OpenFiles, store, commit), with its time and the process's peak memory,
// and one report line for it.

#include "DormLib/database/databaseManager.h"
#include "DormLib/import/cpapImportRun.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/profiles/profile.h"

#include "benchDatabase.h"
#include "processMemory.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>
#include <memory>

namespace benchimport {

struct Run
{
    // What the run counted (sessions, files, nights read); below 0 a failure.
    int result = -1;
    double seconds = 0;
    qint64 peakKiB = -1;
    // False when the peak could not be reset: peakKiB is then the whole process's.
    bool peakReset = false;
};

// Runs body timed, the process's peak memory reset before; body returns what it counted.
inline Run timed(const std::function<int()> &body)
{
    Run run;
    run.peakReset = processmemory::resetPeak();
    QElapsedTimer timer;
    timer.start();
    run.result = body();
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.peakKiB = processmemory::statusKiB("VmHWM");
    return run;
}

namespace detail {

inline int finishRun(CpapImportRun &import)
{
    if (import.begin()) {
        import.open();
        import.finish();
    }
    return import.outcome().result;
}

} // namespace detail

// One import of a card or folder into the profile; the result is the sessions imported.
inline Run importOnce(Profile &profile, MachineLoader &loader, const QString &card)
{
    p_profile = &profile;
    return timed([&] {
        CpapImportRun import(&profile, &loader, card);
        return detail::finishRun(import);
    });
}

// One import of files, as the window's file import runs them; the result is the files done.
inline Run importFiles(Profile &profile, MachineLoader &loader, const QStringList &files)
{
    p_profile = &profile;
    return timed([&] {
        CpapImportRun import(&profile, &loader, files);
        return detail::finishRun(import);
    });
}

// The bytes of every file below path, in MB.
inline double treeMB(const QString &path)
{
    qint64 bytes = 0;
    QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        bytes += QFileInfo(it.next()).size();
    return bytes / 1e6;
}

// "<what>: <result> <counted> in <s> s, <nights/s> nights/s[, <MB/s> MB/s], peak memory <MB> MB";
// MB/s only when mb (the data's size) is known.
inline void report(QTextStream &out, const QString &what, const Run &run, int nights, double mb = -1,
                   const char *counted = "sessions")
{
    out << what << ": " << run.result << ' ' << counted << " in " << QString::number(run.seconds, 'f', 2) << " s, "
        << QString::number(nights / run.seconds, 'f', 1) << " nights/s, ";
    if (mb >= 0)
        out << QString::number(mb / run.seconds, 'f', 1) << " MB/s, ";
    out << "peak memory " << run.peakKiB / 1024 << " MB" << (run.peakReset ? "" : " (peak of the process)") << Qt::endl;
}

typedef std::function<std::unique_ptr<MachineLoader>()> LoaderMaker;

// Imports the card of nights nights (mb MB) into a fresh profile of user, then again after
// opening the profile anew, each run with a new loader. The number of runs that did not store
// what they should (nights, then nothing); -1 when the database or profile could not be made.
// Register the loader first, so that the reopened profile finds its machine.
inline int importTwice(QTextStream &out, const LoaderMaker &makeLoader, const QString &card, int nights, double mb,
                       const QString &user = QStringLiteral("bench"))
{
    int failures = 0;
    QTemporaryDir data;
    const qint64 row = benchdb::openWithProfile(data, user);
    const QString folder = benchdb::makeProfileFolder(data, user);
    if (row < 0 || folder.isEmpty())
        return -1;
    {
        Profile profile(folder, true);
        if (!benchdb::saveAsNew(profile) || profile.databaseId() != row) {
            out << "could not make the profile as the application does" << Qt::endl;
            return -1;
        }
        const Run first = importOnce(profile, *makeLoader(), card);
        report(out, QStringLiteral("import"), first, nights, mb);
        if (first.result != nights)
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
        report(out, QStringLiteral("re-import of the unchanged card"), again, nights, mb);
        if (again.result != 0)
            ++failures;
        opened.removeLockFile();
        p_profile = nullptr;
    }
    DatabaseManager::instance().close();
    return failures;
}

// The benchmark's exit code: 0 when nothing failed, else 1 with the FAILED line.
inline int exitCode(QTextStream &out, int failures, const char *what = "an import did not store the expected sessions")
{
    if (failures == 0)
        return 0;
    out << "FAILED: " << what << Qt::endl;
    return 1;
}

} // namespace benchimport
