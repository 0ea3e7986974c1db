#include "profileRestore.h"

#include "backupManifest.h"
#include "profileBackup.h"

#include "DormLib/common/dataFolder.h"
#include "DormLib/common/fileUtils.h"
#include "DormLib/common/leftoverFolders.h"
#include "DormLib/common/logger.h"
#include "DormLib/common/unzipFile.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "DormLib/profiles/userInfo.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QRandomGenerator>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Room kept free beyond what the restore itself writes.
constexpr qint64 kFreeSpaceMargin = qint64(64) * 1024 * 1024;

// Hidden, so that the data folder still reads as it did; QTemporaryDir fills in the Xs.
const QString kExtractionPrefix = QStringLiteral(".quilm_restore_");
const QString kExtractionTemplate = QStringLiteral("XXXXXX");
// Beside the profile folders: card data being copied, put in place once the rows are committed.
const QString kStagingPrefix = QStringLiteral(".quilm_restoring_");
// Beside the profile folders: where Replace moves the profile's old folder until it is removed.
// Not named after the profile: a name of 255 bytes leaves no room for more.
const QString kOldPrefix = QStringLiteral(".quilm_old_");
// Beside the profile folders: what a restore has left to do after its commit, named by its token.
const QString kJournalPrefix = QStringLiteral(".quilm_restore_journal_");
constexpr qint64 kMaxJournalBytes = 4096;
// Inside the card data a restore copies, from before its commit until its end: the journal once
// more. It tells the copy of a restore that may have committed from a leftover, and whether the
// copy reached the profile's folder, whatever became of the journal.
const QString kRestoreMarkerName = QStringLiteral(".quilm_restore_marker");
// The token's place among the restored profile's preferences: it is there once the commit is,
// with a copy of the journal beside it.
const QString kTokenCategory = QStringLiteral("restore");
const QString kTokenKey = QStringLiteral("journal");
const QString kStepsKey = QStringLiteral("steps");
const char *const kRecovery = "ProfileRestore: interrupted restore:";

constexpr int kCurrentSchema = BackupManifest::PackageSchemaVersion;
constexpr int kOldestSchema = 12;

// Tables in the order that puts every table before the tables that refer to its rows.
const QStringList &restoreOrder()
{
    static const QStringList tables = {
        QStringLiteral("profiles"),         QStringLiteral("user_info"),
        QStringLiteral("doctor_info"),      QStringLiteral("profile_preferences"),
        QStringLiteral("graph_layouts"),    QStringLiteral("channels"),
        QStringLiteral("channel_options"),  QStringLiteral("machines"),
        QStringLiteral("device_time_corrections"), QStringLiteral("imported_files"),
        QStringLiteral("sessions"),
        QStringLiteral("session_settings"), QStringLiteral("session_channels"),
        QStringLiteral("session_channel_values"), QStringLiteral("respiratory_events"),
        QStringLiteral("session_summaries"), QStringLiteral("session_slices"),
        QStringLiteral("event_lists"),      QStringLiteral("event_data"),
        QStringLiteral("daily_summaries")};
    return tables;
}

const char *const kWhat = "ProfileRestore:";

bool onWindowThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Runs work on a thread of its own while the window's events go on, calling tick on the window's
// thread now and then; away from the window's thread it runs in place.
void runAnswering(const std::function<void()> &work, const std::function<void()> &tick = {})
{
    if (!onWindowThread()) {
        work();
        return;
    }
    QEventLoop loop;
    const std::unique_ptr<QThread> worker(QThread::create(work));
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QTimer ticks;
    if (tick) {
        QObject::connect(&ticks, &QTimer::timeout, &loop, tick);
        ticks.start(100);
    }
    worker->start();
    loop.exec();
    worker->wait();
}

// Removes a folder the restore made (or took over), called name in parent, by handle; a folder of
// many small files (an unpacked package, card data) takes seconds to remove.
void removeFolderAnswering(const HeldFolder &parent, const QString &name, const HeldFolder &folder)
{
    if (folder.isOpen())
        runAnswering([&] { parent.removeFolder(name, folder, kWhat); });
}

// The profiles folder at path, reached as the path goes up to the folder above it (a data folder
// may be a link of the user's) but never through a link under its own name. Whoever's it is: the
// users of a shared data folder share it.
HeldFolder openBelow(const QString &path)
{
    const QFileInfo info(path);
    return HeldFolder::open(info.absolutePath()).sub(info.fileName(), HeldFolder::Owner::Anyone);
}

// Whether path still names folder, opened as openBelow opens it.
bool standsBelow(const QString &path, const HeldFolder &folder)
{
    const QFileInfo info(path);
    return HeldFolder::open(info.absolutePath()).holds(info.fileName(), folder);
}

// The files below folder, counted through handles.
qint64 countFiles(const HeldFolder &folder)
{
    qint64 count = 0;
    for (const QString &name : folder.names()) {
        const HeldFolder::Kind kind = folder.kind(name);
        if (kind == HeldFolder::Kind::Folder)
            count += countFiles(folder.sub(name));
        else if (kind == HeldFolder::Kind::File)
            ++count;
    }
    return count;
}

// Six letters or digits, as a temporary folder's name takes.
QString randomName()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString name;
    for (int n = 0; n < 6; ++n)
        name += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof(letters)) - 1)]);
    return name;
}

// Whether name is prefix followed by digits only (a time in ms).
bool numbered(const QString &name, const QString &prefix)
{
    return name.size() > prefix.size() && name.startsWith(prefix)
        && std::all_of(name.cbegin() + prefix.size(), name.cend(), [](QChar c) { return c.isDigit(); });
}

// What a restore has left to do after its commit, in the profiles folder.
struct Journal
{
    QString token;
    // The profile's folder.
    QString folder;
    // The card data copied, and where the profile's old folder goes meanwhile; empty without card data.
    QString staging;
    QString old;

    QString fileName() const { return kJournalPrefix + token; }
    QByteArray text() const
    {
        return QJsonDocument(QJsonObject{{QStringLiteral("token"), token},
                                         {QStringLiteral("folder"), folder},
                                         {QStringLiteral("staging"), staging},
                                         {QStringLiteral("old"), old}})
            .toJson(QJsonDocument::Compact);
    }
};

QString newToken()
{
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}

// The names of the journals in profiles, whole or not.
QStringList journalNames(const HeldFolder &profiles)
{
    QStringList names = profiles.names();
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString &name) { return !name.startsWith(kJournalPrefix); }),
                names.end());
    return names;
}

bool isToken(const QString &text)
{
    return text.size() == 32 && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
               return c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
           });
}

// Whole: a journal as a restore writes it. Damaged: no journal at all (cut short, overwritten,
// emptied). Refused: one that names anything but entries of the profiles folder that a restore makes.
enum class JournalRead { Whole, Damaged, Refused };

