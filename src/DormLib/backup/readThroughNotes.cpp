#include "readThroughNotes.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/importedFilesRepository.h"
#include "DormLib/import/importedFiles.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>

bool readThroughNotesNotHeld(qint64 profileId, const QString &heldSessions, bool unitHeld, QList<qint64> &ids)
{
    ids.clear();
    const QSqlDatabase db = DatabaseManager::instance().database();
    QSqlQuery machines(db);
    machines.setForwardOnly(true);
    machines.prepare(QStringLiteral("SELECT id FROM machines WHERE profile_id = ?"));
    machines.addBindValue(profileId);
    if (!machines.exec())
        return false;
    QList<qint64> devices;
    QList<QHash<QString, qint64>> noted;
    // The note ids by file name, of every device.
    QMap<QString, QList<qint64>> notes;
    while (machines.next()) {
        devices << machines.value(0).toLongLong();
        noted.append(QHash<QString, qint64>());
        if (!ImportedFilesRepository().findReadThroughIds(devices.constLast(), noted.last()))
            return false;
        for (auto it = noted.constLast().cbegin(); it != noted.constLast().cend(); ++it)
            notes[it.key()] << it.value();
    }
    if (notes.isEmpty())
        return true;

    QSqlQuery sessions(db);
    sessions.setForwardOnly(true);
    sessions.prepare(QStringLiteral("SELECT machine_id, session_id FROM sessions WHERE machine_id IN (SELECT id FROM "
                                    "machines WHERE profile_id = ?) AND (%1)")
                         .arg(heldSessions));
    sessions.addBindValue(profileId);
    if (!sessions.exec())
        return false;
    QHash<qint64, QSet<QString>> held;
    while (sessions.next())
        held[sessions.value(0).toLongLong()].insert(ImportedSources::unitName(sessions.value(1).toUInt()));

    // Every device's, noted or not: a file may have given units to a device without a note of it.
    QList<ImportedSources> sources(devices.size());
    QList<DeviceSources> given;
    for (qsizetype i = 0; i < devices.size(); ++i) {
        sources[i].load(devices.at(i));
        const QSet<QString> units = held.value(devices.at(i));
        given.append({&sources.at(i), [units](const QString &unit) { return units.contains(unit); }});
    }
    const auto heldUnit = [&given](const QString &fileName) {
        return std::any_of(given.cbegin(), given.cend(), [&fileName](const DeviceSources &device) {
            const QStringList units = device.sources->unitsGivenBy(fileName);
            return std::any_of(units.cbegin(), units.cend(), device.held);
        });
    };
    QSet<QString> dropped;
    for (auto it = notes.cbegin(); it != notes.cend(); ++it) {
        if (!readThroughHeld(it.key(), given))
            dropped.insert(it.key());
    }
    for (const QHash<QString, qint64> &device : std::as_const(noted)) {
        const QStringList files = device.keys();
        if (unitHeld && std::none_of(files.cbegin(), files.cend(), heldUnit))
            dropped.unite(QSet<QString>(files.cbegin(), files.cend()));
    }
    for (const QString &file : std::as_const(dropped))
        ids += notes.value(file);
    return true;
}
