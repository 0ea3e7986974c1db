#include "DormLib/common/backupBatch.h"
#include "DormLib/database/importedFilesRepository.h"
#include "DormLib/import/importedFiles.h"
#include "DormLib/import/profileImportContext.h"
#include "DormLib/import/importTask.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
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

#include <algorithm>
#include <memory>

namespace {

class NamedLoader : public MachineLoader
{
    Q_OBJECT

public:
    NamedLoader(const QString &name, MachineType type) : MachineLoader(type), m_name(name) {}
    const QString &loaderName() const override { return m_name; }
    QStringList loaderAliases() const override { return aliases; }
    using MachineLoader::newSessions;
    using MachineLoader::sessionMutex;
    using MachineLoader::setSeriesPixmapPath;

    QStringList aliases;

private:
    QString m_name;
};

// What the tasks of one run did: which ran, on which thread, and how many were deleted.
struct TaskLog
{
    QMutex mutex;
    QList<int> ran;
    QList<QThread *> threads;
    QAtomicInt deleted = 0;
};

class LoggedTask : public ImportTask
{
public:
    LoggedTask(TaskLog &log, int number, std::function<void()> work = {})
        : m_log(log), m_number(number), m_work(std::move(work))
    {
    }
    ~LoggedTask() override { m_log.deleted.fetchAndAddOrdered(1); }

    void run() override
    {
        {
            QMutexLocker lock(&m_log.mutex);
            m_log.ran.append(m_number);
            m_log.threads.append(QThread::currentThread());
        }
        if (m_work)
            m_work();
    }

private:
    TaskLog &m_log;
    int m_number;
    std::function<void()> m_work;
};

MachineInfo cpapInfo(const QString &serial)
{
    return MachineInfo(MT_CPAP, 0, QStringLiteral("TestCPAP"), QStringLiteral("Brand"), QStringLiteral("Model"),
                       QString(), serial, QString());
}

// A new session of the machine with a short pressure waveform, as an import task builds it.
Session *builtSession(Machine *machine, qint64 first)
{
    Session *s = FilingProfile::session(machine, first, 30);
    addSteadyWaveform(*s, ch::Pressure, first, 30, 80, 60000.0F);
    s->setChanged(true);
    return s;
}

// A session that notes its deletion.
class TrackedSession : public Session
{
public:
    TrackedSession(Machine *machine, SessionID id, bool &deleted) : Session(machine, id), m_deleted(deleted) {}
    ~TrackedSession() override { m_deleted = true; }

private:
    bool &m_deleted;
};

} // namespace

class TestMachineLoader : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StoredProfile> m_stored;

    void setThreaded(bool on) { appSettings->setEnableMultithreading(on); }

