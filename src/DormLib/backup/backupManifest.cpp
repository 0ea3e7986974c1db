#include "backupManifest.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringList>

namespace {

const QStringList &requiredKeys()
{
    static const QStringList keys = {QStringLiteral("format_version"), QStringLiteral("quilm_version"),
                                     QStringLiteral("schema_version"), QStringLiteral("export_date"),
                                     QStringLiteral("profile")};
    return keys;
}

QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QJsonValue dateOrNull(const QDate &date)
{
    return date.isValid() ? QJsonValue(date.toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null);
}

bool hasProfileKeys(const QJsonObject &json)
{
    const QJsonObject profile = json.value(QStringLiteral("profile")).toObject();
    return profile.contains(QStringLiteral("username")) && profile.contains(QStringLiteral("original_profile_id"));
}

} // namespace

BackupManifest::BackupManifest()
{
    m_json.insert(QStringLiteral("export_date"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
}

void BackupManifest::setFormatVersion(const QString &version)
{
    m_json.insert(QStringLiteral("format_version"), version);
}

void BackupManifest::setAppVersion(const QString &version)
{
    m_json.insert(QStringLiteral("quilm_version"), version);
    m_json.insert(QStringLiteral("exported_by"), QStringLiteral("Quilm Profile Backup v%1").arg(version));
}

void BackupManifest::setSchemaVersion(int version)
{
    m_json.insert(QStringLiteral("schema_version"), version);
}

void BackupManifest::setProfileInfo(const QString &username, qint64 profileId, const QString &dataFolder,
                                    const QString &status)
{
    QJsonObject profile;
    profile.insert(QStringLiteral("username"), username);
    profile.insert(QStringLiteral("original_profile_id"), profileId);
    profile.insert(QStringLiteral("data_folder"), dataFolder);
    profile.insert(QStringLiteral("status"), status);
    m_json.insert(QStringLiteral("profile"), profile);
}

void BackupManifest::setStatistics(int machines, int sessions, int eventLists, const QString &firstSession,
                                   const QString &lastSession, qint64 databaseSize)
{
    QJsonObject stats = m_json.value(QStringLiteral("statistics")).toObject();
    stats.insert(QStringLiteral("machines_count"), machines);
    stats.insert(QStringLiteral("sessions_count"), sessions);
    stats.insert(QStringLiteral("event_lists_count"), eventLists);
    QJsonObject range;
    range.insert(QStringLiteral("first_session"), textOrNull(firstSession));
    range.insert(QStringLiteral("last_session"), textOrNull(lastSession));
    stats.insert(QStringLiteral("date_range"), range);
    stats.insert(QStringLiteral("database_size_bytes"), databaseSize);
    if (!stats.contains(QStringLiteral("compressed_size_bytes")))
        stats.insert(QStringLiteral("compressed_size_bytes"), 0);
    m_json.insert(QStringLiteral("statistics"), stats);
}

void BackupManifest::setCompressedSize(qint64 size)
{
    QJsonObject stats = m_json.value(QStringLiteral("statistics")).toObject();
    stats.insert(QStringLiteral("compressed_size_bytes"), size);
    m_json.insert(QStringLiteral("statistics"), stats);
}

void BackupManifest::addExportedTable(const QString &table)
{
    QJsonArray tables = m_json.value(QStringLiteral("tables_exported")).toArray();
    tables.append(table);
    m_json.insert(QStringLiteral("tables_exported"), tables);
}

void BackupManifest::setPackageType(const QString &type)
{
    m_json.insert(QStringLiteral("package_type"), type);
}

void BackupManifest::setExportOptions(bool includeDisabledSessions, bool compressPackage, bool isPartial,
                                      const QDate &startDate, const QDate &endDate, bool privacyApplied,
                                      bool includesSdData)
{
    QJsonObject options;
    options.insert(QStringLiteral("is_partial"), isPartial);
    QJsonObject range;
    range.insert(QStringLiteral("start_date"), dateOrNull(startDate));
    range.insert(QStringLiteral("end_date"), dateOrNull(endDate));
    options.insert(QStringLiteral("date_range"), range);
    options.insert(QStringLiteral("privacy_applied"), privacyApplied);
    options.insert(QStringLiteral("include_disabled_sessions"), includeDisabledSessions);
    options.insert(QStringLiteral("compress_package"), compressPackage);
    options.insert(QStringLiteral("includes_sd_data"), includesSdData);
    options.insert(QStringLiteral("database_only"), !includesSdData);
    m_json.insert(QStringLiteral("export_options"), options);
}

void BackupManifest::setChecksums(const QString &manifest, const QString &databaseExport, const QString &package)
{
    QJsonObject sums;
    sums.insert(QStringLiteral("manifest"), manifest);
    sums.insert(QStringLiteral("database_export"), databaseExport);
    sums.insert(QStringLiteral("package"), package);
    m_json.insert(QStringLiteral("checksums"), sums);
}

QString BackupManifest::formatVersion() const
{
    return m_json.value(QStringLiteral("format_version")).toString();
}

QString BackupManifest::appVersion() const
{
    return m_json.value(QStringLiteral("quilm_version")).toString();
}

int BackupManifest::heldSchemaVersion(const QJsonObject &json)
{
    const int stated = json.value(QStringLiteral("schema_version")).toInt(0);
    // Builds before PackageSchemaVersion stamped the database's version 20 on the same tables as 19.
    return stated == 20 ? 19 : stated;
}

int BackupManifest::schemaVersion() const
{
    return m_json.value(QStringLiteral("schema_version")).toInt();
}

QString BackupManifest::exportDate() const
{
    return m_json.value(QStringLiteral("export_date")).toString();
}

QString BackupManifest::packageType() const
{
    return m_json.value(QStringLiteral("package_type")).toString();
}

QString BackupManifest::profileUsername() const
{
    return m_json.value(QStringLiteral("profile")).toObject().value(QStringLiteral("username")).toString();
}

qint64 BackupManifest::originalProfileId() const
{
    // Read as a double, as every JSON number is: ids past 2^53 come back rounded.
    return qint64(m_json.value(QStringLiteral("profile")).toObject().value(QStringLiteral("original_profile_id")).toDouble());
}

bool BackupManifest::isPartial() const
{
    return m_json.value(QStringLiteral("export_options")).toObject().value(QStringLiteral("is_partial")).toBool();
}

QDate BackupManifest::startDate() const
{
    const QJsonObject range = m_json.value(QStringLiteral("export_options")).toObject().value(QStringLiteral("date_range")).toObject();
    return QDate::fromString(range.value(QStringLiteral("start_date")).toString(), Qt::ISODate);
}

QDate BackupManifest::endDate() const
{
    const QJsonObject range = m_json.value(QStringLiteral("export_options")).toObject().value(QStringLiteral("date_range")).toObject();
    return QDate::fromString(range.value(QStringLiteral("end_date")).toString(), Qt::ISODate);
}

bool BackupManifest::privacyApplied() const
{
    return m_json.value(QStringLiteral("export_options")).toObject().value(QStringLiteral("privacy_applied")).toBool();
}

bool BackupManifest::includesSdData() const
{
    return m_json.value(QStringLiteral("export_options")).toObject().value(QStringLiteral("includes_sd_data")).toBool();
}

int BackupManifest::machinesCount() const
{
    return m_json.value(QStringLiteral("statistics")).toObject().value(QStringLiteral("machines_count")).toInt();
}

int BackupManifest::sessionsCount() const
{
    return m_json.value(QStringLiteral("statistics")).toObject().value(QStringLiteral("sessions_count")).toInt();
}

int BackupManifest::eventListsCount() const
{
    return m_json.value(QStringLiteral("statistics")).toObject().value(QStringLiteral("event_lists_count")).toInt();
}

bool BackupManifest::saveToFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        m_lastError = QStringLiteral("Cannot open manifest file for writing: %1").arg(path);
        return false;
    }
    const QByteArray text = QJsonDocument(m_json).toJson(QJsonDocument::Indented);
    if (file.write(text) != text.size() || !file.flush()) {
        m_lastError = QStringLiteral("Cannot write manifest file: %1").arg(path);
        return false;
    }
    file.close();
    return true;
}

