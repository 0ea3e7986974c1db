#pragma once

#include "DormLib/common/localClock.h"
#include "DormLib/import/cpapLoader.h"
#include "DormLib/loaders/weinmann/weinmannSessionRecord.h"

#include <QByteArray>
#include <QDate>
#include <QPair>
#include <QHash>
#include <QList>
#include <QString>

class QFile;
class QIODevice;
class Machine;
class Session;
struct WeinmannImportRun;
namespace weinmann {
struct WeekCursor;
}

// The bytes of one description text (an XML block of name/value pairs ending on the line that
// holds "</desc>"), read from the device's current position in lines of at most 250 bytes.
QByteArray readDescriptionText(QIODevice &device);

// The model name of a Weinmann device number; "unknown device" for numbers not in the table.
QString weinmannModelName(int number);

// The importer of Weinmann SOMNO and VENTI cards: WM_DATA.TDF with its week records (per-minute
// pressure, expiratory pressure and leak) and day records (full-resolution signals), and
// WM_PARA.TPG, which holds the device configuration.
//
// Open runs on the calling thread (the database connection's) and hands its sessions over
// through the queue; sessions of earlier imports that a detailed session replaces lose their
// rows inside the caller's transaction and are put back when the caller rolls back.
class WeinmannLoader : public CPAPLoader
{
public:
    WeinmannLoader();
    ~WeinmannLoader() override;

    // Creates and registers the one WeinmannLoader; later calls do nothing.
    static void Register();

    // A folder holding WM_DATA.TDF (exactly that name).
    bool Detect(const QString &path) override;
    MachineInfo PeekInfo(const QString &path) override;
    // -1 when the data file cannot be used (nothing is then imported), 0 when aborted, else
    // the number of sessions stored.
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

    // Refill index or config from the description text at the device's position; the number of
    // entries read, 0 when the text does not parse.
    int loadIndex(QIODevice &device);
    int loadConfig(QIODevice &device);

    // Fills the session's settings from config and dayValues; mode and pressures only where the
    // session has none yet.
    void decodeSettings(Session *session);

    QHash<QString, int> &index() { return m_index; }
    QHash<QString, QString> &config() { return m_config; }
    QHash<QString, double> &dayValues() { return m_dayValues; }

private:
    // The identity read from config.
    MachineInfo identityFromConfig();
    // The daily humidifier share and the two running-time counters of the year block.
    void readYearBlock(WeinmannImportRun &run);
    // The week records and their blocks into run.
    void readWeekBlocks(WeinmannImportRun &run);
    // Every session of the week and day records on the run's clock, before any is placed.
    void addRecordings(WeinmannImportRun &run);
    // Sessions of the week records, up to the first damaged one.
    void readWeekRecords(WeinmannImportRun &run);
    void buildWeekSessions(WeinmannImportRun &run, const uchar *record, const weinmann::WeekCursor &at);
    // The detailed sessions of the day records and their signals.
    void readDayRecords(WeinmannImportRun &run);
    // Queues s, with the held session it was read again for when there is one (run.toStore).
    void handOver(const WeinmannImportRun &run, Session *s);
    // Deletes a session this import queued under that id, if any.
    void dropQueuedSession(WeinmannImportRun &run, SessionID id);
    // Deletes every queued and recorded session of an aborted import.
    void discardRun();

    QHash<QString, int> m_index;
    QHash<QString, QString> m_config;
    QHash<QString, double> m_dayValues;
    // The device's clock in the run's zone, every session of the card on it before any is placed;
    // the humidifier share goes by the night on it too.
    DeviceClock m_clock;
    QList<WeinmannSessionRecord> m_sessionRecords;
};
