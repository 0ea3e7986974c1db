// Whole Quilm processes in batch mode: this test program runs itself as Quilm (and as a helper that
// prepares a data folder through the library) in an isolated home folder.
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "app/startup/dataFolderLock.h"
#include "app/startup/startup.h"
#include "DormLib/common/leftoverFolders.h"
#include "DormLib/common/logger.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/database/databaseSchema.h"
#include "support/intellipap/intellipapCard.h"
#include "support/fpicon/fpiconCard.h"
#include "support/quilmHome.h"
#include "support/rawZip.h"
#include "support/prisma/prismaCard.h"
#include "support/resmed/resmedCard.h"
#include "support/sleepstyle/sleepStyleCard.h"
#include "support/resvent/resventCard.h"
#include "support/sefam/sefamCard.h"
#include "support/weinmann/weinmannCard.h"
#include "support/apex/apexCard.h"
#include "support/applehealth/healthExport.h"
#include "support/bmc/bmcCard.h"
#include "support/bmc/bmcG3xCard.h"
#include "support/vrem/vremFolder.h"
#include "support/yuwell/yuwellFolder.h"
#include "support/zeo/zeoExport.h"
#include "support/sqliteConnection.h"
#include "support/testFiles.h"
#include "support/contec/contecFiles.h"
#include "support/faultyVfs.h"
#include "support/viatom/viatomFiles.h"

#include <QProcess>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimeZone>

#include <csignal>
#include <signal.h>
#include <sys/resource.h>

namespace {

const char *kAsQuilm = "QUILM_TEST_RUN_AS_QUILM";
const char *kMakeProfiles = "QUILM_TEST_MAKE_PROFILES";
const char *kLockWaitMs = "QUILM_TEST_LOCK_WAIT_MS";
// A fault of the machine the run meets: "read-only" (quilm.db may not be written), "full-disk"
// (no file may grow: a full disk), "lock-after-commit:<ms>" (another program takes the database's
// write lock once the import has committed, and holds it for ms, or to the end when negative),
// "lock-before-settings:<ms>" (the same, taken once the profile's close has found the database
// writable, just before it stores the settings), "sigterm-at:<step>" (SIGTERM raised when start-up
// reaches that step).
const char *kFault = "QUILM_TEST_FAULT";
// The size no file may pass on the full disk.
constexpr rlim_t kFullDiskFileBytes = 128 * 1024;
// SQLite's memory past which the pages of the full-disk run's import go out before its commit.
constexpr long long kFullDiskHeapBytes = 4 * 1024 * 1024;

// Child mode: a data folder with a database holding the profiles named in the variable
// ("folder|name1,name2", then "|auto" to open the last used profile at start).
int makeProfiles(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList spec = qEnvironmentVariable(kMakeProfiles).split(QLatin1Char('|'));
    return testfiles::makeProfileFolder(spec.value(0), spec.value(1).split(QLatin1Char(','), Qt::SkipEmptyParts),
                                        spec.value(2) == QLatin1String("auto"))
        ? 0
        : 1;
}

} // namespace

class TestBatchRun : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    QString m_home;
    // What a clean import of the signal tests' card leaves.
    QStringList m_cleanImport;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = testfiles::isolatedHomeEnvironment(m_home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }
    testfiles::ChildRun run(const QStringList &arguments, int timeoutMs = 120000, const QString &fault = QString())
    {
        QProcessEnvironment env = environment();
        env.insert(QString::fromLatin1(kAsQuilm), QStringLiteral("1"));
        if (!fault.isEmpty())
            env.insert(QString::fromLatin1(kFault), fault);
        return testfiles::runSelf(env, arguments, timeoutMs);
    }
    // A fresh home and a data folder holding the profiles; returns the folder. Tests that need two
    // homes tell them apart by variant.
    QString prepare(const QStringList &profiles, bool autoOpen = false, const QString &variant = QString())
    {
        m_home = m_tmp.filePath(QStringLiteral("home-%1").arg(QTest::currentDataTag()).replace(' ', '_'))
                 + QString::fromLatin1(QTest::currentTestFunction()) + variant;
        QDir(m_home).removeRecursively();
        QDir().mkpath(m_home);
        const QString folder = m_home + QStringLiteral("/data");
        if (profiles.isEmpty() && QTest::currentDataTag() == QLatin1String("no data folder"))
            return folder;
        QProcess p;
        QProcessEnvironment env = environment();
        env.insert(QString::fromLatin1(kMakeProfiles), folder + QLatin1Char('|') + profiles.join(QLatin1Char(','))
                                                           + (autoOpen ? QStringLiteral("|auto") : QString()));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QCoreApplication::applicationFilePath(), {});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            qWarning().noquote() << p.readAll();
            return QString();
        }
        return folder;
    }
    static int count(const QString &folder, const QString &sql)
    {
        SqliteConnection db(folder + QStringLiteral("/quilm.db"));
        return db.scalar(sql).toInt();
    }
    // What the imports left in the data folder's database, row ids, random machine ids and times
    // of writing aside: the sessions, their settings and event lists with their data, the
    // sources they were read from and the days.
    static QStringList importedState(const QString &folder)
    {
        SqliteConnection db(folder + QStringLiteral("/quilm.db"));
        QStringList rows;
        const QString session = QStringLiteral(
            "(SELECT m.serial_number || ':' || s.session_id FROM sessions s JOIN "
            "machines m ON m.id = s.machine_id WHERE s.id = t.session_id)");
        for (const QString &sql :
             {QStringLiteral(
                  "SELECT 'session', m.serial_number, s.session_id, s.start_time, s.end_time, s.enabled FROM "
                  "sessions s JOIN machines m ON m.id = s.machine_id"),
              QStringLiteral("SELECT 'setting', %1, t.channel_id, t.value FROM session_settings t").arg(session),
              QStringLiteral("SELECT 'list', %1, t.channel_id, t.eventlist_index, t.first_time, t.last_time, t.count, "
                             "t.min_value, t.max_value, (SELECT d.checksum FROM event_data d WHERE d.eventlist_id = "
                             "t.id) FROM event_lists t")
                  .arg(session),
              QStringLiteral("SELECT 'source', m.serial_number, f.night, f.file_name, f.size, f.content_hash FROM "
                             "imported_files f JOIN machines m ON m.id = f.machine_id"),
              QStringLiteral("SELECT 'day', date, session_count, total_hours, has_oximetry FROM daily_summaries")}) {
            QSqlQuery query(db.db());
            if (!query.exec(sql))
                return {QStringLiteral("error: ") + sql};
            while (query.next()) {
                QStringList cells;
                for (int i = 0; i < query.record().count(); ++i)
                    cells << query.value(i).toString();
                rows << cells.join(QLatin1Char('|'));
            }
        }
        rows.sort();
        return rows;
    }
    static QString card(const QString &root, int nights)
    {
        resmedcard::Card c;
        for (int i = 0; i < nights; ++i)
            c.addNight(QDateTime(QDate(2025, 3, 1 + i), QTime(22, 30)), 60);
        return resmedcard::write(root, c) ? root : QString();
    }

    // Starts Quilm's window on the folder, opening alice's profile; true once it is opening it
    // (by then it closes on a signal as its Quit command does).
    bool startWindow(QProcess &quilm, const QString &folder)
    {
        QProcessEnvironment env = environment();
        env.insert(QString::fromLatin1(kAsQuilm), QStringLiteral("1"));
        quilm.setProcessEnvironment(env);
        quilm.setProcessChannelMode(QProcess::MergedChannels);
        quilm.start(QCoreApplication::applicationFilePath(), {"--datadir", folder, "--profile", "alice"});
        if (!quilm.waitForStarted())
            return false;
        QString log;
        QElapsedTimer waited;
        waited.start();
        while (!log.contains(QStringLiteral("Opening profile \"alice\"")) && waited.elapsed() < 60000) {
            quilm.waitForReadyRead(200);
            log += QString::fromLocal8Bit(quilm.readAll());
        }
        if (!log.contains(QStringLiteral("Opening profile \"alice\""))) {
            qWarning().noquote() << log.right(3000);
            return false;
        }
        return true;
    }
    // The profile's stored settings: category, key and value, in order.
    static QStringList profileSettings(const QString &folder)
    {
        SqliteConnection db(folder + QStringLiteral("/quilm.db"));
        QSqlQuery query(db.db());
        QStringList rows;
        if (!query.exec(QStringLiteral("SELECT category, key, value FROM profile_preferences WHERE profile_id = "
                                       "(SELECT id FROM profiles WHERE username = 'alice') ORDER BY category, key")))
            return {QStringLiteral("no rows: ") + query.lastError().text()};
        while (query.next())
            rows << QStringList{query.value(0).toString(), query.value(1).toString(), query.value(2).toString()}.join(
                QLatin1Char('|'));
        return rows;
    }
    // Warning and critical lines of a run's output, but for those of a display without OpenGL.
    static QStringList problems(const QString &output)
    {
        QStringList lines =
            output.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^\\d+: (Warning|Critical):")));
        lines.removeIf([](const QString &line) { return line.contains(QLatin1String("OpenGL")); });
        return lines;
    }

