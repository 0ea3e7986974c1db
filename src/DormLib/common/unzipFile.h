#pragma once

#include <QFile>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

// Reads a zip archive: lists it, extracts one entry by its exact name, or extracts everything into a
// folder without letting any entry land outside that folder. A file is written under a temporary name
// and takes its own only when its data checked out, so a failed entry neither leaves a partial file
// nor removes one that was there before.
class UnzipFile : public QObject
{
    Q_OBJECT

public:
    struct EntryInfo
    {
        QString name; // full name inside the archive
        qint64 size = 0; // uncompressed bytes
        bool link = false; // stored as a symbolic link by a Unix zip tool
    };
    // Called after each block written: (bytes written so far, the entry's size).
    using ProgressFunction = std::function<void(qint64, qint64)>;

    UnzipFile();
    ~UnzipFile() override;

    bool Open(const QString &path);
    // Files only, in archive order.
    QList<EntryInfo> ListEntries();
    // Looks the entry up by its full name, case-sensitively.
    bool ExtractEntry(const QString &entryName, const QString &destPath,
                      const ProgressFunction &progress = ProgressFunction());
    bool ExtractAll(const QString &destDir);
    void Close();

private:
    void *mReader = nullptr; // minizip handle while open
    bool mOpen = false;
    QFile mInput;
};