private slots:
    void initTestCase() { StoredProfile::prepareProcess(); }
    void cleanupTestCase() { StoredProfile::finishProcess(); }

    void cleanup()
    {
        deleteLoaders();
        m_stored.reset();
        setThreaded(false);
        QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
    }

    void findLoaderByNameOrAlias_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // empty: none
        QTest::newRow("alias, capital and blanks") << QStringLiteral("  Philips ") << QStringLiteral("PRS1");
        QTest::newRow("second alias") << QStringLiteral("respironics") << QStringLiteral("PRS1");
        QTest::newRow("alias of another") << QStringLiteral("DEVILBISS") << QStringLiteral("Intellipap");
        QTest::newRow("own name, other case") << QStringLiteral("resmed") << QStringLiteral("ResMed");
        QTest::newRow("word before Loader") << QStringLiteral("viatom") << QStringLiteral("ViatomLoader");
        QTest::newRow("whole name, any case") << QStringLiteral("VIATOMloader") << QStringLiteral("ViatomLoader");
        QTest::newRow("alias of an absent importer") << QStringLiteral("icon") << QString();
        QTest::newRow("part of a name") << QStringLiteral("Res") << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void findLoaderByNameOrAlias()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        for (const QString &own : {QStringLiteral("PRS1"), QStringLiteral("ResMed"), QStringLiteral("ViatomLoader"),
                                   QStringLiteral("Intellipap")}) {
            auto *loader = new NamedLoader(own, MT_CPAP);
            // A loader answers its own aliases.
            if (own == QLatin1String("PRS1"))
                loader->aliases = {QStringLiteral("philips"), QStringLiteral("respironics")};
            if (own == QLatin1String("Intellipap"))
                loader->aliases = {QStringLiteral("devilbiss")};
            registerLoader(loader);
        }
        MachineLoader *found = findLoader(name);
        QCOMPARE(found ? found->loaderName() : QString(), expected);
    }

    void registryByTypeAndMachine()
    {
        auto *resmed = new NamedLoader(QStringLiteral("ResMed"), MT_CPAP);
        auto *oxi = new NamedLoader(QStringLiteral("CMS50"), MT_OXIMETER);
        auto *prs1 = new NamedLoader(QStringLiteral("PRS1"), MT_CPAP);
        for (MachineLoader *loader : {static_cast<MachineLoader *>(resmed), static_cast<MachineLoader *>(oxi),
                                      static_cast<MachineLoader *>(prs1)})
            registerLoader(loader);
        QCOMPARE(loadersOfType(MT_UNKNOWN), (QList<MachineLoader *>{resmed, oxi, prs1}));
        QCOMPARE(loadersOfType(MT_CPAP), (QList<MachineLoader *>{resmed, prs1}));
        QVERIFY(loadersOfType(MT_POSITION).isEmpty());

        FilingProfile filing;
        Machine *machine = filing.profile->CreateMachine(cpapInfo(QStringLiteral("S1")));
        machine->setLoaderName(QStringLiteral("PRS1"));
        QCOMPARE(loaderForMachine(machine), prs1);
        // A stored machine's loader name is matched exactly, unlike a name a user types.
        machine->setLoaderName(QStringLiteral("prs1"));
        QCOMPARE(loaderForMachine(machine), nullptr);
        QCOMPARE(loaderForMachine(nullptr), nullptr);

        deleteLoaders();
        QVERIFY(loadersOfType(MT_UNKNOWN).isEmpty());
        QCOMPARE(findLoader(QStringLiteral("PRS1")), nullptr);
    }

    void seriesImagesWithoutDisplay()
    {
        NamedLoader loader(QStringLiteral("ResMed"), MT_CPAP);
        loader.setSeriesPixmapPath(QStringLiteral("AirSense 10"), QStringLiteral(":/icons/airsense10.png"));
        QCOMPARE(loader.seriesPixmapPath(QStringLiteral("AirSense 10")), QStringLiteral(":/icons/airsense10.png"));
        QCOMPARE(loader.seriesPixmapPath(QStringLiteral("S9")), QStringLiteral(":/icons/mask.png"));
        // No GUI application here: asked for an image, the loader answers with none instead of failing.
        LogCapture log;
        QVERIFY(loader.seriesPixmap(QStringLiteral("AirSense 10")).isNull());
        QCOMPARE(log.count(QtWarningMsg,
                           QStringLiteral("MachineLoader::seriesPixmap: no images without a GUI application on its thread")),
                 1);
    }

    void runTasksReportsProgress_data()
    {
        QTest::addColumn<bool>("threaded");
        QTest::addColumn<QList<int>>("progress");
        // On the pool the progress counts submissions and never reaches the total.
        QTest::newRow("on the pool") << true << QList<int>{1, 2};
        QTest::newRow("one after another") << false << QList<int>{1, 2, 3};
    }

    void runTasksReportsProgress()
    {
        QFETCH(bool, threaded);
        QFETCH(QList<int>, progress);
        setThreaded(threaded);
        NamedLoader loader(QStringLiteral("ResMed"), MT_CPAP);
        QSignalSpy max(&loader, &MachineLoader::setProgressMax);
        QSignalSpy value(&loader, &MachineLoader::setProgressValue);
        TaskLog log;
        for (int i = 1; i <= 3; ++i)
            loader.addTask(new LoggedTask(log, i));

        loader.runTasks();

        QCOMPARE(max.size(), 1);
        QCOMPARE(max.at(0).at(0).toInt(), 3);
        QList<int> values;
        for (const QList<QVariant> &args : std::as_const(value))
            values << args.at(0).toInt();
        QCOMPARE(values, progress);
        QList<int> ran = log.ran;
        std::sort(ran.begin(), ran.end());
        QCOMPARE(ran, (QList<int>{1, 2, 3}));
        QCOMPARE(log.deleted.loadAcquire(), 3);
        QCOMPARE(loader.queuedTaskCount(), 0);
        for (QThread *thread : std::as_const(log.threads))
            QCOMPARE(thread == QThread::currentThread(), !threaded);

        // Nothing queued: nothing emitted.
        loader.runTasks();
        QCOMPARE(max.size(), 1);
    }

    // Each backup copy of a card is synced before it is put in place: on a busy disk that took
    // seconds, with the window frozen. The copies go in place while events are processed and the
    // progress moves from the first copy to the last.
    void backupCopiesGoInPlaceWhileEventsTurn()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const int files = 300;
        const QByteArray data(8192, 'e');
        const QString card = dir.path() + QStringLiteral("/card/");
        const QString backup = dir.path() + QStringLiteral("/backup/");
        QVERIFY(QDir().mkpath(backup));
        BackupBatch batch;
        for (int i = 0; i < files; ++i) {
            const QString name = QStringLiteral("%1.edf").arg(i);
            QVERIFY(testfiles::writeFile(card + name, data));
            QVERIFY(batch.stage(card + name, backup + name));
        }
        NamedLoader loader(QStringLiteral("ResMed"), MT_CPAP);
        QSignalSpy max(&loader, &MachineLoader::setProgressMax);
        int shown = -1;
        connect(&loader, &MachineLoader::setProgressValue, this, [&shown](int value) { shown = value; });
        // The progress shown at each turn of the event loop.
        QList<int> turns;
        QTimer timer;
        timer.setInterval(0);
        connect(&timer, &QTimer::timeout, this, [&] { turns.append(shown); });
        timer.start();
        QVERIFY(loader.putBackupInPlace(batch));
        timer.stop();

        QCOMPARE(max.size(), 1);
        QCOMPARE(max.at(0).at(0).toInt(), 2 * files);
        QCOMPARE(shown, 2 * files);
        QVERIFY2(std::any_of(turns.cbegin(), turns.cend(), [files](int v) { return v > 0 && v < 2 * files; }),
                 qPrintable(QStringLiteral("%1 turns, none midway").arg(turns.size())));
        QCOMPARE(batch.size(), 0);
        QCOMPARE(QDir(backup).entryList(QDir::Files).size(), files);
        QCOMPARE(testfiles::readFile(backup + QStringLiteral("7.edf")), data);
    }

    // A run's copy that would replace a file the backup holds, in a run that kept stored recording
    // 100 for a shorter copy it read (kept) or in one that kept none: the file noted for units
    // (100, 200; "<unit>#" a part of the file), the backup's bytes (empty: none) and the run's.
    void backupFollowsTheStore_data()
    {
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QStringList>("notedFor");
        QTest::addColumn<bool>("passedOver");
        QTest::addColumn<QByteArray>("held");
        QTest::addColumn<QByteArray>("read");
        QTest::addColumn<bool>("replaced");
        const QByteArray whole("night whole");
        const QByteArray part("night");
        QTest::newRow("the kept recording's file, a shorter copy")
            << true << QStringList{"100"} << false << whole << part << false;
        QTest::newRow("the kept recording's file, grown")
            << true << QStringList{"100"} << false << part << whole << true;
        QTest::newRow("another recording's file, read on")
            << true << QStringList{"200"} << false << part << whole << true;
        QTest::newRow("another recording's file, a shorter copy left out by its loader")
            << true << QStringList{"200"} << true << whole << part << false;
        QTest::newRow("a file of both, the kept one's part shorter")
            << true << QStringList{"100#", "200#"} << false << QByteArray("100 whole, 200 part")
            << QByteArray("100 part, 200 whole") << false;
        QTest::newRow("a file of both, grown")
            << true << QStringList{"100#", "200#"} << false << QByteArray("100 whole, 200 part")
            << QByteArray("100 whole, 200 part, 300") << true;
        QTest::newRow("a file no notes name, other") << true << QStringList() << false << whole << part << false;
        QTest::newRow("a file no notes name, grown") << true << QStringList() << false << part << whole << true;
        // The backup never took the kept recording's file (one not read whole).
        QTest::newRow("a new file of the kept recording")
            << true << QStringList{"100"} << false << QByteArray() << part << false;
        QTest::newRow("a new file of another") << true << QStringList{"200"} << false << QByteArray() << part << true;
        QTest::newRow("none kept, a file no notes name") << false << QStringList() << false << whole << part << true;
        QTest::newRow("none kept, a file passed over") << false << QStringList{"200"} << true << whole << part << false;
        QTest::newRow("none kept, a file passed over, grown")
            << false << QStringList{"200"} << true << part << whole << true;
    }
    void backupFollowsTheStore()
    {
        QFETCH(bool, kept);
        QFETCH(QStringList, notedFor);
        QFETCH(bool, passedOver);
        QFETCH(QByteArray, held);
        QFETCH(QByteArray, read);
        QFETCH(bool, replaced);
        m_stored = std::make_unique<StoredProfile>();
        QVERIFY(m_stored->open());
        ProfileImportContext context(m_stored->profile());
        Machine *machine = context.CreateMachineFromInfo(cpapInfo(QStringLiteral("S7")));
        QVERIFY(machine && machine->m_databaseId > 0);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString card = dir.path() + QStringLiteral("/card/");
        const QString backup = dir.path() + QStringLiteral("/backup/");
        const QString name = QStringLiteral("1.edf");
        QVERIFY(testfiles::writeFile(card + name, read) && QDir().mkpath(backup));
        if (!held.isEmpty())
            QVERIFY(testfiles::writeFile(backup + name, held));
        // Each unit also read a file of its own.
        QMap<QString, QList<FileFingerprint>> units{{"100", {ImportedFiles::ofBytes("100.edf", "100")}},
                                                    {"200", {ImportedFiles::ofBytes("200.edf", "200")}}};
        for (const QString &unit : notedFor) {
            units[unit.chopped(unit.endsWith('#') ? 1 : 0)].append(
                unit.endsWith('#') ? ImportedFiles::ofPart(name, unit.toUtf8()) : ImportedFiles::ofBytes(name, held));
        }
        QVERIFY(ImportedFilesRepository().replaceSources(machine->m_databaseId, units, {}));
        if (kept)
            context.NoteKeptLonger(900, 100);
        if (passedOver)
            context.NoteSkippedFile(card + name, QStringLiteral("it ends inside a record"));
        NamedLoader loader(QStringLiteral("TestCPAP"), MT_CPAP);
        loader.setContext(&context);
        BackupBatch batch;
        QVERIFY(batch.stage(card + name, backup + name));
        QVERIFY(loader.putBackupInPlace(batch));
        QCOMPARE(testfiles::readFile(backup + name), replaced ? read : held);
    }

    void abortStopsFurtherTasks_data()
    {
        QTest::addColumn<bool>("threaded");
        QTest::newRow("on the pool") << true;
        QTest::newRow("one after another") << false;
    }

    // The abort button's click arrives as an event while the import runs; tasks not yet started
    // are deleted unrun.
    void abortStopsFurtherTasks()
    {
        QFETCH(bool, threaded);
        setThreaded(threaded);
        // One pool thread: the second task waits for the first, which clicks abort and waits for it.
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        NamedLoader loader(QStringLiteral("ResMed"), MT_CPAP);
        QSignalSpy value(&loader, &MachineLoader::setProgressValue);
        TaskLog log;
        QSemaphore delivered;
        const int aborting = threaded ? 1 : 2;
        for (int i = 1; i <= 4; ++i) {
            std::function<void()> work;
            if (i == aborting) {
                work = [&loader, &delivered, threaded] {
                    QMetaObject::invokeMethod(
                        &loader, [&loader, &delivered] { loader.abortImport(); delivered.release(); },
                        Qt::QueuedConnection);
                    if (threaded)
                        QVERIFY(delivered.tryAcquire(1, 10000));
                };
            }
            loader.addTask(new LoggedTask(log, i, work));
        }

        loader.runTasks();

        QCOMPARE(log.ran, (QList<int>{1, 2}.mid(0, aborting)));
        QCOMPARE(log.deleted.loadAcquire(), 4);
        QCOMPARE(loader.queuedTaskCount(), 0);
        QVERIFY(loader.abortRequested());
        QVERIFY(!value.isEmpty());
        QCOMPARE(value.last().at(0).toInt(), threaded ? 1 : 2);

        // The abort stays: a later run stops at once.
        loader.addTask(new LoggedTask(log, 5));
        loader.runTasks();
        QCOMPARE(log.ran.size(), aborting);
        QCOMPARE(log.deleted.loadAcquire(), 5);
    }

    // Tasks on the pool only build and queue sessions; runTasks stores them on this thread as they
    // arrive (an import holds only the days in work) and finishAddingSessions reports them.
    void finishStoresQueuedSessions()
    {
        m_stored = std::make_unique<StoredProfile>();
        QVERIFY(m_stored->open());
        TestDatabase &db = m_stored->db();
        Machine *machine = m_stored->profile()->CreateMachine(cpapInfo(QStringLiteral("S1")));
        QCOMPARE(machine->m_databaseId, qint64(0));
        setThreaded(true);
        NamedLoader loader(QStringLiteral("TestCPAP"), MT_CPAP);
        TaskLog log;
        const QList<qint64> starts{T0, T0 + 24 * kHour, T0 + 48 * kHour};
        QThread *storeThread = QThread::currentThread();
        QAtomicInt onPool = 0;
        for (int i = 0; i < starts.size(); ++i) {
            const qint64 first = starts.at(i);
            loader.addTask(new LoggedTask(log, i, [&loader, &onPool, storeThread, machine, first] {
                if (QThread::currentThread() != storeThread)
                    onPool.ref();
                loader.queueNewSession(builtSession(machine, first));
            }));
        }
        LogCapture capture;
        loader.runTasks();
        QCOMPARE(onPool.loadAcquire(), starts.size());
        QCOMPARE(loader.queuedSessionCount(), 0);
        QVERIFY(machine->m_databaseId > 0);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE machine_id = ?"), {machine->m_databaseId})
                     .toInt(),
                 3);
        // Stored sessions give their events back; the database has them.
        for (qint64 first : starts)
            QVERIFY(!machine->SessionExists(SessionID(first / 1000))->eventsLoaded());

        // A later session with an id already queued is another recording: it is named and
        // dropped, the first stays queued and is stored with the rest.
        const qint64 fourth = T0 + 72 * kHour;
        Session *first = builtSession(machine, fourth);
        loader.queueNewSession(first);
        bool laterDeleted = false;
        loader.queueNewSession(new TrackedSession(machine, SessionID(fourth / 1000), laterDeleted));
        QCOMPARE(loader.queuedSessionCount(), 1);
        QVERIFY(laterDeleted);

        int stored = -1;
        QVERIFY(loader.finishAddingSessions(&stored));
        QCOMPARE(stored, 4);
        QCOMPARE(machine->SessionExists(SessionID(fourth / 1000)), first);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE machine_id = ?"), {machine->m_databaseId})
                     .toInt(),
                 4);
        QVERIFY(loader.summariesCalculated());
        QCOMPARE(loader.queuedSessionCount(), 0);
        const QStringList debug = capture.texts(QtDebugMsg);
        QVERIFY(debug.contains(
            QStringLiteral("MachineLoader::finishAddingSessions: Saving machine to database before adding sessions")));
        QVERIFY(debug.contains(QStringLiteral("SD Card Import Completed - 4 sessions imported")));
        QVERIFY(!capture.texts(QtWarningMsg)
                     .filter(QStringLiteral("MachineLoader::queueNewSession: could not store the recording %1 (")
                                 .arg(fourth / 1000))
                     .isEmpty());

        // The totals start again with the next import.
        QVERIFY(loader.finishAddingSessions(&stored));
        QCOMPARE(stored, 0);
    }

    // Two recordings of one run under one id, queued together or the second after the first was
    // stored: the second is named in the log and skipped, and the run keeps the first.
    void twoRecordingsWithOneIdSkipTheSecond_data()
    {
        QTest::addColumn<bool>("storedBetween");
        QTest::newRow("queued together") << false;
        QTest::newRow("the first stored before the second came") << true;
    }
    void twoRecordingsWithOneIdSkipTheSecond()
    {
        QFETCH(bool, storedBetween);
        m_stored = std::make_unique<StoredProfile>();
        QVERIFY(m_stored->open());
        Machine *machine = m_stored->profile()->CreateMachine(cpapInfo(QStringLiteral("S2")));
        setThreaded(false);
        NamedLoader loader(QStringLiteral("TestCPAP"), MT_CPAP);
        TaskLog log;
        Session *first = builtSession(machine, T0);
        // Another recording at the same start: shorter.
        Session *second = FilingProfile::session(machine, T0, 20);
        // Another pressure: another recording, not a shorter copy of the first.
        addSteadyWaveform(*second, ch::Pressure, T0, 20, 90, 60000.0F);
        second->setChanged(true);
        if (storedBetween) {
            loader.addTask(new LoggedTask(log, 0, [&loader, first] { loader.queueNewSession(first); }));
            loader.addTask(new LoggedTask(log, 1, [&loader, second] { loader.queueNewSession(second); }));
        } else {
            loader.addTask(new LoggedTask(log, 0, [&loader, first, second] {
                loader.queueNewSession(first);
                loader.queueNewSession(second);
            }));
        }
        LogCapture capture;
        loader.runTasks();
        int stored = -1;
        QVERIFY(loader.finishAddingSessions(&stored));
        QCOMPARE(stored, 1);
        QCOMPARE(machine->SessionExists(SessionID(T0 / 1000)), first);
        const QStringList named = capture.texts(QtWarningMsg).filter(
            QStringLiteral("could not store the recording %1 (starting ").arg(T0 / 1000));
        QCOMPARE(named.size(), 1);
        QVERIFY2(named.first().contains(QStringLiteral("machine S2")), qPrintable(named.first()));
    }

    // The pool's threads serve the whole run: none is ended and replaced while tasks remain, even
    // when every task started has finished for a moment.
    void poolThreadsServeTheWholeRun()
    {
        setThreaded(true);
        // Ends the threads earlier tests left, so that every thread seen below is new.
        QThreadPool::globalInstance()->waitForDone();
        QThreadPool::globalInstance()->setMaxThreadCount(2);
        static QAtomicInt threadSerials = 0;
        NamedLoader loader(QStringLiteral("TestCPAP"), MT_CPAP);
        TaskLog log;
        QMutex seenMutex;
        QSet<int> seen;
        for (int i = 0; i < 40; ++i) {
            loader.addTask(new LoggedTask(log, i, [&] {
                thread_local const int serial = threadSerials.fetchAndAddOrdered(1);
                QThread::msleep(2);
                QMutexLocker lock(&seenMutex);
                seen.insert(serial);
            }));
        }
        loader.runTasks();
        QCOMPARE(log.ran.size(), 40);
        QCOMPARE(log.deleted.loadAcquire(), 40);
        QVERIFY2(seen.size() <= 2, qPrintable(QStringLiteral("%1 threads for a pool of 2").arg(seen.size())));
    }

    // Tasks do not run far ahead of the store: a task is started only while fewer sessions than
    // the pool has threads wait, so at most twice that many are ever queued.
    void tasksWaitForTheStore()
    {
        m_stored = std::make_unique<StoredProfile>();
        QVERIFY(m_stored->open());
        Machine *machine = m_stored->profile()->CreateMachine(cpapInfo(QStringLiteral("S1")));
        setThreaded(true);
        QThreadPool::globalInstance()->setMaxThreadCount(2);
        NamedLoader loader(QStringLiteral("TestCPAP"), MT_CPAP);
        TaskLog log;
        QAtomicInt mostQueued = 0;
        const int days = 60;
        for (int i = 0; i < days; ++i) {
            const qint64 first = T0 + i * 24 * kHour;
            loader.addTask(new LoggedTask(log, i, [&loader, &mostQueued, machine, first] {
                loader.queueNewSession(builtSession(machine, first));
                const int queued = loader.queuedSessionCount();
                int most = mostQueued.loadAcquire();
                while (queued > most && !mostQueued.testAndSetOrdered(most, queued))
                    most = mostQueued.loadAcquire();
            }));
        }
        loader.runTasks();
        int stored = -1;
        QVERIFY(loader.finishAddingSessions(&stored));
        QCOMPARE(stored, days);
        QVERIFY2(mostQueued.loadAcquire() <= 4, qPrintable(QString::number(mostQueued.loadAcquire())));
    }

    // A task still running looks for earlier sessions among the queued ones and the machine's:
    // while the queue is filed, each session must be in one of them at every moment.
    void queuedSessionsStayVisibleWhileFiled()
    {
        m_stored = std::make_unique<StoredProfile>();
        QVERIFY(m_stored->open());
        Machine *machine = m_stored->profile()->CreateMachine(cpapInfo(QStringLiteral("S1")));
        setThreaded(true);
        NamedLoader loader(QStringLiteral("TestCPAP"), MT_CPAP);
        QList<SessionID> ids;
        for (int i = 0; i < 60; ++i)
            ids.append(SessionID((T0 + i * 24 * kHour) / 1000));
        TaskLog log;
        int missing = 0;
        // The task hands the sessions over itself, as a day task does, and looks on while the
        // store files them.
        loader.addTask(new LoggedTask(log, 0, [&] {
            for (SessionID id : std::as_const(ids))
                loader.queueNewSession(builtSession(machine, qint64(id) * 1000));
            QElapsedTimer timer;
            timer.start();
            while (timer.elapsed() < 20000) {
                QMutexLocker lock(&loader.sessionMutex);
                int filed = 0;
                for (SessionID id : std::as_const(ids)) {
                    const bool inMachine = machine->SessionExists(id) != nullptr;
                    filed += inMachine ? 1 : 0;
                    if (!inMachine && !loader.newSessions.contains(id))
                        ++missing;
                }
                if (filed == ids.size())
                    return;
            }
        }));
        loader.runTasks();
        int stored = 0;
        QVERIFY(loader.finishAddingSessions(&stored));
        QCOMPARE(stored, ids.size());
        QCOMPARE(missing, 0);
    }

    void finishReportsFailedStore_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("warning");
        QTest::newRow("one session refused")
            << QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON sessions WHEN NEW.session_id = %1 "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END")
            << 1 << 1
            << QStringLiteral("MachineLoader::finishAddingSessions: Failed to store session %1");
        QTest::newRow("machine row refused")
            << QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON machines BEGIN SELECT RAISE(ABORT, 'refused'); END")
            << 0 << 0
            << QStringLiteral("MachineLoader::finishAddingSessions: Failed to save machine to database - sessions "
                              "will not be saved to database");
    }

    void finishReportsFailedStore()
    {
        QFETCH(QString, trigger);
        QFETCH(int, stored);
        QFETCH(int, rows);
        QFETCH(QString, warning);
        m_stored = std::make_unique<StoredProfile>();
        QVERIFY(m_stored->open());
        TestDatabase &db = m_stored->db();
        Machine *machine = m_stored->profile()->CreateMachine(cpapInfo(QStringLiteral("S1")));
        const SessionID refusedId = SessionID((T0 + 24 * kHour) / 1000);
        QVERIFY(db.exec(trigger.arg(refusedId)));
        NamedLoader loader(QStringLiteral("TestCPAP"), MT_CPAP);
        loader.queueNewSession(builtSession(machine, T0));
        loader.queueNewSession(builtSession(machine, T0 + 24 * kHour));

        LogCapture capture;
        int count = -1;
        QVERIFY(!loader.finishAddingSessions(&count));
        QCOMPARE(count, stored);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM sessions")).toInt(), rows);
        if (warning.contains(QLatin1String("%1")))
            warning = warning.arg(refusedId);
        QVERIFY2(capture.texts(QtWarningMsg).contains(warning),
                 qPrintable(capture.texts(QtWarningMsg).join('\n')));
        QVERIFY(capture.texts(QtDebugMsg)
                    .contains(QStringLiteral("SD Card Import Completed - %1 sessions imported").arg(stored)));
        // The session that could not be stored stays marked for a later save.
        QVERIFY(machine->SessionExists(refusedId)->IsChanged());
    }
};

QUILM_TEST_GUILESS_MAIN(TestMachineLoader)
#include "tst_machineLoader.moc"
