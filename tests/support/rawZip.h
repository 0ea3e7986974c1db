#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Writes a zip archive byte by byte (stored, no compression) with whatever entry names and
// attributes a test asks for, including ones no well-behaved writer would produce.
namespace rawzip {

struct Entry
{
    QString name;
    QByteArray data;
    bool link = false; // marked as a Unix symbolic link whose target is data
};

bool write(const QString &path, const QList<Entry> &entries);

} // namespace rawzip
