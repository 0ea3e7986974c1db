#pragma once

#include <QString>

#include <functional>
#include <memory>

class MachineLoader;

// Loaders of single files that are not kept in the registry: the window builds one for a single
// import (a menu command, an import by name) and deletes it afterwards. Start-up names them here,
// so that the window needs no loader's own header. Main thread only.
using FileLoaderFactory = std::function<std::unique_ptr<MachineLoader>()>;

// Names factory; a later one of the same name (compared ignoring case) replaces it.
void registerFileLoader(const QString &name, FileLoaderFactory factory);
// A new loader of that name (ignoring case, not trimmed); null when none is named so.
std::unique_ptr<MachineLoader> buildFileLoader(const QString &name);
