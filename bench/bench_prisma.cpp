// Imports a year of nightly prisma data made by the test builders into a fresh database, once for
// each card kind: a prisma SMART card (session folders), a prisma LINE card (one therapy archive)
// and a prisma VENT device folder (one day archive a night). Each import runs as the main window
// runs it; the unchanged card is then imported again. Prints nights per second and the peak
// resident memory of each run.
// Usage: bench_prisma [nights, default 365] [minutes per night, default 480]

#include "DormLib/import/edfInfo.h"
#include "DormLib/loaders/prisma/prismaLoader.h"
#include "DormLib/loaders/prisma/prismaVentLoader.h"

#include "support/prisma/prismaCard.h"

#include "benchImport.h"
#include "quietLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <functional>
#include <memory>

using benchimport::importOnce;
using benchimport::report;
using benchimport::Run;

namespace {

const QString kUser = QStringLiteral("bench");

// A SMART and a LINE card and a VENT device folder of the same nights.
bool writeCards(const QDate &first, int nights, int minutes, const QString &smart, const QString &line,
                const QString &vent)
{
    const QList<prismacard::Session> sessions = prismacard::nights(first, nights, minutes);
    QList<prismacard::VentDay> days;
    for (int n = 0; n < nights; ++n) {
        days.append(prismacard::standardVentDay(
            first.addDays(n), n + 1,
            {{QString::number(n + 1), sessions.at(n).signalData,
              prismacard::ventEvents({{101, 600, "begin", 1}, {101, 620, "end"}, {131, 1800, "begin"}})}}));
    }
    return prismacard::writeSmartCard(smart, "1A2B", sessions) && prismacard::writeLineCard(line, "L1", sessions)
        && prismacard::writeVentFolder(vent, prismacard::ventDeviceXml("V1"), days);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(benchlog::quietDebug);
    QTextStream out(stdout);
    const int nights = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 365;
    const int minutes = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 480;
    const auto settings = benchdb::prepareAsAtStartup();
    PrismaLoader().registerChannels();
    PrismaVentLoader().registerChannels();
    out << QThread::idealThreadCount() << " threads" << Qt::endl;

    const QDate first(2024, 1, 1);
    QTemporaryDir cards;
    QElapsedTimer timer;
    timer.start();
    const QString smart = cards.filePath("smart");
    const QString line = cards.filePath("line");
    const QString vent = cards.filePath("vent");
    // The cards' contents are freed once written, so the peaks are the imports' own.
    if (!writeCards(first, nights, minutes, smart, line, vent)) {
        out << "could not write the cards in " << cards.path() << Qt::endl;
        return 1;
    }
    out << "cards: " << nights << " nights of " << minutes << " min each, written in "
        << QString::number(timer.nsecsElapsed() / 1e9, 'f', 1) << " s" << Qt::endl;

    int failures = 0;
    const QList<std::pair<QString, QString>> kinds{
        {"prisma SMART", smart}, {"prisma LINE", line}, {"prisma VENT", vent}};
    for (const auto &[name, card] : kinds) {
        const double mb = benchimport::treeMB(card);
        QTemporaryDir data;
        if (benchdb::openWithProfile(data, kUser) < 0)
            return 1;
        const QString folder = benchdb::makeProfileFolder(data, kUser);
        if (folder.isEmpty())
            return 1;
        {
            Profile profile(folder, true);
            if (!benchdb::saveAsNew(profile))
                return 1;
            std::unique_ptr<MachineLoader> loader;
            if (name == "prisma VENT")
                loader = std::make_unique<PrismaVentLoader>();
            else
                loader = std::make_unique<PrismaLoader>();
            const Run run = importOnce(profile, *loader, card);
            report(out, name + " import", run, nights, mb);
            const Run again = importOnce(profile, *loader, card);
            report(out, name + " re-import", again, nights, mb);
            if (run.result != nights || again.result != 0)
                ++failures;
            p_profile = nullptr;
        }
        DatabaseManager::instance().close();
    }
    return benchimport::exitCode(out, failures);
}
