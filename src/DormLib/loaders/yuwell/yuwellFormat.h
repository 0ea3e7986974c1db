#pragma once

#include "DormLib/common/localClock.h"
#include "DormLib/common/machineType.h"
#include "DormLib/import/importedFiles.h"
#include "DormLib/import/spo2Readings.h"
#include "DormLib/schema/channel.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class EventList;
class Machine;
class Session;
class YuwellLoader;

// One Yuwell data layout. The loader makes one object per layout for each request; the object
// recognises its folder (detect) and imports it (import), one machine per serial number.
class YuwellFormat
{
public:
    YuwellFormat(YuwellLoader *loader, const QString &path);
    virtual ~YuwellFormat();
    YuwellFormat(const YuwellFormat &) = delete;
    YuwellFormat &operator=(const YuwellFormat &) = delete;

    // The device serial numbers found under the path.
    virtual QStringList findSerials() = 0;
    // findSerials, looked for once: what detect found is what import reads.
    const QStringList &serials();
    virtual bool detect() = 0;
    // The sum over the devices of the sessions stored; -1 when storing failed.
    int import();
    // The folders findSerials took as a device's, absolute: another layout must not read them.
    const QStringList &claimedFolders() const { return m_claimed; }
    // The sessions the last import met, stored now or held already; 0 when nothing was usable.
    int sessionsFound() const { return m_found; }

    // What a session was read from, so that a later import can tell whether it changed and a
    // run at another offset finds it: plain files of the device's folder, and for a file that
    // holds many sessions the session's bytes in it, named by the file and the entry's place.
    struct Sources
    {
        QStringList files; // absolute paths
        QList<QPair<QString, QByteArray>> parts;
    };

    // A session's times as read: the start placed on the device's clock (DeviceClock), the end as
    // far after it as the device counted, so that a length is the device's on any night.
    struct Span
    {
        qint64 deviceStart = -1; // the device's clock, its fields read as UTC
        qint64 start = -1;       // ms since the epoch
        qint64 end = -1;
        bool isValid() const { return start >= 0 && end >= 0; }
        SessionID id() const { return SessionID(quint32(start / 1000)); }
        // The night on the device's clock: the date of the noon that began it, whatever the zone.
        QDate night() const;
    };
    // The span of a session from its start and end on the device's clock (deviceTime); invalid
    // when either is -1.
    static Span sessionSpan(qint64 deviceStart, qint64 deviceEnd, const DeviceClock &clock);
    // The device's clock as its fields read (deviceClockMs); -1 when they form no date and time.
    static qint64 deviceTime(int year, int month, int day, int hour, int minute, int second);
    // The six bytes at offset at (year - 2000, month, day, hour, minute, second) as deviceTime.
    static qint64 deviceTime(const QByteArray &data, int at);
    // P itself, then its immediate subfolders in name order.
    static QStringList candidateFolders(const QString &path);
    // The 16-byte device text: UTF-8 in full, zero bytes kept.
    static QString deviceText(const QByteArray &header, int offset);
    // The first plain file of folder matching the patterns, names compared without case; empty when none.
    static QString firstFile(const QString &folder, const QStringList &patterns);
    // The device text as a machine's serial: the zero padding dropped and every character but
    // [A-Za-z0-9_-] made '_', since the serial names the machine's folders.
    static QString serialOf(const QString &text);
    // An SpO2 byte that is a reading: 0 and values above 100 (127 when no oximeter is attached)
    // are gaps.
    static bool isSpO2(int byte) { return SpO2Readings::isSaturation(byte); }
    // A pulse byte that is a reading: 0, and the marks from 249 up, are gaps.
    static bool isPulse(int byte) { return SpO2Readings::isPulse(byte) && byte <= 248; }
    // The subfolders of folder (no links), by name, as absolute paths.
    static QStringList subfolders(const QString &folder);
    // Up to size bytes from the start of the file; empty when it cannot be opened.
    static QByteArray readHead(const QString &path, int size);

protected:
    // Imports every serial with importSerial; the counts summed, -1 when storing failed.
    int importSerials(const QStringList &serials);
    // The sessions stored for one device; 0 when its folder is gone, kStoreFailed when storing failed.
    virtual int importSerial(Machine *machine, const QString &serial) = 0;
    static const int kStoreFailed = -2;
    // The folder to copy into the device's backup once its import met a session.
    void backup(const QString &folder);
    // Notes that folder holds a device of this layout.
    void claim(const QString &folder);
    // Source names are taken relative to folder: set before a device's sessions are read.
    void readFrom(const QString &folder) { m_root = folder; }
    // Whether machine holds the session read from these sources and keeps it: then it is counted
    // as met. The stored session is the one its sources were noted for, whatever its id (a run at
    // another offset gave it another); one stored by an earlier build, which noted nights, is the
    // one of the span's id. A stored session whose sources changed since (one added, or one whose
    // bytes differ; one gone changes nothing) is read again: false, and finishSession hands the
    // new reading to the store as one of the stored session (which decides whether it takes its
    // place) unless that reading met damage.
    bool held(Machine *machine, const Span &span, const Sources &sources);
    // For a file of many sessions, before they are read: the parts of it that are there now. An
    // entry whose bytes lie at another place than they were noted at is no other entry's change.
    void partsInFile(const QList<QPair<QString, QByteArray>> &parts);
    // Warns that a file, or an entry of one, could not be read whole, and notes it as passed
    // over: the run then ends failed, keeping what it read. The session being read cannot replace
    // a stored one. ofSession: the file is that session's, and the note names its night.
    void damaged(const QString &warning, const QString &file, const QString &reason, bool ofSession = false);
    // The session being read lacks what its source held before, without damage to name: it
    // does not replace a stored one.
    void incomplete() { m_damage = true; }
    // One warning for a file whose SpO2 bytes were dropped as above 100 %.
    static void warnNoOximetry(const char *where, int dropped, const QString &file);
    // The progress of a device's import begins.
    void announce();
    // Runs read on each file in turn under the progress dialog, then stores the device's sessions:
    // how many were stored, or kStoreFailed. A first pass of read lists the device's recordings
    // for its clock: there spanOf gives no span, and nothing is damaged.
    int readAll(const QStringList &files, const QString &message, const char *layout,
                const std::function<void(const QString &)> &read);
    // The session's flags and summaries set; queued for storing, as a reading of the stored one
    // when its sources changed, and its sources kept. counted: the events of a session whose
    // records are gone, as the device counted them, kept as its counts without event times.
    void finishSession(Session *session, const Sources &sources, const QHash<ChannelID, int> &counted = {});
    // The 51-byte header of a CPAP or APAP data file (times, mode and pressures): a new session
    // of machine with its settings, or null when the times are invalid (logged, *exists false) or
    // the machine already holds it (*exists true). Warns about a missing terminator. With
    // rampInHeader, bytes 13 and 14 are the ramp's minutes and starting pressure and the header
    // holds no CPAP pressure (the reader sets it with setSettledPressure); else byte 14 is it.
    Session *sessionFromHeader(Machine *machine, const QByteArray &header, const QString &file, const char *where,
                               bool *exists, const Sources &sources, bool rampInHeader);
    // The span of a session of the device being read (sessionSpan on its clock); while its
    // recordings are listed, none.
    Span spanOf(qint64 deviceStart, qint64 deviceEnd);
    // A new session of machine over span.
    static Session *newSession(Machine *machine, const Span &span);
    // For layouts where no byte holds the set CPAP pressure: the pressure the session settles at
    // once its ramp is over, the most frequent of the minutes' pressures (tenths) from minute
    // rampMinutes on (0 is no reading), the higher on a tie. When no minute after the ramp has
    // one, the ramp's last minute rounded to the device's step of 0.5; none when the session
    // ended before that minute.
    static void setSettledPressure(Session *session, const QList<int> &pressures, int rampMinutes);
    // A minute record's event byte counts the minute's events (the devices' own totals add the
    // bytes): that many events of value 0, spread evenly over the minute from its start.
    static void addMinuteEvents(EventList *list, qint64 minuteStart, int count);
    // Files the ramp's length in minutes and, when there is a ramp, its starting pressure (tenths).
    // Minutes past an hour are no length (an automatic ramp): only the start is filed.
    static void setRamp(Session *session, int minutes, int startPressure);

