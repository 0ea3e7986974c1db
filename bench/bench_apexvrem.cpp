// Imports a generated year of nights from an Apex card (a summary record per night, per-minute
// detail for the last ten nights, which is what the card's ring holds) and from a vREM data folder
// (a PI.txt line and a packet file per night: flow at 25 Hz, a pressure, an event) into a fresh
// database, then imports both again after opening the profile anew. Prints nights per second and
// the peak resident memory of each run.
// Usage: bench_apexvrem [nights, default 365] [vREM minutes per night, default 480]

#include "DormLib/database/databaseManager.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/loaders/apex/apexLoader.h"
#include "DormLib/loaders/vrem/vremLoader.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/apex/apexCard.h"
#include "support/vrem/vremFolder.h"

#include "benchImport.h"
#include "processMemory.h"
#include "quietLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

const QString kUser = QStringLiteral("bench");
const QDate kFirst(2024, 1, 1);

bool writeApex(const QString &path, int nights)
{
    QList<apexcard::Summary> summaries;
    QList<apexcard::Detail> detail;
    for (int n = 0; n < nights; ++n) {
        const QDateTime start(kFirst.addDays(n), QTime(22, n % 60));
        summaries.append({start, start.addSecs(480 * 60), 8, 24, 95, 20});
        if (n >= nights - 10) {
            QList<apexcard::Minute> minutes(480);
            for (int m = 0; m < 480; ++m)
                minutes[m] = {80 + m % 40, 0, m % 97 == 0 ? 1 : 0, m % 53 == 0 ? 1 : 0, m % 31 == 0 ? 2 : 0};
            detail.append({start, minutes});
        }
    }
    return apexcard::writeCard(path, summaries, &detail);
}

bool writeVrem(const QString &path, int nights, int minutes)
{
    vremfolder::Folder folder;
    for (int n = 0; n < nights; ++n) {
        const QDateTime start(kFirst.addDays(n), QTime(22, n % 60));
        folder.program << vremfolder::programLine(start.toMSecsSinceEpoch(),
                                                  start.addSecs(minutes * 60).toMSecsSinceEpoch());
        folder.data[QStringLiteral("OD4711")][QStringLiteral("OD%1.dat").arg(n, 4, 10, QLatin1Char('0'))] =
            vremfolder::night(start.toSecsSinceEpoch(), minutes * 60);
    }
    return vremfolder::write(path, folder);
}

using benchimport::importOnce;
using benchimport::report;
using benchimport::Run;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(benchlog::quietDebug);
    QTextStream out(stdout);
    const int nights = argc > 1 ? std::clamp(QByteArray(argv[1]).toInt(), 1, 732) : 365;
    const int minutes = argc > 2 ? std::clamp(QByteArray(argv[2]).toInt(), 1, 1000) : 480;

    const auto settings = benchdb::prepareAsAtStartup();
    appSettings->setEnableMultithreading(false);
    // Registered, so that the reopened profile finds the machines' loaders and versions.
    ApexLoader::Register();
    VREMLoader::Register();

    QTemporaryDir input;
    const QString apexCard = input.filePath(QStringLiteral("apex"));
    const QString vremFolder = input.filePath(QStringLiteral("VREM_data"));
    QElapsedTimer timer;
    timer.start();
    if (!input.isValid() || !writeApex(apexCard, nights) || !writeVrem(vremFolder, nights, minutes)) {
        out << "could not write the data in " << input.path() << Qt::endl;
        return 1;
    }
    const double apexMB = benchimport::treeMB(apexCard);
    const double vremMB = benchimport::treeMB(vremFolder);
    out << nights << " nights: Apex card " << QString::number(apexMB, 'f', 2) << " MB, vREM folder (" << minutes
        << " min a night) " << QString::number(vremMB, 'f', 0) << " MB, written in "
        << QString::number(timer.nsecsElapsed() / 1e9, 'f', 1) << " s" << Qt::endl;
    out << "resident before importing: " << processmemory::statusKiB("VmRSS") / 1024 << " MB" << Qt::endl;

    int failures = 0;
    QTemporaryDir data;
    const qint64 row = benchdb::openWithProfile(data, kUser);
    const QString folder = benchdb::makeProfileFolder(data, kUser);
    if (row < 0 || folder.isEmpty())
        return 1;
    ApexLoader apex;
    VREMLoader vrem;
    {
        Profile profile(folder, true);
        if (!benchdb::saveAsNew(profile) || profile.databaseId() != row) {
            out << "could not make the profile as the application does" << Qt::endl;
            return 1;
        }
        const Run a = importOnce(profile, apex, apexCard);
        report(out, QStringLiteral("Apex import"), a, nights, apexMB);
        const Run v = importOnce(profile, vrem, vremFolder);
        report(out, QStringLiteral("vREM import"), v, nights, vremMB);
        failures += (a.result != nights) + (v.result != nights);
        p_profile = nullptr;
    }
    {
        // The next start of the program: the stored sessions' events are not in memory.
        Profile opened(folder, true);
        p_profile = &opened;
        opened.LoadMachineData(nullptr);
        const Run a = importOnce(opened, apex, apexCard);
        report(out, QStringLiteral("Apex re-import"), a, nights, apexMB);
        const Run v = importOnce(opened, vrem, vremFolder);
        report(out, QStringLiteral("vREM re-import"), v, nights, vremMB);
        failures += (a.result != 0) + (v.result != 0);
        opened.removeLockFile();
        p_profile = nullptr;
    }
    DatabaseManager::instance().close();
    deleteLoaders();
    return benchimport::exitCode(out, failures);
}
