#include "DormLib/migration/legacyLayoutImport.h"

#include "DormLib/common/dataFolder.h"
#include "DormLib/database/appPreferencesRepository.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/database/graphLayoutsRepository.h"
#include "DormLib/database/profileRepository.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace {

const char *const kViews[] = {"daily", "overview"};

// Files stored before, by their path in the data folder and a hash of their bytes. A file that
// could not be deleted after its import is not imported again over what the user saved since.
const QString kImportedCategory = QStringLiteral("LegacyLayoutImport");

// A layout blob is a few kilobytes; anything far larger is no layout and is not read into memory.
constexpr qint64 kMaxLayoutFileBytes = 16 * 1024 * 1024;

struct PendingLayout
{
    int slot = 0;
    QString description;
    qint64 profileId = 0;
    QString view;
    int formatVersion = 0;
    QByteArray data;
    QString path;
    QString importKey;
    QString hash;
};

QHash<QString, QString> importedFiles()
{
    QHash<QString, QString> imported;
    for (const AppPreferenceRecord &record : AppPreferencesRepository().loadByCategory(kImportedCategory))
        imported.insert(record.key, record.value);
    return imported;
}

// Fills the entry's key and hash; true when exactly these bytes were imported from that path before.
bool importedBefore(PendingLayout &entry, const QHash<QString, QString> &imported)
{
    entry.importKey = QDir(GetAppData()).relativeFilePath(entry.path);
    entry.hash = QString::fromLatin1(QCryptographicHash::hash(entry.data, QCryptographicHash::Sha256).toHex());
    return imported.value(entry.importKey) == entry.hash;
}

enum class ReadResult { Read, Missing, TooLarge };

ReadResult readLayoutFile(const QString &path, QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ReadResult::Missing;
    if (file.size() > kMaxLayoutFileBytes)
        return ReadResult::TooLarge;
    bytes = file.readAll();
    return ReadResult::Read;
}

// The 16-bit little-endian value after the blob's 32-bit magic; 0 for a file too short to hold it.
int formatVersionOf(const QByteArray &bytes)
{
    if (bytes.size() < 6)
        return 0;
    return quint8(bytes.at(4)) | (quint8(bytes.at(5)) << 8);
}

// "key:description" lines; the key ends at the first colon, the rest is the description as it stands.
QHash<QString, QString> readDescriptions(const QString &path)
{
    QHash<QString, QString> descriptions;
    QByteArray bytes;
    if (readLayoutFile(path, bytes) != ReadResult::Read)
        return descriptions;
    for (const QByteArray &line : bytes.split('\n')) {
        QString text = QString::fromUtf8(line);
        if (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        const int colon = text.indexOf(QLatin1Char(':'));
        if (colon > 0)
            descriptions.insert(text.left(colon), text.mid(colon + 1));
    }
    return descriptions;
}

// Runs store on each entry inside a transaction of the caller's own and commits only when every
// entry was stored. A transaction someone else holds open is not joined: committing it here would
// end their work, and rolling back would undo it.
bool storeAll(const char *caller, const QList<PendingLayout> &pending,
              const std::function<bool(const PendingLayout &)> &store)
{
    DatabaseManager &manager = DatabaseManager::instance();
    if (manager.isInTransaction() || !manager.transaction()) {
        qWarning() << qPrintable(QLatin1String(caller) + QStringLiteral(": cannot begin a transaction - files kept"));
        return false;
    }
    AppPreferencesRepository imports;
    for (const PendingLayout &entry : pending) {
        if (!store(entry) || !imports.save(kImportedCategory, entry.importKey, entry.hash)) {
            qWarning() << qPrintable(QLatin1String(caller) + QStringLiteral(": failed to import")) << entry.path;
            manager.rollback();
            return false;
        }
    }
    if (!manager.commit()) {
        qWarning() << qPrintable(QLatin1String(caller) + QStringLiteral(": commit failed - files kept:"))
                   << manager.lastError().text();
        if (manager.isInTransaction())
            manager.rollback();
        return false;
    }
    return true;
}

void removeFile(const char *caller, const QString &path)
{
    // Stored already, and remembered: a file that stays is not imported again.
    if (QFile::exists(path) && !QFile::remove(path))
        qWarning() << qPrintable(QLatin1String(caller) + QStringLiteral(": cannot delete")) << path;
}

} // namespace

