#include "support/apex/apexCard.h"

#include <QDir>
#include <QFile>

namespace apexcard {

namespace {

const int kRingOffset = 258;
const int kRingSize = 0x4F00;

void putRing(QByteArray &data, int position, uchar byte)
{
    data[kRingOffset + position % kRingSize] = char(byte);
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

void putTimestamp(QByteArray &data, int offset, const QDateTime &time)
{
    data[offset] = char(time.date().year() - 2000);
    data[offset + 1] = char(time.date().month());
    data[offset + 2] = char(time.date().day());
    data[offset + 3] = char(time.time().hour());
    data[offset + 4] = char(time.time().minute());
}

QByteArray summaryFile(const QList<Summary> &sessions)
{
    QByteArray data(21250, char(0xFF));
    data[0] = 0x01;
    data[1] = 0x00;
    for (int n = 0; n < sessions.size(); ++n) {
        const Summary &s = sessions[n];
        const int at = 2 + 29 * n;
        data.replace(at, 29, QByteArray(29, '\0'));
        putTimestamp(data, at, s.start);
        putTimestamp(data, at + 5, s.end);
        data[at + 16] = char(s.maxRaw);
        data[at + 17] = char(s.minRaw);
        data[at + 19] = char(s.pressureTenths);
        data[at + 20] = char(s.leak);
    }
    return data;
}

QByteArray detailFile(const QList<Detail> &blocks)
{
    QByteArray data(20482, '\0');
    int position = 0;
    for (int k = 0; k < blocks.size() && k < 18; ++k) {
        const Detail &d = blocks[k];
        if (d.ringPosition >= 0)
            position = d.ringPosition;
        const int entry = 82 + 8 * k;
        data[entry] = char(d.live ? 0xFE : 0x00);
        putTimestamp(data, entry + 1, d.start);
        const int pointer = position + 256;
        data[entry + 6] = char(pointer & 0xFF);
        data[entry + 7] = char(pointer >> 8);
        for (int i = 0; i < 3; ++i)
            putRing(data, position++, 0xFE);
        position += 4; // four zero bytes
        for (const Minute &m : d.minutes) {
            putRing(data, position++, uchar(m.pressureTenths));
            putRing(data, position++, uchar(m.gate));
            putRing(data, position++, uchar((m.apneas << 4) | m.hypopneas));
            putRing(data, position++, uchar(m.snores));
        }
        if (d.terminated) {
            for (int i = 0; i < 4; ++i)
                putRing(data, position++, 0xFF);
        }
        position %= kRingSize;
    }
    return data;
}

bool writeCard(const QString &folder, const QList<Summary> &sessions, const QList<Detail> *detail)
{
    if (!QDir().mkpath(folder))
        return false;
    if (!writeFile(folder + QStringLiteral("/00000000.APF"), summaryFile(sessions)))
        return false;
    return !detail || writeFile(folder + QStringLiteral("/00000000.APE"), detailFile(*detail));
}

} // namespace apexcard
