// Imports a year of nightly BMC data made by the test builder (one day record a night with two
// events, its index packet and one block a second in the waveform ring: 25 Hz flow and mask
// pressure, 1 Hz pressures, leak and rates) into a fresh database as the main window runs an
// import, then imports the unchanged card again after opening the profile anew. Prints nights per second and the peak resident
// memory of each run.
// Usage: bench_bmc [nights, default 365] [minutes per night, default 30]

#include "DormLib/loaders/bmc/bmcLoader.h"
#include "DormLib/profiles/profile.h"

#include "support/bmc/bmcCard.h"

#include "benchDatabase.h"
#include "benchImport.h"
#include "quietLog.h"

#include <QCoreApplication>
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

    const int failures = benchimport::importTwice(out, [] { return std::make_unique<BmcLoader>(); }, card, nights,
                                                  benchimport::treeMB(card), kUser);
    deleteLoaders();
    return failures < 0 ? 1 : benchimport::exitCode(out, failures);
}
