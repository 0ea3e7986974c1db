#pragma once

#include "DormLib/common/leftoverFolders.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// Reads a backup package (.quilm) back: unpacks it into a private temporary folder, checks its
// manifest, checksum and versions, and restores it as a profile of the open database in one
// transaction, with new row ids and every reference remapped. validatePackage() touches only
// files and may run on a worker thread; everything else runs on the GUI thread, except the copy of
// the card data and the removal of folders, which run on threads of their own while the window
// goes on answering.
// The unpacked files live in a folder of the data folder that only this user can enter; each
// script is replayed only if it still holds the bytes that were validated, and the folder goes
// when the restore ends, whatever its outcome (a later restore unpacks again), before the end is
// announced. The data folder may be writable by others: the folders the restore makes (the
// unpacked package, the card data being copied) are held open from the moment they are made, and
// every file is written, read, renamed and removed through them, never through a path resolved
// again or a link. A folder of the restore's renamed away, or another folder or link put under its
// name, stops the restore before anything is put in place; its own folders are removed by handle,
// and a name is removed only while it stands for the folder the restore made (or, on Replace, set
// aside).
class ProfileRestore : public QObject
{
    Q_OBJECT

public:
    enum ConflictStrategy { Abort = 0, Rename = 1, Replace = 2 };

    ProfileRestore(const QString &packagePath, QObject *parent = nullptr);
    ~ProfileRestore() override;

    bool validatePackage();
    bool checkCompatibility();
    // An empty name stands for the manifest's user name. A profile folder left on disk counts as taken.
    bool hasNameConflict(const QString &name);

    void setNewUserName(const QString &name);
    void setConflictStrategy(ConflictStrategy strategy);
    bool restoreProfile();
    void cancel();

    QString lastError() const { return m_lastError; }
    QJsonObject manifest() const { return m_manifest; }
    qint64 restoredProfileId() const { return m_restoredProfileId; }
    QString newUserName() const { return m_newUserName; }
    QString extractionFolder() const { return m_extractDir; }

    // Limits on what a package may unpack to; an archive beyond them is refused before anything is
    // written. Settable for tests.
    void setUnpackLimits(qint64 maxBytes, int maxEntries);
    // The limits a restore applies unless told otherwise.
    static const qint64 MaxUnpackedBytes;
    static const int MaxPackageEntries;

    // What keeps a restore from writing the package entry called name: a part that would leave the
    // folder it is unpacked into or that some platform cannot take (Unsafe), or a part longer than
    // a file name may be (TooLong). The one rule for the names a backup writes and a restore unpacks.
    enum class EntryNameFault { None, Unsafe, TooLong };
    static EntryNameFault entryNameFault(const QString &name);
    // Whether a restore can write the entry called name: it has no fault.
    static bool isSafeEntryName(const QString &name);
    // Why a restore would refuse the package at path before unpacking anything (what its entries
    // are, how they are named, how far they unpack), with the package called shown in the text;
    // empty when it would not. unpacked, when given, receives the bytes it unpacks to, and names
    // every entry's name, folders included, in the package's order.
    static QString packageRefusal(const QString &path, const QString &shown, qint64 maxBytes, int maxEntries,
                                  qint64 *unpacked = nullptr, QStringList *names = nullptr);
    // The longest line a table script may hold; the writer puts one row on a line.
    static constexpr qint64 MaxSqlLineBytes = qint64(64) * 1024 * 1024;

    // Removes what a restore that never ended (a crash) left in dataFolder: its unpacked package and
    // the card data it was copying below Profiles. Never follows a link and removes only what is
    // the user's own, and only folders that carry the marker the restore wrote into them when it
    // made them. Call it while holding the data folder's lock, before any restore can run.
    // The card data that a restore's journal names, or that carries the restore's marker, stays
    // for finishInterruptedRestores to tell.
    static void removeLeftoverFolders(const QString &dataFolder);
    // Before its commit a restore writes a journal into the profiles folder naming the steps left
    // after it, the same into a marker inside the card data it copied, and a token with a copy of
    // the journal into the restored profile's rows. For each restore whose token is in the database
    // (the commit happened) this finishes the steps it did not do, from its journal, or from the
    // database's copy when the journal is damaged or gone; for the others it removes the card data
    // they were copying. Then the token, the marker and the journal go. Card data that is gone is
    // said in a warning; a restore whose journal is lost and whose steps cannot be done keeps its
    // card data under a name of its own, said once. Needs the open database; call it before
    // profiles are scanned. A journal naming anything outside the profiles folder, or a link, is
    // refused and left with its restore.
    static void finishInterruptedRestores(const QString &dataFolder);

