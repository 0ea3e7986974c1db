#include "support/edfWriter.h"

#include "support/testFiles.h"

#include "DormLib/common/gzip.h"

#include <QtEndian>

namespace edfwriter {

namespace {

const int kSignalFieldWidths[10] = {16, 80, 8, 8, 8, 8, 8, 80, 8, 32};

QByteArray field(const QByteArray &value, int width)
{
    return value.left(width).leftJustified(width, ' ');
}

} // namespace

Signal dataSignal(const QByteArray &label, int samplesPerRecord, const QVector<qint16> &samples,
                  const QByteArray &dimension)
{
    Signal s;
    s.label = label;
    s.dimension = dimension;
    s.sampleCount = QByteArray::number(samplesPerRecord);
    s.samples = samples;
    return s;
}

Signal annotationSignal(int samplesPerRecord, const QList<QByteArray> &records)
{
    Signal s;
    s.label = "EDF Annotations";
    s.physicalMinimum = "-1";
    s.physicalMaximum = "1";
    s.sampleCount = QByteArray::number(samplesPerRecord);
    s.records = records;
    return s;
}

QByteArray tal(const QByteArray &onset, const QByteArray &duration, const QStringList &texts)
{
    QByteArray t = onset;
    if (!duration.isEmpty())
        t += '\x15' + duration;
    for (const auto &text : texts)
        t += '\x14' + text.toUtf8();
    t += "\x14";
    t += '\0';
    return t;
}

QByteArray timeKeepingTal(const QByteArray &onset)
{
    QByteArray t = onset + "\x14\x14";
    t += '\0';
    return t;
}

int signalFieldOffset(int ns, int fieldIndex, int i)
{
    int offset = 256;
    for (int f = 0; f < fieldIndex; ++f)
        offset += kSignalFieldWidths[f] * ns;
    return offset + kSignalFieldWidths[fieldIndex] * i;
}

void patch(QByteArray &bytes, int offset, int width, const QByteArray &value)
{
    bytes.replace(offset, width, field(value, width));
}

QByteArray build(const File &file)
{
    const int ns = int(file.signalList.size());
    QByteArray out;
    out += field(file.version, 8);
    out += field(file.patient, 80);
    out += field(file.recording, 80);
    out += field(file.startDate, 8);
    out += field(file.startTime, 8);
    out += field(QByteArray::number(256 + 256 * ns), 8);
    out += field(file.reserved, 44);
    out += field(file.recordCount, 8);
    out += field(file.recordDuration, 8);
    out += field(file.signalCount.isEmpty() ? QByteArray::number(ns) : file.signalCount, 4);

    for (const auto &s : file.signalList) out += field(s.label, 16);
    for (int i = 0; i < ns; ++i) out += field(QByteArray(), 80);
    for (const auto &s : file.signalList) out += field(s.dimension, 8);
    for (const auto &s : file.signalList) out += field(s.physicalMinimum, 8);
    for (const auto &s : file.signalList) out += field(s.physicalMaximum, 8);
    for (const auto &s : file.signalList) out += field(s.digitalMinimum, 8);
    for (const auto &s : file.signalList) out += field(s.digitalMaximum, 8);
    for (int i = 0; i < ns; ++i) out += field(QByteArray(), 80);
    for (const auto &s : file.signalList) out += field(s.sampleCount, 8);
    for (int i = 0; i < ns; ++i) out += field(QByteArray(), 32);

    // Records as many as the data given covers, so a header may promise more than is there.
    int records = 0;
    for (const auto &s : file.signalList) {
        const int n = s.sampleCount.toInt();
        const int have = s.records.isEmpty() ? (n > 0 ? int(s.samples.size()) / n : 0)
                                             : int(s.records.size());
        records = qMax(records, have);
    }
    for (int r = 0; r < records; ++r) {
        for (const auto &s : file.signalList) {
            const int n = s.sampleCount.toInt();
            if (!s.records.isEmpty()) {
                QByteArray block = s.records.value(r).left(n * 2);
                block.append(QByteArray(n * 2 - block.size(), '\0'));
                out += block;
                continue;
            }
            for (int k = 0; k < n; ++k) {
                char le[2];
                qToLittleEndian<qint16>(s.samples.value(r * n + k), le);
                out.append(le, 2);
            }
        }
    }
    return out;
}

bool write(const QString &path, const File &file, bool gzip)
{
    const QByteArray bytes = build(file);
    return testfiles::writeFile(path, gzip ? gCompress(bytes) : bytes);
}

} // namespace edfwriter
