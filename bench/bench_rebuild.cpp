// Rebuilds a generated ResMed card of a year of nights from Quilm's backup of it, as Data > Rebuild
// runs it, then upgrades it as the next start does once the loader's data version rose. Prints the
// time of each step of the run's end (settling the stored sessions, the commit, the upgrade's save
// afterwards) and the longest time the event loop did not turn (a 10 ms timer stands for the
// window) while reading and while finishing.
// Usage: bench_rebuild [nights, default 365] [minutes per night, default 480] [sessions a night, default 1]
//        [nights before those that only STR.edf holds, default 0]
// QUILM_BENCH_FLUSH=1 writes what the run changed to the log just before the commit, timed apart
// from it; QUILM_BENCH_KEEP=1 leaves the data folder.

#include "DormLib/common/appWindow.h"
#include "DormLib/common/prompts.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/database/machineRepository.h"
#include "DormLib/import/cpapImportRun.h"
#include "DormLib/import/deviceRebuild.h"
#include "DormLib/import/edfInfo.h"
#include "DormLib/import/importRunner.h"
#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/modalAnswers.h"
#include "support/resmed/resmedCard.h"

#include "benchImport.h"
#include "quietLog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>


namespace {

const QString kUser = QStringLiteral("bench");

QElapsedTimer s_clock;
qint64 s_committing = -1;
qint64 s_committed = -1;
qint64 s_saveEntered = -1;
qint64 s_saveDone = -1;
QString s_saved;

// Notes when the steps that only the log marks begin and end.
void stepLines(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtDebugMsg) {
        if (text.endsWith(QLatin1String("committing import transaction")))
            s_committing = s_clock.elapsed();
        else if (text.startsWith(QLatin1String("DatabaseManager::commit: committed")) && s_committing >= 0
                 && s_committed < 0)
            s_committed = s_clock.elapsed();
        else if (text.startsWith(QLatin1String("Machine::Save entered")))
            s_saveEntered = s_clock.elapsed();
        else if (text.startsWith(QLatin1String("Machine::Save(): Transaction committed"))
                 || text.startsWith(QLatin1String("Machine::Save(): Saved"))) {
            s_saveDone = s_clock.elapsed();
            s_saved = text;
        }
    }
    benchlog::quietDebug(type, context, text);
}

// The window's stand-in: a timer that notes the longest time between its turns.
class EventLoopWatch
{
public:
    EventLoopWatch()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { turned(); });
    }
    void start()
    {
        m_last = s_clock.elapsed();
        m_longest = 0;
        m_timer.start();
    }
    // The longest pause since start, ending now.
    qint64 longest()
    {
        turned();
        return m_longest;
    }

