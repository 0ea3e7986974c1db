#pragma once

#include <QString>
#include <QStringList>


// The program's fixed identity, its folders and the build-information lines.

QString getAppName();
QString getOrganizationName();
QString getOrganizationDomain();

// Default name of the data folder.
QString getDataFolderName();

// The data folder of Quilm 1.x when its settings name one that still exists; empty otherwise
// (always empty in portable mode).
QString previousVersionDataFolder();

// The folder holding help pages and translations; found once, then cached for the run. Never empty.
QString appResourcePath();

// Appends the standard lines (and extraLine, when not empty) to buildInfo; returns the whole list.
QStringList makeBuildInfo(const QString &extraLine);
QStringList addBuildInfo(const QString &line);
QStringList getBuildInfo();

QString getCompilerVersion();
QString getLanguageStandard();

// Folders remembered per purpose, kept per data folder in the bootstrap settings.
QString getSavedPath(const QString &purpose);
void setSavedPath(const QString &purpose, const QString &folder);
