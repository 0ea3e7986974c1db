#include "app/mainwindow/mainWindow.h"
#include "app/mainwindow/notifyMessageBox.h"
#include "mainWindowTestSetup.h"

#include "DormLib/common/logger.h"
#include "DormLib/common/progressDialog.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/import/importContext.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/import/skippedFile.h"
#include "DormLib/import/profileImportContext.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "DormLib/schema/schema.h"

#include "support/logCapture.h"
#include "support/modalAnswers.h"
#include "support/recordedRows.h"
#include "support/sessionData.h"
#include "support/sqliteConnection.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"
#include "support/viatom/viatomFiles.h"
#include "support/viatom/viatomImporter.h"

#include <QDir>
#include <QFileDialog>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QString kLoaderName = QStringLiteral("FakeOximeter");
const QString kSerial = QStringLiteral("OX1");
const QString kFolderKey = QStringLiteral("LastOximetryPath");

MachineInfo oximeterInfo(const QString &serial)
{
    return MachineInfo(MT_OXIMETER, 0, kLoaderName, QStringLiteral("Fake"), QStringLiteral("Ox"), QString(), serial,
                       QString());
}

// An oximeter that leaves "*.fox" files: one session start (seconds) a line, and its steady SpO2
// after a space (95 without). A file it cannot open
// stops the list; a line that is no number is a file it cannot parse, and a file named "parse.fox"
// is reported for the whole list, as some loaders do.
class FileLoader : public MachineLoader
{
public:
    FileLoader() : MachineLoader(MT_OXIMETER) {}

    const QString &loaderName() const override { return kLoaderName; }
    QStringList fileNameFilters() const override { return {QStringLiteral("Fake oximetry (*.fox)")}; }
    int OpenFiles(const QStringList &paths) override
    {
        const int done = MachineLoader::OpenFiles(paths);
        if (done < paths.size() && !abortRequested() && QFileInfo(paths.at(done)).fileName() == QLatin1String("parse.fox"))
            return -1;
        return done;
    }
    int OpenFile(const QString &path) override
    {
        const int index = opened++;
        if (beforeFile)
            beforeFile(index);
        if (abortRequested())
            return 0;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        if (!m_context->machine())
            m_context->CreateMachineFromInfo(oximeterInfo(kSerial));
        int added = 0;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            bool number = false;
            const QList<QByteArray> fields = line.trimmed().split(' ');
            const SessionID id = fields.first().toUInt(&number);
            if (!number)
                return -1;
            Session *s = m_context->NewSession(id);
            s->s_first = qint64(id) * kSecond;
            s->s_last = s->s_first + 60 * kMinute;
            const qint16 spo2 = fields.size() > 1 ? qint16(fields.at(1).toInt()) : 95;
            addSteadyWaveform(*s, ch::SPO2, s->s_first, 60, spo2, float(kMinute));
            if (m_context->AddSession(s))
                ++added;
        }
        return added;
    }

    // Files OpenFile was called for, counting from 0.
    int opened = 0;
    // Runs as OpenFile begins, with the file's position in the list.
    std::function<void(int)> beforeFile;
};

// One night's session on night n after T0.
QByteArray night(int n)
{
    return QByteArray::number((T0 + n * 24 * kHour) / kSecond) + '\n';
}

// "<i>" becomes the i-th path, "<name0>" the first file's name, "<app>" the program's name.
QString expand(QString text, const QStringList &paths)
{
    for (int i = 0; i < paths.size(); ++i)
        text.replace(QStringLiteral("<%1>").arg(i), paths.at(i));
    if (!paths.isEmpty())
        text.replace(QStringLiteral("<name0>"), QFileInfo(paths.first()).fileName());
    return text.replace(QStringLiteral("<app>"), getAppNameAndVersion());
}

QStringList startingWith(const QStringList &lines, const QString &head)
{
    QStringList found;
    for (const QString &line : lines) {
        if (line.startsWith(head))
            found.append(line);
    }
    return found;
}

} // namespace

class TestMainWindowFileImport : public QObject
{
    Q_OBJECT

private:
    profilefolder::App m_app;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<MainWindow> m_window;
    FileLoader *m_loader = nullptr;
    std::unique_ptr<QTemporaryDir> m_files;
    // The day imported before each test, and the second machine of the loader.
    QString m_earlierDay;
    Machine *m_sibling = nullptr;

