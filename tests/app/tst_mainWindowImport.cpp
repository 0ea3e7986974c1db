#include "app/mainWindow.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/import/importContext.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/dataFolder.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "DormLib/profiles/userInfo.h"
#include "DormLib/schema/schema.h"

#include "support/isolatedSettings.h"
#include "support/logCapture.h"
#include "support/recordedRows.h"
#include "support/sessionData.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"

#include <QDialog>
#include <QHostInfo>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QString kCardFile = QStringLiteral("FAKE.TXT");
const QString kSerial = QStringLiteral("F100");

// A card reader for the tests: a folder holding "FAKE.TXT", one session start (seconds) a line.
class FakeLoader : public MachineLoader
{
public:
    FakeLoader() : MachineLoader(MT_CPAP) {}

    bool Detect(const QString &path) override { return QFileInfo::exists(path + QLatin1Char('/') + kCardFile); }
    MachineInfo PeekInfo(const QString &) override
    {
        return MachineInfo(MT_CPAP, 0, loaderName(), QStringLiteral("Fake"), QStringLiteral("One"), QString(),
                           kSerial, QString());
    }
    int Open(const QString &path) override
    {
        ++opened;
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
            Session *s = m_context->NewSession(id);
            s->s_first = qint64(id) * kSecond;
            s->s_last = s->s_first + 60 * kMinute;
            addSteadyWaveform(*s, ch::Pressure, s->s_first, 60, 100, float(kMinute));
            if (m_context->AddSession(s))
                ++added;
        }
        return forcedResult ? *forcedResult : added;
    }
    const QString &loaderName() const override
    {
        static const QString name = QStringLiteral("FakeLoader");
        return name;
    }

    int opened = 0;
    std::optional<int> forcedResult;
    std::function<void()> duringOpen;
};

QByteArray nights(int first, int count)
{
    QByteArray text;
    for (int i = first; i < first + count; ++i)
        text += QByteArray::number((T0 + i * 24 * kHour) / kSecond) + '\n';
    return text;
}

} // namespace

class TestMainWindowImport : public QObject
{
    Q_OBJECT

private:
    IsolatedSettings m_isolatedSettings;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<ApplicationSettings> m_settings;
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
        QVERIFY(m_isolatedSettings.install(QStringLiteral("tst_mainWindowImport")));
        initializeStrings();
        schema::init();
        m_settings = std::make_unique<ApplicationSettings>(nullptr);
        appSettings = m_settings.get();
        appSettings->setEnableMultithreading(false);
        QVERIFY(m_cards.isValid());
    }
    void cleanupTestCase()
    {
        appSettings = nullptr;
        m_settings.reset();
    }

    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->open());
        SetAppData(m_db->dir(), false);
        p_pref = new Preferences(QStringLiteral("Preferences"), QString());
        p_pref->Open();
        p_profile = nullptr;
        profileList.clear();
        m_loader = new FakeLoader;
        registerLoader(m_loader);
        m_window = std::make_unique<MainWindow>();
        mainwin = m_window.get();
        m_window->SetupGUI(false);
        appSettings->setAutoOpenLastUsed(false);
    }
    void cleanup()
    {
        m_window->closeCurrentProfile();
        m_window.reset();
        QSet<Profile *> owned;
        for (Profile *profile : std::as_const(profileList))
            owned.insert(profile);
        profileList.clear();
        p_profile = nullptr;
        qDeleteAll(owned);
        deleteLoaders();
        m_loader = nullptr;
        delete p_pref;
        p_pref = nullptr;
        m_db.reset();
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
        QTest::newRow("nothing new") << 0 << std::optional<int>() << 0 << 0 << 1
                                     << "Already up to date with CPAP data at %1";
        QTest::newRow("failure keeps nothing") << 2 << std::optional<int>(-1) << -1 << 0 << 0
                                               << "MainWindow::importCPAP rolled back the import from %1; no data "
                                                  "was stored";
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
        QVERIFY(machine);
        QCOMPARE(machine->sessionList().size(), storedSessions);
        if (storedMachines == 0)
            QCOMPARE(machine->m_databaseId, qint64(0));
        else
            QCOMPARE(m_db->scalar(QStringLiteral("SELECT last_imported IS NOT NULL AND last_imported <> '' FROM "
                                                 "machines WHERE id = ?"),
                                  {machine->m_databaseId})
                         .toBool(),
                     result > 0);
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
        QVERIFY(fakeMachine());
        QCOMPARE(fakeMachine()->m_databaseId, qint64(0));
        QVERIFY(fakeMachine()->sessionList().isEmpty());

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

QTEST_MAIN(TestMainWindowImport)
#include "tst_mainWindowImport.moc"
