#pragma once

#include "DormLib/import/cpapLoader.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

class PrismaVentArchive;

// Imports the SD cards of Löwenstein prisma SMART and SOFT devices ("config.pscfg" and session
// files below a folder named after the serial number) and of prisma LINE devices ("config.pcfg"
// and the "therapy.pdat" archive). One PrismaImport task per session builds the sessions.
class PrismaLoader : public CPAPLoader
{
    Q_OBJECT

public:
    PrismaLoader();
    ~PrismaLoader() override;

    static void Register();

    bool Detect(const QString &path) override;
    MachineInfo PeekInfo(const QString &path) override;
    // The number of sessions stored; 0 without a context or sessions, -1 without an identity.
    int Open(const QString &path) override;
    int loaderVersion() const override { return 1; }
    MachineInfo defaultInfo() const override;
    const QString &loaderName() const override;
    QStringList loaderAliases() const override;
    void registerChannels() override;

    QString pressureReliefLabel() const override;
    ChannelID pressureReliefModeChannel() const override;
    ChannelID modeChannel() const override;

    // The identity of a prisma LINE card, from "config.pcfg".
    virtual MachineInfo readLineDeviceInfo(const QString &folder);

    // The folder at or directly below path that holds a configuration file; path when none does.
    QString findConfigFolder(const QString &path);
    MachineInfo readMachineInfo(const QString &folder);

    // The serial folder's name on a SMART/SOFT card: the hexadecimal serial as 10 signed decimal
    // digits; empty when the serial does not start with a hexadecimal number.
    static QString serialFolderName(const QString &serial);
    // The model name of a model number; "Unknown Model" when the table lacks it.
    static QString modelName(const QString &modelNumber);
    static bool isKnownModel(const QString &modelNumber);

    // Session number and kind of a file in a session folder (case-insensitive) or of a therapy
    // archive entry (case-sensitive, the six characters before the extension); false for others.
    static bool folderFileSession(const QString &fileName, int &number, bool &isEvent);
    static bool archiveEntrySession(const QString &entryName, int &number, bool &isEvent);

    // Called by the tasks: one session stored.
    void countStored() { m_stored.ref(); }
    // Sessions starting before this (ms since the epoch) are passed over; read once per import on
    // the calling thread, so the tasks need not ask the profile.
    qint64 ignoreBefore() const { return m_ignoreBefore; }

private:
    struct SessionFiles
    {
        QSet<int> numbers;
        QMap<int, QString> events;
        QMap<int, QString> signalFiles;
    };

    void ScanFiles(const QString &serialFolder);
    void collectSessionFiles(const QString &folder, SessionFiles &files);
    bool collectTherapyArchive(const QString &root);
    QByteArray extractTherapyEntry(PrismaVentArchive &archive, const QString &entryName);
    void queueTask(int number, const QByteArray &events, const QByteArray &signalData, const QString &signalName);
    void backupCard(const QString &root);

    QAtomicInt m_stored;
    qint64 m_ignoreBefore = 0;
};
