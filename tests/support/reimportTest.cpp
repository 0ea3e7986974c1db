#include "support/reimportTest.h"

#include "support/backupPackage.h"
#include "support/logCapture.h"
#include "support/releaseData.h"
#include "support/storedFigures.h"
#include "support/sqlScript.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testZone.h"
#include "support/testFiles.h"

#include "DormLib/backup/profileBackup.h"
#include "DormLib/common/unzipFile.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/model/machine.h"

#include <QDateTime>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <QtTest>

#include <optional>

ReimportTest::ReimportTest() : m_case([this] { return makeLoader(); }) { }

namespace {

// Sets the time of change of every file below folder a day back, as a card's files keep the times
// the device wrote them at: older than the copies an earlier import made.
bool backdated(const QString &folder)
{
    const QDateTime dayBefore = QDateTime::currentDateTimeUtc().addDays(-1);
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(dayBefore, QFileDevice::FileModificationTime))
            return false;
    }
    return true;
}

} // namespace

void ReimportTest::damagedThenIntact(const QString &path)
{
    QVERIFY(writeIntact());
    ReimportCase::Damaged damaged;
    QVERIFY(ReimportCase::damageAsRowSays(path, loaderClass(), damaged));
    m_case.damagedThenIntact([this] { return importData(); }, [this] { return writeIntact() && backdated(folder()); },
                             damaged, intactResult(), repeatResult());
    if (QTest::currentTestFailed())
        return;
    // The backup holds the intact files, whatever their size and time.
    const QString backup = backupCopiesFiles() ? backupDifference() : QString();
    QVERIFY2(backup.isEmpty(), qPrintable(backup));
    for (const ZoneRow &row : zoneRows()) {
        if (!row.first.isEmpty() && copyAcrossZonesOpen(row.first, row.second).isEmpty())
            damagedThenIntactAcrossZones(path, row);
        if (QTest::currentTestFailed())
            return;
    }
}

void ReimportTest::damagedThenIntactAcrossZones(const QString &path, const ZoneRow &row)
{
    const auto failed = [&row](const QString &what) { return QStringLiteral("%1: %2").arg(QLatin1String(row.name), what); };
    std::optional<TestZone> in(std::in_place, row.first);
    // The clean import in the first zone.
    QVERIFY(m_case.restart(true));
    QVERIFY(writeIntact());
    QCOMPARE(importData(), intactResult());
    m_case.keepAsClean();
    const QStringList clean = storedfigures::recordings();
    const QMap<QString, QByteArray> cleanBackup = backupFiles();
    // The damaged copy there, as in one zone.
    QVERIFY(m_case.restart(true));
    ReimportCase::Damaged damaged;
    QVERIFY(ReimportCase::damageAsRowSays(path, loaderClass(), damaged));
    QVERIFY2(importData() == damaged.result, qPrintable(failed(QStringLiteral("the damaged copy"))));
    // The intact data, written as the device wrote it, read in the second zone, twice: what was
    // recorded is the clean import's.
    QVERIFY(writeIntact() && backdated(folder()));
    in.emplace(row.second);
    for (const char *run : {"the intact data", "once more"}) {
        QVERIFY2(importData() >= 0, qPrintable(failed(QLatin1String(run))));
        QVERIFY2(f().skippedRecordings().isEmpty(), qPrintable(failed(f().skippedRecordings())));
        const QString difference = storedfigures::difference(storedfigures::recordings(), clean);
        QVERIFY2(difference.isEmpty(), qPrintable(failed(QLatin1String(run) + QStringLiteral(": ") + difference)));
        const QString backup = backupCopiesFiles() ? backupDifference(cleanBackup) : QString();
        QVERIFY2(backup.isEmpty(), qPrintable(failed(backup)));
    }
    // A rebuild in the first zone gives its clean import.
    in.emplace(row.first);
    const QString rebuilt = differenceAfterRebuild(QStringLiteral("rebuild"));
    QVERIFY2(rebuilt.isEmpty(), qPrintable(failed(rebuilt)));
}

