#include "DormLib/common/gzip.h"
#include "DormLib/import/edfInfo.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"

#include "support/filingProfile.h"
#include "support/logCapture.h"
#include "support/recordedRows.h"
#include "support/repositoryFailure.h"
#include "support/resmed/resmedCard.h"
#include "support/sessionData.h"
#include "support/storedProfile.h"
#include "support/resmed/strFileBuilder.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QDirIterator>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace {

bool anyStartsWith(const QStringList &lines, const QString &text)
{
    return std::any_of(lines.begin(), lines.end(), [&text](const QString &line) { return line.startsWith(text); });
}

} // namespace

class TestResmedLoader : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StoredProfile> m_stored;

    void openProfile()
    {
        m_stored = std::make_unique<StoredProfile>();
        QVERIFY(m_stored->open());
        m_stored->profile()->setDatabaseId(m_stored->profileRow());
    }

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        ResmedLoader().registerChannels();
        appSettings->setEnableMultithreading(false);
    }
    void cleanupTestCase() { StoredProfile::finishProcess(); }
    void cleanup() { m_stored.reset(); }

    void datalogFileDay_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QDate>("day");
        QTest::newRow("a second before noon") << "20240301_115959_BRP.edf" << QDate(2024, 2, 29);
        QTest::newRow("noon") << "20240301_120000_BRP.edf" << QDate(2024, 3, 1);
        QTest::newRow("evening, gzip") << "20240301_221530_PLD.edf.gz" << QDate(2024, 3, 1);
        QTest::newRow("after midnight at new year") << "20240101_000001_EVE.edf" << QDate(2023, 12, 31);
        QTest::newRow("no second separator") << "20240301_221530.edf" << QDate();
        QTest::newRow("other name") << "STR.edf" << QDate();
        QTest::newRow("impossible date") << "20240230_221530_BRP.edf" << QDate();
        QTest::newRow("impossible time") << "20240301_251530_BRP.edf" << QDate();
        QTest::newRow("short stamp") << "2024031_22153_BRP.edf" << QDate();
    }

    void datalogFileDay()
    {
        QFETCH(QString, name);
        QTEST(getDatalogFileDay(name), "day");
    }

    void datalogFileCheck_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<QString>("warning");
        const QDate first(2024, 3, 1);
        QTest::newRow("the first day") << "20240301_221530_BRP.edf" << QByteArray("x") << true << "";
        QTest::newRow("before the first day") << "20240301_090000_BRP.edf" << QByteArray("x") << false << "";
        QTest::newRow("empty, before the first day") << "20240229_221530_BRP.edf" << QByteArray() << false << "";
        QTest::newRow("empty") << "20240302_221530_EVE.edf" << QByteArray() << false
                               << "\"20240302_221530_EVE.edf\" is empty and has been ignored";
        QTest::newRow("unrecognised name") << "notes.txt" << QByteArray("x") << false << "";
    }

    void datalogFileCheck()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, warning);
        QTemporaryDir dir;
        const QString path = dir.path() + "/" + name;
        QVERIFY(testfiles::writeFile(path, content));
        LogCapture log;
        QTEST(checkDatalogFile(QFileInfo(path), QDate(2024, 3, 1)), "wanted");
        QCOMPARE(log.problems(), warning.isEmpty() ? QStringList() : QStringList{warning});
    }

    void detect_data()
    {
        QTest::addColumn<QStringList>("entries"); // names ending in "/" are folders
        QTest::addColumn<bool>("detected");
        QTest::newRow("card") << QStringList{"DATALOG/", "STR.edf"} << true;
        // What a compressed backup holds.
        QTest::newRow("compressed STR only") << QStringList{"DATALOG/", "STR.edf.gz"} << true;
        QTest::newRow("no DATALOG") << QStringList{"STR.edf", "Identification.tgt"} << false;
        QTest::newRow("no STR") << QStringList{"DATALOG/"} << false;
    }

    void detect()
    {
        QFETCH(QStringList, entries);
        QTemporaryDir dir;
        for (const QString &entry : entries) {
            if (entry.endsWith('/'))
                QVERIFY(QDir(dir.path()).mkdir(entry.chopped(1)));
            else
                QVERIFY(testfiles::writeFile(dir.path() + "/" + entry, "x"));
        }
        ResmedLoader loader;
        QTEST(loader.Detect(dir.path()), "detected");
        QVERIFY(!loader.Detect(dir.path() + "/missing"));
    }

    // Day tasks hand sessions over from pool threads; nothing is filed or stored until the
    // driver finishes the import on the connection's thread.
    void saveSessionOnlyHandsOver()
    {
        openProfile();
        ResmedLoader loader;
        MachineInfo info = loader.defaultInfo();
        info.serial = QStringLiteral("23192457894");
        Machine *machine = m_stored->profile()->CreateMachine(info);
        QVERIFY(machine->SaveToDatabase());
        loader.newSessionCount = 0;

        const int n = 8;
        std::vector<std::thread> threads;
        for (int i = 0; i < n; ++i) {
            threads.emplace_back([&loader, machine, i] {
                Session *s = FilingProfile::session(machine, T0 + i * 24 * kHour, 30);
                addSteadyWaveform(*s, ch::Pressure, T0 + i * 24 * kHour, 30, 80, 60000.0F);
                loader.saveCallback(&loader, s);
            });
        }
        for (std::thread &t : threads)
            t.join();

        QCOMPARE(loader.newSessionCount, n);
        QCOMPARE(loader.queuedSessionCount(), n);
        QVERIFY(machine->sessionList().isEmpty());
        QCOMPARE(m_stored->db().scalar(QStringLiteral("SELECT COUNT(*) FROM sessions")).toInt(), 0);

        int stored = -1;
        QVERIFY(loader.finishAddingSessions(&stored));
        QCOMPARE(stored, n);
        QCOMPARE(machine->sessionList().size(), n);
        QCOMPARE(m_stored->db().scalar(QStringLiteral("SELECT COUNT(*) FROM sessions")).toInt(), n);
    }

    // Every path form of a card reaches the same card root and DATALOG folder; a card Open
    // cannot import is refused before anything is made for it.
    void openRefuses_data()
    {
        QTest::addColumn<bool>("datalog");
        QTest::addColumn<QByteArray>("identification"); // null: none
        QTest::addColumn<bool>("str");
        QTest::addColumn<QString>("given");             // appended to the card root
        QTest::addColumn<QString>("message");
        const QByteArray noSerial("#PNA AirSense_10_AutoSet\n#PCD 37028\n");
        const QByteArray card("#SRN 23192457894\n#PNA AirSense_10_AutoSet\n");
        const QString serialMissing = "ResmedLoader::Open: ResMed Data card is missing serial number in "
                                      "Indentification.tgt";
        QTest::newRow("root") << true << noSerial << true << "" << serialMissing;
        QTest::newRow("root and /") << true << noSerial << true << "/" << serialMissing;
        QTest::newRow("DATALOG") << true << noSerial << true << "/DATALOG" << serialMissing;
        QTest::newRow("DATALOG and /") << true << noSerial << true << "/DATALOG/" << serialMissing;
        QTest::newRow("DATALOG with \\") << true << noSerial << true << "\\DATALOG\\" << serialMissing;
        QTest::newRow("root and \\") << true << noSerial << true << "\\" << serialMissing;
        QTest::newRow("no DATALOG") << false << card << true << "" << "ResmedLoader::Open: Missing DATALOG in";
        QTest::newRow("given a missing DATALOG") << false << card << true << "/DATALOG"
                                                 << "ResmedLoader::Open: Missing DATALOG in";
        QTest::newRow("no identification") << true << QByteArray() << true << ""
                                           << "ResmedLoader::Open: Failed to parse Identification file";
        QTest::newRow("no STR") << true << card << false << "" << "ResmedLoader::Open: Missing STR.edf file";
    }

    void openRefuses()
    {
        QFETCH(bool, datalog);
        QFETCH(QByteArray, identification);
        QFETCH(bool, str);
        QFETCH(QString, given);
        QFETCH(QString, message);
        openProfile();
        Profile *profile = m_stored->profile();
        profile->session->setBackupCardData(false);

        QTemporaryDir card;
        const QString root = card.path();
        if (datalog)
            QVERIFY(QDir(root).mkpath("DATALOG/20240301"));
        if (!identification.isNull())
            QVERIFY(testfiles::writeFile(root + "/Identification.tgt", identification));
        if (str)
            QVERIFY(testfiles::writeFile(root + "/STR.edf", "x"));

        ResmedLoader loader;
        LogCapture log;
        QCOMPARE(loader.Open(root + given), -1);
        QVERIFY2(anyStartsWith(log.texts(QtDebugMsg), message), qPrintable(log.texts(QtDebugMsg).join('\n')));

        QVERIFY(profile->GetMachines().isEmpty());
        QCOMPARE(m_stored->db().scalar(QStringLiteral("SELECT COUNT(*) FROM machines")).toInt(), 0);
        // The import settings were not reset for a new device either.
        QVERIFY(!profile->session->backupCardData());
        const QStringList made = QDir(m_stored->filing().profileFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QVERIFY2(!anyStartsWith(made, "ResMed"), qPrintable(made.join(' ')));
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(),
                 int(datalog) + int(!identification.isNull()) + int(str));
    }

    // A card with both identification files keeps both in the backup; a current STR backup that
    // cannot be replaced stays, and the summary is read from the card itself.
    void openBackups_data()
    {
        QTest::addColumn<bool>("blockStrBackup");
        QTest::newRow("backups made") << false;
        QTest::newRow("STR backup cannot be replaced") << true;
    }

    void openBackups()
    {
        QFETCH(bool, blockStrBackup);
        openProfile();
        Profile *profile = m_stored->profile();
        QTemporaryDir card;
        resmedcard::Card c;
        c.json = true;
        c.addNight(QDateTime(QDate(2025, 3, 1), QTime(22, 30), EDFInfo::timeZone), 90);
        QVERIFY(resmedcard::write(card.path(), c));
        QVERIFY(testfiles::writeFile(card.path() + "/Identification.tgt", "#SRN " + c.serial.toLatin1() + "\n"));

        ResmedLoader loader;
        if (blockStrBackup) {
            // A first import makes the machine and its backup folder.
            QCOMPARE(loader.Open(card.path()), 1);
            Machine *machine = profile->lookupMachine(c.serial, "ResMed");
            QVERIFY(machine);
            const QString backupStr = machine->getBackupPath() + "STR.edf";
            QVERIFY(QFile::remove(backupStr));
            QVERIFY(QDir().mkpath(backupStr + "/old"));
        }
        profile->session->setBackupCardData(true);
        profile->session->setCompressBackupData(false);
        LogCapture log;
        const int result = loader.Open(card.path());
        Machine *machine = profile->lookupMachine(c.serial, "ResMed");
        QVERIFY(machine);
        const QString backup = machine->getBackupPath();
        QCOMPARE(testfiles::readFile(backup + "Identification.json"),
                 testfiles::readFile(card.path() + "/Identification.json"));
        QCOMPARE(testfiles::readFile(backup + "Identification.tgt"),
                 testfiles::readFile(card.path() + "/Identification.tgt"));
        if (blockStrBackup) {
            QVERIFY(anyStartsWith(log.problems(), "Failed to copy \"" + card.path() + "/STR.edf\""));
            QVERIFY(QFileInfo::exists(backup + "STR.edf/old"));
            QVERIFY(log.texts(QtDebugMsg).contains("ResmedLoader::Open: Adding \"" + card.path()
                                                   + "/STR.edf\" to STRmap as \"" + card.path() + "/STR.edf\""));
        } else {
            QCOMPARE(result, 1);
            QCOMPARE(testfiles::readFile(backup + "STR.edf"), testfiles::readFile(card.path() + "/STR.edf"));
        }
        QVERIFY(result >= 0);
    }

    // A card kept in a folder inside the machine's backup is read as a backup: copying it would
    // put the same card into the backup a second time.
    void cardInsideBackupIsNotCopiedAgain()
    {
        openProfile();
        Profile *profile = m_stored->profile();
        profile->session->setBackupCardData(true);
        resmedcard::Card c;
        c.addNight(QDateTime(QDate(2025, 3, 1), QTime(22, 30), EDFInfo::timeZone), 90);
        QTemporaryDir card;
        QVERIFY(resmedcard::write(card.path(), c));
        ResmedLoader loader;
        QCOMPARE(loader.Open(card.path()), 1);
        Machine *machine = profile->lookupMachine(c.serial, "ResMed");
        QVERIFY(machine);
        const QString backup = machine->getBackupPath();
        const auto backupFiles = [&]() {
            QStringList files;
            QDirIterator it(backup, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files.append(it.next().mid(backup.size()));
            files.sort();
            return files;
        };
        const QStringList before = backupFiles();

        // The same device's card, a later night, kept in a folder of the backup.
        resmedcard::Card later = c;
        later.nights.clear();
        later.addNight(QDateTime(QDate(2025, 3, 5), QTime(22, 30), EDFInfo::timeZone), 90);
        QVERIFY(resmedcard::write(backup + "kept card", later));
        QStringList expected = backupFiles();
        QCOMPARE(loader.Open(backup + "kept card"), 1);
        QCOMPARE(backupFiles(), expected);
        QVERIFY(expected.size() > before.size());
    }

    // A machine row or session that cannot be stored fails the whole import.
    void openReportsUnstoredImport_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("warning");
        QTest::newRow("machine row") << "machines"
                                     << "ResmedLoader::Open: Failed to save machine to database - sessions will not "
                                        "be saved to database";
        QTest::newRow("sessions") << "sessions" << "ResmedLoader::Open: Not every session could be stored;";
    }

    void openReportsUnstoredImport()
    {
        QFETCH(QString, table);
        QFETCH(QString, warning);
        openProfile();
        QTemporaryDir card;
        resmedcard::Card c;
        c.addNight(QDateTime(QDate(2025, 3, 1), QTime(22, 30), EDFInfo::timeZone), 90);
        QVERIFY(resmedcard::write(card.path(), c));
        QVERIFY(repositoryfailure::breakTable(m_stored->db(), table, true));

        ResmedLoader loader;
        LogCapture log;
        QCOMPARE(loader.Open(card.path()), -1);
        QVERIFY2(anyStartsWith(log.problems(), warning), qPrintable(log.problems().join('\n')));
        if (table == "machines")
            QVERIFY(!m_stored->profile()->lookupMachine(c.serial, "ResMed"));
    }

    // The card's own STR file without mask signals stops the import; the machine it created goes.
    void openWithUnreadableStrLeavesNoMachine()
    {
        openProfile();
        QTemporaryDir card;
        resmedcard::Card c;
        c.addNight(QDateTime(QDate(2025, 3, 1), QTime(22, 30), EDFInfo::timeZone), 90);
        QVERIFY(resmedcard::write(card.path(), c));
        const QString str = card.path() + "/STR.edf";
        QVERIFY(edfwriter::write(str, strfile::file(QDate(2025, 3, 1), 2, c.serial,
                                                    {strfile::signal("MaskOn", {60, 60})})));

        ResmedLoader loader;
        LogCapture log;
        QCOMPARE(loader.Open(card.path()), -1);
        // Named as the import read it: the backup copy of the card's file.
        QVERIFY2(anyStartsWith(log.problems(), "Corrupt or untranslated STR.edf file \""),
                 qPrintable(log.problems().join('\n')));
        QVERIFY(!m_stored->profile()->lookupMachine(c.serial, "ResMed"));
        QVERIFY(m_stored->profile()->GetMachines(MT_CPAP).isEmpty());
    }

    void backupCopy_data()
    {
        QTest::addColumn<bool>("source");
        QTest::addColumn<bool>("oldBackup");
        QTest::addColumn<bool>("gzip");
        QTest::addColumn<bool>("copied");
        QTest::newRow("first copy") << true << false << false << true;
        QTest::newRow("replaces the old backup") << true << true << false << true;
        QTest::newRow("gzip replaces the old backup") << true << true << true << true;
        QTest::newRow("missing source keeps the old backup") << false << true << false << false;
        QTest::newRow("missing source, gzip") << false << true << true << false;
    }

    void backupCopy()
    {
        QFETCH(bool, source);
        QFETCH(bool, oldBackup);
        QFETCH(bool, gzip);
        QFETCH(bool, copied);
        QTemporaryDir dir;
        const QString from = dir.path() + "/card/STR.edf";
        const QString to = dir.path() + "/backup/STR.edf" + (gzip ? ".gz" : "");
        const QByteArray fresh = QByteArray(3 * 1024 * 1024 + 17, 'n');
        const QByteArray old("old backup");
        QVERIFY(QDir(dir.path()).mkpath("card"));
        QVERIFY(QDir(dir.path()).mkpath("backup"));
        if (source)
            QVERIFY(testfiles::writeFile(from, fresh));
        if (oldBackup)
            QVERIFY(testfiles::writeFile(to, old));

        QCOMPARE(copyToBackup(from, to, gzip), copied);
        const QByteArray now = testfiles::readFile(to);
        if (copied)
            QCOMPARE(gzip ? gUncompress(now) : now, fresh);
        else
            QCOMPARE(now, old);
        // Nothing is left under a temporary name.
        QCOMPARE(QDir(dir.path() + "/backup").entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void backupCopyIntoMissingFolder()
    {
        QTemporaryDir dir;
        QVERIFY(testfiles::writeFile(dir.path() + "/STR.edf", "x"));
        QVERIFY(!copyToBackup(dir.path() + "/STR.edf", dir.path() + "/none/STR.edf"));
        QVERIFY(!QFileInfo::exists(dir.path() + "/none"));
    }
};

QUILM_TEST_GUILESS_MAIN(TestResmedLoader)
#include "tst_resmedLoader.moc"
