#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

// Builds EDF and EDF+ files for tests. Fields are written as given (header texts are raw
// bytes, so a test can put in anything a damaged file might hold).
namespace edfwriter {

struct Signal
{
    QByteArray label;
    QByteArray dimension;
    QByteArray physicalMinimum = "-100";
    QByteArray physicalMaximum = "100";
    QByteArray digitalMinimum = "-32768";
    QByteArray digitalMaximum = "32767";
    QByteArray sampleCount;        // samples per record, as written in the header
    // Data signals: all samples, record after record. Annotation signals: one block of
    // TALs per record, padded with zeros to sampleCount * 2 bytes.
    QVector<qint16> samples;
    QList<QByteArray> records;
};

struct File
{
    QByteArray version = "0";
    QByteArray patient = "X X X X";
    QByteArray recording = "Startdate X X X X";
    QByteArray startDate = "01.02.03";
    QByteArray startTime = "04.05.06";
    QByteArray reserved;           // "EDF+C", "EDF+D" or empty
    QByteArray recordCount = "1";
    QByteArray recordDuration = "1";
    QByteArray signalCount;        // empty: the number of signals given
    QList<Signal> signalList;
};

// A data signal with n samples per record.
Signal dataSignal(const QByteArray &label, int samplesPerRecord, const QVector<qint16> &samples,
                  const QByteArray &dimension = QByteArray());
// An "EDF Annotations" signal whose record blocks are given (n samples = n * 2 bytes each).
Signal annotationSignal(int samplesPerRecord, const QList<QByteArray> &records);

// One TAL: sign and onset, 0x15 and duration when duration >= 0, each text after 0x14,
// closed by 0x14 0x00.
QByteArray tal(const QByteArray &onset, const QByteArray &duration, const QStringList &texts);
// The record's time-keeping TAL: onset, 0x14 0x14 0x00.
QByteArray timeKeepingTal(const QByteArray &onset);

QByteArray build(const File &file);
// Writes the file (gzip-compressed when gzip is set); false when it could not.
bool write(const QString &path, const File &file, bool gzip = false);

// Offset of a signal-header field (0 label ... 9 reserved) of signal i among ns signals.
int signalFieldOffset(int ns, int field, int i);
// Overwrites a field of an already built file, padding with blanks.
void patch(QByteArray &bytes, int offset, int width, const QByteArray &value);

} // namespace edfwriter
