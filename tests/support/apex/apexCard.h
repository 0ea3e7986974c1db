#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// Builds the files of an Apex XT Auto card: the summary file (a 29-byte record per session,
// 0xFF after the last) and the detail file (session table and ring of minute records).
namespace apexcard {

struct Summary
{
    QDateTime start;
    QDateTime end;
    int minRaw = 8;          // half cmH2O
    int maxRaw = 24;         // half cmH2O
    int pressureTenths = 95; // tenths of cmH2O
    int leak = 20;           // l/min
};

struct Minute
{
    int pressureTenths = 90;
    int gate = 0;        // above 59 the counts do not count
    int apneas = 0;      // 0 to 15
    int hypopneas = 0;   // 0 to 15
    int snores = 0;      // 0 to 15
};

struct Detail
{
    QDateTime start;
    QList<Minute> minutes;
    int ringPosition = -1; // -1: right after the previous block
    bool live = true;
    bool terminated = true;
};

// The card's summary file: 21250 bytes.
QByteArray summaryFile(const QList<Summary> &sessions);
// The card's detail file: 20482 bytes; blocks wrap at the ring's end.
QByteArray detailFile(const QList<Detail> &blocks);
void putTimestamp(QByteArray &data, int offset, const QDateTime &time);
// Writes both files into folder (made when missing); no detail file when detail is null.
bool writeCard(const QString &folder, const QList<Summary> &sessions, const QList<Detail> *detail);

} // namespace apexcard
