#pragma once

#include "support/reimportCase.h"
#include "support/testZone.h"

#include <QDate>
#include <QMap>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class ProfileBackup;

// The test class of a loader's damaged-then-intact imports: a fresh profile for each case, the
// clean import of the intact data made once, and the story of a damage table row. A loader's test
// derives from it, says how its intact data is written and imported, and adds its damage table
// (ReimportCase::addDamageColumns) with a test function that calls damagedThenIntact.
class ReimportTest : public QObject
{
    Q_OBJECT

protected:
    ReimportTest();

    virtual std::unique_ptr<MachineLoader> makeLoader() const = 0;
    // The class name the loader's warnings start with.
    virtual QString loaderClass() const = 0;
    // Once, before the first profile: the loader's channels, when its data needs them.
    virtual void prepare() { }
    // Writes the intact data into the case's folder afresh (a new copy: new times of change).
    virtual bool writeIntact() const = 0;
    // Imports the data in the case's folder: the import's result.
    virtual int importData() const = 0;
    // What importData gives for the intact data the first time and once more (a card's import
    // counts the sessions it stored), and the sessions a clean import stores.
    virtual int intactResult() const { return 1; }
    virtual int repeatResult() const { return intactResult(); }
    virtual int cleanSessions() const = 0;
    // Whether the data's times read alike in every zone (they carry their offsets): a session stored
    // in another zone is then held under its own id at its own instants, and stays as that zone's
    // day split cut it.
    virtual bool timesCarryTheirZone() const { return false; }

    // The night of one recording written part way, as a card read while the device still
    // recorded it holds it: the intact data but for that recording, which starts as it does, with
    // the same first samples, and ends earlier. False (the default): the data has no such night.
    virtual bool writePart() const { return false; }
    // The intact data with one recording in place of another under the id the other is stored
    // under (a card swapped or formatted; a device that counts its recordings anew), and the
    // sessions the intact data's clean import does not store that its import stores besides.
    // False (the default): the loader gives no two recordings one id.
    virtual bool writeOtherUnderHeldId() const { return false; }
    virtual int otherDataAddsSessions() const { return 0; }
    // The intact data with another recording in place of one stored under its id, as long and
    // starting at the same second (a device that counts its recordings anew). False (the default):
    // the loader's data cannot hold one.
    virtual bool writeOtherAsLongUnderHeldId() const { return false; }
    // The intact data with another recording in place of one stored under its id that starts at
    // the same second and agrees with it for its first minutes, then differs and runs on longer.
    // False (the default): the loader's data cannot hold one.
    virtual bool writeOtherAlikeAtFirst() const { return false; }
    // The intact data but for another recording than writePart's, written part way as writePart
    // writes its own (a copy of the card made during that night, or one whose files of it were
    // cut short). With writePart's data, each holds a shorter copy of one recording and more of
    // the other. False (the default): the data has no such other recording apart from it (its
    // files hold writePart's too).
    virtual bool writeOtherPart() const { return false; }
    // The intact data and, beside it in the same folder, the night of writePart as a second copy
    // (a second download, a copied folder), the shorter one named first in the folder's order
    // when shortFirst. False (the default): the loader's data cannot hold two copies.
    virtual bool writeBothCopies(bool shortFirst) const
    {
        Q_UNUSED(shortFirst);
        return false;
    }
    // The intact data but for writePart's recording, whose file holds more of it than writePart's
    // and ends inside a record (a copy taken while the device still wrote it). False (the
    // default): the loader reads no such file.
    virtual bool writeCutInsideRecord() const { return false; }

    // Why a copy of writePart's night read across the zones of a row (first, then second) cannot
    // yet leave the clean import: the copy tables skip that row saying so. Empty (the default):
    // they run it.
    virtual QString copyAcrossZonesOpen(const QByteArray &first, const QByteArray &second) const
    {
        Q_UNUSED(first);
        Q_UNUSED(second);
        return QString();
    }

    // Whether the backup holds the intact data's files after a damaged copy came before it, which
    // damagedThenIntact checks. False for a backup that gathers the records read rather than
    // copies of the files.
    virtual bool backupCopiesFiles() const { return true; }

