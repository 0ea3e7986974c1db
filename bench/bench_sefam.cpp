// Imports a generated year of nights from a Sefam card (a DATA_ folder per night: flow and
// pressure at 10 Hz, leak at 1 Hz, a log with settings and events) into a fresh database, then
// imports it again after opening the profile anew. Prints nights per second and the peak
// resident memory of each run.
// Usage: bench_sefam [nights, default 365] [minutes per night, default 480]

#include "DormLib/import/machineLoader.h"
#include "DormLib/loaders/sefam/sefamLoader.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/sefam/sefamCard.h"

#include "benchDatabase.h"
#include "benchImport.h"
#include "processMemory.h"
#include "quietLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

const QString kUser = QStringLiteral("bench");
const QDate kFirst(2024, 1, 1);

bool writeCard(const QString &root, int nights, int minutes)
{
    for (int n = 0; n < nights; ++n) {
        const QDateTime start(kFirst.addDays(n), QTime(22, n % 60));
        sefamcard::Folder f = sefamcard::nightFolder(QStringLiteral("DATA_%1").arg(n + 1), start,
                                                     start.toSecsSinceEpoch(), minutes, 100, 127, 10);
        QByteArray &flow = f.samples[QStringLiteral("FLW")];
        for (int i = 0; i < flow.size(); ++i)
            flow[i] = char(90 + (i % 40) * 2);
        f.log = sefamcard::logRecord(start.toSecsSinceEpoch() + 1, 2, 0x501E,
                                     sefamcard::settingsPayload(40, 15, 150, 50, 60, 0x09, 2));
        for (int e = 1; e < 20; ++e)
            f.log += sefamcard::logRecord(start.toSecsSinceEpoch() + e * 600, 3 + e % 6, 120);
        if (!sefamcard::writeFolder(root, f))
            return false;
    }
    return true;
}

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
    SefamLoader::Register();

    QTemporaryDir input;
    const QString card = input.filePath(QStringLiteral("card"));
    QElapsedTimer timer;
    timer.start();
    if (!input.isValid() || !writeCard(card + QStringLiteral("/1200R/0001"), nights, minutes)) {
        out << "could not write the data in " << input.path() << Qt::endl;
        return 1;
    }
    const double mb = benchimport::treeMB(card);
    out << nights << " nights of " << minutes << " min: Sefam card " << QString::number(mb, 'f', 0)
        << " MB, written in " << QString::number(timer.nsecsElapsed() / 1e9, 'f', 1) << " s" << Qt::endl;
    out << "resident before importing: " << processmemory::statusKiB("VmRSS") / 1024 << " MB" << Qt::endl;

    const int failures = benchimport::importTwice(out, [] { return std::make_unique<SefamLoader>(); }, card, nights, mb,
                                                  kUser);
    deleteLoaders();
    return failures < 0 ? 1 : benchimport::exitCode(out, failures);
}
