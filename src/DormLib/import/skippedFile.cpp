#include "DormLib/import/skippedFile.h"

#include "DormLib/common/logger.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace {

// Files named in the line; the warnings before it name every one with its path.
constexpr int kNamedFiles = 5;

} // namespace

QString skippedFilesSummary(const QList<SkippedFile> &files)
{
    if (files.isEmpty())
        return QString();
    // Pool threads note files in any order: by night, then path, files of no night last.
    QList<SkippedFile> sorted = files;
    std::stable_sort(sorted.begin(), sorted.end(), [](const SkippedFile &a, const SkippedFile &b) {
        if (a.night.isValid() != b.night.isValid())
            return a.night.isValid();
        if (a.night != b.night)
            return a.night < b.night;
        return a.path < b.path;
    });

    QStringList names;
    for (int i = 0; i < sorted.size() && i < kNamedFiles; ++i)
        names.append(terminalSafe(QFileInfo(sorted.at(i).path).fileName()));
    // A name that stands for two files is no name: those get their paths.
    for (int i = 0; i < names.size(); ++i) {
        if (names.count(names.at(i)) > 1 || names.at(i).isEmpty()) {
            const QString name = names.at(i);
            for (int j = i; j < names.size(); ++j) {
                if (names.at(j) == name)
                    names[j] = terminalSafe(sorted.at(j).path);
            }
        }
    }
    QString named = names.join(QStringLiteral(", "));
    if (sorted.size() > kNamedFiles)
        named += QStringLiteral(" and %1 more").arg(sorted.size() - kNamedFiles);

    QList<QDate> nights;
    for (const SkippedFile &file : std::as_const(sorted)) {
        if (file.night.isValid() && !nights.contains(file.night))
            nights.append(file.night);
    }
    const auto folders = std::count_if(sorted.cbegin(), sorted.cend(), [](const SkippedFile &f) { return f.folder; });
    const auto count = [](qsizetype n, const char *one, const char *many) {
        return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
    };
    QStringList counts;
    if (sorted.size() > folders)
        counts << count(sorted.size() - folders, "file", "files");
    if (folders > 0)
        counts << count(folders, "folder", "folders");
    QString line = QStringLiteral("%1 could not be read: %2").arg(counts.join(QStringLiteral(" and ")), named);
    if (nights.isEmpty())
        return line;
    QStringList dates;
    for (const QDate &night : std::as_const(nights))
        dates.append(night.toString(Qt::ISODate));
    const bool oneFile = sorted.size() == 1;
    const QString whose = nights.size() == 1 ? (oneFile ? QStringLiteral("the night it belongs to is")
                                                        : QStringLiteral("the night they belong to is"))
                                             : QStringLiteral("the nights they belong to are");
    return line + QStringLiteral("; %1 incomplete: %2").arg(whose, dates.join(QStringLiteral(", ")));
}
