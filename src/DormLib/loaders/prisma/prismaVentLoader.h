#pragma once

#include "DormLib/import/cpapLoader.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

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
QList<PrismaVentRespEvent> parseRespEvents(const QByteArray &bytes);

// Imports the SD card of a Löwenstein prisma VENT ventilator: a device folder with "device.xml" and
// one zip archive per day, each holding the day's parameter log and one signal file per session.
// Runs on the calling thread and hands each session to the import context as it is built.
class PrismaVentLoader : public CPAPLoader
{
    Q_OBJECT

public:
    PrismaVentLoader();
    ~PrismaVentLoader() override;

    static void Register();

    bool Detect(const QString &path) override;
    MachineInfo PeekInfo(const QString &path) override;
    // Sessions the import context accepted; 0 without a context; -1 without a device folder or identity.
    int Open(const QString &path) override;
    int loaderVersion() const override { return 1; }
    MachineInfo defaultInfo() const override;
    const QString &loaderName() const override;
    void registerChannels() override;
    ChannelID modeChannel() const override;

    MachineInfo readDeviceXml(const QString &folder);
    // The WM folder the device folder's backup goes into, made safe as a single folder name.
    static QString backupFolderName(const QString &deviceFolder, const MachineInfo &info);

    int importDayArchive(const QString &path);
    // A new session of the context's machine, or null when the file is skipped or unreadable;
    // name names the file in messages.
    Session *importSignalFile(const QByteArray &signalData, const QByteArray &eventData,
                              const PrismaVentParameterLog *log, const QString &name = QString());
    void applySessionSettings(Session *session, const PrismaVentParameterLog &log, qint64 start);

private:
    void backupDeviceDir(const QString &folder, const MachineInfo &info);
    void copyTree(const QString &from, const QString &to);
    void addEvents(Session *session, const QByteArray &eventData, qint64 start, qint64 duration);
    // The SpO2 or pulse signal as runs of readings: a pulse of 0, and an SpO2 of 0 or above
    // 100 %, is none and leaves a gap.
    static void addReadingRuns(Session *session, const EDFSignalInfo &sig, ChannelID channel, qint64 start,
                               qint64 duration, qint64 n, const QString &name);
    void report(QSet<int> &reported, int value, const QString &message);

    QSet<int> reportedEventIds;
    QSet<int> reportedTherapyModes;
};