void ReimportTest::damagedCopyAfterIntact(const QString &path)
{
    std::optional<TestZone> in;
    if (const QString open = enterFirstZone(in); !open.isEmpty())
        QSKIP(qPrintable(open));
    QVERIFY(writeIntact());
    QCOMPARE(importData(), intactResult());
    const QStringList stored = storedfigures::recordings();
    const QMap<QString, QByteArray> backup = backupFiles();
    ReimportCase::Damaged damaged;
    QVERIFY(ReimportCase::damageAsRowSays(path, loaderClass(), damaged));
    toSecondZone(in);
    LogCapture log;
    QCOMPARE(importData(), damaged.result);
    const QString diff = m_acrossZones ? storedfigures::difference(storedfigures::recordings(), stored)
                                       : m_case.differenceFromClean();
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    // Nothing took a stored recording's place (in another zone the undamaged nights are found again).
    if (!m_acrossZones)
        QVERIFY(log.texts(QtDebugMsg).filter(QStringLiteral("is read again")).isEmpty());
    const QString backedUp = backupDifference(backup);
    QVERIFY2(backedUp.isEmpty(), qPrintable(backedUp));
    QVERIFY2(ReimportCase::warnsAbout(log, loaderClass(), damaged.path)
                 && !log.problems().filter(damaged.named).isEmpty(),
             qPrintable(log.problems().join('\n')));
    QCOMPARE(f().skippedFiles().size(), 1);
}

void ReimportTest::addChangeColumns()
{
    QTest::addColumn<QString>("find");
    QTest::addColumn<qint64>("at");
    QTest::addColumn<QByteArray>("bytes");
}

void ReimportTest::changedFileThenPutBack(const QString &path)
{
    QFETCH(QString, find);
    QFETCH(qint64, at);
    QFETCH(QByteArray, bytes);
    putBackAfterChange(path, [&] {
        QByteArray changed = testfiles::readFile(path);
        const qsizetype found = find.isEmpty() ? 0 : changed.indexOf(find.toUtf8());
        const qint64 offset = found + at;
        if (found < 0 || offset + bytes.size() > changed.size() || changed.mid(offset, bytes.size()) == bytes)
            return false;
        return ReimportCase::rewrite(path, changed.replace(offset, bytes.size(), bytes));
    });
}

void ReimportTest::putBackAfterChange(const QString &path, const std::function<bool()> &change)
{
    QVERIFY(writeIntact());
    QCOMPARE(importData(), intactResult());
    const QByteArray intact = testfiles::readFile(path);
    const QString count = QStringLiteral("SELECT COUNT(*) FROM sessions");
    const auto importedAlone = [&](const char *what) {
        LogCapture log;
        const int result = importData();
        const QStringList refused = log.texts(QtWarningMsg).filter(QStringLiteral("could not store the recording"));
        // Changed, or put back, the night is read again and stored in place of what was.
        QVERIFY2(result > 0 && refused.isEmpty(),
                 qPrintable(QStringLiteral("%1: %2 %3").arg(QLatin1String(what)).arg(result).arg(refused.join('\n'))));
        QCOMPARE(f().scalar(count), cleanSessions());
    };
    for (int i = 0; i < 2; ++i) {
        QVERIFY(change());
        QVERIFY(testfiles::readFile(path) != intact);
        importedAlone("changed");
        if (QTest::currentTestFailed())
            return;
        QVERIFY(ReimportCase::rewrite(path, intact));
        importedAlone("put back");
        if (QTest::currentTestFailed())
            return;
        const QString diff = m_case.differenceFromClean();
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }
    LogCapture log;
    QCOMPARE(importData(), repeatResult());
    QVERIFY(log.texts(QtDebugMsg).filter(QStringLiteral("is read again")).isEmpty());
    if (QTest::currentTestFailed())
        return;
    for (const ZoneRow &row : zoneRows()) {
        if (!row.first.isEmpty() && copyAcrossZonesOpen(row.first, row.second).isEmpty())
            putBackAfterChangeAcrossZones(path, change, row);
        if (QTest::currentTestFailed())
            return;
    }
}

