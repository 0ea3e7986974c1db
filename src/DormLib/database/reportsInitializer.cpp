#include "DormLib/database/reportsInitializer.h"

#include "DormLib/common/version.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/reports/qrfFileIO.h"
#include "DormLib/reports/reportTreeRepository.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

const QString kReportsCategory = QStringLiteral("Reports");
const QString kReportsVersionKey = QStringLiteral("csv_reports_version");
const QString kSystemReportsResource = QStringLiteral(":/docs/system_reports.qrf");

QString currentVersion()
{
    return getVersion().displayString();
}

void reportFailure(const char *what, const QString &context, const QSqlQuery &query)
{
    qWarning() << what << query.lastError().text();
    DatabaseManager::instance().checkQueryError(context, query);
}

} // namespace

bool ReportsInitializer::initialize(QSqlDatabase &db)
{
    qDebug() << "ReportsInitializer: Initializing report tree...";
    if (!dropOldReportTables(db))
        qWarning() << "ReportsInitializer: Failed to drop old report tables (may not exist)";
    if (!createRootNodes(db)) {
        qCritical() << "ReportsInitializer: Failed to create root nodes";
        return false;
    }
    if (!loadSystemReports(db)) {
        qCritical() << "ReportsInitializer: Failed to load system reports from file";
        return false;
    }
    saveReportsVersion(db);
    qDebug() << "ReportsInitializer: Report tree initialized successfully";
    return true;
}

bool ReportsInitializer::checkReportsVersion(QSqlDatabase &db)
{
    const int roots = countRoots(db);
    if (roots < 0)
        return false;
    if (roots == 0) {
        qDebug() << "ReportsInitializer: First time initialization of report tree";
        return initialize(db);
    }

    const QString stored = getStoredReportsVersion(db);
    const QString current = currentVersion();
    if (stored == current) {
        qDebug() << "ReportsInitializer: CSV reports version matches Quilm version" << current << "- no update needed";
        return true;
    }
    if (!stored.isEmpty()) {
        qDebug() << "ReportsInitializer: Quilm version changed from" << stored << "to" << current;
        qDebug() << "ReportsInitializer: Reinitializing system reports to update queries...";
    } else {
        qDebug() << "ReportsInitializer: No saved report version found, reinitializing system reports...";
    }

    if (!reloadSystemReports(db)) {
        // The stored version stays, so the next start tries again.
        qCritical() << "ReportsInitializer: Failed to reinitialize system reports";
        return false;
    }
    saveReportsVersion(db);
    qDebug() << "ReportsInitializer: System reports successfully updated for Quilm" << current;
    qDebug() << "ReportsInitializer: Custom user reports were preserved";
    return true;
}

bool ReportsInitializer::dropOldReportTables(QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("DROP TABLE IF EXISTS report_contents"))) {
        reportFailure("ReportsInitializer: Failed to drop report_contents table:",
                      QStringLiteral("ReportsInitializer::dropOldReportTables"), query);
        return false;
    }
    if (!query.exec(QStringLiteral("DROP TABLE IF EXISTS reports"))) {
        reportFailure("ReportsInitializer: Failed to drop reports table:",
                      QStringLiteral("ReportsInitializer::dropOldReportTables"), query);
        return false;
    }
    qDebug() << "ReportsInitializer: Old report tables dropped (if they existed)";
    return true;
}

bool ReportsInitializer::createRootNodes(QSqlDatabase &db)
{
    const int roots = countRoots(db);
    if (roots < 0)
        return false;
    if (roots > 0) {
        qDebug() << "ReportsInitializer: Root nodes already exist";
        return true;
    }
    const qint64 systemId = insertRoot(db, QStringLiteral("System"), QStringLiteral("system"), 0);
    if (systemId == 0) {
        qCritical() << "ReportsInitializer: Failed to create System root node";
        return false;
    }
    qDebug() << "ReportsInitializer: Created System root node with ID" << systemId;
    const qint64 userId = insertRoot(db, QStringLiteral("User"), QStringLiteral("user"), 1);
    if (userId == 0) {
        qCritical() << "ReportsInitializer: Failed to create User root node";
        return false;
    }
    qDebug() << "ReportsInitializer: Created User root node with ID" << userId;
    return true;
}

bool ReportsInitializer::loadSystemReports(QSqlDatabase &db)
{
    const QString path = getSystemReportsFilePath();
    if (!QFileInfo::exists(path)) {
        qCritical() << "ReportsInitializer: System reports file not found:" << path;
        return false;
    }
    qDebug() << "ReportsInitializer: Loading system reports from" << path;
    QList<QrfEntry> entries;
    QString error;
    if (!QrfFileIO::readFile(path, entries, error)) {
        qCritical() << "ReportsInitializer: Failed to parse system reports file:" << error;
        return false;
    }
    qDebug() << "ReportsInitializer: Parsed" << entries.size() << "entries from system reports file";
    const qint64 root = findRootId(db, QStringLiteral("System"));
    if (root == 0) {
        qCritical() << "ReportsInitializer: System root node not found";
        return false;
    }
    ReportTreeRepository repository(db);
    const int count = QrfFileIO::importToDatabase(entries, root, QStringLiteral("system"), error, repository);
    if (count < 0) {
        qCritical() << "ReportsInitializer: Failed to import system reports:" << error;
        return false;
    }
    qDebug() << "ReportsInitializer: Successfully loaded" << count << "system reports";
    return true;
}

