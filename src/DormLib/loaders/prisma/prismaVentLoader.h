#pragma once

#include "DormLib/import/cpapLoader.h"
#include "DormLib/import/importedFiles.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class BackupBatch;
class Machine;
class QFileInfo;
class Session;
struct EDFSignalInfo;
struct PrismaVentParameterLog;

struct PrismaVentRespEvent
{
    qint32 id = 0;
    qint64 begin = 0; // ms from the start of the signal file
    qint64 end = -1;  // -1 while the event has no end
    qint32 strength = 0;
};

// Device folders at or below path: the folder itself, folders directly in it, and folders in a
// folder whose name begins with "WM".
QStringList findDeviceFolders(const QString &path);
bool isDeviceFolder(const QString &folder);
// The device folder with the newest day archive; empty when there is none.
QString chooseDeviceFolder(const QString &path);
// The day archives ("<n>_<yyyy-mm-dd>.zip") of a device folder, by date, then by name.
QStringList listDayArchives(const QString &folder);
// The events of an event file; error (when given) says why a document that does not parse gave none.
QList<PrismaVentRespEvent> parseRespEvents(const QByteArray &bytes, QString *error = nullptr);

// Imports the SD card of a Löwenstein prisma VENT ventilator: a device folder with "device.xml" and
// one zip archive per day, each holding the day's parameter log and one signal file per session.
// Runs on the calling thread and hands each session to the import context as it is built.
//
// Each session's source is its part of its day archive: the sizes and checksums the archive's
// directory gives of its signal and event files and of the day's parameter log. An unchanged
// archive costs one look; in a changed one only the sessions whose part is new are read, and a
// stored session whose part changed is replaced.
class PrismaVentLoader : public CPAPLoader
{
    Q_OBJECT

public:
    PrismaVentLoader();
    ~PrismaVentLoader() override;

    static void Register();

    bool Detect(const QString &path) override;
    MachineInfo PeekInfo(const QString &path) override;
    // Sessions stored; 0 without a context; -1 without a device folder or identity.
    int Open(const QString &path) override;
    int loaderVersion() const override { return 4; }
    MachineInfo defaultInfo() const override;
    const QString &loaderName() const override;
    void registerChannels() override;
    ChannelID modeChannel() const override;

    MachineInfo readDeviceXml(const QString &folder);
    // The WM folder the device folder's backup goes into, made safe as a single folder name.
    static QString backupFolderName(const QString &deviceFolder, const MachineInfo &info);

    int importDayArchive(const QString &path);
    // A new session of the context's machine, or null when the file is skipped or unreadable;
    // name names the file in messages. parts are its part of its day archive, under the archive's
    // name and then under its entry's. A session the machine holds is read again only when it
    // was read from another part than the one given (it is purged then); so is one held under
    // another id that was read from the entry's part. One held as another recording read from
    // the same entry is read for the store to tell, which keeps it when it is the held recording
    // read on (a card read while the device still recorded it) and skips it else: toStore, when
    // given, says so.
    Session *importSignalFile(const QByteArray &signalData, const QByteArray &eventData,
                              const PrismaVentParameterLog *log, const QString &name = QString(),
                              const QList<FileFingerprint> &parts = {}, bool *toStore = nullptr);
    void applySessionSettings(Session *session, const PrismaVentParameterLog &log, qint64 start);

private:
    // The day archive's sessions that are new or read from another part, stored; held tells the
    // units the machine holds.
    int importDayArchive(const QFileInfo &info, const std::function<bool(const QString &)> &held);
    // Stages the copies of the device folder's files that are new or changed since they were copied.
    void backupDeviceDir(const QString &folder, const MachineInfo &info, BackupBatch &batch);
    // False, with why, when the event file does not parse: the session has no events then.
    bool addEvents(Session *session, const QByteArray &eventData, qint64 start, qint64 duration, QString &why);
    // The SpO2 or pulse signal as runs of readings: a pulse of 0, and an SpO2 of 0 or above
    // 100 %, is none and leaves a gap.
    static void addReadingRuns(Session *session, const EDFSignalInfo &sig, ChannelID channel, qint64 start,
                               qint64 duration, qint64 n, const QString &name);
    void report(QSet<int> &reported, int value, const QString &message);
    // Names the day archive being read as read in part or not at all, name (a file of it) in the
    // reason; a file read while no archive is read is named in a warning of its own.
    void noteDamage(const QString &name, const QString &what, const QString &reason);

    ImportedSources m_sources;
    bool m_sourcesFailed = false;
    // The day archive being read, the damages of it named so far, and whether a session of it
    // was passed over for the import cut-off.
    QString m_dayPath;
    int m_dayDamages = 0;
    bool m_dayPassedOver = false;

    QSet<int> reportedEventIds;
    QSet<int> reportedTherapyModes;
};
