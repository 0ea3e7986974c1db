#pragma once

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QList>
#include <QtEndian>
#include <QtGlobal>

class Machine;
class Session;

// What one import of WM_DATA.TDF works with.
struct WeinmannImportRun
{
    QFile file;
    qint64 fileSize = 0;
    Machine *machine = nullptr;
    bool ignoreOlder = false;
    qint64 cutoff = 0; // seconds since the epoch
    bool detail = false; // the index names day records and their blocks
    // Blocks of the week records, released after them.
    QByteArray pressure, epap, leak, weekEvents, tables;
    // Sessions of earlier imports that detailed sessions replace.
    QList<Session *> replace;
};

namespace weinmann {

const int kEventSize = 6;

inline quint16 u16(const uchar *p)
{
    return qFromLittleEndian<quint16>(p);
}

inline qint16 s16(const uchar *p)
{
    return qFromLittleEndian<qint16>(p);
}

inline quint32 u32(const uchar *p)
{
    return qFromLittleEndian<quint32>(p);
}

inline const uchar *bytes(const QByteArray &block)
{
    return reinterpret_cast<const uchar *>(block.constData());
}

// Two year bytes printed as "%02i%02i" (20 and 24 make 2024), the month and the day.
QDate recordDate(const uchar *p);

// A device wall-clock time in ms; an hour beyond the day counts on from midnight.
qint64 localMs(const QDate &date, int hour, int minute, int second);

// The bytes from..to of the file, zero-filled where the file holds fewer.
QByteArray readBlock(QFile &file, qint64 from, qint64 to);

} // namespace weinmann
