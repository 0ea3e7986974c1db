#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

// Builds the files of a Sefam / Sanrai card: per session folder DATA_n its channel list
// (.INI), 8-bit record files (.FLW, .PRE, .LK) and event log (.LOG); and the session archive
// (<root>.RAM) of the data root.
namespace sefamcard {

// A record-file header: '#03/', serial, start on the device's clock (its date and time as they
// are), and with utcEpoch non-zero the long form.
QByteArray header(const QString &serial, const QDateTime &start, qint64 utcEpoch = 0);
// Masks a header as the device stores it (at most the first 71 bytes; records stay plain).
QByteArray masked(QByteArray bytes);
// 10-second records of bytesPerRecord samples each, numbered from firstSeq.
QByteArray records(const QByteArray &samples, int bytesPerRecord, int firstSeq = 1);
// One 49-byte log record.
QByteArray logRecord(qint64 time, int type, int value, const QByteArray &payload = QByteArray());
// The payload of a settings record: ramp start and time, max and min (tenths), mode, P[10], P[11].
QByteArray settingsPayload(int rampTenths, int rampTime, int maxTenths, int minTenths, int mode, int comfortByte,
                           int humidity);

struct Channel
{
    QString name;
    int freq = 10;
    int bits = 8;
    int min = 0;
    int max = 0;
};

struct Folder
{
    QString name;           // "DATA_1"
    QDateTime start;        // the device's clock: its date and time are written
    qint64 utcEpoch = 0;    // 0: short header
    QString serial = QStringLiteral("SN123456");
    QString createdBy = QStringLiteral("S.Box Auto");
    QList<Channel> channels; // default FLW 10 Hz (-120..120), PRE 10 Hz, LK 1 Hz
    QMap<QString, QByteArray> samples; // channel name -> sample bytes (whole records)
    QByteArray log;         // log records; empty: no .LOG
    bool writeLog = true;
};

QList<Channel> defaultChannels();
// A folder of minutes minutes with pressure pre, flow flw and leak lk throughout.
Folder nightFolder(const QString &name, const QDateTime &start, qint64 utcEpoch, int minutes, quint8 pre = 100,
                   quint8 flw = 127, quint8 lk = 10);
bool writeFolder(const QString &root, const Folder &folder);

struct ArchiveMinute
{
    int obstructive = 0, clearAirway = 0, obstructiveHypopnea = 0, centralHypopnea = 0, flowLimit = 0, snore = 0;
};

struct ArchiveBlock
{
    int minutes = 60;
    int totals[6] = {0, 0, 0, 0, 0, 0}; // OA, CA, OH, CH, snore, FL
    int minTenths = 40;
    int maxTenths = 120;
    int fixedTenths = 0;
    QMap<int, ArchiveMinute> events; // minute index -> counts
};

QByteArray archiveBlock(const ArchiveBlock &block);
// An archive file: the unused head, then blocks written back to back from ring offset start
// (wrapping in a full ring), zeros elsewhere.
QByteArray archiveFile(const QList<ArchiveBlock> &blocks, bool fullRing = false, qint64 start = 0);

} // namespace sefamcard
