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

// One line for the files: "N files could not be read; the nights they belong to are incomplete:
// ..." naming the nights (then the files that belong to none); empty for no files.
QString skippedFilesSummary(const QList<SkippedFile> &files);
