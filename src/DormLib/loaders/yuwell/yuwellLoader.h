#pragma once

#include "DormLib/import/cpapLoader.h"

#include <QSet>

#include <memory>
#include <vector>

class BackupBatch;
class Machine;
class YuwellFormat;

// The one importer of Yuwell data folders. It reads no file itself: each request builds one
// object per data layout and hands the folder to the first that recognises it.
class YuwellLoader : public CPAPLoader
{
    Q_OBJECT

public:
    YuwellLoader();
    ~YuwellLoader() override;

    // Creates and registers the one YuwellLoader; later calls do nothing.
    static void Register();

    bool Detect(const QString &path) override;
    // The number of sessions stored over every device found; 0 when nothing was new, -1 (with a
    // warning) when no layout matches, no session could be read, or storing failed.
    int Open(const QString &path) override;
    // 6: a session's length is the device's across a change of offset, and its sources are noted
    // under the session, so that a run at another offset finds it. 7: around the spring change,
    // recordings before and after the device's noon read apart.
    int loaderVersion() const override { return 7; }
    MachineInfo defaultInfo() const override;
    const QString &loaderName() const override;
    QStringList loaderAliases() const override;

    // The first layout, in the order A to F, that recognises path; the caller owns it. Null when none.
    std::unique_ptr<YuwellFormat> detectFormat(const QString &path);
    // The folders to import for path: path itself when a layout recognises it, and each of its
    // subfolders that a layout recognises and path's layout did not take. formats (when given)
    // receives the layout of each, in the same order.
    QStringList dataFolders(const QString &path, std::vector<std::unique_ptr<YuwellFormat>> *formats = nullptr);
    // Stages a copy of folder into the machine's backup folder when card backups are on and
    // folder is not that backup itself, but for the files in notCopied (read before and not
    // changed since, damaged, or read for a reading the store left out). A file another folder of
    // the run staged is staged again: the later folder's reading is the one stored. Always true: a
    // file that cannot be copied is logged.
    bool backupData(Machine *machine, const QString &folder, const QSet<QString> &notCopied = {});
    // Stores the sessions queued since the last call: how many were stored, -1 when storing failed.
    int finishImport();

    // Made public for the layouts, which build sessions for this loader.
    using MachineLoader::processPendingEvents;

private:
    BackupBatch *m_batch = nullptr; // the running import's backup copies
    bool m_storeFailed = false;
};
