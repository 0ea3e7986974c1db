#include "support/vrem/vremFolder.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

namespace vremfolder {

namespace {

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

QByteArray shortPacket(char type, qint64 seconds, int value)
{
    QByteArray packet(9, '\0');
    packet[0] = 0x7B;
    packet[1] = type;
    qToLittleEndian<quint32>(quint32(seconds), packet.data() + 2);
    packet[6] = char(value);
    return packet;
}

QByteArray flowPacket(const QVector<qint8> &samples)
{
    QByteArray packet(29, '\0');
    packet[0] = 0x7B;
    packet[1] = 'F';
    for (int i = 0; i < samples.size() && i < 25; ++i)
        packet[2 + i] = char(samples[i]);
    return packet;
}

QByteArray escaped(const QByteArray &packet)
{
    QByteArray out = packet.left(2);
    for (int i = 2; i < packet.size(); ++i) {
        out.append(packet.at(i));
        if (packet.at(i) == 0x7B)
            out.append(char(0x7B));
    }
    return out;
}

QString programLine(qint64 startMs, qint64 endMs, const QString &maxPressure, const QString &minPressure,
                    const QString &rampPressure, const QString &rampTime, int flexLevel, int mode)
{
    return QStringLiteral("1,%1,%2,%3,%4,%5,%6,0,%7,0,0,0,%8")
        .arg(startMs)
        .arg(endMs)
        .arg(maxPressure, minPressure, rampPressure, rampTime)
        .arg(flexLevel)
        .arg(mode);
}

QByteArray night(qint64 startSeconds, int seconds, int pressureTenths, bool terminated, int flowFrom)
{
    QByteArray data = shortPacket('O', startSeconds);
    data += shortPacket('P', startSeconds, pressureTenths);
    for (int s = 0; s < seconds; ++s) {
        data += escaped(flowPacket(QVector<qint8>(25, qint8((flowFrom + s) % 128))));
        if (s == 10)
            data += shortPacket('E', startSeconds + s, 0x01);
    }
    if (terminated)
        data += shortPacket('A', startSeconds + seconds);
    return data;
}

bool write(const QString &path, const Folder &folder)
{
    if (!QDir().mkpath(path))
        return false;
    if (!writeFile(path + QStringLiteral("/PI.txt"), folder.program.join(QLatin1Char('\n')).toUtf8() + '\n'))
        return false;
    if (!writeFile(path + QStringLiteral("/DI.txt"), folder.device.toUtf8() + "\nfirmware 1.0\n"))
        return false;
    for (auto od = folder.data.begin(); od != folder.data.end(); ++od) {
        const QString odPath = path + QLatin1Char('/') + od.key();
        if (!QDir().mkpath(odPath))
            return false;
        for (auto file = od.value().begin(); file != od.value().end(); ++file) {
            if (!writeFile(odPath + QLatin1Char('/') + file.key(), file.value()))
                return false;
        }
    }
    return true;
}

} // namespace vremfolder
