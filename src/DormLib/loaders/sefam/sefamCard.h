#pragma once

#include "DormLib/database/importedFilesRepository.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

// One parsed record-file header of a Sefam card.
struct SefamHeader
{
    QString serial;
    QDateTime start;     // the device's clock, its fields read as UTC (it keeps no zone)
    qint64 utcEpoch = 0; // 0 for a short header
    int headerLength = 38;
};

// One channel of a session folder's ".INI".
struct SefamChannelInfo
{
    QString name;
    int freq = 0;
    int bits = 0;
    int min = 0;
    int max = 0;
};

using SefamChannelMap = QMap<QString, SefamChannelInfo>;

struct SefamLogRecord
{
    qint64 time = 0;
    quint8 type = 0;
    quint16 value = 0;
    QByteArray payload;
};

// A decoded settings record; -1 marks an unset integer.
struct SefamSettings
{
    bool valid = false;
    bool fixed = false;
    float pressure = 0;
    float maxPressure = 0;
    float minPressure = 0;
    float rampPressure = 0;
    int rampTime = 0;
    int humidity = -1;
    int maskLeak = -1;
    int comfort = -1;
    int circuit = -1;
};

// A file of a session folder that could not be read, or not whole: for a warning that names it.
struct SefamUnreadFile
{
    QString path;
    QString what;
    QString why;
};

// Everything read from one DATA_* session folder, with the files read whole (fingerprints of
// the bytes read) and those that could not be.
struct SefamSessionDir
{
    QString name;
    SefamHeader header;
    int recordCount = 0;
    SefamChannelMap channels;
    QMap<QString, QByteArray> samples;
    QList<SefamLogRecord> log;
    SefamSettings settings;
    QList<FileFingerprint> read;
    QList<SefamUnreadFile> unread;
};

// The first 71 bytes of every record file are XOR-ed with 0xBF.
constexpr int kSefamMaskedBytes = 71;

void unmaskSefamBytes(QByteArray &bytes);
bool parseSefamHeader(const QByteArray &bytes, SefamHeader &header);
// Reads the unmasked header of a record file; false when it cannot be opened or is not valid.
bool readSefamFileHeader(const QString &path, SefamHeader &header);
// The channels the .INI lists, and its start on the device's clock (its fields read as UTC).
bool readSefamChannelIni(const QString &path, SefamChannelMap &channels, QDateTime &start);
bool readSefamChannelFile(const QString &path, const SefamChannelInfo &info, QByteArray &samples, int &recordCount,
                          QString &error);
// The records of a channel file's bytes read from path. Records that stop before the file's end
// are kept; why goes to cut when given, else to a warning.
bool readSefamChannelData(const QByteArray &data, const QString &path, const SefamChannelInfo &info,
                          QByteArray &samples, int &recordCount, QString &error, QString *cut = nullptr);
bool readSefamLogFile(const QString &path, QList<SefamLogRecord> &log);
// The whole records of a log file's bytes; cut (when given) tells of bytes after the last one.
bool readSefamLogData(const QByteArray &data, QList<SefamLogRecord> &log, QString *cut = nullptr);
// The bytes of a file of a card; false with why when it is no plain file with bytes or cannot be
// read.
bool readSefamFile(const QString &path, QByteArray &data, QString &why);
// Reads the session folder's log (when it has one) into dir: its records, its settings, and the
// file as read or not read.
void readSefamSessionLog(const QString &folderPath, SefamSessionDir &dir);
bool decodeSefamSettings(const SefamLogRecord &record, SefamSettings &settings);
bool readSefamSessionDir(const QString &path, SefamSessionDir &dir, QString &error);
// Comfort level and patient circuit as coded in settings byte b.
void decodeSefamComfort(quint8 b, int &comfort, int &circuit);