void ReimportTest::putBackAfterChangeAcrossZones(const QString &path, const std::function<bool()> &change,
                                                 const ZoneRow &row)
{
    const auto failed = [&row](const QString &what) { return QStringLiteral("%1: %2").arg(QLatin1String(row.name), what); };
    std::optional<TestZone> in(std::in_place, row.first);
    QVERIFY(m_case.restart(true));
    QVERIFY(writeIntact());
    QCOMPARE(importData(), intactResult());
    const QStringList clean = storedfigures::recordings();
    const QByteArray intact = testfiles::readFile(path);
    in.emplace(row.second);
    for (int i = 0; i < 2; ++i) {
        for (const char *what : {"changed", "put back"}) {
            QVERIFY(qstrcmp(what, "changed") == 0 ? change() : ReimportCase::rewrite(path, intact));
            LogCapture log;
            const int result = importData();
            const QStringList refused = log.texts(QtWarningMsg).filter(QStringLiteral("could not store the recording"));
            QVERIFY2(result >= 0 && refused.isEmpty() && f().skippedRecordings().isEmpty(),
                     qPrintable(failed(QStringLiteral("%1: %2 %3").arg(QLatin1String(what)).arg(result).arg(refused.join('\n')))));
        }
        // Put back, what was recorded is the clean import's.
        const QString difference = storedfigures::difference(storedfigures::recordings(), clean);
        QVERIFY2(difference.isEmpty(), qPrintable(failed(difference)));
    }
}

void ReimportTest::grownReadsOnlyWhatIsNew(const std::function<bool()> &writeFewer, int fewer,
                                           const std::function<bool()> &writeMore, int more, bool countsStored)
{
    const QString sessions = QStringLiteral("SELECT id, session_id FROM sessions ORDER BY session_id");
    QVERIFY(writeFewer());
    QCOMPARE(importData(), countsStored ? fewer : intactResult());
    const QStringList before = storedtables::rows(sessions);
    QCOMPARE(before.size(), fewer);
    QVERIFY(writeMore());
    LogCapture log;
    QCOMPARE(importData(), countsStored ? more - fewer : intactResult());
    const QStringList after = storedtables::rows(sessions);
    QCOMPARE(after.size(), more);
    for (const QString &row : before)
        QVERIFY2(after.contains(row), qPrintable(row));
    QVERIFY(log.texts(QtDebugMsg).filter(QStringLiteral("is read again")).isEmpty());
}

void ReimportTest::restoredPackageThenSameData()
{
    QVERIFY(writeIntact());
    QCOMPARE(importData(), intactResult());

    // A whole package restored: the data imported again adds nothing and reads nothing again.
    backedUpAndRestored({});
    if (QTest::currentTestFailed())
        return;
    const QString sessions = QStringLiteral("SELECT id, session_id FROM sessions ORDER BY session_id");
    const QStringList restored = storedtables::rows(sessions);
    const QMap<QString, QStringList> whole = storedtables::imported();
    {
        LogCapture log;
        QCOMPARE(importData(), repeatResult());
        QCOMPARE(storedtables::rows(sessions), restored);
        QVERIFY2(storedtables::difference(whole, storedtables::imported()).isEmpty(),
                 qPrintable(storedtables::difference(whole, storedtables::imported())));
        QVERIFY(log.texts(QtDebugMsg).filter(QStringLiteral("is read again")).isEmpty());
    }

    // The days up to the first session's: a package cannot part sessions that start within one
    // day (noon to noon).
    const QList<QDateTime> starts = [] {
        QList<QDateTime> times;
        for (const QString &start : storedtables::rows(QStringLiteral("SELECT start_time FROM sessions ORDER BY 1")))
            times << QDateTime::fromMSecsSinceEpoch(start.toLongLong());
        return times;
    }();
    QCOMPARE(starts.size(), cleanSessions());
    const QDate last = starts.first().addSecs(-12 * 3600).date();
    if (starts.last() < QDateTime(last.addDays(1), QTime(12, 0)))
        QSKIP("every session starts within one day: no package holds a part of them");
    partRestoredThenSameData(QDate(), last, whole);
}

void ReimportTest::restoredWithoutNotesInAnotherZone_data()
{
    QTest::addColumn<QByteArray>("zone");
    for (const QByteArray zone : {"Australia/Sydney", "America/New_York", "Asia/Kolkata"})
        QTest::newRow(zone.constData()) << zone;
}