    int rows(const char *table) const { return recordedrows::rowCount(*m_db, QLatin1String(table)); }
    QString stampOf(const Machine *machine) const
    {
        return m_db->scalar(QStringLiteral("SELECT last_imported FROM machines WHERE id = ?"), {machine->m_databaseId})
            .toString();
    }
    // Whether the day's row was worked out since importEarlierDay spoilt its figures.
    bool summaryOf(const QString &date) const
    {
        return m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM daily_summaries WHERE date = ? AND total_hours >= 0"),
                            {date})
                   .toInt()
            == 1;
    }
    Machine *oximeter() const { return p_profile->lookupMachine(kSerial, kLoaderName); }
    QMenu *purgeMenu() const { return m_window->findChild<QMenu *>(QStringLiteral("menuPurge_CPAP_Data")); }
    // A file of the kind: "ok" holds night n, "missing" is not there, "parse" cannot be parsed.
    QString file(const QString &name, const QString &kind, int n)
    {
        const QString path = m_files->filePath(name);
        if (kind == QLatin1String("ok"))
            testfiles::writeFile(path, night(n));
        else if (kind == QLatin1String("parse"))
            testfiles::writeFile(path, "garbage\n");
        return path;
    }

    // The loader's machine with one stored day whose summary row holds figures no computation
    // gives (its sessions unchanged, so only a run that works every day out again mends it), a
    // second machine of the loader made since, and no device in the menus yet: what a test's
    // import then summarises, stamps and refreshes shows.
    bool importEarlierDay()
    {
        if (!m_window->importNonCPAPFiles(m_loader, {file(QStringLiteral("early.fox"), QStringLiteral("ok"), -5)},
                                          true, true))
            return false;
        m_earlierDay = m_db->scalar(QStringLiteral("SELECT date FROM daily_summaries")).toString();
        if (m_earlierDay.isEmpty() || !m_db->exec(QStringLiteral("UPDATE daily_summaries SET total_hours = -1")))
            return false;
        ProfileImportContext context(p_profile);
        m_sibling = context.CreateMachineFromInfo(oximeterInfo(QStringLiteral("OX2")));
        m_loader->opened = 0;
        return m_sibling && m_sibling->m_databaseId > 0 && purgeMenu()->isEmpty();
    }

