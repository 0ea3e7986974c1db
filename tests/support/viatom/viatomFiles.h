#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class MachineLoader;
class Profile;

// Builders of Viatom oximeter files: the formats with a 40-byte header (3, 5, 6), O2Ring S files
// with their trailer, and POD 2 files.
namespace viatomfiles {

// One sample as the 5-byte records hold it; the shorter records take what they have of it.
struct Sample
{
    quint8 spo2 = 97;
    quint8 hr = 60;
    quint8 invalid = 0;
    quint8 motion = 0;
    quint8 vibration = 0;
};

// The device's summary, as the header and the trailer hold it.
struct Summary
{
    int o2Score = 0; // tenths
    int drops3 = 0;
    int drops4 = 0;
    int timeBelow90 = 0;
    int asleep = 0;
    quint32 steps = 0;
};

// A file of format 3, 5 or 6.
struct HeaderFile
{
    int sig = 5;
    QDateTime start;
    int duration = 0;          // seconds
    qint64 declaredSize = -1;  // -1: the real size
    Summary summary;
    QMap<int, quint8> bytes;   // header bytes set after the rest (reserved bytes, bad dates)
    QList<Sample> samples;

    QByteArray data() const;
};

// An O2Ring S file.
struct O2RingSFile
{
    QDateTime start;           // the trailer's time; invalid: 0
    int interval = 4;
    int recordCount = -1;      // -1: the samples'
    Summary summary;
    QByteArray gap;            // bytes between the records and the trailer
    QList<Sample> samples;     // motion halved into the low 6 bits, vibration in the top 2

    QByteArray data() const;
};

struct Pod2Sample
{
    quint8 spo2 = 97;
    quint8 hr = 60;
    quint8 pi = 27;
    quint8 battery = 100;
};

QByteArray pod2Data(const QList<Pod2Sample> &samples);

// "yyyyMMddHHmmss" of start, with prefix and suffix.
QString timedName(const QDateTime &start, const QString &prefix = QString(),
                  const QString &suffix = QString());
// The POD 2 name: milliseconds since the epoch and ".dat".
QString pod2Name(const QDateTime &start);

// n samples of a plausible night (SpO2 90..99, pulse 50..79, some movement), varied by seed.
QList<Sample> night(int n, int seed = 0);

// Writes data to path, making its folder; false when it cannot.
bool writeFile(const QString &path, const QByteArray &data);

// Imports the files as the window's file import does: one CpapImportRun over the list. Its
// result, or -100 when no transaction could begin.
int importFiles(Profile *profile, MachineLoader &loader, const QStringList &files);

} // namespace viatomfiles