void ReimportTest::restoredWithoutNotesInAnotherZone()
{
    QFETCH(QByteArray, zone);
    if (timesCarryTheirZone())
        QSKIP("the data's times carry their offsets: a session stored in another zone is held under its id, "
              "as that zone's day split cut it");
    // The device writes the same files wherever it is.
    const auto written = [this] {
        TestZone utc("UTC");
        return writeIntact();
    };
    storedfigures::Figures clean;
    {
        TestZone in(zone);
        QVERIFY(written());
        QCOMPARE(importData(), intactResult());
        clean = storedfigures::figures();
    }
    QVERIFY(m_case.restart());
    std::optional<TestZone> in;
    in.emplace("Europe/Berlin");
    QVERIFY(written());
    QCOMPARE(importData(), intactResult());

    QTemporaryDir out;
    QString why;
    const QString package = releasedata::backedUp(f(), out.path(), why);
    QVERIFY2(!package.isEmpty(), qPrintable(why));
    const QString stripped = out.filePath(QStringLiteral("without-notes.quilm"));
    QVERIFY(backuppackage::withoutNotes(package, stripped));
    in.emplace(zone);
    QVERIFY2(releasedata::restored(f(), stripped, why), qPrintable(why));
    registerLoader(makeLoader().release());
    QVERIFY(f().reopen());
    QVERIFY(importData() >= 0);
    const storedfigures::Figures now = storedfigures::figures();
    const QString diff =
        storedfigures::difference(now.sessions, clean.sessions) + storedfigures::difference(now.events, clean.events);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void ReimportTest::handMadePackageThenSameData()
{
    QVERIFY(writeIntact());
    QCOMPARE(importData(), intactResult());
    if (f().scalar(QStringLiteral("SELECT COUNT(*) FROM imported_files WHERE night = ''")) == 0)
        QSKIP("the loader notes no file read through");
    const QString count = QStringLiteral("SELECT COUNT(*) FROM sessions");
    const int all = f().scalar(count);
    // As the next start finds it: the profile's channels are written when it closes.
    QVERIFY(f().reopen());
    const QMap<QString, QStringList> whole = storedtables::imported();
    // Two days before the first session: a day that holds none.
    const QDate none =
        QDateTime::fromMSecsSinceEpoch(
            storedtables::rows(QStringLiteral("SELECT MIN(start_time) FROM sessions")).value(0).toLongLong())
            .date()
            .addDays(-2);
    QTemporaryDir out;
    QString why;
    QVERIFY(QDir(out.path()).mkpath(QStringLiteral("whole")) && QDir(out.path()).mkpath(QStringLiteral("none")));
    const QString wholePackage = releasedata::backedUp(f(), out.filePath(QStringLiteral("whole")), why);
    QVERIFY2(!wholePackage.isEmpty(), qPrintable(why));
    const QString nonePackage = releasedata::backedUp(f(), out.filePath(QStringLiteral("none")), why,
                                                      [none](ProfileBackup &backup) { backup.setDateRange(none, none); });
    QVERIFY2(!nonePackage.isEmpty(), qPrintable(why));
    QTemporaryDir wholeDir;
    UnzipFile unzip;
    QVERIFY(unzip.Open(wholePackage) && unzip.ExtractAll(wholeDir.path()));
    QList<sqlscript::Row> notes;
    QVERIFY(sqlscript::read(wholeDir.filePath(QStringLiteral("database/imported_files.sql")), notes));
    const QString handMade = out.filePath(QStringLiteral("handMade.quilm"));
    QVERIFY(backuppackage::repack(nonePackage, handMade, [&notes](const QString &dir) {
        QFile script(dir + QStringLiteral("/database/imported_files.sql"));
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (const sqlscript::Row &row : std::as_const(notes)) {
            if (!row.values.value(QStringLiteral("night")).toString().isEmpty())
                continue;
            QStringList literals;
            for (const QString &column : row.columns)
                literals << row.raw.value(column);
            script.write(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3);\n")
                             .arg(row.table, row.columns.join(QStringLiteral(", ")), literals.join(QStringLiteral(", ")))
                             .toUtf8());
        }
        QVERIFY(backuppackage::editManifest(dir, backuppackage::dropChecksum));
    }));
    QVERIFY2(releasedata::restored(f(), handMade, why), qPrintable(why));
    registerLoader(makeLoader().release());
    QVERIFY(f().reopen());
    QCOMPARE(f().scalar(count), 0);
    QVERIFY(importData() >= 0);
    QCOMPARE(f().scalar(count), all);
    QVERIFY2(storedtables::difference(whole, storedtables::imported()).isEmpty(),
             qPrintable(storedtables::difference(whole, storedtables::imported())));
}

