#pragma once

#include "DormLib/import/cpapLoader.h"
#include "DormLib/import/importedFiles.h"
#include "DormLib/common/localClock.h"
#include "DormLib/loaders/bmc/bmcRecords.h"

#include <QAtomicInt>
#include <QHash>
#include <QMutex>

class BmcDataParser;
class BackupBatch;
class Machine;
class Session;

// Channels of the BMC settings; set by BmcLoader::registerChannels.
extern ChannelID BMC_Mode, Reslex, ReslexMode, Humidifier, SmartA, SmartB, SmartC, AutoOn, AutoOff, LeakAlert,
    AirTubeType, MaskType, HeatedTubeLevel, BmcRampTime, BmcRampAuto, InitialP, TreatP, ManualP, MinAPAP, MaxAPAP,
    Sensitivity, InitialEPAP, BmcEPAP, BmcIPAP, ISens, ESens, RiseTime, TiMin, TiMax, BackupRR, MinEPAP, MinIPAP,
    BmcMaxIPAP, ReslexAvailability, PresResponse;

// Imports classic BMC cards (.USR, .idx and the numbered waveform ring). The card is read once;
// one BmcLoaderTask per therapy day then builds that day's sessions from the card's segments
// and hands them over with queueNewSession; Open stores them. What differs between card
// families is asked of the model hooks.
class BmcLoader : public CPAPLoader
{
    Q_OBJECT

public:
    BmcLoader();
    ~BmcLoader() override;

    // Creates and registers the one BmcLoader; later calls do nothing.
    static void Register();

    bool Detect(const QString &path) override;
    MachineInfo PeekInfo(const QString &path) override;
    // The number of sessions stored; -1 when the folder is no card of this loader, has no
    // serial, cannot be read or a session could not be stored.
    int Open(const QString &path) override;
    int loaderVersion() const override { return 3; }
    MachineInfo defaultInfo() const override;
    const QString &loaderName() const override;
    void registerChannels() override;
    QString pressureReliefLabel() const override;
    ChannelID pressureReliefModeChannel() const override;
    ChannelID pressureReliefLevelChannel() const override;
    ChannelID modeChannel() const override;

    // Model hooks.
    virtual double flowGain() const { return 0.1; }
    virtual double maskPressureGain() const { return 0.1; }
    virtual double pressureGain() const { return 0.5; }
    virtual double flowAbnormalityGain() const { return 1.0; }
    virtual double waveformIntervalMs() const { return 40.0; }
    virtual int samplesPerBlock() const { return 25; }
    virtual int blockDurationMs() const { return 1000; }
    virtual bool hasPressureWave() const { return false; }
    virtual bool hasFlowAbnormality() const { return true; }
    virtual bool hasLeak() const { return true; }
    virtual bool hasBreathTiming() const { return true; }
    virtual bool hasPeriodicBreathing() const { return true; }
    virtual bool hasReslexSettings() const { return true; }
    // The session's first time and the end of its mask-on slice, in ms.
    virtual qint64 sessionStart(const BmcWaveSegment &segment) const;
    virtual qint64 sessionEnd(const BmcWaveSegment &segment) const;

    // Where a segment's device times lie: on the clock of the run, which knows the card's recordings.
    bmc::SessionClock clockOf(const BmcWaveSegment &segment) const { return bmc::SessionClock(m_clock, segment.start); }
    const DeviceClock &deviceClock() const { return m_clock; }

    void LoadSettings(const BmcDaySession &day, Session *session) const;
    void LoadEvents(const BmcWaveSegment &segment, Session *session) const;
    void LoadWaveforms(const BmcWaveSegment &segment, Session *session) const;

    // A task ran out of memory; Open tells the user on its own thread.
    void noteOutOfMemory() { m_outOfMemory.storeRelaxed(1); }

    // For the tasks (any thread): the held session a segment read from parts (its records, then
    // its place on the card) was stored as, under id or, by a run at another UTC offset, another
    // (0: none); whether that session was read from other records of the card than records, as
    // many or fewer, and is read again; and what a session handed over was read from, with the
    // held session it replaces (0: none).
    SessionID heldSession(Machine *machine, SessionID id, const QList<FileFingerprint> &parts);
    bool partChanged(SessionID held, const FileFingerprint &records) const;
    // Whether the session the machine holds under id was noted as another recording than the one
    // of that length that recording names (a part "card@..."): another, or the same read on
    // longer (a card read while the device still recorded it). Only the store can tell which.
    bool holdsOtherRecording(Machine *machine, SessionID id, const FileFingerprint &recording, qint64 length) const;
    // The session held under another id that a run in another zone read from a copy of the
    // segment's recording of another length (ImportedSources::heldCopy); 0 when none.
    SessionID heldCopy(Machine *machine, SessionID id, const FileFingerprint &recording,
                       const BmcWaveSegment &segment) const;
    void noteParts(SessionID id, const QList<FileFingerprint> &parts, SessionID replaces);

protected:
    // The card parser of this loader's family, on the folder.
    virtual BmcDataParser *createParser(const QString &path) const;
    // Log prefix of Open's lines.
    virtual QString logName() const { return QStringLiteral("BmcLoader"); }
    // Tells the user about a device the import has not been checked against; the import goes on.
    virtual void checkIdentity(const MachineInfo &) {}

private:
    // Stages a copy of every card file into the machine's backup folder.
    void backupCard(Machine *machine, const QString &path, BackupBatch &batch);

    // Set before the tasks run, which only read it.
    DeviceClock m_clock;
    QAtomicInt m_outOfMemory;
    // What the machine's sessions were read from, loaded before the tasks run (which only read it),
    // and the parts the tasks' sessions were read from, kept after them.
    ImportedSources m_sources;
    struct ReadParts
    {
        QList<FileFingerprint> parts;
        SessionID replaces = 0;
    };
    QMutex m_partsMutex;
    QHash<SessionID, ReadParts> m_parts;
};
