#pragma once

#include "DormLib/loaders/bmc/bmcDataParser.h"

#include <QString>

// The parser of classic BMC cards: one .USR day-record file, its .idx index and the ring of
// numbered waveform files sharing its base name. The ring is overwritten by the device, so
// days are joined to their waveforms through the index packets or, failing those, through
// time marks (crumbs) laid through the ring.
class BmcData : public BmcDataParser
{
public:
    explicit BmcData(const QString &folder);

    // Throws std::invalid_argument when the folder does not exist.
    static bool IsValidCard(const QString &folder);
    // The folder's one *.USR file (any letter case); empty when there are none or several.
    static QString FindUsrFile(const QString &folder);

    void ReadFiles() override;
    BmcDeviceInfo ReadDeviceInfo() const override;
    BmcDaySession ReadDateSession(const QDate &date) const override;
    const QList<BmcSessionEntry> &Sessions() const override { return sessionEntries; }

    void ReadIdxFile();
    void ScanUsrFile();
    void ReadCrumbs();
    void FindWrapPoints();
    void BuildSessionList();
    QList<BmcWaveBlock> ReadSessionBlocks(const BmcSessionEntry &entry) const;

    const QList<BmcUsrSession> &usrSessionList() const { return usrSessions; }
    const QList<BmcMachineSettings> &settingsList() const { return settingsPackets; }
    const QList<BmcIdxEntry> &indexList() const { return indexEntries; }
    const QList<BmcIdxEntry> &matchedList() const { return matchedEntries; }
    const QList<BmcCrumb> &crumbList() const { return crumbs; }

private:
    QList<BmcUsrSession> usrSessions;
    QList<BmcMachineSettings> settingsPackets;
    QList<BmcIdxEntry> indexEntries;
    QList<BmcIdxEntry> matchedEntries;
    QList<BmcSessionEntry> sessionEntries;
    QList<BmcCrumb> crumbs;
    QString folder;
    QString usrPath;
};

namespace bmc {

// Groups a day's blocks into segments (a gap of 5 s or more begins a new one), stretches the
// last segment to the day's usage, files the events into their segments and makes one
// segment of the events or of the usage alone when there are no blocks.
void assembleSegments(BmcDaySession &day);

} // namespace bmc
