#include "profileBackup.h"

#include "backupManifest.h"
#include "privacyExport.h"
#include "profileRestore.h"
#include "readThroughNotes.h"
#include "sqlExporter.h"

#include "DormLib/common/fileUtils.h"
#include "DormLib/common/leftoverFolders.h"
#include "DormLib/common/version.h"
#include "DormLib/common/zipFile.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/import/importedFiles.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>

namespace {

const QString kPlaceholder = QStringLiteral("@PROFILE_ID@");
// Where the card data lies in the package.
const QString kCardDataFolder = QStringLiteral("sddata");

// A path for a message: control characters, which a message would show as nothing or break a
// line at, stand as their code.
QString shownPath(const QString &path)
{
    QString shown;
    for (const QChar c : QDir::toNativeSeparators(path)) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            shown += QStringLiteral("\\x")
                + QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

// The "*.sql" files of a folder in character-code order, as the checksum and the manifest list them.
QStringList scriptFiles(const HeldFolder &folder)
{
    QStringList names;
    for (const QString &name : folder.names()) {
        if (!name.startsWith(QLatin1Char('.')) && name.endsWith(QLatin1String(".sql"), Qt::CaseInsensitive)
            && folder.kind(name) == HeldFolder::Kind::File)
            names << name;
    }
    std::sort(names.begin(), names.end());
    return names;
}

qint64 noonMsecs(const QDate &day)
{
    return QDateTime(day, QTime(12, 0)).toMSecsSinceEpoch();
}

} // namespace

qint64 directorySize(const QString &folder)
{
    qint64 total = 0;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
    for (const QFileInfo &info : files)
        total += info.size();
    qDebug() << "Profile_backup::directorySize =" << total;
    return total;
}

QString databaseExportChecksum(const HeldFolder &folder, const ScriptBlockInspector &inspect)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &name : scriptFiles(folder)) {
        QFile file;
        if (!folder.openFile(name, file))
            return QString();
        for (;;) {
            const QByteArray block = file.read(65536);
            if (block.isEmpty() && file.error() != QFileDevice::NoError)
                return QString();
            if (inspect && !inspect(name, block))
                return QString();
            if (block.isEmpty())
                break;
            hash.addData(block);
        }
    }
    return QString::fromLatin1(hash.result().toHex());
}

ProfileBackup::ProfileBackup(qint64 profileId, QObject *parent)
    : QObject(parent)
    , m_profileId(profileId)
    , m_outputPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Quilm Backups"))
{
    qDebug() << "ProfileBackup::ProfileBackup default output path" << m_outputPath;
}

ProfileBackup::~ProfileBackup() = default;

void ProfileBackup::setOutputPath(const QString &folder)
{
    qDebug() << "ProfileBackup::setOutputPath" << folder;
    m_outputPath = folder;
}

void ProfileBackup::setOutputFileName(const QString &name)
{
    m_outputFileName = name;
}

void ProfileBackup::setPackageType(const QString &type)
{
    m_packageType = type;
}

void ProfileBackup::setPrivacyMode(bool on)
{
    m_privacyMode = on;
}

void ProfileBackup::setIncludeSdData(bool on)
{
    m_includeSdData = on;
}

void ProfileBackup::setIncludeDisabledSessions(bool on)
{
    m_includeDisabledSessions = on;
}

void ProfileBackup::setCompression(bool on)
{
    qDebug() << "ProfileBackup::setCompression" << (on ? "true" : "false");
    m_compress = on;
}

void ProfileBackup::setDateRange(const QDate &first, const QDate &last)
{
    qDebug() << "ProfileBackup::setDateRange" << first << last;
    m_firstDay = first;
    m_lastDay = last;
}

void ProfileBackup::cancel()
{
    m_cancel.store(true);
}

bool ProfileBackup::isPartial() const
{
    return m_firstDay.isValid() || m_lastDay.isValid();
}

