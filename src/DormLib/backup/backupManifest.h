#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>

// The JSON manifest at the root of a backup package: who wrote it, which profile it holds,
// what was exported and the checksum of the table scripts. Setters replace the key they name.
class QFile;

class BackupManifest
{
public:
    // A manifest is a few KB; anything past this is refused unread.
    static constexpr qint64 MaxFileBytes = 1024 * 1024;
    static QString tooLargeText();
    // The schema version a package states: that of the tables it holds, i.e. the database version at
    // which one of them last changed. The database itself may be newer (version 20 only added
    // imported_files, which no package holds), and builds that accept packages up to 19 still read
    // what this one writes. Raise it with a migration that changes a packaged table.
    static constexpr int PackageSchemaVersion = 19;
    // The schema version of the tables a manifest's package holds; 0 when the manifest states none.
    static int heldSchemaVersion(const QJsonObject &json);

    // Stamps export_date with the current UTC time.
    BackupManifest();

    void setFormatVersion(const QString &version);
    // Also sets exported_by.
    void setAppVersion(const QString &version);
    void setSchemaVersion(int version);
    void setProfileInfo(const QString &username, qint64 profileId, const QString &dataFolder, const QString &status);
    // Empty date texts are written as JSON null; an existing compressed size is kept.
    void setStatistics(int machines, int sessions, int eventLists, const QString &firstSession,
                       const QString &lastSession, qint64 databaseSize);
    void setCompressedSize(qint64 size);
    void addExportedTable(const QString &table);
    void setPackageType(const QString &type);
    void setExportOptions(bool includeDisabledSessions, bool compressPackage, bool isPartial, const QDate &startDate,
                          const QDate &endDate, bool privacyApplied, bool includesSdData);
    void setChecksums(const QString &manifest, const QString &databaseExport, const QString &package);

    QString formatVersion() const;
    QString appVersion() const;
    int schemaVersion() const;
    QString exportDate() const;
    QString packageType() const;
    QString profileUsername() const;
    qint64 originalProfileId() const;
    bool isPartial() const;
    QDate startDate() const;
    QDate endDate() const;
    bool privacyApplied() const;
    bool includesSdData() const;
    int machinesCount() const;
    int sessionsCount() const;
    int eventListsCount() const;
    QJsonObject toJson() const { return m_json; }
    QString lastError() const { return m_lastError; }

    bool saveToFile(const QString &path);
    // On failure the content stays as it was and only lastError() changes.
    bool loadFromFile(const QString &path);
    // The same from a file already open for reading.
    bool loadFromFile(QFile &file);
    bool fromJson(const QJsonObject &json);
    // Required keys present and a positive schema version.
    static bool isValidManifest(const QJsonObject &json);

private:
    QJsonObject m_json;
    QString m_lastError;
};