    LoaderImportFixture &f() const { return m_case.fixture(); }
    QString folder() const { return m_case.folder(); }
    // The intact data written, the file at path damaged as the current row says, then the story;
    // then, for each pair of zoneRows, damagedThenIntactAcrossZones.
    void damagedThenIntact(const QString &path);
    // For a row with the zone columns: the intact data imported in the first zone, then, in the
    // second, the file at path damaged as the row says: the damage is named, and what was stored
    // stays as it is, and the backup too.
    void damagedCopyAfterIntact(const QString &path);
    // The columns of a table of changes that leave a file's recording what it was (its start and
    // length): find, at and bytes as in a damage table (ReimportCase::addDamageColumns).
    static void addChangeColumns();
    // The intact data imported, then the file at path changed by change (the recordings it holds
    // the same: their starts and lengths) and imported, then put back as it was (a new copy) and
    // imported, twice over: each import stores what it read again, none refuses a recording, no
    // session is doubled, and put back every table holds what a clean import holds; once more,
    // the data adds nothing. Then, for each pair of zoneRows, putBackAfterChangeAcrossZones.
    void putBackAfterChange(const QString &path, const std::function<bool()> &change);
    // The same for the change the current row of a table of addChangeColumns says.
    void changedFileThenPutBack(const QString &path);
    // The data written by writeFewer imported (fewer sessions), then grown by writeMore (more
    // sessions): the sessions stored first keep their rows, and none of them is read again. An
    // import that counts the sessions it stored (countsStored) gives fewer, then the rest.
    void grownReadsOnlyWhatIsNew(const std::function<bool()> &writeFewer, int fewer,
                                 const std::function<bool()> &writeMore, int more, bool countsStored = false);

    ReimportCase m_case;
    // The backup of the clean import (backupFiles).
    QMap<QString, QByteArray> m_cleanBackup;
    // The clean import in the process's own zone, which each case starts from.
    QMap<QString, QStringList> m_processClean;
    // Across zones: what the clean import in the first zone recorded (storedfigures::recordings),
    // which the runs in the second are held against.
    QStringList m_cleanRecordings;
    bool m_acrossZones = false;
    QMap<QString, QByteArray> m_processBackup;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // The intact data imported, a package of some days backed up and restored in its place: the
    // same data imported again stores every session the package lacked, doubling none. A whole
    // package restored, the data imported again adds nothing and reads nothing again.
    void restoredPackageThenSameData();
    // The intact data imported in Berlin, backed up without the notes of what each session was
    // read from (an earlier build's package), restored in another zone and imported again there:
    // the sessions and their events as a clean import there stores them, each recording once.
    void restoredWithoutNotesInAnotherZone_data();
    void restoredWithoutNotesInAnotherZone();
    // A package made by hand: of days that hold no session, with the notes of the files read
    // through a whole package carries. Restored in place, the same data imported again stores
    // every session.
    void handMadePackageThenSameData();
    // The orders of the copy table run in one zone and across zones: the first import in the row's
    // first zone, the later ones in its second (the device writes the same files wherever it is),
    // against a clean import of the whole data in the first zone: a recording read on keeps its
    // place among the nights stored with it.
    //
    // The part of a night imported, then the whole night, three times: every run succeeds and skips
    // nothing, and each leaves what a clean import of the whole data leaves.
    void partThenWholeNight_data();
    void partThenWholeNight();
    // The intact data imported, then data with another recording under a stored one's id,
    // three times, in one zone and across the zone rows: every run succeeds and says the other recording; the stored one stays as it
    // was, the data's new sessions are stored once, and nothing else changes.
    void otherRecordingUnderHeldId_data();
    void otherRecordingUnderHeldId();
    // The same for another recording of the stored one's start second that agrees with it for
    // its first minutes only.
    void otherAlikeAtFirstUnderHeldId_data();
    void otherAlikeAtFirstUnderHeldId();
    // Another recording as long under a stored one's id: skipped and said on every run, the stored
    // one kept.
    void otherAsLongUnderHeldId_data();
    void otherAsLongUnderHeldId();
    // The whole data imported, then a copy of it made during a night (writePart), three times:
    // every run succeeds and says nothing, what is stored is what a clean import of the whole
    // data stores, and the backup keeps every file as the whole data gave it; Data > Rebuild then
    // gives the same.
    void wholeThenShorterCopy_data();
    void wholeThenShorterCopy();
    // The orders of the copy table run with the zone rows: writeOtherPart's data imported, then
    // writePart's three times, or the other way round. Every run after the first leaves a shorter
    // copy of one recording out and reads the other on: it leaves what a clean import of the
    // whole data leaves and says nothing, and the backup holds every file as the whole data gave
    // it (the kept recording's whole files, the other's newer ones); Data > Rebuild then gives the
    // same.
    void shorterCopyBesideLongerNight_data();
    void shorterCopyBesideLongerNight();
    // The whole data and a shorter copy of one night in one folder, in either order, with the zone
    // rows: one run in the second zone stores what a clean import of the whole data in the first
    // stores, says nothing; once more it stores nothing new; the backup holds the clean import's
    // files; a rebuild in the first the same.
    void bothCopiesInOneRun_data();
    void bothCopiesInOneRun();
    // The orders of the copy table: writeCutInsideRecord's data imported in the first zone, then
    // writePart's (an older copy) three times in the second: each run leaves what the first stored
    // and its backup; then the intact data leaves the clean import.
    void cutInsideRecordThenOlderCopy_data();
    void cutInsideRecordThenOlderCopy();

protected:
    // The zone rows of the copy tables: a name, the first zone and the second (empty: the
    // process's own).
    struct ZoneRow
    {
        const char *name;
        QByteArray first;
        QByteArray second;
    };
    static const QList<ZoneRow> &zoneRows();
    // For the current row of a damage table: the clean import in the row's first zone, then the
    // damaged copy there gives what the row says; the intact data in the second zone, twice,
    // stores what was recorded in the clean import, says nothing, and the backup holds the clean
    // import's files; a rebuild in the first zone then gives its clean import.
    void damagedThenIntactAcrossZones(const QString &path, const ZoneRow &row);
    // For a pair of zoneRows: the intact data imported in the first zone, then twice the file at
    // path changed and put back, each read in the second: no run fails or refuses a recording, and
    // put back what was recorded is the clean import's.
    void putBackAfterChangeAcrossZones(const QString &path, const std::function<bool()> &change, const ZoneRow &row);
    // The zone columns of the copy table: firstZone and secondZone, a row of each zoneRows.
    static void addZoneColumns();
    // The two columns alone, for a table that adds its rows at each of zoneRows.
    static void zoneColumns();
    // The same behind a bool column of two orders, named whenTrue and whenFalse.
    static void addZoneColumns(const char *order, const char *whenTrue, const char *whenFalse);
    // For the current row of such a table: why it is skipped (copyAcrossZonesOpen); empty: run it.
    QString openZoneRow() const;
    // The same, and when it runs, in its first zone (in is that zone while it lasts).
    QString enterFirstZone(std::optional<TestZone> &in) const;
    // For a row of addZoneColumns: the clean import of the intact data made in the first zone,
    // and the case started afresh in it (in). False when it failed.
    bool cleanInFirstZone(std::optional<TestZone> &in);
    // fn run where the device writes its files: in UTC in a row across zones.
    bool written(const std::function<bool()> &fn) const;
    // The row's second zone in place of its first.
    void toSecondZone(std::optional<TestZone> &in);
    void backToFirstZone(std::optional<TestZone> &in);

