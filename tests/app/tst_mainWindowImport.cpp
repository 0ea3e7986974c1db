#include "app/mainwindow/mainWindow.h"
#include "app/mainwindow/notifyMessageBox.h"
#include "mainWindowTestSetup.h"

#include "DormLib/common/appWindow.h"
#include "DormLib/common/constants.h"
#include "DormLib/common/graphicsEngine.h"
#include "DormLib/common/dataFolder.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/common/progressDialog.h"
#include "DormLib/common/prompts.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/import/importContext.h"
#include "DormLib/import/importTask.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "DormLib/profiles/userInfo.h"
#include "DormLib/schema/schema.h"
#include "graphs/graphHooks.h"
#include "graphs/gGraphView.h"
#include "pages/daily.h"
#include "pages/welcome.h"

#include "support/isolatedSettings.h"
#include "support/faultyVfs.h"
#include "support/logCapture.h"
#include "support/modalAnswers.h"
#include "support/recordedRows.h"
#include "support/sessionData.h"
#include "support/sqliteConnection.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QToolButton>
#include <QtTest>
#include <QMenu>

#include <functional>
#include <memory>

namespace {

const QString kCardFile = QStringLiteral("FAKE.TXT");
const QString kSerial = QStringLiteral("F100");
// Beside the card file, the serial of a card that is not kSerial's.
const QString kSerialFile = QStringLiteral("SERIAL.TXT");

// One piece of a loader's work on its task list.
class FakeTask : public ImportTask
{
public:
    explicit FakeTask(std::function<void()> work) : m_work(std::move(work)) {}
    void run() override { m_work(); }

private:
    std::function<void()> m_work;
};

// A card reader for the tests: a folder holding "FAKE.TXT", one session start (seconds) a line.
// Sessions go through the import context, or with throughTasks through the loader's task list and
// store loop, as the card loaders hand them over.
class FakeLoader : public MachineLoader
{
public:
    FakeLoader() : MachineLoader(MT_CPAP) {}

    bool Detect(const QString &path) override { return QFileInfo::exists(path + QLatin1Char('/') + kCardFile); }
    MachineInfo PeekInfo(const QString &path) override
    {
        QFile serialFile(path + QLatin1Char('/') + kSerialFile);
        const QString serial =
            serialFile.open(QIODevice::ReadOnly) ? QString::fromLatin1(serialFile.readAll().trimmed()) : kSerial;
        MachineInfo info(MT_CPAP, 0, loaderName(), brand, model, QString(), serial, QString());
        info.dataversion = version;
        return info;
    }
    int loaderVersion() const override { return version; }
    bool skipsBackupOffer() const override { return skipsOffer; }
    int Open(const QString &path) override
    {
        ++opened;
        lastPath = path;
        if (duringOpen)
            duringOpen();
        QFile file(path + QLatin1Char('/') + kCardFile);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        m_context->CreateMachineFromInfo(PeekInfo(path));
        int added = 0;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            const SessionID id = line.trimmed().toUInt();
            if (m_context->HasSession(id))
                continue;
            if (throughTasks) {
                addTask(new FakeTask([this, id] {
                    ++tasksRun;
                    queueNewSession(newSession(id));
                    if (afterTask)
                        afterTask();
                }));
            } else if (m_context->AddSession(newSession(id))) {
                ++added;
            }
        }
        if (throughTasks) {
            runTasks();
            return finishAddingSessions(&added) ? added : -1;
        }
        if (refusedFrom)
            refuseRecording(m_context->machine(), 1700000000, qint64(1700000000) * kSecond,
                            QStringLiteral("the machine holds another recording under its id"), refusedFrom->first,
                            refusedFrom->second);
        return forcedResult ? *forcedResult : added;
    }
    const QString &loaderName() const override
    {
        static const QString name = QStringLiteral("FakeLoader");
        return name;
    }

    QString brand = QStringLiteral("Fake");
    QString model = QStringLiteral("One");
    int opened = 0;
    QString lastPath;
    std::optional<int> forcedResult;
    // Open refuses a recording read from the first files, the machine holding one read from the
    // second under its id.
    std::optional<QPair<QStringList, QStringList>> refusedFrom;
    std::function<void()> duringOpen;
    int version = 0;
    bool skipsOffer = false;
    bool throughTasks = false;
    int tasksRun = 0;
    std::function<void()> afterTask;
    // Pressure samples of each session that do not compress: the store then needs pages.
    int noisySamples = 0;

private:
    Session *newSession(SessionID id)
    {
        Session *s = m_context->NewSession(id);
        s->s_first = qint64(id) * kSecond;
        s->s_last = s->s_first + 60 * kMinute;
        if (noisySamples > 0) {
            QVector<qint16> samples(noisySamples);
            quint32 seed = id;
            for (qint16 &sample : samples) {
                seed = seed * 1664525U + 1013904223U;
                sample = qint16(seed >> 16);
            }
            addWaveform(*s, ch::Pressure, s->s_first, samples, float(60 * kMinute) / float(noisySamples));
        } else {
            addSteadyWaveform(*s, ch::Pressure, s->s_first, 60, 100, float(kMinute));
        }
        return s;
    }
};

QByteArray nights(int first, int count)
{
    QByteArray text;
    for (int i = first; i < first + count; ++i)
        text += QByteArray::number((T0 + i * 24 * kHour) / kSecond) + '\n';
    return text;
}

// Every row of every table of the file as another program reads it, sorted: for comparing whole
// database states.
QStringList contents(const QString &path, const QStringList &onlyTables = {})
{
    SqliteConnection db(path);
    QStringList tables;
    QSqlQuery query(db.db());
    if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")))
        return {QStringLiteral("unreadable")};
    while (query.next())
        tables << query.value(0).toString();
    QStringList lines;
    for (const QString &table : std::as_const(tables)) {
        if (!onlyTables.isEmpty() && !onlyTables.contains(table))
            continue;
        QSqlQuery rows(db.db());
        if (!rows.exec(QStringLiteral("SELECT * FROM \"%1\"").arg(table)))
            return {QStringLiteral("unreadable ") + table};
        while (rows.next()) {
            QStringList values;
            for (int i = 0; i < rows.record().count(); ++i) {
                const QVariant value = rows.value(i);
                values << (value.isNull() ? QStringLiteral("NULL")
                                          : value.typeId() == QMetaType::QByteArray
                                              ? QString::fromLatin1(value.toByteArray().toHex())
                                              : value.toString());
            }
            lines << table + QStringLiteral(": ") + values.join(QLatin1Char('|'));
        }
    }
    lines.sort();
    return lines;
}

using mainwindowtest::ScriptedAnswers;

// Hands every event of the application to see while it lives.
class EventWatch : public QObject
{
public:
    explicit EventWatch(std::function<void(QObject *, QEvent *)> see) : m_see(std::move(see))
    {
        qApp->installEventFilter(this);
    }
    ~EventWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *object, QEvent *event) override
    {
        m_see(object, event);
        return false;
    }

private:
    std::function<void(QObject *, QEvent *)> m_see;
};

} // namespace

class TestMainWindowImport : public QObject
{
    Q_OBJECT

private:
    profilefolder::App m_app;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<MainWindow> m_window;
    FakeLoader *m_loader = nullptr;
    QTemporaryDir m_cards;

    // A card with sessions nights from night firstNight on.
    QString card(const QString &name, int sessions, int firstNight = 0)
    {
        const QString folder = m_cards.path() + QLatin1Char('/') + name;
        testfiles::writeFile(folder + QLatin1Char('/') + kCardFile, nights(firstNight, sessions));
        return folder;
    }
    int rows(const char *table) const { return recordedrows::rowCount(*m_db, QLatin1String(table)); }
    int fakeMachineRows() const
    {
        return m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM machines WHERE loader_name = ?"), {m_loader->loaderName()})
            .toInt();
    }
    Machine *fakeMachine() const { return p_profile ? p_profile->lookupMachine(kSerial, m_loader->loaderName()) : nullptr; }
    // Makes the profiles through the library, closes them, then opens the first in the window.
    // Opens alice's profile with prompts shown and answered as a person would (folder for a folder
    // dialog): whether it opened; titles receives those of the boxes.
    bool openAnswered(const QString &folder, QStringList &titles)
    {
        Prompts::setInteractive(true);
        setAppMainWindow(m_window.get());
        bool opened = false;
        {
            ScriptedAnswers answers(folder);
            opened = m_window->OpenProfile(QStringLiteral("alice"));
            titles = answers.titles;
        }
        setAppMainWindow(nullptr);
        Prompts::resetInteractive();
        return opened;
    }

    // Words from outside (a card, a database) as the window is given them, and as it shows them.
    static void outsideWords()
    {
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("shown");
        QTest::newRow("forged line") << "\nBatch: Import Success\n"
                                     << "\\nBatch: Import Success\\n";
        QTest::newRow("terminal controls") << QStringLiteral("\x1b]0;t\a\r\b\x7f") + QChar(0x9b) + QStringLiteral("31m")
                                           << "\\x1b]0;t\\x07\\r\\x08\\x7f\\x9b31m";
        QTest::newRow("markup and a tab") << "<h1>BIG</h1><img src=x.png>\t"
                                          << "<h1>BIG</h1><img src=x.png>\\t";
    }

