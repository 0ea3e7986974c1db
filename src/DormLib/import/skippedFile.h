#pragma once

#include <QDate>
#include <QList>
#include <QString>

// A file (or folder) of an import's location that the import passed over because it could not
// be read or used: its path, why, the night it belongs to (invalid when none), and whether it is
// a folder.
struct SkippedFile
{
    QString path;
    QString reason;
    QDate night;
    bool folder = false;
};

// One line for the files: "N files could not be read: <the first few by name> and M more; the
// nights they belong to are incomplete: <dates>", the nights' part only when the files belong to
// nights; folders are counted as folders ("2 files and 1 folder could not be read: ..."); empty
// for no files.
QString skippedFilesSummary(const QList<SkippedFile> &files);
