#include "support/schemaInspection.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace schemainspection {

namespace {

QList<QStringList> rows(QSqlDatabase &db, const QString &sql, const QString &argument = QString())
{
    QList<QStringList> result;
    QSqlQuery query(db);
    query.prepare(sql);
    if (!argument.isNull())
        query.addBindValue(argument);
    if (!query.exec())
        return result;
    while (query.next()) {
        QStringList row;
        for (int i = 0; i < query.record().count(); ++i)
            row << (query.isNull(i) ? QStringLiteral("NULL") : query.value(i).toString());
        result << row;
    }
    return result;
}

const char *const kUserObjects =
    "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid";

} // namespace

QString normalizedSql(const QString &sql)
{
    static const QRegularExpression ifNotExists(QStringLiteral("\\bIF NOT EXISTS\\s+"));
    static const QRegularExpression punctuation(QStringLiteral("\\s*([(),=])\\s*"));
    QString text = sql.simplified();
    text.remove(ifNotExists);
    text.replace(punctuation, QStringLiteral("\\1"));
    return text;
}

QStringList schemaObjects(QSqlDatabase &db)
{
    QStringList objects;
    for (const QStringList &row : rows(db, QString::fromLatin1(kUserObjects)))
        objects << QStringLiteral("%1 %2 ON %3: %4").arg(row[0], row[1], row[2], normalizedSql(row[3]));
    return objects;
}

QStringList objectNames(QSqlDatabase &db, const QString &type)
{
    QStringList names;
    for (const QStringList &row : rows(db, QString::fromLatin1(kUserObjects))) {
        if (row[0] == type)
            names << row[1];
    }
    return names;
}

QStringList tableShape(QSqlDatabase &db, const QString &table)
{
    QStringList shape;
    for (const QStringList &column : rows(db, QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk "
                                                             "FROM pragma_table_info(?)"),
                                          table)) {
        shape << QStringLiteral("column %1 %2 notnull=%3 default=%4 pk=%5")
                     .arg(column[0], column[1], column[2], column[3], column[4]);
    }
    for (const QStringList &key : rows(db, QStringLiteral("SELECT \"from\", \"table\", \"to\", on_update, on_delete "
                                                          "FROM pragma_foreign_key_list(?)"),
                                       table)) {
        shape << QStringLiteral("foreign key %1 -> %2(%3) on update %4 on delete %5")
                     .arg(key[0], key[1], key[2], key[3], key[4]);
    }
    for (const QStringList &index : rows(db, QStringLiteral("SELECT name, origin FROM pragma_index_list(?) "
                                                            "WHERE \"unique\" = 1 AND origin <> 'c'"),
                                         table)) {
        QStringList columns;
        for (const QStringList &column :
             rows(db, QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"), index[0]))
            columns << column[0];
        shape << QStringLiteral("unique (%1) from %2").arg(columns.join(QStringLiteral(", ")), index[1]);
    }
    shape.sort();
    return shape;
}

} // namespace schemainspection
