#pragma once

#include "DormLib/import/importedFiles.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QList>
#include <QSet>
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
    QByteArray weekRecords, pressure, epap, leak, weekEvents, tables;
    // What the machine's sessions were read from, and the parts of the file this run's sessions
    // were built from (their bytes, then the start that names them); stored with the sessions at
    // the finish.
    ImportedSources sources;
    QHash<SessionID, QList<FileFingerprint>> parts;
    // The sessions read again for a held one whose part changed, by their id, with the id that one
    // is held under (another where a run in another zone stored it): the store tells which stays.
    QHash<SessionID, SessionID> toStore;
    // Of those, the detailed ones read for a week session held of the same start: a summary of them.
    QSet<SessionID> summaries;
    // Part of the file could not be read: it is read through again at the next import.
    bool damaged = false;

    // Names the damage in a warning and notes the file in context.
    void noteDamage(ImportContext *context, const QString &log, const QString &what, const QString &reason);
    // The held session of id, which starts at deviceStart on the device's clock; else the one
    // whose sources name that start: a run at another UTC offset gave it another id.
    Session *held(SessionID id, qint64 deviceStart) const;
    // Whether a held session was read from a part other than this one (not when its source is
    // unknown: stored before sources were kept).
    bool partChanged(SessionID id, const FileFingerprint &part) const;
    // Whether held is the recording that starts at deviceStart (at, on this run's clock): its
    // notes name that start, or without them it starts there.
    bool sameStart(const Session *held, qint64 deviceStart, qint64 at) const;
};

namespace weinmann {

const int kEventSize = 6;
const int kWeekRecordSize = 132;
const int kWeekTableSize = 180;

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

// A device date at a time of day on the device's clock (deviceClockMs); -1 when either is invalid
// (Qt would take midnight for a time that is not one, and a damaged hour would make another
// session).
qint64 startAt(const QDate &date, int hour, int minute, int second);

// A device time on the device's clock in ms; an hour beyond the day counts on from midnight.
qint64 deviceMs(const QDate &date, int hour, int minute, int second);

// The part of the file that names a session in any zone: its start on the device's clock.
FileFingerprint startPart(qint64 deviceStart);

// Where a week record's data begins in the run's blocks: the records before it hold what lies ahead.
struct WeekCursor
{
    int streamPos[3] = {0, 0, 0};
    qint64 eventPos = 0;
    qint64 tablePos = 0;

    // Whether the record's counts lie within the blocks from here.
    bool fits(const WeinmannImportRun &run, const uchar *record) const;
    // On past the record's data.
    void pass(const uchar *record);
};

// A session of a week record's table: its start on the device's clock (-1 when it has no valid
// one), its length in seconds and minutes, and the date its times of day lie on.
struct WeekEntry
{
    const uchar *entry = nullptr;
    QDate workingDate;
    bool nextDay = false;
    qint64 deviceStart = -1;
    int seconds = 0;
    int minutes = 0;
};

// The sessions of a week record whose minutes its streams hold, in table order.
QList<WeekEntry> weekEntries(const uchar *record, const uchar *table);

// The bytes from..to of the file, zero-filled where the file holds fewer.
QByteArray readBlock(QFile &file, qint64 from, qint64 to);

} // namespace weinmann