void importLegacyNamedLayouts()
{
    if (!DatabaseManager::instance().isInitialized())
        return;
    const QString folder = GetAppData() + QStringLiteral("/layoutSettings/");
    const QDir dir(folder);
    if (!dir.exists())
        return;

    // Sorted by code point, so that of two files naming one slot the later name's data remains.
    QStringList names = dir.entryList(QDir::Files);
    std::sort(names.begin(), names.end());

    GraphLayoutsRepository repository;
    const QHash<QString, QString> imported = importedFiles();
    for (const char *view : kViews) {
        const QString viewName = QLatin1String(view);
        const QRegularExpression pattern(
            QStringLiteral("^%1\\.(layout([0-9]+))\\.dzg$").arg(QRegularExpression::escape(viewName)));
        const QString descriptionsPath = folder + viewName + QStringLiteral(".descriptions.txt");
        const QHash<QString, QString> descriptions = readDescriptions(descriptionsPath);

        QList<PendingLayout> pending;
        for (const QString &name : std::as_const(names)) {
            const QRegularExpressionMatch match = pattern.match(name);
            if (!match.hasMatch())
                continue;
            const QString path = folder + name;
            PendingLayout entry;
            const ReadResult read = readLayoutFile(path, entry.data);
            if (read == ReadResult::Missing) {
                qWarning() << "importLegacyNamedLayouts: cannot open" << path << "- skipping";
                continue;
            }
            entry.formatVersion = formatVersionOf(entry.data);
            if (read == ReadResult::TooLarge) {
                qWarning() << "importLegacyNamedLayouts: skipping oversized file" << path;
                continue;
            }
            if (entry.formatVersion == 0) {
                qWarning() << "importLegacyNamedLayouts: skipping corrupt/undersized file" << path;
                continue;
            }
            const QString key = match.captured(1);
            entry.slot = match.captured(2).toInt(); // 0 when beyond int
            entry.description = descriptions.value(key, key);
            entry.path = path;
            if (importedBefore(entry, imported)) {
                removeFile("importLegacyNamedLayouts", path);
                continue;
            }
            pending.append(entry);
        }

        if (!pending.isEmpty()) {
            const bool stored = storeAll("importLegacyNamedLayouts", pending, [&](const PendingLayout &entry) {
                return repository.saveNamedLayout(viewName, entry.slot, entry.description, entry.formatVersion,
                                                  entry.data);
            });
            if (!stored)
                continue;
            for (const PendingLayout &entry : std::as_const(pending))
                removeFile("importLegacyNamedLayouts", entry.path);
        }
        removeFile("importLegacyNamedLayouts", descriptionsPath);
    }

    // Fails, and so keeps the folder, while anything is left in it, hidden entries included.
    if (dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
        QDir().rmdir(folder);
}

void importLegacyProfileLayouts()
{
    if (!DatabaseManager::instance().isInitialized())
        return;
    const QString profilesRoot = GetAppData() + QStringLiteral("/Profiles/");

    QList<PendingLayout> pending;
    const QHash<QString, QString> imported = importedFiles();
    for (const ProfileRecord &profile : ProfileRepository().findAll()) {
        // The user name becomes a path component here; one that could lead out of its folder is no
        // folder of this data folder.
        if (!ProfileRepository::isValidProfileName(profile.username)) {
            qWarning() << "importLegacyProfileLayouts: skipping profile with unusable folder name" << profile.username;
            continue;
        }
        for (const char *view : kViews) {
            PendingLayout entry;
            entry.path = profilesRoot + profile.username + QLatin1Char('/') + QLatin1String(view)
                + QStringLiteral(".dzg");
            const ReadResult read = readLayoutFile(entry.path, entry.data);
            if (read == ReadResult::Missing)
                continue;
            if (read == ReadResult::TooLarge) {
                qWarning() << "importLegacyProfileLayouts: skipping oversized file" << entry.path;
                continue;
            }
            entry.profileId = profile.id;
            entry.view = QLatin1String(view);
            entry.formatVersion = formatVersionOf(entry.data);
            if (importedBefore(entry, imported)) {
                removeFile("importLegacyProfileLayouts", entry.path);
                continue;
            }
            pending.append(entry);
        }
    }
    if (pending.isEmpty())
        return;

    GraphLayoutsRepository repository;
    const bool stored = storeAll("importLegacyProfileLayouts", pending, [&](const PendingLayout &entry) {
        return repository.saveCurrentLayout(entry.profileId, entry.view, entry.formatVersion, entry.data);
    });
    if (!stored)
        return;
    for (const PendingLayout &entry : std::as_const(pending))
        removeFile("importLegacyProfileLayouts", entry.path);
}
