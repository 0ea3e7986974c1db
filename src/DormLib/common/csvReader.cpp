#include "DormLib/common/csvReader.h"

#include <QDebug>

CSVReader::CSVReader(QIODevice *device, const QString &separator, const QString &commentMarker)
    : stream(device)
    , separator(separator)
    , commentMarker(commentMarker)
{
}

CSVReader::~CSVReader() = default;

void CSVReader::setFieldNames(const QStringList &names)
{
    fieldNames = names;
}

bool CSVReader::readRow(QStringList &fields)
{
    fields.clear();
    QString line;
    while (stream.readLineInto(&line)) {
        if (!commentMarker.isEmpty()) {
            const qsizetype at = line.indexOf(commentMarker);
            if (at >= 0)
                line.truncate(at);
        }
        if (line.isEmpty())
            continue;
        fields = line.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
        return true;
    }
    return false;
}

bool CSVReader::readRow(QHash<QString, QString> &row)
{
    row.clear();
    QStringList fields;
    if (!readRow(fields))
        return false;
    if (fields.size() > fieldNames.size()) {
        qWarning() << "row has too many columns";
        return false;
    }
    for (qsizetype i = 0; i < fields.size(); ++i)
        row.insert(fieldNames.at(i), fields.at(i));
    return true;
}