JournalRead parseJournal(const QByteArray &text, Journal &journal)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (text.size() > kMaxJournalBytes || error.error != QJsonParseError::NoError || !document.isObject())
        return JournalRead::Damaged;
    const QJsonObject json = document.object();
    journal.token = json.value(QStringLiteral("token")).toString();
    journal.folder = json.value(QStringLiteral("folder")).toString();
    journal.staging = json.value(QStringLiteral("staging")).toString();
    journal.old = json.value(QStringLiteral("old")).toString();
    const bool cardData = journal.staging.isEmpty()
        ? journal.old.isEmpty()
        : numbered(journal.staging, kStagingPrefix) && numbered(journal.old, kOldPrefix);
    return isToken(journal.token) && Profiles::nameRefusal(journal.folder).isEmpty() && cardData ? JournalRead::Whole
                                                                                                 : JournalRead::Refused;
}

// The journal called name in profiles, with why when it is not whole.
JournalRead readJournal(const HeldFolder &profiles, const QString &name, Journal &journal, QString &why)
{
    QFile file;
    if (!profiles.openFile(name, file)) {
        why = QStringLiteral("it is no file of the user's own");
        return JournalRead::Refused;
    }
    const JournalRead read = parseJournal(file.read(kMaxJournalBytes + 1), journal);
    if (read == JournalRead::Whole && name == journal.fileName())
        return read;
    why = read == JournalRead::Damaged ? QStringLiteral("it is damaged")
                                       : QStringLiteral("it names something outside the profiles folder");
    return read == JournalRead::Damaged ? read : JournalRead::Refused;
}

// The journal that the restore marker in folder holds; false without a whole one.
bool readMarker(const HeldFolder &folder, Journal &journal)
{
    QFile file;
    return folder.openFile(kRestoreMarkerName, file)
        && parseJournal(file.read(kMaxJournalBytes + 1), journal) == JournalRead::Whole;
}

// The token of the whole restore marker in folder; empty without one.
QString markerToken(const HeldFolder &folder)
{
    Journal journal;
    return readMarker(folder, journal) ? journal.token : QString();
}

// A restore whose commit happened: its token, the copy of its journal the database holds, and the
// restored profile's name.
struct CommittedRestore
{
    QString token;
    QString steps;
    QString username;
};

// The restores of the database whose tokens are still there; false when it cannot be read.
bool committedRestores(QMap<QString, CommittedRestore> &found)
{
    QSqlQuery query(DatabaseManager::instance().database());
    query.prepare(QStringLiteral("SELECT t.value, s.value, p.username FROM profile_preferences t "
                                 "JOIN profiles p ON p.id = t.profile_id "
                                 "LEFT JOIN profile_preferences s ON s.profile_id = t.profile_id "
                                 "AND s.category = t.category AND s.key = :s "
                                 "WHERE t.category = :c AND t.key = :k"));
    query.bindValue(QStringLiteral(":s"), kStepsKey);
    query.bindValue(QStringLiteral(":c"), kTokenCategory);
    query.bindValue(QStringLiteral(":k"), kTokenKey);
    if (!query.exec()) {
        qWarning().noquote() << kRecovery << "cannot read the database:" << query.lastError().text();
        return false;
    }
    while (query.next())
        found.insert(query.value(0).toString(),
                     {query.value(0).toString(), query.value(1).toString(), query.value(2).toString()});
    return true;
}

// Drops the token and the copy of the journal beside it.
bool dropToken(const QString &token)
{
    QSqlQuery query(DatabaseManager::instance().database());
    query.prepare(QStringLiteral("DELETE FROM profile_preferences WHERE (profile_id, category) IN (SELECT profile_id, "
                                 "category FROM profile_preferences WHERE category = :c AND key = :k AND value = :t)"));
    query.bindValue(QStringLiteral(":c"), kTokenCategory);
    query.bindValue(QStringLiteral(":k"), kTokenKey);
    query.bindValue(QStringLiteral(":t"), token);
    if (query.exec())
        return true;
    qWarning().noquote() << "ProfileRestore: cannot drop the restore's token:" << query.lastError().text();
    return false;
}

// Where card data that could not be put in place is kept, beside the profile's folder: out of the
// staging name, which a later start sweeps away.
QString keptName(const QString &folder)
{
    return fittedFileName(QString(), folder,
                          QStringLiteral(".restored_") + QString::number(QDateTime::currentMSecsSinceEpoch()));
}

// Does what a journal whose restore committed names, each step unless done already: the old
// folder moved out, the card data renamed in, the old folder removed, the profile's folder made
// when there was no card data. False, with nothing more done, at a name that stands for anything
// but what the restore left there. Card data that is neither under its copy's name nor in the
// profile's folder is gone: the replaced folder then stays the profile's, and a warning says so.
bool putInPlace(const HeldFolder &profiles, const Journal &journal)
{
    const QString shown = profiles.path() + QLatin1Char('/');
    const auto refuse = [&](const QString &name) {
        qWarning().noquote() << kRecovery << "leaving" << shown + name << "alone: it is not what the restore left there";
        return false;
    };
    const HeldFolder::Kind own = profiles.kind(journal.folder);
    if (own != HeldFolder::Kind::None && own != HeldFolder::Kind::Folder)
        return refuse(journal.folder);
    const bool copied = !journal.staging.isEmpty() && profiles.kind(journal.staging) != HeldFolder::Kind::None;
    if (copied) {
        const HeldFolder staging = profiles.sub(journal.staging);
        if (!staging.isOpen())
            return refuse(journal.staging);
        if (own == HeldFolder::Kind::Folder) {
            if (profiles.kind(journal.old) != HeldFolder::Kind::None)
                return refuse(journal.old);
            if (!profiles.rename(journal.folder, journal.old))
                return refuse(journal.folder);
            qDebug().noquote() << kRecovery << "moved the replaced folder" << shown + journal.folder << "to"
                               << journal.old;
        }
        staging.removeFile(kLeftoverMarkerName);
        if (!profiles.rename(journal.staging, journal.folder))
            return refuse(journal.staging);
        qDebug().noquote() << kRecovery << "put the restored card data in place:" << shown + journal.folder;
    }
    const bool lost = !journal.staging.isEmpty() && !copied
        && markerToken(profiles.sub(journal.folder)) != journal.token;
    const bool oldThere = !journal.old.isEmpty() && profiles.kind(journal.old) != HeldFolder::Kind::None;
    if (lost) {
        if (oldThere && profiles.kind(journal.folder) == HeldFolder::Kind::None
            && profiles.holds(journal.old, profiles.sub(journal.old)) && profiles.rename(journal.old, journal.folder))
            qDebug().noquote() << kRecovery << "moved the replaced folder back to" << shown + journal.folder;
        qWarning().noquote() << kRecovery << "the card data restored into" << shown + journal.folder
                             << "is missing: its copy" << shown + journal.staging << "is gone;"
                             << (profiles.kind(journal.folder) == HeldFolder::Kind::None
                                     ? "the profile has its records only"
                                     : "the folder keeps what it held before");
    } else if (oldThere) {
        const HeldFolder old = profiles.sub(journal.old);
        if (!old.isOpen())
            qWarning().noquote() << kRecovery << "leaving" << shown + journal.old << "alone: it is no folder of the user's own";
        profiles.removeFolder(journal.old, old, kRecovery);
    }
    if (profiles.kind(journal.folder) == HeldFolder::Kind::None) {
        if (!profiles.make(journal.folder, 0777).isOpen())
            return refuse(journal.folder);
        qDebug().noquote() << kRecovery << "made the profile's folder" << shown + journal.folder;
    }
    return true;
}

