// Imports a year of nightly files of each sleep-stage, position and health-export loader into a
// fresh database, one file run each as the window runs it, and imports each file again: ZEO and
// Dreem exports of 365 nights (8 hours of 30-second epochs), a Somnopose export of 365 sessions
// (8 hours, a row every 10 s) and an Apple Health export of 365 nights (stages, heart rate every
// 5 minutes, SpO2 every 15 minutes, respiration, a weight a day). Prints nights per second and
// the peak resident memory of each import.
// Usage: bench_health [nights, default 365]

#include "DormLib/common/displayStrings.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/loaders/applehealth/appleHealthLoader.h"
#include "DormLib/loaders/dreem/dreemLoader.h"
#include "DormLib/loaders/somnopose/somnoposeLoader.h"
#include "DormLib/loaders/zeo/zeoLoader.h"
#include "DormLib/profiles/profile.h"

#include "support/applehealth/healthExport.h"
#include "support/dreem/dreemExport.h"
#include "support/somnopose/somnoposeExport.h"
#include "support/zeo/zeoExport.h"

#include "benchImport.h"
#include "processMemory.h"
#include "quietLog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>
#include <malloc.h>
#include <memory>

namespace {

const QString kUser = QStringLiteral("bench");
const int kEpochs = 8 * 120;

QDateTime nightStart(int n)
{
    return QDateTime(QDate(2024, 1, 1).addDays(n), QTime(22, n % 60));
}

QString stageText(int n, int i, const QStringList &names)
{
    return names.at((n + i / 20) % names.size());
}

bool writeZeo(const QString &path, int nights)
{
    QList<zeoexport::Night> rows;
    for (int n = 0; n < nights; ++n) {
        QStringList epochs;
        for (int i = 0; i < kEpochs; ++i)
            epochs.append(stageText(n, i, {"1", "2", "3", "4", "3", "0"}));
        zeoexport::Night night(nightStart(n).toString(QStringLiteral("MM/dd/yyyy HH:mm")), epochs.join(u' '));
        night.notes = QStringLiteral("slept, woke, \"ok\"");
        rows.append(night);
    }
    return zeoexport::write(path, rows);
}

bool writeDreem(const QString &path, int nights)
{
    QList<dreemexport::Night> rows;
    for (int n = 0; n < nights; ++n) {
        QStringList epochs;
        for (int i = 0; i < kEpochs; ++i)
            epochs.append(stageText(n, i, {"WAKE", "Light", "Deep", "REM", "Light", "NA"}));
        const QDateTime start = nightStart(n);
        rows.append({start.toString(Qt::ISODate), start.addSecs(kEpochs * 30).toString(Qt::ISODate),
                     u'[' + epochs.join(u',') + u']'});
    }
    return dreemexport::write(path, rows);
}

bool writeSomnopose(const QString &path, int nights)
{
    const qint64 epoch2001 = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    QList<QStringList> rows;
    for (int n = 0; n < nights; ++n) {
        const qint64 start = nightStart(n).toSecsSinceEpoch() - epoch2001;
        for (int i = 0; i < 8 * 360; ++i)
            rows.append({QString::number(start + i * 10), QString::number((i * 7 + n) % 360 - 180),
                         QString::number((i * 3) % 90), QString::number(i % 5 == 0 ? 1 : 0)});
        rows.append({QStringLiteral("-")});
    }
    return somnoposeexport::write(path, {"Timestamp", "Orientation", "Inclination", "Movement"}, rows);
}

bool writeHealth(const QString &path, int nights)
{
    QList<healthexport::Record> records;
    static const QStringList stages{"AsleepCore", "AsleepDeep", "AsleepCore", "AsleepREM", "Awake"};
    for (int n = 0; n < nights; ++n) {
        const QDateTime start = nightStart(n);
        for (int i = 0; i < 16; ++i)
            records.append(healthexport::sleep(stages.at((n + i) % stages.size()), start.addSecs(i * 1800),
                                               start.addSecs((i + 1) * 1800)));
        for (int i = 0; i < 96; ++i)
            records.append(healthexport::sample("HeartRate", start.addSecs(i * 300), QString::number(55 + (i + n) % 20),
                                                "count/min"));
        for (int i = 0; i < 32; ++i) {
            records.append(healthexport::sample("OxygenSaturation", start.addSecs(i * 900),
                                                QString::number(0.9 + ((i + n) % 10) / 100.0), "%"));
            records.append(healthexport::sample("RespiratoryRate", start.addSecs(i * 900),
                                                QString::number(12 + (i % 6)), "count/min"));
        }
        records.append(healthexport::sample("BodyMass", start.addSecs(-3600), QString::number(80 + n % 5), "kg",
                                            healthexport::kPhone));
    }
    return healthexport::writeXml(path, records);
}

struct Loader
{
    const char *name;
    std::function<std::unique_ptr<MachineLoader>()> make;
    std::function<bool(const QString &, int)> write;
    const char *fileName;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(benchlog::quietDebug);
    QTextStream out(stdout);
    const int nights = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 365;
    const auto settings = benchdb::prepareAsAtStartup();

    const QList<Loader> loaders{
        {"ZEO", [] { return std::make_unique<ZEOLoader>(); }, writeZeo, "zeo.csv"},
        {"Dreem", [] { return std::make_unique<DreemLoader>(); }, writeDreem, "dreem.csv"},
        {"Somnopose", [] { return std::make_unique<SomnoposeLoader>(); }, writeSomnopose, "position.csv"},
        {"AppleHealth", [] { return std::make_unique<AppleHealthLoader>(); }, writeHealth, "export.xml"},
    };
    // One profile takes all four: each loader has machines of its own.
    QTemporaryDir data;
    const qint64 row = benchdb::openWithProfile(data, kUser);
    const QString folder = benchdb::makeProfileFolder(data, kUser);
    if (row < 0 || folder.isEmpty())
        return 1;
    int failures = 0;
    {
        Profile profile(folder, true);
        if (!benchdb::saveAsNew(profile))
            return 1;
        p_profile = &profile;
        for (const Loader &l : loaders) {
            QTemporaryDir files;
            const QString path = files.filePath(QLatin1String(l.fileName));
            if (!l.write(path, nights)) {
                out << l.name << ": could not write " << path << Qt::endl;
                return 1;
            }
            const double mb = QFileInfo(path).size() / 1e6;
            // The data was made in memory: give it back, so that the import's own peak shows.
            malloc_trim(0);
            for (const char *pass : {"import", "re-import"}) {
                std::unique_ptr<MachineLoader> loader = l.make();
                const qint64 beforeKiB = processmemory::statusKiB("VmRSS");
                const benchimport::Run run = benchimport::importFiles(profile, *loader, {path});
                benchimport::report(out, QStringLiteral("%1 %2").arg(QLatin1String(l.name), QLatin1String(pass)), run,
                                    nights, mb, "files");
                out << "  " << QString::number(mb, 'f', 1) << " MB, resident before " << beforeKiB / 1024 << " MB"
                    << Qt::endl;
                if (run.result != 1)
                    ++failures;
            }
        }
        p_profile = nullptr;
        profile.removeLockFile();
    }
    // Closed before exit: the driver is gone by the time the manager's own destructor runs.
    DatabaseManager::instance().close();
    return benchimport::exitCode(out, failures, "an import did not take its file");
}
