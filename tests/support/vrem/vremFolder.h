#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVector>

// Builds vREM data folders: PI.txt, DI.txt and OD<serial> folders of packet files.
namespace vremfolder {

// A nine-byte packet ('O', 'P', 'E' or 'A') with its time (s since the epoch) and value.
QByteArray shortPacket(char type, qint64 seconds, int value = 0);
// A flow packet of 25 samples (missing ones 0).
QByteArray flowPacket(const QVector<qint8> &samples);
// The packet as written: every 0x7B from offset 2 on doubled.
QByteArray escaped(const QByteArray &packet);

// One PI.txt line of 13 columns.
QString programLine(qint64 startMs, qint64 endMs, const QString &maxPressure = QStringLiteral("12"),
                    const QString &minPressure = QStringLiteral("5"), const QString &rampPressure = QStringLiteral("4"),
                    const QString &rampTime = QStringLiteral("15"), int flexLevel = 3, int mode = 2);

// A night's packets: start, a pressure of pressureTenths, one flow packet a second for seconds
// (each sample the second's number from flowFrom on, modulo 128, so 0x7B comes up escaped), a
// hypopnea after 10 s, and the end packet unless terminated is false.
QByteArray night(qint64 startSeconds, int seconds, int pressureTenths = 100, bool terminated = true,
                 int flowFrom = 0);

struct Folder
{
    QStringList program;       // PI.txt lines
    QString device = QStringLiteral("V1A-2024-01"); // DI.txt's first line
    QMap<QString, QMap<QString, QByteArray>> data; // OD folder name -> data file name -> bytes
};

// Writes the folder at path (made when missing).
bool write(const QString &path, const Folder &folder);

} // namespace vremfolder
