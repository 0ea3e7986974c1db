#include "support/sefam/sefamCard.h"

#include <QDir>
#include <QFile>

namespace sefamcard {

namespace {

constexpr int kRingOffset = 65691;
constexpr int kFullRing = 0x160000;

bool write(const QString &path, const QByteArray &data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(data) == data.size();
}

void put16(QByteArray &b, int at, int value)
{
    b[at] = char((value >> 8) & 0xFF);
    b[at + 1] = char(value & 0xFF);
}

} // namespace

QByteArray header(const QString &serial, const QDateTime &start, qint64 utcEpoch)
{
    QByteArray h = "#03/" + serial.toLatin1().leftJustified(20, ' ', true) + '/'
        + start.toString(QStringLiteral("yyMMddHHmmss")).toLatin1() + '/';
    if (utcEpoch != 0)
        h += QByteArray::number(utcEpoch, 16).rightJustified(16, '0').toUpper() + QByteArray(16, '0') + '/';
    return h;
}

QByteArray masked(QByteArray bytes)
{
    for (int i = 0; i < qMin(71, int(bytes.size())); ++i)
        bytes[i] = char(quint8(bytes[i]) ^ 0xBF);
    return bytes;
}

QByteArray records(const QByteArray &samples, int bytesPerRecord, int firstSeq)
{
    QByteArray out;
    int seq = firstSeq;
    for (int at = 0; at + bytesPerRecord <= samples.size(); at += bytesPerRecord) {
        const QByteArray part = samples.mid(at, bytesPerRecord);
        quint8 sum = 0;
        for (char c : part)
            sum = quint8(sum + quint8(c));
        out += part;
        out += char(sum);
        out += char((seq >> 8) & 0xFF);
        out += char(seq & 0xFF);
        seq = (seq + 1) & 0xFFFF;
    }
    return out;
}

QByteArray logRecord(qint64 time, int type, int value, const QByteArray &payload)
{
    QByteArray r(49, 0);
    for (int k = 0; k < 4; ++k)
        r[k] = char((time >> (8 * k)) & 0xFF);
    r[8] = char(type);
    put16(r, 9, value);
    r.replace(11, qMin(38, int(payload.size())), payload.left(38));
    return r;
}

QByteArray settingsPayload(int rampTenths, int rampTime, int maxTenths, int minTenths, int mode, int comfortByte,
                           int humidity)
{
    QByteArray p(38, 0);
    p[0] = char(rampTenths);
    p[1] = char(rampTime);
    p[4] = char(maxTenths);
    p[5] = char(minTenths);
    p[6] = char(mode);
    p[10] = char(comfortByte);
    p[11] = char(humidity);
    return p;
}

QList<Channel> defaultChannels()
{
    return {{QStringLiteral("FLW"), 10, 8, -120, 120}, {QStringLiteral("PRE"), 10, 8, 0, 0},
            {QStringLiteral("LK"), 1, 8, 0, 0}};
}

Folder nightFolder(const QString &name, const QDateTime &start, qint64 utcEpoch, int minutes, quint8 pre,
                   quint8 flw, quint8 lk)
{
    Folder f;
    f.name = name;
    f.start = start;
    f.utcEpoch = utcEpoch;
    f.channels = defaultChannels();
    f.samples[QStringLiteral("FLW")] = QByteArray(minutes * 600, char(flw));
    f.samples[QStringLiteral("PRE")] = QByteArray(minutes * 600, char(pre));
    f.samples[QStringLiteral("LK")] = QByteArray(minutes * 60, char(lk));
    return f;
}

bool writeFolder(const QString &root, const Folder &f)
{
    const QDir dir(root + QLatin1Char('/') + f.name);
    if (!QDir().mkpath(dir.path()))
        return false;
    QByteArray ini = "[Create Info]\nCreated By=" + f.createdBy.toUtf8() + "\nVersion=1.2\n[Start Record]\n";
    ini += "Year=" + QByteArray::number(f.start.date().year()) + "\nMonth=" + QByteArray::number(f.start.date().month())
        + "\nDay=" + QByteArray::number(f.start.date().day()) + "\nHour=" + QByteArray::number(f.start.time().hour())
        + "\nMin=" + QByteArray::number(f.start.time().minute()) + "\nSec="
        + QByteArray::number(f.start.time().second()) + "\n";
    for (int i = 0; i < f.channels.size(); ++i) {
        const Channel &c = f.channels[i];
        ini += "[Chan" + QByteArray::number(i) + "]\nName=" + c.name.toLatin1() + "\nFreq=" + QByteArray::number(c.freq)
            + "\nBit=" + QByteArray::number(c.bits) + "\nMin=" + QByteArray::number(c.min)
            + "\nMax=" + QByteArray::number(c.max) + "\n";
    }
    if (!write(dir.filePath(f.name + QStringLiteral(".INI")), ini))
        return false;
    const QByteArray head = header(f.serial, f.start, f.utcEpoch);
    for (const Channel &c : f.channels) {
        if (!f.samples.contains(c.name))
            continue;
        const QByteArray body = records(f.samples.value(c.name), 10 * (c.bits / 8) * c.freq);
        if (!write(dir.filePath(f.name + QLatin1Char('.') + c.name), masked(head) + body))
            return false;
    }
    if (f.writeLog && !f.log.isEmpty())
        return write(dir.filePath(f.name + QStringLiteral(".LOG")), masked(head) + f.log);
    return true;
}

QByteArray archiveBlock(const ArchiveBlock &a)
{
    QByteArray b(88 + 6 * a.minutes, 0);
    b[0] = char(0xFE);
    b[1] = char(0xA1);
    for (int k = 0; k < 6; ++k)
        put16(b, 26 + 2 * k, a.totals[k]);
    put16(b, 48, a.minutes);
    put16(b, 58, a.fixedTenths);
    put16(b, 70, a.maxTenths);
    put16(b, 72, a.minTenths);
    for (auto it = a.events.cbegin(); it != a.events.cend(); ++it) {
        if (it.key() >= a.minutes)
            continue;
        const ArchiveMinute &m = it.value();
        const int e = 88 + 6 * it.key();
        b[e + 2] = char(m.obstructive | (m.clearAirway << 2) | (m.obstructiveHypopnea << 4) | (m.centralHypopnea << 6));
        b[e + 3] = char(m.flowLimit);
        b[e + 4] = char(m.snore);
    }
    return b;
}

QByteArray archiveFile(const QList<ArchiveBlock> &blocks, bool fullRing, qint64 start)
{
    QByteArray ring;
    for (const ArchiveBlock &a : blocks)
        ring += archiveBlock(a);
    const int length = fullRing ? kFullRing : int(qMax<qint64>(ring.size() + start, 88) + 64);
    // A full ring needs a file longer than the ring itself.
    QByteArray file(kRingOffset + length + (fullRing ? 1 : 0), 0);
    for (int i = 0; i < ring.size(); ++i)
        file[kRingOffset + int((start + i) % length)] = ring[i];
    return file;
}

} // namespace sefamcard