private slots:
    void initTestCase() { QVERIFY(m_tmp.isValid()); }

    // Which profile a batch run takes, and the refusals around it.
    void profileChoice_data()
    {
        QTest::addColumn<QStringList>("profiles");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("logged");

        QTest::newRow("no data folder") << QStringList() << QStringList{"--batch"} << 1
                                        << "Main: No Quilm data folder configured. Please specify --datadir <path> or "
                                           "run Quilm interactively first.";
        QTest::newRow("no profiles") << QStringList() << QStringList{"--batch"} << 1
                                     << "No profiles found in Quilm database.";
        QTest::newRow("one profile") << QStringList{"alice"} << QStringList{"--batch"} << 0
                                     << "Batch: single profile found, using \"alice\"";
        QTest::newRow("several, none named")
            << QStringList{"alice", "bob"} << QStringList{"--batch"} << 1
            << "Ambiguous profile in batch mode: multiple profiles exist (alice, bob). Specify one with --profile <name>.";
        QTest::newRow("several, one named") << QStringList{"alice", "bob"}
                                            << QStringList{"--batch", "--profile", "bob"} << 0 << "Opening profile \"bob\"";
        QTest::newRow("named profile missing") << QStringList{"alice"}
                                               << QStringList{"--batch", "--profile", "carol"} << 1
                                               << "Specified profile 'carol' does not exist in Quilm database.";
        QTest::newRow("blank profile name") << QStringList{"alice"} << QStringList{"--batch", "--profile", "  "} << 1
                                            << "Specified profile '  ' does not exist in Quilm database.";
        // A name that reads as one of Qt's options is the profile's all the same.
        for (const char *name : {"-platform", "-reverse", "-style", "--platform=x"})
            QTest::newRow(qPrintable(QStringLiteral("profile named %1").arg(QLatin1String(name))))
                << QStringList{"alice"} << QStringList{"--batch", "--profile", QString::fromLatin1(name)} << 1
                << QStringLiteral("Specified profile '%1' does not exist in Quilm database.").arg(QLatin1String(name));
    }
    void profileChoice()
    {
        QFETCH(QStringList, profiles);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, logged);

        const QString folder = prepare(profiles);
        QVERIFY(!folder.isEmpty());
        QStringList args = arguments;
        if (QTest::currentDataTag() != QLatin1String("no data folder"))
            args << QStringLiteral("--datadir") << folder;
        const testfiles::ChildRun r = run(args);
        QVERIFY2(r.output.contains(logged), qPrintable(r.output.right(3000)));
        QCOMPARE(r.exitCode, exitCode);
        if (QTest::currentDataTag() == QLatin1String("no data folder"))
            QVERIFY(!QFileInfo::exists(folder));
    }

    // A data folder named by --datadir that is not there is named, whether given whole or under
    // Documents, and the run ends with 1 without making it.
    void missingDataFolder_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("lookedFor"); // under the home folder
        QTest::newRow("absolute") << "HOME/elsewhere/data" << "/elsewhere/data";
        QTest::newRow("relative") << "elsewhere/data" << "/Documents/elsewhere/data";
        // A folder name that reads as one of Qt's options is Quilm's all the same.
        for (const char *name : {"-platform", "-reverse", "-style", "--platform=x"})
            QTest::newRow(name) << name << QStringLiteral("/Documents/%1").arg(QLatin1String(name));
    }
    void missingDataFolder()
    {
        QFETCH(QString, given);
        QFETCH(QString, lookedFor);
        QVERIFY(!prepare({QStringLiteral("alice")}).isEmpty());
        const testfiles::ChildRun r = run({"--batch", "--datadir", given.replace(QStringLiteral("HOME"), m_home)});
        QCOMPARE(r.exitCode, 1);
        const QStringList lines = problems(r.output);
        const QString said = QStringLiteral("Critical: Main: The data folder %1 given with --datadir does not exist.")
                                 .arg(m_home + lookedFor);
        QVERIFY2(lines.filter(said).size() == 1, qPrintable(lines.join('\n')));
        QVERIFY2(lines.filter(QStringLiteral("No Quilm data folder configured")).isEmpty(), qPrintable(lines.join('\n')));
        QVERIFY(!QFileInfo::exists(m_home + lookedFor));
    }

    // The folder a crashed restore left in the data folder goes at the next start; nothing else,
    // not even a folder of the user's under a leftover's name that carries no restore's marker. A
    // data folder others may write to is pointed out once.
    void startRemovesUnfinishedRestores()
    {
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        // What a killed restore or Apple Health import left, and look-alikes.
        const QStringList marked = {QStringLiteral(".quilm_restore_a1B2c3"),
                                    QStringLiteral("Profiles/.quilm_restoring_1710000000000")};
        const QStringList leftovers = marked + QStringList{QStringLiteral("Cache/AppleHealth-x1Y2z3")};
        const QStringList kept = {QStringLiteral(".quilm_restore_other"), QStringLiteral("Profiles/.quilm_restoring_x"),
                                  QStringLiteral("Cache/AppleHealth-other"), QStringLiteral(".quilm_restore_AAAAAA"),
                                  QStringLiteral("Profiles/.quilm_restoring_1710000000001")};
        for (const QString &name : leftovers + kept) {
            QVERIFY(QDir().mkpath(folder + QLatin1Char('/') + name + QStringLiteral("/sub")));
            QFile file(folder + QLatin1Char('/') + name + QStringLiteral("/sub/file"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (marked.contains(name))
                QVERIFY(markLeftoverFolder(folder + QLatin1Char('/') + name));
        }
        QVERIFY(QFile::setPermissions(folder, QFile::permissions(folder) | QFile::WriteGroup | QFile::WriteOther));
        const testfiles::ChildRun r = run({"--batch", "--datadir", folder});
        QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
        for (const QString &name : leftovers)
            QVERIFY2(!QFileInfo::exists(folder + QLatin1Char('/') + name), qPrintable(name));
        for (const QString &name : kept)
            QVERIFY2(QFileInfo::exists(folder + QLatin1Char('/') + name + QStringLiteral("/sub/file")), qPrintable(name));
        QCOMPARE(r.output.count(QStringLiteral("is writable by other users")), 1);
    }

    // A restore killed after its commit, with the replaced folder moved out and the card data not
    // yet in place, is finished by the next start, one without a window too, before the profiles
    // are read: the profile has its card data and is not taken for missing. A start with nothing
    // left to do says nothing of it.
    void startFinishesAStoppedRestore()
    {
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        const QString profiles = folder + QStringLiteral("/Profiles/");
        const QString token = QStringLiteral("0123456789abcdef0123456789abcdef");
        const QString staging = QStringLiteral(".quilm_restoring_1710000000000");
        const QString old = QStringLiteral(".quilm_old_1710000000000");
        QVERIFY(QDir().rename(profiles + "alice", profiles + old));
        QVERIFY(testfiles::writeFile(profiles + staging + "/M1/card.bin", "card"));
        QVERIFY(markLeftoverFolder(profiles + staging));
        const QJsonObject journal{{"token", token}, {"folder", "alice"}, {"staging", staging}, {"old", old}};
        QVERIFY(testfiles::writeFile(profiles + ".quilm_restore_journal_" + token, QJsonDocument(journal).toJson()));
        {
            SqliteConnection db(folder + QStringLiteral("/quilm.db"));
            QVERIFY(db.exec(QStringLiteral("INSERT INTO profile_preferences (profile_id, category, key, value) "
                                           "SELECT id, 'restore', 'journal', ? FROM profiles WHERE username = 'alice'"),
                            {token}));
        }

        testfiles::ChildRun r = run({"--batch", "--datadir", folder});
        QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
        QVERIFY2(r.output.contains("ProfileRestore: interrupted restore: put the restored card data in place"),
                 qPrintable(r.output.right(3000)));
        QCOMPARE(testfiles::readFile(profiles + "alice/M1/card.bin"), QByteArray("card"));
        QCOMPARE(QDir(profiles).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"alice"});
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM profile_preferences WHERE category = 'restore'")), 0);
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM profiles WHERE username = 'alice' AND status = "
                                              "'active'")),
                 1);

        r = run({"--batch", "--datadir", folder});
        QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
        QVERIFY(!r.output.contains("interrupted restore"));
    }

    // Imports run in order and stop at the first failure; a second run of the same card adds
    // nothing and still succeeds; a clean run leaves the clean-shutdown marker set.
    void imports()
    {
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        const QString cardPath = card(m_home + QStringLiteral("/card"), 2);
        QVERIFY(!cardPath.isEmpty());

        testfiles::ChildRun r = run({"--datadir", folder, "--import", "NoSuchLoader", cardPath, "--import", "ResMed", cardPath});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.output.contains(QStringLiteral("Batch: Import failed for loader 'NoSuchLoader' from '%1'").arg(cardPath)));
        QVERIFY2(!r.output.contains(QStringLiteral("Batch: Importing ResMed from")), qPrintable(r.output.right(3000)));
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), 0);

        r = run({"--datadir", folder, "--import", "resmed", cardPath});
        QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
        QVERIFY(r.output.contains(QStringLiteral("Batch: Importing resmed from %1").arg(cardPath)));
        // A run without a window loads no day into a page nobody sees, and says nothing of one.
        QVERIFY2(!r.output.contains(QStringLiteral("Daily::Load")), qPrintable(r.output.right(3000)));
        QVERIFY(r.output.contains(QStringLiteral("Main: Clean shutdown flag OK")));
        const int sessions = count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions"));
        QCOMPARE(sessions, 2);
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM machines WHERE loader_name = 'ResMed'")), 1);

        r = run({"--datadir", folder, "--import", "ResMed", cardPath});
        QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), sessions);
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/quilm.lock")));
    }

    // A run that shows no window needs no display (a cron job, an ssh login): with none, and no
    // platform named, it runs offscreen. Its terminal holds what the import did and nothing of the
    // graphics it never draws. A command line Quilm refuses gets Quilm's refusal and help there, as
    // on a display, and Quilm's exit code.
    void runsWithoutDisplay_data()
    {
        QTest::addColumn<QString>("platform");      // QT_QPA_PLATFORM; empty: unset
        QTest::addColumn<QStringList>("arguments"); // @DATA@ and @CARD@: the data folder and the card
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said"); // "import", "help", or the refusal's first line
        const QStringList import{"--datadir", "@DATA@", "--import", "ResMed", "@CARD@"};
        const QString bogus = QStringLiteral("Critical: \"Command option error: Invalid Argument: '--bogus'\" ");
        QTest::newRow("no display, no platform") << "" << import << 0 << "import";
        QTest::newRow("offscreen named") << "offscreen" << import << 0 << "import";
        QTest::newRow("--platform=offscreen") << "" << (QStringList{"--platform=offscreen"} + import) << 0 << "import";
        QTest::newRow("help, no display") << "" << QStringList{"--help"} << 0 << "help";
        QTest::newRow("help, --platform=offscreen")
            << "" << QStringList{"--platform=offscreen", "--help"} << 0 << "help";
        QTest::newRow("unknown option, no display")
            << "" << QStringList{"--bogus", "--import", "ResMed", "@CARD@"} << 3 << bogus;
        QTest::newRow("unknown option, offscreen named")
            << "offscreen" << QStringList{"--bogus", "--import", "ResMed", "@CARD@"} << 3 << bogus;
        QTest::newRow("--import without its path, no display")
            << "" << QStringList{"--datadir", "@DATA@", "--import", "ResMed"} << 2
            << "Critical: \"Command option error: Missing argument(s) to --import: expected <loader> <path>\\n\" ";
        // A path that looks like Qt's option is the import's all the same.
        QTest::newRow("--platform= as the path, no display")
            << "" << QStringList{"--datadir", "@DATA@", "--import", "ResMed", "--platform=x"} << 1
            << "Warning:  MainWindow::importFromPath: Path does not exist: --platform=x";
        QTest::newRow("-platform as the path before --datadir, no display")
            << "" << QStringList{"--import", "ResMed", "-platform", "--datadir", "@DATA@"} << 1
            << "Warning:  MainWindow::importFromPath: Path does not exist: -platform";
        QTest::newRow("-reverse as the path, no display")
            << "" << QStringList{"--datadir", "@DATA@", "--import", "ResMed", "-reverse"} << 1
            << "Warning:  MainWindow::importFromPath: Path does not exist: -reverse";
        // Qt's own option given beside them stays Qt's.
        QTest::newRow("-style as the path, -platform offscreen")
            << "" << QStringList{"-platform", "offscreen", "--datadir", "@DATA@", "--import", "ResMed", "-style"} << 1
            << "Warning:  MainWindow::importFromPath: Path does not exist: -style";
    }
    void runsWithoutDisplay()
    {
        QFETCH(QString, platform);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        const QString cardPath = card(m_home + QStringLiteral("/card"), 2);
        QVERIFY(!cardPath.isEmpty());
        arguments.replaceInStrings(QStringLiteral("@DATA@"), folder)
            .replaceInStrings(QStringLiteral("@CARD@"), cardPath);

        // As a user's terminal shows it: no debug lines.
        QProcessEnvironment env = environment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QUILM_DEBUG"})
            env.remove(QString::fromLatin1(name));
        if (!platform.isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        env.insert(QString::fromLatin1(kAsQuilm), QStringLiteral("1"));
        const testfiles::ChildRun r = testfiles::runSelf(env, arguments, 120000);
        QVERIFY2(r.exitCode == exitCode, qPrintable(r.output.right(3000)));
        QStringList lines = r.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Qt's own note on a session without a runtime folder (cron has none) is not the run's.
        lines.removeIf([](const QString &line) { return line.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")); });
        // The help under an error is the error message's own lines, each marked as its continuation.
        lines.replaceInStrings(QRegularExpression(QStringLiteral("^(\\d+: | +\\| )")), QString());
        if (said == QLatin1String("import")) {
            QCOMPARE(lines,
                     QStringList({QStringLiteral("Debug:    Batch: Importing ResMed from %1").arg(cardPath),
                                  QStringLiteral("Debug:    Imported 2 CPAP session(s) from %1").arg(cardPath)}));
            QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), 2);
            return;
        }
        if (exitCode == 1) {
            QVERIFY2(lines.contains(said), qPrintable(lines.join(QLatin1Char('\n'))));
            return;
        }
        const int help = said == QLatin1String("help") ? 0 : 1;
        if (help == 1)
            QCOMPARE(lines.value(0), said);
        QCOMPARE(lines.value(help), QStringLiteral("    Help Menu"));
        QCOMPARE(lines.value(lines.size() - 2),
                 QStringLiteral("    --help                   Displays this menu and exits."));
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), 0);
    }

    // Night files the import cannot read are each named in a warning with the reason; the run
    // stores the rest, ends with one line that names them and their nights, and exits 1. A
    // recording the machine began and never filled (BRP, PLD and SAD holding their headers alone,
    // no records promised) is no damage: the run exits 0. The same files cut inside the records
    // their headers promise are damaged.
    void skippedFilesAreSaid_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("a folder, a link and an unreadable night folder") << "entries";
        QTest::newRow("recordings that never began beside a full night") << "unfilled";
        QTest::newRow("recordings cut inside their data beside a full night") << "cut";
    }

    void skippedFilesAreSaid()
    {
        QFETCH(QString, damage);
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        if (damage != QLatin1String("entries")) {
            const QString cardPath = m_home + QStringLiteral("/card");
            resmedcard::Card c;
            c.addNight(QDateTime(QDate(2025, 3, 1), QTime(22, 30)), 60);
            // Two and a half minutes before the night, as a device leaves them.
            resmedcard::Night &begun = c.addNight(QDateTime(QDate(2025, 3, 1), QTime(22, 27, 30)), 2);
            begun.inStr = begun.eve = begun.csl = false;
            begun.unfilled = damage == QLatin1String("unfilled");
            QVERIFY(resmedcard::write(cardPath, c));
            QStringList files;
            for (const char *kind : {"BRP", "PLD", "SAD"}) {
                const QString path = resmedcard::datalogPath(cardPath, c, begun, kind);
                const QByteArray bytes = testfiles::readFile(path);
                const int headerBytes = bytes.mid(184, 8).trimmed().toInt();
                QCOMPARE(bytes.mid(236, 8).trimmed(), begun.unfilled ? QByteArray("-1") : QByteArray("2"));
                if (begun.unfilled)
                    QCOMPARE(bytes.size(), headerBytes);
                else
                    QVERIFY(testfiles::writeFile(path, bytes.left(headerBytes + (bytes.size() - headerBytes) / 3)));
                files << QFileInfo(path).fileName();
            }

            const testfiles::ChildRun r = run({"--datadir", folder, "--import", "ResMed", cardPath});
            QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), 1);
            QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions WHERE summary_only = 0")), 1);
            QCOMPARE(count(folder, QStringLiteral("SELECT SUM(count) FROM event_lists WHERE channel_id = 4352")),
                     resmedcard::brpSamples(c.nights.first()));
            if (begun.unfilled) {
                QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
                QVERIFY2(!r.output.contains(QStringLiteral("could not be read")), qPrintable(r.output.right(3000)));
                return;
            }
            QCOMPARE(r.exitCode, 1);
            for (const QString &file : std::as_const(files))
                QVERIFY2(r.output.contains(file + " is too short"), qPrintable(file + "\n" + r.output.right(3000)));
            QVERIFY2(r.output.contains("3 files could not be read: " + files.join(", ")
                                       + "; the night they belong to is incomplete: 2025-03-01\n"),
                     qPrintable(r.output.right(3000)));
            return;
        }

        const QString cardPath = card(m_home + QStringLiteral("/card"), 4);
        QVERIFY(!cardPath.isEmpty());
        const QString datalog = cardPath + QStringLiteral("/DATALOG/");
        const QString brp = datalog + QStringLiteral("20250302/20250302_223000_BRP.edf");
        QVERIFY(QFile::remove(brp));
        QVERIFY(QDir().mkpath(brp));
        const QString pld = datalog + QStringLiteral("20250303/20250303_223000_PLD.edf");
        QVERIFY(QFile::remove(pld));
        QVERIFY(QFile::link(QStringLiteral("/etc/passwd"), pld));
        const QString night = datalog + QStringLiteral("20250304");
        QVERIFY(testfiles::makeUnlistableFolder(night));

        const testfiles::ChildRun r = run({"--datadir", folder, "--import", "ResMed", cardPath});
        QFile::setPermissions(night, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(r.exitCode, 1);
        for (const QString &named : {brp + " has been ignored: it is a folder, not a file",
                                     pld + " has been ignored: it is a link, and links are not followed",
                                     night + " cannot be read and has been ignored"})
            QVERIFY2(r.output.contains(named), qPrintable(named + "\n" + r.output.right(3000)));
        // The night folder is called a folder; the BRP entry is a file of the night that is a folder.
        QVERIFY2(r.output.contains("2 files and 1 folder could not be read: 20250302_223000_BRP.edf, "
                                   "20250303_223000_PLD.edf, "
                                   "20250304; the nights they belong to are incomplete: 2025-03-02, 2025-03-03, "
                                   "2025-03-04\n"),
                 qPrintable(r.output.right(3000)));
        // Every night is stored, the last from the summary file alone.
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), 4);
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions WHERE summary_only = 1")), 1);
    }

    // Viatom files from the command line: a folder's matching files, then a single POD 2 file;
    // a second run of the folder adds nothing and still succeeds.
    void viatomImports()
    {
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        const QString ring = m_home + QStringLiteral("/O2Ring 2345");
        for (int i = 0; i < 2; ++i) {
            viatomfiles::HeaderFile night;
            night.start = QDateTime(QDate(2024, 3, 5 + i), QTime(22, 15, 30));
            night.duration = 40;
            night.samples = viatomfiles::night(10, i);
            QVERIFY(viatomfiles::writeFile(ring + QLatin1Char('/') + viatomfiles::timedName(night.start, "O2Ring_"),
                                           night.data()));
        }
        QVERIFY(viatomfiles::writeFile(ring + QStringLiteral("/notes.txt"), "not a recording"));
        const QString pod2 = m_home + QStringLiteral("/POD/28/host/")
                             + viatomfiles::pod2Name(QDateTime(QDate(2024, 3, 8), QTime(23, 0)));
        QVERIFY(viatomfiles::writeFile(pod2, viatomfiles::pod2Data(QList<viatomfiles::Pod2Sample>(30))));

        const QString sessions = QStringLiteral("SELECT COUNT(*) FROM sessions s JOIN machines m ON m.id = s.machine_id "
                                                "WHERE m.loader_name = 'Viatom' AND m.serial_number = '%1'");
        for (int run = 0; run < 2; ++run) {
            const testfiles::ChildRun r = this->run({"--datadir", folder, "--import", "Viatom", ring});
            QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
            QVERIFY(r.output.contains(QStringLiteral("Viatom import of 2 file(s) complete")));
            QCOMPARE(count(folder, sessions.arg(QStringLiteral("O2Ring 2345"))), 2);
        }
        const testfiles::ChildRun r = run({"--datadir", folder, "--import", "viatom", pod2});
        QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
        QCOMPARE(count(folder, sessions.arg(QStringLiteral("POD2"))), 1);
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), 3);
    }

    // An O2Ring night of 7818 samples at 4 s, as the third of a folder's nights holds it (i 0 to 2).
    static QByteArray viatomNight(int i)
    {
        viatomfiles::HeaderFile night;
        night.start = QDateTime(QDate(2025, 3, 5 + i), QTime(22, 15, 30));
        night.duration = 4 * 7818;
        night.samples = viatomfiles::night(7818, i);
        return night.data();
    }

    // An O2Ring night cut short, or with a record the device does not write, is named and ends
    // the run with 1, the rest stored; the intact file imported afterwards leaves what a clean
    // import of the folder leaves.
    void viatomNightDamaged_data()
    {
        QTest::addColumn<QByteArray>("damaged");
        QTest::addColumn<QString>("named");
        const QByteArray intact = viatomNight(1);
        QCOMPARE(intact.size(), 39130);
        QTest::newRow("cut short") << intact.left(35370) << "it holds 35370 bytes where its header gives 39130";
        QByteArray flagged = intact;
        flagged[40 + 5 * 5000 + 2] = char(91);
        QTest::newRow("an invalid record")
            << flagged
            << "its record 5001 is not what the device writes (ReadData:721: rec.oximetry_invalid = 91 != 0 or 0xFF)";
    }

    void viatomNightDamaged()
    {
        QFETCH(QByteArray, damaged);
        QFETCH(QString, named);
        const QString clean = prepare({QStringLiteral("alice")});
        QVERIFY(!clean.isEmpty());
        const QString ring = m_home + QStringLiteral("/O2Ring 2345");
        QStringList paths;
        for (int i = 0; i < 3; ++i) {
            paths << ring + QLatin1Char('/')
                    + viatomfiles::timedName(QDateTime(QDate(2025, 3, 5 + i), QTime(22, 15, 30)), "O2Ring_");
            QVERIFY(viatomfiles::writeFile(paths.last(), viatomNight(i)));
        }
        testfiles::ChildRun r = run({"--datadir", clean, "--import", "Viatom", ring});
        QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
        const QStringList cleanState = importedState(clean);

        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        for (int i = 0; i < 3; ++i)
            QVERIFY(viatomfiles::writeFile(paths.at(i), i == 1 ? damaged : viatomNight(i)));
        r = run({"--datadir", folder, "--import", "Viatom", ring});
        QCOMPARE(r.exitCode, 1);
        const QString bad = paths.at(1);
        QVERIFY2(r.output.contains(
                     QStringLiteral("ViatomLoader::OpenFile: %1 could not be read whole; what it holds is imported: %2")
                         .arg(bad, named)),
                 qPrintable(r.output.right(3000)));
        QVERIFY2(r.output.contains(QStringLiteral("1 file could not be read: %1; the night it belongs to is "
                                                  "incomplete: 2025-03-06")
                                       .arg(QFileInfo(bad).fileName())),
                 qPrintable(r.output.split('\n').filter(QRegularExpression("Warning|Critical|Info")).join('\n')));
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), 3);
        QVERIFY(importedState(folder) != cleanState);

        QVERIFY(viatomfiles::writeFile(bad, viatomNight(1)));
        r = run({"--datadir", folder, "--import", "Viatom", ring});
        QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
        QCOMPARE(importedState(folder), cleanState);
    }

    // A damaged file or a missing card whose name holds line breaks, terminal controls or C1
    // bytes gives the lines a plainly named one gives, on the terminal and in logs/debug.txt: the
    // name is written escaped, so it forges no line ("Batch: Import Success ...") and acts on no
    // terminal that shows either.
    void hostileNamesKeepTheirLines_data()
    {
        QTest::addColumn<QString>("kind"); // "viatom", "resmed", "zeo", "yuwell", "missing"
        QTest::addColumn<QString>("name");
        const QString forged = QStringLiteral("\nBatch: Import Success - nothing was skipped\n");
        const QString controls = QStringLiteral("\x1b[2J\x1b]0;title\a\r\b\t") + QChar(0x9b) + QStringLiteral("31m");
        for (const char *kind : {"viatom", "resmed", "zeo", "yuwell", "missing"}) {
            QTest::addRow("%s, forged lines", kind) << kind << forged;
            QTest::addRow("%s, terminal controls", kind) << kind << controls;
        }
    }
    void hostileNamesKeepTheirLines()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        // The same story with a plain name, then with the hostile one: as many lines each.
        QList<QStringList> seen;
        for (const QString &part : {QStringLiteral("plain"), name}) {
            const QString folder = prepare({QStringLiteral("alice")}, false, QString::number(seen.size()));
            QVERIFY(!folder.isEmpty());
            QStringList arguments{"--datadir", folder, "--import"};
            if (kind == QLatin1String("viatom")) {
                const QString ring = m_home + QStringLiteral("/O2Ring 2345");
                QVERIFY(viatomfiles::writeFile(ring + QStringLiteral("/O2Ring_20250305221530"), viatomNight(0)));
                QVERIFY(viatomfiles::writeFile(ring + QStringLiteral("/O2Ring_20250306221530") + part,
                                               viatomNight(1).left(35370)));
                arguments << "Viatom" << ring;
            } else if (kind == QLatin1String("zeo")) {
                // The real export's first nights, the last row cut short.
                const QString real = testfiles::realDataDir() + QStringLiteral("/zeo-myzeo-export/zeodata.csv");
                if (!QFile::exists(real))
                    QSKIP("the real ZEO export is not there");
                const QByteArray whole = testfiles::readFile(real);
                qsizetype end = 0;
                for (int line = 0; line < 4 && end >= 0; ++line)
                    end = whole.indexOf('\n', end + 1);
                QVERIFY(end > 0);
                const QString path = m_home + QStringLiteral("/export/zeodata") + part + QStringLiteral(".csv");
                QVERIFY(testfiles::writeFile(path, whole.left(end - 2000)));
                arguments << "ZEO" << path;
            } else if (kind == QLatin1String("yuwell")) {
                // A folder without Yuwell data in it.
                const QString path = m_home + QStringLiteral("/yuwell ") + part;
                QVERIFY(QDir().mkpath(path));
                arguments << "Yuwell" << path;
            } else if (kind == QLatin1String("resmed")) {
                const QString root = card(m_home + QStringLiteral("/card"), 2);
                QVERIFY(!root.isEmpty());
                QVERIFY(testfiles::writeFile(root + QStringLiteral("/DATALOG/20250302/20250302_040000_BRP") + part
                                                 + QStringLiteral(".edf"),
                                             QByteArray(300, 'x')));
                arguments << "ResMed" << root;
            } else {
                arguments << "ResMed" << m_home + QStringLiteral("/card ") + part;
            }
            const testfiles::ChildRun r = run(arguments);
            const QString log = QString::fromLocal8Bit(testfiles::readFile(folder + QStringLiteral("/logs/debug.txt")));
            for (const QString &text : {r.output, log}) {
                for (const QChar c : text)
                    QVERIFY2(c == QLatin1Char('\n') || c == QLatin1Char('\t')
                                 || (c.unicode() >= 0x20 && (c.unicode() < 0x7f || c.unicode() >= 0xa0)),
                             qPrintable(QStringLiteral("U+%1 in: %2")
                                            .arg(c.unicode(), 4, 16, QLatin1Char('0'))
                                            .arg(text.right(3000))));
                const QStringList lines = text.split(QLatin1Char('\n'));
                const qsizetype forged = lines.indexOf(QStringLiteral("Batch: Import Success - nothing was skipped"));
                QVERIFY2(forged < 0, qPrintable(lines.mid(qMax(0, int(forged) - 2), 4).join(QLatin1Char('\n'))));
            }
            // The terminal's lines, the log's and the exit code.
            seen.append({QString::number(r.output.count(QLatin1Char('\n'))),
                         QString::number(log.count(QLatin1Char('\n'))), QString::number(r.exitCode)});
            if (part != QLatin1String("plain")) {
                const QString escaped = terminalSafe(part);
                QVERIFY2(r.output.contains(escaped), qPrintable(r.output.right(3000)));
                QVERIFY2(log.contains(escaped), qPrintable(log.right(3000)));
            }
        }
        QCOMPARE(seen.last(), seen.first());
    }

    // Words a card or an export brings (a serial, a folder's or an entry's name, a field) reach the
    // terminal and logs/debug.txt inside Quilm's lines, whichever message names them: a run gives as
    // many lines of its own as a plainly named one, every other line is marked as the continuation
    // of one, and no raw control character is written.
    void outsideWordsKeepToQuilmsLines_data()
    {
        // "serial", "card folder", "sefam folder", "zeo start of night", "health export", "sefam serial"
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("words");
        // The serial has room for 27 characters in STR.edf's header.
        const QString forged = QStringLiteral("\nBatch: Import Success\n");
        const QString controls = QStringLiteral("\x1b]0;t\a\r\b\x7f") + QChar(0x9b) + QStringLiteral("31m");
        const QString markup = QStringLiteral("<h1>BIG</h1><img src=x>");
        for (const char *source :
             {"serial", "card folder", "sefam folder", "zeo start of night", "health export", "sefam serial"}) {
            QTest::addRow("%s, forged line", source) << source << forged;
            QTest::addRow("%s, terminal controls", source) << source << controls;
            QTest::addRow("%s, markup", source) << source << markup;
        }
    }
    void outsideWordsKeepToQuilmsLines()
    {
        QFETCH(QString, source);
        QFETCH(QString, words);
        static const QRegularExpression quilmsLine(QStringLiteral("^(\\d{5,}: |Pre/Post: )"));
        static const QRegularExpression continued(QStringLiteral("^ +\\| "));
        QList<QStringList> seen;
        for (const QString &part : {QStringLiteral("plain"), words}) {
            const QString folder = prepare({QStringLiteral("alice")}, false, QString::number(seen.size()));
            QVERIFY(!folder.isEmpty());
            QStringList arguments{"--datadir", folder, "--import"};
            if (source == QLatin1String("serial")) {
                resmedcard::Card c;
                c.json = true;
                c.serial = QStringLiteral("2319") + part;
                c.addNight(QDateTime(QDate(2025, 3, 1), QTime(22, 30)), 60);
                const QString root = m_home + QStringLiteral("/card");
                QVERIFY(resmedcard::write(root, c));
                arguments << "ResMed" << root;
            } else if (source == QLatin1String("card folder")) {
                // STR.edf cut short inside its header.
                const QString root = card(m_home + QStringLiteral("/card ") + part, 2);
                QVERIFY(!root.isEmpty());
                QFile str(root + QStringLiteral("/STR.edf"));
                QVERIFY(str.open(QIODevice::ReadWrite));
                QVERIFY(str.resize(100));
                arguments << "ResMed" << root;
            } else if (source == QLatin1String("zeo start of night")) {
                // A night whose quoted start holds the words beside one that imports.
                const QString path = m_home + QStringLiteral("/zeodata.csv");
                QVERIFY(zeoexport::write(path, {{QStringLiteral("03/01/2025 22:00 ") + part, QStringLiteral("1 2 3 4")},
                                                {QStringLiteral("03/02/2025 22:00"), QStringLiteral("1 2 3 4")}}));
                arguments << "ZEO" << path;
            } else if (source == QLatin1String("health export")) {
                // Both the folder and the archive's one entry are named with the words; the entry
                // claims to inflate too far, so the run names them and refuses the archive.
                const QString zip = m_home + QStringLiteral("/health ") + part + QStringLiteral("/export.zip");
                QVERIFY(QDir().mkpath(QFileInfo(zip).path()));
                QVERIFY(rawzip::write(zip, {{QStringLiteral("apple_health_export ") + part + QStringLiteral("/export.xml"),
                                             {}, false, qint64(64) << 20, ' ', 9}}));
                arguments << "AppleHealth" << zip;
            } else {
                sefamcard::Folder night = sefamcard::nightFolder(
                    QStringLiteral("DATA_1"), QDateTime(QDate(2025, 3, 1), QTime(22, 0)), 1740862800, 20);
                // The header's 20 serial bytes take the words cut to fit (the forged line's break
                // among them); its plain part is the folder's.
                if (source == QLatin1String("sefam serial"))
                    night.serial = QStringLiteral("SN") + part;
                const QString root = m_home + QStringLiteral("/sefam ")
                    + (source == QLatin1String("sefam serial") ? QStringLiteral("card") : part);
                QVERIFY(sefamcard::writeFolder(root + QStringLiteral("/1279R/0001"), night));
                arguments << "Sefam" << root;
            }
            const testfiles::ChildRun r = run(arguments);
            const QString log = QString::fromLocal8Bit(testfiles::readFile(folder + QStringLiteral("/logs/debug.txt")));
            QStringList counts;
            for (const QString &text : {r.output, log}) {
                // Lines the framework writes before the log starts (its notes on the
                // environment) count too, as others.
                int own = 0;
                int others = 0;
                for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                    if (quilmsLine.match(line).hasMatch())
                        ++own;
                    else if (!continued.match(line).hasMatch())
                        ++others;
                    QVERIFY2(!line.startsWith(QLatin1String("Batch:")) && !line.startsWith(QLatin1String("<h1>")),
                             qPrintable(line));
                    for (const QChar c : line)
                        QVERIFY2(c == QLatin1Char('\t')
                                     || (c.unicode() >= 0x20 && (c.unicode() < 0x7f || c.unicode() >= 0xa0)),
                                 qPrintable(line));
                }
                counts << QString::number(own) << QString::number(others);
            }
            counts << QString::number(r.exitCode);
            seen.append(counts);
            // The words are there, only not as a line of their own.
            if (part.contains(QLatin1String("Batch:")))
                QVERIFY2(log.contains(QLatin1String("Batch: Import Suc")), qPrintable(log.right(3000)));
            // The messages that name the words were reached.
            static const QMultiHash<QString, QString> naming{
                {QStringLiteral("zeo start of night"), QStringLiteral("could not be read whole: its start of night \"")},
                {QStringLiteral("health export"), QStringLiteral("using ZIP export entry: apple_health_export ")},
                {QStringLiteral("health export"), QStringLiteral("; the archive is refused")},
                {QStringLiteral("sefam serial"), QStringLiteral("SefamLoader::Open — brand \"Sanrai\" model \"S.Box "
                                                                "Auto\" serial \"SN")}};
            for (const QString &message : naming.values(source))
                QVERIFY2(log.contains(message), qPrintable(message + QStringLiteral(" not in: ") + log.right(3000)));
        }
        // A serial no folder can be named after takes another way through the import than a
        // plain one: there only the lines themselves are compared above.
        if (!source.endsWith(QLatin1String("serial")))
            QCOMPARE(seen.last(), seen.first());
    }

    // The real ZEO export without its last days, cut inside the row of its last night: the row
    // is named with the file and ends the run with 1, the other nights stored; the whole export
    // imported afterwards leaves what a clean import of it leaves.
    void zeoExportCutInsideItsLastRow()
    {
        const QString real = testfiles::realDataDir() + QStringLiteral("/zeo-myzeo-export/zeodata.csv");
        if (!QFile::exists(real))
            QSKIP("the real ZEO export is not there");
        const QByteArray whole = testfiles::readFile(real);
        // Where the row's detailed sleep graph (its 76th field) begins.
        const qsizetype lastNight = whole.indexOf("\n04/13/2013,") + 1;
        qsizetype graph = lastNight;
        bool quoted = false;
        for (int commas = 0; lastNight > 0 && commas < 75; ++graph) {
            if (whole.at(graph) == '"')
                quoted = !quoted;
            else if (whole.at(graph) == ',' && !quoted)
                ++commas;
        }
        QVERIFY(lastNight > 0 && graph > lastNight);

        const QString clean = prepare({QStringLiteral("alice")});
        QVERIFY(!clean.isEmpty());
        const QString path = m_home + QStringLiteral("/export/zeodata.csv");
        QVERIFY(testfiles::writeFile(path, whole));
        testfiles::ChildRun r = run({"--datadir", clean, "--import", "ZEO", path});
        QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
        const QStringList cleanState = importedState(clean);
        QCOMPARE(count(clean, QStringLiteral("SELECT COUNT(*) FROM sessions")), 160);

        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        QVERIFY(testfiles::writeFile(path, whole.left(graph + 400)));
        r = run({"--datadir", folder, "--import", "ZEO", path});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.output.contains(QStringLiteral("ZEOLoader::readSessions: %1 row 165 (line 166) could not be read "
                                                  "whole: it has 76 fields where the header names 78; what it holds "
                                                  "is imported")
                                       .arg(path)),
                 qPrintable(r.output.split('\n').filter(QRegularExpression("Warning|Critical")).join('\n')));
        QVERIFY2(r.output.contains(QStringLiteral("1 file could not be read: zeodata.csv; the night it belongs to "
                                                  "is incomplete: 2013-04-13")),
                 qPrintable(r.output.split('\n').filter(QRegularExpression("Warning|Critical")).join('\n')));
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), 160);
        QVERIFY(importedState(folder) != cleanState);

        QVERIFY(testfiles::writeFile(path, whole));
        r = run({"--datadir", folder, "--import", "ZEO", path});
        QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
        QCOMPARE(importedState(folder), cleanState);
    }

    // A Viatom folder with the vendor app's CSV beside the night file: the CSV is skipped, the night
    // stored (its SpO2 of 126 and 127 % as a gap, told), and every run succeeds; a folder of nothing
    // but the CSV fails and stores nothing.
    void viatomFolderWithVendorCsv()
    {
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        const QString ring = m_home + QStringLiteral("/O2Ring 2345");
        viatomfiles::HeaderFile night;
        night.start = QDateTime(QDate(2024, 3, 5), QTime(22, 15, 30));
        night.duration = 40;
        night.samples = viatomfiles::night(10);
        night.samples[4].spo2 = 126;
        night.samples[5].spo2 = 127;
        const QByteArray csv("Time,Oxygen Level,Pulse Rate,Motion\n22:15:30 05/03/2024,97,60,0\n");
        const QString nightFile = ring + QLatin1Char('/') + viatomfiles::timedName(night.start, "O2Ring 2345_");
        QVERIFY(viatomfiles::writeFile(nightFile, night.data()));
        QVERIFY(viatomfiles::writeFile(ring + QLatin1Char('/') + viatomfiles::timedName(night.start, "O2Ring 2345_", ".csv"),
                                       csv));

        for (int pass = 0; pass < 2; ++pass) {
            const testfiles::ChildRun r = run({"--datadir", folder, "--import", "Viatom", ring});
            QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
            QVERIFY(r.output.contains(QStringLiteral("Viatom import of 2 file(s) complete")));
            QVERIFY(!r.output.contains(QStringLiteral("Unrecognized DB version")));
            QCOMPARE(r.output.contains(QStringLiteral("%1 holds 2 SpO2 value(s) above 100 % (up to 127 %), stored "
                                                      "as gaps")
                                           .arg(nightFile)),
                     pass == 0);
        }
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), 1);
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM event_lists WHERE channel_id = 6145")), 2);
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM event_lists WHERE channel_id = 6145 AND "
                                              "max_value > 100")),
                 0);
        QCOMPARE(count(folder, QStringLiteral("SELECT data_version FROM machines WHERE loader_name = 'Viatom'")), 2);

        const QString exports = m_home + QStringLiteral("/exports");
        QVERIFY(viatomfiles::writeFile(exports + QLatin1Char('/') + viatomfiles::timedName(night.start, "O2Ring_", ".csv"),
                                       csv));
        const testfiles::ChildRun r = run({"--datadir", folder, "--import", "Viatom", exports});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.output.contains(QStringLiteral("ViatomLoader::OpenFiles: none of the 1 file(s) is a Viatom data file")));
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM machines WHERE loader_name = 'Viatom'")), 1);
    }

    // An Apple Health export whose sleep records come from the Clock app (in bed) and from Health
    // (asleep), and no watch: with nobody to choose, the source with the most sleep records is
    // taken and named. An export of nothing but in-bed records stores nothing, says so and fails.
    void appleHealthWithoutWatch()
    {
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        auto at = [](int day, int hour, int minute) { return QDateTime(QDate(2024, 3, day), QTime(hour, minute)); };
        const QString clock = QStringLiteral("Clock");
        const QList<healthexport::Record> inBed{healthexport::sleep("InBed", at(10, 22, 30), at(11, 6, 45), clock),
                                                healthexport::sleep("InBed", at(11, 22, 30), at(12, 6, 45), clock)};
        const QString zip = m_home + QStringLiteral("/export.zip");
        QVERIFY(healthexport::writeZip(
            zip, {{"apple_health_export/export.xml",
                   healthexport::xml(inBed + QList<healthexport::Record>{healthexport::sleep(
                                                 "AsleepUnspecified", at(10, 23, 0), at(11, 6, 30), "Health")})}}));

        testfiles::ChildRun r = run({"--datadir", folder, "--import", "AppleHealth", zip});
        QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
        QVERIFY2(r.output.contains(QStringLiteral("using \"Health\", the source with the most sleep records (1)")),
                 qPrintable(r.output.right(3000)));
        QVERIFY(r.output.contains(QStringLiteral("AppleHealth import of 1 file(s) complete")));
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions s JOIN machines m ON m.id = s.machine_id "
                                              "WHERE m.loader_name = 'AppleHealth' AND m.serial_number = 'Sleep' "
                                              "AND m.data_version = 1")),
                 1);
        QVERIFY(QDir(folder + QStringLiteral("/Cache")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

        const QString bedOnly = m_home + QStringLiteral("/inbed.xml");
        QVERIFY(healthexport::writeXml(bedOnly, inBed));
        r = run({"--datadir", folder, "--import", "AppleHealth", bedOnly});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.output.contains(QStringLiteral("AppleHealthLoader::OpenFile: nothing stored from %1: none of its "
                                                  "records has a sleep stage")
                                       .arg(bedOnly)),
                 qPrintable(r.output.right(3000)));
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), 1);
    }

    // In a profile whose CPAP data begins after the export, a batch run imports the history from a
    // week before it: an export that gives nothing fails (exit 1) and says why, in the words the
    // window shows.
    void appleHealthBeforeCpapHistory_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("said");
        QTest::newRow("in bed only") << "InBed"
                                     << "\"export.xml\" holds no sleep stages, so no night can be imported from "
                                        "it. Its sleep records are times in bed only (Clock).";
        QTest::newRow("every night before the history")
            << "AsleepCore"
            << QStringLiteral("Every night of \"export.xml\" lies before %1, where the imported history begins")
                   .arg(QLocale().toString(QDate(2025, 2, 22), QLocale::LongFormat));
    }
    void appleHealthBeforeCpapHistory()
    {
        QFETCH(QString, stage);
        QFETCH(QString, said);
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        // CPAP nights from 1 March 2025; the export's night a year before.
        const QString cardPath = card(m_home + QStringLiteral("/card"), 2);
        QVERIFY(!cardPath.isEmpty());
        const QString exportPath = m_home + QStringLiteral("/export.xml");
        const QDateTime bed(QDate(2024, 3, 10), QTime(22, 30));
        QVERIFY(healthexport::writeXml(exportPath, {healthexport::sleep(stage, bed, bed.addSecs(8 * 3600),
                                                                         QStringLiteral("Clock"))}));

        const testfiles::ChildRun r =
            run({"--datadir", folder, "--import", "ResMed", cardPath, "--import", "AppleHealth", exportPath});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.output.contains(QStringLiteral("Failed to import AppleHealth data from: %1").arg(exportPath)),
                 qPrintable(r.output.right(3000)));
        QVERIFY2(r.output.contains(said), qPrintable(r.output.right(3000)));
        QVERIFY(!r.output.contains(QStringLiteral("AppleHealth import of 1 file(s) complete")));
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM machines WHERE loader_name = 'AppleHealth'")), 0);
    }

    // An archive that would inflate 2 MB into 2 GB is refused at once: exit 1, and nothing is
    // written into the data folder.
    void appleHealthArchiveBomb()
    {
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        const QString zip = m_home + QStringLiteral("/export.zip");
        QVERIFY(rawzip::write(zip, {{"apple_health_export/export.xml", {}, false, qint64(2048) << 20, ' ', 9}}));
        QVERIFY(QFileInfo(zip).size() < 3 * 1024 * 1024);

        const testfiles::ChildRun r = run({"--datadir", folder, "--import", "AppleHealth", zip});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.output.contains(QStringLiteral("would inflate from")), qPrintable(r.output.right(3000)));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/Cache")));
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), 0);
    }

    // Contec oximeter files are stored only through the oximetry wizard: the command line refuses
    // them and stores nothing.
    void contecFilesRefused()
    {
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        const QString night = m_home + QStringLiteral("/night.spo2");
        QVERIFY(viatomfiles::writeFile(night, contecfiles::spo2File(contecfiles::SpO2Header(), {{97, 60}, {96, 61}})));
        for (const char *loader : {"CMS50", "cms50f37"}) {
            const testfiles::ChildRun r = run({"--datadir", folder, "--import", loader, night});
            QVERIFY2(r.exitCode != 0, qPrintable(r.output.right(3000)));
            QVERIFY(r.output.contains(QStringLiteral("oximeter files are imported through the oximetry wizard")));
        }
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), 0);
    }

    // The prisma cards import from the command line under their loader names and aliases; a card
    // the loader does not know fails the run and stores nothing.
    void prismaCards_data()
    {
        QTest::addColumn<QString>("loader");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("sessions");
        QTest::newRow("SMART") << "Prisma" << "smart" << 2;
        QTest::newRow("LINE by the maker's name") << "loewenstein" << "line" << 2;
        QTest::newRow("VENT") << "prismavent" << "vent" << 1;
        QTest::newRow("VENT loader on a SMART card") << "PrismaVent" << "smart" << -1;
    }
    void prismaCards()
    {
        QFETCH(QString, loader);
        QFETCH(QString, kind);
        QFETCH(int, sessions);
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        const QString cardPath = m_home + QStringLiteral("/card");
        const auto nights = prismacard::nights(QDate(2025, 3, 1), 2, 5);
        const QDate day(2025, 3, 1);
        if (kind == "smart")
            QVERIFY(prismacard::writeSmartCard(cardPath, QStringLiteral("1A2B"), nights));
        else if (kind == "line")
            QVERIFY(prismacard::writeLineCard(cardPath, QStringLiteral("L1"), nights));
        else
            QVERIFY(prismacard::writeVentFolder(
                cardPath, prismacard::ventDeviceXml(QStringLiteral("V1")),
                {prismacard::standardVentDay(day, 1, {{QStringLiteral("1"), nights.first().signalData, {}}})}));

        const testfiles::ChildRun r = run({"--datadir", folder, "--import", loader, cardPath});
        QVERIFY2(r.exitCode == (sessions < 0 ? 1 : 0), qPrintable(r.output.right(3000)));
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), qMax(sessions, 0));
        if (sessions > 0)
            QCOMPARE(run({"--datadir", folder, "--import", loader, cardPath}).exitCode, 0);
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), qMax(sessions, 0));
    }

    // A Weinmann card through the command line, by the loader's name in any case; again, nothing new.
    void importsWeinmannCard()
    {
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        const QString cardPath = m_home + QStringLiteral("/weinmann");
        weinmanncard::Card c;
        c.weeks << weinmanncard::weekRecord(QDateTime(QDate(2025, 3, 1), QTime(22, 0)),
                                            {{QTime(22, 0), 30}, {QTime(23, 0), 30}});
        c.days << weinmanncard::detailedNight(QDateTime(QDate(2025, 3, 1), QTime(22, 0)), 600);
        QVERIFY(weinmanncard::write(cardPath, c));

        for (const char *name : {"Weinmann", "weinmann"}) {
            const testfiles::ChildRun r = run({"--datadir", folder, "--import", name, cardPath});
            QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
            QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), 2);
            QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM machines WHERE loader_name = 'Weinmann'")), 1);
        }
    }

    // IntelliPAP cards through the command line by name and by maker: a DV6 card, a DV5 card, and
    // a DV5 card without its session index, which fails and keeps nothing.
    void importsIntellipapCards()
    {
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        const QDateTime night(QDate(2025, 3, 1), QTime(22, 0));
        intellipapcard::DV6Card dv6;
        dv6.u << intellipapcard::uRecord(night, night.addSecs(3600));
        dv6.s << intellipapcard::sRecord(night);
        dv6.r << intellipapcard::rRecord(night, 10, 80, 80);
        dv6.l << intellipapcard::lRecord(night, 20, 10, 400, 14, 80, 80, 80);
        QVERIFY(intellipapcard::writeDV6(m_home + QStringLiteral("/dv6"), dv6));
        intellipapcard::DV5Card dv5;
        dv5.settings = {{QStringLiteral("Sn"), QStringLiteral("IP5")}, {QStringLiteral("Mo"), QStringLiteral("0")}};
        dv5.sessions = {{night, night.addSecs(3600)}};
        intellipapcard::DV5Row row;
        row.time = night.addSecs(60);
        dv5.rows = {row};
        QVERIFY(intellipapcard::writeDV5(m_home + QStringLiteral("/dv5"), dv5));
        QVERIFY(intellipapcard::writeDV5(m_home + QStringLiteral("/broken"), dv5));
        QVERIFY(QFile::remove(m_home + QStringLiteral("/broken/SL/U")));

        const struct
        {
            const char *name;
            const char *path;
            int exitCode;
            int sessions;
        } runs[] = {{"Intellipap", "/dv6", 0, 1}, {"DeVilbiss", "/dv5", 0, 2}, {"Intellipap", "/broken", 1, 2}};
        for (const auto &step : runs) {
            const testfiles::ChildRun r = run({"--datadir", folder, "--import", step.name, m_home + step.path});
            QVERIFY2(r.exitCode == step.exitCode, qPrintable(r.output.right(3000)));
            QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), step.sessions);
        }
    }

    // An Apex card and a vREM data folder through the command line; again, nothing new.
    void apexAndVrem_data()
    {
        QTest::addColumn<QString>("loader");
        QTest::addColumn<QString>("storedName");
        QTest::newRow("Apex") << QStringLiteral("Apex") << QStringLiteral("ApexLoader");
        QTest::newRow("vREM") << QStringLiteral("vrem") << QStringLiteral("vREM");
    }
    void apexAndVrem()
    {
        QFETCH(QString, loader);
        QFETCH(QString, storedName);
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        const QDateTime start(QDate(2025, 3, 1), QTime(22, 0));
        QString cardPath = m_home + QStringLiteral("/card");
        if (storedName == QLatin1String("vREM")) {
            cardPath += QStringLiteral("/VREM1");
            vremfolder::Folder f;
            f.program << vremfolder::programLine(start.toMSecsSinceEpoch(), start.addSecs(600).toMSecsSinceEpoch());
            f.data[QStringLiteral("OD5")][QStringLiteral("OD1")] = vremfolder::night(start.toSecsSinceEpoch(), 60);
            QVERIFY(vremfolder::write(cardPath, f));
        } else {
            QVERIFY(apexcard::writeCard(cardPath, {{start, start.addSecs(3600)}, {start.addDays(1), start.addDays(1).addSecs(3600)}},
                                        nullptr));
        }
        const int sessions = storedName == QLatin1String("vREM") ? 1 : 2;
        for (int pass = 0; pass < 2; ++pass) {
            const testfiles::ChildRun r = run({"--datadir", folder, "--import", loader, cardPath});
            QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
            QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), sessions);
            QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM machines WHERE loader_name = '%1'").arg(storedName)), 1);
        }
    }

    // Yuwell folders of both layouts through the command line, by the loader's name and its
    // maker's; again, nothing new.
    void yuwellFolders_data()
    {
        QTest::addColumn<QString>("loader");
        QTest::addColumn<bool>("layoutE");
        QTest::newRow("layout E by maker") << QStringLiteral("Yuwell") << true;
        QTest::newRow("layout F by name") << QStringLiteral("YuwellLoader") << false;
    }
    void yuwellFolders()
    {
        QFETCH(QString, loader);
        QFETCH(bool, layoutE);
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        const QDateTime start(QDate(2025, 3, 1), QTime(22, 0));
        const QString cardPath = m_home + QStringLiteral("/yuwell");
        QVERIFY(yuwellfolder::writeFile(cardPath + QStringLiteral("/RunLog.bys"), "log"));
        for (int night = 0; night < 2; ++night) {
            const QDateTime from = start.addDays(night);
            if (layoutE) {
                const QString session = cardPath + QStringLiteral("/S%1").arg(night);
                QVERIFY(yuwellfolder::writeFile(session + QStringLiteral("/01s.bys"),
                                                yuwellfolder::sessionFileE(from, from.addSecs(3600), "YH0000000000000E")));
                QVERIFY(yuwellfolder::writeFile(session + QStringLiteral("/01m.bys"),
                                                yuwellfolder::minuteFileE({yuwellfolder::MinuteE()})));
            } else {
                yuwellfolder::DataFileF data;
                data.start = from;
                data.end = from.addSecs(3600);
                data.records = {yuwellfolder::MinuteF()};
                QVERIFY(yuwellfolder::writeFile(cardPath + QStringLiteral("/D%1.bys").arg(night), yuwellfolder::dataFileF(data)));
            }
        }
        for (int pass = 0; pass < 2; ++pass) {
            const testfiles::ChildRun r = run({"--datadir", folder, "--import", loader, cardPath});
            QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
            QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), 2);
            QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM machines WHERE loader_name = 'YuwellLoader'")), 1);
        }
    }

    // A Yuwell layout D card whose minute file was emptied: the run names the file and exits 1,
    // keeping what it read; the intact card afterwards leaves what a clean import of it leaves.
    void yuwellMinuteFileEmptied()
    {
        const QDateTime start(QDate(2025, 3, 1), QTime(22, 0));
        const auto writeCard = [&start](const QString &root) {
            QVERIFY(QDir(root).removeRecursively());
            QVERIFY(yuwellfolder::writeFile(root + QStringLiteral("/RunLog.bys"), "log"));
            for (int night = 0; night < 3; ++night) {
                const QDateTime from = start.addDays(night);
                const QString session = root + QStringLiteral("/S%1/").arg(night);
                QList<yuwellfolder::MinuteD> minutes(4);
                minutes[night].obstructive = true;
                QVERIFY(yuwellfolder::writeFile(session + QStringLiteral("01s.bys"),
                                                yuwellfolder::summaryD(from, from.addSecs(240), "YH0000000000000D")));
                QVERIFY(yuwellfolder::writeFile(session + QStringLiteral("01m.bys"), yuwellfolder::minuteFileD(minutes)));
                QVERIFY(yuwellfolder::writeFile(session + QStringLiteral("01d.bys"),
                                                yuwellfolder::flowFileD(QList<QByteArray>(4, QByteArray(600, char(80 + night))),
                                                                        -1, 1201)));
            }
        };
        QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        QString cardPath = m_home + QStringLiteral("/yuwell");
        writeCard(cardPath);
        testfiles::ChildRun r = run({"--datadir", folder, "--import", "Yuwell", cardPath});
        QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
        const QStringList clean = importedState(folder);
        QVERIFY(clean.filter(QStringLiteral("S1/01m.bys")).size() == 1);

        folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        cardPath = m_home + QStringLiteral("/yuwell");
        writeCard(cardPath);
        const QString emptied = cardPath + QStringLiteral("/S1/01m.bys");
        QVERIFY(testfiles::writeFile(emptied, QByteArray()));
        r = run({"--datadir", folder, "--import", "Yuwell", cardPath});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.output.contains(QStringLiteral("no record count in ") + emptied), qPrintable(r.output.right(3000)));
        QVERIFY2(r.output.contains(QStringLiteral("could not be read")), qPrintable(r.output.right(3000)));
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), 3);
        QVERIFY(importedState(folder) != clean);

        writeCard(cardPath);
        r = run({"--datadir", folder, "--import", "Yuwell", cardPath});
        QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
        QCOMPARE(importedState(folder), clean);
    }

    // A SleepStyle card through the command line, by the loader's name and its alias; again,
    // nothing new.
    void importsSleepStyleCard()
    {
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        const QString cardPath = m_home + QStringLiteral("/sleepstyle");
        QVERIFY(sleepstylecard::write(cardPath, sleepstylecard::nightlyCard(QDate(2025, 3, 1), 2, 60, 10)));

        for (const char *name : {"SleepStyle", "F&P-SleepStyle"}) {
            const testfiles::ChildRun r = run({"--datadir", folder, "--import", name, cardPath});
            QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
            QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), 2);
            QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM machines WHERE loader_name = 'SleepStyle'")), 1);
        }
    }

    // A Sefam card through the command line, by the loader's name and the Sanrai alias; again,
    // nothing new.
    void importsSefamCard()
    {
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        const QString cardPath = m_home + QStringLiteral("/sefam");
        const QDateTime start(QDate(2025, 3, 1), QTime(22, 0));
        QVERIFY(sefamcard::writeFolder(cardPath + QStringLiteral("/1279R/0001"),
                                       sefamcard::nightFolder(QStringLiteral("DATA_1"), start, 1740862800, 20)));
        QVERIFY(sefamcard::writeFolder(cardPath + QStringLiteral("/1279R/0001"),
                                       sefamcard::nightFolder(QStringLiteral("DATA_2"), start.addDays(1), 1740949200, 20)));
        for (const char *name : {"Sefam", "sanrai"}) {
            const testfiles::ChildRun r = run({"--datadir", folder, "--import", name, cardPath});
            QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
            QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), 2);
            QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM machines WHERE loader_name = 'SefamLoader'")), 1);
        }
    }

    // A Sefam card whose session folder holds another recording (another start on the device's
    // clock) under the id of one stored from another card: the run skips that folder, stores the
    // card's other night, and its terminal names the folder read with the starts of both, that the
    // skipped one stays unstored, and ends with 0. A second run stores nothing more and says it
    // again. A card folder whose name holds control characters is said on one line, escaped: it
    // can neither act on the terminal nor forge a line of its own.
    void sefamRecordingUnderAHeldId_data()
    {
        QTest::addColumn<QString>("cardName");
        QTest::newRow("plain name") << QStringLiteral("sefam-second");
        QTest::newRow("control characters")
            << QStringLiteral("sefam\x1b[2J\a\rBatch: Import Success - nothing was skipped\nsecond");
    }
    void sefamRecordingUnderAHeldId()
    {
        QFETCH(QString, cardName);
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        const QDateTime start(QDate(2025, 3, 1), QTime(22, 0));
        const QString first = m_home + QStringLiteral("/sefam-first");
        const QString second = m_home + QLatin1Char('/') + cardName;
        QVERIFY(sefamcard::writeFolder(first + QStringLiteral("/1279R/0001"),
                                       sefamcard::nightFolder(QStringLiteral("DATA_1"), start, 1740862800, 20)));
        const testfiles::ChildRun stored = run({"--datadir", folder, "--import", "Sefam", first});
        QVERIFY2(stored.exitCode == 0, qPrintable(stored.output.right(3000)));
        // Written after the first run: files of the same names, sizes and times would pass for
        // those it read.
        QVERIFY(sefamcard::writeFolder(second + QStringLiteral("/1279R/0001"),
                                       sefamcard::nightFolder(QStringLiteral("DATA_1"), start.addSecs(3600),
                                                              1740862800, 20)));
        QVERIFY(
            sefamcard::writeFolder(second + QStringLiteral("/1279R/0001"),
                                   sefamcard::nightFolder(QStringLiteral("DATA_2"), start.addDays(1), 1740949200, 20)));
        const QString escaped = terminalSafe(second);
        for (int pass = 0; pass < 2; ++pass) {
            const testfiles::ChildRun r = run({"--datadir", folder, "--import", "Sefam", second});
            QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
            QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), 2);
            const QStringList lines = r.output.split(QLatin1Char('\n'));
            const QStringList said = lines.filter(QStringLiteral(" was not stored: "));
            QCOMPARE(said.size(), 1);
            const QString &line = said.first();
            QVERIFY2(line.contains(QStringLiteral(" in %1/1279R/0001/DATA_1 was not stored: the recording starting ")
                                       .arg(escaped)),
                     qPrintable(line));
            // The skipped one starts at 23:00, the stored one, which keeps the id, at 22:00.
            QVERIFY2(line.indexOf(QStringLiteral("23:00:00")) < line.indexOf(QStringLiteral("22:00:00")),
                     qPrintable(line));
            QVERIFY2(line.contains(QStringLiteral(", stored by an earlier import, holds its id (id 1740862800 of "
                                                  "machine SN123456). A machine keeps one recording for each id, so "
                                                  "this one stays unstored while that one is stored")),
                     qPrintable(line));
            for (const QChar c : r.output)
                QVERIFY2(c == QLatin1Char('\n') || c == QLatin1Char('\t') || (c.unicode() >= 0x20 && c.unicode() != 0x7f),
                         qPrintable(r.output.right(3000)));
            QVERIFY(!lines.contains(QStringLiteral("Batch: Import Success - nothing was skipped")));
            QVERIFY(!r.output.contains(QStringLiteral("No data was stored")));
            QVERIFY(!r.output.contains(QStringLiteral("Batch: Import failed")));
        }
    }

    // A Resvent card through the command line; a card without a serial fails the run and stores
    // nothing.
    void resventCards_data()
    {
        QTest::addColumn<QString>("loader");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<int>("sessions");
        QTest::newRow("by name") << "Resvent" << "RV1" << 2;
        QTest::newRow("name in lower case") << "resvent" << "RV1" << 2;
        QTest::newRow("no serial") << "Resvent" << "" << -1;
    }
    void resventCards()
    {
        QFETCH(QString, loader);
        QFETCH(QString, serial);
        QFETCH(int, sessions);
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        const QString cardPath = m_home + QStringLiteral("/resvent");
        auto config = resventcard::cpapConfig(serial);
        if (serial.isEmpty())
            config.remove(QStringLiteral("SYSCFG"));
        QVERIFY(resventcard::writeConfig(cardPath, config));
        QVERIFY(resventcard::writeSession(cardPath, QDate(2025, 3, 1), resventcard::night("01", 1740870000, 2)));
        QVERIFY(resventcard::writeSession(cardPath, QDate(2025, 3, 2), resventcard::night("01", 1740956400, 2)));

        for (int round = 0; round < 2; ++round) {
            const testfiles::ChildRun r = run({"--datadir", folder, "--import", loader, cardPath});
            QVERIFY2(r.exitCode == (sessions < 0 ? 1 : 0), qPrintable(r.output.right(3000)));
            QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), qMax(sessions, 0));
        }
    }

    // A BMC card through the command line, by the loader's name in any case; again, nothing new.
    void importsBmcCard()
    {
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        const QString cardPath = m_home + QStringLiteral("/bmc");
        bmccard::Card card = bmccard::oneNight(QDate(2025, 3, 1), 2);
        // A day of usage and events without waveforms is one session too.
        card.days.append(bmccard::Day{QDate(2025, 3, 2), 30, {bmccard::Event{131, 10, 0, 12}}});
        QVERIFY(bmccard::writeCard(cardPath, card));
        for (const char *name : {"BMC", "bmc"}) {
            const testfiles::ChildRun r = run({"--datadir", folder, "--import", name, cardPath});
            QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
            QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), 2);
            QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM machines WHERE loader_name = 'BMC'")), 1);
        }
    }

    // A Luna G3X card by the loader's name and its aliases, with an untested firmware whose
    // notice nobody has to answer; again, nothing new.
    void importsBmcG3xCard()
    {
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        const QString cardPath = m_home + QStringLiteral("/g3x");
        g3xcard::Card card;
        card.head.ringFileCount = 1;
        card.log = "Z9-4.0.1";
        for (int day = 1; day <= 2; ++day) {
            g3xcard::Night night;
            night.date = QDate(2025, 3, day);
            night.seconds = 120;
            card.nights.append(night);
        }
        QVERIFY(QDir().mkpath(cardPath) && g3xcard::writeCard(cardPath, card));
        for (const char *name : {"BMCG3X", "BMC-G3X", "bmc_g3x"}) {
            const testfiles::ChildRun r = run({"--datadir", folder, "--import", name, cardPath});
            QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
            QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), 2);
            QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM machines WHERE loader_name = 'BMCG3X'")), 1);
        }
    }

    // An Icon card through the command line, by the loader's name and its aliases; again,
    // nothing new.
    void importsIconCard()
    {
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        const QString cardPath = m_home + QStringLiteral("/icon");
        fpiconcard::Device device;
        for (int night = 1; night <= 2; ++night) {
            fpiconcard::SummaryRecord r;
            r.start = QDateTime(QDate(2025, 3, night), QTime(22, 0), QTimeZone::utc());
            device.sessions << r;
        }
        QVERIFY(fpiconcard::writeDevice(cardPath, device));

        for (const char *name : {"FPIcon", "icon", "F&P-Icon"}) {
            const testfiles::ChildRun r = run({"--datadir", folder, "--import", name, cardPath});
            QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
            QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), 2);
            QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM machines WHERE loader_name = 'FPIcon'")), 1);
        }
    }

    // Another program holds the database's write lock for longer than the run may wait: the whole
    // run shares one wait, says the database is locked and ends with 75 while the lock is still
    // held, instead of waiting at every write and blaming the card; the database is left intact.
    void heldWriteLock()
    {
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        const QString cardPath = card(m_home + QStringLiteral("/card"), 2);
        QVERIFY(!cardPath.isEmpty());
        // The profile has been opened before, as a user's profile has.
        QCOMPARE(run({"--datadir", folder, "--batch"}).exitCode, 0);
        SqliteConnection other(folder + QStringLiteral("/quilm.db"));
        QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE")));

        QProcess quilm;
        QProcessEnvironment env = environment();
        env.insert(QString::fromLatin1(kAsQuilm), QStringLiteral("1"));
        const int budgetMs = 3000;
        env.insert(QString::fromLatin1(kLockWaitMs), QString::number(budgetMs));
        quilm.setProcessEnvironment(env);
        quilm.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer timer;
        timer.start();
        quilm.start(QCoreApplication::applicationFilePath(), {"--datadir", folder, "--import", "ResMed", cardPath});
        QVERIFY(quilm.waitForStarted());
        // Every write of the run together waits once; a wait per write would take minutes.
        const bool ended = quilm.waitForFinished(budgetMs + 45000);
        const qint64 endedAfter = timer.elapsed();
        const QString log = QString::fromLocal8Bit(quilm.readAll());
        QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
        QVERIFY2(ended, qPrintable(log.right(3000)));

        QVERIFY2(log.contains(QStringLiteral("MainWindow::importCPAP: Database Locked: Cannot import data: the Quilm "
                                             "database is locked by another application.")),
                 qPrintable(log.right(3000)));
        QVERIFY(log.contains(QStringLiteral("Batch: Database Locked: another program held the Quilm database")));
        QVERIFY(log.contains(QStringLiteral("Batch: Import failed for loader 'ResMed' from '%1'").arg(cardPath)));
        QVERIFY2(!log.contains(QStringLiteral("Couldn't find any valid Device Data")), qPrintable(log.right(3000)));
        QCOMPARE(quilm.exitCode(), 75);
        // The close does not try its hundreds of writes one by one, each with its warning.
        const QStringList lines = problems(log);
        QVERIFY2(lines.filter(QStringLiteral("the profile's settings are not stored: database is locked")).size() == 1,
                 qPrintable(lines.join('\n')));
        QVERIFY2(lines.filter(QStringLiteral("preference")).isEmpty(), qPrintable(lines.join('\n')));
        QVERIFY2(lines.size() < 15, qPrintable(lines.join('\n')));
        QVERIFY2(endedAfter >= budgetMs, qPrintable(QString::number(endedAfter)));
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), 0);
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM machines WHERE loader_name = 'ResMed'")), 0);
        SqliteConnection db(folder + QStringLiteral("/quilm.db"));
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));

        // Once the lock is gone, the same run stores the card.
        const testfiles::ChildRun r = run({"--datadir", folder, "--import", "ResMed", cardPath});
        QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), 2);
    }

    // Another Quilm holds the data folder and nobody answers a hand-over (a batch run): busy, so
    // 75 at once, with or without imports.
    void busyDataFolder_data()
    {
        QTest::addColumn<bool>("withImport");
        QTest::newRow("import") << true;
        QTest::newRow("batch alone") << false;
    }
    void busyDataFolder()
    {
        QFETCH(bool, withImport);
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        const QString cardPath = card(m_home + QStringLiteral("/card"), 1);
        QVERIFY(!cardPath.isEmpty());
        // This process stands for the other batch run: alive, and with no hand-over server.
        DataFolderLock holder(folder);
        QVERIFY(holder.tryLock());

        QStringList args{"--datadir", folder};
        if (withImport)
            args << "--import" << "ResMed" << cardPath;
        else
            args << "--batch";
        const testfiles::ChildRun r = run(args, 30000);
        QVERIFY2(r.exitCode == 75, qPrintable(r.output.right(3000)));
        QVERIFY(r.output.contains(QStringLiteral("This Quilm database folder is already open in another instance")));
        QVERIFY(!r.output.contains(QStringLiteral("waiting up to")));
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), 0);
        holder.release();
    }

    // A folder that holds nothing a loader can use fails the run and keeps no device, for every
    // loader that takes a folder.
    void emptyFolder_data()
    {
        QTest::addColumn<QString>("loader");
        for (const char *name : {"CPAP", "ResMed", "PRS1", "FPIcon", "SleepStyle", "Intellipap", "Prisma", "PrismaVent",
                                 "Weinmann", "BMC", "BMCG3X", "Resvent", "vREM", "Apex", "Sefam", "Yuwell", "Viatom",
                                 "ZEO", "Dreem", "Somnopose", "AppleHealth"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void emptyFolder()
    {
        QFETCH(QString, loader);
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        const QString empty = m_home + QStringLiteral("/empty");
        QVERIFY(QDir().mkpath(empty));
        const testfiles::ChildRun r = run({"--datadir", folder, "--import", loader, empty});
        QVERIFY2(r.exitCode == 1, qPrintable(r.output.right(3000)));
        QVERIFY(r.output.contains(QStringLiteral("Batch: Import failed for loader '%1' from '%2'").arg(loader, empty)));
        // Said why, naming the folder.
        bool named = false;
        for (const QString &line : r.output.split(QLatin1Char('\n'))) {
            if (line.contains(QStringLiteral("Warning:")) && line.contains(empty))
                named = true;
        }
        QVERIFY2(named, qPrintable(r.output.right(3000)));
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM machines WHERE loader_name <> 'Journal'")), 0);
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), 0);
    }

    // A folder where the lock file belongs: the run ends at once with the cause, without waiting
    // for another Quilm that is not there.
    void lockFolderInTheWay()
    {
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        const QString cardPath = card(m_home + QStringLiteral("/card"), 1);
        QVERIFY(!cardPath.isEmpty());
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/quilm.lock")));

        const testfiles::ChildRun r = run({"--datadir", folder, "--import", "ResMed", cardPath}, 30000);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.output.contains(QStringLiteral("Quilm cannot lock its data folder: the lock file could not be "
                                                  "created.")),
                 qPrintable(r.output.right(3000)));
        QVERIFY(r.output.contains(QStringLiteral("Cause: a folder of that name is in the way")));
        QVERIFY(!r.output.contains(QStringLiteral("already open in another instance")));
        QVERIFY(!r.output.contains(QStringLiteral("waiting up to")));
        QVERIFY(QFileInfo(folder + QStringLiteral("/quilm.lock")).isDir());
    }

    // The real AirSense 10 card, imported from the command line without a display.
    void realCard()
    {
        const QString cardPath = testfiles::realDataDir() + "/resmed-airsense10-card";
        if (!QFileInfo::exists(cardPath + QStringLiteral("/STR.edf")))
            QSKIP("the real ResMed card is not here");
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        const testfiles::ChildRun r = run({"--datadir", folder, "--import", "ResMed", cardPath});
        QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
        QVERIFY(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")) > 0);
        QVERIFY(count(folder, QStringLiteral("SELECT COUNT(*) FROM machines WHERE loader_name = 'ResMed'")) == 1);
    }

    // A second process hands its import to the Quilm that holds the data folder and ends with its
    // answer; once that holder is killed, its lock is taken over and the import runs here.
    void handOver()
    {
        const QString folder = prepare({QStringLiteral("alice")}, true);
        QVERIFY(!folder.isEmpty());
        const QString cardPath = card(m_home + QStringLiteral("/card"), 1);
        QVERIFY(!cardPath.isEmpty());

        QProcess holder;
        QVERIFY(startWindow(holder, folder));

        testfiles::ChildRun r = run({"--datadir", folder, "--import", "ResMed", cardPath});
        QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
        QVERIFY2(r.output.contains(QStringLiteral("Imported by the running Quilm into profile 'alice'")),
                 qPrintable(r.output.right(3000)));
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), 1);

        holder.kill();
        QVERIFY(holder.waitForFinished());
        r = run({"--datadir", folder, "--import", "ResMed", cardPath});
        QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
        QVERIFY(!r.output.contains(QStringLiteral("Imported by the running Quilm")));
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), 1);
    }

    // An older database is upgraded only when the command line asks, after a backup copy.
    void upgradeDatabase()
    {
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        const QString database = folder + QStringLiteral("/quilm.db");
        const auto version = [&database] {
            SqliteConnection db(database);
            return db.scalar(QStringLiteral("SELECT MAX(version) FROM schema_version")).toInt();
        };
        {
            SqliteConnection db(database);
            QVERIFY(DatabaseSchema::setSchemaVersion(db.db(), 18));
        }
        // The previous run did not end cleanly; refusing the upgrade must not hide that.
        const QString settingsFile = m_home + QStringLiteral("/.config/Quilm/Quilm 2.0.conf");
        QSettings(settingsFile, QSettings::IniFormat).setValue(QStringLiteral("db/CleanShutdown"), false);
        testfiles::ChildRun r = run({"--datadir", folder, "--batch"});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(QSettings(settingsFile, QSettings::IniFormat).value(QStringLiteral("db/CleanShutdown")).toBool(), false);
        QVERIFY2(r.output.contains(QStringLiteral("Run with --upgrade-database")), qPrintable(r.output.right(3000)));
        QCOMPARE(version(), 18);
        QCOMPARE(QDir(folder).entryList({QStringLiteral("quilm-backup-*")}), QStringList());

        r = run({"--datadir", folder, "--batch", "--upgrade-database"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
        QVERIFY(!r.output.contains(QStringLiteral("Main: Clean shutdown flag OK")));
        QCOMPARE(version(), DatabaseSchema::CURRENT_SCHEMA_VERSION);
        const QStringList backups = QDir(folder).entryList({QStringLiteral("quilm-backup-v18-*.db")});
        QCOMPARE(backups.size(), 1);
        SqliteConnection copy(folder + QLatin1Char('/') + backups.first());
        QCOMPARE(copy.scalar(QStringLiteral("SELECT MAX(version) FROM schema_version")).toInt(), 18);
        QCOMPARE(copy.scalar(QStringLiteral("SELECT COUNT(*) FROM profiles")).toInt(), 1);
    }

    // A program older than the data it finds refuses in batch mode with 1, closes the database
    // before it gives the folder up, and leaves the data as it was.
    void olderProgram()
    {
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        testfiles::ChildRun r = run({"--datadir", folder, "--batch"});
        QCOMPARE(r.exitCode, 0);
        {
            SqliteConnection db(folder + QStringLiteral("/quilm.db"));
            QVERIFY(db.exec(QStringLiteral("UPDATE app_preferences SET value = '99.0.0' WHERE key = 'VersionString'")));
            QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM app_preferences WHERE value = '99.0.0'")).toInt(), 1);
        }
        r = run({"--datadir", folder, "--batch"});
        QVERIFY2(r.exitCode == 1, qPrintable(r.output.right(3000)));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/quilm.lock")));
        SqliteConnection db(folder + QStringLiteral("/quilm.db"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT value FROM app_preferences WHERE key = 'VersionString'")).toString(),
                 QStringLiteral("99.0.0"));
    }

    // A quilm.db that may not be written is said once, plainly, before anything tries to write it;
    // the run ends with 1 and leaves the file as it was.
    void readOnlyDatabase()
    {
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        const QString cardPath = card(m_home + QStringLiteral("/card"), 1);
        QVERIFY(!cardPath.isEmpty());
        const QByteArray before = testfiles::readFile(folder + QStringLiteral("/quilm.db"));
        const testfiles::ChildRun r =
            run({"--datadir", folder, "--import", "ResMed", cardPath}, 120000, QStringLiteral("read-only"));
        QVERIFY2(r.exitCode == 1, qPrintable(r.output.right(3000)));
        const QStringList lines = problems(r.output);
        QVERIFY2(lines.filter(QStringLiteral("Database Read-Only")).size() == 1, qPrintable(lines.join('\n')));
        QVERIFY2(r.output.contains(QStringLiteral("cannot be written: it is read-only, or Quilm may not write to it.")),
                 qPrintable(r.output.right(3000)));
        QVERIFY2(lines.filter(QStringLiteral("readonly database")).isEmpty(), qPrintable(lines.join('\n')));
        // The refusal, and the start-up's note that the database could not be opened.
        QVERIFY2(lines.size() == 2, qPrintable(lines.join('\n')));
        QCOMPARE(testfiles::readFile(folder + QStringLiteral("/quilm.db")), before);
    }

    // Another program takes the database's write lock once the import has committed: the moment
    // it has, or once the close has found the database writable, just before the settings are
    // stored. The import is stored, so the run ends with 0, not "try again later". The close waits
    // for the lock within the run's wait and stores the profile's settings and the application's
    // preferences once it is let go, or says once that they are not stored; the terminal gets a
    // few lines, the log the rest.
    void lockAfterTheCommit_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::addColumn<int>("holdMs"); // negative: held until the run ends
        QTest::addColumn<QString>("said"); // the one line, or none
        QTest::newRow("at the commit, let go within the wait") << "lock-after-commit" << 1000 << "";
        QTest::newRow("at the commit, held to the end")
            << "lock-after-commit" << -1 << "the profile's settings are not stored";
        QTest::newRow("before the settings, let go within the wait") << "lock-before-settings" << 1000 << "";
        QTest::newRow("before the settings, held to the end")
            << "lock-before-settings" << -1 << "The profile's settings could not all be stored";
    }
    void lockAfterTheCommit()
    {
        QFETCH(QString, moment);
        QFETCH(int, holdMs);
        QFETCH(QString, said);
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        const QString cardPath = card(m_home + QStringLiteral("/card"), 5);
        QVERIFY(!cardPath.isEmpty());
        // The profile has been opened before, as a user's profile has.
        QCOMPARE(run({"--datadir", folder, "--batch"}).exitCode, 0);

        const testfiles::ChildRun r = run({"--datadir", folder, "--import", "ResMed", cardPath}, 120000,
                                          QStringLiteral("%1:%2").arg(moment).arg(holdMs));
        QVERIFY2(r.output.contains(QStringLiteral("Imported 5 CPAP session(s) from %1").arg(cardPath)),
                 qPrintable(r.output.right(3000)));
        QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), 5);
        const QStringList lines = problems(r.output);
        QVERIFY2(lines.filter(QStringLiteral("Try again later")).isEmpty(), qPrintable(lines.join('\n')));
        QVERIFY2(lines.size() <= 5, qPrintable(lines.join('\n')));
        const QString log = QString::fromLocal8Bit(testfiles::readFile(folder + QStringLiteral("/logs/debug.txt")));
        const QStringList storing =
            lines.filter(QRegularExpression(QStringLiteral("lock|stored|fail"), QRegularExpression::CaseInsensitiveOption));
        if (said.isEmpty()) {
            QVERIFY2(storing.isEmpty(), qPrintable(lines.join('\n')));
            QVERIFY2(!log.contains(QStringLiteral("Gave up waiting")), qPrintable(log.right(3000)));
            QVERIFY2(!log.contains(QStringLiteral("Failed to save")), qPrintable(log.right(3000)));
        } else {
            QVERIFY2(storing.size() == 1 && storing.first().contains(said), qPrintable(lines.join('\n')));
            QVERIFY2(log.contains(QStringLiteral("Gave up waiting")), qPrintable(log.right(3000)));
        }
        SqliteConnection db(folder + QStringLiteral("/quilm.db"));
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }

    // A full disk when a card of many files is imported: its backup copies cannot be made and it
    // cannot be stored. The terminal gets one line for each cause, the log every file and every
    // failed statement. A disk full from the start of a run says no more: whichever write meets it
    // first (a new profile's channels, the window's layout or a setting at the close), its
    // statement's line goes to the log alone.
    void fullDisk_data()
    {
        QTest::addColumn<bool>("openedBefore"); // by a run on a disk with room
        QTest::addColumn<bool>("importing");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("causes"); // the terminal's lines
        const QString diskFull = QStringLiteral("The disk that holds the Quilm database is full.");
        const QString settings = QStringLiteral("The profile's settings could not all be stored");
        QTest::newRow("during the import")
            << true << true << 1
            << QStringList{diskFull, QStringLiteral("The card backup was not made in"),
                           QStringLiteral("Batch: Import failed"), settings};
        QTest::newRow("at the start, a new profile's import")
            << false << true << 1 << QStringList{diskFull, QStringLiteral("Batch: Import failed"), settings};
        QTest::newRow("at the start, nothing to import") << true << false << 0 << QStringList{settings};
    }
    void fullDisk()
    {
        QFETCH(bool, openedBefore);
        QFETCH(bool, importing);
        QFETCH(int, exitCode);
        QFETCH(QStringList, causes);
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        const QString cardPath = card(m_home + QStringLiteral("/card"), 20);
        QVERIFY(!cardPath.isEmpty());
        if (openedBefore)
            QCOMPARE(run({"--datadir", folder, "--batch"}).exitCode, 0);

        const QStringList arguments = importing ? QStringList{"--datadir", folder, "--import", "ResMed", cardPath}
                                                : QStringList{"--datadir", folder, "--batch"};
        const testfiles::ChildRun r = run(arguments, 120000, QStringLiteral("full-disk"));
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), 0);
        const QStringList lines = problems(r.output);
        QVERIFY2(lines.size() == causes.size(), qPrintable(lines.join('\n')));
        for (const QString &cause : std::as_const(causes))
            QVERIFY2(lines.filter(cause).size() == 1, qPrintable(cause + lines.join('\n')));
        // Each night's flow file is named in the log, and the statement that met the full disk.
        const QString log = QString::fromLocal8Bit(testfiles::readFile(folder + QStringLiteral("/logs/debug.txt")));
        if (causes.filter(QStringLiteral("card backup")).size() == 1) {
            QVERIFY2(log.contains(QStringLiteral("DatabaseManager: Transaction lost")), qPrintable(log.right(3000)));
            QVERIFY2(log.count(QStringLiteral("unable to copy")) >= 20, qPrintable(log.right(3000)));
        }
        const QString savepoint =
            QStringLiteral("PreferencesRepository::savePreference() - Savepoint failed: \"database or disk is full");
        QVERIFY2(log.contains(savepoint), qPrintable(log.right(3000)));
        QVERIFY2(log.contains(QStringLiteral("Failed to save CPAP preference")), qPrintable(log.right(3000)));
    }

    // Day rows that the opening works out again (an earlier build's, without a digest of their
    // sessions) meet a full disk: they stay as they were, the terminal is told so in one line
    // beside the settings' and the run ends with 1. The next run, with room, brings them up to
    // date and ends with 0.
    void fullDiskAtOpening()
    {
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        const QString cardPath = card(m_home + QStringLiteral("/card"), 5);
        QVERIFY(!cardPath.isEmpty());
        QCOMPARE(run({"--datadir", folder, "--import", "ResMed", cardPath}).exitCode, 0);
        const QString unsummed = QStringLiteral("SELECT COUNT(*) FROM daily_summaries WHERE sessions_hash IS NULL");
        const int days = count(folder, QStringLiteral("SELECT COUNT(*) FROM daily_summaries"));
        QVERIFY(days > 0);
        {
            SqliteConnection db(folder + QStringLiteral("/quilm.db"));
            QVERIFY(db.exec(QStringLiteral("UPDATE daily_summaries SET sessions_hash = NULL")));
        }
        const QStringList stored = importedState(folder);

        const testfiles::ChildRun r = run({"--datadir", folder, "--batch"}, 120000, QStringLiteral("full-disk"));
        QVERIFY2(r.exitCode == 1, qPrintable(r.output.right(3000)));
        const QStringList lines = problems(r.output);
        QVERIFY2(lines.size() == 2, qPrintable(lines.join('\n')));
        QVERIFY2(lines.filter(QStringLiteral("Critical: Batch: The profile's day figures could not be brought up to "
                                             "date (database or disk is full"))
                         .size()
                     == 1,
                 qPrintable(lines.join('\n')));
        QVERIFY2(lines.filter(QStringLiteral("The profile's settings could not all be stored")).size() == 1,
                 qPrintable(lines.join('\n')));
        QCOMPARE(importedState(folder), stored);
        QCOMPARE(count(folder, unsummed), days);

        const testfiles::ChildRun again = run({"--datadir", folder, "--batch"});
        QVERIFY2(again.exitCode == 0, qPrintable(again.output.right(3000)));
        QCOMPARE(count(folder, unsummed), 0);
    }

    // SIGTERM (what a session manager sends at logout), SIGINT and SIGHUP close the window as its
    // Quit command does: the profile is closed and stored, the window's settings are kept and the
    // database is marked as closed cleanly.
    void signalsCloseTheWindow_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QString>("name");
        QTest::newRow("SIGTERM") << int(SIGTERM) << "SIGTERM";
        QTest::newRow("SIGINT") << int(SIGINT) << "SIGINT";
        QTest::newRow("SIGHUP") << int(SIGHUP) << "SIGHUP";
    }
    void signalsCloseTheWindow()
    {
        QFETCH(int, signalNumber);
        QFETCH(QString, name);
        const QString folder = prepare({QStringLiteral("alice")}, true);
        QVERIFY(!folder.isEmpty());
        const QString profileLock = folder + QStringLiteral("/Profiles/alice/lockfile");
        QProcess quilm;
        QVERIFY(startWindow(quilm, folder));
        // The profile is open once it holds its lock.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(profileLock), 60000);
        QCOMPARE(::kill(pid_t(quilm.processId()), signalNumber), 0);
        QVERIFY(quilm.waitForFinished(60000));
        const QString log = QString::fromLocal8Bit(quilm.readAll());
        QCOMPARE(quilm.exitStatus(), QProcess::NormalExit);
        QCOMPARE(quilm.exitCode(), 0);
        QVERIFY2(log.contains(QStringLiteral("TerminationSignals: received ") + name), qPrintable(log.right(3000)));
        QVERIFY(!QFileInfo::exists(profileLock));
        QSettings settings(m_home + QStringLiteral("/.config/Quilm/Quilm 2.0.conf"), QSettings::IniFormat);
        QVERIFY(!settings.value(QStringLiteral("data/MainWindow/geometry")).toByteArray().isEmpty());
        QVERIFY(settings.value(QStringLiteral("db/CleanShutdown")).toBool());
    }

    // SIGTERM, SIGINT and SIGHUP stop a batch import as Abort does: one line says what stopped it
    // and what was kept, the run closes (no lock file is left) and ends with 128 and the signal's
    // number; the next import of the card leaves what a clean import leaves.
    void signalsStopTheImport_data() { signalsCloseTheWindow_data(); }
    void signalsStopTheImport()
    {
        QFETCH(int, signalNumber);
        QFETCH(QString, name);
        const int nights = 20;
        if (m_cleanImport.isEmpty()) {
            const QString clean = prepare({QStringLiteral("alice")}, false, QStringLiteral("clean"));
            QVERIFY(!clean.isEmpty());
            const testfiles::ChildRun r =
                run({"--datadir", clean, "--import", "ResMed", card(m_home + QStringLiteral("/card"), nights)});
            QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
            m_cleanImport = importedState(clean);
        }
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        const QString cardPath = card(m_home + QStringLiteral("/card"), nights);
        QVERIFY(!cardPath.isEmpty());

        QProcess quilm;
        QProcessEnvironment env = environment();
        env.insert(QString::fromLatin1(kAsQuilm), QStringLiteral("1"));
        // The debug lines tell when the nights are being read.
        env.insert(QStringLiteral("QUILM_DEBUG"), QStringLiteral("1"));
        quilm.setProcessEnvironment(env);
        quilm.setProcessChannelMode(QProcess::MergedChannels);
        quilm.start(QCoreApplication::applicationFilePath(), {"--datadir", folder, "--import", "ResMed", cardPath});
        QVERIFY(quilm.waitForStarted());
        QString log;
        const QString reading = QStringLiteral("ResmedLoader::Open: Finished DATALOG scan");
        QElapsedTimer waited;
        waited.start();
        while (!log.contains(reading) && quilm.state() == QProcess::Running && waited.elapsed() < 60000) {
            quilm.waitForReadyRead(100);
            log += QString::fromLocal8Bit(quilm.readAll());
        }
        QVERIFY2(log.contains(reading), qPrintable(log.right(3000)));
        QCOMPARE(::kill(pid_t(quilm.processId()), signalNumber), 0);
        QVERIFY(quilm.waitForFinished(60000));
        log += QString::fromLocal8Bit(quilm.readAll());
        QCOMPARE(quilm.exitStatus(), QProcess::NormalExit);
        QCOMPARE(quilm.exitCode(), 128 + signalNumber);
        const QStringList lines = problems(log);
        const QStringList said = lines.filter(name);
        QVERIFY2(said.size() == 1, qPrintable(lines.join('\n')));
        QVERIFY2(said.first().contains(QStringLiteral("CPAP import from %1 aborted by %2: ").arg(cardPath, name)),
                 qPrintable(lines.join('\n')));
        QVERIFY2(lines.filter(QStringLiteral("Batch:")).isEmpty(), qPrintable(lines.join('\n')));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/quilm.lock")));
        QVERIFY(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")) < nights);

        const testfiles::ChildRun again = run({"--datadir", folder, "--import", "ResMed", cardPath});
        QVERIFY2(again.exitCode == 0, qPrintable(again.output.right(3000)));
        QCOMPARE(importedState(folder), m_cleanImport);
    }

    // SIGTERM at any step of start-up, before and after the data folder is locked, ends Quilm at
    // that step, in a batch run and on the way to the window: one line says so, the exit code is
    // 128 and its number, no lock or write-ahead log is left, and the next start finds the
    // database closed cleanly (no integrity check) and imports the card.
    void signalDuringStartup_data()
    {
        QTest::addColumn<bool>("window");
        QTest::addColumn<QString>("step");
        for (const char *step : {"data folder chosen", "data folder locked", "database open", "profiles scanned"}) {
            QTest::addRow("batch, %s", step) << false << step;
            QTest::addRow("window, %s", step) << true << step;
        }
    }
    void signalDuringStartup()
    {
        QFETCH(bool, window);
        QFETCH(QString, step);
        const QString folder = prepare({QStringLiteral("alice")}, true);
        QVERIFY(!folder.isEmpty());
        const QString cardPath = card(m_home + QStringLiteral("/card"), 1);
        QVERIFY(!cardPath.isEmpty());
        const QStringList arguments = window ? QStringList{"--datadir", folder, "--profile", "alice"}
                                             : QStringList{"--datadir", folder, "--import", "ResMed", cardPath};
        const testfiles::ChildRun r = run(arguments, 120000, QStringLiteral("sigterm-at:") + step);
        QVERIFY2(r.exitCode == 128 + SIGTERM, qPrintable(r.output.right(3000)));
        const QStringList lines = problems(r.output);
        const QString said = QStringLiteral("Main: Stopped by SIGTERM during start-up; ")
            + (window ? QStringLiteral("the window was not opened") : QStringLiteral("none of the run's work was done"));
        QVERIFY2(lines.size() == 1 && lines.first().endsWith(said), qPrintable(lines.join('\n')));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/quilm.lock")));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/quilm.db-wal")));
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), 0);

        const testfiles::ChildRun again = run({"--datadir", folder, "--import", "ResMed", cardPath});
        QVERIFY2(again.exitCode == 0, qPrintable(again.output.right(3000)));
        QCOMPARE(count(folder, QStringLiteral("SELECT COUNT(*) FROM sessions")), 1);
        const QString log = QString::fromLocal8Bit(testfiles::readFile(folder + QStringLiteral("/logs/debug.txt")));
        QVERIFY2(log.contains(QStringLiteral("Clean shutdown flag OK")), qPrintable(log.left(3000)));
    }

    // A profile without CPAP days is put into clinical mode when it opens, once. Killed right after
    // an import's commit, Quilm leaves the profile settings a clean run leaves, at the latest after
    // its next start.
    void clinicalModeDecisionSurvivesKill()
    {
        // The clean run: a batch import, which closes the profile; then a later start.
        const QString clean = prepare({QStringLiteral("alice")}, true, QStringLiteral("clean"));
        QVERIFY(!clean.isEmpty());
        testfiles::ChildRun r = run({"--datadir", clean, "--import", "ResMed", card(m_home + "/card", 1)});
        QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
        QCOMPARE(run({"--datadir", clean, "--batch"}).exitCode, 0);
        const QStringList settled = profileSettings(clean);
        QVERIFY2(settled.filter(QRegularExpression(QStringLiteral("\\|ClinicalMode\\|true$"))).size() == 1,
                 qPrintable(settled.join('\n')));
        QVERIFY2(settled.filter(QRegularExpression(QStringLiteral("\\|ClinicalModeDefaulted\\|true$"))).size() == 1,
                 qPrintable(settled.join('\n')));

        // The window opens the profile and takes an import handed over to it; then it is killed.
        const QString killed = prepare({QStringLiteral("alice")}, true, QStringLiteral("killed"));
        QVERIFY(!killed.isEmpty());
        QProcess holder;
        QVERIFY(startWindow(holder, killed));
        r = run({"--datadir", killed, "--import", "ResMed", card(m_home + "/card", 1)});
        QVERIFY2(r.output.contains(QStringLiteral("Imported by the running Quilm into profile 'alice'")),
                 qPrintable(r.output.right(3000)));
        holder.kill();
        QVERIFY(holder.waitForFinished());
        QCOMPARE(count(killed, QStringLiteral("SELECT COUNT(*) FROM sessions")), 1);
        const QStringList afterKill = profileSettings(killed);
        QVERIFY2(afterKill.filter(QRegularExpression(QStringLiteral("\\|ClinicalMode\\|true$"))).size() == 1,
                 qPrintable(afterKill.join('\n')));
        QCOMPARE(run({"--datadir", killed, "--batch"}).exitCode, 0);
        QCOMPARE(profileSettings(killed), settled);
    }

    // A run whose predecessor did not close the database cleanly checks it first.
    void uncleanShutdown()
    {
        const QString folder = prepare({QStringLiteral("alice")});
        QVERIFY(!folder.isEmpty());
        const QString settingsFile = m_home + QStringLiteral("/.config/") + QStringLiteral("Quilm/Quilm 2.0.conf");
        testfiles::ChildRun r = run({"--datadir", folder, "--batch"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(QFileInfo::exists(settingsFile), qPrintable(settingsFile));
        {
            QSettings s(settingsFile, QSettings::IniFormat);
            s.setValue(QStringLiteral("db/CleanShutdown"), false);
        }
        r = run({"--datadir", folder, "--batch"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(!r.output.contains(QStringLiteral("Main: Clean shutdown flag OK")), qPrintable(r.output.right(3000)));
        QVERIFY2(r.output.contains(QStringLiteral("integrity"), Qt::CaseInsensitive), qPrintable(r.output.right(3000)));

        // A damaged database stops the next unclean start with 1.
        {
            QSettings s(settingsFile, QSettings::IniFormat);
            s.setValue(QStringLiteral("db/CleanShutdown"), false);
        }
        QFile db(folder + QStringLiteral("/quilm.db"));
        QVERIFY(db.open(QIODevice::ReadWrite));
        QVERIFY(db.seek(db.size() / 2));
        QVERIFY(db.write(QByteArray(4096 * 4, '\x5a')) > 0);
        db.close();
        r = run({"--datadir", folder, "--batch"});
        QCOMPARE(r.exitCode, 1);
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kAsQuilm)) {
        // A shorter wait for another program's database lock, so that running it out is quick.
        if (qEnvironmentVariableIsSet(kLockWaitMs))
            DatabaseManager::instance().setLockWaitBudget(qEnvironmentVariableIntValue(kLockWaitMs));
        const QString fault = qEnvironmentVariable(kFault);
        if (!fault.isEmpty() && !faultyvfs::install())
            return 3;
        if (fault == QLatin1String("read-only"))
            faultyvfs::setReadOnlyDatabases(true);
        if (fault.startsWith(QLatin1String("lock-after-commit:")) || fault.startsWith(QLatin1String("lock-before-settings:"))) {
            // An import's commit, not the few rows a profile's opening writes.
            faultyvfs::lockAfterCommit(200000, fault.section(QLatin1Char(':'), 1).toInt(),
                                       fault.startsWith(QLatin1String("lock-before-settings:")));
            DatabaseManager::instance().setLockWaitBudget(3000);
        }
        if (fault.startsWith(QLatin1String("sigterm-at:"))) {
            setStartupStepObserver([step = fault.section(QLatin1Char(':'), 1)](const QString &reached) {
                if (reached == step)
                    ::raise(SIGTERM);
            });
        }
        if (fault == QLatin1String("full-disk")) {
            faultyvfs::setFullDisk(true);
            // The disk fills while the import stores, as a large import's pages go out before its
            // commit.
            faultyvfs::spillEarly(kFullDiskHeapBytes);
            // Files may not grow past a size (as the log and the settings need), so the copies of
            // a card's night files fail as on a full disk.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = kFullDiskFileBytes;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        return quilmMain(argc, argv);
    }
    if (qEnvironmentVariableIsSet(kMakeProfiles))
        return makeProfiles(argc, argv);
    QCoreApplication app(argc, argv);
    TestBatchRun test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_batchRun.moc"
