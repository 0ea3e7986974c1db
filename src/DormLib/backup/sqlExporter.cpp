#include "sqlExporter.h"

#include "DormLib/database/databaseManager.h"

#include <QDateTime>
#include <QFile>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>
#include <QVariant>

SqlExporter::SqlExporter(QObject *parent)
    : QObject(parent)
{
}

void SqlExporter::setColumnOverrides(const QMap<QString, QString> &overrides)
{
    m_overrides = overrides;
}

bool SqlExporter::exportTable(const QString &table, const QString &filter, const QString &outputPath)
{
    qDebug() << "SqlExporter:exportTable entered";
    return exportTable(table, filter, outputPath, QStringList());
}

bool SqlExporter::exportTable(const QString &table, const QString &filter, const QString &outputPath,
                              const QStringList &blobColumns)
{
    m_lastError.clear();

    QString sql = QStringLiteral("SELECT * FROM %1").arg(table);
    if (!filter.isEmpty())
        sql += QStringLiteral(" WHERE ") + filter;
    QSqlQuery query(DatabaseManager::instance().database());
    query.setForwardOnly(true);
    if (!query.exec(sql)) {
        m_lastError = QStringLiteral("Query failed on table '%1': %2").arg(table, query.lastError().text());
        return false;
    }

    // Binary mode: the scripts end their lines in a single line feed on every system.
    QFile file(outputPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_lastError = QStringLiteral("Cannot open output file for writing: %1").arg(outputPath);
        return false;
    }
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    out << "-- Export of table: " << table << '\n';
    out << "-- Generated:       " << QDateTime::currentDateTimeUtc().toString(Qt::ISODate) << '\n';
    if (!filter.isEmpty())
        out << "-- Filter:          WHERE " << filter << '\n';
    out << '\n';

    int rows = 0;
    while (query.next()) {
        out << buildInsert(table, query.record(), blobColumns) << '\n';
        ++rows;
        if (rows % 100 == 0)
            emit progressChanged(rows, -1);
    }
    if (query.lastError().isValid()) {
        m_lastError = QStringLiteral("Query failed on table '%1': %2").arg(table, query.lastError().text());
        return false;
    }
    out << '\n' << "-- " << rows << " row(s) exported." << '\n';
    out.flush();
    // A script cut short by a full disk must not pass for a complete one.
    if (out.status() != QTextStream::Ok || file.error() != QFileDevice::NoError || !file.flush()) {
        m_lastError = QStringLiteral("Cannot write output file: %1").arg(outputPath);
        return false;
    }
    file.close();
    emit progressChanged(rows, rows);
    return true;
}

QString SqlExporter::buildInsert(const QString &table, const QSqlRecord &record, const QStringList &blobColumns) const
{
    QStringList names;
    QStringList values;
    names.reserve(record.count());
    values.reserve(record.count());
    for (int i = 0; i < record.count(); ++i) {
        const QString name = record.fieldName(i);
        const QVariant value = record.value(i);
        names << name;

        bool overridden = false;
        for (auto it = m_overrides.cbegin(); it != m_overrides.cend(); ++it) {
            if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
                values << it.value();
                overridden = true;
                break;
            }
        }
        if (overridden)
            continue;

        if (value.isNull() || !value.isValid()) {
            values << QStringLiteral("NULL");
        } else if (blobColumns.contains(name, Qt::CaseInsensitive)) {
            const QByteArray bytes = value.toByteArray();
            values << (bytes.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("X'%1'").arg(bytesToHex(bytes)));
        } else {
            switch (value.typeId()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Long:
            case QMetaType::ULong:
                values << value.toString();
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = value.toByteArray();
                values << (bytes.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("X'%1'").arg(bytesToHex(bytes)));
                break;
            }
            case QMetaType::Double:
            case QMetaType::Float:
                values << QString::number(value.toDouble(), 'g', 17);
                break;
            case QMetaType::Bool:
                values << (value.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
                break;
            default:
                values << quoteText(value.toString());
                break;
            }
        }
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3);").arg(table, names.join(QStringLiteral(", ")),
                                                                   values.join(QStringLiteral(", ")));
}

QString SqlExporter::bytesToHex(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QString();
    return QString::fromLatin1(bytes.toHex()).toUpper();
}

QString SqlExporter::quoteText(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    escaped.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}
