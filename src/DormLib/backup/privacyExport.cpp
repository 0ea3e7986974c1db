#include "privacyExport.h"

#include "sqlExporter.h"

#include <QDebug>
#include <QFile>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>
#include <QVariant>

#include <functional>

namespace {

const QString kPlaceholder = QStringLiteral("@PROFILE_ID@");

const QSet<QString> &personalPreferenceKeys()
{
    static const QSet<QString> keys = {
        QStringLiteral("FirstName"),      QStringLiteral("LastName"),      QStringLiteral("DOB"),
        QStringLiteral("Address"),        QStringLiteral("Phone"),         QStringLiteral("EmailAddress"),
        QStringLiteral("Country"),        QStringLiteral("Height"),        QStringLiteral("Gender"),
        QStringLiteral("DoctorName"),     QStringLiteral("DoctorPhone"),   QStringLiteral("DoctorEmail"),
        QStringLiteral("DoctorPractice"), QStringLiteral("DoctorAddress"), QStringLiteral("DoctorPatientID")};
    return keys;
}

QString valueText(const QVariant &value)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', 17);
    default:
        return SqlExporter::quoteText(value.toString());
    }
}

// Runs the query and writes one INSERT per row; blank(record, column) tells which values become NULL.
bool writeRows(QSqlDatabase db, const QString &table, const QString &filter, const QString &scriptPath,
               const char *caller, const std::function<bool(const QSqlRecord &, int)> &blank)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT * FROM %1 WHERE %2").arg(table, filter))) {
        qWarning().noquote() << QStringLiteral("%1:").arg(QLatin1String(caller)) << table << query.lastError().text();
        return false;
    }
    QFile file(scriptPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning().noquote() << QStringLiteral("%1: cannot open").arg(QLatin1String(caller)) << scriptPath;
        return false;
    }
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    QStringList names;
    const QSqlRecord header = query.record();
    for (int i = 0; i < header.count(); ++i)
        names << header.fieldName(i);
    const QString columns = names.join(QStringLiteral(", "));
    while (query.next()) {
        const QSqlRecord record = query.record();
        QStringList values;
        values.reserve(record.count());
        for (int i = 0; i < record.count(); ++i) {
            if (names.at(i) == QLatin1String("profile_id"))
                values << kPlaceholder;
            else if (blank(record, i))
                values << QStringLiteral("NULL");
            else
                values << valueText(record.value(i));
        }
        out << "INSERT INTO " << table << " (" << columns << ") VALUES (" << values.join(QStringLiteral(", "))
            << ");\n";
    }
    out.flush();
    if (out.status() != QTextStream::Ok || !file.flush()) {
        qWarning().noquote() << QStringLiteral("%1: cannot write").arg(QLatin1String(caller)) << scriptPath;
        return false;
    }
    return true;
}

} // namespace

bool exportPrivacyTable(QSqlDatabase db, const QString &table, const QString &filter, const QStringList &blankColumns,
                        const QString &scriptPath)
{
    qDebug() << "profile_backup::exportPrivacyTable entered";
    const QSet<QString> blanked(blankColumns.cbegin(), blankColumns.cend());
    return writeRows(db, table, filter, scriptPath, "exportPrivacyTable",
                     [&blanked](const QSqlRecord &record, int column) {
                         return blanked.contains(record.fieldName(column));
                     });
}

bool exportPrivacyPreferences(QSqlDatabase db, const QString &filter, const QString &scriptPath)
{
    return writeRows(db, QStringLiteral("profile_preferences"), filter, scriptPath, "exportPrivacyPreferences",
                     [](const QSqlRecord &record, int column) {
                         int keyColumn = -1;
                         for (int i = 0; i < record.count() && keyColumn < 0; ++i) {
                             if (record.fieldName(i) == QLatin1String("key"))
                                 keyColumn = i;
                         }
                         if (record.fieldName(column) != QLatin1String("value") || keyColumn < 0)
                             return false;
                         return personalPreferenceKeys().contains(record.value(keyColumn).toString());
                     });
}
