#include "support/backupPackage.h"

#include "DormLib/common/unzipFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>

namespace backuppackage {

bool repack(const QString &package, const QString &out, const std::function<void(const QString &dir)> &change,
            const QList<rawzip::Entry> &extra)
{
    QTemporaryDir dir;
    UnzipFile unzip;
    if (!unzip.Open(package) || !unzip.ExtractAll(dir.path()))
        return false;
    unzip.Close();
    change(dir.path());
    QList<rawzip::Entry> entries = extra;
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(dir.path()).relativeFilePath(path);
        if (std::any_of(extra.cbegin(), extra.cend(), [&name](const rawzip::Entry &e) { return e.name == name; }))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        entries.append({name, file.readAll()});
    }
    return rawzip::write(out, entries);
}

bool editManifest(const QString &dir, const std::function<void(QJsonObject &)> &edit)
{
    QFile file(dir + QStringLiteral("/manifest.json"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    edit(json);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(QJsonDocument(json).toJson()) > 0;
}

void dropChecksum(QJsonObject &json)
{
    json.insert(QStringLiteral("checksums"), QJsonObject{{"database_export", ""}});
}

bool withoutNotes(const QString &package, const QString &out)
{
    return repack(package, out, [](const QString &dir) {
        QFile::remove(dir + QStringLiteral("/database/imported_files.sql"));
        editManifest(dir, [](QJsonObject &json) {
            QJsonArray tables = json.value(QStringLiteral("tables_exported")).toArray();
            for (int i = int(tables.size()) - 1; i >= 0; --i) {
                if (tables.at(i).toString() == QLatin1String("imported_files"))
                    tables.removeAt(i);
            }
            json.insert(QStringLiteral("tables_exported"), tables);
            dropChecksum(json);
        });
    });
}

} // namespace backuppackage
