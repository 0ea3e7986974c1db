#include "DormLib/loaders/yuwell/yuwellLoader.h"

#include "DormLib/common/backupBatch.h"
#include "DormLib/common/fileUtils.h"
#include "DormLib/loaders/yuwell/yuwellFormat.h"
#include "DormLib/loaders/yuwell/yuwellFormatA.h"
#include "DormLib/loaders/yuwell/yuwellFormatB.h"
#include "DormLib/loaders/yuwell/yuwellFormatC.h"
#include "DormLib/loaders/yuwell/yuwellFormatD.h"
#include "DormLib/loaders/yuwell/yuwellFormatE.h"
#include "DormLib/loaders/yuwell/yuwellFormatF.h"
#include "DormLib/model/machine.h"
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

bool YuwellLoader::Detect(const QString &path)
{
    if (!QFileInfo(path).isDir())
        return false;
    return detectFormat(path) != nullptr;
}

int YuwellLoader::Open(const QString &path)
{
    clearAbort();
    m_storeFailed = false;
    if (!QFileInfo(path).isDir() || !p_profile)
        return -1;
    std::unique_ptr<YuwellFormat> format = detectFormat(path);
    if (!format)
        return 0;
    BackupBatch batch;
    m_batch = &batch;
    const int count = format->import();
    m_batch = nullptr;
    if (count < 0 || m_storeFailed) {
        qWarning().noquote() << "YuwellLoader::Open: not every session of" << path << "could be stored";
        return -1;
    }
    if (!batch.commit())
        qWarning() << "YuwellLoader::Open: some backup copies could not be put in place:" << batch.failedTargets();
    qDebug() << "Yuwell TOTAL sessions imported" << count;
    return count;
}

bool YuwellLoader::backupData(Machine *machine, const QString &folder)
{
    const QString backup = QDir::cleanPath(machine->getBackupPath());
    if (backup.isEmpty() || !m_batch)
        return true;
    const QString source = QDir(folder).absolutePath();
    if (QDir(backup) == QDir(source) || QDir(backup).canonicalPath() == QDir(source).canonicalPath()) {
        qDebug().noquote() << "YuwellLoader::backupData: importing from the backup" << folder;
        return true;
    }
    if (!p_profile || !p_profile->session->backupCardData())
        return true;
    const QDir sourceDir(source);
    QDirIterator it(source, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = QDir::cleanPath(backup + QLatin1Char('/') + sourceDir.relativeFilePath(from));
        if (m_batch->isStaged(to))
            continue;
        if (!liesInside(to, backup) || !QDir().mkpath(QFileInfo(to).absolutePath()) || !m_batch->stage(from, to))
            qWarning().noquote() << "YuwellLoader::backupData: could not copy" << from << "to" << to;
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
