#pragma once

#include "DormLib/import/machineLoader.h"
#include "DormLib/schema/channel.h"

#include <QString>

// The importer base of pressure devices. Days ask it which settings hold the device's mode and
// pressure relief, since each maker records them in channels of its own.
class CPAPLoader : public MachineLoader
{
    Q_OBJECT

public:
    explicit CPAPLoader(QObject *parent = nullptr);
    ~CPAPLoader() override;

    // Short label that starts the pressure-relief text; empty when the device has none.
    virtual QString pressureReliefLabel() const;
    // Setting channels of the relief mode and level; NoChannel (0) when the device has none.
    virtual ChannelID pressureReliefModeChannel() const;
    virtual ChannelID pressureReliefLevelChannel() const;
    // Setting channel of the device mode; the generic "PAPMode" unless the device names its own.
    virtual ChannelID modeChannel() const;
    // Whether the device flags events that count toward an RDI, so an RDI graph is built beside
    // the AHI graph.
    virtual bool reportsRDI() const { return false; }
};
