// Imports a generated SleepStyle card of a year of nights (one summary record, detail records
// every 6 minutes and a realtime recording of 25 Hz flow and 1 Hz pressure and leak per night)
// into a fresh database, then imports the unchanged card again after opening the profile anew.
// Prints nights per second, MB per second and the peak resident memory of each run.
// Usage: bench_sleepstyle [nights, default 365] [minutes per night, default 480]
//        [minutes recorded per night, default 60]

#include "DormLib/loaders/sleepstyle/sleepStyleLoader.h"
#include "DormLib/profiles/applicationSettings.h"

#include "support/sleepstyle/sleepStyleCard.h"

#include "benchImport.h"
#include "quietLog.h"

#include <QCoreApplication>

#include <algorithm>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(benchlog::quietDebug);
    QTextStream out(stdout);
    const int nights = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 365;
    const int minutes = argc > 2 ? std::clamp(QByteArray(argv[2]).toInt(), 6, 1500) : 480;
    const int recorded = argc > 3 ? std::clamp(QByteArray(argv[3]).toInt(), 0, minutes) : 60;

    const auto settings = benchdb::prepareAsAtStartup();
    appSettings->setEnableMultithreading(false);
    // Registered, so that the reopened profile finds the machine's loader and version.
    SleepStyleLoader::Register();

    QTemporaryDir cardDir;
    QElapsedTimer timer;
    timer.start();
    const sleepstylecard::Card card = sleepstylecard::nightlyCard(QDate(2024, 1, 1), nights, minutes, recorded);
    if (!cardDir.isValid() || !sleepstylecard::write(cardDir.path(), card)) {
        out << "could not write the card in " << cardDir.path() << Qt::endl;
        return 1;
    }
    const double mb = benchimport::treeMB(cardDir.path());
    out << "card: " << nights << " nights of " << minutes << " min (" << recorded << " min recorded), "
        << QString::number(mb, 'f', 0) << " MB, written in " << QString::number(timer.nsecsElapsed() / 1e9, 'f', 1)
        << " s" << Qt::endl;
    out << "resident before importing: " << processmemory::statusKiB("VmRSS") / 1024 << " MB" << Qt::endl;

    const int failures = benchimport::importTwice(
        out, [] { return std::make_unique<SleepStyleLoader>(); }, cardDir.path(), nights, mb);
    deleteLoaders();
    return failures < 0 ? 1 : benchimport::exitCode(out, failures);
}
