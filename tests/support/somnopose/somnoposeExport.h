#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Somnopose CSV exports for the tests: a header line of fields and the data lines, each a list of
// fields joined with commas (a line of the single field "-" separates sessions).
namespace somnoposeexport {

QByteArray text(const QStringList &header, const QList<QStringList> &rows);
bool write(const QString &path, const QStringList &header, const QList<QStringList> &rows);

} // namespace somnoposeexport
