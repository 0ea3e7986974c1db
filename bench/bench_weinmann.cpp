// Imports a generated Weinmann card of a year of nights (one week record with a per-minute
// session and one detailed day record per night: flow at 5 Hz, pressure and status at 2 Hz,
// ventilation every 2 s, about 30 events) into a fresh database, then imports the unchanged card
// again after opening the profile anew. Prints nights per second, MB per second and the peak
// resident memory of each run.
// Usage: bench_weinmann [nights, default 365] [minutes per night, default 480]

#include "DormLib/import/machineLoader.h"
#include "DormLib/loaders/weinmann/weinmannLoader.h"
#include "DormLib/profiles/applicationSettings.h"

#include "support/weinmann/weinmannCard.h"

#include "benchImport.h"
#include "processMemory.h"
#include "quietLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>

namespace {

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

    const int failures = benchimport::importTwice(
        out, [] { return std::make_unique<WeinmannLoader>(); }, cardDir.path(), nights, mb);
    deleteLoaders();
    return failures < 0 ? 1 : benchimport::exitCode(out, failures);
}