QString ProfileBackup::calculateChecksum(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "ProfileBackup::calculateChecksum: cannot open" << path;
        return QString();
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    while (!file.atEnd()) {
        const QByteArray block = file.read(64 * 1024);
        if (block.isEmpty())
            break;
        hash.addData(block);
    }
    return QStringLiteral("sha256:") + QString::fromLatin1(hash.result().toHex());
}

bool ProfileBackup::fail(const QString &error)
{
    m_lastError = error;
    emit backupFailed(error);
    return false;
}

bool ProfileBackup::checkCancelled()
{
    QCoreApplication::processEvents();
    if (!m_cancel.load())
        return false;
    m_lastError = tr("Operation cancelled.");
    return true;
}

bool ProfileBackup::createBackup()
{
    m_lastError.clear();
    m_backupFilePath.clear();
    m_compressedSize = 0;
    m_uncompressedSize = 0;
    m_cancel.store(false);

    emit progressChanged(5, tr("Validating profile..."));
    if (!validateProfile())
        return fail(m_lastError);

    QString packagePath;
    if (!m_outputFileName.isEmpty()) {
        // The name lands in the output folder and nowhere else.
        const QFileInfo info(m_outputFileName);
        if (m_outputFileName.contains(QLatin1Char('/')) || m_outputFileName.contains(QLatin1Char('\\'))
            || m_outputFileName == QLatin1String(".") || m_outputFileName == QLatin1String("..")
            || info.isAbsolute())
            return fail(tr("Invalid backup file name: %1").arg(m_outputFileName));
        packagePath = m_outputPath + QLatin1Char('/') + m_outputFileName;
    } else {
        packagePath = generateBackupPath();
        if (packagePath.isEmpty())
            return fail(tr("Failed to generate backup file path"));
    }

    m_profileDataDir.clear();
    if (m_includeSdData) {
        m_profileDataDir = getProfileDataDir();
        if (m_profileDataDir.isEmpty())
            return fail(tr("Failed to determine profile data directory for SD backup"));
        if (!QFileInfo(m_profileDataDir).isDir())
            qWarning() << "ProfileBackup: profile data directory does not exist, SD data will be skipped:"
                       << m_profileDataDir;
    }
    if (checkCancelled())
        return fail(m_lastError);

    emit progressChanged(10, tr("Preparing temporary workspace..."));
    QTemporaryDir work;
    if (!work.isValid())
        return fail(tr("Failed to create temporary directory"));
    const QString workDir = work.path();
    const QString databaseDir = workDir + QStringLiteral("/database");
    if (!QDir().mkpath(databaseDir))
        return fail(tr("Failed to create temp database dir: %1").arg(databaseDir));

    qDebug() << "ProfileBackup::createBackup entering export phase";
    if (checkCancelled())
        return fail(m_lastError);

    if (!findPartedRecordings())
        return fail(m_lastError);

    emit progressChanged(15, tr("Exporting profile data..."));
    if (!exportProfileMetadata(workDir) || checkCancelled())
        return fail(m_lastError);

    emit progressChanged(40, tr("Exporting sessions and events..."));
    if (!exportSessionData(workDir) || checkCancelled())
        return fail(m_lastError);

    emit progressChanged(70, tr("Exporting daily summaries..."));
    if (!exportDailySummaries(workDir))
        return fail(m_lastError);

    m_uncompressedSize = directorySize(databaseDir);
    if (checkCancelled())
        return fail(m_lastError);

    emit progressChanged(80, tr("Writing manifest..."));
    QJsonObject manifest;
    if (!buildManifest(workDir, manifest))
        return fail(m_lastError);
    qDebug() << "ProfileBackup: manifest has" << manifest.size() << "fields";
    if (checkCancelled())
        return fail(m_lastError);

    emit progressChanged(90, tr("Packaging..."));
    if (!createPackage(workDir, packagePath))
        return fail(m_lastError);

    m_backupFilePath = packagePath;
    m_compressedSize = QFileInfo(packagePath).size();
    emit progressChanged(100, tr("Backup complete."));
    emit backupCompleted(packagePath);
    qDebug() << "ProfileBackup: written to" << packagePath << "| compressed:" << m_compressedSize
             << "| uncompressed:" << m_uncompressedSize;
    return true;
}

