// Imports a year of nightly Viatom files into a fresh database as the window's file import runs
// them (one run over the list, in one transaction): O2Ring files of format 5 at 4 s, or POD 2
// files at 1 s. Then imports the same files again, which must add nothing. Prints nights per
// second and the peak resident memory of each run.
// Usage: bench_viatom [nights, default 365] [hours per night, default 8] [o2ring|pod2, default o2ring]

#include "DormLib/database/databaseManager.h"
#include "DormLib/loaders/viatom/viatomLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/profile.h"

#include "support/viatom/viatomFiles.h"

#include "benchImport.h"
#include "processMemory.h"
#include "quietLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

const QString kUser = QStringLiteral("bench");

// One file a night, starting at 22:30 on successive days; the paths, empty when one could not be written.
QStringList writeYear(const QString &root, int nights, int hours, bool pod2)
{
    QStringList files;
    const QDate first(2024, 1, 1);
    for (int n = 0; n < nights; ++n) {
        const QDateTime start(first.addDays(n), QTime(22, 30 + n % 29));
        QString path;
        QByteArray data;
        if (pod2) {
            QList<viatomfiles::Pod2Sample> samples(hours * 3600);
            for (int i = 0; i < samples.size(); ++i) {
                samples[i].spo2 = quint8(90 + (i * 7 + n) % 10);
                samples[i].hr = quint8(50 + (i * 13 + n) % 30);
                samples[i].pi = quint8(10 + i % 50);
            }
            path = root + QStringLiteral("/POD/28/host/") + viatomfiles::pod2Name(start);
            data = viatomfiles::pod2Data(samples);
        } else {
            viatomfiles::HeaderFile night;
            night.start = start;
            night.duration = hours * 3600;
            night.samples = viatomfiles::night(hours * 900, n);
            night.summary = viatomfiles::Summary{85, 12, 4, 120, hours * 3000, 50};
            path = root + QStringLiteral("/O2Ring 2345/") + viatomfiles::timedName(start, QStringLiteral("O2Ring_"));
            data = night.data();
        }
        if (!viatomfiles::writeFile(path, data))
            return {};
        files << path;
    }
    return files;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(benchlog::quietDebug);
    QTextStream out(stdout);
    const int nights = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 365;
    const int hours = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 8;
    const bool pod2 = argc > 3 && QByteArray(argv[3]) == "pod2";

    const auto settings = benchdb::prepareAsAtStartup();
    ViatomLoader().registerChannels();

    QTemporaryDir filesDir;
    QElapsedTimer timer;
    timer.start();
    const QStringList files = writeYear(filesDir.path(), nights, hours, pod2);
    if (files.size() != nights) {
        out << "could not write the files in " << filesDir.path() << Qt::endl;
        return 1;
    }
    const double mb = benchimport::treeMB(filesDir.path());
    out << nights << (pod2 ? " POD 2" : " O2Ring") << " nights of " << hours << " h, " << QString::number(mb, 'f', 0)
        << " MB, written in " << QString::number(timer.nsecsElapsed() / 1e9, 'f', 1) << " s" << Qt::endl;
    out << "resident before importing: " << processmemory::statusKiB("VmRSS") / 1024 << " MB" << Qt::endl;

    QTemporaryDir data;
    if (benchdb::openWithProfile(data, kUser) < 0)
        return 1;
    const QString folder = benchdb::makeProfileFolder(data, kUser);
    if (folder.isEmpty())
        return 1;
    int failures = 0;
    {
        Profile profile(folder, true);
        if (!benchdb::saveAsNew(profile)) {
            out << "could not make the profile as the application does" << Qt::endl;
            return 1;
        }
        for (const char *what : {"import", "re-import of the same files"}) {
            ViatomLoader loader;
            const benchimport::Run run = benchimport::importFiles(profile, loader, files);
            int sessions = 0;
            for (Machine *machine : profile.GetMachines(MT_OXIMETER))
                sessions += machine->sessionList().size();
            benchimport::report(out, QLatin1String(what), run, nights, mb, "files");
            out << "  " << sessions << " sessions held" << Qt::endl;
            if (run.result != nights || sessions != nights)
                ++failures;
        }
        p_profile = nullptr;
    }
    DatabaseManager::instance().close();
    return benchimport::exitCode(out, failures, "the imports did not handle every file or store one session a night");
}