// After putInPlace failed for a restore whose journal is lost: what stands is left as it is, but
// out of the way of later starts, the copy under a name of its own and the replaced folder back
// under the profile's. False when the copy still holds its staging name.
bool settle(const HeldFolder &profiles, const Journal &journal)
{
    const QString shown = profiles.path() + QLatin1Char('/');
    if (!journal.old.isEmpty() && profiles.kind(journal.folder) == HeldFolder::Kind::None
        && profiles.kind(journal.old) == HeldFolder::Kind::Folder)
        profiles.rename(journal.old, journal.folder);
    const HeldFolder staging = journal.staging.isEmpty() ? HeldFolder() : profiles.sub(journal.staging);
    if (!staging.isOpen())
        return true;
    const QString kept = keptName(journal.folder);
    if (!profiles.rename(journal.staging, kept))
        return false;
    staging.removeFile(kLeftoverMarkerName);
    staging.removeFile(kRestoreMarkerName);
    qWarning().noquote() << kRecovery << "the card data restored for" << shown + journal.folder << "stays in"
                         << shown + kept;
    return true;
}

} // namespace

// Far beyond any real profile (years of waveforms and card copies are a few GB), small enough
// that a crafted archive cannot fill the disk.
const qint64 ProfileRestore::MaxUnpackedBytes = qint64(64) * 1024 * 1024 * 1024;
const int ProfileRestore::MaxPackageEntries = int(UnzipFile::MaxEntries);

ProfileRestore::EntryNameFault ProfileRestore::entryNameFault(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QLatin1Char(':')) || QDir::isAbsolutePath(name))
        return EntryNameFault::Unsafe;
    const QStringList parts = name.split(QLatin1Char('/'));
    bool tooLong = false;
    for (const QString &part : parts) {
        if (part == QLatin1String(".."))
            return EntryNameFault::Unsafe;
        for (const QChar c : part) {
            if (c.unicode() < 0x20)
                return EntryNameFault::Unsafe;
        }
        // A card's own file system allows 255 characters, which may take more bytes than a name may.
        tooLong = tooLong || part.toUtf8().size() > kMaxFileNameBytes;
    }
    return tooLong ? EntryNameFault::TooLong : EntryNameFault::None;
}

bool ProfileRestore::isSafeEntryName(const QString &name)
{
    return entryNameFault(name) == EntryNameFault::None;
}

ProfileRestore::ProfileRestore(const QString &packagePath, QObject *parent)
    : QObject(parent)
    , m_packagePath(packagePath)
    , m_extractParent(GetAppData())
    , m_maxUnpackedBytes(MaxUnpackedBytes)
    , m_maxEntries(MaxPackageEntries)
{
    qDebug() << "ProfileRestore::ProfileRestore constructor";
}

ProfileRestore::~ProfileRestore()
{
    if (!m_extract.isOpen())
        return;
    const QString name = m_extract.name();
    if (!onWindowThread()) {
        m_dataFolder.removeFolder(name, m_extract, kWhat);
        return;
    }
    // Nothing waits for it here: the window goes on at once. A folder still there when Quilm ends
    // carries its marker and goes at the next start.
    const auto parent = std::make_shared<HeldFolder>(std::move(m_dataFolder));
    const auto folder = std::make_shared<HeldFolder>(std::move(m_extract));
    QThreadPool::globalInstance()->start([parent, folder, name] { parent->removeFolder(name, *folder, kWhat); });
}

void ProfileRestore::setUnpackLimits(qint64 maxBytes, int maxEntries)
{
    m_maxUnpackedBytes = maxBytes;
    m_maxEntries = maxEntries;
}

void ProfileRestore::removeExtractionFolder()
{
    removeFolderAnswering(m_dataFolder, m_extract.name(), m_extract);
    m_extract.close();
    m_dataFolder.close();
    m_extractDir.clear();
}

bool ProfileRestore::extractionStands() const
{
    return m_dataFolder.holds(m_extract.name(), m_extract) && m_dataFolder.standsAt(m_extractParent);
}

QString ProfileRestore::replacedText(const QString &folder)
{
    return tr("The folder %1 that the restore made was replaced while it ran; nothing was restored.")
        .arg(QDir::toNativeSeparators(folder));
}

void ProfileRestore::removeLeftoverFolders(const QString &dataFolder)
{
    const int extractionName = kExtractionPrefix.size() + kExtractionTemplate.size();
    ::removeLeftoverFolders(
        dataFolder, {},
        [extractionName](const QString &name) {
            return name.size() == extractionName && name.startsWith(kExtractionPrefix);
        },
        "ProfileRestore: unfinished restore:", Marked::Only);
    // Card data copied by a restore that never reached its end, unless its commit may have (a
    // journal names it, or it carries the restore's marker): that is for finishInterruptedRestores
    // to tell once the database is open.
    const HeldFolder profiles = openBelow(dataFolder + QStringLiteral("/Profiles"));
    QSet<QString> needed;
    for (const QString &name : journalNames(profiles)) {
        Journal journal;
        QString why;
        if (readJournal(profiles, name, journal, why) == JournalRead::Whole)
            needed.insert(journal.staging);
    }
    ::removeLeftoverFolders(
        dataFolder, {QStringLiteral("Profiles")},
        [&](const QString &name) {
            return numbered(name, kStagingPrefix) && !needed.contains(name)
                && profiles.sub(name).kind(kRestoreMarkerName) == HeldFolder::Kind::None;
        },
        "ProfileRestore: unfinished restore:", Marked::Only);
}

