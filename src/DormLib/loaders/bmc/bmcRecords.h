#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

class DeviceClock;

#include <memory>
#include <vector>

// Records of a BMC card: what the .USR, .idx and numbered waveform files decode into, and what
// a card parser hands to the importer for one therapy day. All numbers on the card are
// little-endian; times are the device's clock, which keeps no zone, their fields held as UTC
// (bmc::SessionClock places a session's on the time line). The decoders throw
// std::invalid_argument with a fixed text for a malformed record.

// One respiratory event of a day record. Kinds: 0 hypopnea, 1 obstructive, 2 clear airway,
// 3 apnea, 4 periodic breathing, 5 RERA, 6 obstructive hypopnea, 7 central hypopnea.
struct BmcUsrEvent
{
    qint32 kind = 0;
    QDateTime start;
    QDateTime end;
    qint32 durationSec = 0;
};

// One therapy day of the .USR file, noon to noon.
struct BmcUsrSession
{
    BmcUsrSession() = default;
    // A session record (headerDay false: bytes are exactly the record) or the header day
    // (headerDay true: bytes are the whole .USR file).
    BmcUsrSession(const QByteArray &bytes, bool headerDay);

    QDateTime start;
    QDateTime end;
    qint32 usageMinutes = 0;
    QList<BmcUsrEvent> events;
};

// The head of one 512-byte .idx packet.
struct BmcIdxEntry
{
    BmcIdxEntry() = default;
    // bytes start at the packet start.
    explicit BmcIdxEntry(const QByteArray &bytes);

    QDateTime date;
    quint16 startBlock = 0;
    quint16 fileNumber = 0;
    QDateTime waveStart;
};

// The device settings of one .idx packet.
struct BmcMachineSettings
{
    BmcMachineSettings() = default;
    // bytes are one whole packet.
    explicit BmcMachineSettings(const QByteArray &bytes);

    QDate date;
    quint8 reslex = 0;
    bool reslexPatientAccess = false;
    quint8 rampTime = 0;
    quint8 humidifier = 0;
    float apapInitialP = 0, apapMinP = 0, apapMaxP = 0;
    quint8 apapSensitivity = 0;
    bool smartA = false;
    float cpapInitialP = 0, cpapTreatP = 0, cpapManualP = 0;
    bool smartC = false;
    float sInitialEpap = 0, sEpap = 0, sIpap = 0;
    qint32 sISens = -1, sESens = -1;
    float sRiseTime = -1.0f, sTiMin = 0, sTiMax = 0;
    bool backupRate = false;
    float autoSInitialEpap = 0, autoSMinEpap = 0, autoSMinIpap = 0, autoSMaxIpap = 0, autoSPressureSupport = 0;
    qint32 autoSISens = -1, autoSESens = -1;
    float autoSRiseTime = -1.0f;
    bool smartB = false, leakAlert = false, autoOn = false, autoOff = false;
    qint32 pressureResponse = -1;
    qint32 mode = 0;
    qint32 maskType = 3;
    qint32 tubeType = 0;
    bool tubeTypeValid = false;
    qint32 heatedTubeLevel = 0;
};

// One 256-byte waveform block (one second of therapy), converted and as stored.
struct BmcWaveBlock
{
    static BmcWaveBlock fromRaw(const char *raw);
    // 100 - the inspiratory share of a breath for an I:E index of 0 to 99; 0 otherwise.
    static float ieRatioOf(int index);

    QDateTime time;
    float ipap = 0, epap = 0;
    quint16 maskPressure[100] = {};
    quint16 flowAbnormality[50] = {};
    float flow[50] = {};
    float leak = 0;
    qint32 tidalVolume = 0;
    float minuteVent = 0;
    quint16 respRate = 0;
    float ieRatio = 0;

