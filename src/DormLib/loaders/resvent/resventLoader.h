#pragma once

#include "DormLib/common/localClock.h"
#include "DormLib/import/cpapLoader.h"
#include "DormLib/import/importedFiles.h"

#include <QDate>
#include <QMap>
#include <QString>

class Session;
struct ResventReading;
struct ResventSessionFiles;

// Channels of the Resvent settings; set by registerChannels.
extern ChannelID RESVENT_Mode, RESVENT_IPR, RESVENT_IPRLevel;

// Imports the THERAPY folder of Resvent iBreeze cards (also sold as Hoffrichter Point and Trend):
// the configuration files give the identity and the settings of every session, each record day's
// STAT files give its sessions, the P and W files their signals and the EV file their events.
// Open runs on the calling thread and hands its sessions over through the import context.
class ResventLoader : public CPAPLoader
{
    Q_OBJECT

public:
    ResventLoader();
    ~ResventLoader() override;

    // Creates and registers the one ResventLoader; later calls do nothing.
    static void Register();

    // A folder holding THERAPY with a CONFIG entry and a RECORD folder.
    bool Detect(const QString &path) override;
    MachineInfo PeekInfo(const QString &path) override;
    // The number of sessions stored; -1 when the card is not a Resvent card or has no serial.
    int Open(const QString &path) override;
    // Not raised when stored times change: the loader keeps no backup, so an upgrade could only
    // delete what is stored and ask for the card again.
    int loaderVersion() const override { return 3; }
    MachineInfo defaultInfo() const override;
    const QString &loaderName() const override;
    void registerChannels() override;
    QString pressureReliefLabel() const override;
    ChannelID pressureReliefModeChannel() const override;
    ChannelID pressureReliefLevelChannel() const override;
    ChannelID modeChannel() const override;

    // Reads the card's configuration files into config and sets the two mode fields; nothing of
    // an earlier card is kept.
    void readConfiguration(const QString &path);
    // The new sessions of one record day, and those whose files changed, handed over; the number
    // accepted.
    int importDay(const QString &path, const QDate &date);
    // The therapy settings of the configuration into the session.
    void decodeSettings(Session *session) const;

    const QMap<QString, QString> &config() const { return m_config; }
    int papMode() const { return m_papMode; }
    int ventModeIndex() const { return m_ventModeIndex; }

private:
    // One session of a STAT file, its files noted in reading, or null when it is not imported.
    Session *importSession(const ResventSessionFiles &files, SessionID id, ResventReading &reading);
    // Whether the held session of id was read from files other than these.
    bool filesChanged(SessionID id, const ResventSessionFiles &files) const;
    // Whether any of the files differs from what the unit was read from, or was not read for it.
    bool anyChanged(const QString &unit, const QList<QFileInfo> &files) const;
    // Whether the reading of id, starting at first, is another recording than the one stored
    // under id; if so it is skipped and said (refuseRecording), and nothing of it is noted.
    bool refusedForOther(SessionID id, const ResventSessionFiles &files, qint64 first);

    QMap<QString, QString> m_config;
    int m_papMode = 0;
    int m_ventModeIndex = 0;
    // What the sessions of the card's machine were read from.
    ImportedSources m_sources;
    // What the readings read in place of held recordings were read from, noted once stored.
    QList<QPair<SessionID, QList<FileFingerprint>>> m_readInPlace;
    // The card's clock in the run's zone, its sessions near a change forward known before any is
    // placed.
    DeviceClock m_clock;
};