void ProfileRestore::finishInterruptedRestores(const QString &dataFolder)
{
    const HeldFolder profiles = openBelow(dataFolder + QStringLiteral("/Profiles"));
    const QString shown = profiles.path() + QLatin1Char('/');
    QMap<QString, CommittedRestore> committed;
    if (!committedRestores(committed))
        return;
    // The copies of card data whose restores committed: they stay until they are put in place.
    QSet<QString> copies;
    for (const CommittedRestore &restore : std::as_const(committed)) {
        Journal journal;
        if (parseJournal(restore.steps.toUtf8(), journal) == JournalRead::Whole)
            copies.insert(journal.staging);
    }
    // Stagings that carry a marker, by their names.
    QStringList marked;
    for (const QString &name : profiles.names()) {
        if (numbered(name, kStagingPrefix) && profiles.sub(name).kind(kRestoreMarkerName) != HeldFolder::Kind::None)
            marked << name;
    }
    // The journal of a committed restore whose own is not whole: the copy the database holds, else
    // the marker in its card data; false when neither tells.
    const auto stepsOf = [&](const CommittedRestore &restore, Journal &journal) {
        if (parseJournal(restore.steps.toUtf8(), journal) == JournalRead::Whole && journal.token == restore.token)
            return true;
        return std::any_of(marked.cbegin(), marked.cend(), [&](const QString &name) {
            return readMarker(profiles.sub(name), journal) && journal.token == restore.token
                && journal.staging == name;
        });
    };
    // Tokens of committed restores left as they stand: their copies stay.
    QSet<QString> unfinished;
    // Finishes a committed restore from its journal when whole, else from what stepsOf finds; one
    // that cannot be finished without its journal is settled, and said once.
    const auto finish = [&](const CommittedRestore &restore, const Journal *whole, const QString &journalName) {
        Journal journal;
        if (whole) {
            journal = *whole;
        } else if (!stepsOf(restore, journal)) {
            journal = Journal{restore.token, restore.username, QString(), QString()};
            qWarning().noquote() << kRecovery << "cannot tell what the restore of" << shown + restore.username
                                 << "left undone: its journal is damaged or gone; the folder stays as it is";
        }
        if (!putInPlace(profiles, journal)) {
            if (whole)
                qWarning().noquote() << kRecovery << "its journal stays:" << shown + journalName;
            if (whole || !settle(profiles, journal)) {
                unfinished.insert(restore.token);
                copies.insert(journal.staging);
                return;
            }
        }
        if (!dropToken(restore.token)) {
            unfinished.insert(restore.token);
            return;
        }
        const HeldFolder own = profiles.sub(journal.folder);
        if (markerToken(own) == restore.token)
            own.removeFile(kRestoreMarkerName);
        qDebug().noquote() << kRecovery << "finished the restore of" << journal.folder;
        if (!journalName.isEmpty() && profiles.removeFile(journalName))
            qDebug().noquote() << kRecovery << "removed the journal" << shown + journalName;
    };
    for (const QString &name : journalNames(profiles)) {
        // Half written: its restore never reached the commit, and its card data went with the sweep.
        if (name.endsWith(QLatin1String(".part")) && profiles.kind(name) == HeldFolder::Kind::File) {
            if (profiles.removeFile(name))
                qDebug().noquote() << kRecovery << "removed the unfinished journal" << shown + name;
            continue;
        }
        Journal journal;
        QString why;
        const JournalRead read = readJournal(profiles, name, journal, why);
        // A damaged journal still has its token in its name.
        const QString token = read == JournalRead::Whole ? journal.token : name.mid(kJournalPrefix.size());
        if (read == JournalRead::Refused || !isToken(token)) {
            qWarning().noquote() << kRecovery << "leaving" << shown + name << "alone:" << why;
            unfinished.insert(name.mid(kJournalPrefix.size()));
            committed.remove(name.mid(kJournalPrefix.size()));
            continue;
        }
        if (committed.contains(token)) {
            finish(committed.take(token), read == JournalRead::Whole ? &journal : nullptr, name);
            continue;
        }
        // Stopped before its commit, or once its token was dropped, when its marker may still lie
        // in the profile's folder.
        if (read == JournalRead::Whole) {
            if (!journal.staging.isEmpty())
                ::removeLeftoverFolders(
                    dataFolder, {QStringLiteral("Profiles")},
                    [&journal](const QString &folder) { return folder == journal.staging; }, kRecovery,
                    Marked::Only);
            const HeldFolder own = profiles.sub(journal.folder);
            if (markerToken(own) == token)
                own.removeFile(kRestoreMarkerName);
        }
        if (profiles.removeFile(name))
            qDebug().noquote() << kRecovery << "removed the journal" << shown + name;
    }
    for (const CommittedRestore &restore : std::as_const(committed))
        finish(restore, nullptr, QString());
    // Copies that carry a restore's marker but whose restore never committed.
    ::removeLeftoverFolders(
        dataFolder, {QStringLiteral("Profiles")},
        [&](const QString &name) {
            return marked.contains(name) && !copies.contains(name)
                && !unfinished.contains(markerToken(profiles.sub(name)));
        },
        kRecovery, Marked::Only);
}

QString ProfileRestore::lineTooLongText(const QString &script)
{
    return tr("A line of %1 in the backup package is longer than %2 MB; the package is refused.")
        .arg(script)
        .arg(MaxSqlLineBytes / (1024 * 1024));
}

QString ProfileRestore::changedScriptText(const QString &script)
{
    return tr("Backup integrity check failed: %1 changed after the package was validated.").arg(script);
}

QString ProfileRestore::profileDataDir(const QString &name) const
{
    if (!p_pref)
        return QString();
    return p_pref->Expand(QStringLiteral("{home}/Profiles")) + QLatin1Char('/') + name;
}

bool ProfileRestore::validatePackage()
{
    m_lastError.clear();
    m_manifest = QJsonObject();
    qDebug() << "ProfileRestore::validatePackage entered";
    if (!QFileInfo::exists(m_packagePath)) {
        m_lastError = tr("ProfileRestore::validatePackage Backup file not found: %1").arg(m_packagePath);
        return false;
    }
    if (extractPackage() && parseManifest() && verifyChecksum())
        return true;
    // Nothing of a refused package is kept.
    removeExtractionFolder();
    m_scriptHashes.clear();
    return false;
}

