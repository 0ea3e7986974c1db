#pragma once

#include <QLockFile>
#include <QString>

// The data folder's "quilm.lock", held for the life of the process. Release is explicit so that
// shutdown can give the folder up only after everything in it is written and closed; the destructor
// releases as a last resort for early exits.
class DataFolderLock
{
public:
    explicit DataFolderLock(const QString &folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock &) = delete;
    DataFolderLock &operator=(const DataFolderLock &) = delete;

    // Takes the lock, retrying for up to waitMs while another process holds it. A lock is never
    // stale by age, only when its process has gone.
    bool tryLock(int waitMs = 0);
    bool isHeld() const;
    void release();
    // The process id recorded by the holder; 0 when unknown.
    qint64 holderPid() const;
    // After a failed tryLock: why the lock could not be made when no other process holds it (a full
    // disk, no permission, a folder of that name in the way); empty when a holder has it.
    QString failureCause() const;
    QString fileName() const { return m_fileName; }
    // For the import hand-over, which waits on the same lock file.
    QLockFile &lockFile() { return m_lock; }

private:
    QString m_fileName;
    QLockFile m_lock;
};
