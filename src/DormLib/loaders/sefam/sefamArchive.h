#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

struct SefamArchiveMinute
{
    quint8 obstructive = 0;
    quint8 clearAirway = 0;
    quint8 obstructiveHypopnea = 0;
    quint8 centralHypopnea = 0;
    quint8 flowLimit = 0;
    quint8 snore = 0;
};

// One block of the card's session archive; -1 marks an unset integer setting.
struct SefamArchiveSession
{
    int minutes = 0;
    // Obstructive apneas, clear-airway apneas, obstructive hypopneas, central hypopneas, snores,
    // flow limitations.
    int totals[6] = {0, 0, 0, 0, 0, 0};
    bool settingsValid = false;
    bool fixed = false;
    float pressure = 0;
    float minPressure = 0;
    float maxPressure = 0;
    float rampPressure = 0;
    int rampTime = 0;
    int maskLeak = -1;
    int circuit = -1;
    int comfort = -1;
    QList<SefamArchiveMinute> minuteEntries;
};

// The archive's blocks, oldest first; false when none could be decoded.
bool readSefamArchive(const QString &path, QList<SefamArchiveSession> &archive);
// The same from the bytes of the archive file at path.
bool readSefamArchiveData(const QByteArray &data, const QString &path, QList<SefamArchiveSession> &archive);
// The minutes a session folder's flow file covers, or -1 when it cannot be measured.
int estimateSefamFolderMinutes(const QString &folderPath);
// Matches session folders (oldest first) to archive blocks from the newest back.
QMap<QString, int> alignSefamArchive(const QList<SefamArchiveSession> &archive, const QStringList &folders,
                                     const QString &root);
