// Parses a year of nightly PRS1 chunks made by the test builder: per night a family-3
// version-6 and a family-5 version-3 summary and event chunk (8 hours: interval statistics every
// two minutes and some respiratory events). No card reader exists, so the chunks are parsed
// rather than imported. Prints nights per second (a night: one summary and one event chunk),
// events per second and the peak resident memory.
// Usage: bench_prs1 [nights, default 365] [minutes per night, default 480]

#include "DormLib/loaders/prs1/prs1Chunk.h"

#include "support/prs1/prs1Payload.h"

#include "benchImport.h"
#include "quietLog.h"

#include <QCoreApplication>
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

// Parses every night's chunks; the nights that did not parse, the events found added to events.
int parseAll(const std::vector<Night> &nights, qint64 &events)
{
    int failed = 0;
    quint32 session = 1;
    for (const Night &night : nights) {
        const int version = night.family == 5 ? 3 : 6;
        auto summary = pp::chunk(night.family, version, night.summary, session);
        auto eventChunk = pp::chunk(night.family, version, night.events, session);
        ++session;
        if (!summary->ParseSummary() || !eventChunk->ParseEvents())
            ++failed;
        events += qint64(summary->events().size() + eventChunk->events().size());
    }
    return failed;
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
        << QString::number(bytes / 1e6, 'f', 1) << " MB" << Qt::endl;
    out << "resident before parsing: " << processmemory::statusKiB("VmRSS") / 1024 << " MB" << Qt::endl;

    qint64 events = 0;
    int failed = 0;
    const benchimport::Run run = benchimport::timed([&] {
        failed = parseAll(data, events);
        return int(data.size()) - failed;
    });
    // A night is one summary and one event chunk of one family.
    benchimport::report(out, QStringLiteral("parse (%1 nights of each family)").arg(nights), run, int(data.size()),
                        bytes / 1e6, "nights");
    out << "  " << QString::number(events / run.seconds / 1e6, 'f', 2) << " M events/s" << Qt::endl;
    if (failed) {
        out << "FAILED: " << failed << " nights did not parse" << Qt::endl;
        return 1;
    }
    return 0;
}
