#include "support/rawZip.h"

#include <QFile>
#include <QtEndian>

#include <zlib.h>

namespace {

void put16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

} // namespace

namespace rawzip {

bool write(const QString &path, const QList<Entry> &entries)
{
    QByteArray body;
    QByteArray directory;
    for (const Entry &entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        const quint32 crc = quint32(crc32(0L, reinterpret_cast<const Bytef *>(entry.data.constData()),
                                          uInt(entry.data.size())));
        const quint32 offset = quint32(body.size());
        put32(body, 0x04034b50);
        put16(body, 20);
        put16(body, 0);
        put16(body, 0); // stored
        put16(body, 0);
        put16(body, 0x21);
        put32(body, crc);
        put32(body, quint32(entry.data.size()));
        put32(body, quint32(entry.data.size()));
        put16(body, quint16(name.size()));
        put16(body, 0);
        body += name;
        body += entry.data;

        put32(directory, 0x02014b50);
        put16(directory, (3 << 8) | 20); // made on Unix
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc);
        put32(directory, quint32(entry.data.size()));
        put32(directory, quint32(entry.data.size()));
        put16(directory, quint16(name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, (entry.link ? 0120777u : 0100644u) << 16);
        put32(directory, offset);
        directory += name;
    }
    QByteArray end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, quint16(entries.size()));
    put16(end, quint16(entries.size()));
    put32(end, quint32(directory.size()));
    put32(end, quint32(body.size()));
    put16(end, 0);

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray all = body + directory + end;
    return file.write(all) == all.size();
}

} // namespace rawzip
