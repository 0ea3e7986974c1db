#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QtGlobal>

// One row of imported_files: a file an import read for a night of a machine.
struct FileFingerprint
{
    QString fileName;   // as it lay in its folder, ".gz" included
    qint64 size = 0;
    qint64 modified = 0; // ms since the epoch
    QString hash;
};

// The way into imported_files: per machine and night, the files the stored sessions of that
// night were read from. Holds nothing; make one on the stack per use, on the connection's thread.
class ImportedFilesRepository
{
public:
    // The machine's rows by night; empty when it has none or they cannot be read.
    QMap<QDate, QList<FileFingerprint>> findByMachine(qint64 machineId);
    // Replaces the rows of each night given by its files, all or nothing. True when written.
    bool replaceNights(qint64 machineId, const QMap<QDate, QList<FileFingerprint>> &nights);
    // Removes the rows of the nights given, all or nothing. True when done.
    bool removeNights(qint64 machineId, const QList<QDate> &nights);
};
