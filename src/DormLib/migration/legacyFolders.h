#pragma once

#include <QDir>
#include <QStringList>

// How the import lists the folders of a Quilm 1.x profile: no hidden entries, name order ignoring
// case, and no links, so that a link loop cannot trap a copy and no link leads out of the folder.
namespace legacyfolders {

QStringList entries(const QString &path, QDir::Filters kind, const QStringList &patterns = {});

// "Journal_..." folders hold the journal machine's files.
bool isJournalFolder(const QString &name);

// The machine folders of a profile folder: every folder but the journal's, "Summaries" and "Events".
QStringList machineFolders(const QString &profilePath);

// Whether the settings file at path is the predecessor program's ("Drowsel" root), which the
// settings reader answers by ending the program: such a folder is refused before it is read.
bool isPredecessorSettings(const QString &path);

} // namespace legacyfolders
