#include "DormLib/import/machineLoader.h"

#include "DormLib/import/importTask.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"

namespace {

QList<MachineLoader *> s_loaders;

} // namespace

MachineLoader::MachineLoader(MachineType type, QObject *parent)
    : QObject(parent)
    , m_machineType(type)
{
}

MachineLoader::~MachineLoader() = default;

bool MachineLoader::Detect(const QString &) { return false; }
MachineInfo MachineLoader::PeekInfo(const QString &) { return MachineInfo(); }
int MachineLoader::Open(const QString &) { return -1; }
int MachineLoader::OpenFiles(const QStringList &) { return 0; }
int MachineLoader::OpenFile(const QString &) { return 0; }
QStringList MachineLoader::fileNameFilters() const { return QStringList{QString()}; }
MachineInfo MachineLoader::defaultInfo() const { return MachineInfo(); }
void MachineLoader::registerChannels() {}
void MachineLoader::queueNewSession(Session *) {}
int MachineLoader::queuedSessionCount() const { return 0; }
bool MachineLoader::finishAddingSessions(int *) { return false; }
void MachineLoader::addTask(ImportTask *) {}
void MachineLoader::runTasks(bool) {}
const QPixmap &MachineLoader::seriesPixmap(const QString &) { static QPixmap p; return p; }
QString MachineLoader::seriesPixmapPath(const QString &) const { return QString(); }
void MachineLoader::abortImport() { m_abort = true; }
void MachineLoader::setSeriesPixmapPath(const QString &series, const QString &path) { m_seriesPixmapPaths.insert(series, path); }

void registerLoader(MachineLoader *loader)
{
    if (!loader)
        return;
    loader->registerChannels();
    s_loaders.append(loader);
}

QList<MachineLoader *> loadersOfType(MachineType type)
{
    if (type == MT_UNKNOWN)
        return s_loaders;
    QList<MachineLoader *> result;
    for (MachineLoader *loader : std::as_const(s_loaders)) {
        if (loader->machineType() == type)
            result.append(loader);
    }
    return result;
}

MachineLoader *loaderForMachine(const Machine *) { return nullptr; }
MachineLoader *findLoader(const QString &) { return nullptr; }

void deleteLoaders()
{
    const QList<MachineLoader *> loaders = std::exchange(s_loaders, {});
    qDeleteAll(loaders);
}
