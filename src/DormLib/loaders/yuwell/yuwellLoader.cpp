#include "DormLib/loaders/yuwell/yuwellLoader.h"

#include "DormLib/common/backupBatch.h"
#include "DormLib/common/fileUtils.h"
#include "DormLib/common/logger.h"
#include "DormLib/loaders/yuwell/yuwellFormat.h"
#include "DormLib/loaders/yuwell/yuwellFormatA.h"
#include "DormLib/loaders/yuwell/yuwellFormatB.h"
#include "DormLib/loaders/yuwell/yuwellFormatC.h"
#include "DormLib/loaders/yuwell/yuwellFormatD.h"
#include "DormLib/loaders/yuwell/yuwellFormatE.h"
#include "DormLib/loaders/yuwell/yuwellFormatF.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <functional>
#include <vector>

namespace {
const QString kYuwellLoaderName = QStringLiteral("YuwellLoader");
}

YuwellLoader::YuwellLoader()
{
    setSeriesPixmapPath(defaultInfo().series, QStringLiteral(":/icons/yuwell.png"));
}

YuwellLoader::~YuwellLoader() = default;

void YuwellLoader::Register()
{
    static bool registered = false;
    if (registered)
        return;
    registerLoader(new YuwellLoader());
    registered = true;
}

MachineInfo YuwellLoader::defaultInfo() const
{
    return MachineInfo(MT_CPAP, 0, loaderName(), QObject::tr("Yuwell"), QString(), QString(), QString(),
                       QObject::tr("Yuwell"), QDateTime::currentDateTime(), loaderVersion());
}

const QString &YuwellLoader::loaderName() const
{
    return kYuwellLoaderName;
}

QStringList YuwellLoader::loaderAliases() const
{
    return {QStringLiteral("yuwell")};
}

std::unique_ptr<YuwellFormat> YuwellLoader::detectFormat(const QString &path)
{
    // Earlier layouts win where a folder fits two.
    const std::vector<std::function<std::unique_ptr<YuwellFormat>()>> makers{
        [&] { return std::make_unique<YuwellFormatA>(this, path); },
        [&] { return std::make_unique<YuwellFormatB>(this, path); },
        [&] { return std::make_unique<YuwellFormatC>(this, path); },
        [&] { return std::make_unique<YuwellFormatD>(this, path); },
        [&] { return std::make_unique<YuwellFormatE>(this, path); },
        [&] { return std::make_unique<YuwellFormatF>(this, path); },
    };
    for (const auto &make : makers) {
        std::unique_ptr<YuwellFormat> format = make();
        if (format->detect())
            return format;
    }
    return nullptr;
}

QStringList YuwellLoader::dataFolders(const QString &path, std::vector<std::unique_ptr<YuwellFormat>> *formats)
{
    QStringList folders;
    if (!QFileInfo(path).isDir())
        return folders;
    // The folder itself, then each subfolder that the folder's own layout did not take: a card
    // or a copy may hold several devices, each in a layout of its own.
    QStringList claimed;
    auto take = [&](const QString &folder, std::unique_ptr<YuwellFormat> format) {
        folders.append(folder);
        if (formats)
            formats->push_back(std::move(format));
    };
    if (std::unique_ptr<YuwellFormat> format = detectFormat(path)) {
        claimed = format->claimedFolders();
        take(path, std::move(format));
    }
    if (claimed.contains(QDir(path).absolutePath()))
        return folders;
    for (const QString &sub : YuwellFormat::subfolders(path)) {
        if (claimed.contains(sub))
            continue;
        if (std::unique_ptr<YuwellFormat> format = detectFormat(sub))
            take(sub, std::move(format));
    }
    return folders;
}

bool YuwellLoader::Detect(const QString &path)
{
    return !dataFolders(path).isEmpty();
}

int YuwellLoader::Open(const QString &path)
{
    clearAbort();
    m_storeFailed = false;
    if (!p_profile)
        return -1;
    if (!QFileInfo(path).isDir()) {
        qWarning().noquote() << "YuwellLoader::Open:" << terminalSafe(path) << "is no folder";
        return -1;
    }
    // Each folder is read by the layout that recognised it.
    std::vector<std::unique_ptr<YuwellFormat>> formats;
    const QStringList folders = dataFolders(path, &formats);
    if (folders.isEmpty()) {
        qWarning().noquote() << "YuwellLoader::Open: no Yuwell data in" << terminalSafe(path)
                             << "or its subfolders: looked for YHSD-NEW.BYS of 65536 bytes, a folder with RunLog.bys, "
                                "and session files (*.BYS, *s.bys) naming a serial that starts with \"YH\"";
        return -1;
    }
    BackupBatch batch;
    m_batch = &batch;
    int count = 0;
    int found = 0;
    for (const std::unique_ptr<YuwellFormat> &format : formats) {
        if (abortRequested())
            break;
        const int stored = format->import();
        if (stored < 0)
            m_storeFailed = true;
        if (m_storeFailed)
            break;
        count += stored;
        found += format->sessionsFound();
    }
    m_batch = nullptr;
    if (m_storeFailed) {
        qWarning().noquote() << "YuwellLoader::Open: not every session of" << terminalSafe(path) << "could be stored";
        return -1;
    }
    if (!putBackupInPlace(batch))
        qWarning() << "YuwellLoader::Open: some backup copies could not be put in place:" << batch.failedTargets();
    if (found == 0) {
        qWarning().noquote() << "YuwellLoader::Open: no session could be read from the Yuwell data in" << folders;
        return -1;
    }
    qDebug() << "Yuwell TOTAL sessions imported" << count;
    return count;
}

bool YuwellLoader::backupData(Machine *machine, const QString &folder, const QSet<QString> &notCopied)
{
    const QString backup = QDir::cleanPath(machine->getBackupPath());
    if (backup.isEmpty() || !m_batch)
        return true;
    const QString source = QDir(folder).absolutePath();
    if (QDir(backup) == QDir(source) || QDir(backup).canonicalPath() == QDir(source).canonicalPath()) {
        qDebug().noquote() << "YuwellLoader::backupData: importing from the backup" << terminalSafe(folder);
        return true;
    }
    if (!p_profile || !p_profile->session->backupCardData())
        return true;
    const QDir sourceDir(source);
    QDirIterator it(source, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        if (notCopied.contains(from))
            continue;
        const QString to = QDir::cleanPath(backup + QLatin1Char('/') + sourceDir.relativeFilePath(from));
        if (!liesInside(to, backup) || !QDir().mkpath(QFileInfo(to).absolutePath()) || !m_batch->stage(from, to))
            qWarning().noquote() << "YuwellLoader::backupData: could not copy" << terminalSafe(from) << "to"
                                 << terminalSafe(to);
    }
    return true;
}

int YuwellLoader::finishImport()
{
    int stored = 0;
    if (!finishAddingSessions(&stored)) {
        m_storeFailed = true;
        return -1;
    }
    return stored;
}
