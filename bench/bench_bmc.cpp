// Imports a year of nightly BMC data made by the test builders into a fresh database as the main
// window runs an import, then imports the unchanged card again after opening the profile anew:
// first a classic card (one day record a night with two events, its index packet and one block a
// second in the waveform ring: 25 Hz flow and mask pressure, 1 Hz pressures, leak and rates), then
// a Luna G3X card (one slot a night, one 2048-byte packet a second through a ring of sparse 64 MiB
// files: 50 Hz flow and mask pressure, 1 Hz pressures, leak and rates, two events a night). Prints
// nights per second and the peak resident memory of each run.
// Usage: bench_bmc [nights, default 365] [minutes per night, default 30]

#include "DormLib/loaders/bmc/bmcG3xLoader.h"
#include "DormLib/loaders/bmc/bmcLoader.h"
#include "DormLib/profiles/profile.h"

#include "support/bmc/bmcCard.h"
#include "support/bmc/bmcG3xCard.h"

#include "benchDatabase.h"
#include "benchImport.h"
#include "quietLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

const QString kUser = QStringLiteral("bench");

// Nights from 23:00; a waveform file holds as many whole nights as its 16-bit block numbers reach.
bool writeCard(const QString &folder, const QDate &first, int nights, int minutes)
{
    bmccard::Card card;
    card.headerDate = first.addDays(nights);
    const int blocks = minutes * 60;
    const int perFile = std::max(1, 65535 / blocks);
    for (int n = 0; n < nights; ++n) {
        const QDate day = first.addDays(n);
        card.days.append(bmccard::Day{day, minutes, {bmccard::Event{131, 11, 10, 20}, bmccard::Event{132, 11, 20, 12}}});
        if (n % perFile == 0)
            card.waveFiles.append(QByteArray());
        card.packets.append(bmccard::Packet{day, quint16((n % perFile) * blocks), quint16(n / perFile),
                                            {{321, 20}, {322, 10}}});
        card.waveFiles.last().append(bmccard::waveRun(QDateTime(day, QTime(23, 0), Qt::LocalTime), blocks));
    }
    return bmccard::writeCard(folder, card);
}

// Nights from 22:00, laid one after another through a ring just large enough for all of them
// (at most the device's 63 files).
bool writeG3xCard(const QString &folder, const QDate &first, int nights, int minutes)
{
    g3xcard::Card card;
    card.head.model = "G3 A20";
    card.log = "G3-2.11.5\n";
    const qint64 bytes = qint64(nights) * minutes * 60 * 2048;
    card.head.ringFileCount = quint32(std::clamp<qint64>(bytes / g3xcard::kRingFileSize + 1, 1, 63));
    for (int n = 0; n < nights; ++n) {
        g3xcard::Night night;
        night.date = first.addDays(n);
        night.seconds = minutes * 60;
        night.sample.epap = 800;
        night.sample.ipap = 1000;
        night.events = {g3xcard::Event{3, 600, 12000, 0}, g3xcard::Event{1, 1200, 20000, 0}};
        card.nights.append(night);
    }
    return QDir().mkpath(folder) && g3xcard::writeCard(folder, card);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(benchlog::quietDebug);
    QTextStream out(stdout);
    const int nights = argc > 1 ? std::clamp(QByteArray(argv[1]).toInt(), 1, 999) : 365;
    const int minutes = argc > 2 ? std::clamp(QByteArray(argv[2]).toInt(), 1, 1000) : 30;
    const auto settings = benchdb::prepareAsAtStartup();
    BmcLoader::Register();

    QTemporaryDir cards;
    const QString card = cards.filePath(QStringLiteral("bmc"));
    QElapsedTimer timer;
    timer.start();
    if (!cards.isValid() || !writeCard(card, QDate(2024, 1, 1), nights, minutes)) {
        out << "could not write the card in " << cards.path() << Qt::endl;
        return 1;
    }
    out << "card: " << nights << " nights of " << minutes << " min, written in "
        << QString::number(timer.nsecsElapsed() / 1e9, 'f', 1) << " s" << Qt::endl;

    int failures = benchimport::importTwice(out, [] { return std::make_unique<BmcLoader>(); }, card, nights,
                                            benchimport::treeMB(card), kUser);
    if (failures < 0)
        return 1;

    BmcG3xLoader::Register();
    const QString g3x = cards.filePath(QStringLiteral("g3x"));
    timer.restart();
    if (!writeG3xCard(g3x, QDate(2024, 1, 1), nights, minutes)) {
        out << "could not write the Luna G3X card in " << cards.path() << Qt::endl;
        return 1;
    }
    out << "Luna G3X card: " << nights << " nights of " << minutes << " min, written in "
        << QString::number(timer.nsecsElapsed() / 1e9, 'f', 1) << " s" << Qt::endl;
    const int g3xFailures = benchimport::importTwice(out, [] { return std::make_unique<BmcG3xLoader>(); }, g3x,
                                                     nights, benchimport::treeMB(g3x), kUser);
    deleteLoaders();
    return g3xFailures < 0 ? 1 : benchimport::exitCode(out, failures + g3xFailures);
}
