#include "DormLib/common/backupBatch.h"
#include "DormLib/common/gzip.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"

#include "support/filingProfile.h"
#include "support/logCapture.h"
#include "support/sessionData.h"
#include "support/storedProfile.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QtTest>

#include <functional>
#include <memory>

using testfiles::readFile;
using testfiles::writeFile;

namespace {

const QByteArray kContent("EDF file content 0123456789");

bool writeTree(const QString &root, const QStringList &files)
{
    for (const QString &file : files) {
        if (!QDir().mkpath(QFileInfo(root + '/' + file).absolutePath()) || !writeFile(root + '/' + file, kContent))
            return false;
    }
    return true;
}

QStringList relativeTo(const QString &root, const QList<QFileInfo> &files)
{
    QStringList names;
    const QDir dir(root);
    for (const QFileInfo &file : files)
        names.append(dir.relativeFilePath(file.absoluteFilePath()));
    return names;
}

qint64 localMs(const QDate &date, const QTime &time)
{
    return QDateTime(date, time).toMSecsSinceEpoch();
}

} // namespace

class TestResmedDatalog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StoredProfile> m_stored;

    bool openProfile(bool backup, bool compress)
    {
        m_stored = std::make_unique<StoredProfile>();
        if (!m_stored->open())
            return false;
        m_stored->filing().settings().setBackupCardData(backup);
        m_stored->filing().settings().setCompressBackupData(compress);
        return true;
    }

    // Opens a profile with one machine and stores one 30-minute session of it from first (ms),
    // shaped by shape before it is stored.
    bool storeOneSession(ResmedLoader &loader, qint64 first, const std::function<void(Session *)> &shape,
                         Machine *&machine, Session *&session)
    {
        if (!openProfile(true, false))
            return false;
        machine = m_stored->profile()->CreateMachine(MachineInfo(MT_CPAP, 0, QStringLiteral("ResMed"),
                                                                 QStringLiteral("ResMed"), QStringLiteral("AirSense 10"),
                                                                 QString(), QStringLiteral("A1"), QString()));
        session = FilingProfile::session(machine, first, 30);
        addSteadyWaveform(*session, ch::Pressure, first, 30, 80, 60000.0F);
        shape(session);
        loader.queueNewSession(session);
        return loader.finishAddingSessions() && session->databaseId() > 0;
    }

