// Day-range statistics over a year of nightly days: a profile holds one CPAP night per date (every
// tenth one disabled) and an oximeter recording on every other date, each with channel summaries,
// settings and a pressure histogram. Times every range question over the whole year, first on
// cold hour caches, then repeated.
// Usage: bench_rangeStatistics [days, default 365] [repeats, default 20]

#include "DormLib/common/displayStrings.h"
#include "DormLib/model/cpap.h"
#include "DormLib/model/day.h"
#include "DormLib/model/oximeter.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"

#include "processMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>

namespace {

constexpr qint64 kFirstStart = 1600000000000LL;
constexpr qint64 kHour = 3600 * 1000;
constexpr qint64 kDay = 24 * kHour;
const QDate kFirstDate(2020, 9, 13);

void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(text));
}

Session *makeNight(Machine *machine, SessionID id, qint64 start, double hours, int n)
{
    auto *s = new Session(machine, id);
    s->s_first = start;
    s->s_last = start + qint64(hours * kHour);
    s->s_count[ch::Obstructive] = float(n % 7);
    s->s_count[ch::Pressure] = 600;
    s->s_sum[ch::Pressure] = 600.0 * (8 + n % 5);
    s->s_avg[ch::Pressure] = float(8 + n % 5);
    s->s_wavg[ch::Pressure] = float(8 + n % 5);
    s->s_min[ch::Pressure] = 4;
    s->s_max[ch::Pressure] = float(12 + n % 6);
    s->s_settings[ch::PressureMin] = 4 + n % 3;
    s->s_gain[ch::Pressure] = 0.1F;
    // About a hundred distinct raw pressures a night.
    for (int raw = 40 + n % 10; raw < 140 + n % 10; ++raw) {
        s->s_valueSummary[ch::Pressure][qint16(raw)] = 1;
        s->s_timeSummary[ch::Pressure][qint16(raw)] = quint32(1 + (raw * 7 + n) % 60);
    }
    return s;
}

double timeMs(int repeats, const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < repeats; ++i)
        work();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quietDebug);
    const int days = argc > 1 ? qMax(1, atoi(argv[1])) : 365;
    const int repeats = argc > 2 ? qMax(1, atoi(argv[2])) : 20;

    initializeStrings();
    schema::init();
    auto *profile = new Profile();
    p_profile = profile;
    profile->cpap->setComplianceHours(4.0F);
    auto *cpap = new CPAP(profile, 1);
    auto *oximeter = new Oximeter(profile, 2);
    profile->AddMachine(cpap);
    profile->AddMachine(oximeter);

    const qint64 rssBefore = processmemory::statusKiB("VmRSS");
    for (int n = 0; n < days; ++n) {
        const qint64 start = kFirstStart + n * kDay;
        Day *day = profile->addDay(kFirstDate.addDays(n));
        Session *night = makeNight(cpap, SessionID(start / 1000), start, 3.0 + (n % 6), n);
        night->s_enabled = n % 10 != 0;
        day->addSession(night);
        if (n % 2 == 0)
            day->addSession(makeNight(oximeter, SessionID(start / 1000 + 1), start, 6.0, n));
    }
    const qint64 rssAfter = processmemory::statusKiB("VmRSS");

    const QDate first = kFirstDate;
    const QDate last = kFirstDate.addDays(days - 1);
    double sink = 0;

    const double coldCompliant = timeMs(1, [&] { sink += profile->countCompliantDays(MT_CPAP, first, last); });
    const double coldHours = timeMs(1, [&] { sink += profile->rangeHours(MT_CPAP, first, last); });
    const double coldWavg = timeMs(1, [&] { sink += profile->rangeWavg(ch::Pressure, MT_CPAP, first, last); });

    struct Case
    {
        const char *name;
        std::function<double()> run;
    };
    const QList<Case> cases{
        {"countEnabledDays", [&] { return double(profile->countEnabledDays(MT_CPAP, first, last)); }},
        {"countCompliantDays", [&] { return double(profile->countCompliantDays(MT_CPAP, first, last)); }},
        {"daysInRange", [&] { return double(profile->daysInRange(MT_CPAP, first, last).size()); }},
        {"rangeCount", [&] { return double(profile->rangeCount(ch::Obstructive, MT_CPAP, first, last)); }},
        {"rangeSum", [&] { return profile->rangeSum(ch::Pressure, MT_CPAP, first, last); }},
        {"rangeHours", [&] { return double(profile->rangeHours(MT_CPAP, first, last)); }},
        {"rangeAvg", [&] { return double(profile->rangeAvg(ch::Pressure, MT_CPAP, first, last)); }},
        {"rangeWavg", [&] { return double(profile->rangeWavg(ch::Pressure, MT_CPAP, first, last)); }},
        {"rangeMin", [&] { return double(profile->rangeMin(ch::Pressure, MT_CPAP, first, last)); }},
        {"rangeMax", [&] { return double(profile->rangeMax(ch::Pressure, MT_CPAP, first, last)); }},
        {"rangeSettingsMax", [&] { return double(profile->rangeSettingsMax(ch::PressureMin, MT_CPAP, first, last)); }},
        {"rangePercentile 0.95",
         [&] { return double(profile->rangePercentile(ch::Pressure, MT_UNKNOWN, first, last, 0.95F)); }},
        {"lastEnabledDay", [&] { return double(profile->lastEnabledDay(MT_OXIMETER).toJulianDay()); }},
    };

    printf("days %d (CPAP every night, every tenth disabled; oximeter every other night), repeats %d\n", days,
           repeats);
    printf("data resident: %lld KiB\n", static_cast<long long>(rssAfter - rssBefore));
    printf("cold hour caches: countCompliantDays %.3f ms, rangeHours %.3f ms, rangeWavg %.3f ms\n", coldCompliant,
           coldHours, coldWavg);
    for (const Case &c : cases) {
        double result = 0;
        const double ms = timeMs(repeats, [&] { result = c.run(); });
        sink += result;
        printf("%-22s %10.3f ms per call   result %.4f\n", c.name, ms / repeats, result);
    }
    printf("(checksum %.3f)\n", sink);

    delete profile;
    return 0;
}
