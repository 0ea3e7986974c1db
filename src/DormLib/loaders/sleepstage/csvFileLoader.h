#pragma once

#include "DormLib/common/localClock.h"
#include "DormLib/import/importedFiles.h"
#include "DormLib/import/machineLoader.h"

#include <QList>
#include <QSet>

class QFile;
class QFileInfo;
class QIODevice;

// The shape shared by the loaders of single CSV exports (sleep-stage recorders, position
// sensors): a file whose name ends in ".csv" is read row by row into sessions, which are stored
// in batches as the file is read. OpenFile answers the sessions stored, 0 when none was new,
// -1 for a file refused or a store that failed. Folders are neither detected nor imported.
//
// Each stored night keeps its source: the bytes of its row, also under the row's key where the
// format names its rows. An export read again costs a look at the file while it is unchanged;
// once it changed, only rows whose bytes are new are read, and a night whose row changed is
// purged and read again, found by its row's key when a run at another UTC offset gave it
// another id. A row that cannot be read whole is named (file and row) in a warning and noted in
// the run's context; what it holds is kept, unless it would replace a night stored from a whole
// row.
class CsvFileLoader : public MachineLoader
{
public:
    explicit CsvFileLoader(MachineType type);

    // One row of a file as bytes: where it starts, its length without the line break, the line
    // it starts on, and whether a line break ended it.
    struct RawRow
    {
        qsizetype start = 0;
        qsizetype length = -1;
        int line = 0;
        bool ended = false;
    };

    bool Detect(const QString &path) override;
    int Open(const QString &path) override;
    // The files read on one device clock that knows the recordings of all of them.
    int OpenFiles(const QStringList &paths) override;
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
    // of defaultInfo and gives every later row whose bytes are new to readRow; quoted fields are
    // read as standard CSV writes them. A file that holds no night is refused with a warning.
    virtual bool readSessions(QIODevice &file, const QString &path);
    // A new session from one row of named columns; null for a row that gives none (no night in
    // it, a night passed over, or a row that cannot be read: rowDamage says why).
    virtual Session *readRow(const QHash<QString, QString> &row);
    // Whether a row is a recording on the device's clock (recordingOf), which the run's clock is
    // to know before any row is read; by default none is.
    virtual bool rowsAreRecordings() const { return false; }
    // The recording a row gives on the device's clock (deviceClockMs), [start, end); false when
    // it gives none there (no night, a row that does not parse, or times that are instants).
    virtual bool recordingOf(const QHash<QString, QString> &row, qint64 &start, qint64 &end) const;
    // The clock device times are read on: the run's, which knows the recordings of its files.
    const DeviceClock &clock() const { return m_clock; }
    // The column whose text names a row among the file's rows on no clock of a zone (its start
    // as written); empty when none does, as by default.
    virtual QString keyColumn() const { return QString(); }
    // Said by readRow: why the row cannot be read whole. A session returned with it holds what
    // could be read. The first said counts.
    void rowDamage(const QString &why);
    void clearRowDamage();

    // The file's rows as CSVReader reads them: one a line, cut at a comment marker, empty lines
    // left out (kept with keepEmpty); with quoting, a field that begins with a quotation mark
    // runs to the next lone one, line breaks included.
    static QList<RawRow> rawRows(const QByteArray &data, const QByteArray &separator, const QByteArray &comment,
                                 bool quoting, bool keepEmpty = false);

    // For readSessions of a file of many sessions, each read from its part of the file. Whether
    // the file lies as it was when it was read through and the machine of info still holds every
    // session read from it: nothing of it needs reading (the machine's sources are loaded).
    bool unchangedSinceRead(const MachineInfo &info, const QFileInfo &file);
    // For each part, whether its bytes were read before for a session the machine still holds:
    // such a part is passed over, and knownSession passes its session over.
    QList<bool> markUnchanged(const QList<FileFingerprint> &parts);
    // Hands the session read from a part over after the damage rowDamage said, as a reading of the
    // held night it may replace (the night of its id, or the one read from the row of that key):
    // the store decides. Once stored, the part becomes its source, also under key (keyColumn's
    // text) when given. where names the part in warnings.
    void takePart(Session *session, const FileFingerprint &part, const QString &path, const QString &where,
                  const QString &key = QString());
    // Warns that the part could not be read whole and notes its file in the run's context.
    void notePart(const QString &path, const QString &where, const QString &what, const QDate &night = QDate());
    // The file was read through: its bytes are noted with it.
    void noteReadThrough(const QFileInfo &file, const QByteArray &data);
    // Why the part being read cannot be read whole; empty when it can.
    const QString &partDamage() const { return m_rowDamage; }

    // The profile's machine of info's loader and serial, else a new one; null without a profile.
    Machine *machineFor(const MachineInfo &info);
    // Whether a night is passed over: this file gave it already, its row stands unchanged in
    // the file, or the machine holds it and it was not read from a row that changed.
    bool knownSession(SessionID id) const;
    // A new session of the current machine; null before machineFor.
    Session *newSession(SessionID id);
    // Queues a finished session for the store, as a reading of the held night of that id when
    // given (the store decides whether it takes its place; heldDamaged: that night was read from
    // a part not read whole).
    void handOver(Session *session, SessionID held = 0, bool heldDamaged = false);

    // "<loader name>Loader", what the log lines start with.
    QString logName() const;

    Machine *m_machine = nullptr;

private:
    // The clock of a run over paths: the recordings of the rows of each file that reads as an export.
    DeviceClock clockOf(const QStringList &paths) const;
    // The fields of a row of data as CSVReader reads them.
    QStringList fieldsOf(const QByteArray &data, const RawRow &row) const;
    // Stores the sessions handed over so far; counts what was stored.
    void storeHandedOver();
    // The held night a session of id replaces: its own, else the one alone read from the part
    // named keyed (a row under its key); 0 when none.
    SessionID heldNight(SessionID id, const QString &keyed) const;
    // Notes the parts of the nights the store kept as their sources, once the file is stored.
    void noteTakenParts();

    DeviceClock m_clock;
    bool m_inRun = false;
    QSet<SessionID> m_fileSessions;
    // Nights whose rows stand unchanged in the file being read.
    QSet<QString> m_unchangedNights;
    ImportedSources m_sources;
    // The parts takePart handed over, with the held night each was read for (0: none).
    struct Taken
    {
        SessionID id = 0;
        SessionID replaced = 0;
        QList<FileFingerprint> sources;
    };
    QList<Taken> m_taken;
    // Of the row being read: why it cannot be read whole.
    QString m_rowDamage;
    // Rows of the file being read whose nights knownSession passed over.
    mutable int m_nightsPassedOver = 0;
    int m_stored = 0;
    bool m_storeFailed = false;
};
