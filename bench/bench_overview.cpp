// The overview page's "Last Year" over a profile with three years of nightly CPAP data, on a fresh
// page each run: the page opened on it (the charts list the profile's days, fill their caches for
// the days in view and paint), the entry chosen after "Last Week", and a repaint. Prints the
// medians and their targets; exits 1 when a median is over its target.
// Usage: bench_overview [runs, default 7] [folder: saves the last picture as a PNG there]

#include "pages/overview.h"
#include "pages/overviewLayout.h"

#include "graphs/gGraphView.h"
#include "graphs/graphGlobals.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/model/day.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"

#include "support/dayFixture.h"

#include "quietLog.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kYears = 3;
constexpr int kLastYearEntry = 6;

// One night of date from 23:00, between 5 and 8 hours, with event counts, a pressure setting and
// leak and pressure figures that vary from night to night.
void addNight(DayFixture &f, const QDate &date, int n)
{
    const qint64 first = QDateTime(date, QTime(23, 0)).toMSecsSinceEpoch();
    const qint64 last = first + qint64((5.0 + (n % 7) * 0.5) * 3600000.0);
    Session *s = f.make(f.cpap, first, last);
    s->setCount(ch::Obstructive, float(n % 5));
    s->setCount(ch::Hypopnea, float((n * 3) % 7));
    s->setCount(ch::ClearAirway, float(n % 3));
    s->settings()[ch::PAPMode] = 2;
    s->settings()[ch::PressureMin] = 6.0;
    s->settings()[ch::PressureMax] = 14.0;
    s->s_wavg[ch::Pressure] = float(9.0 + (n % 9) * 0.3);
    s->s_max[ch::Pressure] = float(12.0 + (n % 4));
    s->s_wavg[ch::Leak] = float(4.0 + (n % 11));
    s->s_max[ch::Leak] = float(20.0 + (n % 13));
    f.profile->addDay(date)->addSession(s);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool report(const char *what, double ms, double target)
{
    const bool ok = ms <= target;
    std::printf("%-52s median %8.2f ms   target < %5.0f ms   %s\n", what, ms, target, ok ? "ok" : "OVER");
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(benchlog::quietDebug);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 7;
    const QString pictureFolder = argc > 2 ? QDir(QString::fromLocal8Bit(argv[2])).absolutePath() : QString();
    // The page stores its layout in the profile's folder when it goes.
    QTemporaryDir work;
    QDir::setCurrent(work.path());

    initializeStrings();
    initGraphGlobals();
    ApplicationSettings settings(nullptr);
    appSettings = &settings;
    DayFixture f;
    const QDate lastNight(2024, 6, 30);
    const QDate firstNight = lastNight.addYears(-kYears).addDays(1);
    int n = 0;
    for (QDate date = firstNight; date <= lastNight; date = date.addDays(1))
        addNight(f, date, n++);
    std::printf("%d nights from %s to %s\n", n, qPrintable(firstNight.toString(Qt::ISODate)),
                qPrintable(lastNight.toString(Qt::ISODate)));

    std::vector<double> opened;
    std::vector<double> choices;
    std::vector<double> repaints;
    QPixmap picture;
    for (int i = 0; i < runs; ++i) {
        Overview page(nullptr, nullptr);
        page.setAttribute(Qt::WA_DontShowOnScreen);
        page.resize(1280, 1000);
        page.show();
        QCoreApplication::processEvents();

        // As a profile opens with "Last Year" stored: the charts list the days, then paint.
        QElapsedTimer clock;
        p_profile->general->setLastOverviewRange(kLastYearEntry);
        page.form()->rangeCombo->setCurrentIndex(kLastYearEntry);
        clock.start();
        page.refreshGraphs();
        picture = page.graphView->renderPixmap();
        opened.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    for (int i = 0; i < runs; ++i) {
        Overview page(nullptr, nullptr);
        page.setAttribute(Qt::WA_DontShowOnScreen);
        page.resize(1280, 1000);
        page.show();
        QCoreApplication::processEvents();
        // The user looked at the last week first.
        page.form()->rangeCombo->setCurrentIndex(0);
        page.refreshGraphs();
        page.graphView->renderPixmap();

        QElapsedTimer clock;
        clock.start();
        page.on_rangeCombo_activated(kLastYearEntry);
        picture = page.graphView->renderPixmap();
        choices.push_back(double(clock.nsecsElapsed()) / 1e6);

        clock.restart();
        picture = page.graphView->renderPixmap();
        repaints.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    if (picture.isNull())
        std::fprintf(stderr, "empty picture\n");
    if (!pictureFolder.isEmpty())
        picture.save(pictureFolder + QStringLiteral("/overviewLastYear.png"));

    bool ok = report("opened on \"Last Year\", first picture", median(opened), 300);
    ok = report("\"Last Year\" chosen after \"Last Week\", first picture", median(choices), 300) && ok;
    ok = report("\"Last Year\" repainted", median(repaints), 100) && ok;
    appSettings = nullptr;
    return ok ? 0 : 1;
}
