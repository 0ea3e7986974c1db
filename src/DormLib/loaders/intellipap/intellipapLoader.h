#pragma once

#include "DormLib/import/cpapLoader.h"
#include "DormLib/schema/channel.h"

#include <QByteArray>
#include <QDate>
#include <QSet>
#include <QString>
#include <QStringList>

class BackupBatch;
struct DV6Run;
struct FileFingerprint;
class ImportedSources;
class Machine;

// The loader's own channels; 0 until registerChannels has run.
extern ChannelID INTPSmartFlexMode, INTPSmartFlexLevel;

// A device time (seconds since 2002-01-01 00:00:00 UTC) as Unix seconds, wrapping in 32 bits.
quint32 deviceTimeToUnix(quint32 deviceTime);

// The product name of a DV6 model number; "unknown product" for numbers not in the table.
QString intellipapProductName(const QString &modelNumber);

// The names (no folder) of the plain files in folder that belong to the card file name: the
// name up to its extension, "_", anything, the extension (U.BIN gives U_*.BIN), in name order.
QStringList listHistoryFiles(const QString &folder, const QString &fileName, bool descending);

// Stages into batch a copy of every file below source whose copy below destination is missing
// or differs, so a card that grew replaces its older copies once the batch commits. Files that
// cannot be staged are logged; false when any could not.
bool stageCardCopy(BackupBatch &batch, const QString &source, const QString &destination);

// Why a held session is read again, by the parts of the card's files it is read from now: one
// that differs from the part read, or one of a file it had none of (a part not given is no
// change). A part of a file in mayShrink that is shorter than the one read is no change: the
// device has written over the session's oldest records, or the file was cut short, and what is
// stored is kept. Empty when it is not read again.
QString recordsChange(const ImportedSources &sources, SessionID id, const QList<FileFingerprint> &parts,
                      const QSet<QString> &mayShrink);

// Whether a held session read again is read from the index record it was read from (its start and
// end as they were): the same recording, whose data records changed (a damaged copy, then the
// card). Under another index record it is the recording read on (the card read while the device
// still recorded it) or another one of that start, which the store tells apart.
bool sameIndexRecord(const ImportedSources &sources, SessionID id, const FileFingerprint &index);

// The importer of DeVilbiss IntelliPAP cards: DV5 cards (folder SL: the text settings SET1,
// the session index U and the data records L, big-endian) and DV6 cards (folder DV6: ring
// files of fixed-size records, kept as a growing history in the machine's backup folder).
//
// Open runs on the calling thread and hands its sessions over through the queue; the result
// is the number of sessions stored.
class IntellipapLoader : public CPAPLoader
{
public:
    IntellipapLoader();
    ~IntellipapLoader() override;

    // Creates and registers the one IntellipapLoader; later calls do nothing.
    static void Register();

    // A card folder (or its SL or DV6 folder) holding SL/SET1, or else DV6/SET.BIN.
    bool Detect(const QString &path) override;
    // DV5 when the card holds SL, else (or when that fails) DV6; -1 when neither could be read.
    int Open(const QString &path) override;
    int loaderVersion() const override { return 3; }
    MachineInfo defaultInfo() const override;
    const QString &loaderName() const override;
    QStringList loaderAliases() const override;
    void registerChannels() override;
    bool skipsBackupOffer() const override { return true; }
    ReportIndices reportIndices() const override { return NonRespondingIndices; }

    // The card folder holding SL; -1 when it cannot be imported, else the sessions stored.
    virtual int OpenDV5(const QString &path);
    // The card folder holding DV6, or the machine's backup folder (then the history is read);
    // -1 when it cannot be imported, else the sessions stored.
    virtual int OpenDV6(const QString &path);

    QString smartFlexLabel() const;
    ChannelID smartFlexModeChannel() const;
    ChannelID smartFlexLevelChannel() const;

private:
    // Whether the card folder is the machine's own backup folder.
    static bool isBackupOf(const QString &card, Machine *machine);
    // Stages copies of the card's folder (SL or DV6) into the machine's backup folder, unless the
    // card is that folder; the import goes on when this fails.
    static void backupCard(BackupBatch &batch, const QString &card, const QString &folder, Machine *machine);
    // The DV6 steps after the machine is known (dv6Import.cpp).
    int importDV6(DV6Run &run);
};