    void makeProfiles(const QStringList &names)
    {
        for (const QString &name : names)
            QVERIFY(Profiles::Create(name));
        p_profile = nullptr;
        QVERIFY(m_window->OpenProfile(names.first()));
    }

private slots:
    void initTestCase()
    {
        // Before any connection: they all go through it.
        QVERIFY(faultyvfs::install());
        QVERIFY(m_app.install(QStringLiteral("tst_mainWindowImport")));
        QVERIFY(m_cards.isValid());
    }

    void init()
    {
        QVERIFY(mainwindowtest::openWindow(m_db, m_window, [this]() {
            m_loader = new FakeLoader;
            registerLoader(m_loader);
        }));
    }
    void cleanup()
    {
        mainwindowtest::closeWindow(m_db, m_window, [this]() {
            deleteLoaders();
            m_loader = nullptr;
        });
    }

    void importFromPathByName_data()
    {
        QTest::addColumn<QString>("loader");
        QTest::addColumn<QString>("where"); // "card", "plain" (no card file) or "missing"
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("warning"); // %1: the path
        QTest::newRow("loader name") << "FakeLoader" << "card" << true << "";
        QTest::newRow("name in other case") << "fakeLOADER" << "card" << true << "";
        QTest::newRow("name without Loader") << "fake" << "card" << true << "";
        QTest::newRow("CPAP detects the card") << "cpap" << "card" << true << "";
        QTest::newRow("CPAP on a folder nobody knows")
            << "CPAP" << "plain" << false
            << "MainWindow::importCPAPFromPath: No CPAP loader recognized data structure at: %1";
        QTest::newRow("unknown name") << "Nope" << "card" << false
                                      << "MainWindow::importFromPath: Loader 'Nope' not recognized. Available "
                                         "loaders: CPAP, FakeLoader, Zeo, Somnopose, Dreem";
        QTest::newRow("missing path") << "FakeLoader" << "missing" << false
                                      << "MainWindow::importFromPath: Path does not exist: %1";
        QTest::newRow("CPAP on a missing path") << "CPAP" << "missing" << false
                                                << "MainWindow::importCPAPFromPath: Path does not exist: %1";
    }
    void importFromPathByName()
    {
        QFETCH(QString, loader);
        QFETCH(QString, where);
        QFETCH(bool, ok);
        QFETCH(QString, warning);
        makeProfiles({QStringLiteral("alice")});
        QString path = card(QStringLiteral("card"), 3);
        if (where == QLatin1String("plain"))
            QVERIFY(QFile::remove(path + QLatin1Char('/') + kCardFile));
        else if (where == QLatin1String("missing"))
            path += QStringLiteral("/gone");

        LogCapture log;
        QCOMPARE(m_window->importFromPath(loader, path, true), ok);
        QCOMPARE(rows("sessions"), ok ? 3 : 0);
        QCOMPARE(m_loader->opened, ok ? 1 : 0);
        if (ok) {
            QCOMPARE(log.count(QtInfoMsg, QStringLiteral("Imported 3 CPAP session(s) from %1").arg(path)), 1);
            QCOMPARE(p_profile->value(QStringLiteral("LastCPAPPath")).toString(), path);
        } else {
            QCOMPARE(log.count(QtWarningMsg, warning.arg(path)), 1);
        }
    }

