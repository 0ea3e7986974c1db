#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QtGlobal>

// Builders of Contec oximeter data: the PC software's files and the devices' serial traffic.
namespace contecfiles {

// One sample as the file stores it.
struct SpO2Pair
{
    quint8 spo2 = 97;
    quint8 pulse = 60;
};

struct SpO2Header
{
    int year = 2024, month = 3, day = 5, hour = 22, minute = 30, second = 0;
    quint16 headerOffset = 32; // H
    quint8 marker = 1;
    qint64 count = -1;  // N; -1: the samples'
    int sampleSize = 2; // 2, or 4 with two leading bytes per sample
};

// A ".spo2" file: H, the date block at H + 200, N at H + 224, samples from H + 228.
QByteArray spo2File(const SpO2Header &header, const QList<SpO2Pair> &samples);
// A ".spo"/".spor" file: the date text at 8 (UTF-16LE), samples (pulse, SpO2) from H = 64.
QByteArray oldSpoFile(const QString &dateText, const QList<SpO2Pair> &samples);
// The raw pair bytes in the SpO2 type's order (SpO2, pulse); for no-reading markers.
QByteArray rawPairs(const QByteArray &bytes);

// A CMS50F3.7 packet of type with its payload bytes (full 8-bit values), high bits folded into byte 1.
QByteArray f37Packet(quint8 type, const QByteArray &payload);
// A 9-byte CMS50F3.7 command as the host writes it; param < 0: none.
QByteArray f37Command(quint8 code, int param = -1);

// One step of recorded serial traffic.
struct Traffic
{
    enum Kind { Tx, Rx, Clear, Flush } kind;
    QByteArray bytes;
};
inline Traffic tx(const QByteArray &b)
{
    return {Traffic::Tx, b};
}
inline Traffic rx(const QByteArray &b)
{
    return {Traffic::Rx, b};
}

struct RecordedPort
{
    QString name;
    QString description;
    int vendorId = -1; // -1: not reported
    int productId = -1;
    // Null when the port never opens; else its traffic after the settings.
    QList<Traffic> traffic;
    bool opens = true;
};

// Writes a replayable recording into dir: the port list asked `listings` times, then each port's
// connection (open, settings, its traffic, close) in order. Returns the main file's path.
QString writeRecording(const QString &dir, const QList<RecordedPort> &ports, int listings = 1);

// Writes the recording into dir and replays it from file, which stays open until stopReplay.
bool startReplay(QFile &file, const QString &dir, const QList<RecordedPort> &ports, int listings = 1);
void stopReplay(QFile &file);

} // namespace contecfiles
