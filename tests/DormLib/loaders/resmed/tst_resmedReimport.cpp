// Sequences of ResMed imports: damaged or partial cards followed by the whole card, and the
// nights an import passes over.

#include "DormLib/import/edfInfo.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/filingProfile.h"
#include "support/loaderImportFixture.h"
#include "support/reimportCase.h"
#include "support/logCapture.h"
#include "support/resmed/resmedCard.h"
#include "support/storedProfile.h"
#include "support/storedFigures.h"
#include "support/storedTables.h"
#include "support/testZone.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include <memory>

namespace {

const QString kSerial = QStringLiteral("23192876543");
const int kFlowRate = 0x1100;
const int kPressure = 0x110C;

QDateTime at(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, EDFInfo::timeZone);
}

// Nights from first, one a day. Starts off the whole minute: STR.edf gives mask times in
// minutes, so sessions grouped by it get other ids than sessions grouped by their files alone.
resmedcard::Card cardOf(const QDate &first, int nights)
{
    resmedcard::Card card;
    for (int i = 0; i < nights; ++i) {
        auto &n = card.addNight(at(first.addDays(i), QTime(22, 30 + i % 3, 25)), 50 + 5 * (i % 4));
        n.events = {{"Obstructive Apnea", 300, 12}, {"Hypopnea", 900.0 + 60 * (i % 5), 18}};
    }
    return card;
}

// The card the damaged copies are made of: four nights, the last with a second session after the
// first, and the third with an event after its end (the loader drops it).
resmedcard::Card repairCard()
{
    resmedcard::Card card = cardOf(QDate(2025, 3, 1), 4);
    card.nights[2].events.append({"Obstructive Apnea", 7200, 10});
    card.addNight(at(QDate(2025, 3, 4), QTime(23, 50)), 40);
    return card;
}

// The zone of a first import and that of the later ones (empty: the test's own).
QList<QPair<QByteArray, QByteArray>> laterZones()
{
    return {{QByteArray(), QByteArray()}, {"Europe/Berlin", "Australia/Sydney"}, {"Australia/Sydney", "Europe/Berlin"}};
}

// A row's name for a pair of laterZones.
QByteArray zonesName(const QByteArray &first, const QByteArray &later)
{
    return first.isEmpty() ? QByteArray("one zone") : first + " then " + later;
}

// In the zone named (the test's own when empty) while zone lasts.
void enterZone(std::optional<TestZone> &zone, const QByteArray &name)
{
    if (!name.isEmpty())
        zone.emplace(name);
}

// An EDF file as a copy made while the device still wrote it holds it: its first keep records,
// the header's record count set to them. Empty when the file has fewer.
QByteArray firstRecords(const QByteArray &edf, qint64 keep)
{
    const qint64 header = edf.mid(184, 8).trimmed().toLongLong();
    const qint64 records = edf.mid(236, 8).trimmed().toLongLong();
    if (header <= 0 || records <= 0 || keep > records || (edf.size() - header) % records != 0)
        return {};
    QByteArray cut = edf.left(header + keep * ((edf.size() - header) / records));
    cut.replace(236, 8, QByteArray::number(keep).leftJustified(8, ' '));
    return cut;
}

// Every file below from copied to the same place below to, writable.
bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, target)
            || !QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner))
            return false;
    }
    return true;
}

// Every file of the machine's backup with its bytes, by its place there.
QMap<QString, QByteArray> backupOf(Machine *machine)
{
    QMap<QString, QByteArray> files;
    const QString root = machine ? machine->getBackupPath() : QString();
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            files.insert(QDir(root).relativeFilePath(file.fileName()), file.readAll());
    }
    return files;
}

// Overwrites bytes of a file at offset; false when the file is shorter.
bool patchFile(const QString &path, qsizetype offset, const QByteArray &bytes)
{
    QByteArray data = testfiles::readFile(path);
    if (offset < 0 || offset + bytes.size() > data.size())
        return false;
    data.replace(offset, bytes.size(), bytes);
    return testfiles::writeFile(path, data);
}

// Pairs of stored sessions of one machine whose times overlap.
int overlappingSessions()
{
    return storedtables::rows("SELECT COUNT(*) FROM sessions a JOIN sessions b ON a.machine_id = b.machine_id "
                              "AND a.id < b.id AND a.start_time < b.end_time AND b.start_time < a.end_time")
        .value(0)
        .toInt();
}

// The first warning holding every text, or an empty text.
QString warningWith(const LogCapture &log, const QStringList &parts)
{
    for (const QString &line : log.texts(QtWarningMsg)) {
        bool all = true;
        for (const QString &part : parts)
            all = all && line.contains(part);
        if (all)
            return line;
    }
    return QString();
}

// A folder where a file of the card was: unreadable for root too.
bool folderInPlaceOf(const QString &path)
{
    return QFile::remove(path) && QDir().mkpath(path);
}

} // namespace