QString ProfileRestore::packageRefusal(const QString &path, const QString &shown, qint64 maxBytes, int maxEntries,
                                       qint64 *unpacked, QStringList *names)
{
    UnzipFile unzip;
    // Folders count as well: unpacking makes each of them. The count is read before the archive's
    // directory is, so a huge directory is refused before it takes any memory.
    unzip.SetMaxEntries(maxEntries);
    if (!unzip.Open(path)) {
        switch (unzip.refusal()) {
        case UnzipFile::Refusal::TooManyEntries:
            return tr("The backup package holds %1 files, more than the %2 a backup can hold: %3")
                .arg(unzip.DeclaredEntries())
                .arg(maxEntries)
                .arg(shown);
        case UnzipFile::Refusal::SharedData:
            return tr("The backup package is refused: %1: %2").arg(unzip.refusalText(), shown);
        case UnzipFile::Refusal::None:
            break;
        }
        return tr("Cannot open backup package: %1").arg(shown);
    }
    qint64 total = 0;
    QString error;
    // Entry by entry: no list of them all beside the library's own. Folders too: unpacking makes them.
    const auto check = [&](const UnzipFile::EntryInfo &entry) {
        if (entry.link || !entry.textName || !isSafeEntryName(entry.name)) {
            qWarning() << "ProfileRestore::checkArchiveEntries: refusing entry" << entry.name << "in" << shown;
            error = tr("The backup package contains an unsafe file name (%1): %2").arg(terminalSafe(entry.name), shown);
            return false;
        }
        // Deeper, the unpacked package could not be removed again.
        const int depth = entryFolderDepth(entry.name);
        if (depth > kMaxFolderDepth) {
            qWarning() << "ProfileRestore::checkArchiveEntries: entry" << depth << "folders deep in" << shown;
            error = tr("The backup package holds folders nested %1 deep, more than the %2 a restore can unpack: %3")
                        .arg(depth)
                        .arg(kMaxFolderDepth)
                        .arg(shown);
            return false;
        }
        if (entry.size < 0) {
            error = tr("The backup package is damaged: %1 cannot be read: %2").arg(entry.name, shown);
            return false;
        }
        total += entry.size;
        if (total > maxBytes) {
            error = tr("The backup package would unpack to more than %1 MB and is refused: %2")
                        .arg(maxBytes / (1024 * 1024))
                        .arg(shown);
            return false;
        }
        // Packages are written at level 1, which stays near 230:1.
        if (UnzipFile::InflatesTooFar(entry)) {
            qWarning() << "ProfileRestore::checkArchiveEntries: entry" << entry.name << "would inflate from"
                       << entry.compressedSize << "to" << entry.size << "bytes";
            error = tr("The backup package contains a file that would inflate more than %1 times (%2) and is "
                       "refused: %3")
                        .arg(UnzipFile::MaxInflateRatio)
                        .arg(entry.name, shown);
            return false;
        }
        if (entry.name == QLatin1String("manifest.json") && entry.size > BackupManifest::MaxFileBytes) {
            error = tr("Cannot load manifest.json: %1").arg(BackupManifest::tooLargeText());
            return false;
        }
        if (names)
            names->append(entry.name);
        return true;
    };
    unzip.ForEachEntry(check, UnzipFile::Folders::Listed);
    if (unpacked)
        *unpacked = total;
    return error;
}

bool ProfileRestore::checkArchiveEntries(const QString &path)
{
    qint64 total = 0;
    m_lastError = packageRefusal(path, path, m_maxUnpackedBytes, m_maxEntries, &total);
    if (!m_lastError.isEmpty())
        return false;
    // The unpacked files, then the restored rows and card data, all land on the data folder's disk.
    const QStorageInfo storage(m_extractParent);
    const qint64 needed = 2 * total + kFreeSpaceMargin;
    if (storage.isValid() && storage.bytesAvailable() >= 0 && needed > storage.bytesAvailable()) {
        m_lastError = tr("There is not enough free disk space to restore this backup package: it needs %1 MB, "
                         "%2 MB are free in %3.")
                          .arg(needed / (1024 * 1024))
                          .arg(storage.bytesAvailable() / (1024 * 1024))
                          .arg(QDir::toNativeSeparators(m_extractParent));
        return false;
    }
    return true;
}

bool ProfileRestore::extractPackage()
{
    removeExtractionFolder();
    m_scriptHashes.clear();
    if (!QDir().mkpath(m_extractParent)) {
        m_lastError = tr("Failed to create temporary directory for extraction in %1")
                          .arg(QDir::toNativeSeparators(m_extractParent));
        return false;
    }
    if (!checkArchiveEntries(m_packagePath))
        return false;
    // A new folder with a random name that only this user may enter, held open from the moment it
    // is made: nobody can make it in advance, read the unpacked tables or change them before they
    // are replayed, and nothing is unpacked into a folder or link put under its name. Only a
    // folder that carries the marker written into it is swept away after a crash.
    m_dataFolder = HeldFolder::open(m_extractParent);
    m_extract = m_dataFolder.make(kExtractionPrefix + randomName(), 0700, true);
    if (!m_extract.isOpen()) {
        qWarning() << "ProfileRestore::extractPackage: cannot make a marked folder in" << m_extractParent;
        m_lastError = tr("Failed to create temporary directory for extraction in %1")
                          .arg(QDir::toNativeSeparators(m_extractParent));
        m_dataFolder.close();
        return false;
    }
    m_extractDir = m_extract.path();
    UnzipFile unzip;
    if (!unzip.Open(m_packagePath)) {
        m_lastError = tr("Cannot open backup package: %1").arg(m_packagePath);
        removeExtractionFolder();
        return false;
    }
    // Rows are replayed a line at a time: a script with an overlong line is refused as it unpacks.
    qint64 lineBytes = 0;
    bool lineTooLong = false;
    const auto scanLines = [&](const QString &name, QByteArrayView block) {
        if (!name.startsWith(QLatin1String("database/")) || !name.endsWith(QLatin1String(".sql"), Qt::CaseInsensitive))
            return true;
        if (block.isEmpty()) {
            lineBytes = 0;
            return true;
        }
        qsizetype from = 0;
        for (;;) {
            const qsizetype end = block.indexOf('\n', from);
            lineBytes += (end < 0 ? block.size() : end) - from;
            if (lineBytes > MaxSqlLineBytes) {
                lineTooLong = true;
                m_lastError = lineTooLongText(name.mid(name.lastIndexOf(QLatin1Char('/')) + 1));
                return false;
            }
            if (end < 0)
                return true;
            lineBytes = 0;
            from = end + 1;
        }
    };
    if (!unzip.ExtractAllAt(m_extract.handle(), scanLines)) {
        unzip.Close();
        if (!lineTooLong)
            m_lastError = tr("Failed to extract backup package: %1").arg(m_packagePath);
        removeExtractionFolder();
        return false;
    }
    unzip.Close();
    if (!extractionStands()) {
        qWarning() << "ProfileRestore::extractPackage:" << m_extractDir << "was replaced while it was unpacked";
        m_lastError = replacedText(m_extractDir);
        removeExtractionFolder();
        return false;
    }
    return true;
}

bool ProfileRestore::parseManifest()
{
    const QString path = m_extractDir + QStringLiteral("/manifest.json");
    qDebug() << "ProfileRestore::parseManifest" << path;
    BackupManifest manifest;
    QFile file;
    if (!m_extract.openFile(QStringLiteral("manifest.json"), file)) {
        m_lastError = tr("Cannot load manifest.json: %1")
                          .arg(QStringLiteral("Cannot open manifest file for reading: %1").arg(path));
        return false;
    }
    if (!manifest.loadFromFile(file)) {
        m_lastError = tr("Cannot load manifest.json: %1").arg(manifest.lastError());
        return false;
    }
    if (!BackupManifest::isValidManifest(manifest.toJson())) {
        m_lastError = tr("manifest.json is not valid: %1").arg(manifest.lastError());
        return false;
    }
    m_manifest = manifest.toJson();
    return true;
}

