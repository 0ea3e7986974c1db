#pragma once

#include <QStringList>

#include <functional>

// Removes what interrupted work left behind: every folder directly inside folder/below (each step
// of below a real folder, never a link) whose name isLeftover accepts, with everything in it. The
// data folder may be writable by others, so nothing is reached through a path that could be
// swapped meanwhile: each folder is opened without following links and worked on through its
// handle, and only folders and files of the user running Quilm are removed. Links inside are
// removed as links. Logs each folder removed, with what naming it; returns how many went whole.
int removeLeftoverFolders(const QString &folder, const QStringList &below,
                          const std::function<bool(const QString &name)> &isLeftover, const char *what);
