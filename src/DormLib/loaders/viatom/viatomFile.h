#pragma once

#include "DormLib/common/machineType.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QtGlobal>

class DeviceClock;
class QFile;

// The unexpected-data messages of the current Viatom import: filled by the readers' and the
// loader's value checks, emptied by the loader before each import. GUI thread only.
extern QSet<QString> viatomUnexpectedMessages;

// Byte i of data, 0 past its end: the readers' records run to the count the file declares.
inline quint8 viatomByte(const QByteArray &data, qint64 i)
{
    return i < data.size() ? quint8(data.at(i)) : 0;
}

// The text of a value check: "operation:check: expression = actual != expected". Numbers are
// written in decimal (a double as QString::arg writes it), texts as they are.
QString viatomCheckMessage(const QString &operation, int check, const QString &expression, const QVariant &actual,
                           const QVariant &expected);

// Reports a well-formed but unexpected value: logs the check's message after the session id and
// adds it to viatomUnexpectedMessages.
void viatomCheckValue(SessionID sessionId, const QString &operation, int check, const QString &expression,
                      const QVariant &actual, const QVariant &expected);

// The reader of Viatom oximeter files with a 40-byte header (file formats 3, 5 and 6). It reads
// the open file it is given and never opens, closes or owns it.
class ViatomFile
{
public:
    // One sample as the formats with 5-byte records store it; shorter records are widened to it.
    struct Record
    {
        quint8 spo2 = 0;
        quint8 hr = 0;
        quint8 oximetry_invalid = 0;
        quint8 motion = 0;
        quint8 vibration = 0;

        bool operator==(const Record &other) const
        {
            return spo2 == other.spo2 && hr == other.hr && oximetry_invalid == other.oximetry_invalid
                && motion == other.motion && vibration == other.vibration;
        }
    };

    // The device's own figures for the recording.
    struct Summary
    {
        qint32 o2_score = 0; // tenths
        qint32 drops_3 = 0;
        qint32 drops_4 = 0;
        qint32 time_below_90 = 0; // seconds
        qint32 asleep_time = 0;   // seconds
        quint32 steps = 0;

        bool isSet() const { return o2_score || drops_3 || drops_4 || time_below_90 || asleep_time || steps; }
    };

    explicit ViatomFile(QFile &file);
    virtual ~ViatomFile();
    ViatomFile(const ViatomFile &) = delete;
    ViatomFile &operator=(const ViatomFile &) = delete;

    // Reads and checks the header from the file's start; false (logged) when the file cannot be used.
    virtual bool ParseHeader();
    // The records after the header; at least one. Only after a successful ParseHeader.
    virtual QList<Record> ReadData();

    // The start time that the file name gives ("yyyyMMddHHmmss"), invalid when none: the device's
    // clock, its fields read as UTC (deviceClockMs).
    static QDateTime FilenameTimestamp(const QString &path);

    // Device times are read on clock from the next ParseHeader on (the run's, which knows its
    // recordings); without one, as localClockMs reads them in the run's zone.
    void setClock(const DeviceClock *clock) { m_clock = clock; }
    // A look at the recording's span alone (a run's look before it reads): nothing is reported.
    void setQuiet() { m_quiet = true; }

    SessionID sessionid() const { return m_sessionid; }
    qint64 timestamp() const { return m_timestamp; }
    // The start on the device's clock (deviceClockMs).
    qint64 deviceStart() const { return m_deviceStart; }
    // Why ParseHeader refused the file; empty when it did not.
    const QString &failure() const { return m_failure; }
    // Why the file cannot be read whole when ParseHeader took it: cut short, ending inside a
    // record, a header that does not fit its records, or a record no device writes (known once
    // ReadData ran). What it holds is read, but it is not the recording as it was. Empty when whole.
    const QString &damage() const { return m_damage; }
    int duration() const { return m_duration; }
    const Summary &summary() const { return m_summary; }
    int sig() const { return m_sig; }
    int resolution() const { return m_resolution; }
    int recordCount() const { return m_record_count; }

protected:
    // Logs "path: text" at debug level; text becomes the failure.
    void note(const QString &text);
    // Sets the start time and the session id from the device's clock (its fields as UTC), placed
    // on the time line by the clock.
    void setStart(const QDateTime &deviceClock);
    void checkValue(const QString &operation, int check, const QString &expression, const QVariant &actual,
                    const QVariant &expected) const;
    // A warning about the file, unless quiet.
    void warn(const QString &text) const;
    // A check that only a damaged file fails: what says so (part) and the check's message become
    // the damage, unless the file has one already. Never unexpected data.
    void checkDamage(const QString &part, const QString &operation, int check, const QString &expression,
                     const QVariant &actual, const QVariant &expected);

    QFile &m_file;
    const DeviceClock *m_clock = nullptr;
    bool m_quiet = false;
    qint32 m_sig = 0;
    qint64 m_deviceStart = 0;
    qint64 m_timestamp = 0;
    SessionID m_sessionid = 0;
    qint32 m_duration = 0;
    qint32 m_record_count = 0;
    qint32 m_resolution = 0;
    Summary m_summary;
    QString m_failure;
    QString m_damage;
};
