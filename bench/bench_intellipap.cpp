// Imports generated DeVilbiss IntelliPAP cards of a year of nights into a fresh database: a DV6
// card (per night a minute record for every minute, flow records for the first flow minutes
// and a few events, ring files wrapped) and a DV5 card (a data record a minute), then the
// unchanged DV6 card again after opening the profile anew. Prints nights per second and the
// peak resident memory of each run.
// Usage: bench_intellipap [nights, default 365] [minutes per night, default 480] [flow minutes, default 60]

#include "DormLib/database/databaseManager.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/loaders/intellipap/intellipapLoader.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/intellipap/intellipapCard.h"

#include "benchImport.h"
#include "quietLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

const QString kUser = QStringLiteral("bench");

bool writeDV6Year(const QString &root, int nights, int minutes, int flowMinutes)
{
    intellipapcard::DV6Card card;
    card.wrap = 17;
    const QDate first(2024, 1, 1);
    for (int n = 0; n < nights; ++n) {
        const QDateTime start(first.addDays(n), QTime(22, n % 60));
        card.u << intellipapcard::uRecord(start, start.addSecs(60 * minutes));
        card.s << intellipapcard::sRecord(start);
        for (int i = 0; i < flowMinutes * 30; ++i)
            card.r << intellipapcard::rRecord(start.addSecs(2 * i), qint16(i % 300 - 150), 80, 82, i % 4, 0x10);
        for (int m = 0; m < minutes; ++m)
            card.l << intellipapcard::lRecord(start.addSecs(60 * m), 20 + m % 10, 5, 450, 14, 85, 40, 120);
        for (int e = 0; e < 10; ++e) {
            const QDateTime at = start.addSecs(600 + e * 1200);
            card.e << intellipapcard::eRecord(at, at.addSecs(12), 1 + e % 5, 3);
        }
    }
    return intellipapcard::writeDV6(root, card);
}

bool writeDV5Year(const QString &root, int nights, int minutes)
{
    intellipapcard::DV5Card card;
    card.settings = {{QStringLiteral("Sn"), QStringLiteral("BENCH5")}, {QStringLiteral("Mo"), QStringLiteral("1")}};
    const QDate first(2024, 1, 1);
    for (int n = 0; n < nights; ++n) {
        const QDateTime start(first.addDays(n), QTime(22, n % 60));
        card.sessions << qMakePair(start, start.addSecs(60 * minutes));
        for (int m = 0; m < minutes; ++m) {
            intellipapcard::DV5Row row;
            row.time = start.addSecs(60 * m);
            row.pressure = 80 + m % 20;
            row.lower = 40;
            row.upper = 120;
            row.tidal = 450;
            row.rate = 14;
            row.obstructive = m % 97 == 0 ? 1 : 0;
            card.rows << row;
        }
    }
    return intellipapcard::writeDV5(root, card);
}

using benchimport::report;
using benchimport::Run;

// One import with a loader of its own.
Run importOnce(Profile &profile, const QString &card)
{
    IntellipapLoader loader;
    return benchimport::importOnce(profile, loader, card);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(benchlog::quietDebug);
    QTextStream out(stdout);
    const int nights = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 365;
    const int minutes = argc > 2 ? std::clamp(QByteArray(argv[2]).toInt(), 1, 1000) : 480;
    const int flowMinutes = argc > 3 ? std::clamp(QByteArray(argv[3]).toInt(), 0, minutes) : 60;

    const auto settings = benchdb::prepareAsAtStartup();
    appSettings->setEnableMultithreading(false);
    IntellipapLoader::Register();

    QTemporaryDir dv6Card, dv5Card;
    QElapsedTimer timer;
    timer.start();
    if (!dv6Card.isValid() || !dv5Card.isValid() || !writeDV6Year(dv6Card.path(), nights, minutes, flowMinutes)
        || !writeDV5Year(dv5Card.path(), nights, minutes)) {
        out << "could not write the cards" << Qt::endl;
        return 1;
    }
    const double dv6MB = benchimport::treeMB(dv6Card.path());
    const double dv5MB = benchimport::treeMB(dv5Card.path());
    out << "cards: " << nights << " nights of " << minutes << " min (" << flowMinutes << " min of flow), DV6 "
        << QString::number(dv6MB, 'f', 1) << " MB, DV5 " << QString::number(dv5MB, 'f', 1) << " MB, written in "
        << QString::number(timer.nsecsElapsed() / 1e9, 'f', 1) << " s" << Qt::endl;

    int failures = 0;
    QTemporaryDir data;
    const qint64 row = benchdb::openWithProfile(data, kUser);
    const QString folder = benchdb::makeProfileFolder(data, kUser);
    if (row < 0 || folder.isEmpty())
        return 1;
    {
        Profile profile(folder, true);
        if (!benchdb::saveAsNew(profile) || profile.databaseId() != row) {
            out << "could not make the profile as the application does" << Qt::endl;
            return 1;
        }
        profile.session->setBackupCardData(true);
        const Run dv6 = importOnce(profile, dv6Card.path());
        report(out, QStringLiteral("DV6 import"), dv6, nights, dv6MB);
        const Run dv5 = importOnce(profile, dv5Card.path());
        report(out, QStringLiteral("DV5 import"), dv5, nights, dv5MB);
        if (dv6.result != nights || dv5.result != nights)
            ++failures;
        p_profile = nullptr;
    }
    {
        Profile opened(folder, true);
        p_profile = &opened;
        opened.LoadMachineData(nullptr);
        opened.session->setBackupCardData(true);
        const Run again = importOnce(opened, dv6Card.path());
        report(out, QStringLiteral("DV6 re-import of the unchanged card"), again, nights, dv6MB);
        if (again.result != 0)
            ++failures;
        opened.removeLockFile();
        p_profile = nullptr;
    }
    DatabaseManager::instance().close();
    deleteLoaders();
    return benchimport::exitCode(out, failures);
}
