#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// Builds the files of Yuwell data folders.
namespace yuwellfolder {

// Writes data to path, making its folder.
bool writeFile(const QString &path, const QByteArray &data);

// A ramp's recorded pressures (tenths), one a minute: from start, climbing evenly to end in its
// last minute, as devices record a session that ends with its ramp.
QList<int> rampClimb(int start, int end, int minutes);

// Layout E: a session file of size bytes (98 for a complete one) with local start and end times,
// the 16-byte device text, maximum IPAP and minimum EPAP (big-endian tenths) and PS (tenths).
QByteArray sessionFileE(const QDateTime &start, const QDateTime &end, const QByteArray &serial, int ipapHi = 150,
                        int epapLo = 50, int ps = 40, int size = 98);

struct MinuteE
{
    qint16 ipap = 120;
    qint16 epap = 60;
    bool obstructive = false;
    bool clearAirway = false;
    bool hypopnea = false;
    qint16 leak = 250;
    qint16 tidal = 500;
    quint8 minuteVent = 7;
    quint8 ie = 2;
    quint8 respRate = 14;
    quint8 spo2 = 95;
    quint8 pulse = 60;
};
// A minute file: the promised count (the records' number when negative) and the records.
QByteArray minuteFileE(const QList<MinuteE> &records, int promised = -1);
// A layout E machine folder: its run log and a session folder an hour long for each start.
bool writeMachineE(const QString &machine, const QByteArray &serial, const QList<QDateTime> &starts,
                   const QList<MinuteE> &minutes);

// Layout F: a data file's 51-byte header and records.
struct MinuteF
{
    quint8 pressure = 80;
    quint8 obstructive = 0; // the minute's events
    quint8 hypopnea = 0;
    quint8 clearAirway = 0;
    quint8 leak = 0;
};
struct DataFileF
{
    QDateTime start;
    QDateTime end;
    QByteArray serial = "YH00000000000001";
    quint8 mode = 0;
    quint8 rampMinutes = 0; // byte 13
    quint8 pressure = 85;   // byte 14: the ramp's start in layout A, the CPAP pressure as layout F reads it
    quint8 minPressure = 40;
    quint8 maxPressure = 150;
    quint8 sessionLeak = 30;
    quint8 terminator = 0xF9;
    QList<MinuteF> records;
    int promised = -1; // the record count written; the records' number when negative
    bool closed = false; // one 0xFA after the last record, as layout A devices write
};
QByteArray dataFileF(const DataFileF &file);

// Layout C: a 60-byte header (full years) and 40-byte minute records.
struct MinuteC
{
    quint8 mode = 0;
    quint16 ipap = 140;
    quint16 epap = 60;
    quint8 pressure = 90;
    quint8 rampStart = 85;  // byte 13
    quint8 rampMinutes = 0; // byte 18
    qint16 tidal = 450;
    quint8 leak = 0;
    quint8 respRate = 15;
    quint8 obstructive = 0; // the minute's events
    quint8 hypopnea = 0;
    quint8 clearAirway = 0;
};
QByteArray sessionFileC(const QDateTime &start, const QDateTime &end, const QByteArray &serial,
                        const QList<MinuteC> &records, int promised = -1);

// Layout B: the 65536-byte "YHSD-NEW.BYS" with its index entries and minute-record blocks.
struct EntryB
{
    QDateTime start;
    QDateTime end;
    quint8 mode = 0;
    quint8 rampMinutes = 0;
    quint8 rampStart = 85;
    quint8 setPressure = 100; // the CPAP pressure
    quint8 maxPressure = 150;
    quint8 minPressure = 40;
    quint8 setting1 = 0;
    quint8 byte19 = 0;
    quint8 apneas = 0;        // obstructive, as the device counted them
    quint8 hypopneas = 0;     // as the device counted them
    quint8 sessionPressure = 0; // older layout
    quint8 sessionLeak = 0;   // older layout
    quint16 blockOffset = 0;  // from the record area
    quint16 minutes = 0;
};
// An entry of minutes from start, its block at blockOffset, with the events the device counted.
EntryB entryB(const QDateTime &start, int minutes, quint16 blockOffset, quint8 apneas = 0, quint8 hypopneas = 0);
// One minute of a block: 7 bytes, its leak last.
struct MinuteB
{
    quint8 pressure = 80;
    quint8 spo2 = 95;
    quint8 obstructive = 0; // the minute's events
    quint8 hypopnea = 0;
    quint8 pulse = 60;
    quint8 clearAirway = 0;
    quint8 leak = 0;
};
// A block as devices write it: the marker 0xF9, the minutes' records, then 0xFA (left out when
// closed is false).
QByteArray blockB(const QList<MinuteB> &minutes, bool closed = true);
// The file: device text, the big-endian entry count at 30 (the entries' number when negative),
// entries, and blocks written at the record area + their offset. The blocks form a ring from
// 0x7600 up to the trailer 42 42 42 42 FF at 0xFFFB; a block reaching the trailer goes on at
// 0x7600 with its next byte.
QByteArray fileB(const QByteArray &text, const QList<EntryB> &entries, const QList<QPair<int, QByteArray>> &blocks = {},
                 int count = -1);
const int kRingStartB = 0x7600;
const int kRingEndB = 0xFFFB; // the trailer's first byte

// Layout D: a session folder's 77-byte summary, its minute file of 18-byte records (each closed
// by 0xFE) and its flow file of 1200-byte records (600 flow bytes per minute, 70 meaning no
// flow), or 1201-byte ones closed by 0xFE as real devices write them. The summary's settings,
// pressures in tenths:
struct SettingsD
{
    quint8 rampStart = 40;   // byte 57
    quint8 setPressure = 100; // byte 58, CPAP
    quint8 maxPressure = 150; // byte 59, APAP
    quint8 minPressure = 50;  // byte 60, APAP
    quint8 rampMinutes = 7;   // byte 76
};
QByteArray summaryD(const QDateTime &start, const QDateTime &end, const QByteArray &serial, quint8 mode = 0,
                    const SettingsD &settings = {});
struct MinuteD
{
    quint8 pressure = 80;
    quint8 obstructive = 0; // the minute's events
    quint8 clearAirway = 0;
    quint8 hypopnea = 0;
    quint8 leak = 0;
    quint8 spo2 = 95;
    quint8 pulse = 60;
};
// The promised count is the records' number when negative.
QByteArray minuteFileD(const QList<MinuteD> &records, int promised = -1);
// Each minute's flow bytes, padded to 600 with 70.
QByteArray flowFileD(const QList<QByteArray> &minutes, int promised = -1, int recordSize = 1200);

// A recording as the device's clock reads it: its start (the fields as they are, whatever the
// QDateTime's zone) and its minutes.
struct Recording
{
    QDateTime start;
    int minutes = 0;
};
// A card of one device in a layout ('A' to 'F') holding the recordings, each with a record a
// minute and events now and then: the pressures differ from minute to minute and from recording to
// recording, and recording changed's differ from what they were otherwise after its first ten
// minutes (as a damaged copy does, not another recording). Layout B lists them in
// its index in the order given, their blocks in the ring in the order of their starts.
bool writeRecordings(const QString &root, char layout, const QByteArray &serial, const QList<Recording> &recordings,
                     int changed = -1);

} // namespace yuwellfolder
