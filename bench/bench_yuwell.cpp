// Imports a generated year of nights from a Yuwell layout E folder (a session folder per night:
// session file and minute file), a layout F folder (a data file per night) and a layout D folder
// (a session folder per night: summary, minute file and 10 Hz flow file) into a fresh database each, then imports each again after opening its profile anew. Prints nights per second and
// the peak resident memory of each run.
// Usage: bench_yuwell [nights, default 365] [minutes per night, default 480]

#include "DormLib/import/machineLoader.h"
#include "DormLib/loaders/yuwell/yuwellLoader.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/yuwell/yuwellFolder.h"

#include "benchDatabase.h"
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

// Layout D: a session folder per night with its summary, minute and flow file.
bool writeLayoutD(const QString &d, int nights, int minutes)
{
    if (!yuwellfolder::writeFile(d + QStringLiteral("/RunLog.bys"), "log"))
        return false;
    QList<yuwellfolder::MinuteD> records(minutes);
    QList<QByteArray> flow(minutes);
    for (int m = 0; m < minutes; ++m) {
        records[m].pressure = quint8(80 + m % 40);
        records[m].obstructive = m % 97 == 0;
        records[m].hypopnea = m % 53 == 0;
        records[m].leak = quint8(m % 30);
        QByteArray &samples = flow[m];
        samples.resize(600);
        for (int j = 0; j < 600; ++j)
            samples[j] = char(70 + (j % 40) - 20);
    }
    const QByteArray minuteFile = yuwellfolder::minuteFileD(records);
    const QByteArray flowFile = yuwellfolder::flowFileD(flow, -1, 1201);
    for (int n = 0; n < nights; ++n) {
        const QDateTime start(kFirst.addDays(n), QTime(21, n % 60));
        const QString session = d + QStringLiteral("/%1").arg(n, 4, 10, QLatin1Char('0'));
        if (!yuwellfolder::writeFile(session + QStringLiteral("/01s.bys"),
                                     yuwellfolder::summaryD(start, start.addSecs(minutes * 60), "YH00000000000D01"))
            || !yuwellfolder::writeFile(session + QStringLiteral("/01m.bys"), minuteFile)
            || !yuwellfolder::writeFile(session + QStringLiteral("/01d.bys"), flowFile))
            return false;
    }
    return true;
}

bool writeLayouts(const QString &e, const QString &f, int nights, int minutes)
{
    if (!yuwellfolder::writeFile(e + QStringLiteral("/RunLog.bys"), "log")
        || !yuwellfolder::writeFile(f + QStringLiteral("/RunLog.bys"), "log"))
        return false;
    QList<yuwellfolder::MinuteE> minutesE(minutes);
    QList<yuwellfolder::MinuteF> minutesF(minutes);
    for (int m = 0; m < minutes; ++m) {
        minutesE[m].obstructive = minutesF[m].obstructive = m % 97 == 0;
        minutesE[m].hypopnea = minutesF[m].hypopnea = m % 53 == 0;
        minutesE[m].ipap = qint16(100 + m % 40);
        minutesF[m].pressure = quint8(80 + m % 40);
        minutesF[m].leak = quint8(m % 30);
    }
    for (int n = 0; n < nights; ++n) {
        // Local times from 21:00: clear of any daylight-saving change.
        const QDateTime start(kFirst.addDays(n), QTime(21, n % 60));
        const QDateTime end = start.addSecs(minutes * 60);
        const QString session = e + QStringLiteral("/%1").arg(n, 4, 10, QLatin1Char('0'));
        if (!yuwellfolder::writeFile(session + QStringLiteral("/01s.bys"),
                                     yuwellfolder::sessionFileE(start, end, "YH00000000000E01"))
            || !yuwellfolder::writeFile(session + QStringLiteral("/01m.bys"), yuwellfolder::minuteFileE(minutesE)))
            return false;
        yuwellfolder::DataFileF data;
        data.start = start;
        data.end = end;
        data.serial = "YH00000000000F01";
        data.records = minutesF;
        if (!yuwellfolder::writeFile(f + QStringLiteral("/%1.bys").arg(n, 4, 10, QLatin1Char('0')),
                                     yuwellfolder::dataFileF(data)))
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
    // Registered, so that the reopened profile finds the machines' loader and version.
    YuwellLoader::Register();

    QTemporaryDir input;
    const QString layoutE = input.filePath(QStringLiteral("E"));
    const QString layoutF = input.filePath(QStringLiteral("F"));
    const QString layoutD = input.filePath(QStringLiteral("D"));
    QElapsedTimer timer;
    timer.start();
    if (!input.isValid() || !writeLayouts(layoutE, layoutF, nights, minutes)
        || !writeLayoutD(layoutD, nights, minutes)) {
        out << "could not write the data in " << input.path() << Qt::endl;
        return 1;
    }
    const double mbE = benchimport::treeMB(layoutE);
    const double mbF = benchimport::treeMB(layoutF);
    const double mbD = benchimport::treeMB(layoutD);
    out << nights << " nights of " << minutes << " min: layout E " << QString::number(mbE, 'f', 1) << " MB, layout F "
        << QString::number(mbF, 'f', 1) << " MB, layout D " << QString::number(mbD, 'f', 1) << " MB, written in " << QString::number(timer.nsecsElapsed() / 1e9, 'f', 1)
        << " s" << Qt::endl;
    out << "resident before importing: " << processmemory::statusKiB("VmRSS") / 1024 << " MB" << Qt::endl;

    const auto makeLoader = [] { return std::make_unique<YuwellLoader>(); };
    out << "layout E" << Qt::endl;
    const int e = benchimport::importTwice(out, makeLoader, layoutE, nights, mbE, kUser);
    out << "layout F" << Qt::endl;
    const int f = benchimport::importTwice(out, makeLoader, layoutF, nights, mbF, kUser);
    out << "layout D" << Qt::endl;
    const int d = benchimport::importTwice(out, makeLoader, layoutD, nights, mbD, kUser);
    deleteLoaders();
    return e < 0 || f < 0 || d < 0 ? 1 : benchimport::exitCode(out, e + f + d);
}
