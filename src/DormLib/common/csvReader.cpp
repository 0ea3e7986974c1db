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
        if (quoting) {
            if (splitQuoted(line, fields))
                return true;
            continue;
        }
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

bool CSVReader::splitQuoted(QString line, QStringList &fields)
{
    const QChar quote(u'"');
    QString field;
    bool fieldStart = true;
    bool inQuotes = false;
    bool quoted = false;
    qsizetype i = 0;
    for (;;) {
        if (i >= line.size()) {
            // A quoted field goes on in the next line, its line break kept.
            if (inQuotes && stream.readLineInto(&line)) {
                field += u'\n';
                i = 0;
                continue;
            }
            break;
        }
        const QStringView rest = QStringView(line).mid(i);
        if (inQuotes) {
            if (line.at(i) != quote) {
                field += line.at(i++);
            } else if (rest.size() > 1 && rest.at(1) == quote) {
                field += quote;
                i += 2;
            } else {
                inQuotes = false;
                ++i;
            }
            continue;
        }
        if (!commentMarker.isEmpty() && rest.startsWith(commentMarker))
            break;
        if (rest.startsWith(separator)) {
            fields.append(field);
            field.clear();
            fieldStart = true;
            i += separator.size();
            continue;
        }
        if (fieldStart && line.at(i) == quote) {
            inQuotes = true;
            quoted = true;
        } else {
            // Text after a closing mark is kept as it stands.
            field += line.at(i);
        }
        fieldStart = false;
        ++i;
    }
    fields.append(field);
    if (fields.size() == 1 && field.isEmpty() && !quoted) {
        fields.clear();
        return false;
    }
    return true;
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
