#pragma once

#include "support/loaderImportFixture.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class LogCapture;
class MachineLoader;

// What a loader's tests of a damaged copy followed by the intact data share: a fresh profile and
// a fresh folder for each case, and the stored state of a clean import to compare with (every
// table as storedtables::imported gives it).
class ReimportCase
{
public:
    using LoaderMaker = std::function<std::unique_ptr<MachineLoader>()>;

    explicit ReimportCase(LoaderMaker makeLoader);

    // A fresh database, profile and folder; false when they could not be made.
    bool restart();
    // Drops the profile and the folder.
    void close();

    LoaderImportFixture &fixture() const { return *m_import; }
    // The case's folder for the device's files.
    QString folder() const { return m_dir->path(); }

    // What is stored now becomes the clean import's state.
    void keepAsClean();
    const QMap<QString, QStringList> &clean() const { return m_clean; }
    // How what is stored now differs from the clean import; empty when it does not.
    QString differenceFromClean() const;

    // Whether a warning that starts with the loader's class name names the path.
    static bool warnsAbout(const LogCapture &log, const QString &loaderClass, const QString &path);

private:
    LoaderMaker m_makeLoader;
    std::unique_ptr<LoaderImportFixture> m_import;
    std::unique_ptr<QTemporaryDir> m_dir;
    QMap<QString, QStringList> m_clean;
};