class TestResmedReimport : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LoaderImportFixture> m_import;
    std::unique_ptr<QTemporaryDir> m_card;
    // Stored content of clean imports, by whether an older card came first.
    QHash<bool, QStringList> m_cleanImports;
    // Stored content of a clean import of repairCard().
    // The clean import of repairCard by the zone it was made in: its tables, and what was recorded.
    QMap<QByteArray, QPair<QStringList, QStringList>> m_cleanRepairCard;

    LoaderImportFixture &f() const { return *m_import; }
    QString card() const { return m_card->path(); }

    // The card's backup packed (gzip), in the profiles restart makes.
    bool m_packedBackup = false;

    // A fresh database and profile.
    void restart()
    {
        m_import = std::make_unique<LoaderImportFixture>();
        QVERIFY(m_import->open(std::make_unique<ResmedLoader>()));
        m_import->profile()->session->setCompressBackupData(m_packedBackup);
    }

    // The card written afresh into a new card folder, as the user copies one card after another.
    bool writeCard(const resmedcard::Card &c)
    {
        m_card = std::make_unique<QTemporaryDir>();
        return resmedcard::write(card(), c);
    }

    int importCard(const resmedcard::Card &c) { return writeCard(c) ? f().import(card()) : -200; }

    // The stored content after importing the cards one after another into a fresh profile.
    QStringList importedInTurn(const QList<resmedcard::Card> &cards)
    {
        restart();
        for (const resmedcard::Card &c : cards) {
            if (importCard(c) < 0)
                return {QStringLiteral("import failed")};
        }
        return storedtables::importedContent();
    }

    // Imports the card folder: its result, the first warning that holds every part (or empty),
    // and all warnings and worse for a failure's message.
    int importWarning(const QStringList &parts, QString &warning, QString &problems)
    {
        LogCapture log;
        const int result = f().import(card());
        warning = warningWith(log, parts);
        problems = log.problems().join('\n');
        return result;
    }

    // The card imported once more: nothing new, every table as expected, no night read again.
    void importAgainChangesNothing(const QStringList &expected)
    {
        LogCapture log;
        QCOMPARE(f().import(card()), 0);
        QCOMPARE(storedtables::importedContent(), expected);
        for (const char *rebuilt : {"Purging and re-importing", "building the day again"})
            QVERIFY(log.texts(QtDebugMsg).filter(QLatin1String(rebuilt)).isEmpty());
    }

    int flowOf(qint64 sessionId) const { return f().eventCount(sessionId, kFlowRate); }

    // Samples of a channel in the sessions that start in the noon-to-noon day.
    int nightSamples(const QDate &day, int channel) const
    {
        return f().scalar(QStringLiteral("SELECT COALESCE(SUM(e.count), 0) FROM event_lists e JOIN sessions s ON "
                                     "s.id = e.session_id WHERE e.channel_id = %1 AND s.start_time >= %2 AND "
                                     "s.start_time < %3")
                          .arg(channel)
                          .arg(at(day, QTime(12, 0)).toMSecsSinceEpoch())
                          .arg(at(day.addDays(1), QTime(12, 0)).toMSecsSinceEpoch()));
    }

    // What one import of the whole card leaves: every table, the recordings and the backup's files.
    struct WholeCard
    {
        QMap<QString, QStringList> tables;
        QStringList recorded;
        QMap<QString, QByteArray> backup;
    };
    WholeCard wholeCardAsStored(const QString &serial) const
    {
        return {storedtables::imported(), storedfigures::recordings(), backupOf(f().machine(serial))};
    }

    // The run named when left what one import of the whole card leaves, said nothing and doubled
    // nothing; the backup holds the whole card's files. Without notes, the notes of the files read
    // are left out (a packed backup's files are noted under their packed names).
    void leavesTheWholeCard(const QString &when, const WholeCard &whole, const QString &serial, bool acrossZones,
                            bool notes = true) const
    {
        QVERIFY2(f().skippedRecordings().isEmpty(), qPrintable(f().skippedRecordings()));
        QCOMPARE(overlappingSessions(), 0);
        QMap<QString, QStringList> tables = whole.tables;
        QMap<QString, QStringList> stored = storedtables::imported();
        // The files of a copy found to give no more than is stored are noted as read through
        // (under no night), not as the stored night's.
        stored[QStringLiteral("imported_files")].removeIf(
            [](const QString &row) { return row.split(QLatin1Char('|')).contains(QLatin1String("night=")); });
        if (!notes) {
            tables.remove(QStringLiteral("imported_files"));
            stored.remove(QStringLiteral("imported_files"));
        }
        // Read on in another zone, a night stands at that zone's instants: what was recorded counts.
        const QString difference = acrossZones ? storedfigures::difference(storedfigures::recordings(), whole.recorded)
                                               : storedtables::difference(tables, stored);
        QVERIFY2(difference.isEmpty(), qPrintable(when + QStringLiteral(": ") + difference));
        const QMap<QString, QByteArray> now = backupOf(f().machine(serial));
        QStringList changed;
        for (auto it = whole.backup.cbegin(); it != whole.backup.cend(); ++it) {
            if (now.value(it.key()) != it.value())
                changed << it.key();
        }
        QVERIFY2(changed.isEmpty(),
                 qPrintable(when + QStringLiteral(": the backup's files differ: ") + changed.join(", ")));
    }

    // The whole card imported for what it leaves; then, in a fresh profile, first imported in
    // the row's firstZone (zone holds it) and later three times in its laterZone: each later run
    // leaves what the whole card left, and, copyPassedOver, the runs after the first pass a later
    // copy that gave no more over. A rebuild reads the backup on its own clock: in the first zone
    // it gives that zone's import.
    void firstThenLaterLeaveTheWholeCard(const QString &wholeCard, const QString &first, const QString &later,
                                         const QString &serial, std::optional<TestZone> &zone,
                                         bool copyPassedOver = true)
    {
        QFETCH(QByteArray, firstZone);
        QFETCH(QByteArray, laterZone);
        QVERIFY(f().import(wholeCard) > 0);
        const WholeCard clean = wholeCardAsStored(serial);
        QVERIFY(!clean.backup.isEmpty());
        restart();
        QVERIFY(f().import(first) > 0);
        if (!laterZone.isEmpty())
            zone.emplace(laterZone);
        for (int run = 1; run <= 3; ++run) {
            const QString when = QStringLiteral("run %1").arg(run);
            LogCapture log;
            QVERIFY2(f().import(later) >= 0, qPrintable(when));
            leavesTheWholeCard(when, clean, serial, !laterZone.isEmpty());
            if (QTest::currentTestFailed())
                return;
            // A copy found to give no more than is stored is not read again.
            const QStringList readAgain =
                log.texts(QtDebugMsg).filter(QStringLiteral("again before its stored sessions go"));
            if (copyPassedOver && later != wholeCard && run > 1)
                QVERIFY2(readAgain.isEmpty(), qPrintable(when + QStringLiteral(": ") + readAgain.join(", ")));
        }
        if (!firstZone.isEmpty())
            zone.emplace(firstZone);
        QVERIFY(f().rebuild(serial) >= 0);
        leavesTheWholeCard(QStringLiteral("rebuilt"), clean, serial, false, !m_packedBackup);
        QStringList kept;
        for (const DeviceRebuild::KeptSession &session : f().keptSessions())
            kept << QStringLiteral("%1: %2").arg(session.id).arg(session.why);
        QVERIFY2(kept.isEmpty(), qPrintable(kept.join('\n')));
    }

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        ResmedLoader().registerChannels();
    }
    void cleanupTestCase() { StoredProfile::finishProcess(); }

    void init() { restart(); }

    void cleanup()
    {
        m_import.reset();
        m_card.reset();
        m_packedBackup = false;
    }

    // A summary file that cannot be used stops the import of a new machine before anything is
    // stored; with the STR files of an earlier import in the machine's backup the import goes
    // on with those. Either way the intact card afterwards gives what importing it (after the
    // earlier card) gives, and no two sessions overlap.
    void brokenStrThenIntactCard_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("earlierCard");
        for (const bool earlier : {false, true}) {
            const char *when = earlier ? ", older card imported before" : "";
            QTest::addRow("cut short%s", when) << "truncated" << "is cut short" << earlier;
            QTest::addRow("another serial%s", when)
                << "serial" << "belongs to the device with serial number" << earlier;
            QTest::addRow("unreadable%s", when) << "unreadable" << "cannot be read" << earlier;
            QTest::addRow("no day records%s", when) << "noRecords" << "holds no day" << earlier;
        }
    }

    void brokenStrThenIntactCard()
    {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        QFETCH(bool, earlierCard);
        const resmedcard::Card older = cardOf(QDate(2025, 3, 1), 2);
        const resmedcard::Card intact = cardOf(QDate(2025, 3, 1), 5);
        // The same for every damage.
        if (!m_cleanImports.contains(earlierCard)) {
            m_cleanImports[earlierCard] = importedInTurn(earlierCard ? QList<resmedcard::Card>{older, intact}
                                                                     : QList<resmedcard::Card>{intact});
            restart();
        }
        const QStringList clean = m_cleanImports.value(earlierCard);
        QVERIFY(clean.join(QLatin1Char('\n')).contains("sessions: 5 rows"));

        if (earlierCard)
            QCOMPARE(importCard(older), 2);
        const QStringList before = storedtables::importedContent();

        resmedcard::Card broken = intact;
        if (damage == "serial")
            broken.strSerial = QStringLiteral("99999999999");
        QVERIFY(writeCard(broken));
        const QString str = card() + "/STR.edf";
        const QByteArray bytes = testfiles::readFile(str);
        if (damage == "truncated") {
            QVERIFY(testfiles::writeFile(str, bytes.left(bytes.size() - 100)));
        } else if (damage == "unreadable") {
            QVERIFY(folderInPlaceOf(str));
        } else if (damage == "noRecords") {
            const int headerBytes = bytes.mid(184, 8).trimmed().toInt();
            QByteArray header = bytes.left(headerBytes);
            header.replace(236, 8, QByteArray("0").leftJustified(8, ' '));
            QVERIFY(testfiles::writeFile(str, header));
        }

        QString problems;
        QString named;
        const int result = importWarning({"ResmedLoader::Open:", str, reason}, named, problems);
        QVERIFY2(!named.isEmpty(), qPrintable(problems));
        if (earlierCard) {
            // The days after the older card are stored without the settings STR.edf gives.
            QCOMPARE(result, 3);
            QVERIFY(named.contains("the summary files of the machine's backup are used instead"));
            QCOMPARE(f().scalar("SELECT COUNT(*) FROM sessions WHERE no_settings = 1"), 3);
        } else {
            QCOMPARE(result, -1);
            QVERIFY(named.contains("nothing was imported"));
            QCOMPARE(storedtables::importedContent(), before);
            QVERIFY(!f().machine(kSerial));
            QVERIFY(!QFileInfo::exists(f().filing().profileFolder() + "ResMed_" + kSerial));
        }
        QCOMPARE(overlappingSessions(), 0);

        QVERIFY(importCard(intact) >= 0);
        QCOMPARE(overlappingSessions(), 0);
        QCOMPARE(storedtables::importedContent(), clean);
    }

    // A night stored from a damaged copy of the card is read again when the intact card comes:
    // its files differ from those it was stored from. Afterwards every table holds what a clean
    // import of the intact card gives, the damaged night's rows gone with the purge; the intact
    // card once more adds nothing. Read in another zone than the damaged copy, the intact card
    // leaves what was recorded in the clean import, and once more changes nothing.
    void damagedNightThenIntactCard_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");   // why the night's EVE file is noted as skipped; empty: none is
        QTest::addColumn<QByteArray>("firstZone");
        QTest::addColumn<QByteArray>("laterZone");
        const QString unreadable = QStringLiteral("its annotations cannot be read whole (1 of its 3 records, "
                                                  "the first record 3)");
        for (const auto &[firstZone, laterZone] : laterZones()) {
            const QByteArray where = zonesName(firstZone, laterZone);
            const auto row = [&](const char *name, const char *damage, const QString &reason) {
                QTest::addRow("%s, %s", name, where.constData()) << QString::fromLatin1(damage) << reason
                                                                 << firstZone << laterZone;
            };
            // Older nights are passed over by the first-day rule unless their files changed.
            row("PLD file missing, an older night", "pldMissing", QString());
            row("EVE header damaged, an older night", "eveHeader", QStringLiteral("its header or data could not be used"));
            row("a byte moves an event into the session, an older night", "eventByte", QString());
            row("a session start moved into its neighbour, the last night", "startMoved", QString());
            // Annotations the reader cannot take whole lose events: said, never silent.
            row("EVE annotation separator changed, an older night", "eveSeparator", unreadable);
            row("EVE annotation text not text, an older night", "eveText", unreadable);
            row("EVE annotation label changed, an older night", "eveLabel",
                QStringLiteral("it holds no annotation signal"));
        }
    }

    void damagedNightThenIntactCard()
    {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        QFETCH(QByteArray, firstZone);
        QFETCH(QByteArray, laterZone);
        std::optional<TestZone> zone;
        enterZone(zone, firstZone);
        const resmedcard::Card intact = repairCard();
        // The same for every damage.
        if (!m_cleanRepairCard.contains(firstZone)) {
            const QStringList tables = importedInTurn({intact});
            m_cleanRepairCard.insert(firstZone, {tables, storedfigures::recordings()});
            QCOMPARE(overlappingSessions(), 0);
            restart();
        }
        const QStringList clean = m_cleanRepairCard.value(firstZone).first;
        QVERIFY(clean.join(QLatin1Char('\n')).contains("sessions: 5 rows"));

        resmedcard::Card damaged = intact;
        if (damage == "pldMissing")
            damaged.nights[1].pld = false;
        QVERIFY(writeCard(damaged));
        if (damage == "eveHeader") {
            // No signals: the reader refuses the file and its events are lost.
            QVERIFY(patchFile(resmedcard::datalogPath(card(), damaged, damaged.nights[1], "EVE"), 252, "0   "));
        } else if (damage == "eventByte") {
            const QString eve = resmedcard::datalogPath(card(), damaged, damaged.nights[2], "EVE");
            const qsizetype at = testfiles::readFile(eve).indexOf("+7200\x15");
            QVERIFY(at > 0);
            QVERIFY(patchFile(eve, at + 1, "1"));
        } else if (damage == "startMoved") {
            // The header time of the second session's BRP file, half an hour earlier.
            QVERIFY(patchFile(resmedcard::datalogPath(card(), damaged, damaged.nights[4], "BRP"), 176, "23.20.00"));
        } else if (damage.startsWith("eve")) {
            // The second night's hypopnea, its third annotation record.
            const QString eve = resmedcard::datalogPath(card(), damaged, damaged.nights[1], "EVE");
            const QByteArray bytes = testfiles::readFile(eve);
            if (damage == "eveLabel") {
                QVERIFY(patchFile(eve, 256, "EDF Annotatiomz"));
            } else {
                const qsizetype at = bytes.indexOf(damage == "eveSeparator" ? "\x15" "18\x14Hypopnea" : "Hypopnea");
                QVERIFY(at > 0);
                QVERIFY(patchFile(eve, at + (damage == "eveSeparator" ? 0 : 3), "\xff"));
            }
        }
        LogCapture log;
        QVERIFY(f().import(card()) > 0);
        // A file that could not be used is noted for the run's summary, naming its night, and
        // named once in a warning.
        if (!reason.isEmpty()) {
            const QString eve = resmedcard::datalogPath(card(), damaged, damaged.nights[1], "EVE");
            QCOMPARE(f().skippedFiles().size(), 1);
            const SkippedFile &skipped = f().skippedFiles().first();
            QCOMPARE(skipped.path, eve);
            QCOMPARE(skipped.reason, reason);
            QCOMPARE(skipped.night, damaged.nights[1].day());
            if (damage != "eveHeader") {
                QCOMPARE(log.texts(QtWarningMsg).filter(eve).size(), 1);
                QVERIFY2(!warningWith(log, {"ResMed:", eve, "is damaged, its events are incomplete:", reason}).isEmpty(),
                         qPrintable(log.problems().join('\n')));
            }
        } else {
            QCOMPARE(f().skippedFiles().size(), 0);
        }
        const QStringList fromDamaged = storedtables::importedContent();
        QVERIFY(fromDamaged != clean);
        if (damage == "startMoved")
            QCOMPARE(overlappingSessions(), 1);

        // The intact card as a new copy: every file has another time of change.
        QVERIFY(writeCard(intact));
        if (!laterZone.isEmpty()) {
            zone.emplace(laterZone);
            const QStringList recorded = m_cleanRepairCard.value(firstZone).second;
            for (const char *run : {"the intact card", "once more"}) {
                QVERIFY2(f().import(card()) >= 0, run);
                QVERIFY2(f().skippedRecordings().isEmpty(), qPrintable(f().skippedRecordings()));
                QCOMPARE(overlappingSessions(), 0);
                const QString difference = storedfigures::difference(storedfigures::recordings(), recorded);
                QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(run), difference)));
            }
            return;
        }
        QVERIFY(f().import(card()) > 0);
        QCOMPARE(overlappingSessions(), 0);
        QCOMPARE(storedtables::importedContent(), clean);

        importAgainChangesNothing(clean);
    }

    // A damaged identification file is named in a warning that says what is wrong with it. One
    // whose serial, product name or code cannot be trusted stops the import before anything is
    // stored; damage elsewhere leaves those lines out, the import goes on and the run notes the
    // file. The intact card afterwards gives what a clean import gives.
    void damagedIdentificationThenIntactCard_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("named");   // what the warning says after the file's path
        QTest::addColumn<bool>("imported");
        // Lines of the builder's file: 6 "#SRN", 10 "#PNA", 14 "#FGT" (blank lines between).
        QTest::newRow("a digit of the serial")
            << "serialDigit"
            << "belongs to the device with serial number \"23192876543\", not \"23192876549\" that" << false;
        QTest::newRow("the serial's tag") << "serialTag" << "gives no serial number - nothing was imported" << false;
        QTest::newRow("a byte of the serial not text")
            << "serialByte" << "is damaged: line 6 holds characters that are not text - nothing was imported" << false;
        QTest::newRow("a byte of the product name not text")
            << "nameByte" << "is damaged: line 10 holds characters that are not text - nothing was imported" << false;
        QTest::newRow("cut before the serial") << "cut" << "gives no serial number - nothing was imported" << false;
        QTest::newRow("a folder in its place") << "folder" << "cannot be read:" << false;
        QTest::newRow("a byte of another line not text")
            << "otherByte" << "is damaged: line 14 holds characters that are not text - those lines are left out"
            << true;
        QTest::newRow("JSON file damaged") << "json" << "is damaged: " << false;
    }

    void damagedIdentificationThenIntactCard()
    {
        QFETCH(QString, damage);
        QFETCH(QString, named);
        QFETCH(bool, imported);
        resmedcard::Card intact = cardOf(QDate(2025, 3, 1), 5);
        intact.json = damage == "json";
        const QStringList clean = importedInTurn({intact});
        QVERIFY(clean.join(QLatin1Char('\n')).contains("sessions: 5 rows"));
        restart();
        const QStringList before = storedtables::importedContent();

        QVERIFY(writeCard(intact));
        const QString file = card() + (intact.json ? "/Identification.json" : "/Identification.tgt");
        QByteArray bytes = testfiles::readFile(file);
        const qsizetype serialAt = bytes.indexOf(intact.json ? "SerialNumber" : "#SRN ");
        QVERIFY(serialAt > 0);
        if (damage == "serialDigit")
            bytes[serialAt + 15] = '9';
        else if (damage == "serialTag")
            bytes[serialAt + 3] = 'M';
        else if (damage == "serialByte")
            bytes[serialAt + 8] = char(0xff);
        else if (damage == "nameByte")
            bytes[bytes.indexOf("#PNA ") + 8] = char(0x07);
        else if (damage == "otherByte")
            bytes[bytes.indexOf("#FGT ") + 6] = char(0xc3);
        else if (damage == "cut")
            bytes.truncate(serialAt);
        else if (damage == "json")
            bytes[bytes.indexOf("\"Product\"")] = '#';
        QVERIFY(damage == "folder" ? folderInPlaceOf(file) : testfiles::writeFile(file, bytes));

        QString problems;
        QString warning;
        const int result = importWarning({"ResmedLoader::Open:", file, named}, warning, problems);
        QVERIFY2(!warning.isEmpty(), qPrintable(problems));
        if (imported) {
            QCOMPARE(result, 5);
            QCOMPARE(f().skippedFiles().size(), 1);
            QCOMPARE(f().skippedFiles().first().path, file);
            QVERIFY(f().machine(kSerial));
            QVERIFY(!f().machine(kSerial)->m_info.properties.contains("FGT"));
        } else {
            QCOMPARE(result, -1);
            QCOMPARE(storedtables::importedContent(), before);
        }

        QCOMPARE(importCard(intact), imported ? 0 : 5);
        QCOMPARE(storedtables::importedContent(), clean);
    }

    // The same card with its night files packed (as a compressed backup holds them) cannot be
    // compared file by file with what was read: its nights are kept, nothing is read again.
    void packedCopyOfTheSameCardAddsNothing()
    {
        resmedcard::Card plain = cardOf(QDate(2025, 3, 1), 3);
        QCOMPARE(importCard(plain), 3);
        const QStringList before = storedtables::importedContent();
        resmedcard::Card packed = plain;
        packed.datalogGzip = true;

        LogCapture log;
        QCOMPARE(importCard(packed), 0);
        QVERIFY(log.texts(QtDebugMsg).filter(QStringLiteral("Purging and re-importing")).isEmpty());
        QCOMPARE(storedtables::importedContent(), before);
    }

    // A copy of the card that lacks the files of its last ten nights stores those nights from
    // STR.edf alone; the whole card afterwards gives every night its waveforms, as one import
    // of the whole card does.
    void partialCopyThenWholeCard()
    {
        const resmedcard::Card whole = cardOf(QDate(2025, 3, 1), 12);
        resmedcard::Card partial = whole;
        for (int i = 2; i < 12; ++i)
            partial.nights[i].datalog = false;
        const QStringList clean = importedInTurn({whole});

        restart();
        QCOMPARE(importCard(partial), 12);
        QCOMPARE(f().scalar("SELECT COUNT(*) FROM sessions WHERE summary_only = 1"), 10);

        QCOMPARE(importCard(whole), 10);
        QCOMPARE(f().scalar("SELECT COUNT(*) FROM sessions WHERE summary_only = 1"), 0);
        for (const resmedcard::Night &night : whole.nights) {
            const qint64 start = night.start.toMSecsSinceEpoch();
            const QString covering = "SELECT session_id FROM sessions WHERE start_time <= ? AND end_time > ?";
            const qint64 id = f().db().scalar(covering, {start, start}).toLongLong();
            QVERIFY2(id > 0, qPrintable(night.stamp()));
            QCOMPARE(flowOf(id), resmedcard::brpSamples(night));
        }
        QCOMPARE(overlappingSessions(), 0);
        QCOMPARE(storedtables::importedContent(), clean);
    }

    // The card read while the device still recorded its last night (that night's files shorter,
    // same start and first samples), then whole, three times: the whole night takes the short
    // one's place, nothing is skipped, and each run leaves what one import of the whole card does.
    void partThenWholeNight_data()
    {
        QTest::addColumn<bool>("inStr");
        QTest::newRow("STR.edf holds the night so far") << true;
        QTest::newRow("STR.edf holds no record of the night yet") << false;
    }
    void partThenWholeNight()
    {
        QFETCH(bool, inStr);
        const resmedcard::Card whole = cardOf(QDate(2025, 3, 1), 3);
        resmedcard::Card part = whole;
        part.nights.last().minutes = 20;
        part.nights.last().inStr = inStr;
        const QStringList clean = importedInTurn({whole});

        restart();
        QCOMPARE(importCard(part), 3);
        QVERIFY(f().skippedRecordings().isEmpty());
        QVERIFY(storedtables::importedContent() != clean);
        QVERIFY(writeCard(whole));
        for (int run = 1; run <= 3; ++run) {
            QVERIFY2(f().import(card()) >= 0, qPrintable(QStringLiteral("run %1").arg(run)));
            QVERIFY2(f().skippedRecordings().isEmpty(), qPrintable(f().skippedRecordings()));
            QCOMPARE(overlappingSessions(), 0);
            QCOMPARE(storedtables::importedContent(), clean);
        }
    }

    // A copy of the card made during its last night (that night's files shorter, STR.edf holding
    // the night so far or ending the day before) and the whole card, in either order, the second
    // imported three times: every run succeeds and says nothing, and each leaves what one import
    // of the whole card does; so does Data > Rebuild then, with no night kept for what the backup
    // holds. The backup holds the whole card's files throughout. A copy found to hold no more than
    // the stored night is not read again by the runs after. Two copies each cut in another session
    // of a night leave both sessions whole.
    void shorterCopyAndWholeCard_data()
    {
        // "built", "built without STR record", "recorded", "recorded, flow cut", "built, each cut in one"
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("wholeFirst");
        // The zone of the first import and that of the later ones (empty: the test's own).
        QTest::addColumn<QByteArray>("firstZone");
        QTest::addColumn<QByteArray>("laterZone");
        for (const auto &[firstZone, laterZone] : laterZones()) {
            const QByteArray where = zonesName(firstZone, laterZone);
            for (const bool wholeFirst : {true, false}) {
                const char *order = wholeFirst ? "whole first" : "copy first";
                QTest::addRow("built card, %s, %s", order, where.constData())
                    << "built" << wholeFirst << firstZone << laterZone;
                QTest::addRow("built card, STR.edf ending the day before, %s, %s", order, where.constData())
                    << "built without STR record" << wholeFirst << firstZone << laterZone;
                QTest::addRow("recorded card, %s, %s", order, where.constData())
                    << "recorded" << wholeFirst << firstZone << laterZone;
                // A copy interrupted while it wrote the flow file: the rest of the night is whole.
                QTest::addRow("recorded card, its flow file cut short, %s, %s", order, where.constData())
                    << "recorded, flow cut" << wholeFirst << firstZone << laterZone;
                // The last night's first session cut in one card, its second in the other: neither is
                // the whole card, each holds one session longer.
                QTest::addRow("built card, two sessions, each card cut in one, %s, %s", order, where.constData())
                    << "built, each cut in one" << wholeFirst << firstZone << laterZone;
            }
        }
    }
    void shorterCopyAndWholeCard()
    {
        QFETCH(QString, kind);
        QFETCH(bool, wholeFirst);
        QFETCH(QByteArray, firstZone);
        std::optional<TestZone> zone;
        enterZone(zone, firstZone);
        QTemporaryDir folders;
        const QString wholeCard = folders.filePath(QStringLiteral("whole"));
        const QString copy = folders.filePath(QStringLiteral("copy"));
        // What the runs must leave: the whole card's import, or that of a card neither run reads.
        QString cleanCard = wholeCard;
        QString serial = kSerial;
        if (kind.startsWith(QLatin1String("recorded"))) {
            const bool flowOnly = kind == QLatin1String("recorded, flow cut");
            const QString root = testfiles::realDataDir() + QStringLiteral("/resmed-airsense10-card");
            if (!QFile::exists(root + QStringLiteral("/STR.edf")))
                QSKIP("the recorded ResMed card is not there");
            serial = QStringLiteral("22201577318");
            QVERIFY(copyTree(root, wholeCard) && copyTree(root, copy));
            // The night's recording cut to its first 40 %, and STR.edf without the night's record;
            // or its flow file alone cut short, the rest as the whole card holds it.
            const QStringList cutFiles = flowOnly ? QStringList{QStringLiteral("*_BRP.edf")}
                                                  : QStringList{QStringLiteral("*_BRP.edf"), QStringLiteral("*_PLD.edf"),
                                                                QStringLiteral("*_SAD.edf")};
            QDirIterator night(copy + QStringLiteral("/DATALOG"), cutFiles, QDir::Files, QDirIterator::Subdirectories);
            int cut = 0;
            while (night.hasNext()) {
                const QString path = night.next();
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QByteArray bytes = file.readAll();
                file.close();
                const qint64 records = bytes.mid(236, 8).trimmed().toLongLong();
                // Interrupted, the copy ends inside a record while its header still counts them all.
                const QByteArray copied = flowOnly ? bytes.left(bytes.size() * 92 / 100) : firstRecords(bytes, records * 2 / 5);
                QVERIFY(ReimportCase::rewrite(path, copied) && ++cut);
            }
            QCOMPARE(cut, int(cutFiles.size()));
            if (!flowOnly) {
                QFile str(copy + QStringLiteral("/STR.edf"));
                QVERIFY(str.open(QIODevice::ReadOnly));
                const QByteArray strBytes = str.readAll();
                str.close();
                const qint64 days = strBytes.mid(236, 8).trimmed().toLongLong();
                QVERIFY(ReimportCase::rewrite(str.fileName(), firstRecords(strBytes, days - 1)));
            }
        } else if (kind == QLatin1String("built, each cut in one")) {
            // Without STR records of the night every card gives the same STR.edf.
            resmedcard::Card both = cardOf(QDate(2025, 3, 1), 3);
            both.addNight(at(QDate(2025, 3, 3), QTime(23, 50)), 40);
            both.nights[2].inStr = both.nights[3].inStr = false;
            resmedcard::Card firstCut = both;
            firstCut.nights[2].minutes = 20;
            resmedcard::Card secondCut = both;
            secondCut.nights[3].minutes = 15;
            cleanCard = folders.filePath(QStringLiteral("both"));
            QVERIFY(resmedcard::write(cleanCard, both) && resmedcard::write(wholeCard, secondCut)
                    && resmedcard::write(copy, firstCut));
        } else {
            const resmedcard::Card whole = cardOf(QDate(2025, 3, 1), 3);
            resmedcard::Card part = whole;
            part.nights.last().minutes = 20;
            part.nights.last().inStr = kind == QLatin1String("built");
            QVERIFY(resmedcard::write(wholeCard, whole) && resmedcard::write(copy, part));
        }
        // A night of two sessions, each cut in one card, is read again by every run: each card
        // holds one of them longer than the other card does.
        firstThenLaterLeaveTheWholeCard(cleanCard, wholeFirst ? wholeCard : copy, wholeFirst ? copy : wholeCard, serial,
                                        zone, cleanCard == wholeCard);
    }

    // Two copies of the card, each cut on another night: one made during the last night (its
    // files and STR.edf's record of it not yet written), one whose files of the night before were
    // cut short as they were copied. Either imported, then the other three times: every run keeps
    // the night it holds only part of as stored and reads the other on, says nothing, and leaves
    // what one import of the whole card does; the backup holds the whole card's files throughout,
    // and Data > Rebuild gives the same.
    void shorterCopyBesideLongerNight_data()
    {
        QTest::addColumn<bool>("lastCutFirst");
        QTest::addColumn<bool>("packed");
        QTest::addColumn<QByteArray>("firstZone");
        QTest::addColumn<QByteArray>("laterZone");
        const QList<QPair<QByteArray, QByteArray>> zones = {{QByteArray(), QByteArray()},
                                                            {"Europe/Berlin", "Australia/Sydney"},
                                                            {"Australia/Sydney", "Europe/Berlin"},
                                                            {"Europe/London", "Europe/Berlin"}};
        for (const auto &[firstZone, laterZone] : zones) {
            const QByteArray where = zonesName(firstZone, laterZone);
            for (const bool lastCutFirst : {true, false}) {
                const char *first = lastCutFirst ? "the copy made during the last night" : "the cut copy";
                QTest::addRow("%s first, %s", first, where.constData())
                    << lastCutFirst << false << firstZone << laterZone;
                // The backup's copies packed: what they hold is compared, not their bytes.
                if (firstZone.isEmpty())
                    QTest::addRow("%s first, packed backup", first) << lastCutFirst << true << firstZone << laterZone;
            }
        }
    }
    void shorterCopyBesideLongerNight()
    {
        QFETCH(bool, lastCutFirst);
        QFETCH(bool, packed);
        QFETCH(QByteArray, firstZone);
        m_packedBackup = packed;
        restart();
        std::optional<TestZone> zone;
        enterZone(zone, firstZone);
        const resmedcard::Card whole = cardOf(QDate(2025, 3, 1), 3);
        QTemporaryDir folders;
        const QString wholeCard = folders.filePath(QStringLiteral("whole"));
        const QString lastCut = folders.filePath(QStringLiteral("during the last night"));
        const QString middleCut = folders.filePath(QStringLiteral("middle night cut"));
        QVERIFY(resmedcard::write(wholeCard, whole) && resmedcard::write(lastCut, whole)
                && resmedcard::write(middleCut, whole));
        // A night's recording cut to its first 40 %.
        const auto cutNight = [&whole](const QString &root, int night) {
            for (const QByteArray kind : {"BRP", "PLD", "SAD"}) {
                const QString path = resmedcard::datalogPath(root, whole, whole.nights.at(night), kind);
                const QByteArray bytes = testfiles::readFile(path);
                const qint64 records = bytes.mid(236, 8).trimmed().toLongLong();
                if (!ReimportCase::rewrite(path, firstRecords(bytes, records * 2 / 5)))
                    return false;
            }
            return true;
        };
        QVERIFY(cutNight(lastCut, 2) && cutNight(middleCut, 1));
        // STR.edf of the copy made during the last night ends the day before (nor has the day after).
        const QString str = lastCut + QStringLiteral("/STR.edf");
        const QByteArray strBytes = testfiles::readFile(str);
        const qint64 days = strBytes.mid(236, 8).trimmed().toLongLong();
        QVERIFY(ReimportCase::rewrite(str, firstRecords(strBytes, days - 1 - whole.strExtraDays)));

        firstThenLaterLeaveTheWholeCard(wholeCard, lastCutFirst ? lastCut : middleCut,
                                        lastCutFirst ? middleCut : lastCut, kSerial, zone);
    }

    // A night stored without notes of what it was read from (an earlier build's package), or with
    // notes of its files alone, then a copy of the card made during its last night: read again
    // before its stored sessions go, every recording stays whole, in one zone and across zones.
    void unnotedNightThenShorterCopy_data()
    {
        QTest::addColumn<QString>("dropped"); // the notes taken away: "all", "sessions"
        QTest::addColumn<QByteArray>("firstZone");
        QTest::addColumn<QByteArray>("laterZone");
        for (const auto &[firstZone, laterZone] : laterZones()) {
            const QByteArray where = zonesName(firstZone, laterZone);
            QTest::addRow("no notes, %s", where.constData()) << "all" << firstZone << laterZone;
            QTest::addRow("notes of the nights' files alone, %s", where.constData())
                << "sessions" << firstZone << laterZone;
        }
    }
    void unnotedNightThenShorterCopy()
    {
        QFETCH(QString, dropped);
        QFETCH(QByteArray, firstZone);
        QFETCH(QByteArray, laterZone);
        std::optional<TestZone> zone;
        enterZone(zone, firstZone);
        const resmedcard::Card whole = cardOf(QDate(2025, 3, 1), 3);
        resmedcard::Card copy = whole;
        copy.nights.last().minutes = 20;
        QCOMPARE(importCard(whole), 3);
        const QStringList recorded = storedfigures::recordings();
        // Unit notes are named by a session's id, a night's by its date.
        QVERIFY(f().db().exec(dropped == QLatin1String("all") ? "DELETE FROM imported_files"
                                                              : "DELETE FROM imported_files WHERE night NOT LIKE '%-%'"));
        if (!findLoader(QStringLiteral("ResMed")))
            registerLoader(new ResmedLoader);
        QVERIFY(f().reopen());
        if (!laterZone.isEmpty())
            zone.emplace(laterZone);

        QVERIFY(importCard(copy) >= 0);
        QVERIFY2(f().skippedRecordings().isEmpty(), qPrintable(f().skippedRecordings()));
        QCOMPARE(overlappingSessions(), 0);
        const QString difference = storedfigures::difference(storedfigures::recordings(), recorded);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // A recording of the card under an id the machine holds another recording under (a package
    // whose sessions' ids were exchanged): each of three runs, the program started anew before
    // each, says it and skips it, keeps the held one as it was and stores nothing twice. Nothing of
    // it is noted as read, so no run takes its night for one already read.
    void otherRecordingUnderHeldId_data()
    {
        QTest::addColumn<bool>("datalog");
        QTest::addColumn<bool>("beside");
        QTest::newRow("a recording alone on its night") << true << false;
        QTest::newRow("a recording beside one stored of its night") << true << true;
        QTest::newRow("a period of STR.edf alone") << false << false;
    }
    void otherRecordingUnderHeldId()
    {
        QFETCH(bool, datalog);
        QFETCH(bool, beside);
        const QDate night(2025, 3, 2);
        resmedcard::Card c = cardOf(QDate(2025, 3, 1), 3);
        c.nights[1].datalog = datalog;
        if (beside)
            c.addNight(at(night, QTime(23, 50)), 40);
        // The id a clean import stores the night's last recording under.
        const int sessions = int(c.nights.size());
        QCOMPARE(importCard(c), sessions);
        const QString ofTheNight = QStringLiteral("SELECT MAX(session_id) FROM sessions WHERE start_time >= %1 AND "
                                                  "start_time < %2")
                                       .arg(at(night, QTime(12, 0)).toMSecsSinceEpoch())
                                       .arg(at(night.addDays(1), QTime(12, 0)).toMSecsSinceEpoch());
        const QString id = f().db().scalar(ofTheNight).toString();
        QVERIFY(!id.isEmpty());

        // An earlier recording, stored under that id with the notes of what it was read from.
        restart();
        QCOMPARE(importCard(cardOf(QDate(2025, 2, 20), 1)), 1);
        const QString earlier = f().db().scalar("SELECT session_id FROM sessions").toString();
        QVERIFY(f().db().exec("UPDATE sessions SET session_id = ?", {id}));
        QVERIFY(f().db().exec("UPDATE imported_files SET night = ? WHERE night = ?", {id, earlier}));
        // Opening a profile compares the stored machine's data version with its loader's.
        if (!findLoader(QStringLiteral("ResMed")))
            registerLoader(new ResmedLoader);
        QVERIFY(f().reopen());
        const QString heldSql = QStringLiteral("SELECT session_id, start_time, end_time FROM sessions WHERE session_id = ")
            + id;
        const QStringList held = storedtables::rows(heldSql);
        const QStringList heldNotes = storedtables::rows(
            "SELECT file_name, size, content_hash FROM imported_files WHERE night = '" + id + "' ORDER BY file_name");
        QCOMPARE(held.size(), 1);

        QVERIFY(writeCard(c));
        // Compared as the program started anew reads them: what a reading held in memory is stored
        // as a little otherwise than what the database gives back.
        QStringList first;
        for (int run = 1; run <= 3; ++run) {
            const QString named = QStringLiteral("run %1").arg(run);
            QVERIFY2(f().import(card()) >= 0, qPrintable(named));
            QVERIFY2(f().skippedRecordings().contains(id), qPrintable(named + ": " + f().skippedRecordings()));
            QCOMPARE(f().scalar("SELECT COUNT(*) FROM sessions"), sessions);
            QCOMPARE(storedtables::rows(heldSql), held);
            QCOMPARE(storedtables::rows("SELECT file_name, size, content_hash FROM imported_files WHERE night = '" + id
                                        + "' ORDER BY file_name"),
                     heldNotes);
            QCOMPARE(overlappingSessions(), 0);
            QVERIFY(f().reopen());
            if (first.isEmpty())
                first = storedtables::importedContent();
            else
                QCOMPARE(storedtables::importedContent(), first);
        }
    }

    // The card imported, then a card whose last night's first recording is another from the same
    // second (a device set back, another machine's card under its serial): as long, or longer; the
    // night alone, or with a second recording that stays as it was. Every run says the other and
    // keeps the stored recording as it was; in another zone too.
    void otherRecordingOnAChangedNight_data()
    {
        QTest::addColumn<int>("moreMinutes");
        QTest::addColumn<bool>("beside");
        QTest::addColumn<QByteArray>("firstZone");
        QTest::addColumn<QByteArray>("laterZone");
        for (const auto &[firstZone, laterZone] : laterZones()) {
            const QByteArray where = zonesName(firstZone, laterZone);
            QTest::addRow("as long, %s", where.constData()) << 0 << false << firstZone << laterZone;
            QTest::addRow("longer, %s", where.constData()) << 20 << false << firstZone << laterZone;
            QTest::addRow("as long, a second recording that night, %s", where.constData())
                << 0 << true << firstZone << laterZone;
        }
    }
    void otherRecordingOnAChangedNight()
    {
        QFETCH(int, moreMinutes);
        QFETCH(bool, beside);
        QFETCH(QByteArray, firstZone);
        QFETCH(QByteArray, laterZone);
        std::optional<TestZone> zone;
        enterZone(zone, firstZone);
        resmedcard::Card whole = cardOf(QDate(2025, 3, 1), 3);
        if (beside)
            whole.addNight(at(QDate(2025, 3, 3), QTime(23, 50)), 40);
        QCOMPARE(importCard(whole), int(whole.nights.size()));
        // The stored sessions and what each holds (an import updates the machine's row); read in
        // another zone, what was recorded, whenever it lies.
        const auto stored = [](bool times) {
            const QString samples = times ? QStringLiteral("s.session_id, l.channel_id, l.first_time, l.last_time, ")
                                          : QStringLiteral("l.channel_id, ");
            return QMap<QString, QStringList>{
                {QStringLiteral("sessions"),
                 times ? storedtables::rows(QStringLiteral("SELECT session_id, start_time, end_time, summary_only "
                                                           "FROM sessions ORDER BY session_id"))
                       : storedfigures::recordings()},
                {QStringLiteral("samples"),
                 storedtables::rows(QStringLiteral("SELECT ") + samples
                                    + QStringLiteral("l.count, d.checksum, hex(d.data_blob) FROM event_lists l JOIN "
                                                     "sessions s ON s.id = l.session_id JOIN event_data d ON "
                                                     "d.eventlist_id = l.id ORDER BY 1, 2, 3, 4"))}};
        };
        const bool times = laterZone.isEmpty();
        const QMap<QString, QStringList> before = stored(times);
        resmedcard::Card other = whole;
        other.nights[2].wavePhase = 55;
        other.nights[2].minutes += moreMinutes;
        QVERIFY(writeCard(other));
        if (!laterZone.isEmpty())
            zone.emplace(laterZone);
        for (int run = 1; run <= 3; ++run) {
            const QString named = QStringLiteral("run %1").arg(run);
            QVERIFY2(f().import(card()) >= 0, qPrintable(named));
            QVERIFY2(!f().skippedRecordings().isEmpty(), qPrintable(named + QStringLiteral(" said nothing")));
            QCOMPARE(overlappingSessions(), 0);
            const QString difference = storedtables::difference(before, stored(times));
            QVERIFY2(difference.isEmpty(), qPrintable(named + QStringLiteral(": ") + difference));
        }
    }

    // A day stored from STR.edf alone, three periods, whose recordings later come for two of
    // them: those two get their signals, the third keeps its summary, and the day's hours stay
    // what they were; as an import of that card alone gives it. A second import changes nothing.
    void summaryDayThenRecordingsOfSomePeriods()
    {
        const QDate day(2025, 3, 1);
        resmedcard::Card recorded;
        for (const QTime &start : {QTime(20, 0), QTime(22, 0), QTime(23, 30)})
            recorded.addNight(at(day, start), 60);
        recorded.addNight(at(day.addDays(1).addDays(1), QTime(1, 0)), 60).datalog = false;
        recorded.nights[2].datalog = false;
        resmedcard::Card summaries = recorded;
        for (resmedcard::Night &night : summaries.nights)
            night.datalog = false;
        const QStringList clean = importedInTurn({recorded});

        restart();
        QCOMPARE(importCard(summaries), 4);
        const QString dayHours = QStringLiteral("SELECT total_hours FROM daily_summaries WHERE date = '2025-03-01'");
        const QString hours = f().db().scalar(dayHours).toString();
        QCOMPARE(hours.toDouble(), 3.0);
        QCOMPARE(f().scalar("SELECT COUNT(*) FROM sessions WHERE summary_only = 1"), 4);

        QCOMPARE(importCard(recorded), 3);
        const QString ofTheDay = QStringLiteral(" AND start_time >= %1 AND start_time < %2")
                                     .arg(at(day, QTime(12, 0)).toMSecsSinceEpoch())
                                     .arg(at(day.addDays(1), QTime(12, 0)).toMSecsSinceEpoch());
        QCOMPARE(f().scalar("SELECT COUNT(*) FROM sessions WHERE summary_only = 0" + ofTheDay), 2);
        QCOMPARE(f().scalar("SELECT COUNT(*) FROM sessions WHERE summary_only = 1" + ofTheDay), 1);
        for (int i = 0; i < 3; ++i) {
            const resmedcard::Night &night = recorded.nights.at(i);
            const qint64 id = night.start.toSecsSinceEpoch();
            QCOMPARE(f().scalar(QStringLiteral("SELECT summary_only FROM sessions WHERE session_id = %1").arg(id)),
                     night.datalog ? 0 : 1);
            QCOMPARE(flowOf(id), night.datalog ? resmedcard::brpSamples(night) : 0);
        }
        QCOMPARE(f().db().scalar(dayHours).toString(), hours);
        QCOMPARE(overlappingSessions(), 0);
        QCOMPARE(storedtables::importedContent(), clean);

        importAgainChangesNothing(clean);
    }

    // Only the days that get sessions are calculated again: a re-import of the unchanged card
    // rewrites no daily summary row (a rewrite gives the row a new id), a card with one more
    // night adds that night's day and leaves the others' rows alone.
    void reimportRecalculatesOnlyNewDays()
    {
        const QString daysQuery = QStringLiteral("SELECT date || '|' || id FROM daily_summaries ORDER BY date");
        QCOMPARE(importCard(cardOf(QDate(2025, 3, 1), 3)), 3);
        const QStringList first = storedtables::rows(daysQuery);
        QCOMPARE(first.size(), 3);

        QCOMPARE(f().import(card()), 0);
        QCOMPARE(storedtables::rows(daysQuery), first);

        QCOMPARE(importCard(cardOf(QDate(2025, 3, 1), 4)), 1);
        const QStringList after = storedtables::rows(daysQuery);
        QCOMPARE(after.size(), 4);
        QCOMPARE(after.mid(0, 3), first);
        QVERIFY2(after.last().startsWith("2025-03-04|"), qPrintable(after.last()));
    }

    // A night folder that cannot be read is named in a warning (an unreadable file already
    // is); the night keeps what STR.edf gives of it.
    void unreadableNightFolderIsNamed()
    {
        const resmedcard::Card c = cardOf(QDate(2025, 3, 1), 3);
        QVERIFY(writeCard(c));
        const QString folder = card() + "/DATALOG/20250302";
        QVERIFY(testfiles::makeUnlistableFolder(folder));

        LogCapture log;
        QCOMPARE(f().import(card()), 3);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString warning =
            warningWith(log, {"ResmedLoader::scanDatalogFiles:", folder, "cannot be read and has been ignored"});
        QVERIFY2(!warning.isEmpty(), qPrintable(log.problems().join('\n')));
        QCOMPARE(f().scalar("SELECT COUNT(*) FROM sessions WHERE summary_only = 1"), 1);
        QCOMPARE(flowOf(f().db().scalar("SELECT session_id FROM sessions WHERE summary_only = 1").toLongLong()), 0);
    }

    // When the machine's backup folder cannot be made the import goes on from the card, and a
    // warning says that no backup was made.
    void missingBackupIsSaid()
    {
        const resmedcard::Card c = cardOf(QDate(2025, 3, 1), 2);
        QVERIFY(writeCard(c));
        // A file where the machine's folder must be: no folder can be made there, even by root.
        const QString machineFolder = f().filing().profileFolder() + "ResMed_" + kSerial;
        QVERIFY(QDir().mkpath(f().filing().profileFolder()));
        QVERIFY(testfiles::writeFile(machineFolder, "not a folder"));

        LogCapture log;
        QCOMPARE(f().import(card()), 2);
        const QString warning = warningWith(log, {"ResmedLoader::Open:", "backup", "was not made", machineFolder});
        QVERIFY2(!warning.isEmpty(), qPrintable(log.problems().join('\n')));
        QCOMPARE(flowOf(f().db().scalar("SELECT MIN(session_id) FROM sessions").toLongLong()),
                 resmedcard::brpSamples(c.nights.first()));
    }

    // Nights an import passes over by rule (older than the machine's last day, or already
    // stored) are not imported; when the card holds data of them that the database lacks, one
    // warning says how many and which days. A stored night whose files changed is no longer
    // passed over: it is read again.
    void passedOverNightsWithMissingData_data()
    {
        QTest::addColumn<QString>("story");
        QTest::addColumn<int>("older");          // nights passed over as older than the first day
        // Nights passed over as already stored: the machine's last day is read again, from its
        // backup's STR.edf when the card does not hold it.
        QTest::addColumn<int>("stored");
        QTest::addColumn<QStringList>("days");   // named by the warning; empty: no warning
        QTest::addColumn<QString>("reread");     // the night read again, or none
        QTest::newRow("older card after a newer one")
            << "older" << 4 << 1 << QStringList{"2025-03-01", "2025-03-02", "2025-03-03", "2025-03-04"} << "";
        QTest::newRow("night stored without its PLD file, now older")
            << "pldOlder" << 0 << 1 << QStringList{} << "2025-03-01";
        QTest::newRow("night stored without its PLD file, now complete")
            << "pldStored" << 1 << 0 << QStringList{} << "2025-03-02";
        QTest::newRow("the same card again") << "same" << 1 << 1 << QStringList{} << "";
        // Files without records hold nothing the database could lack, after the last night or on
        // a day passed over as older.
        QTest::newRow("the same card again, its last night's recordings never filled")
            << "unfilled" << 1 << 0 << QStringList{} << "";
        QTest::newRow("the same card again, an older day's recording never filled")
            << "unfilledOlder" << 1 << 0 << QStringList{} << "";
    }

    void passedOverNightsWithMissingData()
    {
        QFETCH(QString, story);
        QFETCH(int, older);
        QFETCH(int, stored);
        QFETCH(QStringList, days);
        QFETCH(QString, reread);
        resmedcard::Card first;
        resmedcard::Card second;
        if (story == "older") {
            first = cardOf(QDate(2025, 3, 10), 3);
            second = cardOf(QDate(2025, 3, 1), 4);
            // Only the last two of the older card's nights have their files.
            second.nights[0].datalog = second.nights[1].datalog = false;
        } else {
            second = cardOf(QDate(2025, 3, 1), story == "pldOlder" ? 3 : 2);
            if (story.startsWith("unfilled")) {
                // A recording begun (after the last night, or in the afternoon before it) and
                // stopped before its first record.
                resmedcard::Night &begun = second.addNight(
                    story == "unfilled" ? at(QDate(2025, 3, 3), QTime(22, 40)) : at(QDate(2025, 3, 1), QTime(14, 10)), 2);
                begun.unfilled = true;
                begun.eve = begun.csl = begun.inStr = false;
            }
            first = second;
            if (story == "pldOlder")
                first.nights.removeLast();
            if (story != "same")
                first.nights[story == "pldOlder" ? 0 : 1].pld = false;
        }
        QVERIFY(importCard(first) > 0);
        const int before = f().scalar("SELECT COUNT(*) FROM sessions");

        LogCapture log;
        QVERIFY(importCard(second) >= 0);
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("ResmedSkippedNights::report: passed over %1 nights older than "
                                                      "the first day to import and %2 nights already stored")
                                           .arg(older)
                                           .arg(stored)),
                 1);
        const QString warning = warningWith(log, {"ResmedSkippedNights::report:", "the database lacks"});
        if (days.isEmpty()) {
            QVERIFY2(warning.isEmpty(), qPrintable(warning));
        } else {
            QVERIFY2(warning.contains(QStringLiteral("for %1 nights").arg(days.size())),
                     qPrintable(log.problems().join('\n')));
            QVERIFY2(warning.endsWith(days.join(", ")), qPrintable(warning));
        }
        // The rule stays: nothing of those nights was imported.
        QCOMPARE(f().scalar("SELECT COUNT(*) FROM sessions"), before + (story == "pldOlder" ? 1 : 0));
        for (const QString &day : std::as_const(days))
            QCOMPARE(nightSamples(QDate::fromString(day, Qt::ISODate), kPressure), 0);
        if (!reread.isEmpty())
            QVERIFY(nightSamples(QDate::fromString(reread, Qt::ISODate), kPressure) > 0);
    }

    void sameCardAtAnotherOffset_data()
    {
        QTest::addColumn<int>("storedAt");
        QTest::addColumn<int>("readAt");
        QTest::newRow("stored in summer, read in winter") << 7200 << 3600;
        QTest::newRow("stored in winter, read in summer") << 3600 << 7200;
    }

    // The same card imported again by a run at another UTC offset (an earlier build started in
    // the other season) gives the same files ids and times an hour off: it adds nothing and says
    // of no night that the database lacks it. Nights near noon, recorded and of STR.edf alone
    // (the last, read again), lie on another day on the other clock.
    void sameCardAtAnotherOffset()
    {
        QFETCH(int, storedAt);
        QFETCH(int, readAt);
        const QTimeZone zone = EDFInfo::timeZone;
        EDFInfo::timeZone = QTimeZone(storedAt);
        resmedcard::Card c = cardOf(QDate(2025, 3, 1), 3);
        // An hour off, 13:10 on the device's clock lies either side of noon UTC.
        for (const QTime &time : {QTime(11, 30), QTime(12, 30), QTime(13, 30)})
            c.addNight(at(QDate(2025, 3, 5), time), 20);
        for (const QDate &day : {QDate(2025, 3, 6), QDate(2025, 3, 7)}) {
            c.addNight(at(day, QTime(11, 40)), 30).datalog = false;
            c.addNight(at(day, QTime(13, 10)), 30).datalog = false;
        }
        const bool imported = importCard(c) > 0;
        EDFInfo::timeZone = zone;
        QVERIFY(imported);
        const QString sessionsSql = QStringLiteral("SELECT COUNT(*), SUM(summary_only) FROM sessions");
        const QStringList stored = storedtables::rows(sessionsSql);

        LogCapture log;
        EDFInfo::timeZone = QTimeZone(readAt);
        const int result = f().import(card());
        EDFInfo::timeZone = zone;
        QVERIFY(result >= 0);
        QCOMPARE(storedtables::rows(sessionsSql), stored);
        QCOMPARE(overlappingSessions(), 0);
        const QString warning = warningWith(log, {"ResmedSkippedNights::report:", "the database lacks"});
        QVERIFY2(warning.isEmpty(), qPrintable(warning));
    }
};

QUILM_TEST_GUILESS_MAIN(TestResmedReimport)
#include "tst_resmedReimport.moc"
