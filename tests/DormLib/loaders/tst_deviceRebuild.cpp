// A rebuild from the backup replaces what the backup gives back and keeps, with its recordings and
// named, every session it cannot give back: decided by the bytes the backup holds, not by file
// names. One row per loader that backs up card files.

#include "DormLib/import/edfInfo.h"
#include "DormLib/import/importedFiles.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/filingProfile.h"
#include "support/loaderImportFixture.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testDatabase.h"
#include "support/testMain.h"
#include "support/testZone.h"
#include "support/upgradeRunner.h"

#include "backedUpCards.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using backedupcards::CardKind;
using backedupcards::storedSessions;

namespace {

// A stored unit and the backup's copies of a file it was read from.
struct UnitSource
{
    QString unit; // empty: a file every unit of the card was read from
    // Each copy a rebuild may read it from.
    QStringList paths;
    bool part = false;
    // A file every unit of the card has a part of.
    bool everyUnit = false;
    // Its name lies once in the backup: the place the rebuild finds it at.
    bool placed = false;
};

// The first unit (by name) with a whole file whose copy in the backup holds the bytes it was read
// with; failing that, the first unit with a part of a file the backup holds (its history first,
// where the loader keeps one); failing that (parts named after no file), the largest file the card
// was read through by.
UnitSource unitSource(const Machine *machine, const QString &history = QString())
{
    const QString backup = const_cast<Machine *>(machine)->getBackupPath();
    QHash<QString, QStringList> copies;
    QDirIterator it(backup, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        QString name = it.fileName();
        if (name.endsWith(QLatin1String(".gz")))
            name.chop(3);
        copies[name].append(it.filePath());
    }
    const QString machineId = QString::number(machine->m_databaseId);
    const QStringList rows = storedtables::rows(
        QStringLiteral("SELECT night, file_name, size, content_hash, modified_at = -1, (SELECT COUNT(DISTINCT o.night) "
                       "FROM imported_files o WHERE o.machine_id = f.machine_id AND o.night <> '' AND o.file_name = "
                       "f.file_name) = (SELECT COUNT(DISTINCT o.night) FROM imported_files o WHERE o.machine_id = "
                       "f.machine_id AND o.night <> '') FROM imported_files f WHERE night <> '' AND machine_id = %1 "
                       "ORDER BY modified_at = -1, night, file_name")
            .arg(machineId));
    for (const QString &row : rows) {
        const QStringList cells = row.split(QLatin1Char('|'));
        if (cells.size() != 6)
            continue;
        const QString noted = cells.at(1).section(QLatin1Char('#'), 0, 0);
        const QString name = noted.section(QLatin1Char('/'), -1);
        const bool part = cells.at(4) == QLatin1String("1");
        const bool placed = copies.value(name)
                                .filter(QRegularExpression(
                                    QStringLiteral("/%1(\\.gz)?$").arg(QRegularExpression::escape(noted))))
                                .size()
            == 1;
        if (part && copies.contains(name)) {
            QStringList paths;
            for (const QString &file : listHistoryFiles(backup + history, name, false))
                paths << backup + history + QLatin1Char('/') + file;
            return {cells.at(0), paths + copies.value(name).mid(0, 1), true, cells.at(5) == QLatin1String("1"), placed};
        }
        for (const QString &path : copies.value(name)) {
            const QFileInfo file(path);
            if (!part && file.size() == cells.at(2).toLongLong() && ImportedFiles::of(file).hash == cells.at(3))
                return {cells.at(0), {path}, false, false, placed};
        }
    }
    UnitSource largest{QString(), {}, true};
    for (const QString &name : storedtables::rows(
             QStringLiteral(
                 "SELECT file_name FROM imported_files WHERE night = '' AND machine_id = %1 ORDER BY size DESC")
                 .arg(machineId))) {
        if (largest.paths.isEmpty() && copies.contains(name))
            largest.paths = copies.value(name).mid(0, 1);
    }
    return largest;
}

// A shape real devices write, imported with backups on: the cards to import, the machine rebuilt,
// and a damage to its backup with the sessions it must keep.
struct Shape
{
    std::function<QStringList(const QString &root)> write;
    std::function<std::unique_ptr<MachineLoader>()> loader;
    QString serial;
    // The file of the backup (its path ends so) that is removed, or whose bytes from damageAt on are
    // changed when damageAt is not negative.
    QString damaged;
    qint64 damageAt = -1;
    // The sessions (start as written) that the damage leaves without their sources.
    QList<QDateTime> kept;
    // Sessions stored before sources were kept: what the imports noted is gone.
    bool noSources = false;
    // Cards imported first, that make the devices: a loader may set the profile's filing to its
    // defaults for a new device, so the filing the shape needs is set after them.
    std::function<QStringList(const QString &root)> first;
};

// What the import stored, but for the files it noted, which are named where they lay: on the card,
// or after a rebuild in the backup.
QStringList contentButFiles()
{
    QStringList tables = storedtables::importedContent();
    tables.removeIf([](const QString &table) { return table.startsWith(QLatin1String("imported_files:")); });
    return tables;
}

SessionID idAt(const QDateTime &start)
{
    return SessionID(start.toSecsSinceEpoch());
}

QStringList yuwellNightsB(const QString &root)
{
    using namespace yuwellfolder;
    // Two nights of two entries each, in one index: a night's parts of one file.
    const QList<QDateTime> starts = {
        QDateTime(QDate(2024, 3, 1), QTime(22, 0)), QDateTime(QDate(2024, 3, 2), QTime(2, 0)),
        QDateTime(QDate(2024, 3, 2), QTime(22, 0)), QDateTime(QDate(2024, 3, 3), QTime(3, 0))};
    QList<EntryB> entries;
    QList<QPair<int, QByteArray>> blocks;
    for (int i = 0; i < starts.size(); ++i) {
        EntryB entry;
        entry.start = starts.at(i);
        entry.end = starts.at(i).addSecs(3600);
        entry.minutes = 5;
        entry.blockOffset = quint16(100 * i);
        entries << entry;
        QList<MinuteB> minutes(5);
        minutes[1 + i % 3].obstructive = true;
        blocks << qMakePair(100 * i, blockB(minutes));
    }
    return writeFile(root + QStringLiteral("/YHSD-NEW.BYS"), fileB("YH50240101000005", entries, blocks))
        ? QStringList{root}
        : QStringList();
}

// Layout E, one session folder each; minutes alike give files alike.
QStringList yuwellSessionsE(const QString &root, const QList<QDateTime> &starts)
{
    using namespace yuwellfolder;
    const QString machine = root + QStringLiteral("/YW");
    if (!writeFile(machine + QStringLiteral("/RunLog.bys"), "log"))
        return {};
    for (const QDateTime &start : starts) {
        const QString folder = machine + QLatin1Char('/') + start.toString(QStringLiteral("yyyyMMddhhmm"));
        QList<MinuteE> minutes(4);
        minutes[1].obstructive = true;
        if (!writeFile(folder + QStringLiteral("/01s.bys"),
                       sessionFileE(start, start.addSecs(3600), "YH20240101000001"))
            || !writeFile(folder + QStringLiteral("/01m.bys"), minuteFileE(minutes)))
            return {};
    }
    return {root};
}

QStringList resmedSessions(const QString &root, const QString &serial, const QList<QDateTime> &starts, int minutes = 60)
{
    resmedcard::Card card;
    card.serial = serial;
    for (const QDateTime &start : starts) {
        auto &night = card.addNight(start, minutes);
        night.events = {{"Obstructive Apnea", 300, 12}, {"Hypopnea", 900, 18}};
    }
    return resmedcard::write(root, card) ? QStringList{root} : QStringList();
}

// A ResMed file's name: its start on the device's clock, which the session ids are made with.
QString resmedFile(const QDateTime &start, const char *kind)
{
    return start.toTimeZone(EDFInfo::timeZone).toString(QStringLiteral("yyyyMMdd_HHmmss_")) + QLatin1String(kind)
        + QStringLiteral(".edf");
}

// A start on the device's clock, as a ResMed card names it.
QDateTime onCard(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, EDFInfo::timeZone);
}

