// Imports a generated Fisher & Paykel Icon card of a year of nights (one summary record a night,
// its detail entry with pressure, leak and events every 2 minutes, and one flow file of the
// whole night at 50 Hz) into a fresh database, then imports the unchanged card again after
// opening the profile anew. Prints nights per second, MB per second and the peak resident memory
// of each run.
// Usage: bench_fpicon [nights, default 365] [minutes per night, default 480]

#include "DormLib/import/machineLoader.h"
#include "DormLib/loaders/fpicon/fpiconLoader.h"
#include "DormLib/profiles/applicationSettings.h"

#include "support/fpicon/fpiconCard.h"

#include "benchImport.h"
#include "processMemory.h"
#include "quietLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

fpiconcard::Device yearDevice(int nights, int minutes)
{
    fpiconcard::Device device;
    const QDate first(2024, 1, 1);
    const int blocks = (minutes + 5) / 6;
    for (int n = 0; n < nights; ++n) {
        const QDateTime start(first.addDays(n), QTime(22, n % 60), QTimeZone::utc());
        fpiconcard::SummaryRecord record;
        record.start = start;
        record.duration = std::min(blocks, 255);
        record.pressureA = 60;
        record.pressureB = 120;
        record.obstructive = n % 7;
        record.hypopnea = n % 5;
        device.sessions << record;

        fpiconcard::DetailEntry detail;
        detail.start = start;
        for (int r = 0; r < 3 * std::min(blocks, 255); ++r) {
            fpiconcard::DetailRecord rec;
            rec.pressure = 60 + (r + n) % 60;
            rec.leak = 10 + r % 40;
            rec.obstructive = r % 17 == 0 ? 0x01 : 0;
            rec.hypopnea = r % 23 == 0 ? 0x04 : 0;
            rec.flowLimit = r % 31 == 0 ? 0x42 : 0;
            detail.records << rec;
        }
        device.details << detail;
    }
    return device;
}

// One night's flow file: the whole night at 50 Hz, mask pressure every second.
fpiconcard::FlowFile nightFlow(const QDateTime &start, int minutes)
{
    fpiconcard::FlowFile flow;
    flow.start = start;
    for (int sec = 0; sec < minutes * 60; ++sec) {
        fpiconcard::FlowRecord rec;
        rec.samples.resize(50);
        for (int i = 0; i < 50; ++i)
            rec.samples[i] = qint16(3000 * std::sin((sec * 50 + i) * 2 * M_PI / 200.0));
        rec.maskPressure = qint16(800 + sec % 400);
        flow.records << rec;
    }
    return flow;
}

// The card: summary and detail files, then a flow file per night.
bool writeCard(const QString &root, int nights, int minutes)
{
    fpiconcard::Device device = yearDevice(nights, minutes);
    const QList<fpiconcard::DetailEntry> details = std::exchange(device.details, {});
    if (!fpiconcard::writeDevice(root, device))
        return false;
    const QString folder = fpiconcard::deviceFolder(root, device.serial);
    // An index holds 292 entries: a detail file per 200 nights.
    for (int from = 0; from < details.size(); from += 200) {
        fpiconcard::Device part = device;
        part.details = details.mid(from, 200);
        const QString name = QStringLiteral("/DET%1.FPH").arg(from / 200 + 1, 4, 10, QLatin1Char('0'));
        if (!fpiconcard::writeFile(folder + name, fpiconcard::detailFile(part)))
            return false;
    }
    for (const fpiconcard::SummaryRecord &night : device.sessions) {
        if (!fpiconcard::writeFile(folder + QStringLiteral("/FLW%1.FPH").arg(fpiconcard::sessionId(night.start)),
                                   fpiconcard::flowFile(device, nightFlow(night.start, minutes))))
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
    const int nights = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 365;
    const int minutes = argc > 2 ? std::clamp(QByteArray(argv[2]).toInt(), 1, 1000) : 480;

    const auto settings = benchdb::prepareAsAtStartup();
    appSettings->setEnableMultithreading(false);
    // Registered, so that the reopened profile finds the machine's loader and version.
    FPIconLoader::Register();

    QTemporaryDir cardDir;
    QElapsedTimer timer;
    timer.start();
    if (!cardDir.isValid() || !writeCard(cardDir.path(), nights, minutes)) {
        out << "could not write the card in " << cardDir.path() << Qt::endl;
        return 1;
    }
    const double mb = benchimport::treeMB(cardDir.path());
    out << "card: " << nights << " nights of " << minutes << " min, " << QString::number(mb, 'f', 0)
        << " MB, written in " << QString::number(timer.nsecsElapsed() / 1e9, 'f', 1) << " s" << Qt::endl;
    out << "resident before importing: " << processmemory::statusKiB("VmRSS") / 1024 << " MB" << Qt::endl;

    const int failures = benchimport::importTwice(
        out, [] { return std::make_unique<FPIconLoader>(); }, cardDir.path(), nights, mb);
    deleteLoaders();
    return failures < 0 ? 1 : benchimport::exitCode(out, failures);
}
