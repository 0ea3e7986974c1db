#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

class Session;

// One STAT file of a record day: the session tag (the two characters after "STAT") and the
// session's start and end as the device counts them (invalid when the file lacks them).
struct ResventSessionRecord
{
    QString tag;
    QDateTime start;
    QDateTime end;
};

namespace resvent {

// The card's clock shows the wall-clock time of UTC+8; its times are placed at the same
// wall-clock time in the computer's current zone. offsetMs is timezoneOffset() of the import.
inline qint64 deviceToLocalMs(qint64 deviceMs, qint64 offsetMs)
{
    return deviceMs + 28800000LL - offsetMs;
}

// Adds the key=value lines of a configuration file (4 bytes of header, then text) to table;
// a missing file adds nothing.
void readConfigFile(const QString &path, QMap<QString, QString> &table);

// The dates of the card's RECORD/yyyyMM/dd folders, ascending.
QList<QDate> listRecordDates(const QString &cardPath);
QString recordDayPath(const QString &cardPath, const QDate &date);
// The STAT files of a day folder in name order.
QList<ResventSessionRecord> listStatFiles(const QString &dayFolder);
ResventSessionRecord readStatFile(const QString &dayFolder, const QString &tag);

// The session's signals and events from its W, P and EV files; offsetMs as above. A family
// whose header cannot be used is skipped with a warning naming its file.
void readWaveformFiles(const QString &dayFolder, Session *session, const ResventSessionRecord &record, qint64 offsetMs);
void readParameterFiles(const QString &dayFolder, Session *session, const ResventSessionRecord &record,
                        qint64 offsetMs);
void readEventFile(const QString &dayFolder, Session *session, const ResventSessionRecord &record, qint64 offsetMs);

} // namespace resvent
