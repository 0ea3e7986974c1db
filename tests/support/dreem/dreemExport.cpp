#include "support/dreem/dreemExport.h"

#include "support/sleepstage/fileImport.h"

#include <QStringList>

namespace dreemexport {

QByteArray text(const QList<Night> &nights)
{
    QStringList lines{QStringLiteral("# Dreem export"), QStringLiteral("# user: test"),
                      QStringLiteral("Type;Start Time;Stop Time;Sleep Onset Duration;Light Sleep Duration;"
                                     "Deep Sleep Duration;REM Duration;Wake After Sleep Onset Duration;"
                                     "Number of awakenings;Sleep efficiency;Hypnogram")};
    for (const Night &n : nights) {
        const QStringList fields{QStringLiteral("night"),
                                 n.start,
                                 n.stop,
                                 n.onset,
                                 n.light,
                                 n.deep,
                                 n.rem,
                                 n.wake,
                                 n.awakenings,
                                 n.efficiency,
                                 n.hypnogram};
        lines.append(fields.join(u';'));
    }
    return (lines.join(u'\n') + u'\n').toUtf8();
}

bool write(const QString &path, const QList<Night> &nights)
{
    return fileimport::writeText(path, text(nights));
}

} // namespace dreemexport
