// Switches the daily page between two imported 8-hour ResMed nights (25 Hz flow and pressure,
// PLD, SAD, events) and times each switch: the old day left, the new one's events loaded, its
// graphs set and painted and its side panel built. The first load is timed on its own; every
// later switch must take under 100 ms.
// Usage: bench_daily [switches, default 20]

#include "DormLib/common/displayStrings.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/import/edfInfo.h"
#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/schema/schema.h"
#include "graphs/gGraphView.h"
#include "pages/daily.h"

#include "support/resmed/resmedCard.h"

#include "benchDatabase.h"
#include "quietLog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

namespace {

const QString kUser = QStringLiteral("bench");
constexpr double kTargetMs = 100.0;

// Loads date into the page and waits until it is shown and its graphs are painted; ms taken.
double switchTo(Daily &page, QDate date)
{
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    const auto connection = QObject::connect(&page, &Daily::dateLoaded, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    page.LoadDate(date);
    loop.exec();
    QObject::disconnect(connection);
    page.graphView()->renderPixmap();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(benchlog::quietDebug);
    QTextStream out(stdout);
    const int switches = argc > 1 ? std::max(2, QByteArray(argv[1]).toInt()) : 20;

    const auto settings = benchdb::prepareAsAtStartup();

    QTemporaryDir cardDir;
    resmedcard::Card card;
    const QDate first(2025, 3, 1);
    for (int n = 0; n < 2; ++n) {
        auto &night = card.addNight(QDateTime(first.addDays(n), QTime(22, 0), EDFInfo::timeZone), 480);
        for (int e = 0; e < 40; ++e)
            night.events << resmedcard::Event{e % 2 ? "Hypopnea" : "Obstructive Apnea", 300.0 + e * 700.0, 12};
        night.oximeter = false;
    }
    if (!cardDir.isValid() || !resmedcard::write(cardDir.path(), card)) {
        out << "could not write the card" << Qt::endl;
        return 1;
    }

    QTemporaryDir data;
    if (benchdb::openWithProfile(data, kUser) < 0)
        return 1;
    const QString folder = benchdb::makeProfileFolder(data, kUser);
    if (folder.isEmpty())
        return 1;
    Profile profile(folder, true);
    if (!benchdb::saveAsNew(profile))
        return 1;
    {
        ResmedLoader loader;
        DatabaseManager &manager = DatabaseManager::instance();
        if (!manager.transaction() || loader.Open(cardDir.path()) != 2 || !manager.commit()) {
            out << "could not import the card" << Qt::endl;
            return 1;
        }
    }

    int failures = 0;
    {
        Daily page(nullptr);
        page.setAttribute(Qt::WA_DontShowOnScreen);
        page.resize(1400, 900);
        page.show();
        const double firstLoad = switchTo(page, first);
        out << "first load of a night: " << QString::number(firstLoad, 'f', 1) << " ms" << Qt::endl;
        QVector<double> times;
        for (int i = 0; i < switches; ++i)
            times << switchTo(page, first.addDays((i + 1) % 2));
        std::sort(times.begin(), times.end());
        const double median = times.at(times.size() / 2);
        const double worst = times.last();
        out << "switching between two 8-hour nights (" << switches << " times): median "
            << QString::number(median, 'f', 1) << " ms, slowest " << QString::number(worst, 'f', 1)
            << " ms; target under " << kTargetMs << " ms" << Qt::endl;
        if (worst >= kTargetMs)
            ++failures;
    }
    p_profile = nullptr;
    DatabaseManager::instance().close();
    return failures == 0 ? 0 : 1;
}
