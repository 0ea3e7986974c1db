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
    return QDateTime(date, time, Qt::LocalTime);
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

QString firmwareFromLog(const QByteArray &log)
{
    static const QRegularExpression pattern(QStringLiteral("[A-Za-z][A-Za-z0-9]-[0-9]+(?:\\.[0-9]+){2,}"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(log.left(65536)));
    return match.hasMatch() ? match.captured(0) : QString();
}

} // namespace bmcg3x