void ReimportTest::leavesTheClean(const QString &run, bool notes, int expected) const
{
    const int result = importData();
    QVERIFY2(result >= 0, qPrintable(QStringLiteral("%1: %2").arg(run).arg(result)));
    if (expected >= 0)
        QVERIFY2(result == expected, qPrintable(QStringLiteral("%1: %2, not %3").arg(run).arg(result).arg(expected)));
    QVERIFY2(f().skippedRecordings().isEmpty(), qPrintable(run + QStringLiteral(": ") + f().skippedRecordings()));
    // Read on in another zone, a recording stands at that zone's instants among nights stored in
    // the first: what was recorded is what counts.
    const QString difference = m_acrossZones
        ? storedfigures::difference(storedfigures::recordings(), m_cleanRecordings)
        : m_case.differenceFromClean(notes);
    QVERIFY2(difference.isEmpty(), qPrintable(run + QStringLiteral(": ") + difference));
}

const QList<ReimportTest::ZoneRow> &ReimportTest::zoneRows()
{
    static const QList<ZoneRow> rows = {
        {"one zone", QByteArray(), QByteArray()},
        {"Berlin then Sydney", "Europe/Berlin", "Australia/Sydney"},
        {"Sydney then Berlin", "Australia/Sydney", "Europe/Berlin"},
        // One hour apart is enough to move every start.
        {"London then Berlin", "Europe/London", "Europe/Berlin"},
    };
    return rows;
}

void ReimportTest::threeRunsLeaveTheClean(std::optional<TestZone> &in, bool notes)
{
    toSecondZone(in);
    for (int run = 1; run <= 3; ++run) {
        leavesTheClean(QStringLiteral("run %1").arg(run), notes);
        if (QTest::currentTestFailed())
            return;
        const QString backup = backupDifference();
        QVERIFY2(backup.isEmpty(), qPrintable(QStringLiteral("run %1: %2").arg(run).arg(backup)));
    }
    // A rebuild reads the backup on its own clock: in the first zone it gives that zone's clean import.
    backToFirstZone(in);
    const QString rebuilt = differenceAfterRebuild(QStringLiteral("rebuild"));
    QVERIFY2(rebuilt.isEmpty(), qPrintable(rebuilt));
}

void ReimportTest::zoneColumns()
{
    QTest::addColumn<QByteArray>("firstZone");
    QTest::addColumn<QByteArray>("secondZone");
}

void ReimportTest::addZoneColumns()
{
    zoneColumns();
    for (const ZoneRow &row : zoneRows())
        QTest::newRow(row.name) << row.first << row.second;
}

void ReimportTest::addZoneColumns(const char *order, const char *whenTrue, const char *whenFalse)
{
    QTest::addColumn<bool>(order);
    zoneColumns();
    for (const bool first : {true, false}) {
        for (const ZoneRow &row : zoneRows())
            QTest::addRow("%s, %s", first ? whenTrue : whenFalse, row.name) << first << row.first << row.second;
    }
}

bool ReimportTest::written(const std::function<bool()> &fn) const
{
    QFETCH(QByteArray, firstZone);
    if (firstZone.isEmpty())
        return fn();
    TestZone utc("UTC");
    return fn();
}

bool ReimportTest::cleanInFirstZone(std::optional<TestZone> &in)
{
    QFETCH(QByteArray, firstZone);
    if (firstZone.isEmpty())
        return true;
    in.emplace(firstZone);
    if (!written([this] { return writeIntact(); }) || importData() != intactResult())
        return false;
    m_case.keepAsClean();
    m_cleanBackup = backupFiles();
    m_cleanRecordings = storedfigures::recordings();
    return m_case.restart();
}

void ReimportTest::toSecondZone(std::optional<TestZone> &in)
{
    QFETCH(QByteArray, secondZone);
    if (!secondZone.isEmpty())
        in.emplace(secondZone);
    m_acrossZones = !secondZone.isEmpty();
}

void ReimportTest::backToFirstZone(std::optional<TestZone> &in)
{
    QFETCH(QByteArray, firstZone);
    if (!firstZone.isEmpty())
        in.emplace(firstZone);
    m_acrossZones = false;
}

void ReimportTest::partThenWholeNight_data()
{
    addZoneColumns();
}

QString ReimportTest::enterFirstZone(std::optional<TestZone> &in) const
{
    const QString open = openZoneRow();
    QFETCH(QByteArray, firstZone);
    if (open.isEmpty() && !firstZone.isEmpty())
        in.emplace(firstZone);
    return open;
}

