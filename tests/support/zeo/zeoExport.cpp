#include "support/zeo/zeoExport.h"

#include "support/sleepstage/fileImport.h"

#include <QStringList>

namespace zeoexport {

namespace {

QString quoted(const QString &field)
{
    if (!field.contains(u',') && !field.contains(u'"') && !field.contains(u'\n') && !field.contains(u'\r'))
        return field;
    QString doubled = field;
    doubled.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

} // namespace

QByteArray text(const QList<Night> &nights)
{
    QStringList lines{
        QStringLiteral("Sleep Date,ZQ,Total Z,Time to Z,Time in Wake,Time in REM,Time in Light,"
                       "Time in Deep,Awakenings,Start of Night,End of Night,Morning Feel,Notes,"
                       "Sleep Graph,Detailed Sleep Graph,Firmware Version")};
    for (const Night &n : nights) {
        const QStringList fields{quoted(n.start.left(10)),
                                 n.zq,
                                 QStringLiteral("350"),
                                 n.timeToZ,
                                 n.wake,
                                 n.rem,
                                 n.light,
                                 n.deep,
                                 n.awakenings,
                                 quoted(n.start),
                                 QString(),
                                 n.morningFeel,
                                 quoted(n.notes),
                                 QString(),
                                 n.graph,
                                 QStringLiteral("2.6.3")};
        lines.append(fields.join(u','));
    }
    return (lines.join(u'\n') + u'\n').toUtf8();
}

bool write(const QString &path, const QList<Night> &nights)
{
    return fileimport::writeText(path, text(nights));
}

} // namespace zeoexport
