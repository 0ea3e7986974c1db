#pragma once

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

class FileQueue;
class HeldFolder;

// Writes one backup package (.quilm) of one profile: a table script per table into a work
// folder, the manifest, then the zip. Runs on the GUI thread; between its steps it processes
// events so that cancel() can be reached. The package takes its name only once complete, so a
// failed or cancelled run leaves no package behind.
class ProfileBackup : public QObject
{
    Q_OBJECT

public:
    ProfileBackup(qint64 profileId, QObject *parent = nullptr);
    ~ProfileBackup() override;

    void setOutputPath(const QString &folder);
    // A plain file name used instead of the generated one.
    void setOutputFileName(const QString &name);
    void setPackageType(const QString &type);
    void setPrivacyMode(bool on);
    void setIncludeSdData(bool on);
    void setIncludeDisabledSessions(bool on);
    void setCompression(bool on);
    // Null dates leave that end open.
    void setDateRange(const QDate &first, const QDate &last);

    void cancel();
    bool createBackup();

    QString lastError() const { return m_lastError; }
    QString backupFilePath() const { return m_backupFilePath; }
    qint64 compressedSize() const { return m_compressedSize; }
    qint64 uncompressedSize() const { return m_uncompressedSize; }
    bool isPartial() const;

    // "sha256:" and the file's digest in hex; empty when it cannot be read.
    static QString calculateChecksum(const QString &file);

signals:
    void progressChanged(int percent, const QString &message);
    void backupCompleted(const QString &path);
    void backupFailed(const QString &error);

private:
    bool validateProfile();
    // The user name as stored in profiles; false when the profile has no row.
    bool storedUserName(QString &name) const;
    QString generateBackupPath();
    QString getProfileDataDir();
    QString buildDateFilter() const;
    // Whether a session starting at start lies in the package's days.
    bool inDateRange(qint64 start) const;
    // Finds the sessions outside the days that belong to a recording the day split cut across
    // their edge: a package takes such a recording whole. False, with the error set, when the
    // sessions cannot be read.
    bool findPartedRecordings();
    QString sessionFilter() const;
    // The notes of what the sessions and nights in the package were read from; false, with the
    // error set, when they cannot be told.
    bool sourcesFilter(QString &filter);
    // The ids of the read-through notes a part of the profile leaves out: of the files that gave
    // a unit (ImportedSources::unitsGivenBy), to any device, the package does not hold.
    bool readThroughLeftOut(QList<qint64> &leftOut);
    bool exportProfileMetadata(const QString &workDir);
    bool exportSessionData(const QString &workDir);
    bool exportDailySummaries(const QString &workDir);
    bool buildManifest(const QString &workDir, QJsonObject &manifest);
    bool createPackage(const QString &workDir, const QString &packagePath);
    // Whether the queued card data can go into a package that a restore takes whole; else false
    // with the error naming the file or folder that cannot.
    bool checkCardData(const FileQueue &queue);
    bool checkCancelled();
    bool exportScript(const QString &workDir, const QString &table, const QString &filter, bool placeholder,
                      const QStringList &blobColumns = QStringList());
    bool fail(const QString &error);

    qint64 m_profileId;
    QString m_outputPath;
    QString m_outputFileName;
    QString m_lastError;
    QString m_backupFilePath;
    qint64 m_compressedSize = 0;
    qint64 m_uncompressedSize = 0;
    bool m_includeDisabledSessions = true;
    bool m_compress = true;
    bool m_privacyMode = false;
    bool m_includeSdData = false;
    QDate m_firstDay;
    QDate m_lastDay;
    // The rows of the sessions findPartedRecordings found.
    QList<qint64> m_partedRows;
    QString m_profileDataDir;
    QString m_packageType = QStringLiteral("backup");
    std::atomic<bool> m_cancel{false};
};

// Total size of the plain, visible files directly inside folder.
qint64 directorySize(const QString &folder);
// Sees every block read from each script, then an empty block at the script's end; false stops
// the computation.
using ScriptBlockInspector = std::function<bool(const QString &name, const QByteArray &block)>;
// Lower-case hex SHA-256 over the "*.sql" files of folder in name order; empty when one cannot be
// read or inspect refused.
QString databaseExportChecksum(const HeldFolder &folder, const ScriptBlockInspector &inspect = {});
// name with every character but letters, digits, "-" and "_" made "_", for use in a file name.
QString sanitisedFileName(const QString &name);