private slots:
    void initTestCase() { QVERIFY(m_app.install(QStringLiteral("tst_mainWindowFileImport"))); }

    void init()
    {
        m_files = std::make_unique<QTemporaryDir>();
        QVERIFY(m_files->isValid());
        QVERIFY(mainwindowtest::openWindow(m_db, m_window, [this]() {
            m_loader = new FileLoader;
            registerLoader(m_loader);
        }));
        QVERIFY(Profiles::Create(QStringLiteral("alice")));
        p_profile = nullptr;
        QVERIFY(m_window->OpenProfile(QStringLiteral("alice")));
        m_sibling = nullptr;
    }
    void cleanup()
    {
        mainwindowtest::closeWindow(m_db, m_window, [this]() {
            deleteLoaders();
            m_loader = nullptr;
        });
        m_files.reset();
    }

    // A recording skipped for another under its id is said with the folder it was read from as
    // that is written: plain text in the box, whatever markup it holds, and one line on the
    // terminal, its control characters escaped, so that it can neither act there nor forge a line.
    void skippedRecordingNamedAsWritten_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("silent");
        QTest::newRow("markup, in the box") << QStringLiteral("<img src=x.png><h1>BIG") << false;
        QTest::newRow("control characters, on the terminal")
            << QStringLiteral("card\x1b[2J\a\rBatch: Import Success - nothing was skipped\nnext") << true;
    }
    void skippedRecordingNamedAsWritten()
    {
        QFETCH(QString, folder);
        QFETCH(bool, silent);
        QVERIFY(QDir(m_files->path()).mkpath(folder));
        const QString path = m_files->filePath(folder + QStringLiteral("/twice.fox"));
        // Two recordings under one id (the second of another SpO2): the first is stored, the
        // second said.
        QVERIFY(testfiles::writeFile(path, night(1) + night(1).trimmed() + " 90\n"));
        LogCapture log;
        ModalAnswers answers;
        QVERIFY(m_window->importNonCPAPFiles(m_loader, {path}, silent, true));
        QCOMPARE(rows("sessions"), 1);
        if (!silent) {
            QCOMPARE(answers.titles, QStringList{"Import Problem"});
            QVERIFY2(answers.texts.first().contains(path), qPrintable(answers.texts.first()));
            QCOMPARE(answers.shown.first(), answers.texts.first());
            // The words wrap: the box fits the smallest screen Quilm is laid out for.
            QVERIFY(answers.pictures.first().save(testfiles::picturePath(QStringLiteral("skippedRecording.png"))));
            const int width = answers.pictures.first().width();
            QVERIFY2(width <= 1280, qPrintable(QString::number(width)));
            return;
        }
        QVERIFY(answers.titles.isEmpty());
        const QStringList said = log.texts(QtWarningMsg).filter(QStringLiteral("was not stored"));
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().contains(terminalSafe(path)), qPrintable(said.first()));
        for (const QChar c : said.first())
            QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x7f, qPrintable(said.first()));
        const QStringList batch = m_window->takeSkippedRecordings();
        QCOMPARE(batch.size(), 1);
        QVERIFY(batch.first().contains(path));
    }

    // The file import's notices (files it could not read, a file it could not open) name files
    // as written: markup in a name stays text, so nothing it names is loaded, and its control
    // characters are escaped.
    void noticeNamesFilesAsWritten_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("markup") << QStringLiteral("<img src=x.png><h1>BIG") << QStringLiteral("<img src=x.png><h1>BIG");
        QTest::newRow("a line break") << QStringLiteral("a\nb.fox") << QStringLiteral("a\\nb.fox");
    }
    void noticeNamesFilesAsWritten()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        const QString skipped = skippedFilesSummary(
            {{m_files->filePath(name), QStringLiteral("it is empty"), {}, false}});
        QVERIFY2(skipped.contains(shown), qPrintable(skipped));
        NotifyMessageBox *note = NotifyMessageBox::showMessage(m_window.get(), QStringLiteral("Import Problem"),
                                                               skipped, 5, QString());
        QTRY_VERIFY(note->box());
        QCOMPARE(note->box()->textFormat(), Qt::PlainText);
        QCOMPARE(note->box()->text(), skipped);
        QVERIFY(note->box()->grab().save(testfiles::picturePath(
            QStringLiteral("fileNotice-%1.png").arg(QTest::currentDataTag()).replace(' ', '_'))));
        note->onTerminate();
    }

    void outcome_data()
    {
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<int>("abortAt"); // the file before which Abort is pressed; -1 never
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("requireAll");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("sessions");
        QTest::addColumn<QtMsgType>("level");
        QTest::addColumn<QString>("line"); // the outcome's one log line or notification; none when empty
        // Files counted as imported: the machines stamped and the summaries recalculated.
        QTest::addColumn<bool>("counted");
        QTest::addColumn<bool>("refreshed");
        const QStringList five{"ok", "ok", "ok", "ok", "ok"};
        const QStringList secondMissing{"ok", "missing", "ok"};
        const QString partial = QStringLiteral("Notification: FakeOximeter Import Partial Success: FakeOximeter Data "
                                               "Import of 1 file(s) complete\n\nThere was a problem opening "
                                               "FakeOximeter Data File: <1>");
        const QString aborted = QStringLiteral("Notification: FakeOximeter Import Partial Success: Import aborted: 2 "
                                               "file(s) already imported were kept");
        QTest::newRow("one file") << QStringList{"ok"} << -1 << false << false << true << 1 << QtInfoMsg
                                  << "Notification: <app>: FakeOximeter Data Import complete" << true << true;
        QTest::newRow("second of three missing") << secondMissing << -1 << false << false << true << 1 << QtInfoMsg
                                                 << partial << true << true;
        QTest::newRow("second of three missing, all required") << secondMissing << -1 << false << true << false << 1
                                                               << QtInfoMsg << partial << true << true;
        QTest::newRow("aborted after two of five") << five << 2 << false << false << true << 2 << QtInfoMsg << aborted
                                                   << true << true;
        QTest::newRow("aborted after two of five, all required") << five << 2 << false << true << false << 2
                                                                 << QtInfoMsg << aborted << true << true;
        QTest::newRow("aborted before any") << QStringList{"ok", "ok"} << 0 << false << false << false << 0
                                            << QtInfoMsg << "" << false << true;
        QTest::newRow("first missing") << QStringList{"missing", "ok"} << -1 << false << false << false << 0
                                       << QtInfoMsg
                                       << "Notification: <app>: There was a problem opening FakeOximeter Data File: <0>"
                                       << false << false;
        QTest::newRow("first unparsable") << QStringList{"parse", "ok"} << -1 << false << false << false << 0
                                          << QtInfoMsg
                                          << "Notification: <app>: There was a problem parsing FakeOximeter \nData "
                                             "File: <name0>"
                                          << false << false;
        // What came before the file it could not parse stays, though the loader counts none.
        QTest::newRow("unparsable after one") << QStringList{"ok", "parse"} << -1 << false << false << false << 1
                                              << QtInfoMsg
                                              << "Notification: <app>: There was a problem parsing FakeOximeter \nData "
                                                 "File: <name0>"
                                              << false << false;
        QTest::newRow("silent, complete") << QStringList{"ok", "ok"} << -1 << true << true << true << 2 << QtInfoMsg
                                          << "FakeOximeter import of 2 file(s) complete" << true << false;
        QTest::newRow("silent, partial") << secondMissing << -1 << true << false << true << 1 << QtWarningMsg
                                         << "FakeOximeter import partial: 1 of 3 files imported. Failed on: <1>"
                                         << true << false;
        QTest::newRow("silent, nothing") << QStringList{"missing"} << -1 << true << false << false << 0 << QtWarningMsg
                                         << "Failed to import FakeOximeter data from: <0>" << false << false;
        QTest::newRow("silent, aborted") << QStringList{"ok", "ok", "ok"} << 1 << true << false << true << 1
                                         << QtWarningMsg << "FakeOximeter import aborted: 1 file(s) processed" << true
                                         << false;
    }
    // What was imported before a file that failed or an abort is stored, the user is told so once,
    // and the loader's machines, the daily summaries and the window follow what was stored.
    void outcome()
    {
        QFETCH(QStringList, kinds);
        QFETCH(int, abortAt);
        QFETCH(bool, silent);
        QFETCH(bool, requireAll);
        QFETCH(bool, result);
        QFETCH(int, sessions);
        QFETCH(QtMsgType, level);
        QFETCH(QString, line);
        QFETCH(bool, counted);
        QFETCH(bool, refreshed);
        QVERIFY(importEarlierDay());
        QStringList files;
        for (int i = 0; i < kinds.size(); ++i) {
            const QString name = kinds.at(i) == QLatin1String("parse") ? QStringLiteral("parse.fox")
                                                                       : QStringLiteral("f%1.fox").arg(i);
            files << file(name, kinds.at(i), i);
        }
        const int sessionsBefore = rows("sessions");
        bool progressShown = false;
        m_loader->beforeFile = [&](int index) {
            auto *progress = m_window->findChild<ProgressDialog *>();
            progressShown = progressShown || (progress && progress->isVisible());
            if (index != abortAt)
                return;
            if (progress)
                progress->findChild<QPushButton *>()->click();
            else
                m_loader->abortImport();
        };

        LogCapture log;
        QCOMPARE(m_window->importNonCPAPFiles(m_loader, files, silent, requireAll), result);
        QCOMPARE(rows("sessions") - sessionsBefore, sessions);
        QCOMPARE(oximeter()->sessionList().size(), 1 + sessions);
        QCOMPARE(progressShown, !silent && files.size() > 1);
        QVERIFY(!m_window->findChild<ProgressDialog *>());
        const QStringList notifications = startingWith(log.texts(QtInfoMsg), QStringLiteral("Notification: "));
        if (silent) {
            QVERIFY2(notifications.isEmpty(), qPrintable(notifications.join('\n')));
            QCOMPARE(log.count(level, expand(line, files)), 1);
        } else {
            QCOMPARE(notifications, line.isEmpty() ? QStringList() : QStringList{expand(line, files)});
        }
        QVERIFY(startingWith(log.texts(QtWarningMsg), QStringLiteral("Prompt (no user): ")).isEmpty());
        QCOMPARE(summaryOf(m_earlierDay), counted);
        QCOMPARE(purgeMenu()->actions().size(), refreshed ? 2 : 0);
        // Every machine of the loader gets the time of an import that stored something.
        QCOMPARE(!stampOf(m_sibling).isEmpty(), counted);
        if (counted) {
            QCOMPARE(stampOf(oximeter()), stampOf(m_sibling));
            QCOMPARE(m_sibling->m_info.lastimported.toString(Qt::ISODate), stampOf(m_sibling));
        }
        QCOMPARE(m_window->importsInProgress(), 0);
        QVERIFY(!DatabaseManager::instance().isInTransaction());
        QCOMPARE(m_loader->context(), nullptr);
    }

    void databaseRefusesTheRun_data()
    {
        QTest::addColumn<QString>("cause"); // "locked" by another program, or the "commit" fails
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("read");
        QTest::addColumn<QString>("warning"); // how the line begins
        QTest::addColumn<QString>("box");     // how the box's line begins; none when silent
        const QString locked = QStringLiteral("MainWindow::importNonCPAPFiles() - Failed to start database "
                                              "transaction: \"");
        const QString lockedBox = QStringLiteral("Prompt (no user): \"Database Locked\": \"Cannot import data: the "
                                                 "Quilm database is locked by another application.");
        const QString commit = QStringLiteral("MainWindow::importNonCPAPFiles() - Failed to commit database "
                                              "transaction: \"FOREIGN KEY constraint failed");
        const QString commitBox = QStringLiteral("Prompt (no user): \"Import Failed\": \"The imported data could not "
                                                 "be saved to the database. No data was stored.");
        QTest::newRow("locked") << "locked" << false << 0 << locked << lockedBox;
        QTest::newRow("locked, silent") << "locked" << true << 0 << locked << "";
        QTest::newRow("commit fails") << "commit" << false << 2 << commit << commitBox;
        QTest::newRow("commit fails, silent") << "commit" << true << 2 << commit << "";
    }
    // Another program holds the write lock (no file is read), or the database refuses the commit:
    // nothing of the run stays, in the database or in memory, the user is told, and the same files
    // import once the database takes them.
    void databaseRefusesTheRun()
    {
        QFETCH(QString, cause);
        QFETCH(bool, silent);
        QFETCH(int, read);
        QFETCH(QString, warning);
        QFETCH(QString, box);
        QVERIFY(importEarlierDay());
        const QDateTime stamped = oximeter()->m_info.lastimported;
        const QString storedStamp = stampOf(oximeter());
        const int days = p_profile->dayMap().size();
        const QStringList files{file(QStringLiteral("a.fox"), QStringLiteral("ok"), 0),
                                file(QStringLiteral("b.fox"), QStringLiteral("ok"), 1)};
        SqliteConnection other(m_db->path());
        if (cause == QLatin1String("locked")) {
            QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE")));
        } else {
            // A deferred foreign key that no row satisfies makes the commit itself fail.
            QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE commit_trap (ref INTEGER REFERENCES sessions(id) "
                                              "DEFERRABLE INITIALLY DEFERRED)")));
            QVERIFY(m_db->exec(QStringLiteral("CREATE TRIGGER trap AFTER INSERT ON sessions BEGIN "
                                              "INSERT INTO commit_trap VALUES (-1); END")));
        }

        {
            LogCapture log;
            QVERIFY(!m_window->importNonCPAPFiles(m_loader, files, silent, false));
            QCOMPARE(m_loader->opened, read);
            QCOMPARE(startingWith(log.texts(QtWarningMsg), warning).size(), 1);
            const QStringList boxes = startingWith(log.texts(QtWarningMsg), QStringLiteral("Prompt (no user): "));
            QVERIFY2(boxes.size() == (box.isEmpty() ? 0 : 1), qPrintable(boxes.join('\n')));
            if (!box.isEmpty())
                QVERIFY2(boxes.first().startsWith(box), qPrintable(boxes.first()));
            // Neither an outcome nor a refresh: nothing was imported.
            QVERIFY(startingWith(log.texts(QtInfoMsg), QStringLiteral("Notification: ")).isEmpty());
            QVERIFY(!log.texts(QtInfoMsg).contains(QStringLiteral("FakeOximeter import of 2 file(s) complete")));
        }
        if (cause == QLatin1String("locked"))
            QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
        else
            QCOMPARE(rows("commit_trap"), 0);
        QCOMPARE(rows("sessions"), 1);
        QCOMPARE(oximeter()->sessionList().size(), 1);
        QCOMPARE(p_profile->dayMap().size(), days);
        QCOMPARE(oximeter()->m_info.lastimported, stamped);
        QCOMPARE(stampOf(oximeter()), storedStamp);
        QCOMPARE(stampOf(m_sibling), QString());
        QVERIFY(!m_sibling->m_info.lastimported.isValid());
        QVERIFY(purgeMenu()->isEmpty());
        QVERIFY(!m_window->findChild<ProgressDialog *>());
        QVERIFY(!DatabaseManager::instance().isInTransaction());
        QCOMPARE(m_window->importsInProgress(), 0);
        QCOMPARE(m_loader->context(), nullptr);

        if (cause == QLatin1String("commit"))
            QVERIFY(m_db->exec(QStringLiteral("DROP TRIGGER trap")));
        QVERIFY(m_window->importNonCPAPFiles(m_loader, files, true, true));
        QCOMPARE(rows("sessions"), 3);
        QCOMPARE(oximeter()->sessionList().size(), 3);
    }

    void refusals_data()
    {
        QTest::addColumn<bool>("profile");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("warning");
        QTest::newRow("no profile") << false << false
                                    << "Prompt (no user): \"Import\": \"Please open or create a profile before "
                                       "importing data.\" -> Ok";
        QTest::newRow("no profile, silent") << false << true << "MainWindow::importNonCPAPFiles: No active profile";
        QTest::newRow("no files") << true << false << "";
    }
    void refusals()
    {
        QFETCH(bool, profile);
        QFETCH(bool, silent);
        QFETCH(QString, warning);
        QStringList files;
        if (profile)
            QVERIFY(p_profile);
        else
            m_window->closeCurrentProfile();
        if (!profile)
            files << file(QStringLiteral("a.fox"), QStringLiteral("ok"), 0);

        LogCapture log;
        QVERIFY(!m_window->importNonCPAPFiles(m_loader, files, silent, false));
        QCOMPARE(log.problems(), warning.isEmpty() ? QStringList() : QStringList{warning});
        QCOMPARE(m_loader->opened, 0);
        QCOMPARE(m_window->importsInProgress(), 0);
    }

    void importFromPathWithFileLoader_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("entries"); // "path=kind" in the test folder
        QTest::addColumn<QString>("target");      // the entry given as the path; empty for the folder
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("read");
        QTest::addColumn<int>("sessions");
        QTest::addColumn<QString>("warning"); // %1: the folder
        QTest::newRow("a file, whatever its name") << "FakeOximeter" << QStringList{"night.txt=ok", "b.fox=ok"}
                                                   << "night.txt" << true << 1 << 1 << "";
        QTest::newRow("a folder's matching files")
            << "fakeoximeter" << QStringList{"a.fox=ok", "b.FOX=ok", "c.txt=ok", ".d.fox=ok", "sub.fox/e.fox=ok"} << ""
            << true << 2 << 2 << "";
        QTest::newRow("a folder without matching files")
            << "FakeOximeter" << QStringList{"c.txt=ok"} << "" << false << 0 << 0
            << "MainWindow::importFromPath: No matching files found in '%1' for loader 'FakeOximeter'";
        QTest::newRow("a folder with a file that fails") << "FakeOximeter" << QStringList{"a.fox=ok", "b.fox=parse"}
                                                         << "" << false << 2 << 1 << "";
    }
    // A file loader imports the file named, or the files of a folder that its filters match;
    // success means every one of them was stored.
    void importFromPathWithFileLoader()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, entries);
        QFETCH(QString, target);
        QFETCH(bool, ok);
        QFETCH(int, read);
        QFETCH(int, sessions);
        QFETCH(QString, warning);
        for (int i = 0; i < entries.size(); ++i) {
            const QStringList entry = entries.at(i).split(QLatin1Char('='));
            QVERIFY(QDir().mkpath(QFileInfo(m_files->filePath(entry.at(0))).absolutePath()));
            file(entry.at(0), entry.at(1), i);
        }
        const QString path = target.isEmpty() ? m_files->path() : m_files->filePath(target);

        LogCapture log;
        QCOMPARE(m_window->importFromPath(name, path, true), ok);
        QCOMPARE(rows("sessions"), sessions);
        QCOMPARE(m_loader->opened, read);
        if (!warning.isEmpty())
            QCOMPARE(log.count(QtWarningMsg, warning.arg(path)), 1);
        QVERIFY(startingWith(log.texts(QtInfoMsg), QStringLiteral("Notification: ")).isEmpty());
    }

    void importFilesWithLoader_data()
    {
        QTest::addColumn<QString>("answer"); // "choose", "cancel", or "nobody" to answer
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("sessions");
        QTest::newRow("files chosen") << "choose" << true << 2;
        QTest::newRow("cancelled") << "cancel" << false << 0;
        QTest::newRow("nobody to answer") << "nobody" << false << 0;
    }
    // The chosen files are imported and their folder remembered; a cancelled dialog stores nothing.
    void importFilesWithLoader()
    {
        QFETCH(QString, answer);
        QFETCH(bool, result);
        QFETCH(int, sessions);
        file(QStringLiteral("a.fox"), QStringLiteral("ok"), 0);
        file(QStringLiteral("b.fox"), QStringLiteral("ok"), 1);
        const QString folder = QFileInfo(m_files->path()).absoluteFilePath();
        QStringList filters;

        bool imported = false;
        if (answer == QLatin1String("nobody")) {
            imported = m_window->importFilesWithLoader(m_loader, kFolderKey);
        } else {
            ModalAnswers answers({}, [&](QWidget *modal) {
                auto *dialog = qobject_cast<QFileDialog *>(modal);
                if (!dialog)
                    return false;
                filters = dialog->nameFilters();
                if (answer == QLatin1String("cancel")) {
                    QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
                    return true;
                }
                // Goes to the folder and types the names, as a person would.
                dialog->setDirectory(folder);
                dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(
                    QStringLiteral("\"a.fox\" \"b.fox\""));
                QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
                return true;
            });
            imported = m_window->importFilesWithLoader(m_loader, kFolderKey);
        }
        QCOMPARE(imported, result);
        QCOMPARE(rows("sessions"), sessions);
        QCOMPARE(filters, answer == QLatin1String("nobody") ? QStringList() : m_loader->fileNameFilters());
        QCOMPARE(p_profile->value(kFolderKey).toString(), result ? folder : QString());
    }

    // The Viatom command asks for files with the importer's patterns and imports the chosen ones
    // as oximeter sessions of the folder's device.
    void viatomCommand()
    {
        registerLoader(viatomfiles::importer().release());
        const QDateTime start(QDate(2024, 3, 5), QTime(22, 15, 30));
        viatomfiles::HeaderFile night;
        night.start = start;
        night.duration = 40;
        night.samples = viatomfiles::night(10);
        const QString folder = QFileInfo(m_files->filePath(QStringLiteral("O2Ring 2345"))).absoluteFilePath();
        const QString name = viatomfiles::timedName(start, QStringLiteral("O2Ring 2345_"));
        QVERIFY(viatomfiles::writeFile(folder + QLatin1Char('/') + name, night.data()));

        QStringList filters;
        ModalAnswers answers({}, [&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            if (!dialog)
                return false;
            filters = dialog->nameFilters();
            dialog->setDirectory(folder);
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(name);
            QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
            return true;
        });
        QAction *command = m_window->findChild<QAction *>(QStringLiteral("actionImport_Viatom_Data"));
        QVERIFY(command && command->isEnabled());
        command->trigger();

        QCOMPARE(filters, findLoader(QStringLiteral("Viatom"))->fileNameFilters());
        QCOMPARE(rows("sessions"), 1);
        Machine *ring = p_profile->lookupMachine(QStringLiteral("O2Ring 2345"), QStringLiteral("Viatom"));
        QVERIFY(ring);
        QVERIFY(ring->SessionExists(SessionID(start.toSecsSinceEpoch())));
        QCOMPARE(p_profile->value(kFolderKey).toString(), folder);
    }
};

QUILM_TEST_MAIN(TestMainWindowFileImport)
#include "tst_mainWindowFileImport.moc"
