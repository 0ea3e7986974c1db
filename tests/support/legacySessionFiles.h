#pragma once

#include "DormLib/model/session.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>
#include <QtGlobal>

// Writers of release 1.x session files, byte by byte: little-endian, floats as 8-byte doubles,
// texts as a byte length and UTF-16 units, the header of 32 bytes (42 for events files from
// version 10 on). The layout written depends on the version, so each supported version can be
// built and read back.
namespace legacyfiles {

constexpr quint32 kMagic = 0xC73216AB;
constexpr int kHeaderBytes = 32;
constexpr int kExtendedHeaderBytes = 42;

// The 32 bytes both kinds of file begin with.
struct Header
{
    quint32 magic = kMagic;
    quint16 version = 0;
    quint16 fileType = 0; // 0 summary, 1 events
    quint32 machineId = 0;
    quint32 sessionId = 0;
    qint64 first = 0;
    qint64 last = 0;
};

// A summary (".000") file. Maps are keyed by channel id; versions up to 6 write the channel's
// code from codes instead (an empty text when it has none).
struct Summary : Header
{
    Summary() { version = 18; }

    QHash<ChannelID, QString> codes;

    // Bool, int, uint, qlonglong, double, float, QString, QDateTime, QStringList or QVariantList values.
    QHash<ChannelID, QVariant> settings;
    QHash<ChannelID, float> counts; // written as int32 before version 13
    QHash<ChannelID, double> sums;
    QHash<ChannelID, float> avg;
    QHash<ChannelID, float> wavg;
    // Written in each slot that versions 9 and 10 carry and the reader skips.
    QHash<ChannelID, float> unused;
    QHash<ChannelID, float> min;
    QHash<ChannelID, float> max;
    QHash<ChannelID, float> physMin;
    QHash<ChannelID, float> physMax;
    QHash<ChannelID, float> cph;
    QHash<ChannelID, float> sph;
    QHash<ChannelID, qint64> firstTimes;
    QHash<ChannelID, qint64> lastTimes;
    QHash<ChannelID, QHash<qint16, qint16>> valueSummary;
    QHash<ChannelID, QHash<qint16, quint32>> timeSummary;
    QHash<ChannelID, float> gains;
    QList<ChannelID> channels;
    QHash<ChannelID, float> timeAboveThreshold;
    QHash<ChannelID, float> upperThreshold;
    QHash<ChannelID, float> timeBelowThreshold;
    QHash<ChannelID, float> lowerThreshold;
    bool summaryOnly = false;
    bool noSettings = false;
    QList<SessionSlice> slices; // written as start, length, status
};

QByteArray summaryFile(const Summary &summary);

// One event list of an events file; its header's count is the number of values.
struct List
{
    qint64 start = 0;
    qint64 end = 0;
    qint8 type = 0; // 0 waveform, 1 timed events (times are written for any other value)
    float rate = 0.0F;
    float gain = 1.0F;
    float offset = 0.0F;
    float min = 0.0F;
    float max = 0.0F;
    QString dimension;
    bool secondField = false; // written from version 7 on
    float min2 = 0.0F;
    float max2 = 0.0F;
    QVector<qint16> values;
    QVector<qint16> values2;
    QVector<quint32> times;
};

// Versions 6 and 7 write the code, later ones the id.
struct Channel
{
    ChannelID id = 0;
    QString code;
    QList<List> lists;
};

// An events (".001") file.
struct Events : Header
{
    Events()
    {
        version = 10;
        fileType = 1;
    }

    bool compressed = false; // from version 10 on: the body in qCompress form
    // Added to the uncompressed size and xor-ed into the CRC of the header, for damaged files.
    qint32 sizeError = 0;
    quint16 crcError = 0;
    QList<Channel> channels;
};

// The uncompressed body: channel headers, then the data blocks.
QByteArray eventsBody(const Events &events);
QByteArray eventsFile(const Events &events);

} // namespace legacyfiles
