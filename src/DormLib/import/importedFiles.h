#pragma once

#include "DormLib/database/importedFilesRepository.h"

#include <QDate>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QString>

// The files a machine's earlier imports read, night by night, and the test whether a card's files
// of a night differ from them: a file added, or one whose size or bytes changed. A loader keeps
// them for the nights it stores and reads a night again when its files changed.
//
// The bytes of a file are hashed only when its size is the same and its time of last change is
// not: a card imported again from the same place costs a look at each file, not a read.
class ImportedFiles
{
public:
    // Reads what the machine's imports kept.
    void load(qint64 machineId);
    bool isEmpty() const { return m_nights.isEmpty(); }
    bool knows(const QDate &night) const { return m_nights.contains(night); }

    // How the files of a known night differ from what was read, for a log line; empty when they
    // do not. A file gone from the card changes nothing, and neither does one that lay packed
    // (".gz") where it now lies plain or the other way round: its forms cannot be compared.
    QString change(const QDate &night, const QList<QFileInfo> &files) const;

    // A file's fingerprint, its bytes read (any thread). An unreadable file gets no hash.
    static FileFingerprint of(const QFileInfo &file);

    // What the imports kept of a night; empty for a night they did not keep.
    QList<FileFingerprint> files(const QDate &night) const { return m_nights.value(night); }
    // Whether the file still holds what its fingerprint was taken of: the same size, and the same
    // bytes when its time of last change differs (only then are they read).
    static bool matches(const FileFingerprint &read, const QFileInfo &file);
    // The fingerprint of bytes that are no file of their own, such as one night's stretch of a
    // file that holds many: their size and hash under name, no time of change.
    static FileFingerprint ofBytes(const QString &name, const QByteArray &bytes);

private:
    QMap<QDate, QList<FileFingerprint>> m_nights;
};
