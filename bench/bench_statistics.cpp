// The statistics page as the main window generates it (report range, report HTML, records panel)
// over years of nightly data: one CPAP night per date with event counts, pressures and leak
// summaries, the pressure setting changing every 90 days, every twentieth night disabled, and an
// oximeter recording on every other date. Times a first generation, which builds the
// settings-change cache file, and repeated ones, which read it.
// Usage: bench_statistics [days, default 1096] [repeats, default 5]

#include "quietLog.h"

#include "support/dayFixture.h"

#include "pages/statistics.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr qint64 kHour = 3600 * 1000;
constexpr qint64 kDay = 24 * kHour;
const QDate kFirstDate(2022, 1, 1);

Session *makeNight(Machine *machine, SessionID id, qint64 start, double hours, int n)
{
    auto *s = new Session(machine, id);
    s->s_first = start;
    s->s_last = start + qint64(hours * kHour);
    s->s_count[ch::Obstructive] = float(n % 7);
    s->s_count[ch::Hypopnea] = float(n % 5);
    s->s_count[ch::FlowLimit] = float(n % 3);
    for (ChannelID code : {ch::Pressure, ch::Leak}) {
        const float value = code == ch::Pressure ? float(8 + n % 5) : float(10 + n % 20);
        s->s_count[code] = 600;
        s->s_sum[code] = 600.0 * value;
        s->s_avg[code] = value;
        s->s_wavg[code] = value;
        s->s_min[code] = value - 2;
        s->s_max[code] = value + 4;
        s->s_gain[code] = 1.0F;
        for (int raw = int(value) - 2; raw <= int(value) + 4; ++raw) {
            s->s_valueSummary[code][qint16(raw)] = 1;
            s->s_timeSummary[code][qint16(raw)] = quint32(60 + raw);
        }
    }
    s->s_settings[ch::PAPMode] = 1;
    s->s_settings[ch::Pressure] = 8 + (n / 90) % 4;
    return s;
}

Session *makeOximetry(Machine *machine, SessionID id, qint64 start)
{
    auto *s = new Session(machine, id);
    s->s_first = start;
    s->s_last = start + 6 * kHour;
    for (ChannelID code : {ch::SPO2, ch::Pulse}) {
        s->s_count[code] = 360;
        s->s_wavg[code] = code == ch::SPO2 ? 95 : 60;
        s->s_avg[code] = s->s_wavg[code];
        s->s_min[code] = s->s_wavg[code] - 5;
        s->s_max[code] = s->s_wavg[code] + 5;
    }
    return s;
}

double generate(QString &html)
{
    QElapsedTimer timer;
    timer.start();
    Statistics::updateReportDateRange();
    Statistics statistics;
    html = statistics.GenerateHTML();
    html += statistics.GenerateRecordsPanel();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(benchlog::quietDebug);
    const int days = argc > 1 ? qMax(1, atoi(argv[1])) : 1096;
    const int repeats = argc > 2 ? qMax(1, atoi(argv[2])) : 5;

    initializeStrings();
    schema::init();
    ApplicationSettings settings(nullptr);
    appSettings = &settings;
    QTemporaryDir folder;
    auto *loader = new TestCPAPLoader(QStringLiteral("BenchCPAP"));
    registerLoader(loader);

    auto *profile = new Profile();
    p_profile = profile;
    (*profile)[QStringLiteral("DataFolder")] = folder.path();
    profile->cpap->setComplianceHours(4.0F);
    profile->session->setPreloadSummaries(true);
    MachineInfo cpapInfo;
    cpapInfo.type = MT_CPAP;
    cpapInfo.loadername = loader->loaderName();
    cpapInfo.serial = QStringLiteral("BENCH-1");
    Machine *cpap = profile->CreateMachine(cpapInfo);
    cpap->m_loader = loader;
    MachineInfo oxiInfo;
    oxiInfo.type = MT_OXIMETER;
    oxiInfo.loadername = QStringLiteral("BenchOxi");
    oxiInfo.serial = QStringLiteral("OX-1");
    Machine *oximeter = profile->CreateMachine(oxiInfo);

    const qint64 firstStart = QDateTime(kFirstDate, QTime(22, 0)).toMSecsSinceEpoch();
    for (int n = 0; n < days; ++n) {
        const qint64 start = firstStart + n * kDay;
        Session *night = makeNight(cpap, SessionID(start / 1000), start, 4.0 + (n % 5), n);
        night->s_enabled = n % 20 != 0;
        cpap->AddSession(night);
        cpap->registerChannelsWithData(night);
        if (n % 2 == 0) {
            Session *oxi = makeOximetry(oximeter, SessionID(start / 1000 + 1), start);
            oximeter->AddSession(oxi);
            oximeter->registerChannelsWithData(oxi);
        }
    }

    QString html;
    const double first = generate(html);
    const qint64 size = html.size();
    double again = 0;
    for (int i = 0; i < repeats; ++i)
        again += generate(html);

    printf("days %d (CPAP every night, every twentieth disabled; oximeter every other night)\n", days);
    printf("GenerateStatistics first (cache built)  %10.1f ms   (%lld characters)\n", first,
           static_cast<long long>(size));
    printf("GenerateStatistics again (cache read)   %10.1f ms per run over %d runs (target 200 ms)\n",
           again / repeats, repeats);

    p_profile = nullptr;
    delete profile;
    appSettings = nullptr;
    deleteLoaders();
    return 0;
}