bool ProfileRestore::verifyChecksum()
{
    const QString expected =
        m_manifest.value(QStringLiteral("checksums")).toObject().value(QStringLiteral("database_export")).toString();
    // One pass over the scripts gives the package's digest and each script's own, which is
    // checked again as the script is replayed.
    QCryptographicHash script(QCryptographicHash::Sha256);
    const auto inspect = [&](const QString &name, const QByteArray &block) {
        if (!block.isEmpty()) {
            script.addData(block);
            return true;
        }
        m_scriptHashes.insert(name, script.result());
        script.reset();
        return true;
    };
    m_scriptHashes.clear();
    const QString actual = databaseExportChecksum(m_extract.sub(QStringLiteral("database")), inspect);
    if (actual.isEmpty()) {
        m_lastError = tr("Backup integrity check failed: could not compute checksum of extracted database files.");
        m_scriptHashes.clear();
        m_manifest = QJsonObject();
        return false;
    }
    if (!expected.isEmpty() && actual != expected) {
        m_lastError = tr("Backup integrity check failed: database export checksum mismatch. The file may be corrupted "
                         "or tampered with.");
        m_scriptHashes.clear();
        m_manifest = QJsonObject();
        return false;
    }
    return true;
}

bool ProfileRestore::checkCompatibility()
{
    if (m_manifest.isEmpty()) {
        m_lastError = tr("validatePackage() must be called successfully before checkCompatibility().");
        return false;
    }
    const int schema = BackupManifest::heldSchemaVersion(m_manifest);
    if (schema >= kCurrentSchema + 1) {
        m_lastError = tr("This backup was created with a newer version of Quilm (schema v%1) than the one currently "
                         "installed (schema v%2).  Please upgrade Quilm before restoring this backup.")
                          .arg(schema)
                          .arg(kCurrentSchema);
        return false;
    }
    if (schema <= kOldestSchema - 1) {
        m_lastError = tr("This backup was created with schema v%1, which is too old to restore directly (minimum "
                         "supported version is v%2).  Please use an older version of Quilm to restore this backup, "
                         "then re-export your data.")
                          .arg(schema)
                          .arg(kOldestSchema);
        return false;
    }
    const QString format = m_manifest.value(QStringLiteral("format_version")).toVariant().toString();
    if (format != QLatin1String("2.0")) {
        m_lastError = tr("Unsupported backup format version '%1' (expected '2.0').  This backup may have been created "
                         "by a different version of Quilm.")
                          .arg(format);
        return false;
    }
    return true;
}

bool ProfileRestore::hasNameConflict(const QString &name)
{
    if (m_manifest.isEmpty())
        return false;
    QString user = name;
    if (user.isEmpty())
        user = m_manifest.value(QStringLiteral("profile")).toObject().value(QStringLiteral("username")).toString();
    if (user.isEmpty())
        return false;
    DatabaseManager &manager = DatabaseManager::instance();
    if (manager.isInitialized()) {
        QSqlQuery query(manager.database());
        query.prepare(QStringLiteral("SELECT COUNT(*) FROM profiles WHERE username = :u"));
        query.bindValue(QStringLiteral(":u"), user);
        if (query.exec() && query.next() && query.value(0).toLongLong() > 0)
            return true;
    }
    const QString folder = profileDataDir(user);
    return !folder.isEmpty() && QFileInfo::exists(folder);
}

void ProfileRestore::setNewUserName(const QString &name)
{
    qDebug() << "ProfileRestore::setNewUserName" << name;
    m_newUserName = name;
}

void ProfileRestore::setConflictStrategy(ConflictStrategy strategy)
{
    m_strategy = strategy;
}

void ProfileRestore::cancel()
{
    m_cancel.exchange(true);
}

bool ProfileRestore::fail(const QString &error)
{
    m_lastError = error;
    // Gone before the window hears of the end, while it still shows the restore as running.
    removeExtractionFolder();
    emit restoreFailed(error);
    return false;
}

QString ProfileRestore::resolveNameConflict(const QString &takenName)
{
    switch (m_strategy) {
    case Replace:
        return takenName;
    case Rename:
        if (m_newUserName.isEmpty() || m_newUserName == takenName)
            return takenName + QStringLiteral("_restored_")
                   + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
        return m_newUserName;
    case Abort:
    default:
        m_lastError = tr("A profile named '%1' already exists. Set a conflict resolution strategy (Rename or Replace) "
                         "and retry.")
                          .arg(takenName);
        return QString();
    }
}

bool ProfileRestore::restoreProfile()
{
    qDebug() << "ProfileRestore::restoreProfile entered";
    m_lastError.clear();
    m_restoredProfileId = -1;
    m_cancel.store(false);
    m_profileMap.clear();
    m_machineMap.clear();
    m_sessionMap.clear();
    m_sessionChannelMap.clear();
    m_eventListMap.clear();

    emit progressChanged(0, tr("Preparing restore..."));
    if (m_manifest.isEmpty())
        return fail(tr("validatePackage() must be called successfully before restoreProfile()."));
    if (m_newUserName.isEmpty())
        m_newUserName =
            m_manifest.value(QStringLiteral("profile")).toObject().value(QStringLiteral("username")).toString();
    // The name becomes a folder below the profiles folder: one that could not be made is refused
    // before anything is written, as a new profile's is.
    const QString refusal = Profiles::nameRefusal(m_newUserName);
    if (!refusal.isEmpty())
        return fail(refusal);
    // The unpacked files never outlive a restore; every script is checked against its validated
    // digest as it is replayed, so a package changed since the validation is refused.
    const auto cleanUp = qScopeGuard([this] { removeExtractionFolder(); });
    if (m_extractDir.isEmpty()) {
        const QMap<QString, QByteArray> validated = m_scriptHashes;
        const bool extracted = extractPackage();
        m_scriptHashes = validated;
        if (!extracted)
            return fail(m_lastError);
    }
    if (!DatabaseManager::instance().isInitialized())
        return fail(tr("Database is not open."));
    if (hasNameConflict(m_newUserName)) {
        // Replacing deletes the profile's rows and folder, which the open profile still uses.
        if (m_strategy == Replace && p_profile && p_profile->user && p_profile->user->userName() == m_newUserName)
            return fail(tr("The profile '%1' is open. Close it before replacing it.").arg(m_newUserName));
        const QString resolved = resolveNameConflict(m_newUserName);
        if (resolved.isEmpty())
            return fail(m_lastError);
        // A name made longer by its suffix may no longer fit.
        const QString longer = Profiles::nameRefusal(resolved);
        if (!longer.isEmpty())
            return fail(longer);
        m_newUserName = resolved;
    }
    const QJsonObject options = m_manifest.value(QStringLiteral("export_options")).toObject();
    m_includesSdData = options.value(QStringLiteral("includes_sd_data")).toBool(false);

    emit progressChanged(10, tr("Restoring database..."));
    if (!restoreInTransaction())
        return fail(m_lastError);

    emit progressChanged(100, tr("Restore complete."));
    removeExtractionFolder();
    emit restoreCompleted(m_restoredProfileId, m_newUserName);
    return true;
}