bool ProfileBackup::validateProfile()
{
    if (!DatabaseManager::instance().isInitialized()) {
        m_lastError = tr("Database is not open");
        return false;
    }
    QSqlQuery query(DatabaseManager::instance().database());
    query.prepare(QStringLiteral("SELECT id FROM profiles WHERE id = :id"));
    query.bindValue(QStringLiteral(":id"), m_profileId);
    if (!query.exec()) {
        m_lastError = tr("Database error validating profile: %1").arg(query.lastError().text());
        return false;
    }
    if (!query.next()) {
        m_lastError = tr("Profile %1 not found in database").arg(m_profileId);
        return false;
    }
    if (!QFileInfo(m_outputPath).isDir()) {
        m_lastError = tr("Output directory does not exist: %1").arg(m_outputPath);
        return false;
    }
    QFile probe(m_outputPath + QStringLiteral("/.quilm_write_test"));
    if (!probe.open(QIODevice::WriteOnly)) {
        m_lastError = tr("Output directory is not writable: %1").arg(m_outputPath);
        return false;
    }
    probe.close();
    probe.remove();
    return true;
}

bool ProfileBackup::storedUserName(QString &name) const
{
    QSqlQuery query(DatabaseManager::instance().database());
    query.prepare(QStringLiteral("SELECT username FROM profiles WHERE id = :id"));
    query.bindValue(QStringLiteral(":id"), m_profileId);
    if (!query.exec() || !query.next())
        return false;
    name = query.value(0).toString();
    return true;
}

QString ProfileBackup::generateBackupPath()
{
    QString stored;
    if (!storedUserName(stored)) {
        qWarning() << "ProfileBackup::generateBackupPath: cannot find profile" << m_profileId;
        return QString();
    }
    const QString user = sanitisedFileName(stored);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString name;
    if (isPartial()) {
        const QString first = m_firstDay.isValid() ? m_firstDay.toString(QStringLiteral("yyyyMMdd")) : QStringLiteral("begin");
        const QString last = m_lastDay.isValid() ? m_lastDay.toString(QStringLiteral("yyyyMMdd")) : QStringLiteral("now");
        name = fittedFileName(QStringLiteral("profile_backup_"), user,
                              QStringLiteral("_%1_%2_%3.quilm").arg(first, last, stamp));
    } else {
        name = fittedFileName(QStringLiteral("profile_backup_"), user, QStringLiteral("_%1.quilm").arg(stamp));
    }
    return m_outputPath + QLatin1Char('/') + name;
}

QString ProfileBackup::getProfileDataDir()
{
    QString stored;
    if (!storedUserName(stored)) {
        qWarning() << "ProfileBackup::getProfileDataDir: cannot find profile" << m_profileId;
        return QString();
    }
    if (!p_pref) {
        qWarning() << "ProfileBackup::getProfileDataDir: no preferences to find the profiles folder";
        return QString();
    }
    return p_pref->Expand(QStringLiteral("{home}/Profiles")) + QLatin1Char('/') + stored;
}

QString ProfileBackup::buildDateFilter() const
{
    QStringList parts;
    if (m_firstDay.isValid())
        parts << QStringLiteral("start_time >= %1").arg(noonMsecs(m_firstDay));
    if (m_lastDay.isValid())
        parts << QStringLiteral("start_time < %1").arg(noonMsecs(m_lastDay.addDays(1)));
    if (parts.isEmpty() || m_partedRows.isEmpty())
        return parts.join(QStringLiteral(" AND "));
    QStringList rows;
    for (const qint64 row : m_partedRows)
        rows << QString::number(row);
    return QStringLiteral("((%1) OR id IN (%2))").arg(parts.join(QStringLiteral(" AND ")), rows.join(u','));
}

