#pragma once

#include <QByteArray>
#include <QString>

// Damaged copies of a device's files for the tests that import a damaged copy and then the intact
// file: the file at path is changed in place.
namespace sourcedamage {

// "cut": only the first at bytes stay; "bytes": bytes written over the file at offset at;
// "emptied": no bytes; "folder": a folder where the file was; "link": a link to a copy of the
// file in another folder (a link is not followed, so its target does not matter). False when the
// damage could not be made (a cut or a write past the file's end among them).
bool apply(const QString &path, const QString &kind, qint64 at = 0, const QByteArray &bytes = QByteArray());

} // namespace sourcedamage
