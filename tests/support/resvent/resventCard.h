#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

// Builds the THERAPY folder of Resvent cards: configuration files, STAT, EV and the P and W
// signal files of each session.
namespace resventcard {

// A text file of the card: 4 header bytes, then the lines.
QByteArray textFile(const QStringList &lines);

// One channel of a signal file: its name (up to 8 bytes), samples per block and all samples.
struct Channel
{
    QByteArray name;
    int perBlock = 1;
    QVector<qint16> samples;
};

// A signal file: the header with blockSeconds and the channels' descriptors, then as many
// blocks as the longest channel needs; every run is as long as the largest perBlock, and
// samples a channel lacks are 0.
QByteArray signalFile(int blockSeconds, const QList<Channel> &channels);

// One session of a record day; files left empty are not written.
struct Session
{
    QString tag = QStringLiteral("01");
    qint64 secStart = 0;
    qint64 secUsed = 0;
    QStringList events;           // EV lines, e.g. event(19, t, 12)
    QList<QByteArray> waveforms;  // W<tag>_000, _001 ...
    QList<QByteArray> parameters; // P<tag>_000 ...
};

QString eventLine(int type, qint64 time, int duration);

// The configuration: file name -> lines; RECORD is made too.
bool writeConfig(const QString &card, const QMap<QString, QStringList> &files);
// A configuration of serial sn in CPAP mode ("Press" 1000, "iPR" 2) and model models.
QMap<QString, QStringList> cpapConfig(const QString &sn, const QString &models = QStringLiteral("iBreeze 20A"));
// The session's files: name -> bytes.
QMap<QString, QByteArray> sessionFiles(const Session &session);
// The folder of a record day of the card.
QString dayFolder(const QString &card, const QDate &date);
bool writeSession(const QString &card, const QDate &date, const Session &session);

// A night of minutes: a W file of 25 Hz flow and pressure, a P file of 1 Hz pressure, leak
// and rate, and an event every ten minutes.
Session night(const QString &tag, qint64 secStart, int minutes);

} // namespace resventcard
