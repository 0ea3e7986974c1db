#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTextStream>

class QIODevice;

// Splits delimited text into rows, one line per row. Without quoting (the default) a separator
// inside quotation marks still separates, and the marks stay in the field. With quoting, a field
// that begins with a quotation mark runs to the next lone one: separators, comment markers and line
// breaks inside it are text, and a doubled mark stands for one.
// The reader does not own the device; the caller keeps it open while the reader is used.
class CSVReader
{
public:
    // commentMarker: a line ends at its first occurrence; an empty text means no marker.
    CSVReader(QIODevice *device, const QString &separator, const QString &commentMarker);
    virtual ~CSVReader();

    void setFieldNames(const QStringList &names);
    // Reads standard quoting from the next row on.
    void setQuoting(bool on) { quoting = on; }

    // Fills fields with the next row that is not empty once comments are cut off.
    // False at the end of the input, with fields left empty.
    virtual bool readRow(QStringList &fields);
    // Maps the next row onto the field names. False at the end of the input, or with a warning
    // when the row has more fields than names; row is left empty then.
    bool readRow(QHash<QString, QString> &row);

private:
    // Splits line (and the lines a quoted field runs on to) with quoting; false when nothing is
    // left of it once a comment is cut off.
    bool splitQuoted(QString line, QStringList &fields);

    QTextStream stream;
    QString separator;
    QString commentMarker;
    QStringList fieldNames;
    bool quoting = false;
};
