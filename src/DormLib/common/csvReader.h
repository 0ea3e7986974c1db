#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTextStream>

class QIODevice;

// Splits delimited text into rows, one line per row. There is no quoting: a separator inside
// quotation marks still separates, and the marks stay in the field.
// The reader does not own the device; the caller keeps it open while the reader is used.
class CSVReader
{
public:
    // commentMarker: a line ends at its first occurrence; an empty text means no marker.
    CSVReader(QIODevice *device, const QString &separator, const QString &commentMarker);
    virtual ~CSVReader();

    void setFieldNames(const QStringList &names);

    // Fills fields with the next row that is not empty once comments are cut off.
    // False at the end of the input, with fields left empty.
    virtual bool readRow(QStringList &fields);
    // Maps the next row onto the field names. False at the end of the input, or with a warning
    // when the row has more fields than names; row is left empty then.
    bool readRow(QHash<QString, QString> &row);

private:
    QTextStream stream;
    QString separator;
    QString commentMarker;
    QStringList fieldNames;
};
