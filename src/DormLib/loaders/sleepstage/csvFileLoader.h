#pragma once

#include "DormLib/import/machineLoader.h"

#include <QSet>

class QFile;
class QIODevice;

// The shape shared by the loaders of single CSV exports (sleep-stage recorders, position
// sensors): a file whose name ends in ".csv" is read row by row into sessions, which are stored
// in batches as the file is read. OpenFile answers the sessions stored, 0 when none was new,
// -1 for a file refused or a store that failed. Folders are neither detected nor imported.
class CsvFileLoader : public MachineLoader
{
public:
    explicit CsvFileLoader(MachineType type);

    bool Detect(const QString &path) override;
    int Open(const QString &path) override;
    int OpenFile(const QString &path) override;

protected:
    // The format's field separator and comment marker (empty: none).
    virtual QString separator() const = 0;
    virtual QString commentMarker() const { return QString(); }
    // The debug line logged when the file cannot be opened.
    virtual QString openFailureText() const = 0;
    // Whether the opened file is refused before it is read as text.
    virtual bool refuses(QFile &file);
    // Reads the file, creating sessions with newSession and handing each over with handOver;
    // false refuses the file. The default reads a header row of column names, takes the machine
    // of defaultInfo and gives every later row to readRow; quoted fields are read as standard CSV
    // writes them.
    virtual bool readSessions(QIODevice &file, const QString &path);
    // A new session from one row of named columns; null for a row that gives none.
    virtual Session *readRow(const QHash<QString, QString> &row);

    // The profile's machine of info's loader and serial, else a new one; null without a profile.
    Machine *machineFor(const MachineInfo &info);
    // Whether machine holds the session id, or this file already gave it.
    bool knownSession(SessionID id) const;
    // A new session of the current machine; null before machineFor.
    Session *newSession(SessionID id);
    // Queues a finished session for the store.
    void handOver(Session *session);

    // "<loader name>Loader", what the log lines start with.
    QString logName() const;

    Machine *m_machine = nullptr;

private:
    // Stores the sessions handed over so far; counts what was stored.
    void storeHandedOver();

    QSet<SessionID> m_fileSessions;
    int m_stored = 0;
    bool m_storeFailed = false;
};
