#pragma once

#include <QString>

#include <functional>

class BackupBatch;
class MachineLoader;
class QFileInfo;

// The backup of a prisma card: copies of the files that are new or changed since they were
// copied, staged in one batch and put in place once the import is kept.
namespace prismabackup {

// Stages a copy below to of each file below from whose copy is missing or holds other bytes: an
// unchanged card costs a look at each file, and a read of those of the same size. Folders that skip names, and
// links to folders, are passed over; log starts the warning about a file that cannot be staged.
void stageChanged(BackupBatch &batch, const QString &from, const QString &to, const QString &log,
                  const std::function<bool(const QFileInfo &folder)> &skip = {});

// Puts the staged copies in place through the loader, but for those of the files its run named as
// not read whole: a damaged file never replaces its copy.
void commit(BackupBatch &batch, MachineLoader &loader, const QString &log);

} // namespace prismabackup