private slots:
    void initTestCase() { StoredProfile::prepareProcess(); }
    void cleanupTestCase() { StoredProfile::finishProcess(); }
    void cleanup()
    {
        m_stored.reset();
        p_profile = nullptr;
    }

    void scanDatalogFiles_data()
    {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("message"); // debug line, empty: none expected
        QTest::newRow("date folder before the first day")
            << QStringList{"20231231/20240102_220000_BRP.edf"} << QStringList{} << QString();
        QTest::newRow("date folders from the first day")
            << QStringList{"20240101/20240101_220000_PLD.edf", "20240102/20240102_220000_BRP.edf",
                           "20240102/20231230_220000_BRP.edf"}
            << QStringList{"20240101/20240101_220000_PLD.edf", "20240102/20240102_220000_BRP.edf"} << QString();
        QTest::newRow("invalid date folder")
            << QStringList{"20241341/20240102_220000_BRP.edf"} << QStringList{} << QString();
        QTest::newRow("year folder read without a date test")
            << QStringList{"2023/20240103_220000_BRP.edf", "2023/20231203_220000_BRP.edf"}
            << QStringList{"2023/20240103_220000_BRP.edf"} << QString();
        QTest::newRow("four letters") << QStringList{"abcd/20240102_220000_BRP.edf"} << QStringList{}
                                      << QStringLiteral("Skipping directory - bad 4-letter name");
        QTest::newRow("seven characters") << QStringList{"2024010/20240102_220000_BRP.edf"} << QStringList{}
                                          << QStringLiteral("Skipping directory - bad name size");
        QTest::newRow("root files first, EDF names only, any case")
            << QStringList{"20240105/20240105_220000_BRP.edf", "20240104_220000_EVE.EDF.GZ",
                           "20240103_220000_BRP.edf", "notes.txt", "20240103_220000_BRP.crc"}
            << QStringList{"20240103_220000_BRP.edf", "20240104_220000_EVE.EDF.GZ",
                           "20240105/20240105_220000_BRP.edf"}
            << QString();
    }

    void scanDatalogFiles()
    {
        QFETCH(QStringList, tree);
        QFETCH(QStringList, expected);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QVERIFY(writeTree(dir.path(), tree));
        ResmedLoader loader;
        LogCapture log;
        const QList<QFileInfo> files = loader.scanDatalogFiles(dir.path() + '/', QDate(2024, 1, 1));
        QCOMPARE(relativeTo(dir.path(), files), expected);
        if (!message.isEmpty())
            QCOMPARE(log.count(QtDebugMsg, message), 1);
    }

    // Days before the first day that are asked for are read, wherever their files lie; other
    // earlier files stay out.
    void scanReadsEarlierDaysAskedFor()
    {
        QTemporaryDir dir;
        QVERIFY(writeTree(dir.path(), {"20231230/20231230_220000_BRP.edf", "20231230/20231231_010000_PLD.edf",
                                       "20231229/20231229_220000_BRP.edf", "20231230_230000_EVE.edf",
                                       "20240102/20240102_220000_BRP.edf"}));
        ResmedLoader loader;
        const QList<QFileInfo> files =
            loader.scanDatalogFiles(dir.path() + '/', QDate(2024, 1, 1), {QDate(2023, 12, 30)});
        QCOMPARE(relativeTo(dir.path(), files),
                 (QStringList{"20231230_230000_EVE.edf", "20231230/20231230_220000_BRP.edf",
                              "20231230/20231231_010000_PLD.edf", "20240102/20240102_220000_BRP.edf"}));
    }

    void scanEmptyOrAborted()
    {
        QTemporaryDir dir;
        ResmedLoader loader;
        QVERIFY(loader.scanDatalogFiles(dir.path() + '/', QDate(2024, 1, 1)).isEmpty());
        QVERIFY(writeTree(dir.path(), {"20240102_220000_BRP.edf"}));
        loader.abortImport();
        QVERIFY(loader.scanDatalogFiles(dir.path() + '/', QDate(2024, 1, 1)).isEmpty());
    }

    // source: name in the card folder; before: files already in the backup; expected: the form
    // filed in the year folder; gone: backup files deleted afterwards.
    void backupFilesIntoYearFolder_data()
    {
        QTest::addColumn<bool>("sourceGz");
        QTest::addColumn<bool>("compress");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("gone");
        const QString n = QStringLiteral("20240301_221530_BRP.edf");
        QTest::newRow("plain kept plain") << false << false
                                          << QStringList{"DATALOG/2024/" + n + ".gz", "DATALOG/" + n, "DATALOG/" + n + ".gz"}
                                          << "DATALOG/2024/" + n
                                          << QStringList{"DATALOG/2024/" + n + ".gz", "DATALOG/" + n, "DATALOG/" + n + ".gz"};
        QTest::newRow("plain compressed") << false << true << QStringList{"DATALOG/2024/" + n, "DATALOG/" + n}
                                          << "DATALOG/2024/" + n + ".gz"
                                          << QStringList{"DATALOG/2024/" + n, "DATALOG/" + n};
        QTest::newRow("gzip kept gzip") << true << true << QStringList{"DATALOG/2024/" + n + ".gz"}
                                        << "DATALOG/2024/" + n + ".gz" << QStringList{};
        QTest::newRow("gzip expanded") << true << false << QStringList{"DATALOG/2024/" + n + ".gz"}
                                       << "DATALOG/2024/" + n << QStringList{"DATALOG/2024/" + n + ".gz"};
    }

    void backupFilesIntoYearFolder()
    {
        QFETCH(bool, sourceGz);
        QFETCH(bool, compress);
        QFETCH(QStringList, before);
        QFETCH(QString, expected);
        QFETCH(QStringList, gone);
        QVERIFY(openProfile(true, compress));
        QTemporaryDir card;
        QTemporaryDir backup;
        const QString source = card.path() + "/DATALOG/20240301/20240301_221530_BRP.edf" + (sourceGz ? ".gz" : "");
        QVERIFY(QDir().mkpath(QFileInfo(source).absolutePath()));
        QVERIFY(writeFile(source, sourceGz ? gCompress(kContent) : kContent));
        for (const QString &file : before) {
            QVERIFY(QDir().mkpath(QFileInfo(backup.path() + '/' + file).absolutePath()));
            QVERIFY(writeFile(backup.path() + '/' + file, "older copy"));
        }

        BackupBatch batch;
        // The import reads the card's file, which holds what the copy will.
        QCOMPARE(ResmedLoader::Backup(source, backup.path() + '/', batch), source);
        // Older copies stay until the batch commits.
        for (const QString &file : before)
            QCOMPARE(readFile(backup.path() + '/' + file), QByteArray("older copy"));
        QVERIFY(batch.commit());
        const QString copy = backup.path() + '/' + expected;
        const QByteArray bytes = readFile(copy);
        QCOMPARE(expected.endsWith(".gz") ? gUncompress(bytes) : bytes, kContent);
        for (const QString &file : gone)
            QVERIFY2(!QFile::exists(backup.path() + '/' + file), qPrintable(file));
        QVERIFY(QFile::exists(source));
        // No temporary file is left beside the copy.
        QCOMPARE(QDir(backup.path() + "/DATALOG/2024").entryList(QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(copy).fileName()});
    }

    // A failed copy keeps the older backup and has the import read the card's own file.
    void backupFailureKeepsOlderCopy_data()
    {
        QTest::addColumn<bool>("compress");
        QTest::addColumn<QByteArray>("source"); // empty: the file is missing
        QTest::newRow("plain copy of a vanished file") << false << QByteArray();
        QTest::newRow("damaged gzip expanded") << false << QByteArray("\x1f\x8b\x08\x00garbage", 12);
    }

    void backupFailureKeepsOlderCopy()
    {
        QFETCH(bool, compress);
        QFETCH(QByteArray, source);
        QVERIFY(openProfile(true, compress));
        QTemporaryDir card;
        QTemporaryDir backup;
        const QString name = QStringLiteral("20240301_221530_BRP.edf");
        const QString file = card.path() + '/' + name + (source.startsWith('\x1f') ? ".gz" : "");
        if (!source.isEmpty())
            QVERIFY(writeFile(file, source));
        const QString older = backup.path() + "/DATALOG/2024/" + name;
        QVERIFY(QDir().mkpath(QFileInfo(older).absolutePath()));
        QVERIFY(writeFile(older, "older copy"));

        LogCapture log;
        BackupBatch batch;
        bool backedUp = true;
        QCOMPARE(ResmedLoader::Backup(file, backup.path() + '/', batch, &backedUp), file);
        QVERIFY(!backedUp);
        QCOMPARE(batch.size(), 0);
        QVERIFY(batch.commit());
        QCOMPARE(readFile(older), QByteArray("older copy"));
        QCOMPARE(QDir(QFileInfo(older).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
        // The copy is named in the log only: a card's import says in one line how many it could not make.
        QCOMPARE(log.texts(QtDebugMsg).filter(QStringLiteral("unable to copy \"%1\"").arg(file)).size(), 1);
        QVERIFY2(log.problems().filter(QStringLiteral("unable to copy")).isEmpty(), qPrintable(log.problems().join('\n')));
    }

    void backupRefusesNameWithoutYear()
    {
        QVERIFY(openProfile(true, false));
        QTemporaryDir card;
        QTemporaryDir backup;
        const QString file = card.path() + "/ab12_221530_BRP.edf";
        QVERIFY(writeFile(file, kContent));
        LogCapture log;
        BackupBatch batch;
        QCOMPARE(ResmedLoader::Backup(file, backup.path() + '/', batch), QString());
        QCOMPARE(batch.size(), 0);
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Invalid EDF filename given to ResMedLoader::Backup() \"%1\"").arg(file)),
                 1);
        QVERIFY(!QDir(backup.path() + "/DATALOG").exists());
    }

    // A file already in its year folder, in either form, is imported where it lies.
    void backupOfFileInPlace_data()
    {
        QTest::addColumn<bool>("gz");
        QTest::addColumn<bool>("compress");
        QTest::newRow("form asked for") << true << true;
        QTest::newRow("other form") << false << true;
    }

    void backupOfFileInPlace()
    {
        QFETCH(bool, gz);
        QFETCH(bool, compress);
        QVERIFY(openProfile(true, compress));
        QTemporaryDir backup;
        const QString file = backup.path() + "/DATALOG/2024/20240301_221530_BRP.edf" + (gz ? ".gz" : "");
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QVERIFY(writeFile(file, kContent));
        BackupBatch batch;
        bool backedUp = false;
        QCOMPARE(ResmedLoader::Backup(file, backup.path() + '/', batch, &backedUp), file);
        QVERIFY(backedUp);
        QCOMPARE(batch.size(), 0);
        QCOMPARE(readFile(file), kContent);
        QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void backupDatalogFiles_data()
    {
        QTest::addColumn<bool>("backupOn");
        QTest::addColumn<bool>("sameFolder");
        QTest::addColumn<bool>("copied");
        QTest::newRow("backup off") << false << false << false;
        QTest::newRow("reading the backup") << true << true << false;
        QTest::newRow("card") << true << false << true;
    }

    void backupDatalogFiles()
    {
        QFETCH(bool, backupOn);
        QFETCH(bool, sameFolder);
        QFETCH(bool, copied);
        QVERIFY(openProfile(backupOn, false));
        QTemporaryDir card;
        QTemporaryDir backup;
        const QString datalog = sameFolder ? backup.path() + "/DATALOG/" : card.path() + "/DATALOG/";
        // The second name has no year: it is left out of the import when backed up.
        QVERIFY(writeTree(datalog, {"20240301/20240301_221530_BRP.edf", "20240301/x0240301_221530_BRP.edf"}));
        const QList<QFileInfo> files{QFileInfo(datalog + "20240301/20240301_221530_BRP.edf"),
                                     QFileInfo(datalog + "20240301/x0240301_221530_BRP.edf")};
        ResmedLoader loader;
        BackupBatch batch;
        int notCopied = 0;
        const QList<QFileInfo> result = loader.backupDatalogFiles(files, datalog, backup.path() + '/', batch, &notCopied);
        QCOMPARE(notCopied, 0);
        if (!copied) {
            QCOMPARE(result, files);
            QCOMPARE(batch.size(), 0);
            QVERIFY(!QDir(backup.path() + "/DATALOG/2024").exists());
            return;
        }
        QCOMPARE(result, QList<QFileInfo>{files.first()});
        QCOMPARE(batch.size(), 1);
        const QString copy = backup.path() + "/DATALOG/2024/20240301_221530_BRP.edf";
        QVERIFY(!QFileInfo::exists(copy));
        QVERIFY(batch.commit());
        QCOMPARE(readFile(copy), kContent);

        loader.abortImport();
        QVERIFY(loader.backupDatalogFiles(files, datalog, backup.path() + '/', batch).isEmpty());
    }

    void groupFilesIntoDays_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("expected"); // "yyyy-MM-dd key path" per filed entry
        QTest::newRow("noon split")
            << QStringList{"/c/20240301_013000_BRP.edf", "/c/20240301_120000_BRP.edf", "/c/20240301_115959_PLD.edf"}
            << QStringList{"2024-02-29 20240301_013000_BRP.edf /c/20240301_013000_BRP.edf",
                           "2024-02-29 20240301_115959_PLD.edf /c/20240301_115959_PLD.edf",
                           "2024-03-01 20240301_120000_BRP.edf /c/20240301_120000_BRP.edf"};
        QTest::newRow("first of a name wins, gzip named without .gz")
            << QStringList{"/a/20240301_220000_BRP.edf.gz", "/b/20240301_220000_BRP.edf", "/b/20240301_220000_EVE.EDF.GZ"}
            << QStringList{"2024-03-01 20240301_220000_BRP.edf /a/20240301_220000_BRP.edf.gz",
                           "2024-03-01 20240301_220000_EVE.EDF /b/20240301_220000_EVE.EDF.GZ"};
        QTest::newRow("other names left out")
            << QStringList{"/c/20240301_220000_BRP.crc", "/c/20240301_220000.edf", "/c/STR.edf.gz.bak"} << QStringList{};
    }

    void groupFilesIntoDays()
    {
        QFETCH(QStringList, paths);
        QFETCH(QStringList, expected);
        ResmedLoader loader;
        // A day the STR records made keeps its record.
        loader.resdayList.insert(QDate(2024, 3, 1), ResMedDay(QDate(2024, 3, 1)));
        loader.resdayList[QDate(2024, 3, 1)].str.date = QDate(2024, 3, 1);
        QList<QFileInfo> files;
        for (const QString &path : paths)
            files.append(QFileInfo(path));
        loader.groupFilesIntoDays(files);

        QStringList filed;
        for (auto day = loader.resdayList.cbegin(); day != loader.resdayList.cend(); ++day) {
            QCOMPARE(day->date, day.key());
            if (!day->files)
                continue;
            QStringList keys = day->files->keys();
            keys.sort();
            for (const QString &key : keys)
                filed.append(day.key().toString(Qt::ISODate) + ' ' + key + ' ' + day->files->value(key));
        }
        QCOMPARE(filed, expected);
        QCOMPARE(loader.resdayList.value(QDate(2024, 3, 1)).str.date, QDate(2024, 3, 1));
        if (loader.resdayList.contains(QDate(2024, 2, 29)))
            QVERIFY(!loader.resdayList.value(QDate(2024, 2, 29)).str.date.isValid());
    }

    // stored: CPAP sessions already stored on the day; pairs: differing STR mask pairs; keys:
    // distinct session keys of signal files (an EVE and a CSL file of another key come too;
    // -1: those two alone).
    void queueDayTask_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("summaryOnly");
        QTest::addColumn<bool>("noSettings");
        QTest::addColumn<bool>("otherMachine");
        QTest::addColumn<int>("pairs");
        QTest::addColumn<int>("keys");
        QTest::addColumn<bool>("purged");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<bool>("corrupt"); // two more counted pairs: one without mask-on, one ending before it starts
        // The stored sessions stay while the day is read again, each decided against its reading.
        QTest::addColumn<bool>("held");
        QTest::newRow("new day") << 0 << false << false << false << 3 << 2 << false << true << false << false;
        QTest::newRow("day of another machine") << 2 << false << false << true << 3 << 0 << false << true << false << false;
        QTest::newRow("complete by mask pairs") << 3 << false << false << false << 3 << 0 << false << false << false << false;
        // Recordings are never replaced by the summaries of a source without their files.
        QTest::newRow("incomplete by mask pairs, no files")
            << 2 << false << false << false << 3 << 0 << false << false << false << false;
        // Sessions stored without notes of what they were read from are read again, once, from
        // files that cover them, which notes them.
        QTest::newRow("complete by files") << 3 << false << false << false << 0 << 3 << false << true << false << true;
        QTest::newRow("incomplete by files") << 3 << false << false << false << 0 << 4 << false << true << false << true;
        // The task builds sessions where the files are: a period without files never gets one.
        QTest::newRow("complete by files, a mask pair without them")
            << 2 << false << false << false << 3 << 2 << false << true << false << true;
        QTest::newRow("summary-only upgraded") << 2 << true << false << false << 2 << 2 << true << true << false << false;
        // Rebuilt, the periods with recordings get their signals and the others their summaries.
        QTest::newRow("summary-only, files for fewer periods")
            << 2 << true << false << false << 2 << 1 << true << true << false << false;
        QTest::newRow("summary-only without files")
            << 2 << true << false << false << 2 << 0 << false << false << false << false;
        // The task would build nothing in place of the summaries.
        QTest::newRow("summary-only with event files alone")
            << 2 << true << false << false << 2 << -1 << false << false << false << false;
        QTest::newRow("corrupt pairs build no session and are not counted")
            << 2 << false << false << false << 2 << 0 << false << false << true << false;
        // Sessions stored without settings are built again from their files with STR.edf,
        // never beside themselves; without files for all of them they only get the settings.
        QTest::newRow("without settings, files for every session")
            << 2 << false << true << false << 2 << 2 << false << true << false << true;
        QTest::newRow("without settings, files for fewer sessions")
            << 2 << false << true << false << 2 << 1 << false << false << false << false;
        QTest::newRow("without settings, no files")
            << 2 << false << true << false << 2 << 0 << false << false << false << false;
    }

    void queueDayTask()
    {
        QFETCH(int, stored);
        QFETCH(bool, summaryOnly);
        QFETCH(bool, noSettings);
        QFETCH(bool, otherMachine);
        QFETCH(int, pairs);
        QFETCH(int, keys);
        QFETCH(bool, purged);
        QFETCH(bool, queued);
        QFETCH(bool, corrupt);
        QFETCH(bool, held);
        QVERIFY(openProfile(true, false));
        TestDatabase &db = m_stored->db();
        Profile *profile = m_stored->profile();
        auto info = [](const QString &serial) {
            return MachineInfo(MT_CPAP, 0, QStringLiteral("ResMed"), QStringLiteral("ResMed"),
                               QStringLiteral("AirSense 10"), QString(), serial, QString());
        };
        Machine *machine = profile->CreateMachine(info(QStringLiteral("A1")));
        Machine *owner = otherMachine ? profile->CreateMachine(info(QStringLiteral("B2"))) : machine;
        const QDate date(2024, 3, 1);

        ResmedLoader loader;
        QList<SessionID> ids;
        for (int i = 0; i < stored; ++i) {
            const qint64 first = localMs(date, QTime(20 + i, 0));
            Session *s = FilingProfile::session(owner, first, 30);
            addSteadyWaveform(*s, ch::Pressure, first, 30, 80, 60000.0F);
            s->setSummaryOnly(summaryOnly);
            s->setNoSettings(noSettings);
            loader.queueNewSession(s);
            ids.append(s->session());
        }
        int count = 0;
        QVERIFY(loader.finishAddingSessions(&count));
        QCOMPARE(count, stored);
        const QString rows = QStringLiteral("SELECT COUNT(*) FROM sessions WHERE machine_id = ?");
        QCOMPARE(db.scalar(rows, {owner->m_databaseId}).toInt(), stored);

        ResMedDay resday(date);
        resday.str.date = date;
        resday.str.maskevents = float(2 * pairs);
        for (int i = 0; i < pairs; ++i) {
            resday.str.maskon.append(quint32(localMs(date, QTime(20 + i, 0)) / 1000));
            resday.str.maskoff.append(quint32(localMs(date, QTime(20 + i, 30)) / 1000));
        }
        if (corrupt) {
            resday.str.maskevents += 4;
            resday.str.maskon << 0 << quint32(localMs(date, QTime(23, 30)) / 1000);
            resday.str.maskoff << quint32(localMs(date, QTime(23, 0)) / 1000) << quint32(localMs(date, QTime(23, 20)) / 1000);
        }
        // An equal pair beyond the counted ones changes nothing.
        resday.str.maskon.append(5);
        resday.str.maskoff.append(5);
        if (keys != 0) {
            resday.files = new QHash<QString, QString>();
            for (int i = 0; i < keys; ++i) {
                const QString key = QStringLiteral("20240301_%1").arg(20 + i) + QStringLiteral("0000");
                resday.files->insert(key + "_BRP.edf", "/card/" + key + "_BRP.edf");
                resday.files->insert(key + "_PLD.edf", "/card/" + key + "_PLD.edf");
            }
            resday.files->insert("20240301_235900_EVE.edf", "/card/20240301_235900_EVE.edf");
            resday.files->insert("20240301_235800_CSL.edf", "/card/20240301_235800_CSL.edf");
        }

        LogCapture log;
        loader.queueDayTask(&resday, date, machine);
        QCOMPARE(loader.queuedTaskCount(), queued ? 1 : 0);
        QCOMPARE(log.count(QtDebugMsg, "Purging and re-importing " + date.toString(Qt::TextDate)),
                 purged && !summaryOnly ? 1 : 0);
        QCOMPARE(loader.holdsReadingsOf(date), held);

        QCOMPARE(db.scalar(rows, {owner->m_databaseId}).toInt(), purged ? 0 : stored);
        for (SessionID id : std::as_const(ids))
            QCOMPARE(owner->SessionExists(id) == nullptr, purged);
        Day *day = profile->FindDay(date, MT_CPAP);
        QCOMPARE(day == nullptr, purged || stored == 0);
        if (day)
            QCOMPARE(day->getSessions(MT_CPAP, true).size(), stored);
        if (noSettings && !purged && !held) {
            for (SessionID id : std::as_const(ids))
                QVERIFY(!owner->SessionExists(id)->noSettings());
        }

        QCOMPARE(loader.purgedAny(), purged);

        // The queued task is not run here.
        loader.abortImport();
        loader.runTasks();
        QCOMPARE(loader.queuedTaskCount(), 0);
        loader.finishPurge(true);
        QVERIFY(!loader.purgedAny());
    }

    // Sessions purged for re-import come back, rows and objects, when the import is rolled back;
    // they are gone for good once it is kept. Those of a day read before they go stay throughout.
    void purgeSettledByOutcome_data()
    {
        QTest::addColumn<bool>("summaryOnly");
        QTest::addColumn<bool>("imported");
        QTest::newRow("summary-only day, import failed") << true << false;
        QTest::newRow("incomplete day, import failed") << false << false;
        QTest::newRow("summary-only day, import kept") << true << true;
    }

    void purgeSettledByOutcome()
    {
        QFETCH(bool, summaryOnly);
        QFETCH(bool, imported);
        const QDate date(2024, 3, 1);
        const qint64 first = localMs(date, QTime(22, 0));
        ResmedLoader loader;
        Machine *machine = nullptr;
        Session *old = nullptr;
        QVERIFY(storeOneSession(loader, first, [summaryOnly](Session *s) { s->setSummaryOnly(summaryOnly); }, machine, old));
        TestDatabase &db = m_stored->db();
        Profile *profile = m_stored->profile();
        const qint64 row = old->databaseId();
        QVERIFY(row > 0);

        ResMedDay resday(date);
        resday.str.date = date;
        resday.str.maskevents = 4;
        resday.str.maskon = {quint32(first / 1000), quint32(localMs(date, QTime(23, 0)) / 1000)};
        resday.str.maskoff = {quint32(first / 1000) + 1800, quint32(localMs(date, QTime(23, 30)) / 1000)};
        // Files of both periods: one more recording than stored sessions.
        resday.files = new QHash<QString, QString>();
        resday.files->insert("20240301_220000_BRP.edf", "/card/20240301_220000_BRP.edf");
        resday.files->insert("20240301_230000_BRP.edf", "/card/20240301_230000_BRP.edf");

        DatabaseManager &manager = DatabaseManager::instance();
        QVERIFY(manager.transaction());
        loader.queueDayTask(&resday, date, machine);
        // A day with more recordings than stored sessions is read before any of them goes.
        QCOMPARE(loader.purgedAny(), summaryOnly);
        QCOMPARE(machine->SessionExists(old->session()) == nullptr, summaryOnly);
        QCOMPARE(profile->FindDay(date, MT_CPAP) == nullptr, summaryOnly);
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM sessions").toInt(), summaryOnly ? 0 : 1);
        loader.abortImport();
        loader.runTasks();
        QVERIFY(imported ? manager.commit() : manager.rollback());
        loader.finishPurge(imported);
        QVERIFY(!loader.purgedAny());

        QCOMPARE(db.scalar("SELECT COUNT(*) FROM sessions").toInt(), imported ? 0 : 1);
        if (imported) {
            QCOMPARE(machine->SessionExists(SessionID(first / 1000)), nullptr);
            return;
        }
        QCOMPARE(machine->SessionExists(SessionID(first / 1000)), old);
        QCOMPARE(old->databaseId(), row);
        QCOMPARE(db.scalar("SELECT id FROM sessions").toLongLong(), row);
        Day *day = profile->FindDay(date, MT_CPAP);
        QVERIFY(day);
        QCOMPARE(day->getSessions(MT_CPAP, false), QList<Session *>{old});
        QCOMPARE(day->summaryOnly(machine), summaryOnly);
    }

    // A day stored without settings takes them from STR.edf; when that cannot be stored the
    // import must fail, and a rollback gives the sessions their former settings back.
    void settingsRefreshFailure()
    {
        const QDate date(2024, 3, 1);
        ResmedLoader loader;
        Machine *machine = nullptr;
        Session *s = nullptr;
        QVERIFY(storeOneSession(loader, localMs(date, QTime(22, 0)), [](Session *built) {
            built->setNoSettings(true);
            built->settings().insert(ch::PressureSet, 7.0);
        }, machine, s));
        TestDatabase &db = m_stored->db();
        QVERIFY(!loader.refreshFailed());

        QVERIFY(db.exec("CREATE TRIGGER refuse BEFORE UPDATE ON sessions BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QVERIFY(db.exec("CREATE TRIGGER refuseNew BEFORE INSERT ON sessions BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        ResMedDay resday(date);
        resday.str.date = date;
        resday.str.mode = 0.0F;
        resday.str.set_pressure = 11.0F;
        DatabaseManager &manager = DatabaseManager::instance();
        QVERIFY(manager.transaction());
        LogCapture log;
        loader.queueDayTask(&resday, date, machine);
        QVERIFY(loader.refreshFailed());
        QCOMPARE(log.count(QtWarningMsg, QStringLiteral("ResmedLoader: could not store STR.edf settings for session %1")
                                             .arg(s->session())),
                 1);
        QVERIFY(!loader.purgedAny());
        loader.abortImport();
        loader.runTasks();
        QVERIFY(manager.rollback());
        loader.finishPurge(false);
        QVERIFY(!loader.refreshFailed());
        QVERIFY(s->noSettings());
        QCOMPARE(s->settings().value(ch::PressureSet).toDouble(), 7.0);
    }
};

QUILM_TEST_GUILESS_MAIN(TestResmedDatalog)
#include "tst_resmedDatalog.moc"
