#include "DormLib/database/profileRepository.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/repositoryStatement.h"

#include <QDebug>
#include <QDir>
#include <QObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace {

const char *const kClass = "ProfileRepository";

const QString kSelect = QStringLiteral(
    "SELECT id, username, data_folder, status, status_changed_at, created_at, updated_at FROM profiles");

// The cache size the connection normally runs with; the deletions raise it for their run.
const int kNormalCacheSize = -64000;
// Sessions per explicit delete of the two largest child tables.
const int kDeleteBatchSize = 100;

QSqlDatabase sharedDatabase()
{
    return DatabaseManager::instance().database();
}

ProfileRecord recordFromQuery(const QSqlQuery &query)
{
    ProfileRecord record;
    record.id = query.value(0).toLongLong();
    record.username = query.value(1).toString();
    record.data_folder = query.value(2).toString();
    record.status = query.value(3).toString();
    record.status_changed_at = query.value(4).toString();
    record.created_at = query.value(5).toString();
    record.updated_at = query.value(6).toString();
    return record;
}

bool isValidStatus(const QString &status)
{
    return status == QLatin1String("active") || status == QLatin1String("missing")
        || status == QLatin1String("archived");
}

// Puts back the two connection settings that the deletions change; results are not looked at.
void restoreConnectionSettings(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    query.exec(QStringLiteral("PRAGMA defer_foreign_keys = OFF"));
    query.exec(QStringLiteral("PRAGMA cache_size = %1").arg(kNormalCacheSize));
}

QString joinIds(const QList<qint64> &ids, int from, int to)
{
    QStringList texts;
    texts.reserve(to - from);
    for (int i = from; i < to; ++i)
        texts.append(QString::number(ids.at(i)));
    return texts.join(QLatin1Char(','));
}

} // namespace

ProfileRepository::ProfileRepository() = default;

ProfileRepository::~ProfileRepository() = default;

bool ProfileRepository::isValidProfileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('{')
            || c == QLatin1Char('}') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

bool ProfileRepository::isInsideProfilesFolder(const QString &path, const QString &profilesRoot)
{
    const QString root = QDir::cleanPath(profilesRoot);
    const QString cleaned = QDir::cleanPath(path);
    if (root.isEmpty() || cleaned.isEmpty())
        return false;
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (!cleaned.startsWith(prefix) || cleaned.size() == prefix.size())
        return false;
    // Every level below the root must be a name a profile folder could have.
    const QStringList parts = cleaned.mid(prefix.size()).split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (!isValidProfileName(part))
            return false;
    }
    return true;
}

QString ProfileRepository::resolveDataFolder(const QString &storedFolder, const QString &profilesRoot)
{
    // Quilm stores every folder under the marker; a path without it (an older or edited
    // database, a restored package) is trusted only as far as it stays inside the root too.
    QString expanded = storedFolder;
    expanded.replace(QStringLiteral("%PROFDIR%"), profilesRoot);
    const QString resolved = QDir::cleanPath(expanded);
    if (!isInsideProfilesFolder(resolved, profilesRoot)) {
        qWarning() << "ProfileRepository::resolveDataFolder() - folder is not inside the profiles folder:"
                   << storedFolder;
        return QString();
    }
    return resolved;
}

qint64 ProfileRepository::create(const ProfileRecord &record)
{
    if (!isValidProfileName(record.username)) {
        qWarning() << "ProfileRepository::create() - invalid user name:" << record.username;
        return -1;
    }
    QSqlQuery query(sharedDatabase());
    const bool prepared = query.prepare(QStringLiteral("INSERT INTO profiles (username, data_folder) VALUES (:username, :data_folder)"));
    query.bindValue(QStringLiteral(":username"), record.username);
    query.bindValue(QStringLiteral(":data_folder"), record.data_folder);
    if (!prepared || !query.exec()) {
        reportQueryFailure(kClass, "create", query);
        return -1;
    }
    const qint64 id = query.lastInsertId().toLongLong();
    qDebug() << "ProfileRepository: Created profile" << record.username << "with id" << id;
    return id;
}

ProfileRecord ProfileRepository::findOne(const char *operation, const QString &sql, const char *placeholder,
                                         const QVariant &value)
{
    QSqlQuery query(sharedDatabase());
    const bool prepared = query.prepare(sql);
    query.bindValue(QLatin1String(placeholder), value);
    if (!prepared || !query.exec()) {
        reportQueryFailure(kClass, operation, query);
        return ProfileRecord();
    }
    return query.next() ? recordFromQuery(query) : ProfileRecord();
}

