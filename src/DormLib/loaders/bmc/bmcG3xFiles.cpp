#include "DormLib/loaders/bmc/bmcG3xFiles.h"

#include "DormLib/loaders/bmc/bmcRecords.h"

#include <QRegularExpression>

namespace bmcg3x {

QDateTime readStamp(const QByteArray &bytes, qint64 pos)
{
    if (pos < 0 || pos + 6 > bytes.size())
        return QDateTime();
    const QDate date(1900 + bmc::byteAt(bytes, pos), bmc::byteAt(bytes, pos + 1), bmc::byteAt(bytes, pos + 2));
    const QTime time(bmc::byteAt(bytes, pos + 3), bmc::byteAt(bytes, pos + 4), bmc::byteAt(bytes, pos + 5));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

QString readText(const QByteArray &bytes, qint64 pos, int width)
{
    if (pos < 0 || width <= 0 || pos >= bytes.size())
        return QString();
    QByteArray field = bytes.mid(pos, width);
    for (int i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\0' || quint8(field.at(i)) == 0xFF) {
            field.truncate(i);
            break;
        }
    }
    return QString::fromLatin1(field).trimmed();
}

std::optional<EventRecord> readEventRecord(const QByteArray &bytes, qint64 pos)
{
    if (pos < 0 || pos + 32 > bytes.size() || bmc::wordAt(bytes, pos) != 0xAAAE)
        return std::nullopt;
    EventRecord record;
    record.code = bmc::byteAt(bytes, pos + 16);
    if (record.code < 1 || record.code > 66)
        return std::nullopt;
    record.time = readStamp(bytes, pos + 20);
    if (!record.time.isValid())
        return std::nullopt;
    const quint16 ms = bmc::wordAt(bytes, pos + 26);
    if (ms <= 999)
        record.time = record.time.addMSecs(ms);
    record.first = bmc::wordAt(bytes, pos + 28);
    record.second = bmc::wordAt(bytes, pos + 30);
    return record;
}

namespace {

constexpr qint64 kSlotSize = 2048;

} // namespace

RingPlace ringPlace(const QString &basePath, quint64 position, int ringFileCount)
{
    const quint64 count = ringFileCount < 2 ? 1 : quint64(ringFileCount);
    const quint64 fileNumber = (position >> 26) % count;
    return RingPlace{QStringLiteral("%1.%2").arg(basePath).arg(fileNumber, 3, 10, QLatin1Char('0')),
                     qint64(position & 0x3FFFFFF)};
}

quint16 pressureWordAt(const QByteArray &bytes, qint64 pos)
{
    const quint16 word = bmc::wordAt(bytes, pos);
    return word == 0xFFFF ? 0 : word;
}

std::optional<NightSlot> readNightSlot(const QByteArray &index, int k)
{
    const qint64 base = kSlotSize * k;
    if (k < 1 || index.size() < base + 52 || bmc::wordAt(index, base) != 0xAAAA)
        return std::nullopt;
    NightSlot slot;
    slot.date = QDate(1900 + bmc::byteAt(index, base + 8), bmc::byteAt(index, base + 9), bmc::byteAt(index, base + 10));
    if (!slot.date.isValid())
        return std::nullopt;
    slot.ringStart = bmc::longAt(index, base + 16);
    slot.ringEnd = bmc::longAt(index, base + 20);
    slot.ringLength = bmc::longAt(index, base + 24);
    slot.eventStart = bmc::longAt(index, base + 28);
    slot.eventEnd = bmc::longAt(index, base + 32);
    slot.eventCount = bmc::longAt(index, base + 36);
    const bool summary = index.mid(base + 128, 2) == "IT";
    if (summary && index.size() >= base + 152)
        slot.presenceDuration = bmc::longAt(index, base + 148);
    if (summary && index.size() >= base + 340) {
        slot.summaryDuration = bmc::longAt(index, base + 148);
        slot.summaryPressureLow = pressureWordAt(index, base + 168);
        slot.summaryPressureHigh = pressureWordAt(index, base + 170);
        slot.summaryPressure = pressureWordAt(index, base + 176);
    }
    if (index.mid(base + 640, 2) == "TS" && index.size() >= base + 658) {
        slot.settingsBlock = index.mid(base + 640, 256);
        slot.settingsPressureLow = pressureWordAt(slot.settingsBlock, 14);
        slot.settingsPressureHigh = pressureWordAt(slot.settingsBlock, 16);
    }
    return slot;
}

QString firmwareFromLog(const QByteArray &log)
{
    static const QRegularExpression pattern(QStringLiteral("[A-Za-z][A-Za-z0-9]-[0-9]+(?:\\.[0-9]+){2,}"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(log.left(65536)));
    return match.hasMatch() ? match.captured(0) : QString();
}

} // namespace bmcg3x
