#include "support/releaseData.h"

#include "DormLib/backup/profileBackup.h"
#include "DormLib/backup/profileRestore.h"
#include "DormLib/common/gzip.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profile.h"

#include "support/filingProfile.h"
#include "support/loaderImportFixture.h"
#include "support/sqliteConnection.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>

namespace releasedata {

namespace {

bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(path, target))
            return false;
    }
    return true;
}

// The stored database unpacked to path; false when the folder holds none.
bool unpacked(const QString &folder, const QString &path)
{
    const QByteArray packed = testfiles::readFile(folder + QStringLiteral("/quilm.db.gz"));
    const QByteArray bytes = packed.isEmpty() ? QByteArray() : gUncompress(packed);
    return !bytes.isEmpty() && testfiles::writeFile(path, bytes);
}

} // namespace

QStringList commits()
{
    return {QStringLiteral("9760b8f"), QStringLiteral("53f4c72"), QStringLiteral("602c91e")};
}

QStringList cards()
{
    return {QStringLiteral("resmed"),   QStringLiteral("yuwell-A"),      QStringLiteral("yuwell-B"),
            QStringLiteral("yuwell-C"), QStringLiteral("yuwell-D"),      QStringLiteral("yuwell-E"),
            QStringLiteral("yuwell-F"), QStringLiteral("zeo"),           QStringLiteral("resmed-spring"),
            QStringLiteral("yuwell-spring")};
}

bool stored(const QString &commit, const QString &card)
{
    return QFileInfo::exists(storedFolder(commit, card));
}

bool marked(const QString &card)
{
    return !card.endsWith(QLatin1String("-spring")) && cardFiles(card).isEmpty();
}

QString root()
{
    const QString source = qEnvironmentVariable("QUILM_SOURCE_DIR");
    return source.isEmpty() ? QString() : source + QStringLiteral("/tests/data/releases");
}

QString card(const QString &name)
{
    return root() + QStringLiteral("/cards/") + name;
}

QStringList cardFiles(const QString &name)
{
    QStringList files;
    QDirIterator found(card(name), {QStringLiteral("*.csv"), QStringLiteral("O2Ring_*")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (found.hasNext())
        files << found.next();
    files.sort();
    return files;
}

QString storedFolder(const QString &commit, const QString &card)
{
    return root() + QLatin1Char('/') + commit + QLatin1Char('/') + card;
}

QString package(const QString &commit, const QString &card)
{
    return root() + QLatin1Char('/') + commit + QLatin1Char('/') + card + QStringLiteral("-package.quilm");
}

bool putInPlace(LoaderImportFixture &fixture, const QString &folder, QString &why)
{
    TestDatabase &db = fixture.db();
    db.close();
    // A database left beside the fixture's, with its journal, would be read along with the stored one.
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(db.path() + QLatin1String(suffix));
    if (!unpacked(folder, db.path())) {
        why = QStringLiteral("no database stored in ") + folder;
        return false;
    }
    const QString profiles = fixture.filing().home() + QStringLiteral("/Profiles");
    if (!QDir(profiles).removeRecursively() || !copyTree(folder + QStringLiteral("/Profiles"), profiles)) {
        why = QStringLiteral("the profile folder could not be copied from ") + folder;
        return false;
    }
    if (!db.open()) {
        why = QStringLiteral("the stored database did not open: ") + db.errors().join(QStringLiteral("; "));
        return false;
    }
    return true;
}

DataFolderPreferences::DataFolderPreferences()
{
    if (!p_pref) {
        m_own = std::make_unique<Preferences>(QStringLiteral("Preferences"), QString());
        p_pref = m_own.get();
    }
}

DataFolderPreferences::~DataFolderPreferences()
{
    if (m_own)
        p_pref = nullptr;
}

QString backedUp(LoaderImportFixture &fixture, const QString &folder, QString &why,
                 const std::function<void(ProfileBackup &)> &setUp)
{
    const DataFolderPreferences preferences;
    ProfileBackup backup(
        fixture.db().scalar(QStringLiteral("SELECT id FROM profiles WHERE username = 'tester'")).toLongLong());
    backup.setOutputPath(folder);
    backup.setIncludeSdData(true);
    if (setUp)
        setUp(backup);
    if (!backup.createBackup()) {
        why = QStringLiteral("backup: ") + backup.lastError();
        return QString();
    }
    return backup.backupFilePath();
}

bool restored(LoaderImportFixture &fixture, const QString &package, QString &why)
{
    const DataFolderPreferences preferences;
    // The profile is closed for the restore to replace it, as the window does.
    deleteLoaders();
    fixture.filing().profile.reset();
    p_profile = nullptr;
    ProfileRestore restore(package);
    const bool done = restore.validatePackage() && restore.checkCompatibility()
        && (restore.setNewUserName(QStringLiteral("tester")), restore.setConflictStrategy(ProfileRestore::Replace),
            restore.restoreProfile());
    if (!done)
        why = QStringLiteral("restore of ") + package + QStringLiteral(": ") + restore.lastError();
    return done;
}

bool behind(LoaderImportFixture &fixture, const QString &loaderName, int version)
{
    return fixture.db().exec(QStringLiteral("UPDATE machines SET data_version = ? WHERE loader_name = ? AND "
                                            "data_version >= ?"),
                             {version - 1, loaderName, version});
}

QStringList disabledStarts(const QString &folder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quilm.db"));
    if (!unpacked(folder, path))
        return {QStringLiteral("?")};
    SqliteConnection db(path);
    QSqlQuery query(db.db());
    if (!query.exec(QStringLiteral("SELECT start_time FROM sessions WHERE enabled = 0 ORDER BY start_time")))
        return {QStringLiteral("?")};
    const QTimeZone storedIn(kStoredIn);
    QStringList starts;
    while (query.next())
        starts << QDateTime::fromMSecsSinceEpoch(query.value(0).toLongLong(), storedIn)
                      .toString(QStringLiteral("yyyyMMdd_HHmmss"));
    return starts;
}

} // namespace releasedata
