#include "DormLib/loaders/prisma/prismaBackup.h"

#include "DormLib/common/backupBatch.h"
#include "DormLib/common/fileUtils.h"
#include "DormLib/common/logger.h"
#include "DormLib/import/importContext.h"
#include "DormLib/import/machineLoader.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace prismabackup {

void stageChanged(BackupBatch &batch, const QString &from, const QString &to, const QString &log,
                  const std::function<bool(const QFileInfo &folder)> &skip)
{
    const QFileInfoList entries = QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            if (!entry.isSymLink() && !(skip && skip(entry)))
                stageChanged(batch, entry.absoluteFilePath(), target, log, skip);
            continue;
        }
        const QFileInfo copy(target);
        // Compared by bytes, not times: the intact card's file after a damaged one of its size may
        // be older than the damaged file's copy.
        if (copy.isFile() && copy.size() == entry.size() && sameFileContent(entry.absoluteFilePath(), target))
            continue;
        if (!liesInside(target, to) || !QDir().mkpath(to) || !batch.stage(entry.absoluteFilePath(), target))
            qWarning().noquote() << log + QLatin1Char(':') << "could not back up"
                                 << terminalSafe(entry.absoluteFilePath()) << "to" << terminalSafe(target);
    }
}

void commit(BackupBatch &batch, MachineLoader &loader, const QString &log)
{
    QSet<QString> damaged;
    for (const SkippedFile &file : loader.context()->skippedFiles())
        damaged.insert(QFileInfo(file.path).canonicalFilePath());
    batch.discardIf([&damaged](const QString &source, const QString &) {
        return damaged.contains(QFileInfo(source).canonicalFilePath());
    });
    if (!loader.putBackupInPlace(batch))
        qWarning().noquote() << log + QLatin1Char(':')
                             << "some backup copies could not be put in place:" << batch.failedTargets();
}

} // namespace prismabackup
