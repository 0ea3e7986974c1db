#pragma once

#include "DormLib/database/importedFilesRepository.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QString>

class DeviceClock;
class ImportContext;
class Session;

// One STAT file of a record day: the session tag (the two characters after "STAT") and the
// session's start and end as the device counts them (invalid when the file lacks them).
struct ResventSessionRecord
{
    QString tag;
    QDateTime start;
    QDateTime end;
};

// The entries of a day folder that belong to one session: its STAT file (any entry of that
// name, so that the sessions after it keep their place), its EV file and its W and P families in
// name order. Only plain files with bytes are among events, waveforms and parameters.
struct ResventSessionFiles
{
    QString tag;
    QFileInfo stat;
    QFileInfo events; // none when the card has no readable EV file for it
    QList<QFileInfo> waveforms;
    QList<QFileInfo> parameters;

    // The session's readable files: what it is read from.
    QList<QFileInfo> readable() const;
};

// What reading one session's files leaves besides the session: the files read, for telling at
// the next import whether they changed, and the run's context that damaged files are noted in.
struct ResventReading
{
    ImportContext *context = nullptr;
    QList<FileFingerprint> files;
};

namespace resvent {

// The wall-clock time the card's clock shows at deviceMs, its fields as UTC (deviceClockMs): that
// of UTC+8.
inline qint64 wallClockMs(qint64 deviceMs)
{
    return deviceMs + 28800000LL;
}
// The card's times are placed at the same wall-clock time in the computer's zone. offsetMs is
// zoneOffsetAt the session's start.
inline qint64 deviceToLocalMs(qint64 deviceMs, qint64 offsetMs)
{
    return wallClockMs(deviceMs) - offsetMs;
}
// The offset from UTC, in ms, the run's clock (the computer's zone, the card's recordings known)
// places the wall-clock time at deviceMs with, whatever the offset is on the day of the import.
qint64 zoneOffsetAt(const DeviceClock &clock, qint64 deviceMs);

// Adds the key=value lines of a configuration file (4 bytes of header, then text) to table;
// a missing file adds nothing.
void readConfigFile(const QString &path, QMap<QString, QString> &table);

// The dates of the card's RECORD/yyyyMM/dd folders, ascending.
QList<QDate> listRecordDates(const QString &cardPath);
QString recordDayPath(const QString &cardPath, const QDate &date);
// The STAT files of a day folder in name order.
QList<ResventSessionRecord> listStatFiles(const QString &dayFolder);
ResventSessionRecord readStatFile(const QString &dayFolder, const QString &tag);

// The sessions' files of a day folder, in the name order of their STAT entries. An entry of a
// session's name that is no readable file is named in a warning and noted in context.
QList<ResventSessionFiles> listSessionFiles(const QString &dayFolder, ImportContext *context);
// The record of the session's STAT file, its bytes noted in reading; invalid times when it cannot
// be read.
ResventSessionRecord readStatFile(const ResventSessionFiles &files, ResventReading &reading);

// The session's signals and events from its W, P and EV files; offsetMs as above. Each file
// read is noted in reading; one that cannot be read whole (a family's header that cannot be
// used, data that ends inside a block, an event line that is cut) is named in a warning and
// noted in its context, and what it held is kept.
void readWaveformFiles(const ResventSessionFiles &files, Session *session, const ResventSessionRecord &record,
                       qint64 offsetMs, ResventReading &reading);
void readParameterFiles(const ResventSessionFiles &files, Session *session, const ResventSessionRecord &record,
                        qint64 offsetMs, ResventReading &reading);
void readEventFile(const ResventSessionFiles &files, Session *session, qint64 offsetMs, ResventReading &reading);

} // namespace resvent
