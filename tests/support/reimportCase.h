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

    // A fresh database, profile and folder (the folder kept with keepFolder); false when they
    // could not be made.
    bool restart(bool keepFolder = false);
    // Drops the profile and the folder.
    void close();

    LoaderImportFixture &fixture() const { return *m_import; }
    // The case's folder for the device's files.
    QString folder() const { return m_dir->path(); }

    // What is stored now becomes the clean import's state.
    void keepAsClean();
    const QMap<QString, QStringList> &clean() const { return m_clean; }
    void setClean(const QMap<QString, QStringList> &clean) { m_clean = clean; }
    // How what is stored now differs from the clean import; empty when it does not. Without
    // notes, the notes of what the sessions and files were read from are left out (a copy of the
    // data read last is noted as read).
    QString differenceFromClean(bool notes = true) const;

    // Writes bytes to path as a new copy of the file (a new time of change), whatever a damage
    // left there (a folder, a link); false when it cannot.
    static bool rewrite(const QString &path, const QByteArray &bytes);

    // Whether a warning that starts with the loader's class name names the path.
    static bool warnsAbout(const LogCapture &log, const QString &loaderClass, const QString &path);

    // What the import of a damaged copy must give: the import's result, the sessions stored
    // after it, and what the warning that names the damaged file says (empty: the damage cannot
    // be told, no warning names the file and nothing is noted; else the file is noted once for
    // the run's summary).
    struct Damaged
    {
        int result = 0;
        int sessions = 0;
        QString loaderClass;
        QString path;
        QString named;
    };
    // The story every loader's damage goes through, the damaged copy in place: import() imports
    // the data and gives its result; writeIntact() puts the intact data in place again as a new
    // copy. The damaged copy's import gives what damaged says and stores something other than
    // the clean import; the intact data then leaves what the clean import left (its import gives
    // intactResult, or anything not negative when repeatResult differs: a card's import counts
    // the sessions it read again), and once more gives repeatResult, changes nothing and reads
    // nothing again. Check QTest::currentTestFailed after it.
    void damagedThenIntact(const std::function<int()> &import, const std::function<bool()> &writeIntact,
                           const Damaged &damaged, int intactResult, int repeatResult);

    // The columns of a damage table: kind (a sourcedamage kind), find (a text of the file the
    // damage goes from, or "hex:" and its bytes in hex; empty: the file's start), at (bytes after
    // it), bytes, then what the
    // damaged copy's import gives: result, sessions, named.
    static void addDamageColumns();
    // The rows of the damages to the whole file: emptied, a folder, a link.
    static void addWholeFileDamages(const QString &prefix, int result, int sessions);
    // Damages the file at path as the current row says; false when it could not. damaged gets
    // the row's expectations for loaderClass.
    static bool damageAsRowSays(const QString &path, const QString &loaderClass, Damaged &damaged);

private:
    LoaderMaker m_makeLoader;
    std::unique_ptr<LoaderImportFixture> m_import;
    std::unique_ptr<QTemporaryDir> m_dir;
    QMap<QString, QStringList> m_clean;
};
