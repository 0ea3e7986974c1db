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
    // Whether the relief text follows the level alone: none without a level (or at -1), the label
    // alone without a mode, and "varies" for a numeric level that changed during the day.
    virtual bool reliefFollowsLevel() const { return false; }
    // Whether a reprocess computes the device's leak channel again (derived from its total leak)
    // instead of its large-leak spans.
    virtual bool recalculatesLeak() const { return false; }
    // Steps per cmH2O in which the device sets pressure; the time-at-pressure buckets follow them.
    virtual int pressureStepsPerUnit() const { return 5; }

    // When the daily page shows the total time in apnea.
    enum ApneaTimeRow { NoApneaTime, ApneaTime, ApneaTimeWhenResynced };
    virtual ApneaTimeRow apneaTimeRow() const { return NoApneaTime; }

    // The device's own indices that end the printed report's line of event indices.
    enum ReportIndices {
        NoExtraIndices,
        EffortIndices,        // REI, VSI, FLI and periodic breathing
        UnclassifiedIndex,    // UAI
        NonRespondingIndices, // NRI, LKI, EPI
        AllApneaIndex,        // AI of all apneas
    };
    virtual ReportIndices reportIndices() const { return NoExtraIndices; }
};

// The pressure-device importer of machine's loader name; null when none is registered or it is no
// pressure-device importer.
const CPAPLoader *cpapLoaderForMachine(const Machine *machine);
