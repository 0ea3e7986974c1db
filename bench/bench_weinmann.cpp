// Imports a generated Weinmann card of a year of nights (one week record with a per-minute
// session and one detailed day record per night: flow at 5 Hz, pressure and status at 2 Hz,
// ventilation every 2 s, about 30 events) into a fresh database, then imports the unchanged card
// again after opening the profile anew. Prints nights per second, MB per second and the peak
// resident memory of each run.
// Usage: bench_weinmann [nights, default 365] [minutes per night, default 480]

#include "DormLib/database/databaseManager.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/loaders/weinmann/weinmannLoader.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/weinmann/weinmannCard.h"

#include "benchDatabase.h"
#include "processMemory.h"
#include "quietLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

const QString kUser = QStringLiteral("bench");

weinmanncard::Card yearCard(int nights, int minutes)
{
    weinmanncard::Card card;
    const QDate first(2024, 1, 1);
    card.lastDay = first.addDays(nights - 1);
    for (int i = 0; i < 366; ++i) {
        card.slotsA[i] = char(200);
        card.slotsB[i] = char(i % 200);
    }
    for (int n = 0; n < nights; ++n) {
        const QDateTime start(first.addDays(n), QTime(22, n % 60));
        card.weeks << weinmanncard::weekRecord(start, {{start.time(), minutes}});
        weinmanncard::DayRecord night = weinmanncard::detailedNight(start, minutes * 60);
        static const int kinds[] = {65, 16, 17, 64, 9, 8, 34, 100};
        for (int e = 0; e < 30; ++e) {
            const QTime at = start.time().addSecs(120 + e * (minutes * 60 - 240) / 30);
            night.events << weinmanncard::Event{kinds[(e + n) % 8], at.hour(), at.minute(), at.second(),
                                                100 + (e * 7 + n) % 200};
        }
        for (int i = 1000; i < 1060; ++i)
            night.status[i] = char(0x40);
        card.days << night;
    }
    return card;
}

struct Run
{
    int sessions = -1;
    double seconds = 0;
    qint64 peakKiB = -1;
};

// One import into the open database's profile, in one transaction as the main window runs it.
Run importOnce(Profile &profile, const QString &card)
{
    p_profile = &profile;
    processmemory::resetPeak();
    Run run;
    QElapsedTimer timer;
    timer.start();
    {
        WeinmannLoader loader;
        DatabaseManager &manager = DatabaseManager::instance();
        if (manager.transaction()) {
            manager.useImportSettings();
            run.sessions = loader.Open(card);
            if (run.sessions < 0 || !manager.commit()) {
                manager.rollback();
                run.sessions = -1;
            }
            loader.finishRun(run.sessions >= 0);
        }
    }
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.peakKiB = processmemory::statusKiB("VmHWM");
    return run;
}

void report(QTextStream &out, const char *what, const Run &run, int nights, double mb)
{
    out << what << ": " << run.sessions << " sessions in " << QString::number(run.seconds, 'f', 2) << " s, "
        << QString::number(nights / run.seconds, 'f', 1) << " nights/s, " << QString::number(mb / run.seconds, 'f', 1)
        << " MB/s, peak memory " << run.peakKiB / 1024 << " MB" << Qt::endl;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(benchlog::quietDebug);
    QTextStream out(stdout);
    const int nights = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 365;
    const int minutes = argc > 2 ? std::clamp(QByteArray(argv[2]).toInt(), 1, 1000) : 480;

    const auto settings = benchdb::prepareAsAtStartup();
    appSettings->setEnableMultithreading(false);
    // Registered, so that the reopened profile finds the machine's loader and version.
    WeinmannLoader::Register();

    QTemporaryDir cardDir;
    QElapsedTimer timer;
    timer.start();
    if (!cardDir.isValid() || !weinmanncard::write(cardDir.path(), yearCard(nights, minutes))) {
        out << "could not write the card in " << cardDir.path() << Qt::endl;
        return 1;
    }
    const double mb = QFileInfo(cardDir.filePath(QStringLiteral("WM_DATA.TDF"))).size() / 1e6;
    out << "card: " << nights << " nights of " << minutes << " min, " << QString::number(mb, 'f', 0)
        << " MB, written in " << QString::number(timer.nsecsElapsed() / 1e9, 'f', 1) << " s" << Qt::endl;
    out << "resident before importing: " << processmemory::statusKiB("VmRSS") / 1024 << " MB" << Qt::endl;

    int failures = 0;
    QTemporaryDir data;
    const qint64 row = benchdb::openWithProfile(data, kUser);
    const QString folder = benchdb::makeProfileFolder(data, kUser);
    if (row < 0 || folder.isEmpty())
        return 1;
    {
        Profile profile(folder, true);
        if (!benchdb::saveAsNew(profile) || profile.databaseId() != row) {
            out << "could not make the profile as the application does" << Qt::endl;
            return 1;
        }
        const Run first = importOnce(profile, cardDir.path());
        report(out, "import", first, nights, mb);
        if (first.sessions != nights)
            ++failures;
        p_profile = nullptr;
    }
    {
        // The next start of the program: the stored sessions' events are not in memory.
        QElapsedTimer opening;
        opening.start();
        Profile opened(folder, true);
        p_profile = &opened;
        opened.LoadMachineData(nullptr);
        out << "profile open: " << opened.dayMap().size() << " days in " << opening.elapsed() << " ms" << Qt::endl;
        const Run again = importOnce(opened, cardDir.path());
        report(out, "re-import of the unchanged card", again, nights, mb);
        if (again.sessions != 0)
            ++failures;
        opened.removeLockFile();
        p_profile = nullptr;
    }
    DatabaseManager::instance().close();
    deleteLoaders();
    if (failures)
        out << "FAILED: an import did not store the expected sessions" << Qt::endl;
    return failures ? 1 : 0;
}
