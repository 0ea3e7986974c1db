#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

#include <functional>

// The start-up migration of a whole Quilm 1.x data folder: the user picks the old folder, every
// profile in it is imported by ProfileImporter under one progress window with a Cancel button,
// and a summary box ends it. The old folder is only read. GUI thread only.

// Shows the folder chooser with caption, opened at startFolder; the chosen folder, or empty
// when the user cancelled.
using LegacyFolderChooser = std::function<QString(const QString &caption, const QString &startFolder)>;

// dataFolder is the current (new) data folder, only tested for being non-empty. True when at
// least one profile was migrated, a cancelled run included.
bool migrateLegacyData(const QString &dataFolder, const LegacyFolderChooser &chooseFolder);
// The same with the system's directory chooser; with nobody to answer it counts as cancelled.
bool migrateLegacyData(const QString &dataFolder, QFileDialog::Options options);

// The names of the profile folders (holding "machines.xml") of a 1.x data folder, in name order
// ignoring case; none for a folder that already holds a "quilm.db".
QStringList findLegacyProfiles(const QString &folder);
