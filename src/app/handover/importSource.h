#pragma once

#include <QString>

class MachineLoader;

// One location to import and the registered loader that reads it (not owned; may be null).
struct ImportSource
{
    QString path;
    MachineLoader *loader = nullptr;
};
