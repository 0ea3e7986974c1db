#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

// Writes Fisher & Paykel Icon cards: FPHCARE/ICON/<serial>/ with summary (SUM), detail (DET)
// and flow (FLW) files, each behind the 512-byte header with its kind's checksum.
namespace fpiconcard {

enum class Kind { Summary, Detail, Flow };

// A UTC device wall-clock time as the packed 32-bit word.
quint32 packTime(const QDateTime &utc);
// The session id of a device time: seconds since the epoch less the device's 54 s.
qint64 sessionId(const QDateTime &utc);

// The header: lines ended by carriage returns (by default "FPH", the kind, "0001",
// "SRN=" + serial, "ICON", "Auto"), zero-filled, the kind's checksum in byte 511.
QByteArray header(Kind kind, const QString &serial, const QStringList &lines = {});

struct SummaryRecord
{
    QDateTime start; // UTC device time
    quint32 rawStart = 0; // written instead of start when not 0
    int duration = 10; // units of 6 minutes
    int pressureA = 100, pressureB = 100; // tenths
    int obstructive = 0, hypopnea = 0, flowLimit = 0;
    int minPressure = 40, maxPressure = 200; // tenths
    int humidifier = 3;
};

// One 2-minute detail record: pressure (tenths), total leak and the three flag bytes.
struct DetailRecord
{
    int pressure = 100, leak = 20;
    int obstructive = 0, hypopnea = 0, flowLimit = 0;
};

struct DetailEntry
{
    QDateTime start;
    QList<DetailRecord> records; // three to a block, the last block padded
    int firstBlock = -1; // after the previous entry's blocks when negative
    int blockCount = -1; // the records' blocks when negative
};

// One second of flow: 50 samples (the first repeated when fewer are given), mask pressure and
// flow offset; separators 0xFFFF words follow it.
struct FlowRecord
{
    QVector<qint16> samples{0};
    qint16 maskPressure = 1000;
    qint8 offset = 0;
    int separators = 1;
};

struct FlowFile
{
    QDateTime start;
    quint32 rawStart = 0; // written instead of start when not 0
    QList<FlowRecord> records;
    bool endMarker = true;
};

struct Device
{
    QString serial = QStringLiteral("150722123456");
    QStringList headerLines; // default lines when empty
    QList<SummaryRecord> sessions;
    QList<DetailEntry> details;
    QList<FlowFile> flows;
};

QByteArray summaryFile(const Device &device);
// At most 292 entries fit the index.
QByteArray detailFile(const Device &device);
QByteArray flowFile(const Device &device, const FlowFile &flow);

// Writes the device's folder below cardRoot/FPHCARE/ICON: SUM0001.FPH, DET0001.FPH when it has
// detail entries, FLW0001.FPH... one per flow file.
bool writeDevice(const QString &cardRoot, const Device &device);
// The device's folder on the card.
QString deviceFolder(const QString &cardRoot, const QString &serial);
bool writeFile(const QString &path, const QByteArray &data);

} // namespace fpiconcard