bool ProfileBackup::inDateRange(qint64 start) const
{
    return (!m_firstDay.isValid() || start >= noonMsecs(m_firstDay))
        && (!m_lastDay.isValid() || start < noonMsecs(m_lastDay.addDays(1)));
}

bool ProfileBackup::findPartedRecordings()
{
    m_partedRows.clear();
    if (!isPartial())
        return true;
    struct Row
    {
        qint64 row;
        qint64 start;
        qint64 end;
    };
    QSqlQuery query(DatabaseManager::instance().database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT s.machine_id, s.session_id, s.id, s.start_time, s.end_time FROM sessions s "
                                 "JOIN machines m ON m.id = s.machine_id WHERE m.profile_id = ?"));
    query.addBindValue(m_profileId);
    if (!query.exec()) {
        m_lastError = tr("Failed to read the sessions of the profile: %1").arg(query.lastError().text());
        return false;
    }
    QHash<qint64, QHash<SessionID, Row>> machines;
    while (query.next())
        machines[query.value(0).toLongLong()].insert(
            SessionID(query.value(1).toUInt()),
            {query.value(2).toLongLong(), query.value(3).toLongLong(), query.value(4).toLongLong()});
    // A recording the day split cut is one unit of what was read: a package that held a part of
    // it would hold its note or lack it, and an import of the same file would then pass the rest
    // over or cut it again beside the part held.
    for (const QHash<SessionID, Row> &sessions : std::as_const(machines)) {
        const auto startOf = [&sessions](SessionID id) {
            const auto found = sessions.constFind(id);
            return found == sessions.cend() ? std::nullopt : std::optional<qint64>(found->start);
        };
        QHash<SessionID, SessionID> next;
        QSet<SessionID> pieces;
        for (auto it = sessions.cbegin(); it != sessions.cend(); ++it) {
            if (const SessionID piece = pieceAfter(it.key(), it->end, startOf)) {
                next.insert(it.key(), piece);
                pieces.insert(piece);
            }
        }
        for (auto it = next.cbegin(); it != next.cend(); ++it) {
            if (pieces.contains(it.key()))
                continue;
            QList<SessionID> unit{it.key()};
            while (next.contains(unit.constLast()) && !unit.contains(next.value(unit.constLast())))
                unit << next.value(unit.constLast());
            const auto in = [&](SessionID id) { return inDateRange(sessions.value(id).start); };
            if (std::none_of(unit.cbegin(), unit.cend(), in) || std::all_of(unit.cbegin(), unit.cend(), in))
                continue;
            for (const SessionID id : std::as_const(unit)) {
                if (!in(id))
                    m_partedRows << sessions.value(id).row;
            }
        }
    }
    return true;
}

QString ProfileBackup::sessionFilter() const
{
    QString filter = QStringLiteral("machine_id IN (SELECT id FROM machines WHERE profile_id = %1)").arg(m_profileId);
    const QString dates = buildDateFilter();
    if (!dates.isEmpty())
        filter += QStringLiteral(" AND ") + dates;
    if (!m_includeDisabledSessions)
        filter += QStringLiteral(" AND enabled = 1");
    return filter;
}

bool ProfileBackup::sourcesFilter(QString &filter)
{
    const QString machines = QStringLiteral("machine_id IN (SELECT id FROM machines WHERE profile_id = %1)").arg(m_profileId);
    filter = machines;
    if (buildDateFilter().isEmpty() && m_includeDisabledSessions)
        return true;
    // Of a part of the profile, the notes of the sessions it holds, and of the files read through
    // those whose units it all holds: a note of a night or of a file read through says that what
    // was read is held, and an import of an unchanged file would pass over what the package lacks.
    QList<qint64> leftOut;
    if (!readThroughLeftOut(leftOut))
        return false;
    QStringList ids;
    for (qint64 id : std::as_const(leftOut))
        ids << QString::number(id);
    filter += QStringLiteral(" AND ((night = ''%1) OR (machine_id, night) IN (SELECT machine_id, CAST(session_id AS TEXT) "
                             "FROM sessions WHERE %2))")
                  .arg(ids.isEmpty() ? QString() : QStringLiteral(" AND id NOT IN (%1)").arg(ids.join(u',')),
                       sessionFilter());
    return true;
}

