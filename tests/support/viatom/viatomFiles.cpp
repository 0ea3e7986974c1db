#include "support/viatom/viatomFiles.h"

#include "DormLib/import/cpapImportRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <QtEndian>

namespace viatomfiles {

namespace {

void put16(QByteArray &data, int offset, quint16 value)
{
    qToLittleEndian<quint16>(value, data.data() + offset);
}

void put32(QByteArray &data, int offset, quint32 value)
{
    qToLittleEndian<quint32>(value, data.data() + offset);
}

} // namespace

QByteArray HeaderFile::data() const
{
    QByteArray out(40, '\0');
    put16(out, 0, quint16(sig));
    const QDate date = start.date();
    const QTime time = start.time();
    put16(out, 2, quint16(date.year()));
    out[4] = char(date.month());
    out[5] = char(date.day());
    out[6] = char(time.hour());
    out[7] = char(time.minute());
    out[8] = char(time.second());
    put16(out, 13, quint16(duration));
    put16(out, 15, quint16(summary.asleep));
    out[19] = char(summary.drops3);
    out[20] = char(summary.drops4);
    put16(out, 22, quint16(summary.timeBelow90));
    out[25] = char(summary.o2Score);
    put32(out, 26, summary.steps);
    for (const Sample &s : samples) {
        out.append(char(s.spo2));
        out.append(char(s.hr));
        if (sig == 6) {
            out.append(char(s.motion));
        } else {
            out.append(char(s.invalid));
            out.append(char(s.motion));
            out.append(char(s.vibration));
        }
    }
    const qint64 size = declaredSize < 0 ? out.size() : declaredSize;
    out[9] = char(size & 0xFF);
    out[10] = char((size >> 8) & 0xFF);
    out[11] = char((size >> 16) & 0xFF);
    for (auto it = bytes.constBegin(); it != bytes.constEnd(); ++it)
        out[it.key()] = char(it.value());
    return out;
}

QByteArray O2RingSFile::data() const
{
    QByteArray out(10, '\0');
    put16(out, 0, 0x0301);
    for (const Sample &s : samples) {
        out.append(char(s.spo2));
        out.append(char(s.hr));
        out.append(char(((s.motion / 2) & 0x3F) | (s.vibration & 0xC0)));
    }
    out.append(gap);
    QByteArray trailer(48, '\0');
    if (start.isValid()) {
        // Local wall-clock seconds counted as if they were UTC.
        const QDateTime asUtc(start.date(), start.time(), QTimeZone::utc());
        put32(trailer, 8, quint32(asUtc.toSecsSinceEpoch()));
    }
    put16(trailer, 12, quint16(recordCount < 0 ? samples.size() : recordCount));
    trailer[16] = char(interval);
    put16(trailer, 32, quint16(summary.asleep));
    trailer[36] = char(summary.drops3);
    trailer[37] = char(summary.drops4);
    put16(trailer, 39, quint16(summary.timeBelow90));
    trailer[42] = char(summary.o2Score);
    put32(trailer, 43, summary.steps);
    return out + trailer;
}

QByteArray pod2Data(const QList<Pod2Sample> &samples)
{
    QByteArray out;
    for (const Pod2Sample &s : samples)
        {
        const char record[6] = {char(s.spo2), char(s.hr), '\0', char(s.pi), '\0', char(s.battery)};
        out.append(record, 6);
    }
    return out;
}

QString timedName(const QDateTime &start, const QString &prefix, const QString &suffix)
{
    return prefix + start.toString(QStringLiteral("yyyyMMddHHmmss")) + suffix;
}

QString pod2Name(const QDateTime &start)
{
    return QString::number(start.toMSecsSinceEpoch()) + QStringLiteral(".dat");
}

QList<Sample> night(int n, int seed)
{
    QList<Sample> samples;
    samples.reserve(n);
    for (int i = 0; i < n; ++i) {
        Sample s;
        s.spo2 = quint8(90 + (i * 7 + seed) % 10);
        s.hr = quint8(50 + (i * 13 + seed * 3) % 30);
        s.motion = quint8((i + seed) % 17 == 0 ? 8 : 0);
        samples.append(s);
    }
    return samples;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

int importFiles(Profile *profile, MachineLoader &loader, const QStringList &files)
{
    CpapImportRun run(profile, &loader, files);
    if (!run.begin())
        return -100;
    run.open();
    return run.finish().result;
}

} // namespace viatomfiles
