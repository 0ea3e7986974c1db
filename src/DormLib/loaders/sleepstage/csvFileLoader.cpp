#include "DormLib/loaders/sleepstage/csvFileLoader.h"

#include "DormLib/common/csvReader.h"
#include "DormLib/import/importStore.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"

#include <QDebug>
#include <QFile>

namespace {

const int kStoreBatch = 32;

} // namespace

CsvFileLoader::CsvFileLoader(MachineType type) : MachineLoader(type) {}

bool CsvFileLoader::Detect(const QString &)
{
    return false;
}

int CsvFileLoader::Open(const QString &)
{
    return 0;
}

bool CsvFileLoader::refuses(QFile &)
{
    return false;
}

int CsvFileLoader::OpenFile(const QString &path)
{
    if (!path.toLower().endsWith(QStringLiteral(".csv")))
        return -1;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << openFailureText() << path;
        return -1;
    }
    if (refuses(file))
        return -1;

    m_machine = nullptr;
    m_fileSessions.clear();
    m_stored = 0;
    m_storeFailed = false;
    const bool read = readSessions(file, path);
    m_fileSessions.clear();
    if (!read) {
        // Refused before any session was handed over: nothing of the file is kept.
        QMutexLocker lock(&sessionMutex);
        qDeleteAll(std::exchange(newSessions, {}));
        return -1;
    }
    storeHandedOver();
    if (m_storeFailed) {
        qWarning().noquote()
            << QStringLiteral("%1::OpenFile: the sessions of %2 could not be stored").arg(logName(), path);
        return -1;
    }
    return m_stored;
}

void CsvFileLoader::storeHandedOver()
{
    if (queuedSessionCount() == 0)
        return;
    int stored = 0;
    if (!finishAddingSessions(&stored))
        m_storeFailed = true;
    m_stored += stored;
}

QString CsvFileLoader::logName() const
{
    return loaderName() + QStringLiteral("Loader");
}

bool CsvFileLoader::readSessions(QIODevice &file, const QString &path)
{
    CSVReader csv(&file, separator(), commentMarker());
    csv.setQuoting(true);
    QStringList header;
    if (!csv.readRow(header)) {
        qWarning().noquote() << QStringLiteral("%1::readSessions: no header row in %2").arg(logName(), path);
        return false;
    }
    csv.setFieldNames(header);
    if (!machineFor(defaultInfo()))
        return false;
    QHash<QString, QString> row;
    while (csv.readRow(row)) {
        if (Session *session = readRow(row))
            handOver(session);
    }
    return true;
}

Session *CsvFileLoader::readRow(const QHash<QString, QString> &)
{
    return nullptr;
}

Machine *CsvFileLoader::machineFor(const MachineInfo &info)
{
    m_machine = ImportStore::findOrCreateMachine(p_profile, info);
    return m_machine;
}

bool CsvFileLoader::knownSession(SessionID id) const
{
    return m_fileSessions.contains(id) || (m_machine && m_machine->SessionExists(id));
}

Session *CsvFileLoader::newSession(SessionID id)
{
    if (!m_machine)
        return nullptr;
    m_fileSessions.insert(id);
    return new Session(m_machine, id);
}

void CsvFileLoader::handOver(Session *session)
{
    session->setChanged(true);
    session->setEventsLoaded(true);
    session->UpdateSummaries();
    queueNewSession(session);
    // A long file is stored as it is read, so that it is never held whole.
    if (queuedSessionCount() >= kStoreBatch)
        storeHandedOver();
}
