#pragma once

#include "DormLib/import/edfInfo.h"

#include <functional>

class DeviceClock;
struct FileFingerprint;

// Reads the prisma variant of EDF: a plain EDF header, but data records that pack each signal with
// one ("#1" in the signal's reserved field) or two ("#2") bytes per sample; other signals take no
// room. The record count comes from the bytes present, not from the header.
class WMEDFInfo : public EDFInfo
{
public:
    WMEDFInfo() = default;
    ~WMEDFInfo() override;

    bool ParseRecords() override;

    // Bytes per sample of a signal in the data records: 1, 2, or 0 for an unmarked signal.
    static int sampleWidth(const EDFSignalInfo &sig);

    // Open and Parse over a file's bytes, and a valid start: false, with why (for a message),
    // when the file is no signal file or its header has no valid start.
    bool read(const QByteArray &data, QString &why);

    // The start a signal file's header gives, on the device's clock (deviceClockMs); -1 when it
    // gives none.
    static qint64 deviceStartOf(const QByteArray &data);
    // Adds a signal file's recording to clock where it decides where the device's times lie: when
    // it starts near a change forward of the clock's zone, or where the old offset may run on to
    // (DeviceClock::runsOnTo, files added in time order). read gives the file's first n bytes, or
    // all of them for n < 0 (empty when it cannot be read); of another file only its header's
    // first bytes are read. One that cannot be read is left out: its import names it.
    static void addRecordingTo(DeviceClock &clock, const std::function<QByteArray(qint64)> &read);
    // The part a signal file's recording is noted under with a session's sources: which recording
    // the session held under its id is, in any zone. "<name>@<its start on the device's
    // clock>+<its length in s>", or without its length when duration is negative (a file read
    // again whole after a cut is the same recording).
    static FileFingerprint recordingPart(const QByteArray &data, const QString &name, qint64 duration = -1);
    // After Parse: how long the records last, in ms.
    qint64 durationMs() { return qint64(double(DataRecordCount()) * RecordDuration() * 1000.0); }

    // After Parse: the bytes after the last whole record (a file cut inside a record).
    qint64 trailingBytes() const { return m_trailingBytes; }
    // After Parse: why the records could not be read whole (the file ends inside a record, or
    // the header's length is short of its signals' headers), for a message; empty when they could.
    QString damage() const;

private:
    qint64 m_trailingBytes = 0;
};
