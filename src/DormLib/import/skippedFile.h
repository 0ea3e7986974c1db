#pragma once

#include <QDate>
#include <QList>
#include <QString>

// A file (or folder) of an import's location that the import passed over because it could not
// be read or used: its path, why, and the night it belongs to (invalid when none).
struct SkippedFile
{
    QString path;
    QString reason;
    QDate night;
};

// One line for the files: "N files could not be read: <the first few by name> and M more; the
// nights they belong to are incomplete: <dates>", the nights' part only when the files belong to
// nights; empty for no files.
QString skippedFilesSummary(const QList<SkippedFile> &files);