bool ProfileRestore::restoreInTransaction()
{
    const HeldFolder scripts = m_extract.sub(QStringLiteral("database"));
    qDebug() << "ProfileRestore::restoreInTransaction entered";
    QSqlDatabase db = DatabaseManager::instance().database();
    if (!db.transaction()) {
        m_lastError = tr("Failed to start database transaction.");
        return false;
    }
    // The profiles folder and the folder the card data is copied to, held open.
    const QString destination = profileDataDir(m_newUserName);
    const QString profilesPath = QFileInfo(destination).absolutePath();
    HeldFolder profiles;
    HeldFolder staging;
    QString stagingName;
    Journal journal;
    // Undoes everything: the transaction and any card data copied so far, wherever its folder went.
    auto rollBack = [&]() {
        db.rollback();
        if (!journal.token.isEmpty())
            profiles.removeFile(journal.fileName());
        if (profiles.isOpen() && !standsBelow(profilesPath, profiles))
            qWarning().noquote() << "ProfileRestore: the profiles folder was replaced while the restore ran:"
                                 << profilesPath;
        removeFolderAnswering(profiles, stagingName, staging);
        return false;
    };

    if (m_strategy == Replace) {
        QSqlQuery remove(db);
        remove.prepare(QStringLiteral("DELETE FROM profiles WHERE username = :u"));
        remove.bindValue(QStringLiteral(":u"), m_newUserName);
        if (!remove.exec()) {
            m_lastError = tr("Failed to delete existing profile '%1' for Replace: %2")
                              .arg(m_newUserName, remove.lastError().text());
            return rollBack();
        }
    }

    const QStringList &tables = restoreOrder();
    for (int p = 0; p < tables.size(); ++p) {
        const QString name = tables.at(p) + QStringLiteral(".sql");
        const bool validated = m_scriptHashes.contains(name);
        if ((scripts.kind(name) != HeldFolder::Kind::None) != validated) {
            m_lastError = changedScriptText(name);
            return rollBack();
        }
        if (!validated)
            continue;
        emit progressChanged(20 + (60 * (p + 1)) / int(tables.size()), tr("Restoring %1...").arg(tables.at(p)));
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (m_cancel.load()) {
            m_lastError = tr("Operation cancelled.");
            return rollBack();
        }
        if (!extractionStands()) {
            m_lastError = replacedText(m_extractDir);
            return rollBack();
        }
        if (!executeSqlFile(scripts, name))
            return rollBack();
    }
    if (!dropNotesNotHeld())
        return rollBack();

    // Card data goes to a folder beside the profile's own before the commit, so that a failed copy
    // still undoes the whole restore and the existing folder is only touched once all is in place.
    const HeldFolder source = m_extract.sub(QStringLiteral("sddata"));
    // An older package may hold the lock of the profile it was made from: it is not this one's.
    source.removeFile(Profile::lockFileName());
    // Whether the folders the card data went to still stand where they were made: it is put in
    // place by name.
    const auto stagingStands = [&] {
        return standsBelow(profilesPath, profiles) && profiles.holds(stagingName, staging);
    };
    if (m_includesSdData && !source.isOpen())
        qWarning() << "ProfileRestore::restoreSDData: no sddata/ directory found in extracted package";
    if (m_includesSdData && source.isOpen() && !destination.isEmpty()) {
        emit progressChanged(80, tr("Restoring SD card data (may take several minutes)..."));
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        stagingName = kStagingPrefix + QString::number(QDateTime::currentMSecsSinceEpoch());
        if (QDir().mkpath(profilesPath))
            profiles = openBelow(profilesPath);
        // Marked, so that a crash leaves nothing the next start does not sweep away.
        staging = profiles.make(stagingName, 0777, true);
        qDebug() << "ProfileRestore::restoreSDData: copying to" << profilesPath + QLatin1Char('/') + stagingName;
        // The unpacked files are read only from the folder this restore made.
        const bool copied = staging.isOpen() && extractionStands() && copyCardData(source, staging);
        if (m_cancel.load()) {
            m_lastError = tr("Operation cancelled.");
            return rollBack();
        }
        if (!copied) {
            m_lastError = tr("Failed to copy SD card data to profile directory: %1").arg(destination);
            return rollBack();
        }
        if (!stagingStands()) {
            qWarning().noquote() << "ProfileRestore: the folder the card data was copied to was replaced:"
                                 << staging.path();
            m_lastError = replacedText(staging.path());
            return rollBack();
        }
    }

    emit progressChanged(85, tr("Validating restore..."));
    if (!validateRestore())
        return rollBack();
    if (destination.isEmpty()) {
        if (!db.commit()) {
            m_lastError = tr("Failed to commit database transaction.");
            return rollBack();
        }
        qWarning() << "ProfileRestore: could not create profile data directory: no profiles folder known";
        return true;
    }
    // What is left to do after the commit is written down before it, with a token that the commit
    // stores: a restore stopped after its commit is finished at the next start, one stopped before
    // it is undone.
    const QString own = QFileInfo(destination).fileName();
    if (!profiles.isOpen() && QDir().mkpath(profilesPath))
        profiles = openBelow(profilesPath);
    journal.token = newToken();
    journal.folder = own;
    if (staging.isOpen()) {
        journal.staging = stagingName;
        journal.old = kOldPrefix + QString::number(QDateTime::currentMSecsSinceEpoch());
    }
    // The token, and the journal once more: the start finishes the restore from it when the file is lost.
    QSqlQuery token(db);
    token.prepare(QStringLiteral("INSERT INTO profile_preferences (profile_id, category, key, value, data_type) "
                                 "VALUES (:p, :c, :k, :t, 'string') ON CONFLICT (profile_id, category, key) "
                                 "DO UPDATE SET value = excluded.value"));
    const auto store = [&](const QString &key, const QString &value) {
        token.bindValue(QStringLiteral(":p"), m_restoredProfileId);
        token.bindValue(QStringLiteral(":c"), kTokenCategory);
        token.bindValue(QStringLiteral(":k"), key);
        token.bindValue(QStringLiteral(":t"), value);
        return token.exec();
    };
    if (!store(kTokenKey, journal.token) || !store(kStepsKey, QString::fromUtf8(journal.text()))
        || (staging.isOpen() && !staging.writeFile(kRestoreMarkerName, journal.text()))
        || !profiles.writeFile(journal.fileName(), journal.text())) {
        qWarning().noquote() << "ProfileRestore: cannot write the restore's journal in" << profilesPath
                             << token.lastError().text();
        m_lastError = tr("Failed to write the restore journal in %1.").arg(QDir::toNativeSeparators(profilesPath));
        return rollBack();
    }
    if (stopsAt(Stop::BeforeCommit))
        return false;
    if (!db.commit()) {
        m_lastError = tr("Failed to commit database transaction.");
        return rollBack();
    }
    if (stopsAt(Stop::Committed))
        return false;

    if (staging.isOpen() && !stagingStands()) {
        qWarning().noquote() << "ProfileRestore: SD data restore failed (DB restore OK): the folder the card "
                                "data was copied to was replaced:"
                             << staging.path();
    } else if (staging.isOpen()) {
        // Swap the copied card data in; the old folder (Replace) goes only once the new one is in place.
        const bool hadOld = profiles.kind(own) != HeldFolder::Kind::None;
        // Only the folder renamed out of the way goes, never one put under its new name.
        const HeldFolder oldFolder = profiles.sub(own);
        // From here on the folder is the profile's: no marker lets a later sweep take it.
        staging.removeFile(kLeftoverMarkerName);
        const bool movedOut = !hadOld || profiles.rename(own, journal.old);
        if (movedOut && stopsAt(Stop::OldMovedOut))
            return false;
        if (!movedOut || !profiles.rename(stagingName, own)) {
            if (hadOld && profiles.kind(own) == HeldFolder::Kind::None)
                profiles.rename(journal.old, own);
            const QString kept = keptName(own);
            qWarning() << "ProfileRestore: SD data restore failed (DB restore OK): the card data stays in"
                       << profilesPath + QLatin1Char('/') + (profiles.rename(stagingName, kept) ? kept : stagingName);
        } else {
            if (stopsAt(Stop::StagingRenamedIn))
                return false;
            if (hadOld) {
                emit progressChanged(95, tr("Removing the replaced card data..."));
                removeFolderAnswering(profiles, journal.old, oldFolder);
            }
            qDebug() << "ProfileRestore::restoreSDData: SD data restored successfully";
        }
    } else if (profiles.kind(own) == HeldFolder::Kind::Folder || profiles.make(own, 0777).isOpen()) {
        // Made in the profiles folder itself, never through a link put in its place.
        qDebug() << "ProfileRestore: created profile data directory:" << destination;
    } else {
        qWarning() << "ProfileRestore: could not create profile data directory:" << destination;
    }
    if (stopsAt(Stop::FolderInPlace))
        return false;
    // A token that cannot be dropped keeps its journal: the next start finds every step done.
    if (dropToken(journal.token)) {
        if (stopsAt(Stop::TokenDropped))
            return false;
        staging.removeFile(kRestoreMarkerName);
        profiles.removeFile(journal.fileName());
    }
    return true;
}

