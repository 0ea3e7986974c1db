#pragma once

#include "DormLib/loaders/bmc/bmcDataParser.h"
#include "DormLib/loaders/bmc/bmcG3xFiles.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <mutex>

// One night slot of a Luna G3X index, with its waveform range unwrapped and checked.
struct BmcG3xNight
{
    QDate date;
    QDateTime start;
    QDateTime end; // exclusive
    quint64 ringStart = 0;
    quint64 ringEnd = 0; // may exceed the ring capacity after a wrap
    quint32 ringLength = 0; // 0: no waveform
    quint32 eventStart = 0, eventEnd = 0, eventCount = 0;
    quint32 summaryDuration = 0;
    qint32 summaryPressureLow = 0, summaryPressureHigh = 0, summaryPressure = 0;
    qint32 settingsPressureLow = 0, settingsPressureHigh = 0;
    QByteArray settingsBlock;
};

// A pressure setting from the event file (code 66), hundredths of cmH2O: first EPAP, second
// IPAP (equal to the first in single-pressure modes).
struct BmcG3xPressureMark
{
    qint64 seconds = 0;
    bool hasFirst = false, hasSecond = false;
    qint32 first = 0, second = 0;
};

// The pressure pair in force while a night's waveform is walked; same units as the mark.
struct BmcG3xPressureState
{
    bool hasFirst = false, hasSecond = false;
    qint32 first = 0, second = 0;
};

// The parser of Luna G3X cards: an index of night slots, a ring of 64 MiB waveform files
// that later nights overwrite, an event file, a log and a settings file sharing one base name.
class BmcG3xData : public BmcDataParser
{
public:
    explicit BmcG3xData(const QString &folder);

    static bool IsValidCard(const QString &folder);
    // base + ".000" or base + ".evt" exists.
    static bool HasDataFiles(const QString &base);
    bool FindIndexFile();

    // Throws std::invalid_argument when the index is missing or cannot be opened.
    void ReadFiles() override;
    BmcDeviceInfo ReadDeviceInfo() const override;
    BmcDaySession ReadDateSession(const QDate &date) const override;
    const QList<BmcSessionEntry> &Sessions() const override { return sessions; }

    // 0x52A or 0x568; chosen on first use, safe to call from several threads.
    int LeakFieldOffset() const;
    bmcg3x::RingPlace RingFileName(quint64 position) const;
    // Up to count bytes of the ring from position on; shorter when a file ends or is missing.
    QByteArray ReadRing(quint64 position, qint64 count) const;
    // Stamp of the packet at position; null when there is no marked packet with a valid stamp.
    QDateTime PacketTime(quint64 position) const;
    // From the date's midnight for 48 hours.
    static bool InNightWindow(const QDateTime &time, const QDate &date);
    static QDateTime ReadStamp(const QByteArray &bytes, qint64 pos) { return bmcg3x::readStamp(bytes, pos); }
    static QString ReadText(const QByteArray &bytes, qint64 pos, int width) { return bmcg3x::readText(bytes, pos, width); }
    static bool DecodeSettingsBlock(const QByteArray &block, BmcMachineSettings &settings);
    // A BMC block of one second carrying the pressure state (EPAP = first, IPAP = second).
    static BmcWaveBlock MakeRawBlock(const QDateTime &time, const BmcG3xPressureState &state);
    // The settings block of the active mode in the .set file; true when one was decoded.
    bool ReadSetFile(BmcMachineSettings &settings) const;

    const QList<BmcG3xNight> &nightList() const { return nights; }
    int ringFiles() const { return ringFileCount; }
    const QString &indexFile() const { return indexPath; }
    const QString &base() const { return basePath; }

private:
    void ReadIdentity(const QByteArray &index);
    void ReadRingGeometry(const QByteArray &index);
    void ReadNights(const QByteArray &index);
    int ChooseLeakOffset() const;
    void AssembleNight(const BmcG3xNight &night, const QDate &date, bool first, BmcDaySession &day) const;
    QList<BmcWaveBlock> ReadNightBlocks(const BmcG3xNight &night, const QDate &date,
                                        const QList<BmcG3xPressureMark> &marks, BmcG3xPressureState state,
                                        bool packetPressure, float &firstPressure) const;

    QString folder;
    QString indexPath;
    QString basePath;
    QList<BmcSessionEntry> sessions;
    QList<BmcG3xNight> nights;
    QString serial, model, firmware;
    mutable int leakOffset = -1;
    mutable std::mutex leakMutex;
    int ringFileCount = 63;
};