QString ReimportTest::openZoneRow() const
{
    QFETCH(QByteArray, firstZone);
    QFETCH(QByteArray, secondZone);
    return copyAcrossZonesOpen(firstZone, secondZone);
}

void ReimportTest::partThenWholeNight()
{
    if (const QString open = openZoneRow(); !open.isEmpty())
        QSKIP(qPrintable(open));
    std::optional<TestZone> in;
    QVERIFY(cleanInFirstZone(in));
    if (!written([this] { return writePart(); }))
        QSKIP("The data has no night to write part way");
    QVERIFY(importData() >= 0);
    QVERIFY2(f().skippedRecordings().isEmpty(), qPrintable(f().skippedRecordings()));
    QVERIFY(!m_case.differenceFromClean().isEmpty());
    QVERIFY(written([this] { return writeIntact(); }));
    threeRunsLeaveTheClean(in, !in);
}

void ReimportTest::wholeThenShorterCopy_data()
{
    addZoneColumns();
}

void ReimportTest::wholeThenShorterCopy()
{
    if (const QString open = openZoneRow(); !open.isEmpty())
        QSKIP(qPrintable(open));
    std::optional<TestZone> in;
    QVERIFY(cleanInFirstZone(in));
    QVERIFY(written([this] { return writeIntact(); }));
    QCOMPARE(importData(), intactResult());
    if (!written([this] { return writePart(); }))
        QSKIP("The data has no night to write part way");
    threeRunsLeaveTheClean(in, false);
}

void ReimportTest::shorterCopyBesideLongerNight_data()
{
    addZoneColumns("otherFirst", "the other night cut first", "this night cut first");
}

void ReimportTest::shorterCopyBesideLongerNight()
{
    QFETCH(bool, otherFirst);
    std::optional<TestZone> in;
    QVERIFY(cleanInFirstZone(in));
    const std::function<bool()> other = [this] { return writeOtherPart(); };
    const std::function<bool()> part = [this] { return writePart(); };
    if (!written(other))
        QSKIP("The data has no two recordings to write part way apart");
    if (!otherFirst)
        QVERIFY(written(part));
    QVERIFY(importData() >= 0);
    QVERIFY2(f().skippedRecordings().isEmpty(), qPrintable(f().skippedRecordings()));
    QVERIFY(written(otherFirst ? part : other));
    threeRunsLeaveTheClean(in, false);
}

void ReimportTest::shorterCopyLeavesTheNotes()
{
    std::optional<TestZone> in;
    QFETCH(QByteArray, firstZone);
    if (!firstZone.isEmpty())
        in.emplace(firstZone);
    QVERIFY(written([this] { return writeIntact(); }));
    QCOMPARE(importData(), intactResult());
    const QStringList notes = storedtables::imported().value(QStringLiteral("imported_files"));
    QVERIFY(!notes.isEmpty());
    QVERIFY(written([this] { return writePart(); }));
    toSecondZone(in);
    for (int run = 1; run <= 2; ++run) {
        QCOMPARE(importData(), 0);
        QVERIFY2(f().skippedRecordings().isEmpty(), qPrintable(f().skippedRecordings()));
        QCOMPARE(storedtables::imported().value(QStringLiteral("imported_files")), notes);
    }
}

void ReimportTest::bothCopiesInOneRun_data()
{
    addZoneColumns("shortFirst", "the shorter named first", "the whole named first");
}

void ReimportTest::bothCopiesInOneRun()
{
    QFETCH(bool, shortFirst);
    if (const QString open = openZoneRow(); !open.isEmpty())
        QSKIP(qPrintable(open));
    std::optional<TestZone> in;
    QVERIFY(cleanInFirstZone(in));
    if (!written([&] { return writeBothCopies(shortFirst); }))
        QSKIP("The loader's data holds no two copies of one recording");
    // Imported in the second zone, held against the clean import in the first.
    toSecondZone(in);
    leavesTheClean(QStringLiteral("the run"), false);
    if (QTest::currentTestFailed())
        return;
    // Once more, nothing is new: an import that counts the sessions it stored says none.
    leavesTheClean(QStringLiteral("once more"), false, repeatResult() != intactResult() ? repeatResult() : -1);
    if (QTest::currentTestFailed())
        return;
    // The backup holds the kept reading's files.
    const QString backup = backupDifference();
    QVERIFY2(backup.isEmpty(), qPrintable(backup));
    backToFirstZone(in);
    const QString rebuilt = differenceAfterRebuild(QStringLiteral("rebuild"));
    QVERIFY2(rebuilt.isEmpty(), qPrintable(rebuilt));
}

