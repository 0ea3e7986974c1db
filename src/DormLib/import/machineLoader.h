#pragma once

#include "DormLib/model/machineType.h"

#include <QList>
#include <QObject>

class QString;

// A device importer. It registers its own channels with the channel registry, once when it is
// registered and again whenever the registry is rebuilt.
class MachineLoader : public QObject
{
    Q_OBJECT

public:
    explicit MachineLoader(MachineType type, QObject *parent = nullptr);
    ~MachineLoader() override;

    // The importer's fixed name, stored with each of its machines.
    virtual const QString &loaderName() const = 0;

    // Adds the importer's channels to schema::channelList; may run more than once per process.
    virtual void registerChannels();

    MachineType machineType() const { return m_machineType; }
    // The version of the data format this importer writes; stored data of an older version
    // must be rebuilt before it is used.
    virtual int loaderVersion() const { return 0; }

private:
    MachineType m_machineType;
};

// The process-wide importer registry, in registration order. It owns the importers.
// Calls the loader's registerChannels, then appends it.
void registerLoader(MachineLoader *loader);
// Every registered importer for MT_UNKNOWN, else those of that machine type.
QList<MachineLoader *> loadersOfType(MachineType type);
// Deletes every registered importer and empties the registry.
void deleteLoaders();
