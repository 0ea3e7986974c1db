#include "support/sleepstage/fileImport.h"

#include "DormLib/import/cpapImportRun.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/eventList.h"

#include "support/logCapture.h"

#include <QFile>

namespace fileimport {

int importFiles(Profile *profile, MachineLoader &loader, const QStringList &files)
{
    CpapImportRun run(profile, &loader, files);
    if (!run.begin())
        return -100;
    run.open();
    return run.finish().result;
}

bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

QStringList runs(Session *session, ChannelID channel, qint64 fromMs)
{
    QStringList lines;
    if (!session || (!session->eventsLoaded() && !session->OpenEvents()))
        return lines;
    for (const EventList *list : session->eventlist().value(channel)) {
        QStringList points;
        for (quint32 i = 0; i < list->count(); ++i)
            points.append(QStringLiteral("%1:%2").arg((list->time(i) - fromMs) / 1000).arg(double(list->data(i))));
        lines.append(points.join(u' '));
    }
    return lines;
}

QStringList warningsNaming(const LogCapture &log, const QStringList &words)
{
    QStringList lines;
    for (const QString &line : log.problems()) {
        for (const QString &word : words) {
            if (line.contains(word)) {
                lines.append(line);
                break;
            }
        }
    }
    return lines;
}

} // namespace fileimport