    QDateTime rawTime;
    quint16 rawIpap = 0, rawEpap = 0;
    qint16 rawMaskPressure[100] = {};
    qint16 rawFlowAbnormality[50] = {};
    qint16 rawFlow[50] = {};
    qint16 rawLeak = 0, rawTidalVolume = 0, rawMinuteVent = 0, rawSpO2 = 0, rawPulse = 0, rawRespRate = 0;
    qint16 rawIe = 0;
};

// A time mark in the waveform ring.
struct BmcCrumb
{
    QString path;
    quint16 fileNumber = 0;
    qint64 offset = 0;
    quint16 block = 0;
    QDateTime time;
};

struct BmcDeviceInfo
{
    QString serial;
    QString model;
    QString firmware;
};

struct BmcSessionEntry
{
    BmcUsrSession session;
    BmcIdxEntry index;
    BmcCrumb waveStart;
};

struct BmcTypedItem
{
    QDateTime time;
    qint32 type = 0;
    qint32 value = 0;
};

struct BmcPressureItem
{
    QDateTime time;
    qint32 epap = 0;
    qint32 ipap = 0;
};

// One stretch of recording without a gap.
struct BmcWaveSegment
{
    QDateTime start;
    QDateTime end;
    QList<BmcWaveBlock> blocks;
    QList<BmcUsrEvent> events;
    QList<BmcTypedItem> flowLimits;
    QList<BmcPressureItem> pressures;
};

// Everything of one therapy day; moved, never copied.
struct BmcDaySession
{
    BmcDaySession() = default;
    BmcDaySession(BmcDaySession &&) = default;
    BmcDaySession &operator=(BmcDaySession &&) = default;
    BmcDaySession(const BmcDaySession &) = delete;
    BmcDaySession &operator=(const BmcDaySession &) = delete;

    QDateTime start;
    qint32 usageMinutes = 0;
    BmcDeviceInfo info;
    BmcMachineSettings settings;
    QList<BmcUsrEvent> events;
    QList<BmcTypedItem> typedItems;
    QList<BmcWaveBlock> blocks;
    std::vector<std::unique_ptr<BmcWaveSegment>> segments;
};

namespace bmc {

// A packed date word (bits 15-9 year - 2000, 8-5 month, 4-0 day); invalid when not a date.
QDate packedDate(quint16 word);
// The date at noon on the device's clock.
QDateTime noonOf(const QDate &date);
// Little-endian readers; bytes past the end read as zero.
quint8 byteAt(const QByteArray &bytes, qint64 pos);
quint16 wordAt(const QByteArray &bytes, qint64 pos);
quint32 longAt(const QByteArray &bytes, qint64 pos);
// Text of up to length bytes at pos, ending at the first zero byte, trimmed.
QString textAt(const QByteArray &bytes, qint64 pos, int length);
// A sibling of the .USR file with the given suffix (".idx", ".000").
QString siblingPath(const QString &usrPath, const QString &suffix);
QString waveformPath(const QString &usrPath, int fileNumber);
// A gap of this many seconds or more between blocks parts two segments.
constexpr int kSegmentGapSeconds = 5;
// The blocks in runs without a gap of kSegmentGapSeconds or more, a segment each, from its first
// block's time to its last block's.
std::vector<std::unique_ptr<BmcWaveSegment>> splitSegments(const QList<BmcWaveBlock> &blocks);
// Time of the block starting at offset in a waveform file; null when there is none.
QDateTime blockTimeAt(const QString &path, qint64 offset);
// 255 when the file is longer than 256 bytes and its bytes 255 and 256 are 0xAA, else 0.
qint64 blockGridStart(const QString &path);

// Where the device times of a session that starts at start (the device's clock) lie on the run's
// time line: its start placed by the run's clock (which knows the card's recordings), every other
// time as far after it as the device counted.
class SessionClock
{
public:
    SessionClock(const DeviceClock &clock, const QDateTime &start);
    qint64 ms(const QDateTime &time) const { return time.toMSecsSinceEpoch() + m_shift; }

private:
    qint64 m_shift = 0;
};

} // namespace bmc
