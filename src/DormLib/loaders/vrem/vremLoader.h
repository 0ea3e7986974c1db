#pragma once

#include "DormLib/import/cpapLoader.h"
#include "DormLib/import/importedFiles.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

class BackupBatch;
class EventList;
class Machine;
class Session;

extern ChannelID vREM_Mode, vREMFlexLevel, vREMFlexSet;

// One line of PI.txt: a session's times (ms since the epoch) and the texts of columns 3 to 12.
struct VREMProgramInfo
{
    qint64 start = 0;
    qint64 end = 0;
    QStringList columns; // columns 3 to 12

    QString column(int index) const { return columns.value(index - 3); }
};

struct VREMUnescapedPacket
{
    QByteArray bytes;
    int pairs = 0;
};

// The importer of vREM data folders: PI.txt (a line per session with its times and settings),
// DI.txt (the model) and OD<serial> folders whose data files carry the therapy as escaped
// packets. One machine per OD folder. Runs on the calling thread and hands its sessions over
// through the queue.
class VREMLoader : public CPAPLoader
{
    Q_OBJECT

public:
    VREMLoader();
    ~VREMLoader() override;

    // Creates and registers the one VREMLoader; later calls do nothing.
    static void Register();

    bool Detect(const QString &path) override;
    // The identity of the data folder's first OD folder, read on every call.
    MachineInfo PeekInfo(const QString &path) override;
    // The number of sessions stored; -1 without a data folder, OD folder or when storing failed.
    int Open(const QString &path) override;
    int loaderVersion() const override { return 1; }
    MachineInfo defaultInfo() const override;
    const QString &loaderName() const override;
    void registerChannels() override;
    QString pressureReliefLabel() const override { return QString(); }
    ChannelID pressureReliefModeChannel() const override;
    ChannelID pressureReliefLevelChannel() const override;
    ChannelID modeChannel() const override;

    // 9 for the O, P, E and A type bytes, 29 for F, else 0.
    static int packetLength(const QByteArray &type);
    // Folds the doubled start bytes of one raw packet.
    static VREMUnescapedPacket unescapePacket(const QByteArray &raw);
    // The folded packet of nominal length length at offset start (shorter at the end of the data);
    // end receives the offset after its raw bytes.
    static QByteArray readPacket(const QByteArray &data, int start, int length, int *end);
    // PI.txt's records, in file order; lines of fewer than 13 columns are skipped with a warning.
    static QList<VREMProgramInfo> readProgramInfo(const QString &path);

    // The vREM folder at or directly below path; empty when none.
    QString locateDataFolder(const QString &path) const;
    // PI.txt's path and the OD folders of a data folder.
    void scanDataFolder(const QString &dataFolder, QString &programInfo, QStringList &odFolders) const;
    // The identity of the device whose OD folder carries serial.
    MachineInfo identity(const QString &dataFolder, const QString &serial) const;

    // Turns one OD folder's data files into sessions of machine, queued for storing; the number
    // of sessions built.
    int importDataFiles(const QStringList &files, Machine *machine, const QList<VREMProgramInfo> &records);
    // Whether every data file lies as it was read through and its sessions are held.
    bool filesUnchanged(const QStringList &files, Machine *machine) const;

private:
    struct Current
    {
        Session *session = nullptr;
        EventList *flow = nullptr;
        EventList *pressure = nullptr;
        EventList *hypopnea = nullptr;
        EventList *apnea = nullptr;
        qint64 time = 0;
        qint64 end = 0; // the session's end from its PI.txt line
        // What the session is read from: its PI.txt line and its packets, and the file it starts in.
        QByteArray source;
        QString file;
    };

    void startSession(Current &current, Machine *machine, const VREMProgramInfo &record, qint64 time);
    void endSession(Current &current);
    // Whether a held session read again from other packets ends elsewhere than the stored one: the
    // night read on (the card read while the device still recorded it) or another recording of
    // its start, which the store tells apart. Ending where it does, it is that recording whose
    // packets changed (a damaged copy, then the card), read in its place.
    bool readOnOrOther(const Session *reading, const FileFingerprint &part) const;
    // Notes, once the machine's sessions are stored, the sources of those read on and the data
    // files read through.
    void noteStored(Machine *machine);
    void parseShortPacket(const QByteArray &packet, Current &current);
    void addFlowBlock(const QByteArray &packet, EventList *flow, qint64 time);
    void addPressureSample(qint64 time, EventList *pressure);
    void backupDataFolder(Machine *machine, const QString &dataFolder, const QString &odFolder, BackupBatch &batch);

    QVector<qint16> m_flowWindow;
    int m_currentPressure = 0;
    // What the sessions of the machine being read were read from.
    ImportedSources m_sources;
    // Of the machine being read: the parts of the held sessions handed to the store to judge, and
    // the data files read.
    QHash<SessionID, FileFingerprint> m_readAgain;
    QList<FileFingerprint> m_readThrough;
};
