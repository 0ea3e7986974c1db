#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

// Reads back the INSERT lines of a backup table script the way the restore reads them: one
// statement a line, values split outside quotes, literals decoded. Comment and empty lines are
// skipped.
namespace sqlscript {

struct Row
{
    QString table;
    QStringList columns;
    QMap<QString, QString> raw; // column -> the literal as written
    QVariantMap values;         // column -> decoded: null, text, bytes, or the bare word as text
};

// The rows of a script; a line that looks like an INSERT but does not parse fails the read.
bool read(const QString &path, QList<Row> &rows, QString *error = nullptr);

// One literal decoded: NULL -> null, X'..' -> bytes, '..' -> text with its escapes undone.
QVariant decode(const QString &literal);

} // namespace sqlscript
