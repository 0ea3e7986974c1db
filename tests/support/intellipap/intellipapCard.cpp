#include "support/intellipap/intellipapCard.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <QtEndian>

namespace intellipapcard {

namespace {

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Writes the files by name into folder, made when missing.
bool writeFolder(const QString &folder, const QMap<QString, QByteArray> &files)
{
    if (!QDir().mkpath(folder))
        return false;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (!writeFile(folder + QLatin1Char('/') + it.key(), it.value()))
            return false;
    }
    return true;
}

void putLE32(QByteArray &bytes, int at, quint32 value)
{
    qToLittleEndian<quint32>(value, bytes.data() + at);
}

QByteArray le32(quint32 value)
{
    QByteArray out(4, '\0');
    putLE32(out, 0, value);
    return out;
}

} // namespace

quint32 deviceTime(const QDateTime &time)
{
    return quint32(time.toSecsSinceEpoch()
                   - QDateTime(QDate(2002, 1, 1), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch());
}

QByteArray dv5Record(const DV5Row &row)
{
    QByteArray r(26, '\0');
    qToBigEndian<quint32>(deviceTime(row.time), r.data());
    r[4] = char(row.snore);
    r[5] = char(row.flag);
    r[6] = char(row.maxLeak);
    r[7] = char(row.totalLeak);
    qToBigEndian<quint16>(quint16(row.tidal), r.data() + 8);
    r[10] = char(row.rate);
    r[12] = char(row.unknown);
    r[13] = char(row.pressure);
    r[15] = char(row.leakFlag);
    r[16] = char(row.obstructive);
    r[17] = char(row.hypopnea);
    r[18] = char(row.nri);
    r[19] = char(row.lower);
    r[20] = char(row.upper);
    r[21] = char(row.support);
    return r;
}

QMap<QString, QByteArray> dv5Files(const DV5Card &card)
{
    QByteArray set;
    for (const auto &line : card.settings)
        set += line.first.toUtf8() + '\t' + line.second.toUtf8() + "\r\n";
    QByteArray u;
    for (const auto &session : card.sessions) {
        QByteArray r(9, '\0');
        qToBigEndian<quint32>(deviceTime(session.first), r.data());
        qToBigEndian<quint32>(deviceTime(session.second), r.data() + 4);
        u += r;
    }
    QByteArray l;
    for (const DV5Row &row : card.rows)
        l += dv5Record(row);
    return {{QStringLiteral("SET1"), set}, {QStringLiteral("U"), u}, {QStringLiteral("L"), l}};
}

bool writeDV5(const QString &root, const DV5Card &card)
{
    return writeFolder(root + QStringLiteral("/SL"), dv5Files(card));
}

QByteArray ringFile(int recordLength, const QList<QByteArray> &records, quint32 oldestSlot, qint64 recordIndex)
{
    const int n = int(records.size());
    QByteArray file(56 + n * recordLength, '\0');
    file[17] = char(recordLength);
    putLE32(file, 18, recordIndex >= 0 ? quint32(recordIndex) : oldestSlot);
    const quint32 first = n > 0 && oldestSlot < quint32(n) ? oldestSlot : 0;
    for (int i = 0; i < n; ++i) {
        const int slot = int((first + quint32(i)) % quint32(n));
        file.replace(56 + slot * recordLength, recordLength, records[i].leftJustified(recordLength, '\0', true));
    }
    return file;
}

QByteArray uRecord(const QDateTime &start, const QDateTime &end)
{
    return le32(deviceTime(start)) + le32(deviceTime(end));
}

QByteArray sRecord(const QDateTime &start)
{
    return le32(deviceTime(start)) + QByteArray(12, '\0');
}

QByteArray rRecord(const QDateTime &time, qint16 flow, int pressure1, int pressure2, int flags1, int flags2)
{
    QByteArray r(120, '\0');
    putLE32(r, 0, deviceTime(time));
    for (int i = 0; i < 50; ++i)
        qToLittleEndian<qint16>(flow, r.data() + 4 + 2 * i);
    r[104] = char(pressure1);
    r[105] = char(pressure2);
    r[108] = char(flags1);
    r[112] = char(flags2);
    return r;
}

QByteArray lRecord(const QDateTime &time, int totalLeak, int leak, int tidal, int rate, int pressure, int setting1,
                   int setting2)
{
    QByteArray r(24, '\0');
    putLE32(r, 0, deviceTime(time));
    r[4] = char(totalLeak);
    r[5] = char(leak);
    qToLittleEndian<quint16>(quint16(tidal), r.data() + 6);
    r[8] = char(rate);
    r[10] = char(pressure);
    r[13] = char(setting1);
    r[14] = char(setting2);
    return r;
}

QByteArray eRecord(const QDateTime &first, const QDateTime &second, int type, int severity)
{
    QByteArray r(20, '\0');
    putLE32(r, 0, deviceTime(first));
    putLE32(r, 4, deviceTime(second));
    r[12] = char(type);
    r[13] = char(severity);
    return r;
}

QMap<QString, QByteArray> dv6Files(const DV6Card &card)
{
    const QByteArray version = QByteArray("DV6") + '\0' + card.serial.toUtf8() + '\0' + ' '
        + card.modelNumber.toUtf8() + ' ' + '\0' + "1.0" + '\0';
    auto ring = [&card](int length, const QList<QByteArray> &records) {
        return ringFile(length, records, records.isEmpty() ? 0 : card.wrap % quint32(records.size()));
    };
    return {{QStringLiteral("VER.BIN"), version}, {QStringLiteral("SET.BIN"), card.settings},
            {QStringLiteral("U.BIN"), ring(8, card.u)},   {QStringLiteral("S.BIN"), ring(16, card.s)},
            {QStringLiteral("R.BIN"), ring(120, card.r)}, {QStringLiteral("L.BIN"), ring(24, card.l)},
            {QStringLiteral("E.BIN"), ring(20, card.e)}};
}

bool writeDV6(const QString &root, const DV6Card &card)
{
    return writeFolder(root + QStringLiteral("/DV6"), dv6Files(card));
}

} // namespace intellipapcard
