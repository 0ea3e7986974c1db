#include "DormLib/database/importedFilesRepository.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/repositoryStatement.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

const char *const kClass = "ImportedFilesRepository";

} // namespace

QMap<QDate, QList<FileFingerprint>> ImportedFilesRepository::findByMachine(qint64 machineId)
{
    QMap<QDate, QList<FileFingerprint>> nights;
    const QMap<QString, QList<FileFingerprint>> units = findSources(machineId);
    for (auto it = units.cbegin(); it != units.cend(); ++it) {
        const QDate night = QDate::fromString(it.key(), Qt::ISODate);
        if (night.isValid())
            nights[night] += it.value();
    }
    return nights;
}

bool ImportedFilesRepository::replaceNights(qint64 machineId, const QMap<QDate, QList<FileFingerprint>> &nights)
{
    QMap<QString, QList<FileFingerprint>> units;
    for (auto it = nights.cbegin(); it != nights.cend(); ++it)
        units.insert(it.key().toString(Qt::ISODate), it.value());
    return replaceSources(machineId, units);
}

QMap<QString, QList<FileFingerprint>> ImportedFilesRepository::findSources(qint64 machineId)
{
    QMap<QString, QList<FileFingerprint>> units;
    QSqlQuery query(DatabaseManager::instance().database());
    query.setForwardOnly(true);
    if (!execStatement(query, kClass, "findSources",
                       QStringLiteral("SELECT night, file_name, size, modified_at, content_hash FROM imported_files "
                                      "WHERE machine_id = ?"),
                       {machineId}))
        return units;
    while (query.next()) {
        units[query.value(0).toString()].append({query.value(1).toString(), query.value(2).toLongLong(),
                                                 query.value(3).toLongLong(), query.value(4).toString()});
    }
    return units;
}

bool ImportedFilesRepository::findReadThroughIds(qint64 machineId, QHash<QString, qint64> &ids)
{
    ids.clear();
    QSqlQuery query(DatabaseManager::instance().database());
    query.setForwardOnly(true);
    if (!execStatement(query, kClass, "findReadThroughIds",
                       QStringLiteral("SELECT file_name, id FROM imported_files WHERE machine_id = ? AND night = ''"),
                       {machineId}))
        return false;
    while (query.next())
        ids.insert(query.value(0).toString(), query.value(1).toLongLong());
    return true;
}

bool ImportedFilesRepository::replaceSources(qint64 machineId, const QMap<QString, QList<FileFingerprint>> &units,
                                             const QStringList &dropped)
{
    if (units.isEmpty() && dropped.isEmpty())
        return true;
    return runInSavepoint(
        "ImportedFilesRepository_replaceSources",
        [&]() {
            const QString remove = QStringLiteral("DELETE FROM imported_files WHERE machine_id = ? AND night = ?");
            for (const QString &unit : dropped) {
                if (!execStatement(kClass, "replaceSources", remove, {machineId, unit}))
                    return false;
            }
            QList<QVariantList> rows;
            for (auto it = units.cbegin(); it != units.cend(); ++it) {
                // An empty name is a text all the same, never NULL.
                const QString unit = it.key().isNull() ? QStringLiteral("") : it.key();
                if (!execStatement(kClass, "replaceSources", remove, {machineId, unit}))
                    return false;
                for (const FileFingerprint &file : it.value())
                    rows.append({machineId, unit, file.fileName, file.size, file.modified, file.hash});
            }
            return execBatch(kClass, "replaceSources",
                             QStringLiteral("INSERT INTO imported_files (machine_id, night, file_name, size, "
                                            "modified_at, content_hash) VALUES (?, ?, ?, ?, ?, ?)"),
                             rows);
        },
        [](const QSqlQuery &query) { reportQueryFailure(kClass, "replaceSources", query); });
}

bool ImportedFilesRepository::removeNights(qint64 machineId, const QList<QDate> &nights)
{
    if (nights.isEmpty())
        return true;
    return runInSavepoint(
        "ImportedFilesRepository_removeNights",
        [&]() {
            for (const QDate &night : nights) {
                if (!execStatement(kClass, "removeNights",
                                   QStringLiteral("DELETE FROM imported_files WHERE machine_id = ? AND night = ?"),
                                   {machineId, night.toString(Qt::ISODate)}))
                    return false;
            }
            return true;
        },
        [](const QSqlQuery &query) { reportQueryFailure(kClass, "removeNights", query); });
}

bool ImportedFilesRepository::removeRows(const QList<qint64> &ids)
{
    if (ids.isEmpty())
        return true;
    return runInSavepoint(
        "ImportedFilesRepository_removeRows",
        [&]() {
            for (const qint64 id : ids) {
                if (!execStatement(kClass, "removeRows", QStringLiteral("DELETE FROM imported_files WHERE id = ?"), {id}))
                    return false;
            }
            return true;
        },
        [](const QSqlQuery &query) { reportQueryFailure(kClass, "removeRows", query); });
}
