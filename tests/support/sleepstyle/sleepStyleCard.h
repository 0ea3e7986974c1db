#pragma once

#include "support/edfWriter.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QVector>
#include <QtGlobal>

// Writes a Fisher & Paykel SleepStyle card from a short description: FPHCARE/ICON/<serial>/ with
// summary files (a 512-byte header, 40-byte session records), detail files (header, a 2048-byte
// index of 9-byte entries, 21-byte records of three 7-byte blocks) and REALTIME/HRD*.EDF
// recordings. Times are UTC; a session's id is its start in seconds.
//
//     sleepstylecard::Card card;
//     card.summaries["SUM0001.FPH"] << sleepstylecard::cpapSession(start, 80, 100);
//     QVERIFY(sleepstylecard::write(dir.path(), card));
namespace sleepstylecard {

// The packed device time whose session id (start less 54 s) is id.
quint32 packedStart(qint64 id);
// Packs a UTC wall-clock time as the device writes it.
quint32 pack(const QDateTime &utc);

// One 40-byte summary record; raw carries any byte not named here.
struct SessionRecord
{
    quint32 start = 0;       // packed (0xFFFFFFFF ends the records)
    int duration = 10;       // units of 6 minutes
    int pressureA = 100, pressureB = 100, setPressure = 100, minPressure = 40, maxPressure = 150;
    int ramp = 1, sensAwake = 20, humidity = 3, eprLevel = 2;
    int flags = 0x04;        // bit 2: SensAwake on
};

// A CPAP session (both pressure bytes equal the set pressure) starting at id.
SessionRecord cpapSession(qint64 id, int durationUnits, int setPressure);
// An APAP session with its minimum and maximum pressure.
SessionRecord apapSession(qint64 id, int durationUnits, int minPressure, int maxPressure);
QByteArray summaryRecord(const SessionRecord &r);

// The 512-byte header: CR-ended lines, the fifth the device name, the sixth the model number;
// blanks up to byte 511, which is terminator.
QByteArray header(const QByteArray &name = "SLEEPSTYLE", const QByteArray &modelNumber = "SPSCAA",
                  char terminator = ';');
QByteArray summaryFile(const QList<SessionRecord> &records, const QByteArray &head = header());

// One 7-byte detail block: pressure (0.1 cmH2O) and the flag bytes 2 to 6.
struct Block
{
    int pressure = 80;
    quint8 obstructive = 0, clearAirway = 0, hypopnea4 = 0, hypopnea5 = 0, flowLimit = 0;
};
struct DetailEntry
{
    quint32 start = 0;       // packed
    int firstRecord = 0;
    int recordCount = 0;
    int logged = 0;
};
// The index (end marker after the entries unless full) and the data area of 3-block records.
QByteArray detailFile(const QList<DetailEntry> &entries, const QList<Block> &blocks,
                      const QByteArray &head = header());

// A realtime recording of records of recordSeconds from a UTC start: "Flow", "Pressure" and
// "Leak" signals (each given per record count; empty ones are left out), gains 0.02.
edfwriter::File recording(const QDateTime &utcStart, int records, double recordSeconds,
                          const QVector<qint16> &flow, int flowPerRecord, const QVector<qint16> &pressure,
                          const QVector<qint16> &leak, int pressurePerRecord, const QByteArray &serial = "SS1234");

struct Card
{
    QString serial = QStringLiteral("SS1234");
    QMap<QString, QByteArray> files;                 // machine folder files by name
    QMap<QString, edfwriter::File> realtime;         // REALTIME files by name
};

// The machine folder of a card written at root.
QString machineFolder(const QString &root, const Card &card);
// Writes the card into root (created when missing); false when a file could not be written.
bool write(const QString &root, const Card &card);

// A card of one session a night from firstNight 22:00 UTC for nights nights, each minutes long,
// with its detail records and a recording (25 Hz flow, 1 Hz pressure and leak) of its first
// recordingMinutes (none for 0).
Card nightlyCard(const QDate &firstNight, int nights, int minutes, int recordingMinutes);

// A night of a nightly card: its length, the minutes of its recording (none for 0), and what its
// detail pressures and flow samples are raised by.
struct Night
{
    int minutes = 60;
    int recordingMinutes = 2;
    int raised = 0;
};
// The same with a session of each of nights, from firstNight on.
Card nightlyCard(const QDate &firstNight, const QList<Night> &nights);

} // namespace sleepstylecard
