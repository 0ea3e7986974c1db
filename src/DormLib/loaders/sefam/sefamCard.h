#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

// One parsed record-file header of a Sefam card.
struct SefamHeader
{
    QString serial;
    QDateTime start; // local time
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

// Everything read from one DATA_* session folder.
struct SefamSessionDir
{
    QString name;
    SefamHeader header;
    int recordCount = 0;
    SefamChannelMap channels;
    QMap<QString, QByteArray> samples;
    QList<SefamLogRecord> log;
    SefamSettings settings;
};

// The first 71 bytes of every record file are XOR-ed with 0xBF.
constexpr int kSefamMaskedBytes = 71;

void unmaskSefamBytes(QByteArray &bytes);
bool parseSefamHeader(const QByteArray &bytes, SefamHeader &header);
// Reads the unmasked header of a record file; false when it cannot be opened or is not valid.
bool readSefamFileHeader(const QString &path, SefamHeader &header);
bool readSefamChannelIni(const QString &path, SefamChannelMap &channels, QDateTime &start);
bool readSefamChannelFile(const QString &path, const SefamChannelInfo &info, QByteArray &samples, int &recordCount,
                          QString &error);
bool readSefamLogFile(const QString &path, QList<SefamLogRecord> &log);
bool decodeSefamSettings(const SefamLogRecord &record, SefamSettings &settings);
bool readSefamSessionDir(const QString &path, SefamSessionDir &dir, QString &error);
// Comfort level and patient circuit as coded in settings byte b.
void decodeSefamComfort(quint8 b, int &comfort, int &circuit);
