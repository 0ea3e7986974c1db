// Imports a year of nightly Resvent data made by the test builder (one session a night: 25 Hz
// flow and pressure, 1 Hz pressure, leak and rate, an event every ten minutes) into a fresh
// database as the main window runs an import, then imports the unchanged card again. Prints
// nights per second and the peak resident memory of each run.
// Usage: bench_resvent [nights, default 365] [minutes per night, default 480]

#include "DormLib/loaders/resvent/resventLoader.h"
#include "DormLib/profiles/profile.h"

#include "support/resvent/resventCard.h"

#include "benchImport.h"
#include "quietLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

using benchimport::importOnce;
using benchimport::report;
using benchimport::Run;

namespace {

const QString kUser = QStringLiteral("bench");

// One session a night at 22:00 on the device's clock.
bool writeCard(const QString &card, const QDate &first, int nights, int minutes)
{
    if (!resventcard::writeConfig(card, resventcard::cpapConfig(QStringLiteral("RV1"))))
        return false;
    for (int n = 0; n < nights; ++n) {
        const QDate day = first.addDays(n);
        const qint64 start = QDateTime(day, QTime(22, 0), Qt::UTC).toSecsSinceEpoch();
        if (!resventcard::writeSession(card, day, resventcard::night(QStringLiteral("01"), start, minutes)))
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
    ResventLoader().registerChannels();

    QTemporaryDir cards;
    const QString card = cards.filePath(QStringLiteral("resvent"));
    QElapsedTimer timer;
    timer.start();
    if (!cards.isValid() || !writeCard(card, QDate(2024, 1, 1), nights, minutes)) {
        out << "could not write the card in " << cards.path() << Qt::endl;
        return 1;
    }
    const double mb = benchimport::treeMB(card);
    out << "card: " << nights << " nights of " << minutes << " min, " << QString::number(mb, 'f', 0)
        << " MB, written in " << QString::number(timer.nsecsElapsed() / 1e9, 'f', 1) << " s" << Qt::endl;

    int failures = 0;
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
        ResventLoader loader;
        const Run first = importOnce(profile, loader, card);
        report(out, QStringLiteral("import"), first, nights, mb);
        const Run again = importOnce(profile, loader, card);
        report(out, QStringLiteral("re-import of the unchanged card"), again, nights, mb);
        if (first.result != nights || again.result != 0)
            ++failures;
        p_profile = nullptr;
    }
    DatabaseManager::instance().close();
    return benchimport::exitCode(out, failures);
}
