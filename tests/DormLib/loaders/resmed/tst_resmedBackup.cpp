#include "DormLib/common/backupBatch.h"
#include "DormLib/common/gzip.h"
#include "DormLib/import/edfInfo.h"
#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/resmed/resmedCard.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kSerial = QStringLiteral("23192876543");

using Tree = QMap<QString, QByteArray>;

// Every file below root by relative path, hidden ones included, with its bytes.
Tree readTree(const QString &root)
{
    Tree tree;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        tree.insert(QDir(root).relativeFilePath(path), testfiles::readFile(path));
    }
    return tree;
}

// Staged copies left anywhere below root.
QStringList temporaries(const QString &root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().startsWith(BackupBatch::temporaryPrefix()))
            found << it.filePath();
    }
    return found;
}

QByteArray unpacked(const QString &name, const QByteArray &bytes)
{
    return name.endsWith(QLatin1String(".gz")) ? gUncompress(bytes) : bytes;
}

// The backup an import of the card makes: each card file's backup path (DATALOG files in their
// year folder, in the form compress asks) with the card file's unpacked bytes.
Tree expectedBackup(const QString &card, bool compress)
{
    Tree expected;
    const Tree files = readTree(card);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QString name = it.key();
        if (name.endsWith(QLatin1String(".gz")))
            name.chop(3);
        if (name.startsWith(QLatin1String("DATALOG/")))
            name = QStringLiteral("DATALOG/") + name.mid(8, 4) + QLatin1Char('/') + name.section(QLatin1Char('/'), -1);
        if (compress && (name.startsWith(QLatin1String("DATALOG/")) || name == QLatin1String("STR.edf")))
            name += QStringLiteral(".gz");
        expected.insert(name, unpacked(it.key(), it.value()));
    }
    return expected;
}

Tree unpackedTree(const Tree &tree)
{
    Tree out;
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        out.insert(it.key(), unpacked(it.key(), it.value()));
    return out;
}

QDateTime at(int day, int hour)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, 0), EDFInfo::timeZone);
}

// Plants a folder where one staged copy is to go once the copies are staged and before the
// batch commits, so that this copy cannot be put in place.
class ObstructingLoader : public ResmedLoader
{
public:
    QString obstruct;

    void queueDayTask(ResMedDay *day, QDate date, Machine *machine) override
    {
        if (!obstruct.isEmpty() && !QFileInfo::exists(obstruct))
            QDir().mkpath(obstruct + QStringLiteral("/in the way"));
        ResmedLoader::queueDayTask(day, date, machine);
    }
};

// Asks for an abort once the day abortAt is queued, as a user cancelling mid-import: on the
// first day the queueing stops, on the last the tasks are dropped unrun.
class AbortingLoader : public ResmedLoader
{
public:
    QDate abortAt;

    void queueDayTask(ResMedDay *day, QDate date, Machine *machine) override
    {
        ResmedLoader::queueDayTask(day, date, machine);
        if (date == abortAt)
            abortImport();
    }
};

} // namespace

