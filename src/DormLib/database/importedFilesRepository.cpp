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
    QSqlQuery query(DatabaseManager::instance().database());
    query.setForwardOnly(true);
    if (!execStatement(query, kClass, "findByMachine",
                       QStringLiteral("SELECT night, file_name, size, modified_at, content_hash FROM imported_files "
                                      "WHERE machine_id = ?"),
                       {machineId}))
        return nights;
    while (query.next()) {
        const QDate night = QDate::fromString(query.value(0).toString(), Qt::ISODate);
        if (!night.isValid())
            continue;
        nights[night].append({query.value(1).toString(), query.value(2).toLongLong(), query.value(3).toLongLong(),
                              query.value(4).toString()});
    }
    return nights;
}

bool ImportedFilesRepository::replaceNights(qint64 machineId, const QMap<QDate, QList<FileFingerprint>> &nights)
{
    if (nights.isEmpty())
        return true;
    return runInSavepoint(
        "ImportedFilesRepository_replaceNights",
        [&]() {
            QList<QVariantList> rows;
            for (auto it = nights.cbegin(); it != nights.cend(); ++it) {
                const QString night = it.key().toString(Qt::ISODate);
                if (!execStatement(kClass, "replaceNights",
                                   QStringLiteral("DELETE FROM imported_files WHERE machine_id = ? AND night = ?"),
                                   {machineId, night}))
                    return false;
                for (const FileFingerprint &file : it.value())
                    rows.append({machineId, night, file.fileName, file.size, file.modified, file.hash});
            }
            return execBatch(kClass, "replaceNights",
                             QStringLiteral("INSERT INTO imported_files (machine_id, night, file_name, size, "
                                            "modified_at, content_hash) VALUES (?, ?, ?, ?, ?, ?)"),
                             rows);
        },
        [](const QSqlQuery &query) { reportQueryFailure(kClass, "replaceNights", query); });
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