// Nights on either side of the change to summer time, on the device's clock: an evening, a
// session after 02:00, one just before noon, and one just after, which begins the next night.
QList<QDateTime> winterAndSummer()
{
    QList<QDateTime> starts;
    for (const QDate &day : {QDate(2025, 3, 27), QDate(2025, 3, 31)})
        starts << onCard(day, QTime(22, 0)) << onCard(day.addDays(1), QTime(2, 48))
               << onCard(day.addDays(1), QTime(11, 30)) << onCard(day.addDays(1), QTime(12, 30));
    return starts;
}

QHash<QString, Shape> shapes()
{
    const auto resmed = [] { return std::make_unique<ResmedLoader>(); };
    const auto yuwell = [] { return std::make_unique<YuwellLoader>(); };
    const QList<QDateTime> nightsE = {QDateTime(QDate(2024, 3, 1), QTime(22, 0)),
                                      QDateTime(QDate(2024, 3, 2), QTime(22, 0))};
    const QList<QDateTime> napE = {QDateTime(QDate(2024, 3, 1), QTime(22, 0)),
                                   QDateTime(QDate(2024, 3, 2), QTime(8, 0)),
                                   QDateTime(QDate(2024, 3, 2), QTime(12, 30))};
    // Every shape has a night that gets a session after noon, filed with the morning's.
    const QDateTime kEvening = onCard(QDate(2025, 3, 1), QTime(22, 0));
    const QDateTime kMorning = onCard(QDate(2025, 3, 2), QTime(8, 0));
    const QDateTime kAfterNoon = onCard(QDate(2025, 3, 2), QTime(12, 30));
    const QList<QDateTime> nap = {kEvening, kMorning, kAfterNoon};
    QHash<QString, Shape> all;
    // The second entry's block changes: its session keeps what it had, and the other entry of its
    // night is read again.
    all.insert(QStringLiteral("Yuwell B, nights of several entries"),
               {yuwellNightsB,
                yuwell,
                QStringLiteral("YH50240101000005"),
                QStringLiteral("YHSD-NEW.BYS"),
                yuwellfolder::kRingStartB + 100 + 1,
                {QDateTime(QDate(2024, 3, 2), QTime(2, 0))},
                false,
                {}});
    all.insert(QStringLiteral("Yuwell E, files alike in two nights"),
               {[nightsE](const QString &root) { return yuwellSessionsE(root, nightsE); },
                yuwell,
                QStringLiteral("YH20240101000001"),
                QStringLiteral("202403012200/01m.bys"),
                -1,
                {nightsE.first()},
                false,
                {}});
    all.insert(QStringLiteral("Yuwell E, a session after noon"),
               {[napE](const QString &root) { return yuwellSessionsE(root, napE); },
                yuwell,
                QStringLiteral("YH20240101000001"),
                QStringLiteral("202403021230/01m.bys"),
                -1,
                {napE.last()},
                false,
                {}});
    const auto resmedFirst = [kEvening](const QString &root) {
        return resmedSessions(root + QStringLiteral("/first"), QStringLiteral("23192876543"), {kEvening});
    };
    const auto resmedNap = [nap](const QString &root) {
        return resmedSessions(root, QStringLiteral("23192876543"), nap);
    };
    // Read in a zone with summer time by a run started in the other season, the sessions near
    // noon lie an hour off on the zone's clock: a night is that of the files' names all the same.
    const QList<QDateTime> seasons = winterAndSummer();
    const auto resmedSeasons = [seasons](const QString &root) {
        return resmedSessions(root, QStringLiteral("23192876543"), seasons, 20);
    };
    // The device's first night comes before them: an import reads from the last night held.
    const auto resmedSeasonsFirst = [](const QString &root) {
        return resmedSessions(root + QStringLiteral("/first"), QStringLiteral("23192876543"),
                              {onCard(QDate(2025, 3, 20), QTime(22, 0))});
    };
    // Only the session whose file is gone is kept: the others of its night are read again whole.
    all.insert(QStringLiteral("ResMed, winter and summer, a file before noon gone"),
               {resmedSeasons, resmed, QStringLiteral("23192876543"), resmedFile(seasons.at(6), "BRP"), -1,
                {seasons.at(6)}, false, resmedSeasonsFirst});
    all.insert(QStringLiteral("ResMed, winter and summer, a file past noon gone"),
               {resmedSeasons,
                resmed,
                QStringLiteral("23192876543"),
                resmedFile(seasons.at(3), "BRP"),
                -1,
                {seasons.at(3)},
                false,
                resmedSeasonsFirst});
    all.insert(QStringLiteral("ResMed, a session after noon"),
               {resmedNap,
                resmed,
                QStringLiteral("23192876543"),
                resmedFile(kAfterNoon, "BRP"),
                -1,
                {kAfterNoon},
                false,
                resmedFirst});
    all.insert(QStringLiteral("ResMed, stored without sources"),
               {resmedNap,
                resmed,
                QStringLiteral("23192876543"),
                resmedFile(kMorning, "EVE"),
                -1,
                {kMorning},
                true,
                resmedFirst});
    // The third session's data records change: it keeps its own.
    all.insert(
        QStringLiteral("Intellipap DV5, a session after noon"),
        {[nap](const QString &root) { return backedupcards::writeDV5(root, nap) ? QStringList{root} : QStringList(); },
         [] { return std::make_unique<IntellipapLoader>(); },
         QStringLiteral("IP5001"),
         QStringLiteral("SL/L"),
         2 * 60 * 26 + 13,
         {kAfterNoon},
         false,
         {}});
    // The card has written over its oldest night since it was first read: only the history holds
    // that night, whose first minute record changes.
    const QList<QDateTime> dv6 = {kEvening, kEvening.addDays(1), kEvening.addDays(2)};
    all.insert(QStringLiteral("Intellipap DV6, a card that wrapped over its oldest night"),
               {[dv6](const QString &root) {
                    return backedupcards::writeDV6(root, dv6.mid(1)) ? QStringList{root} : QStringList();
                },
                [] { return std::make_unique<IntellipapLoader>(); },
                QStringLiteral("DV6SN0001"),
                QStringLiteral("HISTORY/L_20250301.BIN"),
                56 + 4,
                {kEvening},
                false,
                [dv6](const QString &root) {
                    const QString first = root + QStringLiteral("/first");
                    return backedupcards::writeDV6(first, dv6.mid(0, 2)) ? QStringList{first} : QStringList();
                }});
    // Two devices of one type on the same dates: the other one's sessions stay as they are. A
    // night of the device holds its evening and its morning.
    const QList<QDateTime> later = {kEvening.addSecs(5400), kMorning.addSecs(5400)};
    all.insert(QStringLiteral("ResMed, two devices on shared dates"),
               {[nap, later](const QString &root) {
                    return resmedSessions(root + QStringLiteral("/a"), QStringLiteral("23192876543"), nap)
                        + resmedSessions(root + QStringLiteral("/b"), QStringLiteral("23192000001"), later);
                },
                resmed,
                QStringLiteral("23192876543"),
                resmedFile(kMorning, "BRP"),
                -1,
                {kMorning},
                false,
                [resmedFirst, later](const QString &root) {
                    return resmedFirst(root)
                        + resmedSessions(root + QStringLiteral("/firstb"), QStringLiteral("23192000001"),
                                         {later.first()});
                }});
    return all;
}
} // namespace

