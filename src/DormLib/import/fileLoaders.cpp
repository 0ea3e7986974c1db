#include "DormLib/import/fileLoaders.h"

#include "DormLib/import/machineLoader.h"

#include <QHash>

namespace {

QHash<QString, FileLoaderFactory> &factories()
{
    static QHash<QString, FileLoaderFactory> table;
    return table;
}

} // namespace

void registerFileLoader(const QString &name, FileLoaderFactory factory)
{
    factories().insert(name.toLower(), std::move(factory));
}

std::unique_ptr<MachineLoader> buildFileLoader(const QString &name)
{
    const FileLoaderFactory factory = factories().value(name.toLower());
    return factory ? factory() : nullptr;
}
