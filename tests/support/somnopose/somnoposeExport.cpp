#include "support/somnopose/somnoposeExport.h"

#include "support/sleepstage/fileImport.h"

namespace somnoposeexport {

QByteArray text(const QStringList &header, const QList<QStringList> &rows)
{
    QStringList lines{header.join(u',')};
    for (const QStringList &row : rows)
        lines.append(row.join(u','));
    return (lines.join(u'\n') + u'\n').toUtf8();
}

bool write(const QString &path, const QStringList &header, const QList<QStringList> &rows)
{
    return fileimport::writeText(path, text(header, rows));
}

} // namespace somnoposeexport