ProfileRecord ProfileRepository::findById(qint64 id)
{
    return findOne("findById", kSelect + QStringLiteral(" WHERE id = :id"), ":id", QVariant(id));
}

ProfileRecord ProfileRepository::findByUsername(const QString &username)
{
    return findOne("findByUsername", kSelect + QStringLiteral(" WHERE username = :username"), ":username",
                   QVariant(username));
}

QList<ProfileRecord> ProfileRepository::findList(const char *operation, const QString &sql, const char *what)
{
    QList<ProfileRecord> records;
    QSqlQuery query(sharedDatabase());
    if (!query.exec(sql)) {
        reportQueryFailure(kClass, operation, query);
        return records;
    }
    while (query.next())
        records.append(recordFromQuery(query));
    qDebug() << "ProfileRepository: Found" << records.size() << what;
    return records;
}

QList<ProfileRecord> ProfileRepository::findAll()
{
    return findList("findAll", kSelect + QStringLiteral(" ORDER BY username"), "profiles");
}

QList<ProfileRecord> ProfileRepository::findActive()
{
    return findList("findActive", kSelect + QStringLiteral(" WHERE status = 'active' ORDER BY username"),
                    "active profiles");
}

QList<ProfileRecord> ProfileRepository::findMissing()
{
    return findList("findMissing", kSelect + QStringLiteral(" WHERE status = 'missing' ORDER BY username"),
                    "missing profiles");
}

bool ProfileRepository::updateStatus(qint64 id, const QString &status)
{
    if (id == 0) {
        qWarning() << "ProfileRepository::updateStatus() - invalid id (0)";
        return false;
    }
    if (!isValidStatus(status)) {
        qWarning() << "ProfileRepository::updateStatus() - invalid status:" << status;
        return false;
    }
    QSqlQuery query(sharedDatabase());
    const bool prepared = query.prepare(QStringLiteral("UPDATE profiles SET status = :status, status_changed_at = datetime('now'), "
                                 "updated_at = datetime('now') WHERE id = :id"));
    query.bindValue(QStringLiteral(":status"), status);
    query.bindValue(QStringLiteral(":id"), id);
    if (!prepared || !query.exec()) {
        reportQueryFailure(kClass, "updateStatus", query);
        return false;
    }
    if (query.numRowsAffected() <= 0) {
        qWarning() << "ProfileRepository::updateStatus() - no profile found with id" << id;
        return false;
    }
    qDebug() << "ProfileRepository: Updated profile" << id << "status to" << status;
    return true;
}

bool ProfileRepository::update(const ProfileRecord &record)
{
    if (record.id == 0) {
        qWarning() << "ProfileRepository::update() - invalid id (0)";
        return false;
    }
    if (!isValidProfileName(record.username)) {
        qWarning() << "ProfileRepository::update() - invalid user name:" << record.username;
        return false;
    }
    // A plain UPDATE: the row keeps its id, so everything that hangs off the profile stays.
    QSqlQuery query(sharedDatabase());
    const bool prepared = query.prepare(QStringLiteral("UPDATE profiles SET username = :username, data_folder = :data_folder, "
                                 "updated_at = CURRENT_TIMESTAMP WHERE id = :id"));
    query.bindValue(QStringLiteral(":username"), record.username);
    query.bindValue(QStringLiteral(":data_folder"), record.data_folder);
    query.bindValue(QStringLiteral(":id"), record.id);
    if (!prepared || !query.exec()) {
        reportQueryFailure(kClass, "update", query);
        return false;
    }
    if (query.numRowsAffected() <= 0) {
        qWarning() << "ProfileRepository::update() - no profile found with id" << record.id;
        return false;
    }
    qDebug() << "ProfileRepository: Updated profile id" << record.id;
    return true;
}