    // Where a restore stops as a killed process would, leaving everything as it stands: the last
    // step done. For tests.
    enum class Stop { Never, BeforeCommit, Committed, OldMovedOut, StagingRenamedIn, FolderInPlace, TokenDropped };
    void setStopForTest(Stop stop) { m_stop = stop; }

    // The raw value tokens of the text between the parentheses after VALUES.
    static QStringList splitSqlValues(const QString &valuesText);
    // Replays the table script fileName of the folder scripts; false at the first failure, with
    // lastError() set.
    bool executeSqlFile(const HeldFolder &scripts, const QString &fileName);

signals:
    void progressChanged(int percent, const QString &message);
    void restoreCompleted(qint64 profileId, const QString &username);
    void restoreFailed(const QString &error);

private:
    bool extractPackage();
    bool checkArchiveEntries(const QString &path);
    bool parseManifest();
    bool verifyChecksum();
    void removeExtractionFolder();
    // Whether the unpacked package's folder still stands where it was made.
    bool extractionStands() const;
    static QString replacedText(const QString &folder);
    QString profileDataDir(const QString &name) const;
    QString resolveNameConflict(const QString &takenName);
    bool restoreInTransaction();
    // Whether the restore is to stop at stop, with lastError() set.
    bool stopsAt(Stop stop);
    // Copies the unpacked card data into staging on a thread of its own, reporting progress and
    // stopping at Cancel, while the window goes on. False when not all of it was copied.
    bool copyCardData(const HeldFolder &source, const HeldFolder &staging);
    bool validateRestore();
    // Drops the restored read-through notes that do not hold with the sessions restored
    // (readThroughNotesNotHeld): a package, made by hand or by an earlier build, that carries the
    // note of a file without all it gave would hide the rest from the next import. False, with
    // lastError() set, when that failed.
    bool dropNotesNotHeld();
    bool fail(const QString &error);
    static QString lineTooLongText(const QString &script);
    // False for a row that reaches beyond the restored profile: one written for no profile, or a
    // channel option of a channel the profile does not have.
    bool rowBelongsToProfile(const QString &table, const QStringList &columns, const QStringList &tokens,
                             bool profileTable) const;
    static QString changedScriptText(const QString &script);

    QString m_packagePath;
    QString m_lastError;
    QString m_extractParent;
    QString m_extractDir;
    // The data folder and the extraction folder made in it, held open while the package is unpacked.
    HeldFolder m_dataFolder;
    HeldFolder m_extract;
    // SHA-256 of each table script as validated, by file name.
    QMap<QString, QByteArray> m_scriptHashes;
    qint64 m_restoredProfileId = -1;
    QString m_newUserName;
    ConflictStrategy m_strategy = Abort;
    QJsonObject m_manifest;
    bool m_includesSdData = false;
    std::atomic<bool> m_cancel{false};
    QMap<qint64, qint64> m_profileMap;
    QMap<qint64, qint64> m_machineMap;
    QMap<qint64, qint64> m_sessionMap;
    QMap<qint64, qint64> m_sessionChannelMap;
    QMap<qint64, qint64> m_eventListMap;
    qint64 m_maxUnpackedBytes;
    int m_maxEntries;
    Stop m_stop = Stop::Never;
};

// Copies a folder tree, hidden files included, into a folder made for it, through their handles:
// links are left out so that nothing outside the source is read, and nothing is written through
// a link or over anything that stands in the destination. goOn, when given, is asked after every
// file copied; false from it stops the copy. False at the first failure or stop, leaving what was
// copied.
bool copyDirectoryRecursive(const HeldFolder &source, const HeldFolder &destination,
                            const std::function<bool()> &goOn = {});