class TestResmedBackup : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LoaderImportFixture> m_import;
    std::unique_ptr<QTemporaryDir> m_card;

    QString card() const { return m_card->path(); }
    QString backup() const { return m_import->machine(kSerial)->getBackupPath(); }

    void openProfile(bool backupOn, bool compress)
    {
        m_import = std::make_unique<LoaderImportFixture>();
        QVERIFY(m_import->open(std::make_unique<ResmedLoader>()));
        m_import->profile()->session->setBackupCardData(backupOn);
        m_import->profile()->session->setCompressBackupData(compress);
    }

    // The night and the unpacked name of every file the imports noted.
    static QStringList notedFiles()
    {
        return storedtables::rows(QStringLiteral(
            "SELECT night, CASE WHEN file_name LIKE '%.gz' THEN substr(file_name, 1, length(file_name) - 3) "
            "ELSE file_name END AS name FROM imported_files ORDER BY night, name"));
    }

    static QStringList withoutNotedFiles(QStringList tables)
    {
        tables.removeIf([](const QString &line) { return line.startsWith(QLatin1String("imported_files:")); });
        return tables;
    }

    static resmedcard::Card twoNights(bool gzip)
    {
        resmedcard::Card c;
        c.datalogGzip = gzip;
        c.strGzip = false;
        c.addNight(at(1, 22), 90);
        c.addNight(at(2, 23), 60);
        return c;
    }

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        ResmedLoader().registerChannels();
    }
    void cleanupTestCase() { StoredProfile::finishProcess(); }

    void init() { m_card = std::make_unique<QTemporaryDir>(); }

    void cleanup()
    {
        m_import.reset();
        m_card.reset();
    }

    // After an import every card file has its copy in the backup, byte for byte in the form
    // asked for, and nothing else is there.
    void backupEqualsCard_data()
    {
        QTest::addColumn<bool>("cardGzip");
        QTest::addColumn<bool>("compress");
        QTest::addColumn<bool>("checksum"); // the card has an Identification.crc
        QTest::newRow("plain card, plain backup") << false << false << true;
        QTest::newRow("plain card, compressed backup") << false << true << true;
        QTest::newRow("gzip card, plain backup") << true << false << true;
        QTest::newRow("gzip card, compressed backup") << true << true << true;
        QTest::newRow("card without identification checksum") << false << false << false;
    }

    void backupEqualsCard()
    {
        QFETCH(bool, cardGzip);
        QFETCH(bool, compress);
        QFETCH(bool, checksum);
        QVERIFY(resmedcard::write(card(), twoNights(cardGzip)));
        if (!checksum)
            QVERIFY(QFile::remove(card() + "/Identification.crc"));

        openProfile(true, compress);
        LogCapture log;
        QCOMPARE(m_import->import(card()), 2);
        QCOMPARE(m_import->scalar(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE summary_only = 0")), 2);
        const Tree stored = readTree(backup());
        QCOMPARE(unpackedTree(stored), expectedBackup(card(), compress));
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            if (it.key().startsWith(QLatin1String("DATALOG/")))
                QCOMPARE(it.key().endsWith(QLatin1String(".gz")), compress);
        }
        QVERIFY(log.problems().isEmpty());
    }

    // A copy that cannot be staged, or staged but not put in place, leaves what was in its place;
    // the other copies go in, the import is kept and reads the card, no temporary file is left,
    // and a warning names the backup folder.
    void failedCopyKeepsOlderBackup_data()
    {
        QTest::addColumn<bool>("atCommit");
        QTest::addColumn<bool>("compress");
        QTest::addColumn<QString>("warning");
        QTest::newRow("staging") << false << false
                                 << "ResmedLoader::Open: The card backup was not made in %1 for 1 files - the "
                                    "import reads the card itself";
        QTest::newRow("staging, compressed") << false << true
                                             << "ResmedLoader::Open: The card backup was not made in %1 for 1 "
                                                "files - the import reads the card itself";
        QTest::newRow("commit") << true << false
                                << "ResmedLoader::Open: The card backup could not be completed in %1 for 1 "
                                   "files - their older copies are kept";
        QTest::newRow("commit, compressed") << true << true
                                            << "ResmedLoader::Open: The card backup could not be completed in "
                                               "%1 for 1 files - their older copies are kept";
    }

    void failedCopyKeepsOlderBackup()
    {
        QFETCH(bool, atCommit);
        QFETCH(bool, compress);
        QFETCH(QString, warning);
        resmedcard::Card c = twoNights(false);
        QVERIFY(resmedcard::write(card(), c));
        openProfile(true, compress);
        QCOMPARE(m_import->import(card()), 2);
        const Tree before = readTree(backup());

        // A third night; its BRP copy is blocked by a folder of that name.
        const resmedcard::Night third = c.addNight(at(3, 22), 120);
        QVERIFY(resmedcard::write(card(), c));
        const QString blocked = backup() + "DATALOG/2025/" + third.stamp() + "_BRP.edf" + (compress ? ".gz" : "");
        auto loader = std::make_unique<ObstructingLoader>();
        if (atCommit)
            loader->obstruct = blocked;
        else
            QVERIFY(QDir().mkpath(blocked + "/in the way"));
        m_import->setLoader(std::move(loader));

        LogCapture log;
        QVERIFY(m_import->import(card()) >= 1);
        QCOMPARE(log.count(QtWarningMsg, warning.arg(m_import->machine(kSerial)->getBackupPath())), 1);
        QVERIFY(QFileInfo(blocked).isDir());
        QVERIFY(temporaries(backup()).isEmpty());
        // Every other copy is in place, the older ones replaced by whole copies.
        Tree expected = expectedBackup(card(), compress);
        QCOMPARE(expected.remove(QDir(backup()).relativeFilePath(blocked)), 1);
        // The first import's STR.edf copy, filed by its first day.
        const QString oldStr = compress ? QStringLiteral("STR.edf.gz") : QStringLiteral("STR.edf");
        expected.insert("STR_Backup/STR-20250301." + oldStr.section('.', 1), unpacked(oldStr, before.value(oldStr)));
        QCOMPARE(unpackedTree(readTree(backup())), expected);
        // The night is stored with its waveform though its copy is missing.
        QCOMPARE(m_import->scalar(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE summary_only = 0")), 3);
    }

    // An older STR backup with a two-digit year that is longer than what this import files for
    // its first day is not renamed onto the name a staged copy takes: both stay.
    void shortStrBackupIsNotReplaced()
    {
        resmedcard::Card c = twoNights(false);
        QVERIFY(resmedcard::write(card(), c));
        openProfile(true, false);
        QCOMPARE(m_import->import(card()), 2);

        resmedcard::Card longer = c;
        longer.strExtraDays = 20;
        QTemporaryDir other;
        QVERIFY(resmedcard::writeStr(other.path(), longer));
        const QByteArray longerStr = testfiles::readFile(other.path() + "/STR.edf");
        QVERIFY(testfiles::writeFile(backup() + "STR_Backup/STR-250301.edf", longerStr));
        const QByteArray firstStr = testfiles::readFile(backup() + "STR.edf");

        c.addNight(at(3, 22), 120);
        QVERIFY(resmedcard::write(card(), c));
        QVERIFY(m_import->import(card()) >= 1);
        QCOMPARE(QDir(backup() + "STR_Backup").entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"STR-20250301.edf", "STR-250301.edf"}));
        QCOMPARE(testfiles::readFile(backup() + "STR_Backup/STR-250301.edf"), longerStr);
        QCOMPARE(testfiles::readFile(backup() + "STR_Backup/STR-20250301.edf"), firstStr);
    }

    // Stored nights whose files the backup lacks (an import that was aborted before their copies
    // were kept, or made with backups off) get their copies at the next import of the card, which
    // finds nothing new; a rebuild then stores what a clean import stores.
    void storedNightsGetTheirCopies_data()
    {
        QTest::addColumn<bool>("compress");
        QTest::newRow("plain backup") << false;
        QTest::newRow("compressed backup") << true;
    }

    void storedNightsGetTheirCopies()
    {
        QFETCH(bool, compress);
        resmedcard::Card c = twoNights(false);
        c.addNight(at(3, 22), 120);
        QVERIFY(resmedcard::write(card(), c));
        openProfile(true, compress);
        QCOMPARE(m_import->import(card()), 3);
        const QStringList clean = storedtables::importedContent();
        const auto datalog = [this]() {
            Tree files = readTree(backup());
            files.removeIf([](const auto &file) { return !file.key().startsWith(QLatin1String("DATALOG/")); });
            return files;
        };
        const Tree full = datalog();
        for (const QString &name : QDir(backup() + "DATALOG/2025").entryList({"20250301_*", "20250302_*"}, QDir::Files))
            QVERIFY(QFile::remove(backup() + "DATALOG/2025/" + name));
        QVERIFY(datalog().size() < full.size());

        QCOMPARE(m_import->import(card()), 0);
        QCOMPARE(datalog(), full);
        QVERIFY(temporaries(backup()).isEmpty());
        const QStringList cleanFiles = notedFiles();
        QVERIFY(!cleanFiles.isEmpty());
        QCOMPARE(m_import->rebuild(kSerial), 3);
        QVERIFY(m_import->keptNights().isEmpty());
        if (!compress) {
            QCOMPARE(storedtables::importedContent(), clean);
            return;
        }
        // A rebuild from packed copies notes the packed files: their sizes, times and hashes are
        // their own, their nights and names those of the card's files.
        QCOMPARE(withoutNotedFiles(storedtables::importedContent()), withoutNotedFiles(clean));
        QCOMPARE(notedFiles(), cleanFiles);
    }

    // A rebuild keeps the sessions whose files the backup lacks, with their recordings, and
    // rebuilds the others from the backup, the period STR.edf alone gives beside them too:
    // together what a clean import stores.
    void rebuildKeepsNightsTheBackupLacks()
    {
        resmedcard::Card c;
        for (int day = 1; day <= 4; ++day)
            c.addNight(at(day, 22), 60);
        // A period without files beside the lacking night's: the summaries STR.edf gives of that
        // day must not take the place of its recordings.
        c.addNight(at(2, 23).addSecs(30 * 60), 20).datalog = false;
        QVERIFY(resmedcard::write(card(), c));
        openProfile(true, false);
        // The period without files keeps its summary beside the recordings.
        QCOMPARE(m_import->import(card()), 5);
        const QStringList clean = storedtables::importedContent();

        for (const QString &name : QDir(backup() + "DATALOG/2025").entryList({"20250302_*"}, QDir::Files))
            QVERIFY(QFile::remove(backup() + "DATALOG/2025/" + name));
        QCOMPARE(m_import->rebuild(kSerial), 4);
        QCOMPARE(m_import->keptNights(), QList<QDate>{QDate(2025, 3, 2)});
        QCOMPARE(storedtables::importedContent(), clean);
        QCOMPARE(m_import->scalar(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE summary_only = 0")), 4);
        QCOMPARE(m_import->machine(kSerial)->m_info.purgedate, QDate());
    }

    // A card whose identification file is damaged, though not so badly that the import stops,
    // leaves the backup's copy (and its checksum) as it was; a first backup takes it, as the only
    // copy there is.
    void damagedIdentificationKeepsTheCopy_data()
    {
        QTest::addColumn<bool>("copied"); // an intact card was backed up before
        QTest::newRow("a copy in the backup") << true;
        QTest::newRow("the first backup") << false;
    }

    void damagedIdentificationKeepsTheCopy()
    {
        QFETCH(bool, copied);
        resmedcard::Card c = twoNights(false);
        QVERIFY(resmedcard::write(card(), c));
        openProfile(true, false);
        const QString tgt = card() + "/Identification.tgt";
        const QByteArray intact = testfiles::readFile(tgt);
        const QByteArray intactCrc = testfiles::readFile(card() + "/Identification.crc");
        if (copied)
            QCOMPARE(m_import->import(card()), 2);

        c.addNight(at(3, 22), 120);
        QVERIFY(resmedcard::write(card(), c));
        QByteArray damaged = intact;
        damaged[damaged.indexOf("#FGT ") + 6] = char(0xc3);
        QVERIFY(testfiles::writeFile(tgt, damaged));
        QVERIFY(testfiles::writeFile(card() + "/Identification.crc", "crc of the card"));
        QCOMPARE(m_import->import(card()), copied ? 1 : 3);
        QCOMPARE(m_import->skippedFiles().size(), 1);
        QCOMPARE(m_import->skippedFiles().first().path, tgt);
        QCOMPARE(testfiles::readFile(backup() + "Identification.tgt"), copied ? intact : damaged);
        QCOMPARE(testfiles::readFile(backup() + "Identification.crc"),
                 copied ? intactCrc : QByteArray("crc of the card"));
        // The rest of the card is backed up as ever.
        QVERIFY(!QDir(backup() + "DATALOG/2025").entryList({"20250303_*"}, QDir::Files).isEmpty());

        // An intact file takes the place of a damaged copy.
        QVERIFY(testfiles::writeFile(tgt, intact));
        QCOMPARE(m_import->import(card()), 0);
        QCOMPARE(testfiles::readFile(backup() + "Identification.tgt"), intact);
    }

    // An aborted import leaves the machine's purge date (a rebuild's, or a purged day's): the
    // nights from there on are not all read again yet. The import that completes it clears it.
    void abortKeepsPurgeDate()
    {
        resmedcard::Card c = twoNights(false);
        QVERIFY(resmedcard::write(card(), c));
        openProfile(true, false);
        QCOMPARE(m_import->import(card()), 2);
        m_import->machine(kSerial)->m_info.purgedate = QDate(2025, 3, 1);

        // Aborted once every day is queued: the tasks are dropped unrun.
        auto loader = std::make_unique<AbortingLoader>();
        loader->abortAt = QDate(2025, 3, 2);
        m_import->setLoader(std::move(loader));
        QCOMPARE(m_import->import(card()), 0);
        QCOMPARE(m_import->machine(kSerial)->m_info.purgedate, QDate(2025, 3, 1));

        m_import->setLoader(std::make_unique<ResmedLoader>());
        QCOMPARE(m_import->import(card()), 0);
        QCOMPARE(m_import->machine(kSerial)->m_info.purgedate, QDate());
    }

    // An import aborted after its copies were staged leaves the backup as it was.
    void abortLeavesBackupAsItWas_data()
    {
        QTest::addColumn<QDate>("abortAt");
        QTest::newRow("while queueing") << QDate(2025, 3, 2);
        QTest::newRow("before the tasks run") << QDate(2025, 3, 3);
    }

    void abortLeavesBackupAsItWas()
    {
        QFETCH(QDate, abortAt);
        resmedcard::Card c = twoNights(false);
        QVERIFY(resmedcard::write(card(), c));
        openProfile(true, true);
        QCOMPARE(m_import->import(card()), 2);
        const Tree before = readTree(backup());

        c.addNight(at(3, 22), 120);
        QVERIFY(resmedcard::write(card(), c));
        auto loader = std::make_unique<AbortingLoader>();
        loader->abortAt = abortAt;
        m_import->setLoader(std::move(loader));
        QCOMPARE(m_import->import(card()), 0);
        QCOMPARE(readTree(backup()), before);
        QVERIFY(temporaries(backup()).isEmpty());
    }
};

QUILM_TEST_GUILESS_MAIN(TestResmedBackup)
#include "tst_resmedBackup.moc"
