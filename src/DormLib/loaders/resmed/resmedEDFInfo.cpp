#include "DormLib/loaders/resmed/resmedEDFInfo.h"

#include "DormLib/loaders/resmed/resmedFiles.h"

#include <QDebug>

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

    startdate = edfHdr.startDate.toSecsSinceEpoch() * 1000;
    recordDurationMs = qint64(static_cast<long double>(edfHdr.recordDuration) * 1000.0L);
    // A count of -1 (written while recording) stands for no records.
    const qint64 records = qMax<qint64>(0, edfHdr.numDataRecords);
    enddate = startdate + recordDurationMs * records;
    return true;
}

void dumpEDFDuration(const EDFDuration &d)
{
    qDebug() << "Fullpath" << d.path << "Filename" << d.filename << "Start" << d.start << "End"
             << d.end;
}
