#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

// Writes DeVilbiss IntelliPAP cards: DV5 (SL/SET1, SL/U, SL/L, big-endian records) and DV6
// (DV6/VER.BIN, SET.BIN and the ring files U, S, R, L and E.BIN).
namespace intellipapcard {

// Seconds since 2002-01-01 00:00:00 UTC.
quint32 deviceTime(const QDateTime &time);

// One 26-byte DV5 data record.
struct DV5Row
{
    QDateTime time;
    int snore = 0, flag = 0, maxLeak = 0, totalLeak = 0;
    int tidal = 0, rate = 0, unknown = 0, pressure = 0;
    int leakFlag = 0, obstructive = 0, hypopnea = 0, nri = 0;
    int lower = 0, upper = 0, support = 0;
};

struct DV5Card
{
    QList<QPair<QString, QString>> settings; // SET1 lines, code and value
    QList<QPair<QDateTime, QDateTime>> sessions; // U records
    QList<DV5Row> rows;                          // L records
};

QByteArray dv5Record(const DV5Row &row);
// The files of SL by name: SET1, U and L.
QMap<QString, QByteArray> dv5Files(const DV5Card &card);
// Writes root/SL; false when a file could not be written.
bool writeDV5(const QString &root, const DV5Card &card);

// A ring file: the 56-byte header, then the records laid out so that slot oldestSlot holds the
// first of them (records are given oldest first); oldestSlot equal to their number writes them
// from slot 0 as a ring that has not wrapped. recordIndex, when not negative, is written instead.
QByteArray ringFile(int recordLength, const QList<QByteArray> &records, quint32 oldestSlot, qint64 recordIndex = -1);

QByteArray uRecord(const QDateTime &start, const QDateTime &end);
QByteArray sRecord(const QDateTime &start);
// One 2-second flow record: 50 samples of flow, pressures of both seconds (tenths), flags.
QByteArray rRecord(const QDateTime &time, qint16 flow, int pressure1, int pressure2, int flags1 = 0, int flags2 = 0);
QByteArray lRecord(const QDateTime &time, int totalLeak, int leak, int tidal, int rate, int pressure, int setting1,
                   int setting2);
QByteArray eRecord(const QDateTime &first, const QDateTime &second, int type, int severity = 3);

struct DV6Card
{
    QString serial = QStringLiteral("DV6SN0001");
    QString modelNumber = QStringLiteral("DV64E");
    QByteArray settings = QByteArray("settings v1");
    QList<QByteArray> u, s, r, l, e; // records, oldest first
    quint32 wrap = 0;                // oldest slot of every ring file (taken modulo its count)
};

// The files of DV6 by name: VER, SET and the ring files U, S, R, L and E (".BIN").
QMap<QString, QByteArray> dv6Files(const DV6Card &card);
// Writes root/DV6; false when a file could not be written.
bool writeDV6(const QString &root, const DV6Card &card);

} // namespace intellipapcard
