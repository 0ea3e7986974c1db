#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantHash>
#include <QtGlobal>

// Builders of the files of a Quilm 1.x data folder around the session files of legacySessionFiles:
// the machine list, the enabled flags of a machine folder and the typed settings files.
namespace legacyprofile {

struct MachineEntry
{
    qint64 id = 0;
    int type = 1; // the MachineType numbering: 1 CPAP, 4 journal
    QString loader;
    QString brand;
    QString model;
    QString serial;
};

// "machines.xml" with one "machine" element per entry.
QByteArray machinesXml(const QList<MachineEntry> &machines);

// "Sessions.info": header, for version 1 an empty hash table, then the (id, flag byte) records.
QByteArray sessionsInfo(const QList<QPair<quint32, qint8>> &records, qint16 fileType = 5, qint16 version = 2);

// A settings file as Preferences reads it: store "Profile" for "Profile.xml", "Preferences" for
// the data folder's "Preferences.xml". Values are written with their type (text, int, double, bool).
QByteArray settingsXml(const QString &store, const QVariantHash &values);

} // namespace legacyprofile