    YuwellLoader *loader;
    QString path;
    QMap<SessionID, Session *> sessions; // built for the device being imported; not owned

private:
    // A session's read sources as they are noted.
    QList<FileFingerprint> fingerprints(const Sources &sources) const;
    static QList<FileFingerprint> partsOf(const Sources &sources);
    // The unit the sources were noted under whose session machine holds (see held); empty when none.
    QString unitOf(Machine *machine, const Span &span, const Sources &sources, const QList<FileFingerprint> &parts) const;
    // How the sources differ from what was noted of them under unit (or, for a session an earlier
    // build stored, under its night), for a log line; empty when they do not, or when nothing of
    // them was noted.
    QString changeOf(const QString &unit, const Sources &sources, const QList<FileFingerprint> &parts) const;
    QString changeOfNight(SessionID id, const Sources &sources, const QList<FileFingerprint> &parts) const;
    // What both compare with: the row noted of a file's name, or of a part read; null when none.
    using NotedFile = std::function<const FileFingerprint *(const QString &name)>;
    using NotedPart = std::function<const FileFingerprint *(const FileFingerprint &read)>;
    QString changeOf(const Sources &sources, const QList<FileFingerprint> &parts, const NotedFile &file,
                     const NotedPart &part) const;
    QString sourceName(const QString &file) const;
    // Notes the sources of the sessions the device's import stored; false when it could not.
    bool storeSources(Machine *machine);

    QStringList m_claimed;
    QStringList m_serials;
    bool m_listed = false;
    QString m_backupFolder;
    int m_found = 0;
    QString m_root;
    Machine *m_machine = nullptr; // the device being imported
    ImportedSources m_units;      // its sessions' sources, each under the session's unit
    ImportedFiles m_nights;       // those earlier builds noted night by night
    // Units whose noted parts lie in the file being read now, each where it lies.
    QSet<QString> m_unitsInFile;
    struct Replacing
    {
        Session *stored = nullptr;
        QString unit; // its sources' unit; empty when an earlier build noted them by night
    };
    QMap<SessionID, Replacing> m_replacing; // stored sessions being read again, by the new reading's id
    struct Read
    {
        SessionID id = 0;
        QList<FileFingerprint> sources;
        QString replaces; // the unit of the stored session it may replace, when another
        QStringList files; // absolute paths of what it was read from
        bool again = false; // a reading of a stored session
    };
    QList<Read> m_read; // the sessions read, whose sources are noted once they are stored
    QDate m_night;      // the night of the session being read
    // Files the backup keeps as they are: sources of stored sessions that did not change, and
    // damaged files.
    QSet<QString> m_notCopied;
    bool m_damage = false;                         // the session being read met damage
    DeviceClock m_clock;    // the device's, its recordings known
    bool m_listing = false; // read only lists the recordings
};
