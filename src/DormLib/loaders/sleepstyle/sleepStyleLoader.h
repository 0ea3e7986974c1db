#pragma once

#include "DormLib/import/cpapLoader.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

class BackupBatch;
class Machine;

// The importer of Fisher & Paykel SleepStyle cards: FPHCARE/ICON/<serial>/ with summary files
// (SUM*, the sessions and their settings), detail files (DET*, pressure and events) and REALTIME/
// HRD*.EDF recordings (flow, mask pressure, leak).
//
// Open runs on the calling thread (the database connection's). Each machine folder builds its
// sessions completely, then hands them over through the queue (newSessions) and stores them.
class SleepStyleLoader : public CPAPLoader
{
    Q_OBJECT

public:
    SleepStyleLoader();
    ~SleepStyleLoader() override;

    // Creates and registers the one SleepStyleLoader; later calls do nothing.
    static void Register();

    bool Detect(const QString &path) override;
    // The number of sessions stored; 0 when nothing was found or the import was aborted, -1 when
    // sessions could not be stored.
    int Open(const QString &path) override;
    int loaderVersion() const override { return 2; }
    MachineInfo defaultInfo() const override;
    const QString &loaderName() const override;
    QStringList loaderAliases() const override;
    void registerChannels() override;
    QString pressureReliefLabel() const override;
    ChannelID pressureReliefModeChannel() const override;
    ChannelID pressureReliefLevelChannel() const override;
    bool reliefFollowsLevel() const override { return true; }
    ReportIndices reportIndices() const override { return AllApneaIndex; }

    // The card's FPHCARE/ICON folder for the card root or its FPHCARE folder; empty when none.
    static QString checkPath(const QString &path);
    // The machine folders (serial numbers) in an FPHCARE/ICON folder whose first summary file
    // names a SleepStyle.
    static QStringList findSerials(const QString &folder);
    // A packed device time (UTC wall clock) as seconds since the epoch less 54 s; 0 when the
    // fields form no date and time.
    static quint32 convertTime(quint32 packed);
    // Whether a packed start word ends a list of records.
    static bool isEndMarker(quint32 packed) { return packed == 0xFFFFFFFFU || (packed & 0xFFFFU) == 0xFAFEU; }

    // Imports one machine folder: the sessions stored, 0 when none, -1 when the folder cannot be
    // read or the sessions could not be stored.
    int OpenMachine(Machine *machine, const QString &cardPath, const QString &folder);
    // Reads one summary file into newSessions; false when it cannot be used.
    bool OpenSUM(Machine *machine, const QString &path);
    // Adds pressure and events of one detail file to the sessions of newSessions.
    bool OpenDET(const QString &path);
    // Adds the waveforms of one realtime recording to the session of newSessions it falls in.
    bool OpenRealTime(const QString &path);
    // The id of the first session of newSessions whose span (whole seconds, both ends
    // included) holds time; 0 when none.
    SessionID findSession(qint64 time) const;
    // Whether a session the machine held before this import spans time (whole seconds).
    bool heldBefore(qint64 time) const;
    // Stages a copy of the card tree into the machine's backup folder (unless the card is that
    // folder); the copies are put in place when the import's batch commits.
    bool backupCard(Machine *machine, const QString &cardPath);

    // The expected mask leak at 4 and 20 cmH2O, copied from the profile per machine folder.
    void setMaskLeaks(float at4, float at20) { m_leak4 = at4; m_leak20 = at20; }

private:
    // Deletes the sessions of an aborted machine folder.
    void discardSessions();
    // Puts the staged copies in place, warning of those that could not be.
    static void commitBackup(BackupBatch &backup);

    QString machinePath;
    // The machine of the folder being imported; null outside OpenMachine.
    Machine *m_machine = nullptr;
    float m_leak4 = 0.0F;
    float m_leak20 = 0.0F;
    // The backup batch of the running Open; null outside it.
    BackupBatch *m_backup = nullptr;
};
