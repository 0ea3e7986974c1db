#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

class QSqlRecord;

// Writes the rows of one table of the shared connection as a script of one-line INSERT
// statements, which the restore reads back line by line. Table names and filters go into the
// query as given: callers pass only names and conditions they built themselves.
class SqlExporter : public QObject
{
    Q_OBJECT

public:
    explicit SqlExporter(QObject *parent = nullptr);

    // Column name (any letter case) -> text written verbatim in place of its value.
    void setColumnOverrides(const QMap<QString, QString> &overrides);
    bool exportTable(const QString &table, const QString &filter, const QString &outputPath);
    // blobColumns are always written as X'..' literals.
    bool exportTable(const QString &table, const QString &filter, const QString &outputPath,
                     const QStringList &blobColumns);
    QString lastError() const { return m_lastError; }

    // Upper-case hex, two digits a byte; a null text for no bytes.
    static QString bytesToHex(const QByteArray &bytes);
    // A text as a one-line quoted literal: backslashes doubled, line breaks as \n and \r,
    // quotes doubled.
    static QString quoteText(const QString &text);

signals:
    void progressChanged(int rowsWritten, int totalRows);

private:
    QString buildInsert(const QString &table, const QSqlRecord &record, const QStringList &blobColumns) const;

    QString m_lastError;
    QMap<QString, QString> m_overrides;
};