QString ReportsInitializer::getSystemReportsFilePath()
{
    if (QFileInfo::exists(kSystemReportsResource)) {
        qDebug() << "ReportsInitializer::getSystemReportsFilePath: Using resource:" << kSystemReportsResource;
        return kSystemReportsResource;
    }
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QStringList candidates{programDir.filePath(QStringLiteral("docs/system_reports.qrf")),
                                 QDir::cleanPath(programDir.filePath(QStringLiteral("../quilm/docs/system_reports.qrf"))),
                                 programDir.filePath(QStringLiteral("system_reports.qrf"))};
    for (const QString &candidate : candidates) {
        if (QFileInfo::exists(candidate)) {
            qDebug() << "ReportsInitializer::getSystemReportsFilePath: Using file:" << candidate;
            return candidate;
        }
    }
    qWarning() << "ReportsInitializer::getSystemReportsFilePath: File not found, returning resource path";
    return kSystemReportsResource;
}

bool ReportsInitializer::reloadSystemReports(QSqlDatabase &db)
{
    qDebug() << "ReportsInitializer: Deleting system reports...";
    if (!ReportTreeRepository(db).deleteSystemNodes()) {
        qCritical() << "ReportsInitializer: Failed to delete system nodes";
        return false;
    }
    qDebug() << "ReportsInitializer: System reports deleted, reloading from file...";
    return loadSystemReports(db);
}

void ReportsInitializer::saveReportsVersion(QSqlDatabase &db)
{
    const QString current = currentVersion();
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "INSERT INTO app_preferences (category, key, value, data_type, updated_at) "
        "VALUES (?, ?, ?, 'string', CURRENT_TIMESTAMP) "
        "ON CONFLICT(category, key) DO UPDATE SET "
        "  value = excluded.value, blob_value = NULL, data_type = excluded.data_type, "
        "  updated_at = CURRENT_TIMESTAMP"));
    query.addBindValue(kReportsCategory);
    query.addBindValue(kReportsVersionKey);
    query.addBindValue(current);
    if (!query.exec())
        reportFailure("ReportsInitializer::saveReportsVersion failed:",
                      QStringLiteral("ReportsInitializer::saveReportsVersion"), query);
    qDebug() << "ReportsInitializer: Saved CSV reports version:" << current;
}

QString ReportsInitializer::getStoredReportsVersion(QSqlDatabase &db)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT value FROM app_preferences WHERE category = ? AND key = ?"));
    query.addBindValue(kReportsCategory);
    query.addBindValue(kReportsVersionKey);
    if (!query.exec()) {
        reportFailure("ReportsInitializer::getStoredReportsVersion failed:",
                      QStringLiteral("ReportsInitializer::getStoredReportsVersion"), query);
        return QString();
    }
    if (!query.next())
        return QString();
    const QString stored = query.value(0).toString();
    qDebug() << "ReportsInitializer: Saved CSV reports version:" << stored;
    return stored;
}

qint64 ReportsInitializer::findRootId(QSqlDatabase &db, const QString &name)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT id FROM report_tree WHERE parent_id IS NULL AND name = ? ORDER BY id LIMIT 1"));
    query.addBindValue(name);
    if (!query.exec()) {
        reportFailure("ReportsInitializer::findRootId failed:", QStringLiteral("ReportsInitializer::findRootId"), query);
        return 0;
    }
    return query.next() ? query.value(0).toLongLong() : 0;
}

int ReportsInitializer::countRoots(QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM report_tree WHERE parent_id IS NULL"))) {
        reportFailure("ReportsInitializer::countRoots failed:", QStringLiteral("ReportsInitializer::countRoots"), query);
        return -1;
    }
    return query.next() ? query.value(0).toInt() : -1;
}

qint64 ReportsInitializer::insertRoot(QSqlDatabase &db, const QString &name, const QString &source, int displayOrder)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "INSERT INTO report_tree (parent_id, name, node_type, source, display_order) VALUES (NULL, ?, 'root', ?, ?)"));
    query.addBindValue(name);
    query.addBindValue(source);
    query.addBindValue(displayOrder);
    if (!query.exec()) {
        reportFailure("ReportsInitializer::insertRoot failed:", QStringLiteral("ReportsInitializer::insertRoot"), query);
        return 0;
    }
    return query.lastInsertId().toLongLong();
}
