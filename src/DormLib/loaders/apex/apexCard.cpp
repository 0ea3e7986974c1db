#include "DormLib/loaders/apex/apexCard.h"

#include <QDebug>
#include <QtEndian>

#include <algorithm>

namespace {

const int kApeTableOffset = 82;
const int kApeTableEntries = 18;
const int kApeTableEntrySize = 8;
const int kRingOffset = 258;
const int kRingSize = 0x4F00;

int ringPosition(int pointer)
{
    return ((pointer - 256) % kRingSize + kRingSize) % kRingSize;
}

// The byte at ring position r + step, wrapping at the ring's end.
uchar ringByte(const QByteArray &data, int r, int step)
{
    return uchar(data.at(kRingOffset + (r + step) % kRingSize));
}

} // namespace

QDateTime decodeApexTimestamp(const uchar *p)
{
    const QDate date(2000 + p[0], p[1], p[2]);
    const QTime time(p[3], p[4]);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

bool parseApfRecord(const uchar *p, ApexSummaryRecord &record)
{
    if (std::all_of(p, p + kApfRecordSize, [](uchar b) { return b == 0xFF; }))
        return false;
    const QDateTime start = decodeApexTimestamp(p);
    const QDateTime end = decodeApexTimestamp(p + 5);
    if (!start.isValid() || !end.isValid())
        return false;
    record.start = start;
    record.end = end;
    record.maxPressureRaw = p[16];
    record.minPressureRaw = p[17];
    record.maxPressure = p[16] * 0.5F;
    record.minPressure = p[17] * 0.5F;
    record.pressure = p[19] / 10.0F;
    record.leak = p[20];
    return true;
}

bool parseApfFile(const QByteArray &data, QList<ApexSummaryRecord> &records, QString &error)
{
    records.clear();
    if (data.size() <= 30) {
        error = QStringLiteral("Apex .APF: file too short to contain a header and one record");
        return false;
    }
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    for (int offset = 2; offset + kApfRecordSize <= data.size(); offset += kApfRecordSize) {
        ApexSummaryRecord record;
        if (!parseApfRecord(bytes + offset, record))
            break;
        records.append(record);
    }
    return true;
}

bool parseApeDetail(const QByteArray &data, quint16 pointer, QList<ApexMinuteRecord> &minutes)
{
    minutes.clear();
    if (data.size() != kApeFileSize)
        return false;
    const int r = ringPosition(pointer);
    for (int i = 0; i < 3; ++i) {
        if (ringByte(data, r, i) != 0xFE)
            return false;
    }
    int q = r + 3;
    if (ringByte(data, q, 0) == 0 && ringByte(data, q, 1) == 0 && ringByte(data, q, 2) == 0 && ringByte(data, q, 3) == 0)
        q += 4;
    for (int slot = 0; slot < kApeMaxMinutes; ++slot, q += 4) {
        const uchar b0 = ringByte(data, q, 0);
        const uchar b1 = ringByte(data, q, 1);
        const uchar b2 = ringByte(data, q, 2);
        const uchar b3 = ringByte(data, q, 3);
        if (b0 == 0xFF && b1 == 0xFF && b2 == 0xFF)
            return true;
        ApexMinuteRecord minute;
        minute.pressure = b0 / 10.0F;
        if (b1 <= 59) {
            minute.apneas = b2 >> 4;
            minute.hypopneas = b2 & 0x0F;
            minute.snores = b3 & 0x0F;
        }
        minutes.append(minute);
    }
    minutes.clear();
    return false;
}

bool parseApeTable(const QByteArray &data, ApexDetailMap &map)
{
    map.clear();
    if (data.size() != kApeFileSize)
        return false;
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    for (int k = 0; k < kApeTableEntries; ++k) {
        const uchar *entry = bytes + kApeTableOffset + kApeTableEntrySize * k;
        if (entry[0] != 0xFE)
            continue;
        const QDateTime start = decodeApexTimestamp(entry + 1);
        if (!start.isValid())
            continue;
        QList<ApexMinuteRecord> minutes;
        if (!parseApeDetail(data, qFromLittleEndian<quint16>(entry + 6), minutes))
            continue;
        if (map.contains(start))
            qWarning() << "Apex .APE: duplicate live session timestamp; replacing earlier detail" << start;
        map.insert(start, minutes);
    }
    return true;
}