private:
    void turned()
    {
        const qint64 now = s_clock.elapsed();
        m_longest = qMax(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

class Runner : public QMainWindow, public ImportRunner
{
public:
    Runner(Profile *&profile, QTextStream &out) : m_profile(profile), m_out(out) { }

    int importFolder(const QString &folder, MachineLoader *loader, const QString &, DeviceRebuild *rebuild) override
    {
        CpapImportRun run(m_profile, loader, folder);
        run.setRebuild(rebuild);
        // QUILM_BENCH_FLUSH=1: how long writing what is left for the commit takes apart from it.
        qint64 flushed = -1;
        if (qEnvironmentVariableIntValue("QUILM_BENCH_FLUSH") != 0)
            run.setBeforeCommit([&flushed] {
                QElapsedTimer flush;
                flush.start();
                DatabaseManager::instance().flushWrites();
                flushed = flush.elapsed();
            });
        if (!run.begin())
            return -1;
        EventLoopWatch watch;
        s_committing = s_committed = -1;
        const qint64 began = s_clock.elapsed();
        watch.start();
        run.open();
        const qint64 read = s_clock.elapsed();
        const qint64 readingPause = watch.longest();
        watch.start();
        const int result = run.finish().result;
        const qint64 finished = s_clock.elapsed();
        const qint64 finishingPause = watch.longest();
        const auto s = [](qint64 ms) { return QString::number(ms / 1000.0, 'f', 2); };
        m_out << "  " << result << " sessions; read in " << s(read - began) << " s (longest pause "
              << readingPause << " ms)" << Qt::endl;
        if (s_committing >= 0 && s_committed >= 0)
            m_out << "  settle and store " << s(s_committing - read) << " s, commit " << s(s_committed - s_committing)
                  << " s, after the commit " << s(finished - s_committed) << " s" << Qt::endl;
        if (flushed >= 0)
            m_out << "  the pages left for the commit written in " << flushed << " ms" << Qt::endl;
        m_out << "  finishing " << s(finished - read) << " s, longest pause " << finishingPause << " ms"
              << Qt::endl;
        return result;
    }
    void finishCPAPImport() override { }
    void on_action_Import_Data_triggered() override { }

private:
    Profile *&m_profile;
    QTextStream &m_out;
};

resmedcard::Card yearCard(int nights, int minutes, int perNight, int strOnly)
{
    resmedcard::Card card;
    const QDate first(2024, 1, 1);
    // Nights whose recordings the card no longer holds: summaries alone.
    for (int n = strOnly; n > 0; --n)
        card.addNight(QDateTime(first.addDays(-n), QTime(22, 30), EDFInfo::timeZone), minutes).datalog = false;
    const int length = minutes / perNight;
    for (int n = 0; n < nights; ++n) {
        for (int k = 0; k < perNight; ++k) {
            // A short break between the night's sessions.
            const QDateTime start(first.addDays(n), QTime(22, n % 50), EDFInfo::timeZone);
            auto &night = card.addNight(start.addSecs(k * (length + 5) * 60), length);
            for (int e = 0; e < 30 / perNight; ++e) {
                static const QByteArray kinds[] = {"Obstructive Apnea", "Hypopnea", "Central Apnea", "Arousal"};
                night.events << resmedcard::Event{kinds[(e + n) % 4], 60.0 + e * (length * 60.0 - 120) / 30,
                                                  double(10 + (e * 7 + n) % 20)};
            }
            night.oximeter = false;
        }
    }
    return card;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    s_clock.start();
    qInstallMessageHandler(stepLines);
    QTextStream out(stdout);
    const int nights = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 365;
    const int minutes = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 480;
    const int perNight = argc > 3 ? std::max(1, QByteArray(argv[3]).toInt()) : 1;
    const int strOnly = argc > 4 ? std::max(0, QByteArray(argv[4]).toInt()) : 0;
    const auto settings = benchdb::prepareAsAtStartup();
    registerLoader(new ResmedLoader);

    QTemporaryDir cardDir;
    if (!cardDir.isValid() || !resmedcard::write(cardDir.path(), yearCard(nights, minutes, perNight, strOnly))) {
        out << "could not write the card" << Qt::endl;
        return 1;
    }
    out << "card: " << nights << " nights of " << minutes << " min in " << perNight << " session(s), " << strOnly
        << " nights of STR.edf alone, "
        << QString::number(benchimport::treeMB(cardDir.path()), 'f', 0) << " MB" << Qt::endl;

    int failures = 0;
    QTemporaryDir data;
    // QUILM_BENCH_KEEP=1 leaves the data folder for a look at the database afterwards.
    data.setAutoRemove(qEnvironmentVariableIntValue("QUILM_BENCH_KEEP") == 0);
    if (!data.autoRemove())
        out << "data folder: " << data.path() << Qt::endl;
    const qint64 row = benchdb::openWithProfile(data, kUser);
    const QString folder = benchdb::makeProfileFolder(data, kUser);
    if (row < 0 || folder.isEmpty())
        return 1;
    Profile *current = nullptr;
    Runner runner(current, out);
    {
        Profile profile(folder, true);
        current = &profile;
        if (!benchdb::saveAsNew(profile))
            return 1;
        profile.session->setBackupCardData(true);
        MachineLoader *loader = lookupLoaderByName(ResmedLoader().loaderName());
        const benchimport::Run first = benchimport::importOnce(profile, *loader, cardDir.path());
        benchimport::report(out, QStringLiteral("import"), first, nights);
        if (first.result != nights * perNight + strOnly)
            ++failures;
        p_profile = nullptr;
    }
    {
        QSqlQuery pragma(DatabaseManager::instance().database());
        if (pragma.exec(QStringLiteral("PRAGMA secure_delete")) && pragma.next())
            out << "secure_delete: " << pragma.value(0).toInt() << Qt::endl;
    }
    const auto sizes = [&] {
        out << "  database " << QFileInfo(data.filePath(QStringLiteral("quilm.db"))).size() / 1000000 << " MB, WAL "
            << QFileInfo(data.filePath(QStringLiteral("quilm.db-wal"))).size() / 1000000 << " MB" << Qt::endl;
    };
    sizes();
    // The window's next write after a run (it stores the machines): a log left behind would go
    // into the database file at its commit.
    const auto nextWrite = [&] {
        DatabaseManager &db = DatabaseManager::instance();
        QElapsedTimer next;
        next.start();
        QSqlQuery touch(db.database());
        const bool written = db.transaction()
            && touch.exec(QStringLiteral("UPDATE machines SET last_imported = last_imported")) && db.commit();
        out << "  the next write's commit " << QString::number(next.nsecsElapsed() / 1e9, 'f', 2) << " s"
            << (written ? "" : " (failed)") << Qt::endl;
        sizes();
    };
    {
        Profile opened(folder, true);
        current = &opened;
        p_profile = &opened;
        opened.LoadMachineData(nullptr);
        Machine *machine = opened.GetMachines(MT_CPAP).value(0);
        if (!machine)
            return 1;
        MachineLoader *loader = lookupLoaderByName(ResmedLoader().loaderName());
        out << "rebuild:" << Qt::endl;
        DeviceRebuild rebuild(machine);
        if (runner.importFolder(DeviceRebuild::recognisedBackup(loader, machine->getBackupPath()), loader, QString(),
                                &rebuild)
                != nights * perNight + strOnly
            || !rebuild.kept().isEmpty())
            ++failures;
        sizes();
        nextWrite();
        opened.removeLockFile();
        p_profile = nullptr;
    }
    {
        // The next start, with the loader's data version above the stored one.
        QSqlQuery lower(DatabaseManager::instance().database());
        lower.exec(QStringLiteral("UPDATE machines SET data_version = data_version - 1"));
        setAppMainWindow(&runner);
        Prompts::setInteractive(true);
        ModalAnswers answers({"Yes"});
        Profile opened(folder, true);
        current = &opened;
        p_profile = &opened;
        out << "upgrade:" << Qt::endl;
        s_saveEntered = s_saveDone = -1;
        const qint64 began = s_clock.elapsed();
        opened.LoadMachineData(nullptr);
        out << "  opened in " << QString::number((s_clock.elapsed() - began) / 1000.0, 'f', 2) << " s" << Qt::endl;
        if (s_saveEntered >= 0 && s_saveDone > s_saveEntered)
            out << "  save after the rebuild " << QString::number((s_saveDone - s_saveEntered) / 1000.0, 'f', 2)
                << " s: " << s_saved << Qt::endl;
        if (answers.titles != QStringList{QStringLiteral("Device Database Changes")})
            ++failures;
        sizes();
        nextWrite();
        opened.removeLockFile();
        p_profile = nullptr;
        Prompts::resetInteractive();
        setAppMainWindow(nullptr);
    }
    DatabaseManager::instance().close();
    return benchimport::exitCode(out, failures, "a run did not store or rebuild every session");
}
