#pragma once

#include "DormLib/loaders/bmc/bmcLoader.h"

// Imports Luna G3X cards (an .idx index, a ring of 64 MiB waveform files, .evt, .log and .set
// files sharing one base name) through the BMC import: the same records, tasks and settings
// channels, with the G3X scales, rates and session bounds.
class BmcG3xLoader : public BmcLoader
{
    Q_OBJECT

public:
    BmcG3xLoader() = default;

    // Creates and registers the one BmcG3xLoader after BmcLoader; later calls do nothing.
    static void Register();

    // A G3X index with its data files, in a folder that holds no classic BMC card.
    bool Detect(const QString &path) override;
    MachineInfo defaultInfo() const override;
    const QString &loaderName() const override;
    QStringList loaderAliases() const override;
    // The BMC setting channels serve both loaders; BmcLoader registers them.
    void registerChannels() override {}

    double maskPressureGain() const override { return 0.01; }
    double pressureGain() const override { return 0.01; }
    double waveformIntervalMs() const override { return 20.0; }
    int samplesPerBlock() const override { return 50; }
    int blockDurationMs() const override { return 1000; }
    bool hasPressureWave() const override { return false; }
    bool hasFlowAbnormality() const override { return false; }
    bool hasLeak() const override { return true; }
    bool hasBreathTiming() const override { return false; }
    bool hasPeriodicBreathing() const override { return true; }
    bool hasReslexSettings() const override { return false; }
    // The first of ten seconds of breathing in a row; the segment's start when there are none.
    qint64 sessionStart(const BmcWaveSegment &segment) const override;
    // The last second of breathing when five minutes or more of quiet follow it; else the
    // segment's end.
    qint64 sessionEnd(const BmcWaveSegment &segment) const override;

    // Firmware and model texts the import has been checked against; an empty text counts as known.
    static bool knownG3xFirmware(const QString &firmware);
    static bool knownG3xModels(const QString &model);

protected:
    BmcDataParser *createParser(const QString &path) const override;
    QString logName() const override { return QStringLiteral("BmcG3xLoader"); }
    void checkIdentity(const MachineInfo &info) override;
};