void ReimportTest::cutInsideRecordThenOlderCopy_data()
{
    addZoneColumns();
}

void ReimportTest::cutInsideRecordThenOlderCopy()
{
    if (const QString open = openZoneRow(); !open.isEmpty())
        QSKIP(qPrintable(open));
    std::optional<TestZone> in;
    QVERIFY(cleanInFirstZone(in));
    if (!written([this] { return writeCutInsideRecord(); }))
        QSKIP("The loader reads no file that ends inside a record");
    QVERIFY(importData() >= 0);
    const QStringList cut = storedfigures::recordings();
    const QMap<QString, QByteArray> cutBackup = backupFiles();
    QVERIFY(written([this] { return writePart(); }));
    toSecondZone(in);
    for (int run = 1; run <= 3; ++run) {
        QVERIFY2(importData() >= 0, qPrintable(QStringLiteral("run %1").arg(run)));
        QVERIFY2(f().skippedRecordings().isEmpty(), qPrintable(f().skippedRecordings()));
        const QString difference = storedfigures::difference(storedfigures::recordings(), cut);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("run %1: %2").arg(run).arg(difference)));
        const QString backup = backupDifference(cutBackup);
        QVERIFY2(backup.isEmpty(), qPrintable(QStringLiteral("run %1: %2").arg(run).arg(backup)));
        // Nor does it take the older copy's file where it holds none of the stored one's.
        QCOMPARE(backupFiles().keys(), cutBackup.keys());
    }
    QVERIFY(written([this] { return writeIntact(); }));
    threeRunsLeaveTheClean(in, false);
}

QMap<QString, QByteArray> ReimportTest::backupFiles() const
{
    QMap<QString, QByteArray> files;
    const QStringList serials = storedtables::rows(
        QStringLiteral("SELECT serial_number FROM machines ORDER BY serial_number"));
    for (const QString &serial : serials) {
        Machine *machine = f().machine(serial);
        const QString root = machine ? machine->getBackupPath() : QString();
        if (root.isEmpty() || !QDir(root).exists())
            continue;
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                files.insert(serial + QLatin1Char(':') + QDir(root).relativeFilePath(path),
                             QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1));
        }
    }
    return files;
}

QString ReimportTest::backupDifference() const
{
    return backupDifference(m_cleanBackup);
}

QString ReimportTest::backupDifference(const QMap<QString, QByteArray> &expected) const
{
    const QMap<QString, QByteArray> now = backupFiles();
    QStringList changed;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (now.value(it.key()) != it.value())
            changed << it.key();
    }
    return changed.isEmpty() ? QString()
                             : QStringLiteral("the backup's files differ: ") + changed.join(QStringLiteral(", "));
}

bool ReimportTest::rebuildAll(bool &rebuilt) const
{
    rebuilt = false;
    const QStringList serials = storedtables::rows(QStringLiteral("SELECT serial_number FROM machines"));
    for (const QString &serial : serials) {
        const int result = f().rebuild(serial);
        // No such machine to rebuild, or no backup.
        if (result == -200 || result == -300)
            continue;
        if (result < 0)
            return false;
        rebuilt = true;
    }
    return true;
}

QString ReimportTest::differenceAfterRebuild(const QString &run) const
{
    bool rebuilt = false;
    if (!rebuildAll(rebuilt))
        return run + QStringLiteral(" failed");
    if (!f().skippedRecordings().isEmpty())
        return run + QStringLiteral(" said: ") + f().skippedRecordings();
    const QString difference = rebuilt ? m_case.differenceFromClean(false) : QString();
    return difference.isEmpty() ? difference : run + QStringLiteral(": ") + difference;
}

void ReimportTest::otherRecordingUnderHeldId_data()
{
    addZoneColumns();
}

void ReimportTest::otherRecordingUnderHeldId()
{
    otherSaidOnEveryRun([this] { return writeOtherUnderHeldId(); }, otherDataAddsSessions(),
                        "The loader gives no two recordings one id");
}

void ReimportTest::otherAlikeAtFirstUnderHeldId_data()
{
    addZoneColumns();
}

