#pragma once

#include "DormLib/common/machineType.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>

class QFile;

// The reader of POD 2 files: 6-byte records only, the start in the file name (milliseconds since
// the epoch). It reads the open file it is given and never opens, closes or owns it.
class ViatomPOD2File
{
public:
    struct Record
    {
        quint8 spo2 = 0;
        quint8 hr = 0;
        quint8 unknown1 = 0;
        quint8 pi = 0; // tenths of a percent
        quint8 unknown2 = 0;
        quint8 battery = 0;
    };

    explicit ViatomPOD2File(QFile &file);
    virtual ~ViatomPOD2File();
    ViatomPOD2File(const ViatomPOD2File &) = delete;
    ViatomPOD2File &operator=(const ViatomPOD2File &) = delete;

    // Takes the start from the file name and counts the records; false (logged) when the name
    // holds no start time.
    virtual bool ParseHeader();
    // The records from the current position; at least one, bytes past the end read as 0.
    virtual QList<Record> ReadData();

    // The start the file name gives, invalid when its base name is not a positive number.
    static QDateTime FilenameTimestamp(const QString &path);

    SessionID sessionid() const { return m_sessionid; }
    qint64 timestamp() const { return m_timestamp; }
    int recordCount() const { return m_record_count; }
    // Why the file cannot be read whole (it ends inside a record); empty when whole.
    const QString &damage() const { return m_damage; }

private:
    QString m_damage;
    QFile &m_file;
    qint64 m_timestamp = 0;
    SessionID m_sessionid = 0;
    qint32 m_record_count = 0;
};
