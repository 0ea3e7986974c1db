#include "DormLib/import/serialOximeter.h"

SerialOximeter::SerialOximeter(QObject *parent) : MachineLoader(MT_OXIMETER, parent)
{
    importTimer.setSingleShot(true);
    resetTimer.setSingleShot(true);
}

SerialOximeter::~SerialOximeter()
{
    resetImportData();
}

MachineInfo SerialOximeter::defaultInfo() const
{
    return MachineInfo(MT_OXIMETER, 0, loaderName(), QString(), QString(), QString(), QString(),
                       QStringLiteral("Generic"), QDateTime::currentDateTime(), 0);
}

void SerialOximeter::resetImportData()
{
    qDeleteAll(sessionRecords);
    sessionRecords.clear();
    oxirec = nullptr;
}

void SerialOximeter::beginSession(const QDateTime &start)
{
    auto *list = new QList<OxiSample>();
    QList<OxiSample> *&slot = sessionRecords[start];
    delete slot;
    slot = list;
    oxirec = list;
    startTime = start;
}

QList<SerialOximeter *> serialOximeterLoaders()
{
    QList<SerialOximeter *> result;
    for (MachineLoader *loader : loadersOfType(MT_OXIMETER))
        result.append(qobject_cast<SerialOximeter *>(loader));
    return result;
}