bool ProfileBackup::readThroughLeftOut(QList<qint64> &leftOut)
{
    if (readThroughNotesNotHeld(m_profileId, sessionFilter(), false, leftOut))
        return true;
    m_lastError = tr("Failed to read the notes of the files imported");
    return false;
}

bool ProfileBackup::exportScript(const QString &workDir, const QString &table, const QString &filter,
                                 bool placeholder, const QStringList &blobColumns)
{
    SqlExporter exporter;
    if (placeholder)
        exporter.setColumnOverrides({{QStringLiteral("profile_id"), kPlaceholder}});
    const QString path = workDir + QStringLiteral("/database/") + table + QStringLiteral(".sql");
    if (!exporter.exportTable(table, filter, path, blobColumns)) {
        m_lastError = tr("Failed to export %1: %2").arg(table, exporter.lastError());
        return false;
    }
    return !checkCancelled();
}

bool ProfileBackup::exportProfileMetadata(const QString &workDir)
{
    qDebug() << "ProfileBackup::exportProfileMetadata for dir" << workDir;
    const QString byProfile = QStringLiteral("profile_id = %1").arg(m_profileId);
    const QString databaseDir = workDir + QStringLiteral("/database/");

    if (!exportScript(workDir, QStringLiteral("profiles"), QStringLiteral("id = %1").arg(m_profileId), false))
        return false;

    if (m_privacyMode) {
        const QSqlDatabase db = DatabaseManager::instance().database();
        static const QStringList userColumns = {
            QStringLiteral("dob"),     QStringLiteral("first_name"), QStringLiteral("last_name"),
            QStringLiteral("address"), QStringLiteral("phone"),      QStringLiteral("email"),
            QStringLiteral("country"), QStringLiteral("height"),     QStringLiteral("gender")};
        static const QStringList doctorColumns = {QStringLiteral("name"),          QStringLiteral("phone"),
                                                  QStringLiteral("email"),         QStringLiteral("practice_name"),
                                                  QStringLiteral("address"),       QStringLiteral("patient_id")};
        if (!exportPrivacyTable(db, QStringLiteral("user_info"), byProfile, userColumns,
                                databaseDir + QStringLiteral("user_info.sql"))) {
            m_lastError = tr("Failed to export user_info (privacy mode)");
            return false;
        }
        if (checkCancelled())
            return false;
        if (!exportPrivacyTable(db, QStringLiteral("doctor_info"), byProfile, doctorColumns,
                                databaseDir + QStringLiteral("doctor_info.sql"))) {
            m_lastError = tr("Failed to export doctor_info (privacy mode)");
            return false;
        }
        if (checkCancelled())
            return false;
        if (!exportPrivacyPreferences(db, byProfile, databaseDir + QStringLiteral("profile_preferences.sql"))) {
            m_lastError = tr("Failed to export profile_preferences (privacy mode)");
            return false;
        }
        if (checkCancelled())
            return false;
    } else {
        for (const char *table : {"user_info", "doctor_info", "profile_preferences"}) {
            if (!exportScript(workDir, QLatin1String(table), byProfile, true))
                return false;
        }
    }

    return exportScript(workDir, QStringLiteral("graph_layouts"), byProfile, true)
        && exportScript(workDir, QStringLiteral("channels"), byProfile, true)
        && exportScript(workDir, QStringLiteral("channel_options"),
                        QStringLiteral("channel_id IN (SELECT channel_id FROM channels WHERE profile_id = %1)")
                            .arg(m_profileId),
                        false);
}