    // Every file of the stored machines' backup folders, by its path there, with its bytes' hash.
    QMap<QString, QByteArray> backupFiles() const;
    // The files of a clean import's backup that the backup now lacks or holds otherwise, named;
    // empty when none.
    QString backupDifference() const;
    // The same against the files expected (backupFiles).
    QString backupDifference(const QMap<QString, QByteArray> &expected) const;
    // Data > Rebuild of every stored machine: false when one failed; skipped (true, rebuilt
    // false) where the loader keeps no backup.
    bool rebuildAll(bool &rebuilt) const;
    // How what is stored differs from the clean import after Data > Rebuild (empty: it does not,
    // or the loader keeps no backup); run says when, for the message.
    QString differenceAfterRebuild(const QString &run) const;
    // The story of a run after which the clean import's state is to be stored: the import's
    // result not negative, nothing said, and what is stored is the clean import's (the notes of
    // what was read too, with notes), the result expected when that is not negative.
    void leavesTheClean(const QString &run, bool notes, int expected = -1) const;
    // For a row of addZoneColumns, the data of the later runs written: in the row's second zone,
    // three runs each leave the clean import (its notes too, with notes) and its backup, and in
    // the first a rebuild gives the clean import.
    void threeRunsLeaveTheClean(std::optional<TestZone> &in, bool notes);
    // For a row of addZoneColumns: the intact data imported in the first zone, then the copy of
    // writePart in the second, twice: each run stores nothing, says nothing and leaves the notes of
    // what was read as the intact data left them (the next run reads the copy again).
    void shorterCopyLeavesTheNotes();
    // For a row of addZoneColumns: the intact data imported in the first zone, then, written by
    // writeOther (skipped saying none when it writes nothing), data with another recording under
    // a held id, three runs in the second: each says it, the sessions stored before stay, the
    // data's new ones (adds) are stored once, and the runs leave one state.
    void otherSaidOnEveryRun(const std::function<bool()> &writeOther, int adds, const char *none);

    // The profile backed up (setUp: a date range) and restored in place of itself, then opened
    // as the next start opens it.
    void backedUpAndRestored(const std::function<void(ProfileBackup &)> &setUp);
    // The profile, holding the data's sessions, backed up from first to last (either may be
    // null) and restored in place, holding held sessions then (any but none or all when held is
    // negative); the same data imported again leaves every table as whole holds it.
    void partRestoredThenSameData(const QDate &first, const QDate &last, const QMap<QString, QStringList> &whole,
                                  int held = -1);
};
