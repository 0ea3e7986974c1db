#include "app/startup/dataFolderLock.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QThread>

namespace {

// QLockFile keeps no reason for a lock file it could not create or write; a file of our own beside
// it meets the same disk and permissions and says what went wrong.
QString creationError(const QString &lockFileName)
{
    QTemporaryFile probe(lockFileName + QStringLiteral(".XXXXXX"));
    if (!probe.open())
        return probe.errorString();
    const QByteArray content(64, 'x');
    if (probe.write(content) != content.size() || !probe.flush())
        return probe.errorString();
    return QStringLiteral("the lock file could not be created or written");
}

// Whether the file holds what a lock holder writes: a process id on its first line.
bool holdsLockInfo(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return true; // unreadable to us, perhaps another user's live lock: count it as held
    bool ok = false;
    const qint64 pid = file.readLine().trimmed().toLongLong(&ok);
    return ok && pid > 0;
}

} // namespace

DataFolderLock::DataFolderLock(const QString &folder)
    : m_fileName(folder + QStringLiteral("/quilm.lock")), m_lock(m_fileName)
{
    m_lock.setStaleLockTime(0);
}

DataFolderLock::~DataFolderLock()
{
    release();
}

bool DataFolderLock::tryLock(int waitMs)
{
    return m_lock.isLocked() || m_lock.tryLock(waitMs);
}

bool DataFolderLock::isHeld() const
{
    return m_lock.isLocked();
}

void DataFolderLock::release()
{
    if (!m_lock.isLocked())
        return;
    m_lock.unlock();
    qDebug() << "Released data folder lock" << m_fileName;
}

qint64 DataFolderLock::holderPid() const
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (!m_lock.getLockInfo(&pid, &host, &application))
        return 0;
    return pid;
}

QString DataFolderLock::failureCause() const
{
    switch (m_lock.error()) {
    case QLockFile::NoError:
        return QString();
    case QLockFile::PermissionError:
    case QLockFile::UnknownError:
        return creationError(m_fileName);
    case QLockFile::LockFailedError:
        break;
    }
    const QFileInfo info(m_fileName);
    if (info.exists() && !info.isFile())
        return info.isDir() ? QStringLiteral("a folder of that name is in the way")
                            : QStringLiteral("something other than a file has that name");
    if (!info.exists() || holdsLockInfo(m_fileName))
        return QString();
    // A holder writes its details right after creating the file: look once more before calling it junk.
    QThread::msleep(200);
    if (!QFileInfo::exists(m_fileName) || holdsLockInfo(m_fileName))
        return QString();
    return QStringLiteral("the file holds no lock details; remove it if no Quilm is running");
}
