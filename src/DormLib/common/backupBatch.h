#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// Copies files into a backup folder as one batch: each copy is written beside its target under
// a hidden temporary name without a sync of its own; commit() syncs them all (the files, then
// their folders), renames each over its target and syncs the folders again. Until then every
// existing backup file stays as it was, and discard() (also run by the destructor) removes the
// temporary files. Temporary files that an earlier process left behind (it ended without either)
// are removed from a folder when the first copy is staged into it. Not thread-safe: one owner
// stages and commits.
class BackupBatch
{
public:
    BackupBatch() = default;
    ~BackupBatch();
    BackupBatch(const BackupBatch &) = delete;
    BackupBatch &operator=(const BackupBatch &) = delete;

    // Writes from into a temporary file in to's folder, which must exist. gzip and fromGzip
    // give the forms of to and from; a plain source is packed, a gzip one unpacked, as they
    // differ. replaces names other files (another form, an older place) that are removed once
    // the copy is in place. A target staged again keeps only the newer copy. False, with
    // nothing changed, when the copy could not be made.
    bool stage(const QString &from, const QString &to, bool gzip = false, bool fromGzip = false,
               const QStringList &replaces = {});
    // Whether a copy to target waits for commit().
    bool isStaged(const QString &target) const;
    int size() const { return int(m_entries.size()); }

    // Puts the staged copies in place. A copy that cannot be synced or renamed is dropped with
    // a warning naming it, and its target stays as it was. False when any was dropped or a
    // folder could not be synced after the renames; the batch is empty afterwards either way.
    // progress, when given, hears of every copy synced and every copy renamed (done of total,
    // total twice the copies), on the thread that commits.
    bool commit(const std::function<void(int done, int total)> &progress = {});
    // Removes the temporary files; the targets stay as they were.
    void discard();
    // Removes the staged copies that drop chooses by their source and target (absolute paths);
    // their targets stay as they were, the other copies wait for commit().
    void discardIf(const std::function<bool(const QString &source, const QString &target)> &drop);
    // The same, drop also given the staged copy (in the target's form) that would replace target.
    void discardIf(const std::function<bool(const QString &source, const QString &target, const QString &copy)> &drop);
    // The targets the last commit() could not put in place.
    const QStringList &failedTargets() const { return m_failed; }

    // The temporary name prefix: scanners of backup folders pass over such names.
    static QString temporaryPrefix() { return QStringLiteral(".quilm-"); }

private:
    struct Entry
    {
        QString source;
        QString target;
        QString temporary;
        QStringList replaces;
    };
    QVector<Entry> m_entries;
    QStringList m_failed;
    QSet<QString> m_cleanedFolders; // folders cleared of copies that earlier processes left

    void drop(int index, const char *why);
};