bool ProfileBackup::exportSessionData(const QString &workDir)
{
    QString sources;
    const QString sessions = sessionFilter();
    const QString bySession = QStringLiteral("session_id IN (SELECT id FROM sessions WHERE %1)").arg(sessions);
    const QStringList blobColumns = {QStringLiteral("data_blob"),        QStringLiteral("data_compressed"),
                                     QStringLiteral("data2_blob"),       QStringLiteral("data2_compressed"),
                                     QStringLiteral("time_blob"),        QStringLiteral("time_compressed")};
    return exportScript(workDir, QStringLiteral("machines"), QStringLiteral("profile_id = %1").arg(m_profileId), true)
        && exportScript(workDir, QStringLiteral("device_time_corrections"),
                        QStringLiteral("machine_id IN (SELECT id FROM machines WHERE profile_id = %1)").arg(m_profileId),
                        false)
        && sourcesFilter(sources) && exportScript(workDir, QStringLiteral("imported_files"), sources, false)
        && exportScript(workDir, QStringLiteral("sessions"), sessions, false)
        && exportScript(workDir, QStringLiteral("session_settings"), bySession, true)
        && exportScript(workDir, QStringLiteral("session_channels"), bySession, true)
        && exportScript(workDir, QStringLiteral("session_channel_values"),
                        QStringLiteral("session_channel_id IN (SELECT id FROM session_channels WHERE %1)").arg(bySession),
                        false)
        && exportScript(workDir, QStringLiteral("respiratory_events"), bySession, true)
        && exportScript(workDir, QStringLiteral("session_summaries"), bySession, true)
        && exportScript(workDir, QStringLiteral("session_slices"), bySession, false)
        && exportScript(workDir, QStringLiteral("event_lists"), bySession, true)
        && exportScript(workDir, QStringLiteral("event_data"),
                        QStringLiteral("eventlist_id IN (SELECT id FROM event_lists WHERE %1)").arg(bySession), false,
                        blobColumns);
}

bool ProfileBackup::exportDailySummaries(const QString &workDir)
{
    QString filter = QStringLiteral("profile_id = %1").arg(m_profileId);
    if (m_firstDay.isValid())
        filter += QStringLiteral(" AND date >= '%1'").arg(m_firstDay.toString(Qt::ISODate));
    if (m_lastDay.isValid())
        filter += QStringLiteral(" AND date <= '%1'").arg(m_lastDay.toString(Qt::ISODate));
    SqlExporter exporter;
    exporter.setColumnOverrides({{QStringLiteral("profile_id"), kPlaceholder}});
    if (!exporter.exportTable(QStringLiteral("daily_summaries"), filter,
                              workDir + QStringLiteral("/database/daily_summaries.sql"))) {
        m_lastError = tr("Failed to export daily_summaries: %1").arg(exporter.lastError());
        return false;
    }
    return true;
}

