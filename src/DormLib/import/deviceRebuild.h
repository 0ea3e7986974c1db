#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class Machine;
class MachineLoader;
class Profile;

// The data steps of rebuilding a machine from its backup folder and of purging it, on the GUI
// thread (the database connection's): the folder of the backup its loader reads, the stored
// nights that backup cannot give again, and the purge, of the whole machine or of all but such
// nights. The import of the backup is an ordinary CpapImportRun of that folder.
class DeviceRebuild
{
public:
    // Hears the sessions a purge has done and their number, before each and at the end.
    using Progress = std::function<void(int done, int total)>;

    // The folder of the backup that the loader recognises: the backup folder itself, else the
    // first of its subfolders; empty when it recognises none.
    static QString recognisedBackup(MachineLoader *loader, const QString &backupPath);

    // The machine's stored nights whose files, as its imports noted them (imported_files), its
    // backup folder lacks, each with the names of the files it lacks. A file counts as held when
    // a file of its name, plain or packed (".gz"), lies anywhere in the backup folder. Nights
    // without noted files are not named: a rebuild reads whatever the backup holds of them.
    static QMap<QDate, QStringList> nightsMissingFromBackup(Machine *machine);

    // The line of a rebuild's message that names the nights it kept, at most ten of them.
    static QString keptNightsLine(const QList<QDate> &nights);
    // The log's words on the kept nights, each with (some of) the files the backup lacks.
    static QString keptNightsLog(const QMap<QDate, QStringList> &nights);

    // Deletes the machine's sessions with their rows and files, takes it out of the profile,
    // deletes its row (and the rows that depend on it) and the machine object, and computes the
    // daily summaries of its days again. The backup folder stays. False, with the machine kept
    // in the profile, when a session or a file could not be deleted.
    static bool purgeMachine(Profile *profile, Machine *machine, const Progress &progress = {});

    // Deletes the machine's sessions but those of the days in keep, and what its imports noted
    // of the other nights. The machine's purge date becomes the first purged day, so that the
    // next import reads from there and passes over the kept nights as stored. The summaries of
    // the purged days are computed again. False when a session could not be deleted (it stays).
    static bool purgeMachineExcept(Profile *profile, Machine *machine, const QSet<QDate> &keep,
                                   const Progress &progress = {});
};
