#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>
#include <QStringList>

// Where one DV6 import reads its ring files and keeps their history.
struct DV6Context
{
    QString cardDataPath;    // the card's DV6 folder
    QString historyPath;     // the machine's history folder
    bool readFromHistory = false; // ring data comes from the history files
    bool writeHistory = false;    // records newer than the history are appended to it
};

const int kDV6HeaderSize = 56;

// The history file name of a ring file for the record time (raw device time) at offset of
// bytes: the name's first character, "_", the local date "yyyyMMdd", ".BIN".
QString getNewFileName(const QString &name, const QByteArray &bytes, int offset);

// The digest of a whole file; empty when it cannot be read.
QByteArray fileHash(const QString &path, QCryptographicHash::Algorithm algorithm);

// Appends the records of one ring file that are newer than its history to the newest history
// file of its kind, starting a new one (named after the newest record's date) when that file
// has grown past maxFileSize. Does nothing when the context writes no history.
class DV6RingBuffer
{
public:
    explicit DV6RingBuffer(const DV6Context &context) : m_context(context) {}
    ~DV6RingBuffer();

    // header is the card file's; oldest the first bytes of its oldest record. False (logged)
    // when no history file can be used; nothing is written then.
    bool open(const QString &name, const QByteArray &header, const QByteArray &oldest);
    bool save(const QByteArray &record);
    // Rewrites the header with the record count and the newest time, and closes.
    bool close();
    int savedCount() const { return m_savedCount; }

    qint64 maxFileSize = 10000000;

private:
    bool create(const QString &fileName);

    const DV6Context &m_context;
    QByteArray m_header;
    QString m_name;
    QFile m_file;
    quint32 m_lastSavedTime = 0;
    // The newest record kept, where the file holds one: a session record of its start read on
    // (a card read while the device still recorded it, then whole) takes its place.
    QByteArray m_lastRecord;
    int m_recordLength = 0;
    int m_savedCount = 0;
    bool m_active = false;
};

// Reads one DV6 ring file record by record, oldest first, each exactly once, passing every
// record to its history writer; in history mode it reads the history files of that kind
// instead, oldest file first. A file whose header or ring pointer does not fit its size is
// refused: open tells why (problem), and history files refused on the way are warned about.
class DV6RingFile
{
public:
    enum OpenResult { Opened, Missing, Damaged };

    explicit DV6RingFile(const DV6Context &context) : m_context(context), m_buffer(context) {}
    ~DV6RingFile() { close(); }

    OpenResult open(const QString &name);
    // The next record (recordLength bytes), or null at the end of the data.
    const char *get();
    void close();

    int recordLength() const { return m_recordLength; }
    quint32 recordIndex() const { return m_recordIndex; }
    int recordNumber() const { return m_recordNumber; }
    int recordsRead() const { return m_recordsRead; }
    // Why the last file opened was refused (Damaged); empty when it was not.
    QString problem() const { return m_problem; }
    // Whether the card file opened ends inside a record (whose bytes are not read).
    bool endsInsideRecord() const { return m_endsInsideRecord; }
    QString fileName() const { return m_file.fileName(); }
    DV6RingBuffer &history() { return m_buffer; }

private:
    OpenResult openFile(const QString &path, bool history);
    void warnRefused() const;

    const DV6Context &m_context;
    DV6RingBuffer m_buffer;
    QString m_name;
    QFile m_file;
    QStringList m_historyQueue;
    QByteArray m_header;
    QByteArray m_record;
    int m_recordLength = 0;
    quint32 m_recordIndex = 0;
    quint32 m_records = 0;   // whole records in the file
    quint32 m_walked = 0;    // records returned from the current file
    int m_recordNumber = 0;
    int m_recordsRead = 0;
    QString m_problem;
    bool m_endsInsideRecord = false;
};
