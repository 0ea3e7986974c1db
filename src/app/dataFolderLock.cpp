#include "app/dataFolderLock.h"

#include <QDebug>

DataFolderLock::DataFolderLock(const QString &folder)
    : m_fileName(folder + QStringLiteral("/quilm.lock")), m_lock(m_fileName)
{
    m_lock.setStaleLockTime(0);
}

DataFolderLock::~DataFolderLock()
{
    release();
}

bool DataFolderLock::tryLock()
{
    return m_lock.isLocked() || m_lock.tryLock(0);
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
