#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>

class Machine;
class Profile;
class ProgressDialog;

// Turns one Quilm 1.x profile folder into a new profile of the database: the profile folder with
// the layout files and card backups, the profile, machine, user, doctor and settings rows, every
// session of the old summary and event files, the journal, the old data folder's application
// settings and named layouts, and the daily summaries. A run that fails or is cancelled removes
// what it made: its transaction is rolled back, a committed profile row is removed and the new
// profile folder is deleted. One object serves one run at a time, on the GUI thread.
class ProfileImporter : public QObject
{
    Q_OBJECT

public:
    explicit ProfileImporter(QObject *parent = nullptr);

    // sourcePath is the 1.x profile folder, profileName the new profile's name (a free, valid
    // profile name), progress an optional dialog mirroring the progress. True when the profile
    // was imported completely.
    bool importProfile(const QString &sourcePath, const QString &profileName, ProgressDialog *progress);
    QString lastError() const { return errorText; }
    bool wasCancelled() const { return cancelled; }

    // Session id -> enabled, from a machine folder's "Sessions.info", else its "Summaries.xml"
    // or "Summaries.xml.gz". Never fails: a damaged file gives what was read, or nothing.
    static QHash<quint32, bool> readSummariesEnabledMap(const QString &machinePath);

    // Stores the journal sessions of the source folder under the profile's journal machine.
    bool migrateJournalFromSource(Profile *profile, const QString &sourcePath);

    // Session loading of every machine folder of the source, one transaction per folder.
    bool loadSessionData(Profile *profile, const QString &sourcePath);
    Machine *findMachineForFolder(Profile *profile, const QString &folderName);
    bool loadMachineSessions(Machine *machine, const QString &machinePath);

    // The 1.x data folder's named layouts (files the current data folder lacks) and its
    // application settings, merged into p_pref.
    static void copyLayoutSettings(const QString &legacyDataFolder);
    static bool migrateAppSettings(const QString &legacyDataFolder);

public slots:
    void cancel();

signals:
    void progressChanged(int current, int total, const QString &message);

private:
    void reportProgress(int current, int total, const QString &message);
    bool validateSourceProfile(const QString &sourcePath);
    bool copyProfileStructure(const QString &sourcePath, const QString &destPath);
    int countFiles(const QString &path);
    bool copyDirectoryRecursive(const QString &sourcePath, const QString &destPath);
    bool migrateMetadata(Profile *profile, const QString &sourcePath, const QString &destPath);
    bool calculateSummaries(Profile *profile);
    // Loads one machine folder's sessions inside a transaction of its own.
    bool loadFolderInTransaction(Machine *machine, const QString &sourcePath, const QString &folderName,
                                 const QString &savingMessage);
    // The steps after the profile folder exists; the caller undoes on false.
    bool runImport(const QString &sourcePath, const QString &profileName, const QString &destPath,
                   qint64 &profileId);
    // Removes the new profile folder; false (logged) when it stays.
    bool rollbackImport(const QString &destPath);
    // The "Journal_..." folders of the source, made empty under the destination.
    void createJournalFolders(const QString &sourcePath, const QString &destPath);

    QString errorText;
    ProgressDialog *progressDialog = nullptr;
    bool cancelled = false;
    int sessionsTotal = 0;
    int sessionsLoaded = 0;
    QString firstFailureFile;
    QString firstFailureSql;
    QElapsedTimer backupTimer;
    int backupFilesCopied = 0;
    int backupFilesTotal = 0;
};
