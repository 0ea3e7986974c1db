// Parses a year of nightly PRS1 chunks made by the test builder: per night a family-3
// version-6 and a family-5 version-3 summary and event chunk (8 hours: interval statistics every
// two minutes and some respiratory events). No card reader exists, so the chunks are parsed
// rather than imported. Prints nights per second (a night: one summary and one event chunk),
// events per second and the peak resident memory.
// Usage: bench_prs1 [nights, default 365] [minutes per night, default 480]

#include "DormLib/loaders/prs1/prs1Chunk.h"

#include "support/prs1/prs1Payload.h"

#include "processMemory.h"
#include "quietLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <vector>

namespace pp = prs1payload;

namespace {

struct Night
{
    int family;
    pp::Payload summary;
    pp::Payload events;
};

struct Run
{
    double seconds = 0;
    qint64 events = 0;
    int failed = 0;
};

Run parseAll(const std::vector<Night> &nights)
{
    Run run;
    QElapsedTimer timer;
    timer.start();
    quint32 session = 1;
    for (const Night &night : nights) {
        const int version = night.family == 5 ? 3 : 6;
        auto summary = pp::chunk(night.family, version, night.summary, session);
        auto events = pp::chunk(night.family, version, night.events, session);
        ++session;
        if (!summary->ParseSummary() || !events->ParseEvents())
            ++run.failed;
        run.events += qint64(summary->events().size() + events->events().size());
    }
    run.seconds = timer.nsecsElapsed() / 1e9;
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(benchlog::quietDebug);
    const QStringList args = app.arguments();
    const int nights = args.value(1, QStringLiteral("365")).toInt();
    const int minutes = args.value(2, QStringLiteral("480")).toInt();
    QTextStream out(stdout);

    processmemory::resetPeak();
    std::vector<Night> data;
    data.reserve(size_t(nights) * 2);
    qint64 bytes = 0;
    for (int i = 0; i < nights; ++i) {
        for (int family : {3, 5}) {
            Night night{family, pp::nightSummary(family, minutes * 60), pp::nightEvents(family, minutes * 60)};
            bytes += night.summary.data.size() + night.events.data.size();
            data.push_back(std::move(night));
        }
    }
    out << "payloads: " << nights << " nights of " << minutes << " min, family 3 and family 5, "
        << QString::number(bytes / 1048576.0, 'f', 1) << " MB" << Qt::endl;
    out << "resident before parsing: " << processmemory::statusKiB("VmRSS") / 1024 << " MB" << Qt::endl;

    processmemory::resetPeak();
    const Run run = parseAll(data);
    // A night is one summary and one event chunk of one family.
    out << "parsed " << data.size() << " nights (" << nights << " of each family) in "
        << QString::number(run.seconds, 'f', 3) << " s: " << QString::number(data.size() / run.seconds, 'f', 0)
        << " nights/s, " << QString::number(run.events / run.seconds / 1e6, 'f', 2) << " M events/s, "
        << QString::number(bytes / 1048576.0 / run.seconds, 'f', 1) << " MB/s" << Qt::endl;
    out << "peak resident while parsing: " << processmemory::statusKiB("VmHWM") / 1024 << " MB" << Qt::endl;
    if (run.failed) {
        out << "FAILED: " << run.failed << " nights did not parse" << Qt::endl;
        return 1;
    }
    return 0;
}