void ReimportTest::otherAlikeAtFirstUnderHeldId()
{
    otherSaidOnEveryRun([this] { return writeOtherAlikeAtFirst(); }, 0,
                        "The loader's data holds no other recording alike at its start");
}

void ReimportTest::otherAsLongUnderHeldId_data()
{
    addZoneColumns();
}

void ReimportTest::otherAsLongUnderHeldId()
{
    otherSaidOnEveryRun([this] { return writeOtherAsLongUnderHeldId(); }, 0,
                        "The loader's data holds no other recording as long under a held id");
}

void ReimportTest::otherSaidOnEveryRun(const std::function<bool()> &writeOther, int adds, const char *none)
{
    std::optional<TestZone> in;
    if (const QString open = enterFirstZone(in); !open.isEmpty())
        QSKIP(qPrintable(open));
    QVERIFY(writeIntact());
    QCOMPARE(importData(), intactResult());
    const QStringList before = storedtables::imported().value(QStringLiteral("sessions"));
    if (!writeOther())
        QSKIP(none);
    // Read in the second zone, the other recording comes at that zone's instants: it is still
    // another recording than the one stored.
    toSecondZone(in);
    std::optional<QMap<QString, QStringList>> second;
    for (int run = 1; run <= 3; ++run) {
        QVERIFY2(importData() >= 0, qPrintable(QStringLiteral("run %1").arg(run)));
        QVERIFY2(!f().skippedRecordings().isEmpty(), qPrintable(QStringLiteral("run %1 said nothing").arg(run)));
        const QMap<QString, QStringList> now = storedtables::imported();
        const QStringList sessions = now.value(QStringLiteral("sessions"));
        for (const QString &row : before)
            QVERIFY2(sessions.contains(row), qPrintable(QStringLiteral("run %1 lost %2").arg(run).arg(row)));
        QCOMPARE(sessions.size(), before.size() + adds);
        if (second)
            QVERIFY2(storedtables::difference(*second, now).isEmpty(), qPrintable(storedtables::difference(*second, now)));
        else
            second = now;
    }
}

void ReimportTest::partRestoredThenSameData(const QDate &first, const QDate &last,
                                            const QMap<QString, QStringList> &whole, int held)
{
    const QString count = QStringLiteral("SELECT COUNT(*) FROM sessions");
    const int all = f().scalar(count);
    backedUpAndRestored([first, last](ProfileBackup &backup) { backup.setDateRange(first, last); });
    if (QTest::currentTestFailed())
        return;
    const int kept = f().scalar(count);
    if (held < 0)
        QVERIFY(kept > 0 && kept < all);
    else
        QCOMPARE(kept, held);
    // The same data imported again: every session the package lacked is stored, none twice.
    QVERIFY(importData() >= 0);
    QCOMPARE(f().scalar(count), all);
    QVERIFY2(storedtables::difference(whole, storedtables::imported()).isEmpty(),
             qPrintable(storedtables::difference(whole, storedtables::imported())));
}

void ReimportTest::backedUpAndRestored(const std::function<void(ProfileBackup &)> &setUp)
{
    QTemporaryDir out;
    QString why;
    const QString package = releasedata::backedUp(f(), out.path(), why, setUp);
    QVERIFY2(!package.isEmpty() && releasedata::restored(f(), package, why), qPrintable(why));
    registerLoader(makeLoader().release());
    QVERIFY(f().reopen());
}

void ReimportTest::initTestCase()
{
    StoredProfile::prepareProcess();
    prepare();
    // What a clean import of the intact data stores; the same for every damage.
    QVERIFY(m_case.restart());
    QVERIFY(writeIntact());
    QCOMPARE(importData(), intactResult());
    m_case.keepAsClean();
    m_cleanBackup = backupFiles();
    m_processClean = m_case.clean();
    m_processBackup = m_cleanBackup;
    QCOMPARE(m_case.clean().value(QStringLiteral("sessions")).size(), cleanSessions());
}

void ReimportTest::cleanupTestCase()
{
    m_case.close();
    StoredProfile::finishProcess();
}

void ReimportTest::init()
{
    m_acrossZones = false;
    m_case.setClean(m_processClean);
    m_cleanBackup = m_processBackup;
    QVERIFY(m_case.restart());
}

void ReimportTest::cleanup()
{
    m_case.close();
}