bool ProfileRepository::remove(qint64 id)
{
    if (id == 0) {
        qWarning() << "ProfileRepository::remove() - invalid id (0)";
        return false;
    }
    qDebug() << "ProfileRepository: Starting optimized profile deletion for id" << id;
    DatabaseManager &manager = DatabaseManager::instance();
    qDebug() << "ProfileRepository: Checkpointing WAL before deletion...";
    manager.checkpointWAL();

    QSqlDatabase db = manager.database();
    if (!db.transaction()) {
        qWarning() << "ProfileRepository::remove() - Failed to start transaction:" << db.lastError().text();
        return false;
    }

    {
        QSqlQuery pragma(db);
        if (pragma.exec(QStringLiteral("PRAGMA defer_foreign_keys = ON")))
            qDebug() << "ProfileRepository: Deferred foreign keys enabled";
        else
            qWarning() << "ProfileRepository::remove() - Failed to enable deferred foreign keys:"
                       << pragma.lastError().text();
        if (pragma.exec(QStringLiteral("PRAGMA cache_size = -256000")))
            qDebug() << "ProfileRepository: Cache size increased to 256 MB for deletion";
        else
            qWarning() << "ProfileRepository::remove() - Failed to increase cache size:" << pragma.lastError().text();
    }

    bool success = false;
    {
        QSqlQuery query(db);
        const bool prepared = query.prepare(QStringLiteral("DELETE FROM profiles WHERE id = :id"));
        query.bindValue(QStringLiteral(":id"), id);
        if (!prepared || !query.exec()) {
            qWarning() << "ProfileRepository::remove() - Delete failed:" << query.lastError().text();
            manager.checkQueryError(QStringLiteral("ProfileRepository::remove"), query);
        } else if (query.numRowsAffected() <= 0) {
            qWarning() << "ProfileRepository::remove() - no profile found with id" << id;
        } else {
            query.finish();
            qDebug() << "ProfileRepository: Committing transaction (executing CASCADE deletes)...";
            if (db.commit()) {
                qDebug() << "ProfileRepository: Profile" << id << "deleted successfully";
                success = true;
            } else {
                qWarning() << "ProfileRepository::remove() - Commit failed:" << db.lastError().text();
            }
        }
    }
    if (!success)
        db.rollback();
    restoreConnectionSettings(db);

    if (!success)
        return false;
    qDebug() << "ProfileRepository: Checkpointing WAL after deletion...";
    manager.checkpointWAL();
    qDebug() << "ProfileRepository: Profile removal complete";
    return true;
}