class TestDeviceRebuild : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestZone> m_zone;
    std::unique_ptr<LoaderImportFixture> m_import;
    CardKind m_kind;
    std::unique_ptr<QTemporaryDir> m_card;
    QString m_path;

    void importCard(const QString &kind, bool compress = false, bool packedCard = false)
    {
        m_kind = backedupcards::cardKinds().value(kind);
        if (packedCard)
            m_kind.write = backedupcards::packedResmedCard;
        m_card = std::make_unique<QTemporaryDir>();
        m_path = m_kind.write(m_card->path());
        QVERIFY(!m_path.isEmpty());
        m_import = std::make_unique<LoaderImportFixture>();
        QVERIFY(m_import->open(m_kind.loader()));
        m_import->profile()->session->setBackupCardData(true);
        m_import->profile()->session->setCompressBackupData(compress);
        QVERIFY(m_import->import(m_path) > 1);
    }

    int machineSessions() const
    {
        return m_import->scalar(QStringLiteral("SELECT COUNT(*) FROM sessions s JOIN machines m ON m.id = s.machine_id "
                                               "WHERE COALESCE(m.serial_number, '') = '%1'")
                                    .arg(m_kind.serial));
    }

    QString keptText() const
    {
        QStringList kept;
        for (const DeviceRebuild::KeptSession &s : m_import->keptSessions())
            kept << QStringLiteral("%1 %2 (%3): %4")
                        .arg(s.id)
                        .arg(s.date.toString(Qt::ISODate))
                        .arg(int(s.cause))
                        .arg(s.why);
        return kept.join(QStringLiteral("; "));
    }

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        backedupcards::registerLoaders();
    }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }
    // Every case in UTC, and in a zone with summer time by runs started in winter and in summer:
    // the offset the device's clock is read with is then the zone's of one season, not the other's.
    void initTestCase_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("startedOn");
        QTest::newRow("UTC") << QByteArray("UTC") << QDate(2025, 12, 16);
        QTest::newRow("Berlin, started in winter") << QByteArray("Europe/Berlin") << QDate(2025, 12, 16);
        QTest::newRow("Berlin, started in summer") << QByteArray("Europe/Berlin") << QDate(2025, 7, 16);
    }
    void init()
    {
        QFETCH_GLOBAL(QByteArray, zone);
        QFETCH_GLOBAL(QDate, startedOn);
        m_zone = std::make_unique<TestZone>(zone, startedOn);
    }
    void cleanup()
    {
        m_import.reset();
        m_card.reset();
        m_zone.reset();
    }

    void intactBackupGivesACleanImport_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("compress");
        QTest::addColumn<bool>("packedCard");
        for (const QString &kind : backedupcards::backedUpKindNames())
            QTest::newRow(qPrintable(kind)) << kind << false << false;
        QTest::newRow("ResMed, packed backup") << QStringLiteral("ResMed") << true << false;
        QTest::newRow("ResMed, packed card") << QStringLiteral("ResMed") << false << true;
    }

    // Every session comes back from the backup, as a clean import stores it. A card's packed
    // files and their plain copies in the backup, or the other way round, hold the same: the
    // files are noted by what they hold, under the names they have where they were read.
    void intactBackupGivesACleanImport()
    {
        QFETCH(QString, kind);
        QFETCH(bool, compress);
        QFETCH(bool, packedCard);
        importCard(kind, compress, packedCard);
        const auto files = [] {
            QStringList rows = storedtables::rows(
                QStringLiteral("SELECT night, replace(file_name, '.gz', ''), size, content_hash FROM imported_files"));
            rows.sort();
            return rows;
        };
        const QStringList clean = storedtables::importedContent();
        const QStringList cleanContent = contentButFiles();
        const QStringList cleanFiles = files();
        const QStringList sessions = storedSessions();
        const int own = machineSessions();

        for (int round = 0; round < 2; ++round) {
            QVERIFY(m_import->rebuild(m_kind.serial) > 0);
            QVERIFY2(m_import->keptSessions().isEmpty(), qPrintable(keptText()));
            QCOMPARE(storedSessions(), sessions);
            QCOMPARE(contentButFiles(), cleanContent);
            QCOMPARE(files(), cleanFiles);
            if (!compress && !packedCard)
                QCOMPARE(storedtables::importedContent(), clean);
        }
        QVERIFY(m_import->reopen());
        QCOMPARE(m_import->machine(m_kind.serial)->sessionList().size(), own);
    }

    // The card (winter nights) as an earlier build stored it, started in summer (the device's clock
    // read with the offset of that day), upgraded by this build: what a clean import leaves. The
    // prisma smart card's times do not depend on the offset.
    void upgradeOfAnEarlierBuildsData_data() { backedupcards::addKindRows({"ResMed", "prisma", "prisma VENT"}); }
    void upgradeOfAnEarlierBuildsData()
    {
        QFETCH(QString, kind);
        QFETCH_GLOBAL(QByteArray, zone);
        QFETCH_GLOBAL(QDate, startedOn);
        importCard(kind);
        // A clean import as the next start finds it, as the upgrade is.
        QVERIFY(m_import->reopen());
        const QStringList clean = contentButFiles();
        const QStringList sessions = storedSessions();

        // One zone and one fixture at a time: each puts back what was there before it.
        m_import.reset();
        m_zone.reset();
        m_zone = std::make_unique<TestZone>(zone, QDate(2025, 7, 16), TestZone::EarlierBuild);
        m_import = std::make_unique<LoaderImportFixture>();
        QVERIFY(m_import->open(m_kind.loader()));
        // The stored device's loader, which the opening asks whether its data is current (the
        // last fixture took the registered ones with it).
        registerLoader(m_kind.loader().release());
        m_import->profile()->session->setBackupCardData(true);
        QVERIFY(m_import->import(m_path) > 1);
        // As that run left it (its close writes the device's data version).
        QVERIFY(m_import->reopen());
        if (zone != "UTC" && kind != QLatin1String("prisma"))
            QVERIFY(storedSessions() != sessions);
        const int version = m_kind.loader()->loaderVersion();
        QVERIFY(m_import->db().exec(QStringLiteral("UPDATE machines SET data_version = %1 WHERE serial_number = '%2'")
                                        .arg(version - 1)
                                        .arg(m_kind.serial)));

        m_zone.reset();
        m_zone = std::make_unique<TestZone>(zone, startedOn);
        UpgradeRunner runner(*m_import);
        QCOMPARE(runner.reopenUpgrading(), QStringList{"Device Database Changes"});
        QStringList kept;
        for (const DeviceRebuild::KeptSession &s : runner.kept())
            kept << QStringLiteral("%1: %2").arg(s.id).arg(s.why);
        QVERIFY2(kept.isEmpty(), qPrintable(kept.join(QStringLiteral("; "))));
        QCOMPARE(storedSessions(), sessions);
        QCOMPARE(contentButFiles(), clean);
    }

    void damagedBackupKeepsTheUnit_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("damage");
        for (const QString &kind : backedupcards::backedUpKindNames()) {
            for (const char *damage : {"removed", "emptied", "other bytes"})
                QTest::newRow(qPrintable(kind + QLatin1Char(' ') + QLatin1String(damage)))
                    << kind << QString::fromLatin1(damage);
        }
    }

    // A unit whose source the backup no longer holds as it was read keeps its sessions, with their
    // recordings, and is named; nothing stored is lost.
    void damagedBackupKeepsTheUnit()
    {
        QFETCH(QString, kind);
        QFETCH(QString, damage);
        importCard(kind);
        const QStringList before = storedSessions();
        const int own = machineSessions();
        const UnitSource source = unitSource(m_import->machine(m_kind.serial), m_kind.history);
        QVERIFY2(!source.paths.isEmpty(), "no noted source lies in the backup");

        for (const QString &path : source.paths) {
            QFile file(path);
            if (damage == QLatin1String("removed")) {
                QVERIFY(file.remove());
            } else if (damage == QLatin1String("emptied")) {
                QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.close();
            } else {
                QVERIFY(file.open(QIODevice::ReadWrite));
                QByteArray bytes = file.readAll();
                QVERIFY(!bytes.isEmpty());
                // A part lies somewhere in its file: past its head, every byte differs.
                const qsizetype from = source.part ? qMin<qsizetype>(64, bytes.size() / 4) : bytes.size() / 2;
                const qsizetype to = source.part ? bytes.size() : from + 1;
                for (qsizetype i = from; i < to; ++i)
                    bytes[i] = char(bytes.at(i) ^ 0x5a);
                QVERIFY(file.seek(0));
                QCOMPARE(file.write(bytes), bytes.size());
                file.close();
            }
        }

        const int result = m_import->rebuild(m_kind.serial);
        // Without a file the whole card is read from, nothing of it is read: nothing changes.
        if ((source.unit.isEmpty() || source.everyUnit) && result < 0) {
            QCOMPARE(storedSessions(), before);
            QVERIFY(m_import->keptSessions().isEmpty());
            return;
        }
        QVERIFY(result >= 0);
        const QStringList after = storedSessions();
        for (const QString &session : before)
            QVERIFY2(after.contains(session), qPrintable(session + " is lost; kept: " + keptText()));
        QCOMPARE(after.size(), before.size());

        // The unit is named: its night, or its session; a file of every unit names some.
        QVERIFY2(!m_import->keptSessions().isEmpty(), "nothing is named");
        bool named = source.unit.isEmpty();
        const QDate night = QDate::fromString(source.unit, Qt::ISODate);
        for (const DeviceRebuild::KeptSession &s : m_import->keptSessions())
            named = named || (night.isValid() ? s.date == night : QString::number(s.id) == source.unit);
        QVERIFY2(named, qPrintable(source.unit + " is not named; kept: " + keptText()));
        // Said as it is, where the backup tells: it lacks a file gone, and holds one emptied or of
        // other bytes changed.
        const auto cause = damage == QLatin1String("removed") ? DeviceRebuild::KeptSession::Cause::Lacks
                                                              : DeviceRebuild::KeptSession::Cause::Differs;
        for (const DeviceRebuild::KeptSession &s : m_import->keptSessions())
            QVERIFY2(!source.placed || s.cause == cause, qPrintable(keptText()));

        // What was kept is what the next start shows.
        QVERIFY(m_import->reopen());
        QCOMPARE(m_import->machine(m_kind.serial)->sessionList().size(), own);
    }

    void shapesOfRealCards_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("damage");
        QTest::addColumn<bool>("storedOff");
        QStringList names = shapes().keys();
        names.sort();
        for (const QString &name : std::as_const(names)) {
            QTest::newRow(qPrintable(name + QStringLiteral(", intact backup"))) << name << false << false;
            QTest::newRow(qPrintable(name + QStringLiteral(", damaged backup"))) << name << true << false;
            // Its ids and times are made from the device's clock with the offset of the run. (Two
            // devices share a day record only one of them is found on: not this shape.)
            if (name.startsWith(QLatin1String("ResMed")) && !name.contains(QLatin1String("two devices"))) {
                QTest::newRow(qPrintable(name + QStringLiteral(", intact backup, stored an hour off")))
                    << name << false << true;
                QTest::newRow(qPrintable(name + QStringLiteral(", damaged backup, stored an hour off")))
                    << name << true << true;
            }
        }
    }

    // Several sessions a night, files alike across nights, a session after noon filed under the
    // morning's day, sessions stored before sources were kept, two devices of one type on a date,
    // a ring card that wrote over a night its backup's history still holds.
    // With every stored setting of the machine altered first: an intact backup gives back a clean
    // import; a damaged one keeps what it lacks (altered, as it was) and names it, and reads the
    // rest again.
    // Stored an hour off: the card's first night by this run, the rest by an earlier build started
    // in the other season, whose offset made other ids and times of the same files; the rebuild
    // then gives back what a clean import by this run leaves.
    void shapesOfRealCards()
    {
        QFETCH(QString, shape);
        QFETCH(bool, damage);
        QFETCH(bool, storedOff);
        const Shape kind = shapes().value(shape);
        QTemporaryDir card;
        const QStringList paths = kind.write(card.path());
        QVERIFY(!paths.isEmpty());
        const QTimeZone runZone = EDFInfo::timeZone;
        const int runOffset = runZone.offsetFromUtc(QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC));
        const QTimeZone storingZone(runOffset == 7200 ? 3600 : runOffset + 3600);
        const auto backups = [this] {
            m_import->profile()->session->setBackupCardData(true);
            m_import->profile()->session->setCompressBackupData(false);
        };
        const QString settingsSql = QStringLiteral(
            "SELECT s.session_id, ss.channel_id, ss.value FROM session_settings ss "
            "JOIN sessions s ON s.id = ss.session_id JOIN machines m ON m.id = s.machine_id "
            "WHERE COALESCE(m.serial_number, '') = '%1' ORDER BY 1, 2")
                                        .arg(kind.serial);
        // Imports the card as the shape has it (the later cards by a run at storedAt), and leaves
        // it as the next start finds it.
        const auto importShape = [&](const QTimeZone &storedAt) {
            m_import = std::make_unique<LoaderImportFixture>();
            QVERIFY(m_import->open(kind.loader()));
            backups();
            if (kind.first) {
                QTemporaryDir earlier;
                for (const QString &path : kind.first(earlier.path()))
                    QVERIFY(m_import->import(path) > 0);
                backups();
            }
            // Sessions closer than 4 hours are filed together.
            m_import->filing().setCombineCloserSessions(240);
            EDFInfo::timeZone = storedAt;
            for (const QString &path : paths)
                QVERIFY(m_import->import(path) > 0);
            EDFInfo::timeZone = runZone;
            QVERIFY(m_import->reopen());
            backups();
        };
        // What a clean import by this run leaves, as the next start finds it.
        importShape(runZone);
        const QStringList clean = storedtables::importedContent();
        const QStringList cleanSettings = storedtables::rows(settingsSql);
        const QStringList cleanSessions = storedSessions();
        QVERIFY(!cleanSettings.isEmpty());
        // The shape's sessions by their starts as the run that stored them made them.
        QHash<qint64, qint64> storedId;
        for (const QDateTime &start : kind.kept)
            storedId.insert(idAt(start), idAt(start));
        if (storedOff) {
            EDFInfo::timeZone = storingZone;
            const Shape stored = shapes().value(shape);
            EDFInfo::timeZone = runZone;
            for (int i = 0; i < kind.kept.size(); ++i)
                storedId.insert(idAt(kind.kept.at(i)), idAt(stored.kept.at(i)));
            m_import.reset();
            importShape(storingZone);
        }
        Machine *machine = m_import->machine(kind.serial);
        QVERIFY(machine);
        const qint64 machineId = machine->m_databaseId;
        // The session after noon lies on the morning's day, the shape this is about.
        if (shape.contains(QStringLiteral("after noon"))) {
            const Session *late = machine->SessionExists(storedId.value(idAt(kind.kept.first())));
            QVERIFY(late);
            QCOMPARE(late->date(), kind.kept.first().date().addDays(-1));
        }
        if (kind.noSources)
            QVERIFY(
                m_import->db().exec(QStringLiteral("DELETE FROM imported_files WHERE machine_id = %1").arg(machineId)));
        QVERIFY(
            m_import->db().exec(QStringLiteral("UPDATE session_settings SET value = value + 1000 WHERE session_id IN "
                                               "(SELECT id FROM sessions WHERE machine_id = %1)")
                                    .arg(machineId)));
        // As the next start finds it.
        QVERIFY(m_import->reopen());
        backups();
        machine = m_import->machine(kind.serial);
        const QStringList altered = storedtables::rows(settingsSql);
        const QStringList before = storedSessions();
        QVERIFY2(before.size() == cleanSessions.size(),
                 qPrintable(before.join(QLatin1Char(' ')) + " for " + cleanSessions.join(QLatin1Char(' '))));

        if (!damage) {
            const int rebuilt = m_import->rebuild(kind.serial);
            QVERIFY2(m_import->keptSessions().isEmpty(), qPrintable(keptText()));
            QVERIFY(rebuilt > 0);
            QCOMPARE(storedtables::rows(settingsSql), cleanSettings);
            QCOMPARE(storedSessions(), cleanSessions);
            // As the next start finds it.
            QVERIFY(m_import->reopen());
            QCOMPARE(storedtables::importedContent(), clean);
            return;
        }

        QString damaged;
        QDirIterator it(machine->getBackupPath(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QLatin1Char('/') + kind.damaged))
                damaged = path;
        }
        QVERIFY2(!damaged.isEmpty(), qPrintable(kind.damaged + " is not in the backup"));
        QFile file(damaged);
        if (kind.damageAt < 0) {
            QVERIFY(file.remove());
        } else {
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(kind.damageAt));
            QCOMPARE(file.write(QByteArray(4, char(0x11))), 4);
            file.close();
        }

        QVERIFY(m_import->rebuild(kind.serial) >= 0);
        QSet<qint64> kept;
        for (const DeviceRebuild::KeptSession &s : m_import->keptSessions())
            kept.insert(s.id);
        // Stored an hour off, those kept move to this run's clock, where the names of the files
        // noted for them put them. Stored without notes, they stay where they were stored, and a
        // session read again with the id one of them keeps gives way to it.
        QSet<qint64> expectedKept;
        QSet<qint64> keptOnThisClock;
        for (const QDateTime &start : kind.kept) {
            expectedKept.insert(kind.noSources ? storedId.value(idAt(start)) : idAt(start));
            keptOnThisClock.insert(idAt(start));
        }
        const auto idOf = [](const QString &row) { return row.section(QLatin1Char(':'), 0, 0).toLongLong(); };
        for (bool more = kind.noSources; more;) {
            more = false;
            for (int i = 0; i < cleanSessions.size(); ++i) {
                const qint64 id = idOf(cleanSessions.at(i));
                if (expectedKept.contains(id) && !keptOnThisClock.contains(id)) {
                    keptOnThisClock.insert(id);
                    expectedKept.insert(idOf(before.at(i)));
                    more = true;
                }
            }
        }
        // Those kept stay as they were, the others are read again: nothing lost, nothing twice.
        QVERIFY2(kept == expectedKept, qPrintable(keptText()));
        const bool moved = !kind.noSources;
        const auto keptOrReadAgain = [&keptOnThisClock, moved](const QStringList &readAgain,
                                                               const QStringList &asTheyWere, QChar separator) {
            QStringList result;
            for (int i = 0; i < readAgain.size(); ++i) {
                const QString id = readAgain.at(i).section(separator, 0, 0);
                if (!keptOnThisClock.contains(id.toLongLong()))
                    result << readAgain.at(i);
                else
                    result << (moved ? id + separator + asTheyWere.value(i).section(separator, 1) : asTheyWere.value(i));
            }
            return result;
        };
        QStringList expected = keptOrReadAgain(cleanSessions, before, QLatin1Char(':'));
        expected.sort();
        QCOMPARE(storedSessions(), expected);
        const QStringList settings = storedtables::rows(settingsSql);
        QCOMPARE(settings, keptOrReadAgain(cleanSettings, altered, QLatin1Char('|')));
        QVERIFY(m_import->reopen());
        QCOMPARE(storedtables::rows(settingsSql), settings);
    }

    void storedWithoutSources_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("damage");
        for (const QString &kind : backedupcards::backedUpKindNames()) {
            QTest::newRow(qPrintable(kind + QStringLiteral(", intact backup"))) << kind << false;
            QTest::newRow(qPrintable(kind + QStringLiteral(", a source removed"))) << kind << true;
        }
    }

    // Sessions stored before their sources were kept, every setting altered: an intact backup
    // gives back a clean import; with one of their files gone from the backup, no session loses
    // what it had.
    void storedWithoutSources()
    {
        QFETCH(QString, kind);
        QFETCH(bool, damage);
        importCard(kind);
        QVERIFY(m_import->reopen());
        const QStringList clean = storedtables::importedContent();
        Machine *machine = m_import->machine(m_kind.serial);
        QVERIFY(machine);
        const qint64 machineId = machine->m_databaseId;
        const UnitSource source = unitSource(machine, m_kind.history);
        QVERIFY(m_import->db().exec(QStringLiteral("DELETE FROM imported_files WHERE machine_id = %1").arg(machineId)));
        QVERIFY(
            m_import->db().exec(QStringLiteral("UPDATE session_settings SET value = value + 1000 WHERE session_id IN "
                                               "(SELECT id FROM sessions WHERE machine_id = %1)")
                                    .arg(machineId)));
        QVERIFY(m_import->reopen());
        m_import->profile()->session->setBackupCardData(true);
        const QStringList before = storedSessions();

        if (!damage) {
            QVERIFY(m_import->rebuild(m_kind.serial) > 0);
            QVERIFY2(m_import->keptSessions().isEmpty(), qPrintable(keptText()));
            QVERIFY(m_import->reopen());
            QCOMPARE(storedtables::importedContent(), clean);
            return;
        }
        QVERIFY2(!source.paths.isEmpty(), "no noted source lies in the backup");
        for (const QString &path : source.paths)
            QVERIFY(QFile::remove(path));
        const int result = m_import->rebuild(m_kind.serial);
        // Without a file the whole card is read from, nothing of it is read: nothing changes.
        if (result >= 0)
            QVERIFY2(!m_import->keptSessions().isEmpty(), "nothing is named");
        const QStringList after = storedSessions();
        for (const QString &session : before)
            QVERIFY2(after.contains(session), qPrintable(session + " is lost; kept: " + keptText()));
        QCOMPARE(after.size(), before.size());
        QVERIFY(m_import->reopen());
        QCOMPARE(storedSessions(), after);
    }

    void sourcelessSessionReadAgainWhole_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("events");
        QTest::addColumn<bool>("kept");
        QTest::newRow("the whole file") << QByteArray("BRP") << 20 << 3 << false;
        QTest::newRow("a whole file of its first minutes") << QByteArray("BRP") << 2 << 3 << true;
        QTest::newRow("a whole file of fewer events") << QByteArray("EVE") << 20 << 2 << true;
    }

    // A session stored before its sources were kept is replaced only by a reading that holds at
    // least what it had, channel by channel: a shorter file in the backup, whole and valid, gives
    // as many lists with less in them, and the session keeps what it had and is named.
    void sourcelessSessionReadAgainWhole()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, minutes);
        QFETCH(int, events);
        QFETCH(bool, kept);
        const QString serial = QStringLiteral("23192876543");
        const QList<QDateTime> starts = {onCard(QDate(2025, 3, 1), QTime(22, 0)),
                                         onCard(QDate(2025, 3, 2), QTime(22, 0)),
                                         onCard(QDate(2025, 3, 3), QTime(22, 0))};
        const QList<resmedcard::Event> eventList = {
            {"Obstructive Apnea", 300, 12}, {"Hypopnea", 600, 18}, {"Obstructive Apnea", 900, 12}};
        resmedcard::Card nights;
        nights.serial = serial;
        for (const QDateTime &start : starts)
            nights.addNight(start, 20).events = eventList;
        QTemporaryDir card;
        QVERIFY(resmedcard::write(card.path(), nights));
        m_import = std::make_unique<LoaderImportFixture>();
        QVERIFY(m_import->open(std::make_unique<ResmedLoader>()));
        m_import->profile()->session->setBackupCardData(true);
        m_import->profile()->session->setCompressBackupData(false);
        QCOMPARE(m_import->import(card.path()), starts.size());
        const qint64 machineId = m_import->machine(serial)->m_databaseId;
        const QString settingsSql = QStringLiteral(
            "SELECT s.session_id, ss.channel_id, ss.value FROM session_settings "
            "ss JOIN sessions s ON s.id = ss.session_id ORDER BY 1, 2");
        const QStringList clean = storedtables::rows(settingsSql);
        QVERIFY(m_import->db().exec(QStringLiteral("DELETE FROM imported_files WHERE machine_id = %1").arg(machineId)));
        QVERIFY(m_import->db().exec(QStringLiteral("UPDATE session_settings SET value = value + 1000")));
        QVERIFY(m_import->reopen());
        const QStringList altered = storedtables::rows(settingsSql);
        const QStringList before = storedSessions();

        // The middle session's file in the backup, written anew as the device writes one.
        resmedcard::Card shorter;
        shorter.serial = serial;
        resmedcard::Night &night = shorter.addNight(starts.at(1), minutes);
        night.events = eventList.mid(0, events);
        night.brp = file == "BRP";
        night.eve = file == "EVE";
        night.pld = night.sad = night.csl = false;
        QTemporaryDir written;
        QStringList paths;
        QVERIFY(resmedcard::writeNight(written.path(), shorter, night, &paths));
        QCOMPARE(paths.size(), 1);
        QString copy;
        QDirIterator it(m_import->machine(serial)->getBackupPath(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileName() == QFileInfo(paths.first()).fileName())
                copy = path;
        }
        QVERIFY2(!copy.isEmpty(), qPrintable(paths.first() + " is not in the backup"));
        const QString whole = copy + QStringLiteral(".whole");
        QVERIFY(QFile::rename(copy, whole));
        QVERIFY(QFile::copy(paths.first(), copy));

        const QSet<qint64> middle{idAt(starts.at(1))};
        const auto named = [this] {
            QSet<qint64> ids;
            for (const DeviceRebuild::KeptSession &s : m_import->keptSessions())
                ids << s.id;
            return ids;
        };
        QVERIFY(m_import->rebuild(serial) > 0);
        QCOMPARE(storedSessions(), before);
        QCOMPARE(named(), kept ? middle : QSet<qint64>());
        // Its file is there, shorter: changed, not lacking.
        for (const DeviceRebuild::KeptSession &s : m_import->keptSessions())
            QVERIFY2(s.cause == DeviceRebuild::KeptSession::Cause::Differs, qPrintable(keptText()));
        QCOMPARE(storedtables::rows(settingsSql), storedtables::keptOrReadAgain(clean, altered, named()));
        QVERIFY(m_import->reopen());
        QCOMPARE(storedSessions(), before);
        if (!kept)
            return;
        // What was read of the shorter file is no source of the session kept: rebuilt again it is
        // judged by what the reading holds, and read again once the backup holds the whole file.
        QVERIFY(m_import->rebuild(serial) > 0);
        QCOMPARE(named(), middle);
        QCOMPARE(storedSessions(), before);
        QVERIFY(QFile::remove(copy));
        QVERIFY(QFile::rename(whole, copy));
        QVERIFY(m_import->rebuild(serial) > 0);
        QCOMPARE(named(), QSet<qint64>());
        QCOMPARE(storedSessions(), before);
        QCOMPARE(storedtables::rows(settingsSql), clean);
    }

    void summaryReplacedOnlyByAsLong_data()
    {
        QTest::addColumn<int>("minutes"); // the middle night's, as the backup's STR.edf gives it
        QTest::addColumn<bool>("kept");
        QTest::newRow("as long") << 30 << false;
        QTest::newRow("longer") << 40 << false;
        QTest::newRow("shorter") << 10 << true;
    }

    // A night of STR.edf alone is a session without event lists: there is no list to compare,
    // so a reading replaces it only when it spans as long.
    void summaryReplacedOnlyByAsLong()
    {
        QFETCH(int, minutes);
        QFETCH(bool, kept);
        const QString serial = QStringLiteral("23192876543");
        const auto card = [&serial](int middle) {
            resmedcard::Card nights;
            nights.serial = serial;
            for (int i = 0; i < 3; ++i)
                nights.addNight(onCard(QDate(2025, 3, 1 + i), QTime(22, 0)), i == 1 ? middle : 30).datalog = i != 1;
            return nights;
        };
        QTemporaryDir first;
        QVERIFY(resmedcard::write(first.path(), card(30)));
        m_import = std::make_unique<LoaderImportFixture>();
        QVERIFY(m_import->open(std::make_unique<ResmedLoader>()));
        m_import->profile()->session->setBackupCardData(true);
        m_import->profile()->session->setCompressBackupData(false);
        QVERIFY(m_import->import(first.path()) > 0);
        const QString summaries = QStringLiteral("SELECT session_id, end_time - start_time FROM sessions "
                                                 "WHERE summary_only = 1");
        const QStringList before = storedtables::rows(summaries);
        QCOMPARE(before.size(), 1);

        QTemporaryDir again;
        QVERIFY(resmedcard::write(again.path(), card(minutes)));
        const QString str = m_import->machine(serial)->getBackupPath() + QStringLiteral("STR.edf");
        QVERIFY(QFile::remove(str));
        QVERIFY(QFile::copy(again.path() + QStringLiteral("/STR.edf"), str));
        QVERIFY(m_import->rebuild(serial) >= 0);
        const QStringList after = storedtables::rows(summaries);
        QCOMPARE(after.size(), 1);
        QCOMPARE(after.first().section(QLatin1Char('|'), 1).toLongLong(), qint64(kept ? 30 : minutes) * 60000);
        QCOMPARE(m_import->keptSessions().size(), kept ? 1 : 0);
        for (const DeviceRebuild::KeptSession &s : m_import->keptSessions())
            QVERIFY2(s.cause == DeviceRebuild::KeptSession::Cause::Differs, qPrintable(keptText()));
    }

    void abortedRebuildKeepsEverySession_data() { backedupcards::addKindRows(backedupcards::backedUpKindNames()); }

    // What an aborted rebuild read again is the backup's reading, the rest stays as it was: the
    // same data as before.
    void abortedRebuildKeepsEverySession()
    {
        QFETCH(QString, kind);
        importCard(kind);
        const QStringList clean = storedtables::importedContent();
        const int own = machineSessions();

        const auto rebuild = [this] { return m_import->rebuild(m_kind.serial); };
        int result = backedupcards::abortedRun(*m_import, m_kind, rebuild);
        // A loader that lets the window answer only before it stores anything is stopped there.
        if (result == -1000)
            result = backedupcards::abortedRun(*m_import, m_kind, rebuild, 0);
        QVERIFY2(result != -1000, "the rebuild ended before Abort was pressed");
        QVERIFY(result >= 0);
        QCOMPARE(storedtables::importedContent(), clean);
        QVERIFY(m_import->reopen());
        QCOMPARE(m_import->machine(m_kind.serial)->sessionList().size(), own);

        // A rebuild after it reads the rest.
        QVERIFY(m_import->rebuild(m_kind.serial) > 0);
        QVERIFY2(m_import->keptSessions().isEmpty(), qPrintable(keptText()));
        QCOMPARE(storedtables::importedContent(), clean);
    }
};

QUILM_TEST_MAIN(TestDeviceRebuild)
#include "tst_deviceRebuild.moc"
