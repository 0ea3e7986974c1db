#pragma once

#include "DormLib/import/cpapLoader.h"
#include "DormLib/loaders/apex/apexCard.h"

#include <QDir>

class BackupBatch;
class Machine;
class Session;

// The importer of Apex Medical XT Auto cards: a session per summary record of "00000000.APF",
// with per-minute pressure and events where "00000000.APE" still holds the session's minutes.
// The card carries no identity, so every Apex card of a profile maps to one machine. Runs on the
// calling thread and hands its sessions over through the queue.
class ApexLoader : public CPAPLoader
{
    Q_OBJECT

public:
    ApexLoader();
    ~ApexLoader() override;

    // Creates and registers the one ApexLoader; later calls do nothing.
    static void Register();

    bool Detect(const QString &path) override;
    // defaultInfo(): the card is not read.
    MachineInfo PeekInfo(const QString &path) override;
    // The number of sessions stored; -1 when the card cannot be imported or storing failed.
    int Open(const QString &path) override;
    // 3: around the spring change of offset, recordings before and after noon read apart.
    int loaderVersion() const override { return 3; }
    MachineInfo defaultInfo() const override;
    const QString &loaderName() const override;

    // The folder holding the summary file: path itself, its "00000000" or its
    // "APAPDATA/00000000" (folder names in any case); empty when none.
    static QString findCardRoot(const QString &path);
    static bool hasSummaryFile(const QDir &dir);
    static QString findChildFolder(const QDir &dir, const QString &name);
    // Whether the root's summary file has the card's size and a valid first record; its bytes
    // go to data when given.
    static bool checkSummaryFile(const QString &root, QByteArray *data = nullptr);

private:
    // Stages the card into the machine's backup folder when the profile asks for it.
    bool backupCardData(Machine *machine, const QString &root, BackupBatch &batch);
};

// A session's end on the time line: its record's, or its minutes' where they run longer.
qint64 apexSessionEnd(const ApexSummaryRecord &record, const QList<ApexMinuteRecord> &minutes, qint64 startMs);
void applyApexSettings(Session *session, const ApexSummaryRecord &record);
// The session's lists start at startMs, its record's start on the time line, and lie as far after
// it as the device counted.
void addApexSummaryEvents(Session *session, const ApexSummaryRecord &record, qint64 startMs);
void addApexDetail(Session *session, const ApexSummaryRecord &record, const QList<ApexMinuteRecord> &minutes,
                   qint64 startMs);