QString BackupManifest::tooLargeText()
{
    return QStringLiteral("Manifest file is larger than %1 KiB and is refused.").arg(MaxFileBytes / 1024);
}

bool BackupManifest::loadFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_lastError = QStringLiteral("Cannot open manifest file for reading: %1").arg(path);
        return false;
    }
    return loadFromFile(file);
}

bool BackupManifest::loadFromFile(QFile &file)
{
    const QByteArray text = file.read(MaxFileBytes + 1);
    file.close();
    if (text.size() > MaxFileBytes) {
        m_lastError = tooLargeText();
        return false;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        m_lastError = QStringLiteral("Manifest JSON parse error at offset %1: %2").arg(error.offset).arg(error.errorString());
        return false;
    }
    if (!doc.isObject()) {
        m_lastError = QStringLiteral("Manifest file does not contain a JSON object.");
        return false;
    }
    return fromJson(doc.object());
}

bool BackupManifest::fromJson(const QJsonObject &json)
{
    for (const QString &key : requiredKeys()) {
        if (!json.contains(key)) {
            m_lastError = QStringLiteral("Manifest is missing required field: '%1'").arg(key);
            return false;
        }
    }
    if (!hasProfileKeys(json)) {
        m_lastError = QStringLiteral("Manifest profile block is missing 'username' or 'original_profile_id'.");
        return false;
    }
    m_json = json;
    m_lastError.clear();
    return true;
}

bool BackupManifest::isValidManifest(const QJsonObject &json)
{
    for (const QString &key : requiredKeys()) {
        if (!json.contains(key))
            return false;
    }
    return hasProfileKeys(json) && json.value(QStringLiteral("schema_version")).toInt() > 0;
}
