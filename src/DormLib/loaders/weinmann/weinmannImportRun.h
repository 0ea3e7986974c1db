#pragma once

#include "DormLib/import/importedFiles.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QList>
#include <QtEndian>
#include <QtGlobal>

class ImportContext;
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
    // Sessions of earlier imports that detailed sessions, or sessions read again, replace.
    QList<Session *> replace;
    // What the machine's sessions were read from, and the parts of the file this run's sessions
    // were built from; stored with the sessions at the finish.
    ImportedSources sources;
    QHash<SessionID, FileFingerprint> parts;
    // Part of the file could not be read: it is read through again at the next import.
    bool damaged = false;

    // Names the damage in a warning and notes the file in context.
    void noteDamage(ImportContext *context, const QString &log, const QString &what, const QString &reason);
    // Whether a held session was read from a part other than this one (not when its source is
    // unknown: stored before sources were kept).
    bool partChanged(SessionID id, const FileFingerprint &part) const;
    // The held session of id and the pieces cut off it go at the finish, for one built again.
    void replaceHeld(SessionID id);
};

namespace weinmann {

const int kEventSize = 6;

// The file every session's part lies in.
const QString kDataFile = QStringLiteral("WM_DATA.TDF");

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

// A device date at a time of day; invalid when either is (Qt would take midnight for a time that
// is not one, and a damaged hour would make another session).
QDateTime startAt(const QDate &date, int hour, int minute, int second);

// A device wall-clock time in ms; an hour beyond the day counts on from midnight.
qint64 localMs(const QDate &date, int hour, int minute, int second);

// The bytes from..to of the file, zero-filled where the file holds fewer.
QByteArray readBlock(QFile &file, qint64 from, qint64 to);

} // namespace weinmann