bool ProfileRestore::stopsAt(Stop stop)
{
    if (m_stop != stop)
        return false;
    m_lastError = QStringLiteral("Stopped where a test asked.");
    return true;
}

bool ProfileRestore::validateRestore()
{
    qDebug() << "ProfileRestore::validateRestore";
    if (m_restoredProfileId < 0) {
        m_lastError = tr("Profile was not restored (profile ID unknown).");
        return false;
    }
    const QJsonObject stats = m_manifest.value(QStringLiteral("statistics")).toObject();
    const QSqlDatabase db = DatabaseManager::instance().database();
    auto count = [&](const QString &sql, qint64 &found) {
        QSqlQuery query(db);
        query.prepare(sql);
        query.bindValue(QStringLiteral(":pid"), m_restoredProfileId);
        if (!query.exec() || !query.next())
            return false;
        found = query.value(0).toLongLong();
        return true;
    };
    qint64 sessions = 0;
    const qint64 expectedSessions = stats.value(QStringLiteral("sessions_count")).toInteger(0);
    if (!count(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE machine_id IN "
                              "(SELECT id FROM machines WHERE profile_id = :pid)"),
               sessions)) {
        m_lastError = tr("Failed to count restored sessions.");
        return false;
    }
    if (sessions != expectedSessions) {
        m_lastError =
            tr("Session count mismatch after restore: expected %1, found %2.").arg(expectedSessions).arg(sessions);
        return false;
    }
    qint64 eventLists = 0;
    const qint64 expectedEventLists = stats.value(QStringLiteral("event_lists_count")).toInteger(0);
    if (!count(QStringLiteral("SELECT COUNT(*) FROM event_lists WHERE profile_id = :pid"), eventLists)) {
        m_lastError = tr("Failed to count restored event lists.");
        return false;
    }
    if (eventLists != expectedEventLists) {
        m_lastError = tr("Event list count mismatch after restore: expected %1, found %2.")
                          .arg(expectedEventLists)
                          .arg(eventLists);
        return false;
    }
    qDebug() << "ProfileRestore: validation passed — profile" << m_restoredProfileId << "| sessions:" << sessions
             << "| event_lists:" << eventLists;
    return true;
}

bool ProfileRestore::copyCardData(const HeldFolder &source, const HeldFolder &staging)
{
    std::atomic<qint64> total{0};
    std::atomic<qint64> copied{0};
    bool ok = false;
    runAnswering(
        [&] {
            total = countFiles(source);
            ok = copyDirectoryRecursive(source, staging, [&] {
                ++copied;
                return !m_cancel.load();
            });
        },
        [&] {
            const qint64 all = total.load();
            const qint64 done = qMin(copied.load(), all);
            if (all > 0)
                emit progressChanged(80 + int(5 * done / all),
                                     tr("Restoring SD card data: %1 of %2 files...").arg(done).arg(all));
        });
    return ok;
}

bool copyDirectoryRecursive(const HeldFolder &source, const HeldFolder &destination, const std::function<bool()> &goOn)
{
    if (!source.isOpen()) {
        qWarning() << "copyDirectoryRecursive: source does not exist:" << source.path();
        return false;
    }
    if (!destination.isOpen()) {
        qWarning() << "copyDirectoryRecursive: cannot create:" << destination.path();
        return false;
    }
    QStringList notText;
    const QStringList names = source.names(&notText);
    // A name no text reaches could not be copied: nothing is left out without a word.
    if (!notText.isEmpty()) {
        qWarning() << "copyDirectoryRecursive: cannot copy a name that is no UTF-8 text:"
                   << source.path() + QLatin1Char('/') + notText.first();
        return false;
    }
    for (const QString &name : names) {
        const QString shown = source.path() + QLatin1Char('/') + name;
        switch (source.kind(name)) {
        case HeldFolder::Kind::Folder: {
            const HeldFolder made = destination.make(name, 0777);
            if (!made.isOpen()) {
                qWarning() << "copyDirectoryRecursive: cannot create:" << destination.path() + QLatin1Char('/') + name;
                return false;
            }
            if (!copyDirectoryRecursive(source.sub(name), made, goOn))
                return false;
            break;
        }
        case HeldFolder::Kind::File:
            if (!source.copyFile(name, destination)) {
                qWarning() << "copyDirectoryRecursive: cannot copy" << shown << "to"
                           << destination.path() + QLatin1Char('/') + name;
                return false;
            }
            if (goOn && !goOn())
                return false;
            break;
        default:
            qWarning() << "copyDirectoryRecursive: skipping link" << shown;
            break;
        }
    }
    return true;
}
