#pragma once

#include <QByteArray>
#include <QStringList>

#include <functional>

// Removes what interrupted work left behind: every folder directly inside folder/below (each step
// of below a real folder, never a link) whose name isLeftover accepts, with everything in it. The
// data folder may be writable by others, so nothing is reached through a path that could be
// swapped meanwhile: each folder is opened without following links and worked on through its
// handle, and only folders and files of the user running Quilm are removed. Links inside are
// removed as links. Logs each folder removed, with what naming it; returns how many went whole.
// With Marked::Only a folder is removed only when it carries the marker markLeftoverFolder wrote
// into it, naming that very folder: a folder given a leftover's name by someone else (a renamed
// profiles folder) is left alone and logged.
enum class Marked { Any, Only };
int removeLeftoverFolders(const QString &folder, const QStringList &below,
                          const std::function<bool(const QString &name)> &isLeftover, const char *what,
                          Marked marked = Marked::Any);

// Writes the marker into a folder just made for work that may be interrupted: the folder's name,
// the time, and (on Unix) the folder's device and inode. False when it could not be written.
bool markLeftoverFolder(const QString &path);
// The same for a folder that must still be empty, as one just made is: a folder of the user's
// swapped in under its name is not taken for it. Returns the folder's identity (see
// folderIdentity), empty when the folder was not marked.
QByteArray markNewLeftoverFolder(const QString &path);

// What tells the folder at path from any other put under its name later (on Unix its device and
// inode), read without following a link; empty when path is no folder of the user's own.
QByteArray folderIdentity(const QString &path);

// Removes the folder at path with everything in it the way removeLeftoverFolders does (through
// handles, never following a link, only what is the user's own), and only while path still names
// the folder identity stands for: a link or another folder put under its name meanwhile is left
// alone and logged, with what naming the work. True when nothing stands at path any more.
bool removeOwnFolder(const QString &path, const QByteArray &identity, const char *what);
// The marker's file name inside a marked folder.
extern const QString kLeftoverMarkerName;

// Whether users other than the owner may write to folder (group or other write permission).
bool writableByOthers(const QString &folder);