    void importCPAPResults_data()
    {
        QTest::addColumn<int>("sessions");
        QTest::addColumn<std::optional<int>>("forced");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("storedSessions");
        QTest::addColumn<int>("storedMachines");
        QTest::addColumn<QString>("line");
        QTest::newRow("imported") << 2 << std::optional<int>() << 2 << 2 << 1 << "Imported 2 CPAP session(s) from %1";
        QTest::newRow("nothing on a first import") << 0 << std::optional<int>() << 0 << 0 << 0
                                                   << "Already up to date with CPAP data at %1";
        QTest::newRow("failure keeps nothing") << 2 << std::optional<int>(-1) << -1 << 0 << 0
                                               << "MainWindow::importCPAP rolled back the import from %1; no data "
                                                  "was stored";
    }
    // A run whose card holds a recording under the id of one stored earlier keeps the rest, and
    // names the files or folders of both and what the user can do: in the window's box, on the
    // terminal of a run without a window, and in the answer to a hand-over. Without notes of the
    // stored one, the files of the one read alone.
    void recordingsUnderOneIdAreNamed_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>("noted");
        QTest::newRow("window") << "window" << true;
        QTest::newRow("batch") << "batch" << true;
        QTest::newRow("batch, stored one not noted") << "batch" << false;
        QTest::newRow("hand-over") << "hand-over" << true;
    }
    void recordingsUnderOneIdAreNamed()
    {
        QFETCH(QString, road);
        QFETCH(bool, noted);
        makeProfiles({QStringLiteral("alice")});
        const QString path = card(QStringLiteral("card"), 2);
        const QStringList stored = noted ? QStringList{QStringLiteral("DATA_1.INI"), QStringLiteral("DATA_1.FLW")}
                                         : QStringList();
        m_loader->refusedFrom = qMakePair(QStringList{path + QStringLiteral("/DATA_2")}, stored);
        // The stored one's files are named with their folder where they lie there.
        for (const QString &name : stored)
            QVERIFY(testfiles::writeFile(path + QLatin1Char('/') + name, "stored"));
        const QString storedOne = noted ? QStringLiteral("a recording (read from %1/DATA_1.INI, %1/DATA_1.FLW)").arg(path)
                                        : QStringLiteral("a recording");
        const QString expected =
            QStringLiteral("The recording starting Tue Nov 14 2023 22:13:20 in %1/DATA_2 was not stored: %2, stored "
                           "by an earlier import, holds its id (id 1700000000 of machine F100). A machine keeps one "
                           "recording for each id, so this one stays unstored while that one is stored, and every "
                           "import of these files says so again. If both recordings are yours, tell the developers.")
                .arg(path, storedOne);

        LogCapture log;
        if (road == QLatin1String("window")) {
            setAppMainWindow(m_window.get());
            QStringList titles;
            QStringList shown;
            {
                ModalAnswers answers;
                QCOMPARE(m_window->importCPAP(ImportSource{path, m_loader}, QStringLiteral("Importing Data"), false),
                         2);
                titles = answers.titles;
                shown = answers.shown;
            }
            setAppMainWindow(nullptr);
            QCOMPARE(titles, QStringList{"Import Problem"});
            QCOMPARE(shown.first(), QStringLiteral("Imported 2 CPAP session(s) from\n\n%1\n\n").arg(path) + expected);
        } else if (road == QLatin1String("batch")) {
            QVERIFY(m_window->importFromPath(QStringLiteral("FakeLoader"), path, true));
            QVERIFY(log.texts(QtCriticalMsg).isEmpty());
            QCOMPARE(m_window->takeSkippedRecordings(), QStringList{expected});
        } else {
            ImportHandover::Request request;
            request.imports = {{QStringLiteral("FakeLoader"), path}};
            const ImportHandover::Reply reply = m_window->handleImportRequest(request);
            QCOMPARE(reply.exitCode, int(ImportHandover::ExitImported));
            QCOMPARE(reply.message,
                     QStringLiteral("Imported by the running Quilm into profile 'alice': FakeLoader from "
                                    "%1. %2")
                         .arg(path, expected));
        }
        QCOMPARE(rows("sessions"), 2);
        for (const QString &line : log.problems())
            QVERIFY2(!line.contains(QStringLiteral("Couldn't find any valid Device Data")), qPrintable(line));
    }

    // A card folder whose name holds markup, a line break or terminal controls is named in the
    // box that asks and in the one that tells of a recording left unstored as text, its controls
    // escaped as the terminal shows them.
    void cardFolderWordsStayText_data() { outsideWords(); }
    void cardFolderWordsStayText()
    {
        QFETCH(QString, words);
        QFETCH(QString, shown);
        makeProfiles({QStringLiteral("alice")});
        const QString path = card(QStringLiteral("card ") + words, 2);
        (*p_profile)[QStringLiteral("LastCPAPPath")] = path;
        p_profile->cpap->setAutoImport(false);
        m_loader->refusedFrom = qMakePair(QStringList{path + QStringLiteral("/DATA_2")}, QStringList());

        setAppMainWindow(m_window.get());
        QStringList titles;
        QStringList texts;
        QList<QImage> pictures;
        {
            ModalAnswers answers({QStringLiteral("Yes")});
            m_window->on_action_Import_Data_triggered();
            titles = answers.titles;
            texts = answers.shown;
            pictures = answers.pictures;
        }
        setAppMainWindow(nullptr);
        QCOMPARE(titles, (QStringList{"CPAP Data Located", "Import Problem"}));
        QCOMPARE(rows("sessions"), 2);
        const QString folder = m_cards.path() + QStringLiteral("/card ") + shown;
        for (int i = 0; i < texts.size(); ++i) {
            QVERIFY2(texts.at(i).contains(folder), qPrintable(texts.at(i)));
            for (const QChar c : texts.at(i))
                QVERIFY2(c == QLatin1Char('\n') || (c.unicode() >= 0x20 && (c.unicode() < 0x7f || c.unicode() >= 0xa0)),
                         qPrintable(texts.at(i)));
            const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
            QVERIFY(pictures.at(i).save(testfiles::picturePath(QStringLiteral("cardFolderWords-%1-%2.png").arg(tag).arg(i))));
        }
        // Named in the unstored recording's words as well as the box's own.
        QVERIFY2(texts.last().contains(QStringLiteral("in %1/DATA_2 was not stored").arg(folder)), qPrintable(texts.last()));
    }

    // Everything the run wrote is committed together, or rolled back together when it fails.
    void importCPAPResults()
    {
        QFETCH(int, sessions);
        QFETCH(std::optional<int>, forced);
        QFETCH(int, result);
        QFETCH(int, storedSessions);
        QFETCH(int, storedMachines);
        QFETCH(QString, line);
        makeProfiles({QStringLiteral("alice")});
        const QString path = card(QStringLiteral("results"), sessions);
        m_loader->forcedResult = forced;

        LogCapture log;
        QCOMPARE(m_window->importCPAP(ImportSource{path, m_loader}, QStringLiteral("Importing Data"), true), result);
        QCOMPARE(rows("sessions"), storedSessions);
        QCOMPARE(fakeMachineRows(), storedMachines);
        QVERIFY(log.texts(QtInfoMsg).contains(line.arg(path)) || log.texts(QtWarningMsg).contains(line.arg(path)));
        QVERIFY(!DatabaseManager::instance().isInTransaction());
        QCOMPARE(m_window->importsInProgress(), 0);
        Machine *machine = fakeMachine();
        // A device the run stored nothing of is not kept in memory either, where closing the
        // profile would store it.
        QCOMPARE(machine != nullptr, storedMachines > 0);
        if (machine)
            QCOMPARE(m_db->scalar(QStringLiteral("SELECT last_imported IS NOT NULL AND last_imported <> '' FROM "
                                                 "machines WHERE id = ?"),
                                  {machine->m_databaseId})
                         .toBool(),
                     result > 0);
        if (machine)
            QCOMPARE(machine->sessionList().size(), storedSessions);
    }

    // A device met for the first time that gives no session leaves no row, in the database or
    // through the profile's close; one the profile had before stays when nothing new comes.
    void deviceWithoutSessions()
    {
        makeProfiles({QStringLiteral("alice")});
        const QString empty = card(QStringLiteral("empty"), 0);
        LogCapture log;
        QCOMPARE(m_window->importCPAP(ImportSource{empty, m_loader}, QString(), true), 0);
        QCOMPARE(fakeMachineRows(), 0);
        QVERIFY(!fakeMachine());
        QVERIFY(!DatabaseManager::instance().isInTransaction());
        m_window->closeCurrentProfile();
        QCOMPARE(fakeMachineRows(), 0);

        QVERIFY(m_window->OpenProfile(QStringLiteral("alice")));
        QCOMPARE(m_window->importCPAP(ImportSource{card(QStringLiteral("two"), 2), m_loader}, QString(), true), 2);
        QCOMPARE(m_window->importCPAP(ImportSource{empty, m_loader}, QString(), true), 0);
        QCOMPARE(log.count(QtInfoMsg, QStringLiteral("Already up to date with CPAP data at %1").arg(empty)), 2);
        QCOMPARE(fakeMachineRows(), 1);
        QVERIFY(fakeMachine());
        QCOMPARE(fakeMachine()->sessionList().size(), 2);
        QCOMPARE(rows("sessions"), 2);
    }

    void importFillsDeviceMenus_data()
    {
        QTest::addColumn<bool>("handedOver");
        QTest::newRow("from the menu") << false;
        QTest::newRow("handed over by another process") << true;
    }
    // A device an import brings in is offered for rebuild and purge at once, and the profile's
    // first import makes its pages usable, whoever asked for the import.
    void importFillsDeviceMenus()
    {
        QFETCH(bool, handedOver);
        makeProfiles({QStringLiteral("alice")});
        auto *rebuild = m_window->findChild<QMenu *>(QStringLiteral("menu_Rebuild_CPAP_Data"));
        QVERIFY(rebuild && rebuild->isEmpty());
        QTabWidget *tabs = m_window->tabWidget();
        QVERIFY(!tabs->isTabEnabled(tabs->indexOf(m_window->daily())));
        const QString path = card(QStringLiteral("menus"), 1);
        if (handedOver) {
            ImportHandover::Request request;
            request.imports = {{QStringLiteral("CPAP"), path}};
            QCOMPARE(m_window->handleImportRequest(request).exitCode, int(ImportHandover::ExitImported));
        } else {
            QVERIFY(m_window->importCPAPFromPath(path, false));
        }
        QVERIFY(tabs->isTabEnabled(tabs->indexOf(m_window->daily())));
        QCOMPARE(rebuild->actions().size(), 1);
        QCOMPARE(rebuild->actions().first()->text(), QStringLiteral("Fake One F100"));
        QCOMPARE(m_window->findChild<QMenu *>(QStringLiteral("menuPurge_CPAP_Data"))->actions().size(), 1);
    }

    void nullLoaderImportsNothing()
    {
        makeProfiles({QStringLiteral("alice")});
        QCOMPARE(m_window->importCPAP(ImportSource{card(QStringLiteral("n"), 1), nullptr}, QString(), true), 0);
        QCOMPARE(m_window->importsInProgress(), 0);
        QCOMPARE(rows("sessions"), 0);
    }

    void secondImportAfterFailedOne_data()
    {
        QTest::addColumn<bool>("failStore");
        QTest::newRow("loader failed") << false;
        QTest::newRow("store failed") << true;
    }
    // A rolled-back run leaves no row ids or sessions in memory that would stop the next run.
    void secondImportAfterFailedOne()
    {
        QFETCH(bool, failStore);
        makeProfiles({QStringLiteral("alice")});
        const QString path = card(QStringLiteral("again"), 3);
        if (failStore)
            QVERIFY(m_db->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON sessions BEGIN "
                                              "SELECT RAISE(ABORT, 'refused'); END")));
        else
            m_loader->forcedResult = -1;

        QCOMPARE(m_window->importCPAP(ImportSource{path, m_loader}, QString(), true), -1);
        QCOMPARE(rows("sessions"), 0);
        QCOMPARE(fakeMachineRows(), 0);
        QVERIFY(!fakeMachine());

        if (failStore)
            QVERIFY(m_db->exec(QStringLiteral("DROP TRIGGER refuse")));
        m_loader->forcedResult.reset();
        QCOMPARE(m_window->importCPAP(ImportSource{path, m_loader}, QString(), true), 3);
        QCOMPARE(rows("sessions"), 3);
        QCOMPARE(fakeMachineRows(), 1);
        const qint64 row = m_db->scalar(QStringLiteral("SELECT id FROM machines WHERE loader_name = ?"), {m_loader->loaderName()}).toLongLong();
        QCOMPARE(fakeMachine()->m_databaseId, row);
        QCOMPARE(fakeMachine()->sessionList().size(), 3);
    }

    // Abort pressed once two of four sessions were read: the sessions stored are kept, and what
    // the user reads says that the import was aborted, how many it kept and that importing the
    // card again completes it. Batch runs and hand-overs do not count it as done.
    void abortedImportSaysSo_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("window") << "window";
        QTest::newRow("batch") << "batch";
        QTest::newRow("hand-over") << "hand-over";
    }
    void abortedImportSaysSo()
    {
        QFETCH(QString, road);
        makeProfiles({QStringLiteral("alice")});
        const QString path = card(QStringLiteral("aborted"), 4);
        m_loader->throughTasks = true;
        bool pressed = false;
        m_loader->afterTask = [this, &pressed] {
            if (m_loader->tasksRun != 2)
                return;
            // The window's progress has the button a person presses.
            auto *progress = qobject_cast<ProgressDialog *>(QApplication::activeModalWidget());
            QPushButton *abort = nullptr;
            for (QPushButton *button : progress ? progress->findChildren<QPushButton *>() : QList<QPushButton *>()) {
                if (button->text() == QStringLiteral("Abort"))
                    abort = button;
            }
            pressed = abort != nullptr;
            if (abort)
                abort->click();
            else
                m_loader->abortImport();
        };

        LogCapture log;
        if (road == QLatin1String("window")) {
            QCOMPARE(m_window->importCPAP(ImportSource{path, m_loader}, QStringLiteral("Importing Data"), false), 2);
            QVERIFY(pressed);
            QCOMPARE(log.containing(QStringLiteral("Notification: ")),
                     QStringList{QStringLiteral("Notification: Import Aborted: The import was aborted. The 2 CPAP "
                                                "session(s) stored before it stopped were kept.\n\n%1\n\nImport the "
                                                "card again to complete the import.")
                                     .arg(path)});
        } else if (road == QLatin1String("batch")) {
            QVERIFY(!m_window->importFromPath(QStringLiteral("FakeLoader"), path, true));
            QVERIFY(log.texts(QtWarningMsg)
                        .contains(QStringLiteral("CPAP import from %1 aborted: 2 session(s) stored before it stopped "
                                                 "were kept; importing it again completes the import")
                                      .arg(path)));
        } else {
            ImportHandover::Request request;
            request.imports = {{QStringLiteral("FakeLoader"), path}};
            const ImportHandover::Reply reply = m_window->handleImportRequest(request);
            QCOMPARE(reply.exitCode, 1);
            QCOMPARE(reply.message, QStringLiteral("Import aborted for loader 'FakeLoader' from '%1'; what it stored "
                                                   "before it stopped was kept (in the running Quilm, profile "
                                                   "'alice'; see its debug log)")
                                        .arg(path));
        }
        QVERIFY(log.containing(QStringLiteral("Import Success")).isEmpty());
        QCOMPARE(rows("sessions"), 2);
        QVERIFY(m_window->lastImportAborted());

        // The next import of the card completes it.
        m_loader->afterTask = nullptr;
        QCOMPARE(m_window->importCPAP(ImportSource{path, m_loader}, QStringLiteral("Importing Data"), true), 2);
        QVERIFY(!m_window->lastImportAborted());
        QCOMPARE(rows("sessions"), 4);
    }

    // A Return or Enter that reaches the import's progress (press and release), e.g. typed into
    // the folder dialog just closed, does not abort the import; a click on Abort does.
    void onlyAClickAborts_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("aborts");
        QTest::newRow("Return") << "Return" << false;
        QTest::newRow("Enter") << "Enter" << false;
        QTest::newRow("click") << "click" << true;
    }
    void onlyAClickAborts()
    {
        QFETCH(QString, input);
        QFETCH(bool, aborts);
        makeProfiles({QStringLiteral("alice")});
        const QString path = card(QStringLiteral("keys"), 4);
        m_loader->throughTasks = true;
        bool delivered = false;
        m_loader->afterTask = [&] {
            if (m_loader->tasksRun != 2)
                return;
            auto *progress = qobject_cast<ProgressDialog *>(QApplication::activeModalWidget());
            auto *abort = progress ? progress->findChild<QPushButton *>() : nullptr;
            if (!abort || abort->text() != QStringLiteral("Abort"))
                return;
            delivered = true;
            if (input == QLatin1String("click")) {
                QTest::mouseClick(abort, Qt::LeftButton);
            } else {
                const Qt::Key key = input == QLatin1String("Return") ? Qt::Key_Return : Qt::Key_Enter;
                // The button has the focus, as the dialog's only control; the dialog hears what it passes on.
                for (QWidget *target : {static_cast<QWidget *>(abort), static_cast<QWidget *>(progress)}) {
                    QTest::keyPress(target, key);
                    QTest::keyRelease(target, key);
                }
            }
        };

        LogCapture log;
        QCOMPARE(m_window->importCPAP(ImportSource{path, m_loader}, QStringLiteral("Importing Data"), false),
                 aborts ? 2 : 4);
        QVERIFY(delivered);
        QCOMPARE(m_window->lastImportAborted(), aborts);
        QCOMPARE(rows("sessions"), aborts ? 2 : 4);
        QCOMPARE(log.containing(QStringLiteral("Notification: Import Aborted")).size(), aborts ? 1 : 0);
    }

    // SQLite runs out of room partway through storing a run: the store loop stops at once, nothing
    // of the run stays, the failure is reported as the database's, and with room again the same
    // card is stored whole.
    void fullDiskInsideTheImport()
    {
        makeProfiles({QStringLiteral("alice")});
        m_loader->throughTasks = true;
        m_loader->noisySamples = 4000;
        const auto usedPages = [this] {
            return m_db->scalar(QStringLiteral("PRAGMA page_count")).toInt()
                - m_db->scalar(QStringLiteral("PRAGMA freelist_count")).toInt();
        };
        const int pagesBefore = usedPages();
        QCOMPARE(m_window->importCPAP(ImportSource{card(QStringLiteral("first"), 10), m_loader}, QString(), true), 10);
        const int pagesPerCard = usedPages() - pagesBefore;
        QVERIFY2(pagesPerCard >= 20, qPrintable(QString::number(pagesPerCard)));

        const QString second = card(QStringLiteral("second"), 10, 10);
        const QStringList before = contents(m_db->path());
        // Room for about half of the run.
        const int growth = qMax(0, pagesPerCard / 2 - m_db->scalar(QStringLiteral("PRAGMA freelist_count")).toInt());
        QVERIFY(m_db->exec(QStringLiteral("PRAGMA max_page_count = %1")
                               .arg(m_db->scalar(QStringLiteral("PRAGMA page_count")).toInt() + growth)));
        m_loader->tasksRun = 0;
        {
            LogCapture log;
            QCOMPARE(m_window->importCPAP(ImportSource{second, m_loader}, QString(), true), -1);
            QVERIFY(m_db->exec(QStringLiteral("PRAGMA max_page_count = 1073741823")));

            QCOMPARE(contents(m_db->path()), before);
            QVERIFY2(m_loader->tasksRun > 1 && m_loader->tasksRun < 10, qPrintable(QString::number(m_loader->tasksRun)));
            QVERIFY(!DatabaseManager::instance().isInTransaction());
            // The loss, the statement that met the full disk, and the report to the user.
            const QStringList critical = log.texts(QtCriticalMsg);
            QVERIFY2(critical.size() == 3, qPrintable(critical.join(QLatin1Char('\n'))));
            QVERIFY2(critical.at(0).startsWith(QStringLiteral("DatabaseManager: Transaction lost (")),
                     qPrintable(critical.at(0)));
            QVERIFY2(critical.at(1).contains(QStringLiteral("database or disk is full")), qPrintable(critical.at(1)));
            QVERIFY2(critical.at(2).startsWith(QStringLiteral("MainWindow::importCPAP: Import Failed: The imported data "
                                                               "could not be saved to the database. No data was "
                                                               "stored. ")),
                     qPrintable(critical.at(2)));
            QVERIFY2(critical.at(2).endsWith(QStringLiteral("Error: database or disk is full Unable to fetch row")),
                     qPrintable(critical.at(2)));
            // The cause is named, not another program.
            QVERIFY2(critical.at(2).contains(QStringLiteral("The disk that holds the Quilm database is full.")),
                     qPrintable(critical.at(2)));
            QVERIFY2(!critical.at(2).contains(QStringLiteral("close it")), qPrintable(critical.at(2)));
            for (const QString &line : log.problems()) {
                QVERIFY2(!line.contains(QStringLiteral("no transaction is active")), qPrintable(line));
                QVERIFY2(!line.contains(QStringLiteral("FOREIGN KEY")), qPrintable(line));
                QVERIFY2(!line.contains(QStringLiteral("Couldn't find any valid Device Data")), qPrintable(line));
            }
            QCOMPARE(fakeMachine()->sessionList().size(), 10);
        }

        QCOMPARE(m_window->importCPAP(ImportSource{second, m_loader}, QString(), true), 10);
        QCOMPARE(rows("sessions"), 20);
        QCOMPARE(fakeMachine()->sessionList().size(), 20);
    }

    // The disk fills while the run commits (the pages wait in the cache until then): the user is
    // told the same plain cause as for a disk that fills earlier, nothing of the run stays, and with
    // room again the card is stored whole.
    void fullDiskAtCommit()
    {
        makeProfiles({QStringLiteral("alice")});
        const QString path = card(QStringLiteral("commit"), 5);
        const QStringList before = contents(m_db->path());
        {
            LogCapture log;
            faultyvfs::setFullDisk(true);
            const int result = m_window->importCPAP(ImportSource{path, m_loader}, QString(), true);
            faultyvfs::setFullDisk(false);
            QCOMPARE(result, -1);
            QCOMPARE(contents(m_db->path()), before);
            QVERIFY(!DatabaseManager::instance().isInTransaction());
            QCOMPARE(log.containing(QStringLiteral("Failed to commit database transaction")).size(), 1);
            const QStringList critical = log.texts(QtCriticalMsg);
            QVERIFY2(critical.size() == 1, qPrintable(critical.join(QLatin1Char('\n'))));
            QVERIFY2(critical.first().contains(QStringLiteral("The disk that holds the Quilm database is full. Free "
                                                                "some space on it and import again.")),
                     qPrintable(critical.first()));
            QVERIFY2(critical.first().endsWith(QStringLiteral("Error: database or disk is full Unable to commit "
                                                              "transaction")),
                     qPrintable(critical.first()));
        }
        QCOMPARE(m_window->importCPAP(ImportSource{path, m_loader}, QString(), true), 5);
        QCOMPARE(rows("sessions"), 5);
    }

    // A full disk on the first import of a device: the device's row goes with the rest, also
    // through the profile's close once there is room again.
    void fullDiskOnFirstImport()
    {
        makeProfiles({QStringLiteral("alice")});
        m_loader->noisySamples = 4000;
        QVERIFY(m_db->exec(QStringLiteral("PRAGMA max_page_count = %1")
                               .arg(m_db->scalar(QStringLiteral("PRAGMA page_count")).toInt() + 2)));
        LogCapture log;
        QCOMPARE(m_window->importCPAP(ImportSource{card(QStringLiteral("full"), 5), m_loader}, QString(), true), -1);
        QVERIFY(m_db->exec(QStringLiteral("PRAGMA max_page_count = 1073741823")));
        QCOMPARE(fakeMachineRows(), 0);
        QVERIFY(!fakeMachine());
        QCOMPARE(rows("sessions"), 0);
        const QStringList critical = log.texts(QtCriticalMsg);
        QVERIFY2(critical.filter(QStringLiteral("The disk that holds the Quilm database is full.")).size() == 1,
                 qPrintable(critical.join(QLatin1Char('\n'))));
        m_window->closeCurrentProfile();
        QCOMPARE(fakeMachineRows(), 0);
    }

    void dataFormatUpgrade_data()
    {
        QTest::addColumn<QString>("backup"); // "copy" of the card, "none", or a "failing copy"
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("rebuilt from the backup") << "copy" << QStringList{"Device Database Changes"};
        QTest::newRow("no backup: the Import command")
            << "none" << QStringList{"Device Database Changes", "Information", "Find your CPAP data card"};
        QTest::newRow("rebuild fails") << "failing copy" << QStringList{"Device Database Changes", "Error"};
    }
    // A machine whose stored data is older than its loader, upgraded with Yes: its data is purged
    // and comes back from its card backup, or through the Import command without one; a rebuild
    // that fails leaves the stored data as it was.
    void dataFormatUpgrade()
    {
        QFETCH(QString, backup);
        QFETCH(QStringList, boxes);
        const bool fails = backup == QLatin1String("failing copy");
        makeProfiles({QStringLiteral("alice")});
        p_profile->session->setBackupCardData(true);
        m_loader->version = 1;
        const QString path = card(QStringLiteral("card"), 3);
        QCOMPARE(m_window->importCPAP(ImportSource{path, m_loader}, QString(), true), 3);
        const QString backupFolder = fakeMachine()->getBackupPath();
        if (backup != QLatin1String("none"))
            QVERIFY(testfiles::writeFile(backupFolder + QLatin1Char('/') + kCardFile, nights(0, 3)));
        const QStringList dataTables{"machines", "sessions", "daily_summaries", "event_lists", "event_data"};
        const QStringList stored = contents(m_db->path(), dataTables);
        const int days = rows("daily_summaries");
        QVERIFY(days > 0);
        m_window->closeCurrentProfile();

        m_loader->version = 2;
        m_loader->lastPath.clear();
        if (fails)
            m_loader->forcedResult = -1;
        QStringList titles;
        bool opened = false;
        bool rebuildShown = false;
        {
            LogCapture log;
            opened = openAnswered(path, titles);
            rebuildShown = log.count(QtDebugMsg, QStringLiteral("progress msg \"Rebuilding from Fake Backup\"")) == 1;
        }

        QVERIFY(opened);
        QCOMPARE(titles, boxes);
        QCOMPARE(m_loader->lastPath, backup == QLatin1String("none") ? path : backupFolder);
        QCOMPARE(rebuildShown, backup != QLatin1String("none"));
        QCOMPARE(rows("sessions"), 3);
        QCOMPARE(rows("daily_summaries"), days);
        QVERIFY(fakeMachine());
        QCOMPARE(fakeMachine()->sessionList().size(), 3);
        QCOMPARE(p_profile->dayMap().size(), days);
        QCOMPARE(fakeMachine()->m_info.dataversion, fails ? 1 : 2);
        if (fails)
            QCOMPARE(contents(m_db->path(), dataTables), stored);
        else
            QCOMPARE(m_db->scalar(QStringLiteral("SELECT data_version FROM machines WHERE loader_name = ?"),
                                  {m_loader->loaderName()})
                         .toInt(),
                     2);
    }

    // A device that names itself with markup is named as it stands in every box of the upgrade.
    void dataFormatUpgradeNamesDeviceAsItStands_data()
    {
        QTest::addColumn<QString>("backup"); // as above
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("rebuilt from the backup") << "copy" << QStringList{"Device Database Changes"};
        QTest::newRow("no backup") << "none"
                                   << QStringList{"Device Database Changes", "Information", "Find your CPAP data card"};
        QTest::newRow("rebuild fails") << "failing copy" << QStringList{"Device Database Changes", "Error"};
    }
    void dataFormatUpgradeNamesDeviceAsItStands()
    {
        QFETCH(QString, backup);
        QFETCH(QStringList, boxes);
        const QString words = QString::fromLatin1(kMarkupWords);
        makeProfiles({QStringLiteral("alice")});
        p_profile->session->setBackupCardData(true);
        m_loader->version = 1;
        m_loader->brand = words;
        m_loader->model = words;
        const QString path = card(QStringLiteral("card"), 3);
        QCOMPARE(m_window->importCPAP(ImportSource{path, m_loader}, QString(), true), 3);
        if (backup != QLatin1String("none"))
            QVERIFY(testfiles::writeFile(fakeMachine()->getBackupPath() + QLatin1Char('/') + kCardFile, nights(0, 3)));
        m_window->closeCurrentProfile();

        m_loader->version = 2;
        if (backup == QLatin1String("failing copy"))
            m_loader->forcedResult = -1;
        setAppMainWindow(m_window.get());
        QStringList titles;
        QStringList shown;
        {
            ModalAnswers answers({}, [](QWidget *dialog) {
                auto *chooser = qobject_cast<QFileDialog *>(dialog);
                if (!chooser)
                    return false;
                QMetaObject::invokeMethod(chooser, &QDialog::reject, Qt::QueuedConnection);
                return true;
            });
            QVERIFY(m_window->OpenProfile(QStringLiteral("alice")));
            titles = answers.titles;
            shown = answers.shown;
        }
        setAppMainWindow(nullptr);
        QCOMPARE(titles, boxes);
        for (int i = 0; i < shown.size(); ++i) {
            if (titles.at(i) != QLatin1String("Find your CPAP data card"))
                QVERIFY2(shown.at(i).contains(words), qPrintable(shown.at(i)));
        }
    }

    void upgradeWithoutBackupsOffersThem_data()
    {
        QTest::addColumn<bool>("skips");
        QTest::newRow("offered") << false;
        QTest::newRow("the loader skips the offer") << true;
    }
    // With backups off and none kept, the upgrade offers to switch them on, unless the machine's
    // loader says not to.
    void upgradeWithoutBackupsOffersThem()
    {
        QFETCH(bool, skips);
        makeProfiles({QStringLiteral("alice")});
        p_profile->session->setBackupCardData(false);
        m_loader->version = 1;
        m_loader->skipsOffer = skips;
        const QString path = card(QStringLiteral("card"), 3);
        QCOMPARE(m_window->importCPAP(ImportSource{path, m_loader}, QString(), true), 3);
        m_window->closeCurrentProfile();

        m_loader->version = 2;
        QStringList titles;
        QVERIFY(openAnswered(path, titles));
        QCOMPARE(titles.contains(QStringLiteral("Question")), !skips);
        QCOMPARE(p_profile->session->backupCardData(), !skips);
    }

    void upgradeOfOneDeviceLeavesTheOthers_data()
    {
        QTest::addColumn<QString>("second"); // the answer to the second device's question
        QTest::newRow("second declined") << "No";
        QTest::newRow("both upgraded") << "Yes";
    }
    // Two devices whose stored data is older than their loader are asked about in turn. The first
    // one's upgrade leaves the day rows of the second, whose sessions are not loaded yet, as they
    // were, and its result waits to be read before the next question comes. A No is said once, as
    // what it is.
    void upgradeOfOneDeviceLeavesTheOthers()
    {
        QFETCH(QString, second);
        const bool declined = second == QLatin1String("No");
        makeProfiles({QStringLiteral("alice")});
        p_profile->session->setBackupCardData(true);
        m_loader->version = 1;
        const QString first = card(QStringLiteral("first"), 3);
        const QString other = card(QStringLiteral("second"), 4, 20);
        QVERIFY(testfiles::writeFile(other + QLatin1Char('/') + kSerialFile, "F200"));
        QCOMPARE(m_window->importCPAP(ImportSource{first, m_loader}, QString(), true), 3);
        QCOMPARE(m_window->importCPAP(ImportSource{other, m_loader}, QString(), true), 4);
        Machine *otherMachine = p_profile->lookupMachine(QStringLiteral("F200"), m_loader->loaderName());
        QVERIFY(otherMachine);
        QVERIFY(testfiles::writeFile(fakeMachine()->getBackupPath() + QLatin1Char('/') + kCardFile, nights(0, 3)));
        QVERIFY(testfiles::writeFile(otherMachine->getBackupPath() + QLatin1Char('/') + kCardFile, nights(20, 4)));
        QVERIFY(testfiles::writeFile(otherMachine->getBackupPath() + QLatin1Char('/') + kSerialFile, "F200"));
        const QDate otherFrom = QDateTime::fromMSecsSinceEpoch(T0 + 10 * 24 * kHour).date();
        const auto otherRows = [this, otherFrom] {
            QStringList lines = contents(m_db->path(), {QStringLiteral("daily_summaries")});
            lines.removeIf([otherFrom](const QString &line) {
                return QDate::fromString(line.section(QLatin1Char('|'), 2, 2), Qt::ISODate) < otherFrom;
            });
            return lines;
        };
        const QStringList stored = otherRows();
        QCOMPARE(stored.size(), 4);
        const int days = rows("daily_summaries");
        m_window->closeCurrentProfile();

        m_loader->version = 2;
        LogCapture log;
        setAppMainWindow(m_window.get());
        QStringList titles;
        bool opened = false;
        {
            ModalAnswers answers({"Yes", "OK", second});
            opened = m_window->OpenProfile(QStringLiteral("alice"));
            titles = answers.titles;
        }
        setAppMainWindow(nullptr);
        // A No asks the application to quit; outside a running main loop the request would end
        // every later dialog at once. A pass of the main loop clears it.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();

        QCOMPARE(opened, !declined);
        QCOMPARE(titles, (QStringList{"Device Database Changes", "Import Success", "Device Database Changes"}));
        // The last result has no question after it: it counts down as any other.
        QCOMPARE(m_window->findChildren<NotifyMessageBox *>().size(), declined ? 0 : 1);
        QCOMPARE(rows("daily_summaries"), days);
        if (declined)
            QCOMPARE(otherRows(), stored);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT group_concat(v, ' ') FROM (SELECT serial_number || ':' || "
                                             "data_version AS v FROM machines WHERE loader_name = ? ORDER BY serial_number)"),
                              {m_loader->loaderName()})
                     .toString(),
                 declined ? QStringLiteral("F100:2 F200:1") : QStringLiteral("F100:2 F200:2"));
        QCOMPARE(log.containing(QStringLiteral("declined")),
                 declined ? QStringList{"Profile::DataFormatError: the upgrade of the data of 'Fake One' (serial F200) "
                                        "was declined; the profile is not opened"}
                          : QStringList());
        QVERIFY2(log.texts(QtCriticalMsg).isEmpty(), qPrintable(log.texts(QtCriticalMsg).join(QLatin1Char('\n'))));
        for (NotifyMessageBox *note : m_window->findChildren<NotifyMessageBox *>())
            note->onTerminate();
    }

    // Day rows that the opening works out again (an earlier build's, without a digest of their
    // sessions) meet a full disk: they stay as they were, and the user is told so once the
    // profile is open. The next opening, with room again, brings them up to date.
    void fullDiskAtOpeningKeepsDayRows()
    {
        makeProfiles({QStringLiteral("alice")});
        QCOMPARE(m_window->importCPAP(ImportSource{card(QStringLiteral("card"), 3), m_loader}, QString(), true), 3);
        m_window->closeCurrentProfile();
        QVERIFY(m_db->exec(QStringLiteral("UPDATE daily_summaries SET sessions_hash = NULL")));
        const QStringList stored = contents(m_db->path(), {QStringLiteral("daily_summaries")});
        QCOMPARE(stored.size(), 3);

        QStringList titles;
        QStringList shown;
        bool opened = false;
        {
            ModalAnswers answers;
            faultyvfs::setFullDisk(true);
            opened = m_window->OpenProfile(QStringLiteral("alice"));
            faultyvfs::setFullDisk(false);
            titles = answers.titles;
            shown = answers.shown;
        }
        QVERIFY(opened);
        QCOMPARE(titles, QStringList{"Warning"});
        QVERIFY2(shown.first().startsWith(QStringLiteral("Quilm could not bring the figures of the profile's days up "
                                                         "to date: database or disk is full"))
                     && shown.first().endsWith(QStringLiteral("The figures stored before were kept. Quilm will try "
                                                              "again the next time it opens this profile.")),
                 qPrintable(shown.first()));
        QCOMPARE(contents(m_db->path(), {QStringLiteral("daily_summaries")}), stored);

        m_window->closeCurrentProfile();
        QVERIFY(m_window->OpenProfile(QStringLiteral("alice")));
        QVERIFY(p_profile->dayRowsFailure().isEmpty());
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM daily_summaries WHERE sessions_hash IS NULL")).toInt(),
                 0);
        QCOMPARE(rows("daily_summaries"), 3);
    }

    // The open profile's machine upgrade meets a write lock held elsewhere: nothing is purged and
    // the opening stops.
    void dataFormatUpgradeWithDatabaseLocked()
    {
        makeProfiles({QStringLiteral("alice")});
        p_profile->session->setBackupCardData(true);
        m_loader->version = 1;
        const QString path = card(QStringLiteral("card"), 3);
        QCOMPARE(m_window->importCPAP(ImportSource{path, m_loader}, QString(), true), 3);
        QVERIFY(testfiles::writeFile(fakeMachine()->getBackupPath() + QLatin1Char('/') + kCardFile, nights(0, 3)));
        const QStringList dataTables{"machines", "sessions", "daily_summaries", "event_lists", "event_data"};
        const QStringList stored = contents(m_db->path(), dataTables);
        m_window->closeCurrentProfile();
        m_loader->version = 2;
        m_loader->opened = 0;

        SqliteConnection other(m_db->path());
        QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE")));
        Prompts::setInteractive(true);
        setAppMainWindow(m_window.get());
        QStringList titles;
        bool opened = true;
        {
            ScriptedAnswers answers(path);
            opened = m_window->OpenProfile(QStringLiteral("alice"));
            titles = answers.titles;
        }
        setAppMainWindow(nullptr);
        Prompts::resetInteractive();
        QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
        // The failed upgrade asked the application to quit; outside a running main loop the
        // request would end every later dialog at once. A pass of the main loop clears it.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();

        QVERIFY(!opened);
        QCOMPARE(p_profile, nullptr);
        QCOMPARE(titles, (QStringList{"Device Database Changes", "Error"}));
        QCOMPARE(m_loader->opened, 0);
        QCOMPARE(contents(m_db->path(), dataTables), stored);
    }

    void reimportBackupAtOpening_data()
    {
        QTest::addColumn<QString>("trouble"); // "none", "loader fails" or "database locked"
        QTest::addColumn<int>("sessions");
        QTest::addColumn<bool>("flagKept");
        QTest::addColumn<int>("opens"); // of the backup, by both openings
        QTest::addColumn<int>("imported"); // new sessions the two openings report
        QTest::newRow("re-imported") << "none" << 5 << false << 1 << 2;
        QTest::newRow("loader fails") << "loader fails" << 3 << true << 2 << 2;
        QTest::newRow("database locked") << "database locked" << 3 << true << 1 << 2;
    }
    // A profile asking for its backup folders to be imported again at the next opening: the
    // import meets the loaded sessions, adds only what is new, and the request stays until one
    // succeeds.
    void reimportBackupAtOpening()
    {
        QFETCH(QString, trouble);
        QFETCH(int, sessions);
        QFETCH(bool, flagKept);
        QFETCH(int, opens);
        QFETCH(int, imported);
        const QString reimport = QStringLiteral("ReimportBackup");
        makeProfiles({QStringLiteral("alice")});
        QCOMPARE(m_window->importCPAP(ImportSource{card(QStringLiteral("card"), 3), m_loader}, QString(), true), 3);
        // The backup holds the three nights stored and two more.
        QVERIFY(testfiles::writeFile(fakeMachine()->getBackupPath() + QLatin1Char('/') + kCardFile, nights(0, 5)));
        (*p_profile)[reimport] = true;
        m_window->closeCurrentProfile();
        m_loader->opened = 0;
        if (trouble == QLatin1String("loader fails"))
            m_loader->forcedResult = -1;

        LogCapture log;
        SqliteConnection other(m_db->path());
        if (trouble == QLatin1String("database locked"))
            QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE")));
        const bool opened = m_window->OpenProfile(QStringLiteral("alice"));
        if (trouble == QLatin1String("database locked"))
            QVERIFY(other.exec(QStringLiteral("ROLLBACK")));

        QVERIFY(opened);
        QCOMPARE(rows("sessions"), sessions);
        QCOMPARE(fakeMachine()->sessionList().size(), sessions);
        QCOMPARE(p_profile->dayMap().size(), sessions);
        QCOMPARE(p_profile->value(reimport).toBool(), flagKept);
        // The request outlives the failure: the next opening tries again.
        m_loader->forcedResult.reset();
        m_window->closeCurrentProfile();
        QVERIFY(m_window->OpenProfile(QStringLiteral("alice")));
        QCOMPARE(rows("sessions"), 5);
        QCOMPARE(p_profile->value(reimport).toBool(), false);
        QCOMPARE(m_loader->opened, opens);
        QCOMPARE(m_loader->lastPath, fakeMachine()->getBackupPath());
        QCOMPARE(log.texts(QtCriticalMsg), QStringList());
        const QString notice = QStringLiteral("Notification: Import Success: Imported %1 CPAP session(s) from").arg(imported);
        QCOMPARE(log.texts(QtInfoMsg).filter(notice).size(), 1);
    }

    void importCommand_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QStringList>("boxes"); // answered by a person; none when nobody is there
        QTest::addColumn<int>("sessions");
        QTest::addColumn<QString>("logged"); // the unanswered prompt's line, up to its text
        QTest::newRow("no profile") << "no profile" << QStringList() << 0
                                    << "Prompt (no user): \"Import\": \"Please open or create a profile before "
                                       "importing data.\" -> Ok";
        QTest::newRow("nobody to answer") << "nobody" << QStringList() << 0
                                          << "Prompt (no user): \"Find your CPAP data card\": ";
        QTest::newRow("folder without data") << "plain folder" << QStringList{"Find your CPAP data card", "Quilm Information"}
                                             << 0 << "";
        QTest::newRow("data card") << "card" << QStringList{"Find your CPAP data card"} << 3 << "";
    }
    // The Import command: the folder the user picks is imported when a loader knows it.
    void importCommand()
    {
        QFETCH(QString, situation);
        QFETCH(QStringList, boxes);
        QFETCH(int, sessions);
        QFETCH(QString, logged);
        makeProfiles({QStringLiteral("alice")});
        const QString path = card(QStringLiteral("command"), 3);
        if (situation == QLatin1String("no profile"))
            m_window->closeCurrentProfile();
        const QString plain = m_cards.path() + QStringLiteral("/plain");
        QVERIFY(QDir().mkpath(plain));

        LogCapture log;
        QStringList titles;
        if (boxes.isEmpty()) {
            m_window->on_action_Import_Data_triggered();
        } else {
            Prompts::setInteractive(true);
            ScriptedAnswers answers(situation == QLatin1String("card") ? path : plain);
            m_window->on_action_Import_Data_triggered();
            titles = answers.titles;
            Prompts::resetInteractive();
        }
        QCOMPARE(titles, boxes);
        QCOMPARE(rows("sessions"), sessions);
        QCOMPARE(m_loader->opened, sessions > 0 ? 1 : 0);
        QCOMPARE(m_window->importsInProgress(), 0);
        if (!logged.isEmpty()) {
            QStringList warnings = log.texts(QtWarningMsg);
            // The offscreen platform's own complaint about the card wait window.
            warnings.removeAll(QStringLiteral("This plugin does not support propagateSizeHints()"));
            QVERIFY2(warnings.size() == 1 && warnings.first().startsWith(logged), qPrintable(warnings.join('\n')));
        }
        if (situation == QLatin1String("card"))
            QCOMPARE(p_profile->value(QStringLiteral("LastCPAPPath")).toString(), path);
    }

    // The Import command shows its progress over the Welcome page and leaves it there, whether
    // it was started by the Welcome page's button or by Shift+F2 on the Daily page.
    void importShowsWelcomePage_data()
    {
        QTest::addColumn<QString>("from");
        QTest::newRow("CPAP Importer on Welcome") << "welcome";
        QTest::newRow("Shift+F2 on Daily") << "daily";
    }
    void importShowsWelcomePage()
    {
        QFETCH(QString, from);
        makeProfiles({QStringLiteral("alice")});
        // A night first, so that the Daily page can be shown.
        QCOMPARE(m_window->importCPAP(ImportSource{card(QStringLiteral("first"), 1), m_loader}, QString(), true), 1);
        m_window->finishCPAPImport();
        const QString path = card(QStringLiteral("more"), 3, 1);
        QTabWidget *tabs = m_window->tabWidget();
        auto *welcome = m_window->findChild<Welcome *>();
        QVERIFY(welcome);
        QWidget *during = nullptr;
        m_loader->duringOpen = [&] { during = tabs->currentWidget(); };

        Prompts::setInteractive(true);
        {
            ScriptedAnswers answers(path);
            if (from == QLatin1String("welcome")) {
                tabs->setCurrentWidget(welcome);
                welcome->findChild<QToolButton *>(QStringLiteral("importButton"))->click();
            } else {
                tabs->setCurrentWidget(m_window->daily());
                QCOMPARE(tabs->currentWidget(), m_window->daily());
                auto *action = m_window->findChild<QAction *>(QStringLiteral("action_Import_Data"));
                QCOMPARE(action->shortcut(), QKeySequence(QStringLiteral("Shift+F2")));
                action->trigger();
            }
        }
        Prompts::resetInteractive();
        QCOMPARE(m_loader->opened, 2);
        QCOMPARE(rows("sessions"), 4);
        QCOMPARE(during, welcome);
        QCOMPARE(tabs->currentWidget(), welcome);
    }

    void handleImportRequestReplies_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QStringList>("profiles");
        QTest::addColumn<QString>("requested");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message"); // %1: the first card, %2: the second
        const QStringList one{QStringLiteral("alice")};
        const QStringList two{QStringLiteral("alice"), QStringLiteral("bob")};
        QTest::newRow("busy") << "busy" << one << "" << 75
                              << "The running Quilm is busy (an import is running or a dialog is open).";
        QTest::newRow("dialog open") << "dialog" << one << "" << 75
                                     << "The running Quilm is busy (an import is running or a dialog is open).";
        QTest::newRow("no profile") << "closed" << one << "" << 75 << "No profile is open in the running Quilm.";
        QTest::newRow("other profile") << "" << two << "Alice" << 1
                                       << "The running Quilm has profile 'alice' open, not 'Alice'.";
        QTest::newRow("several profiles, none named")
            << "" << two << "" << 1
            << "Several profiles exist and the running Quilm has 'alice' open. Say which one the import is for with "
               "--profile <name>.";
        QTest::newRow("several profiles, last used") << "last used" << two << "" << 0
                                                     << "Imported by the running Quilm into profile 'alice': FakeLoader "
                                                        "from %1; CPAP from %2";
        QTest::newRow("success") << "" << one << "" << 0
                                 << "Imported by the running Quilm into profile 'alice': FakeLoader from %1; CPAP from %2";
        QTest::newRow("second fails")
            << "second fails" << one << "alice" << 1
            << "Import failed for loader 'CPAP' from '%2' (in the running Quilm, profile 'alice'; see its debug log)";
    }
    void handleImportRequestReplies()
    {
        QFETCH(QString, situation);
        QFETCH(QStringList, profiles);
        QFETCH(QString, requested);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        makeProfiles(profiles);
        const QString first = card(QStringLiteral("first"), 2);
        QString second = card(QStringLiteral("second"), 3, 10);
        if (situation == QLatin1String("second fails"))
            second += QStringLiteral("/gone");
        if (situation == QLatin1String("closed"))
            m_window->closeCurrentProfile();
        if (situation == QLatin1String("last used")) {
            appSettings->setAutoOpenLastUsed(true);
            appSettings->setProfile(QStringLiteral("alice"));
        }
        ImportHandover::Request request;
        request.profile = requested;
        request.imports = {{QStringLiteral("FakeLoader"), first}, {QStringLiteral("CPAP"), second},
                           {QStringLiteral("FakeLoader"), card(QStringLiteral("third"), 4, 20)}};
        if (situation != QLatin1String("second fails"))
            request.imports.removeLast();

        ImportHandover::Reply reply;
        if (situation == QLatin1String("busy")) {
            // A request arriving while an import runs.
            m_loader->duringOpen = [&] { reply = m_window->handleImportRequest(request); };
            QVERIFY(m_window->importFromPath(QStringLiteral("FakeLoader"), first, true));
        } else if (situation == QLatin1String("dialog")) {
            QDialog dialog(m_window.get());
            dialog.setWindowModality(Qt::ApplicationModal);
            dialog.show();
            reply = m_window->handleImportRequest(request);
            QVERIFY(dialog.isVisible());
        } else {
            reply = m_window->handleImportRequest(request);
        }
        QCOMPARE(reply.exitCode, exitCode);
        QCOMPARE(reply.message, QString(message).replace(QStringLiteral("%1"), first).replace(QStringLiteral("%2"), second));
        QVERIFY(!m_window->isBatchMode());
        if (situation == QLatin1String("second fails"))
            QCOMPARE(rows("sessions"), 2); // the first stays; the third is never tried
        else if (situation != QLatin1String("busy") && situation != QLatin1String("dialog"))
            QCOMPARE(rows("sessions"), exitCode == 0 ? 5 : 0);
    }

    void openProfileLock_data()
    {
        QTest::addColumn<QString>("host"); // "self" for this computer
        QTest::addColumn<bool>("batch");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QtMsgType>("level");
        QTest::addColumn<QString>("line");
        QTest::newRow("no lock") << "" << false << true << QtDebugMsg << "Opening profile \"alice\"";
        QTest::newRow("own lock left by a crash") << "self" << true << true << QtDebugMsg << "Opening profile \"alice\"";
        QTest::newRow("other host, batch")
            << "elsewhere" << true << false << QtCriticalMsg
            << "OpenProfile: Lockfile already present for profile 'alice', claimed on host 'elsewhere'. Aborting "
               "batch operation.";
        QTest::newRow("other host, nobody to answer")
            << "elsewhere" << false << false << QtDebugMsg
            << "OpenProfile: \"alice\" cancelled by user at the lockfile prompt; lock held by \"elsewhere\"";
    }
    // The lock names the computer holding the profile; only this computer's own lock is taken over.
    void openProfileLock()
    {
        QFETCH(QString, host);
        QFETCH(bool, batch);
        QFETCH(bool, opened);
        QFETCH(QtMsgType, level);
        QFETCH(QString, line);
        Profile *alice = Profiles::Create(QStringLiteral("alice"));
        QVERIFY(alice);
        p_profile = nullptr;
        const QString lock = alice->folderPath() + QStringLiteral("lockfile");
        if (!host.isEmpty())
            QVERIFY(testfiles::writeFile(lock, (host == QLatin1String("self") ? QHostInfo::localHostName() : host)
                                                   .toUtf8() + '\n'));
        m_window->SetupGUI(batch);

        LogCapture log;
        QCOMPARE(m_window->OpenProfile(QStringLiteral("alice")), opened);
        QCOMPARE(log.count(level, line), 1);
        QCOMPARE(p_profile, opened ? alice : nullptr);
        QCOMPARE(alice->readLockFile(), opened ? QHostInfo::localHostName() : host == "self" ? QString() : host);
        if (!opened)
            return;
        QVERIFY(m_window->windowTitle().contains(QStringLiteral("(Profile: alice)")));
        QVERIFY(!m_window->OpenProfile(QStringLiteral("alice")));
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("OpenProfile: \"alice\" is already open")), 1);
        m_window->closeCurrentProfile();
        QCOMPARE(p_profile, nullptr);
        QVERIFY(!QFile::exists(lock));
        QVERIFY(!m_window->windowTitle().contains(QStringLiteral("Profile:")));
    }

    // A profile whose stored name holds markup and control characters (a database written
    // elsewhere: the name is no folder's) is named in the opening's progress window as text, its
    // controls escaped as the terminal shows them: no heading is drawn and no picture loaded.
    void profileNameStaysText_data() { outsideWords(); }
    void profileNameStaysText()
    {
        QFETCH(QString, words);
        QFETCH(QString, shown);
        const QString name = words;
        QVERIFY(Profiles::Create(QStringLiteral("alice")));
        p_profile = nullptr;
        QVERIFY(m_db->exec(QStringLiteral("UPDATE profiles SET username = ? WHERE username = 'alice'"), {name}));
        delete profileList.take(QStringLiteral("alice"));
        Profiles::Scan();
        QVERIFY(profileList.contains(name));

        // The window as it stands when shown and when it goes.
        struct Seen
        {
            QString title;
            QString message;
            bool markup = false;
            bool picture = false;
            QImage drawn;
        };
        QList<Seen> seen;
        EventWatch watch([&seen](QObject *object, QEvent *event) {
            auto *progress = qobject_cast<ProgressDialog *>(object);
            if (!progress || (event->type() != QEvent::Show && event->type() != QEvent::Hide))
                return;
            for (QLabel *label : progress->findChildren<QLabel *>()) {
                if (label == progress->imageLabel)
                    continue;
                seen.append({progress->windowTitle(), label->text(),
                             label->textFormat() == Qt::RichText
                                 || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())),
                             !progress->imageLabel->pixmap().isNull(), progress->grab().toImage()});
            }
        });
        QVERIFY(m_window->OpenProfile(name));
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.at(0).title, QStringLiteral("Opening ") + shown);
        QCOMPARE(seen.at(0).message, QStringLiteral("Loading profile \"%1\"...").arg(shown));
        QCOMPARE(seen.at(1).message, QStringLiteral("Finishing profile \"%1\"").arg(shown));
        for (int i = 0; i < seen.size(); ++i) {
            QVERIFY(!seen.at(i).markup);
            QVERIFY(!seen.at(i).picture);
            const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
            QVERIFY(seen.at(i).drawn.save(testfiles::picturePath(QStringLiteral("profileOpening-%1-%2.png").arg(tag).arg(i))));
        }
    }

    // With nobody to see it, a notification is a log line; an empty title names the program.
    void notificationWithoutDisplayIsLogged()
    {
        LogCapture log;
        m_window->showNotification(QStringLiteral("Done"), QString(), 5000);
        m_window->showNotification(QStringLiteral("Saved"), QStringLiteral("Screenshot"), 5000);
        QCOMPARE(log.texts(QtInfoMsg),
                 (QStringList{QStringLiteral("Notification: %1: Done").arg(getAppNameAndVersion()),
                              QStringLiteral("Notification: Screenshot: Saved")}));
        QVERIFY(getAppNameAndVersion().startsWith(QStringLiteral("Quilm ")));
    }

    // The open profile has its daily page, showing the last night, and the graph engine reaches it;
    // closing the profile takes both away.
    void dailyPageFollowsProfile()
    {
        makeProfiles({QStringLiteral("alice")});
        QCOMPARE(m_window->importCPAP(ImportSource{card(QStringLiteral("card"), 3), m_loader}, QString(), true), 3);
        m_window->closeCurrentProfile();
        QVERIFY(!m_window->daily());
        QVERIFY(m_window->OpenProfile(QStringLiteral("alice")));

        Daily *daily = m_window->daily();
        QVERIFY(daily);
        QVERIFY(m_window->tabWidget()->indexOf(daily) >= 0);
        QVERIFY(p_profile->lastDay(MT_CPAP).isValid());
        QCOMPARE(daily->shownDate(), p_profile->lastDay(MT_CPAP));
        const GraphHooks &hooks = graphHooks();
        QCOMPARE(hooks.dailyGraphView(), daily->graphView());
        QCOMPARE(hooks.dailyPage(), daily);
        QCOMPARE(hooks.dailyDate(), daily->shownDate());
        // A Shift-click on an overview day opens it here.
        m_window->tabWidget()->setCurrentIndex(0);
        const QDate first = p_profile->firstDay(MT_CPAP);
        hooks.openDailyDate(first);
        QTRY_COMPARE(daily->shownDate(), first);
        QCOMPARE(m_window->tabWidget()->currentWidget(), daily);

        QPointer<Daily> page(daily);
        m_window->closeCurrentProfile();
        QVERIFY(page.isNull());
        QVERIFY(!m_window->daily());
        QCOMPARE(hooks.dailyGraphView(), nullptr);
        QCOMPARE(hooks.dailyPage(), nullptr);
        QVERIFY(!hooks.dailyDate().isValid());
    }

    // A new profile's first import makes its data pages usable and shows the last night there,
    // without reopening the profile.
    void firstImportMakesPagesUsable()
    {
        makeProfiles({QStringLiteral("alice")});
        Daily *daily = m_window->daily();
        QVERIFY(daily);
        QTabWidget *tabs = m_window->tabWidget();
        QVERIFY(!tabs->isTabEnabled(tabs->indexOf(daily)));
        QCOMPARE(m_window->importCPAP(ImportSource{card(QStringLiteral("card"), 2), m_loader}, QString(), true), 2);
        m_window->finishCPAPImport();
        QVERIFY(tabs->isTabEnabled(tabs->indexOf(daily)));
        QVERIFY(tabs->isTabEnabled(tabs->indexOf(m_window->findChild<QWidget *>(QStringLiteral("statisticsTab")))));
        QTRY_COMPARE(daily->shownDate(), p_profile->lastDay(MT_CPAP));
    }

    // Without OpenGL a shown window cannot hold the page's graph view: Qt would fail on its first
    // repaint, so the profile opens without the page.
    void shownWindowWithoutOpenGLHasNoDailyPage()
    {
        if (getOpenGLVersionString() != kOpenGLVersionNone)
            QSKIP("OpenGL is available here");
        m_window->setAttribute(Qt::WA_DontShowOnScreen, false);
        m_window->show();
        LogCapture log;
        makeProfiles({QStringLiteral("alice")});
        QCoreApplication::processEvents();
        QVERIFY(!m_window->daily());
        QCOMPARE(log.count(QtWarningMsg,
                           QStringLiteral("MainWindow::createDailyPage: OpenGL is unavailable; the daily page is not shown")),
                 1);
    }

    void openUnknownProfileRefused()
    {
        LogCapture log;
        QVERIFY(!m_window->OpenProfile(QStringLiteral("nobody")));
        QCOMPARE(log.count(QtWarningMsg, QStringLiteral("OpenProfile: \"nobody\" is listed but was not loaded by "
                                                        "Profiles::Scan(); check earlier log lines for a skipped "
                                                        "profile directory")),
                 1);
    }
};

QUILM_TEST_MAIN(TestMainWindowImport)
#include "tst_mainWindowImport.moc"
