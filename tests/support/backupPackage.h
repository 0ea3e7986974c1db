#pragma once

#include "support/rawZip.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

// Backup packages changed after they were written, to show what a restore does with them.
namespace backuppackage {

// Extracts a package, lets the test change its files, and packs them again; extra entries take
// the place of files of the same name.
bool repack(const QString &package, const QString &out, const std::function<void(const QString &dir)> &change,
            const QList<rawzip::Entry> &extra = {});
// Changes the manifest.json of an extracted package.
bool editManifest(const QString &dir, const std::function<void(QJsonObject &)> &edit);
// Scripts altered on purpose skip the checksum, so the reader's own defences are what is tested.
void dropChecksum(QJsonObject &json);
// The package as an earlier build made it: without the notes of what each session was read from
// (the "imported_files" table). False when it could not be repacked.
bool withoutNotes(const QString &package, const QString &out);

} // namespace backuppackage
