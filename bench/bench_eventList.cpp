// Fills one waveform list with 10 million samples in one-minute blocks at 25 Hz and one event list
// with 1 million timed events; prints the add rates and the memory the lists hold, and fails when
// they hold more than 2 bytes a sample and 6 bytes an event beyond a small allowance.

#include "DormLib/schema/eventList.h"
#include "processMemory.h"

#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr qint64 kSamples = 10000000;
constexpr qint64 kEvents = 1000000;
constexpr int kBlockSamples = 25 * 60; // one minute at 25 Hz
constexpr double kRateMs = 40.0;
constexpr qint64 kStart = 1700000000000LL;
// Fixed costs: list objects, allocation headers, page rounding, the 2048-value first reserve.
constexpr qint64 kConstantBytes = 1024 * 1024;

// Resident memory of this process in bytes, from the kernel's own count; -1 when unreadable.
// Free heap pages go back to the system first: blocks the lists have outgrown are free memory the
// allocator may keep, not memory the lists hold.
qint64 residentBytes()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    const qint64 kib = processmemory::statusKiB("VmRSS");
    return kib < 0 ? -1 : kib * 1024;
}

template <typename T>
qint64 capacityBytes(const QVector<T> &array)
{
    return qint64(array.capacity()) * qint64(sizeof(T));
}

bool report(const char *what, qint64 values, double seconds, qint64 capacity, qint64 resident, double perValue)
{
    const double allowed = perValue * double(values);
    std::printf("%s: %lld values in %.3f s, %.1f million values/s\n", what, static_cast<long long>(values), seconds,
                double(values) / seconds / 1e6);
    std::printf("  capacity x element size: %lld bytes (%.3f per value)\n", static_cast<long long>(capacity),
                double(capacity) / double(values));
    std::printf("  VmRSS growth:            %lld bytes (%.3f per value)\n", static_cast<long long>(resident),
                double(resident) / double(values));
    // Resident memory must stay within the raw size; the reserved capacity may carry the bounded
    // spare room of the growth policy (at most a sixteenth).
    const bool ok = resident >= 0 && double(resident) <= allowed + kConstantBytes
                    && double(capacity) <= allowed * 17.0 / 16.0 + kConstantBytes;
    std::printf("  limit %.0f bytes per value plus %lld: %s\n", perValue, static_cast<long long>(kConstantBytes),
                ok ? "ok" : "EXCEEDED");
    return ok;
}

} // namespace

int main()
{
    std::vector<qint16> block(kBlockSamples);
    for (int k = 0; k < kBlockSamples; ++k)
        block[k] = qint16((k * 37) % 2001 - 1000);

    bool ok = true;
    QElapsedTimer timer;

    qint64 before = residentBytes();
    EventList wave(EventListType::Waveform, 0.02F, 0.0F, 0.0F, 0.0F, kRateMs);
    timer.start();
    qint64 start = kStart;
    for (qint64 added = 0; added < kSamples; added += kBlockSamples) {
        const int n = int(std::min<qint64>(kBlockSamples, kSamples - added));
        wave.AddWaveform(start, block.data(), n, qint64(n * kRateMs));
        start += qint64(n * kRateMs);
    }
    double seconds = double(timer.nsecsElapsed()) / 1e9;
    ok &= wave.count() == quint32(kSamples);
    ok &= report("waveform samples", kSamples, seconds, capacityBytes(wave.rawData()), residentBytes() - before, 2.0);

    before = residentBytes();
    EventList events(EventListType::Event);
    timer.start();
    for (qint64 i = 0; i < kEvents; ++i)
        events.AddEvent(kStart + i * 1000, qint16(i % 500));
    seconds = double(timer.nsecsElapsed()) / 1e9;
    ok &= events.count() == quint32(kEvents) && events.time(quint32(kEvents - 1)) == kStart + (kEvents - 1) * 1000;
    ok &= report("timed events", kEvents, seconds, capacityBytes(events.rawData()) + capacityBytes(events.rawTimes()),
                 residentBytes() - before, 6.0);

    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
