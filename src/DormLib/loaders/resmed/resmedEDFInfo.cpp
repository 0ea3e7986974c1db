#include "DormLib/loaders/resmed/resmedEDFInfo.h"

#include "DormLib/loaders/resmed/resmedFiles.h"

#include <QDebug>

#include <cmath>
#include <limits>

namespace {

// Longer records than a day are no ResMed file's.
constexpr double kMaxRecordSeconds = 24.0 * 60 * 60;

} // namespace

ResMedEDFInfo::ResMedEDFInfo() = default;

ResMedEDFInfo::~ResMedEDFInfo() = default;

bool ResMedEDFInfo::Parse()
{
    if (!EDFInfo::Parse())
        return false;

    // The recording field reads "... SRN=23192457894 ..."; the serial runs to the next blank.
    serialnumber.clear();
    const QString &recording = edfHdr.recordingIdent;
    const int marker = recording.indexOf(QStringLiteral("SRN="));
    if (marker >= 0) {
        const int from = marker + 4;
        int to = recording.indexOf(QLatin1Char(' '), from);
        if (to < 0)
            to = recording.size();
        serialnumber = recording.mid(from, to - from);
    }

    if (!edfHdr.startDate.isValid()) {
        qDebug() << "Invalid date time retreieved parsing EDF File " << filename;
        return false;
    }

    // Duration and count come from the file: checked before the casts and the product.
    const double duration = edfHdr.recordDuration;
    if (!std::isfinite(duration) || duration < 0 || duration > kMaxRecordSeconds) {
        qWarning() << "EDF file" << filename << "has an impossible record duration of" << duration << "seconds";
        return false;
    }
    startdate = edfHdr.startDate.toSecsSinceEpoch() * 1000;
    recordDurationMs = qint64(static_cast<long double>(duration) * 1000.0L);
    // A count of -1 (written while recording) stands for no records.
    const qint64 records = qMax<qint64>(0, edfHdr.numDataRecords);
    const qint64 room = std::numeric_limits<qint64>::max() - qMax<qint64>(0, startdate);
    if (recordDurationMs > 0 && records > room / recordDurationMs) {
        qWarning() << "EDF file" << filename << "has too many records (" << records << ") to end in time";
        return false;
    }
    enddate = startdate + recordDurationMs * records;
    return true;
}

bool ResMedEDFInfo::isCutShort() const
{
    if (eof || fileSize < 256)
        return true;
    const qint64 signalCount = edfHdr.numSignals;
    if (signalCount < 1 || edfSignals.size() != signalCount)
        return false;
    const qint64 headerBytes = 256 * (signalCount + 1);
    if (fileSize < headerBytes)
        return true;
    qint64 recordBytes = 0;
    for (const EDFSignalInfo &sig : edfSignals) {
        if (sig.sampleCount < 0)
            return false;
        recordBytes += 2 * sig.sampleCount;
    }
    const qint64 records = edfHdr.numDataRecords;
    // Divided, so a huge record count cannot overflow.
    return records > 0 && recordBytes > 0 && records > (fileSize - headerBytes) / recordBytes;
}

void dumpEDFDuration(const EDFDuration &d)
{
    qDebug() << "Fullpath" << d.path << "Filename" << d.filename << "Start" << d.start << "End"
             << d.end;
}
