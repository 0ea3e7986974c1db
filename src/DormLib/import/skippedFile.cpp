#include "DormLib/import/skippedFile.h"

#include <QStringList>

#include <algorithm>

QString skippedFilesSummary(const QList<SkippedFile> &files)
{
    if (files.isEmpty())
        return QString();
    QList<QDate> nights;
    QStringList others;
    for (const SkippedFile &file : files) {
        if (!file.night.isValid())
            others.append(file.path);
        else if (!nights.contains(file.night))
            nights.append(file.night);
    }
    std::sort(nights.begin(), nights.end());
    QStringList names;
    for (const QDate &night : std::as_const(nights))
        names.append(night.toString(Qt::ISODate));
    names += others;
    return QStringLiteral("%1 %2 could not be read; the nights they belong to are incomplete: %3")
        .arg(files.size())
        .arg(files.size() == 1 ? QStringLiteral("file") : QStringLiteral("files"))
        .arg(names.join(QStringLiteral(", ")));
}