bool ProfileRepository::removeWithProgress(qint64 id, const ProgressFunction &progress)
{
    if (id == 0) {
        qWarning() << "ProfileRepository::removeWithProgress() - invalid id (0)";
        return false;
    }
    const auto report = [&progress](int percent, const QString &message) {
        if (progress)
            progress(percent, message);
    };

    qDebug() << "ProfileRepository: Starting Phase 1.5 optimized profile deletion for id" << id;
    report(0, QObject::tr("Preparing database for deletion..."));

    DatabaseManager &manager = DatabaseManager::instance();
    qDebug() << "ProfileRepository: Checkpointing WAL before deletion...";
    manager.checkpointWAL();
    report(5, QObject::tr("Starting database transaction..."));

    QSqlDatabase db = manager.database();
    if (!db.transaction()) {
        qWarning() << "ProfileRepository::removeWithProgress() - Failed to start transaction:"
                   << db.lastError().text();
        return false;
    }
    {
        QSqlQuery pragma(db);
        pragma.exec(QStringLiteral("PRAGMA defer_foreign_keys = ON"));
        pragma.exec(QStringLiteral("PRAGMA cache_size = -256000"));
    }
    report(5, QObject::tr("Collecting session information..."));

    // Every failed statement ends here: nothing of the deletion stays.
    const auto fail = [&](const char *text, const QSqlQuery &query) {
        qWarning() << text << query.lastError().text();
        manager.checkQueryError(QStringLiteral("ProfileRepository::removeWithProgress"), query);
        db.rollback();
        restoreConnectionSettings(db);
        return false;
    };

    QList<qint64> sessionIds;
    {
        QSqlQuery query(db);
        const bool prepared = query.prepare(QStringLiteral(
            "SELECT s.id FROM sessions s JOIN machines m ON s.machine_id = m.id WHERE m.profile_id = ?"));
        query.addBindValue(id);
        if (!prepared || !query.exec())
            return fail("ProfileRepository::removeWithProgress() - Failed to query sessions:", query);
        while (query.next())
            sessionIds.append(query.value(0).toLongLong());
    }
    const int sessionCount = sessionIds.size();
    qDebug() << "ProfileRepository: Found" << sessionCount << "sessions to delete";

    if (sessionCount == 0) {
        report(50, QObject::tr("Deleting profile (no session data)..."));
        bool success = false;
        {
            QSqlQuery query(db);
            const bool prepared = query.prepare(QStringLiteral("DELETE FROM profiles WHERE id = ?"));
            query.addBindValue(id);
            if (!prepared || !query.exec()) {
                // Not silent: a delete that cannot run is a failure worth a line in the log.
                qWarning() << "ProfileRepository::removeWithProgress() - Failed to delete profile:"
                           << query.lastError().text();
                manager.checkQueryError(QStringLiteral("ProfileRepository::removeWithProgress"), query);
            } else if (query.numRowsAffected() > 0) {
                query.finish();
                if (db.commit()) {
                    success = true;
                    report(70, QObject::tr("Profile deleted"));
                } else {
                    qWarning() << "ProfileRepository::removeWithProgress() - Commit failed:"
                               << db.lastError().text();
                }
            }
        }
        if (!success)
            db.rollback();
        restoreConnectionSettings(db);
        manager.checkpointWAL();
        return success;
    }

    const int batchCount = (sessionCount + kDeleteBatchSize - 1) / kDeleteBatchSize;
    const auto batchEnd = [&](int batch) { return qMin(batch * kDeleteBatchSize + kDeleteBatchSize, sessionCount); };

    report(10, QObject::tr("Deleting session channel data..."));
    qDebug() << "ProfileRepository: Deleting" << sessionCount << "sessions in" << batchCount << "batches";
    // The two largest child tables go first, a batch of sessions at a time, so that the
    // cascades at the end only meet light rows. Ids come from the database, not from outside.
    for (int batch = 0; batch < batchCount; ++batch) {
        QSqlQuery query(db);
        const QString sql = QStringLiteral("DELETE FROM session_channel_values WHERE session_channel_id IN ("
                                           "  SELECT id FROM session_channels WHERE session_id IN (%1))")
                                .arg(joinIds(sessionIds, batch * kDeleteBatchSize, batchEnd(batch)));
        if (!query.exec(sql))
            return fail("ProfileRepository::removeWithProgress() - Failed to delete session_channel_values:", query);
        qDebug() << "  Batch" << batch + 1 << "/" << batchCount << ": Deleted" << query.numRowsAffected()
                 << "channel values";
    }

    report(30, QObject::tr("Deleting waveform data..."));
    int sessionsDone = 0;
    for (int batch = 0; batch < batchCount; ++batch) {
        const int from = batch * kDeleteBatchSize;
        const int to = batchEnd(batch);
        report(30 + (batch * 20) / batchCount,
               QObject::tr("Deleting waveform data (%1 of %2 sessions)...").arg(sessionsDone + to - from).arg(sessionCount));
        QSqlQuery query(db);
        const QString sql = QStringLiteral("DELETE FROM event_data WHERE eventlist_id IN ("
                                           "  SELECT id FROM event_lists WHERE session_id IN (%1))")
                                .arg(joinIds(sessionIds, from, to));
        if (!query.exec(sql))
            return fail("ProfileRepository::removeWithProgress() - Failed to delete event_data:", query);
        qDebug() << "  Batch" << batch + 1 << "/" << batchCount << ": Deleted" << query.numRowsAffected()
                 << "event data records";
        sessionsDone += to - from;
    }

    report(50, QObject::tr("Deleting session records..."));
    {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("DELETE FROM sessions WHERE id IN (%1)").arg(joinIds(sessionIds, 0, sessionCount))))
            return fail("ProfileRepository::removeWithProgress() - Failed to delete sessions:", query);
        qDebug() << "ProfileRepository: Deleted" << query.numRowsAffected() << "sessions";
    }

    report(60, QObject::tr("Deleting profile record..."));
    {
        QSqlQuery query(db);
        const bool prepared = query.prepare(QStringLiteral("DELETE FROM profiles WHERE id = ?"));
        query.addBindValue(id);
        if (!prepared || !query.exec())
            return fail("ProfileRepository::removeWithProgress() - Failed to delete profile:", query);
    }

    report(70, QObject::tr("Committing database changes..."));
    qDebug() << "ProfileRepository: Committing transaction...";
    if (!db.commit()) {
        qWarning() << "ProfileRepository::removeWithProgress() - Commit failed:" << db.lastError().text();
        db.rollback();
        restoreConnectionSettings(db);
        return false;
    }
    restoreConnectionSettings(db);
    report(75, QObject::tr("Reclaiming database disk space..."));
    qDebug() << "ProfileRepository: Checkpointing WAL after deletion...";
    manager.checkpointWAL();
    report(75, QObject::tr("Profile deleted successfully"));
    qDebug() << "ProfileRepository: Phase 1.5 profile deletion complete for id" << id;
    return true;
}

bool ProfileRepository::exists(const QString &username)
{
    QSqlQuery query(sharedDatabase());
    const bool prepared = query.prepare(QStringLiteral("SELECT COUNT(*) FROM profiles WHERE username = :username"));
    query.bindValue(QStringLiteral(":username"), username);
    if (!prepared || !query.exec()) {
        reportQueryFailure(kClass, "exists", query);
        return false;
    }
    return query.next() && query.value(0).toInt() > 0;
}

int ProfileRepository::count()
{
    QSqlQuery query(sharedDatabase());
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM profiles"))) {
        reportQueryFailure(kClass, "count", query);
        return 0;
    }
    return query.next() ? query.value(0).toInt() : 0;
}