bool ProfileBackup::buildManifest(const QString &workDir, QJsonObject &manifestJson)
{
    const QSqlDatabase db = DatabaseManager::instance().database();
    QSqlQuery profile(db);
    profile.prepare(QStringLiteral("SELECT username, data_folder, status FROM profiles WHERE id = :id"));
    profile.bindValue(QStringLiteral(":id"), m_profileId);
    if (!profile.exec() || !profile.next()) {
        m_lastError = tr("Failed to read profile info for manifest: %1").arg(profile.lastError().text());
        return false;
    }

    auto count = [&db](const QString &sql) {
        QSqlQuery query(db);
        return query.exec(sql) && query.next() ? query.value(0).toInt() : 0;
    };
    const QString sessions = sessionFilter();
    const int machineCount = count(QStringLiteral("SELECT COUNT(*) FROM machines WHERE profile_id = %1").arg(m_profileId));
    const int sessionCount = count(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE %1").arg(sessions));
    const int eventListCount = count(
        QStringLiteral("SELECT COUNT(*) FROM event_lists WHERE session_id IN (SELECT id FROM sessions WHERE %1)").arg(sessions));

    QString firstSession;
    QString lastSession;
    QSqlQuery range(db);
    if (range.exec(QStringLiteral("SELECT MIN(start_time), MAX(start_time) FROM sessions WHERE %1").arg(sessions))
        && range.next() && !range.value(0).isNull()) {
        firstSession = QDateTime::fromMSecsSinceEpoch(range.value(0).toLongLong(), Qt::UTC).date().toString(Qt::ISODate);
        lastSession = QDateTime::fromMSecsSinceEpoch(range.value(1).toLongLong(), Qt::UTC).date().toString(Qt::ISODate);
    }

    const QString databaseDir = workDir + QStringLiteral("/database");
    BackupManifest manifest;
    manifest.setFormatVersion(QStringLiteral("2.0"));
    manifest.setAppVersion(getVersion().toString());
    manifest.setSchemaVersion(BackupManifest::PackageSchemaVersion);
    manifest.setProfileInfo(profile.value(0).toString(), m_profileId, profile.value(1).toString(),
                            profile.value(2).toString());
    manifest.setStatistics(machineCount, sessionCount, eventListCount, firstSession, lastSession, m_uncompressedSize);
    manifest.setExportOptions(m_includeDisabledSessions, m_compress, isPartial(), m_firstDay, m_lastDay, m_privacyMode,
                              m_includeSdData);
    manifest.setPackageType(m_packageType);
    const HeldFolder scripts = HeldFolder::open(databaseDir);
    for (const QString &name : scriptFiles(scripts))
        manifest.addExportedTable(QFileInfo(name).completeBaseName());
    manifest.setChecksums(QString(), databaseExportChecksum(scripts), QString());
    if (!manifest.saveToFile(workDir + QStringLiteral("/manifest.json"))) {
        m_lastError = tr("Failed to write manifest.json: %1").arg(manifest.lastError());
        return false;
    }
    manifestJson = manifest.toJson();
    return true;
}

bool ProfileBackup::createPackage(const QString &workDir, const QString &packagePath)
{
    // ZipFile writes under a temporary name and moves the archive into place only when Close
    // succeeds; every failure below discards it, so no half package ever carries the name.
    ZipFile zip;
    if (!zip.Open(packagePath)) {
        m_lastError = tr("Cannot create backup package: %1").arg(packagePath);
        return false;
    }
    // Every name written, folders without their "/", as the package must list them.
    QStringList written{QStringLiteral("manifest.json")};
    if (!zip.AddFile(workDir + QStringLiteral("/manifest.json"), written.first())) {
        zip.Discard();
        m_lastError = tr("Failed to add manifest.json to package");
        return false;
    }
    FileQueue database;
    if (!database.AddDirectory(workDir + QStringLiteral("/database"), QStringLiteral("database"))
        || !zip.AddFiles(database)) {
        zip.Discard();
        m_lastError = tr("Failed to add database directory to package");
        return false;
    }
    for (const auto &entry : std::as_const(database.entries))
        written << entry.second;
    if (m_includeSdData && !m_profileDataDir.isEmpty() && QFileInfo(m_profileDataDir).isDir()) {
        emit progressChanged(92, tr("Adding SD card data (may take several minutes)..."));
        FileQueue sdData;
        sdData.AddDirectory(m_profileDataDir, kCardDataFolder);
        // The profile's lock names the host that has it open now: no restore may carry it along.
        sdData.Remove(m_profileDataDir + QLatin1Char('/') + Profile::lockFileName());
        if (!checkCardData(sdData)) {
            zip.Discard();
            return false;
        }
        if (!zip.AddFiles(sdData)) {
            zip.Discard();
            m_lastError = tr("Failed to add SD card data to package");
            return false;
        }
        for (const auto &entry : std::as_const(sdData.entries))
            written << entry.second;
    }
    // The package is read back as a restore reads it before it takes its name: a package the
    // restore would refuse, or one that lacks a file, is no backup.
    const auto restorable = [&](const QString &finished) {
        QStringList names;
        const QString refusal = ProfileRestore::packageRefusal(finished, packagePath, ProfileRestore::MaxUnpackedBytes,
                                                               ProfileRestore::MaxPackageEntries, nullptr, &names);
        if (!refusal.isEmpty()) {
            m_lastError = tr("The package written would not restore (%1). No backup was made.").arg(refusal);
            return false;
        }
        for (QString &name : names) {
            if (name.endsWith(QLatin1Char('/')))
                name.chop(1);
        }
        if (names != written) {
            qsizetype first = 0;
            while (first < names.size() && first < written.size() && names.at(first) == written.at(first))
                ++first;
            m_lastError = tr("The package written does not hold %1 as it should. No backup was made.")
                              .arg(written.value(first, names.value(first)));
            return false;
        }
        return true;
    };
    if (!zip.Close(restorable)) {
        if (m_lastError.isEmpty())
            m_lastError = tr("Package file was not created: %1").arg(packagePath);
        return false;
    }
    if (!QFileInfo::exists(packagePath)) {
        m_lastError = tr("Package file was not created: %1").arg(packagePath);
        return false;
    }
    return true;
}

bool ProfileBackup::checkCardData(const FileQueue &queue)
{
    // The card data as the user knows it: below the profile's data folder.
    const auto source = [this](const QString &name) {
        return shownPath(m_profileDataDir + name.mid(kCardDataFolder.size()));
    };
    // A file the queue could not reach would be missing from the package without a word.
    if (!queue.notText.isEmpty()) {
        m_lastError = tr("The name of %1 is not UTF-8 text, which a backup cannot carry. No backup was made.")
                          .arg(source(queue.notText.first()));
        return false;
    }
    if (!queue.unqueued.isEmpty()) {
        m_lastError =
            tr("%1 could not be read for the backup. No backup was made.").arg(source(queue.unqueued.first()));
        return false;
    }
    // A restore refuses a package it could not remove again once unpacked: none is written.
    if (queue.deepest > kMaxFolderDepth) {
        const QString top = m_profileDataDir + QLatin1Char('/') + queue.deepestName.section(QLatin1Char('/'), 1, 1);
        qWarning().noquote() << QStringLiteral("ProfileBackup: %1 lies %2 folders deep in the package")
                                    .arg(queue.deepestName.left(200))
                                    .arg(queue.deepest);
        m_lastError = tr("The folder %1 holds folders nested %2 deep, more than the %3 a backup can hold. No "
                         "backup was made.")
                          .arg(QDir::toNativeSeparators(top))
                          .arg(queue.deepest - 2)
                          .arg(kMaxFolderDepth - 2);
        return false;
    }
    // Nor one whose names it would refuse.
    for (const auto &entry : queue.entries) {
        switch (ProfileRestore::entryNameFault(entry.second)) {
        case ProfileRestore::EntryNameFault::None:
            break;
        case ProfileRestore::EntryNameFault::Unsafe:
            m_lastError = tr("The name of %1 holds a character that a backup cannot carry: a control character, "
                             "\"\\\" or \":\". No backup was made.")
                              .arg(source(entry.second));
            return false;
        case ProfileRestore::EntryNameFault::TooLong:
            m_lastError = tr("The name of %1 takes more than the %2 bytes a restore can write. No backup was made.")
                              .arg(source(entry.second))
                              .arg(kMaxFileNameBytes);
            return false;
        }
    }
    return true;
}

QString sanitisedFileName(const QString &name)
{
    QString out = name;
    for (QChar &c : out) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    }
    return out;
}
