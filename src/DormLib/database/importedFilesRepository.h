#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// One row of imported_files: a file an import read for a night of a machine, or the bytes of the
// night's part of a file that holds many nights.
struct FileFingerprint
{
    // The modified value of a part: it has no time of change of its own.
    static constexpr qint64 kPart = -1;

    QString fileName;   // as it lay in its folder, ".gz" included
    qint64 size = 0;    // of the file (a packed one's inflated bytes), or of the part's bytes
    qint64 modified = 0; // ms since the epoch; kPart for a part
    QString hash;

    bool isPart() const { return modified == kPart; }
    bool operator==(const FileFingerprint &other) const
    {
        return fileName == other.fileName && size == other.size && modified == other.modified && hash == other.hash;
    }
};

// The way into imported_files: per machine and night, the files the stored sessions of that
// night were read from. Holds nothing; make one on the stack per use, on the connection's thread.
//
// The night column names the unit a loader stores and reads again as one. Loaders that read a
// card night by night write the night's date (ISO); loaders whose unit is a session write the
// session's id, and a file that holds many units also gets a row under the empty name, for the
// whole file as it was when it was read through.
class ImportedFilesRepository
{
public:
    // The machine's rows by night; empty when it has none or they cannot be read. Rows whose
    // night is not a date are left out.
    QMap<QDate, QList<FileFingerprint>> findByMachine(qint64 machineId);
    // Replaces the rows of each night given by its files, all or nothing. True when written.
    bool replaceNights(qint64 machineId, const QMap<QDate, QList<FileFingerprint>> &nights);
    // Removes the rows of the nights given, all or nothing. True when done.
    bool removeNights(qint64 machineId, const QList<QDate> &nights);

    // The machine's rows by unit, whatever names the units; empty when it has none or they cannot be read.
    QMap<QString, QList<FileFingerprint>> findSources(qint64 machineId);
    // The row ids of the machine's files read through (the empty unit) by file name; false when
    // they cannot be read.
    bool findReadThroughIds(qint64 machineId, QHash<QString, qint64> &ids);
    // Removes the rows of these ids, all or nothing. True when done.
    bool removeRows(const QList<qint64> &ids);
    // Replaces the rows of each unit given by its sources and deletes those of the dropped units,
    // all or nothing. True when written.
    bool replaceSources(qint64 machineId, const QMap<QString, QList<FileFingerprint>> &units,
                        const QStringList &dropped = {});
};
