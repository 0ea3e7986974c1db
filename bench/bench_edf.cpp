// Opens and parses an 8-hour EDF recording with two 25 Hz signals (plain and gzip) and reports
// the speed next to the time it takes just to read the same file into memory.
// Usage: bench_edf [repetitions, default 20]

#include "DormLib/common/gzip.h"
#include "DormLib/import/edfInfo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtEndian>

#include <algorithm>
#include <functional>

namespace {

constexpr int kRecords = 8 * 60;        // one-minute records over 8 hours
constexpr int kRate = 25 * 60;          // 25 Hz samples per record

QByteArray field(const QByteArray &value, int width)
{
    return value.leftJustified(width, ' ', true);
}

// Flow and pressure at 25 Hz plus a one-sample check signal, like a night's breathing file.
QByteArray buildRecording()
{
    const QList<QByteArray> labels = {"Flow.40ms", "Press.40ms", "Crc16"};
    const QList<int> counts = {kRate, kRate, 1};
    const int ns = int(labels.size());
    QByteArray out;
    out += field("0", 8) + field("X X X X", 80) + field("Startdate X", 80) + field("01.02.24", 8)
        + field("22.30.00", 8) + field(QByteArray::number(256 + 256 * ns), 8) + field("", 44)
        + field(QByteArray::number(kRecords), 8) + field("60", 8) + field(QByteArray::number(ns), 4);
    for (const auto &l : labels) out += field(l, 16);
    for (int i = 0; i < ns; ++i) out += field("", 80);
    for (int i = 0; i < ns; ++i) out += field("", 8);
    for (int i = 0; i < ns; ++i) out += field("-100", 8);
    for (int i = 0; i < ns; ++i) out += field("100", 8);
    for (int i = 0; i < ns; ++i) out += field("-32768", 8);
    for (int i = 0; i < ns; ++i) out += field("32767", 8);
    for (int i = 0; i < ns; ++i) out += field("", 80);
    for (int c : counts) out += field(QByteArray::number(c), 8);
    for (int i = 0; i < ns; ++i) out += field("", 32);
    quint32 x = 7;
    for (int r = 0; r < kRecords; ++r) {
        for (int c : counts) {
            for (int k = 0; k < c; ++k) {
                x = x * 1103515245u + 12345u;
                char le[2];
                qToLittleEndian<qint16>(qint16((k * 37 % 2000) + ((x >> 16) & 63)), le);
                out.append(le, 2);
            }
        }
    }
    return out;
}

// Best of n runs, in seconds.
double best(int n, const std::function<bool()> &run)
{
    double fastest = 1e9;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        if (!run())
            return -1;
        fastest = std::min(fastest, t.nsecsElapsed() / 1e9);
    }
    return fastest;
}

QByteArray readWhole(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int reps = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 20;

    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("night.edf"));
    const QString gz = dir.filePath(QStringLiteral("night.edf.gz"));
    const QByteArray bytes = buildRecording();
    QFile p(plain), g(gz);
    if (!dir.isValid() || !p.open(QIODevice::WriteOnly) || p.write(bytes) != bytes.size()
        || !g.open(QIODevice::WriteOnly) || g.write(gCompress(bytes)) <= 0) {
        out << "could not write the sample files in " << dir.path() << Qt::endl;
        return 1;
    }
    p.close();
    g.close();

    const double mb = bytes.size() / 1e6;
    out << "EDF file: " << mb << " MB, " << kRecords << " records, gzip " << QFileInfo(gz).size() / 1e6
        << " MB; best of " << reps << Qt::endl;

    int failures = 0;
    for (const QString &path : {plain, gz}) {
        const bool isGz = path.endsWith(QLatin1String(".gz"));
        const double read = best(reps, [&] { return !readWhole(path).isEmpty(); });
        const double readInflate = isGz
                ? best(reps, [&] { return !gUncompress(readWhole(path)).isEmpty(); }) : read;
        const double parse = best(reps, [&] {
            EDFInfo edf;
            return edf.Open(path) && edf.Parse()
                    && edf.FindSignal(QStringLiteral("Flow.40ms"))->dataArray.size() == kRecords * kRate;
        });
        if (read < 0 || parse < 0) {
            out << path << ": failed" << Qt::endl;
            ++failures;
            continue;
        }
        const double ratio = parse / readInflate;
        out << (isGz ? "gzip " : "plain") << "  read " << read * 1e3 << " ms";
        if (isGz)
            out << ", read+inflate " << readInflate * 1e3 << " ms";
        out << ", Open+Parse " << parse * 1e3 << " ms = " << mb / parse << " MB/s"
            << ", ratio to " << (isGz ? "read+inflate " : "read ") << ratio
            << (ratio <= 2.0 ? "  (within 2x)" : "  (OVER 2x)") << Qt::endl;
        if (ratio > 2.0)
            ++failures;
    }
    return failures ? 1 : 0;
}
