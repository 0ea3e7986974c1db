#include "DormLib/loaders/bmc/bmcG3xData.h"

#include "DormLib/loaders/bmc/bmcG3xSettings.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

using namespace bmc;

namespace {

const qint64 kRingFileSize = 67108864;
const int kRingShift = 26;
const int kDefaultRingFiles = 63;
const qint64 kPacketSize = 2048;
const qint64 kSlotSize = 2048;
const qint64 kEventSize = 32;
const qint64 kSetBlockSize = 256;
const int kLeak52A = 0x52A;
const int kLeak568 = 0x568;
const int kProbePackets = 2000;
const int kProbeDays = 5;
const qint64 kBackStepSeconds = 7200;
const qint64 kFallbackMarginSeconds = 43200;
const quint32 kMaxSummarySeconds = 86400;

struct FoundIndex
{
    QString indexPath;
    QString basePath;
};

std::optional<FoundIndex> findIndex(const QString &folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return std::nullopt;
    const QFileInfoList candidates = dir.entryInfoList({QStringLiteral("*.idx")}, QDir::Files, QDir::Unsorted);
    for (const QFileInfo &info : candidates) {
        QFile file(info.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray head = file.read(32);
        file.close();
        if (!head.startsWith("BMC G/E/P INDEX"))
            continue;
        const QString base = info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
        if (BmcG3xData::HasDataFiles(base))
            return FoundIndex{info.absoluteFilePath(), base};
    }
    return std::nullopt;
}

bool pressureInRange(qint64 p)
{
    return p >= 400 && p <= 3500;
}

QString isoDate(const QDate &date)
{
    return date.toString(Qt::ISODate);
}

// Identity texts of the index head; the firmware only from the index (the log comes first).
struct HeadIdentity
{
    QString serial, model, firmware;
};

HeadIdentity headIdentity(const QByteArray &index)
{
    HeadIdentity id;
    id.serial = bmcg3x::readText(index, 48, 16);
    id.model = bmcg3x::readText(index, 256, 16);
    if (id.model.isEmpty())
        id.model = bmcg3x::readText(index, 72, 16);
    id.firmware = bmcg3x::readText(index, 837, 20);
    return id;
}

QString logFirmware(const QString &basePath)
{
    QFile log(basePath + QStringLiteral(".log"));
    if (!log.open(QIODevice::ReadOnly))
        return QString();
    return bmcg3x::firmwareFromLog(log.read(65536));
}

BmcDeviceInfo identityOf(const QByteArray &index, const QString &indexPath, const QString &basePath,
                         const QString &earlierFirmware)
{
    const HeadIdentity head = headIdentity(index);
    BmcDeviceInfo info{head.serial, head.model, logFirmware(basePath)};
    if (info.firmware.isEmpty())
        info.firmware = earlierFirmware.isEmpty() ? head.firmware : earlierFirmware;
    if (info.serial.isEmpty())
        info.serial = QFileInfo(indexPath).completeBaseName();
    if (info.model.isEmpty())
        info.model = QStringLiteral("Luna G3X");
    return info;
}

int usageMinutesOf(const QDateTime &start, const QDateTime &end)
{
    return int(std::max<qint64>(start.secsTo(end) / 60, 1));
}

// Event durations: whole seconds, rounded.
qint32 roundedSeconds(quint32 ms)
{
    return qint32(ms / 1000.0 + 0.5);
}

struct RespItem
{
    int code = 0;
    quint32 first = 0;
    QDateTime time;
};

// What the event file holds for one night.
struct NightEvents
{
    QList<RespItem> resp;
    QList<BmcUsrEvent> periodic;
    QList<QDateTime> maskOn, maskOff;
    QList<BmcG3xPressureMark> marks;
    QList<BmcTypedItem> flowLimits;
};

BmcG3xPressureMark markOf(const bmcg3x::EventRecord &record)
{
    const qint32 second = pressureInRange(record.second) ? record.second : record.first;
    return BmcG3xPressureMark{record.time.toSecsSinceEpoch(), true, true, record.first, second};
}

void sortEvent(const bmcg3x::EventRecord &record, NightEvents &out)
{
    switch (record.code) {
    case 1: case 2: case 3: case 4: case 7: case 8: case 10:
        out.resp.append(RespItem{record.code, record.first, record.time});
        break;
    case 9: {
        const qint32 d = roundedSeconds(quint32(record.second) * 65536u + record.first);
        out.periodic.append(BmcUsrEvent{4, record.time, record.time.addSecs(d), d});
        break;
    }
    case 14: case 15: case 16:
        out.flowLimits.append(BmcTypedItem{record.time, record.code - 13, record.first});
        break;
    case 64:
        out.maskOn.append(record.time);
        break;
    case 65:
        out.maskOff.append(record.time);
        break;
    case 66:
        if (pressureInRange(record.first))
            out.marks.append(markOf(record));
        break;
    default:
        break;
    }
}

NightEvents readNightEvents(const QString &evtPath, const BmcG3xNight &night, const QDate &date)
{
    NightEvents out;
    QFile file(evtPath);
    if (file.open(QIODevice::ReadOnly)) {
        const qint64 a = std::min<qint64>(file.size(), night.eventStart);
        const qint64 b = std::min<qint64>(file.size(), night.eventEnd);
        const qint64 from = a - a % kEventSize;
        if (b > a && file.seek(from)) {
            const QByteArray bytes = file.read(b - from);
            for (qint64 pos = 0; pos + kEventSize <= bytes.size(); pos += kEventSize) {
                if (const auto record = bmcg3x::readEventRecord(bytes, pos))
                    sortEvent(*record, out);
            }
        }
    }
    if (out.marks.isEmpty() && file.isOpen() && file.seek(0)) {
        // No pressure setting in the night's own range: take those recorded around it.
        const QByteArray bytes = file.readAll();
        const qint64 lo = night.start.toSecsSinceEpoch() - kFallbackMarginSeconds;
        const qint64 hi = night.end.toSecsSinceEpoch() + kFallbackMarginSeconds;
        for (qint64 pos = 0; pos + kEventSize <= bytes.size(); pos += kEventSize) {
            const auto record = bmcg3x::readEventRecord(bytes, pos);
            if (!record || record->code != 66 || !pressureInRange(record->first))
                continue;
            const qint64 secs = record->time.toSecsSinceEpoch();
            const QDate day = record->time.date();
            if ((secs >= lo && secs <= hi) || (day >= date.addDays(-1) && day <= date.addDays(1)))
                out.marks.append(markOf(*record));
        }
    }
    std::stable_sort(out.marks.begin(), out.marks.end(),
                     [](const BmcG3xPressureMark &a, const BmcG3xPressureMark &b) { return a.seconds < b.seconds; });
    std::stable_sort(out.resp.begin(), out.resp.end(),
                     [](const RespItem &a, const RespItem &b) { return a.time < b.time; });
    std::stable_sort(out.flowLimits.begin(), out.flowLimits.end(),
                     [](const BmcTypedItem &a, const BmcTypedItem &b) { return a.time < b.time; });
    return out;
}

QList<BmcUsrEvent> dayEventsOf(const NightEvents &events)
{
    QList<BmcUsrEvent> out;
    for (const RespItem &item : events.resp) {
        int kind = 0;
        switch (item.code) {
        case 1: kind = 0; break;
        case 2: kind = 3; break;
        case 3: kind = 1; break;
        case 4: kind = 2; break;
        case 7: kind = 6; break;
        case 8: kind = 7; break;
        default: kind = 5; break; // 10, RERA
        }
        const qint32 d = std::clamp(roundedSeconds(item.first), 10, 180);
        out.append(BmcUsrEvent{kind, item.time, item.time.addSecs(d), d});
    }
    out.append(events.periodic);
    return out;
}

// Stored leak counts become tenths of L/min through this factor.
double leakScale(const QString &firmware)
{
    bool ok = false;
    const double v = qEnvironmentVariable("QUILM_BMC_G3X_LEAK_SCALE").toDouble(&ok);
    if (ok && v > 0 && v < 10)
        return v * 10;
    return firmware.startsWith(QLatin1String("E5"), Qt::CaseInsensitive) ? 1.0 : 1.6;
}

// A segment ends one second after its last block starts.
std::vector<std::unique_ptr<BmcWaveSegment>> segmentsOf(const QList<BmcWaveBlock> &blocks)
{
    std::vector<std::unique_ptr<BmcWaveSegment>> out = splitSegments(blocks);
    for (const auto &segment : out)
        segment->end = segment->end.addSecs(1);
    return out;
}

BmcPressureItem pressureItemOf(const BmcG3xPressureMark &mark)
{
    qint32 e = 0, i = 0;
    if (mark.hasFirst && mark.hasSecond) {
        e = mark.first;
        i = mark.second;
    } else if (mark.hasFirst) {
        e = i = mark.first;
    } else if (mark.hasSecond) {
        e = i = mark.second;
    }
    return BmcPressureItem{QDateTime::fromSecsSinceEpoch(mark.seconds, Qt::UTC), e, i};
}

// Segments of a night without waveform: one per mask-on time, else the whole night.
std::vector<std::unique_ptr<BmcWaveSegment>> eventSegmentsOf(const BmcG3xNight &night, const NightEvents &events)
{
    std::vector<std::unique_ptr<BmcWaveSegment>> out;
    QList<BmcPressureItem> items;
    for (const BmcG3xPressureMark &mark : events.marks) {
        const BmcPressureItem item = pressureItemOf(mark);
        if (item.epap > 0 || item.ipap > 0)
            items.append(item);
    }
    for (int k = 0; k < events.maskOn.size(); ++k) {
        auto segment = std::make_unique<BmcWaveSegment>();
        segment->start = events.maskOn.at(k);
        segment->end = k < events.maskOff.size() ? events.maskOff.at(k) : night.end;
        const QDateTime from = segment->start.addMSecs(-segment->start.time().msec());
        for (const BmcPressureItem &item : items) {
            if (item.time >= from && item.time <= segment->end)
                segment->pressures.append(item);
        }
        out.push_back(std::move(segment));
    }
    if (out.empty()) {
        auto segment = std::make_unique<BmcWaveSegment>();
        segment->start = night.start;
        segment->end = night.end;
        if (pressureInRange(night.summaryPressure)) {
            const qint32 p = night.summaryPressure;
            segment->pressures = {BmcPressureItem{night.start, p, p}, BmcPressureItem{night.end.addSecs(-1), p, p}};
        }
        out.push_back(std::move(segment));
    }
    return out;
}

// Pressure from the slot, summary first then settings; 0 when none is in range.
qint32 firstInRange(std::initializer_list<qint32> candidates)
{
    for (qint32 p : candidates) {
        if (pressureInRange(p))
            return p;
    }
    return 0;
}

} // namespace

BmcG3xData::BmcG3xData(const QString &path)
    : folder(path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/'))
{
    FindIndexFile();
}

bool BmcG3xData::HasDataFiles(const QString &base)
{
    return QFileInfo::exists(base + QStringLiteral(".000")) || QFileInfo::exists(base + QStringLiteral(".evt"));
}

bool BmcG3xData::IsValidCard(const QString &path)
{
    return findIndex(path).has_value();
}

bool BmcG3xData::FindIndexFile()
{
    if (!indexPath.isEmpty() && QFileInfo::exists(indexPath))
        return true;
    const auto found = findIndex(folder);
    if (!found)
        return false;
    indexPath = found->indexPath;
    basePath = found->basePath;
    return true;
}

void BmcG3xData::ReadFiles()
{
    if (!FindIndexFile())
        throw std::invalid_argument("BmcG3xData: Missing G3X index file");
    QFile file(indexPath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::invalid_argument("BmcG3xData: Could not open G3X index file");
    const QByteArray index = file.readAll();
    file.close();
    ReadIdentity(index);
    ReadRingGeometry(index);
    ReadNights(index);
}

void BmcG3xData::ReadIdentity(const QByteArray &index)
{
    const BmcDeviceInfo info = identityOf(index, indexPath, basePath, firmware);
    serial = info.serial;
    model = info.model;
    firmware = info.firmware;
}

BmcDeviceInfo BmcG3xData::ReadDeviceInfo() const
{
    if (!serial.isEmpty() || !model.isEmpty())
        return BmcDeviceInfo{serial, model, firmware};
    const auto found = findIndex(folder);
    if (!found)
        return BmcDeviceInfo{serial, model, firmware};
    QFile file(found->indexPath);
    if (!file.open(QIODevice::ReadOnly))
        return BmcDeviceInfo{serial, model, firmware};
    return identityOf(file.read(kSlotSize), found->indexPath, found->basePath, firmware);
}

void BmcG3xData::ReadRingGeometry(const QByteArray &index)
{
    ringFileCount = kDefaultRingFiles;
    if (index.size() < 220)
        return;
    const quint32 size = longAt(index, 212);
    const quint32 count = longAt(index, 216);
    if (size == kRingFileSize && count >= 1 && count <= 64) {
        ringFileCount = int(count);
        return;
    }
    qWarning() << "BmcG3xData: unexpected waveform ring geometry in IDX header - file size" << size << "count" << count
               << "- assuming" << kDefaultRingFiles << "files of" << kRingFileSize << "bytes";
}

void BmcG3xData::ReadNights(const QByteArray &index)
{
    sessions.clear();
    nights.clear();
    const quint64 capacity = quint64(ringFileCount) * kRingFileSize;
    for (int k = 1; index.size() >= kSlotSize * k + 52; ++k) {
        auto slot = bmcg3x::readNightSlot(index, k);
        if (!slot)
            continue;
        const QString date = isoDate(slot->date);
        if (slot->presenceDuration > kMaxSummarySeconds || slot->summaryDuration > kMaxSummarySeconds) {
            qWarning() << "BmcG3xData IDX:" << indexPath << date << "summary duration"
                       << std::max(slot->presenceDuration, slot->summaryDuration) << "seconds is over 24 hours - ignored";
            slot->presenceDuration = slot->summaryDuration = 0;
        }
        BmcG3xNight night;
        night.date = slot->date;
        night.ringStart = slot->ringStart;
        night.ringEnd = slot->ringEnd;
        night.ringLength = slot->ringLength;
        night.eventStart = slot->eventStart;
        night.eventEnd = slot->eventEnd;
        night.eventCount = slot->eventCount;

        if (night.ringEnd < night.ringStart && night.ringLength != 0) {
            night.ringEnd += capacity;
            if (night.ringEnd - night.ringStart != night.ringLength) {
                qWarning() << "BmcG3xData IDX:" << date << "wrapped waveform range does not match its length - start"
                           << Qt::hex << slot->ringStart << "end" << slot->ringEnd << "length" << slot->ringLength
                           << "ring" << capacity;
            }
        }
        if (night.ringEnd > night.ringStart && night.ringEnd - night.ringStart > capacity) {
            // A walk over a longer range would visit the same ring files again.
            qWarning() << "BmcG3xData IDX:" << indexPath << date << "waveform range of" << (night.ringEnd - night.ringStart)
                       << "bytes is longer than the ring of" << capacity << "bytes - cut to the ring";
            night.ringEnd = night.ringStart + capacity;
            night.ringLength = quint32(std::min<quint64>(night.ringLength, capacity));
        }

        bool hasWaveform = night.ringLength != 0 && night.ringEnd > night.ringStart;
        if (hasWaveform) {
            const QDateTime t0 = PacketTime(night.ringStart);
            if (t0.isValid() && !InNightWindow(t0, night.date)) {
                quint64 lo = 0;
                quint64 hi = (night.ringEnd - night.ringStart) / kPacketSize;
                while (lo < hi) {
                    const quint64 mid = lo + (hi - lo) / 2;
                    if (InNightWindow(PacketTime(night.ringStart + kPacketSize * mid), night.date))
                        hi = mid;
                    else
                        lo = mid + 1;
                }
                const quint64 newStart = night.ringStart + kPacketSize * lo;
                const bool survives = newStart < night.ringEnd;
                qDebug() << "BmcG3xData IDX:" << date << "waveform overwritten by a later night -"
                         << (survives ? "keeping the surviving tail" : "none survives, using event data only");
                if (survives) {
                    night.ringStart = newStart;
                    night.ringLength = quint32(night.ringEnd - newStart);
                } else {
                    night.ringStart = night.ringEnd;
                    night.ringLength = 0;
                    hasWaveform = false;
                }
            }
        } else {
            night.ringLength = 0;
        }

        if (hasWaveform) {
            const QDateTime startTime = PacketTime(night.ringStart);
            if (!startTime.isValid())
                continue;
            const quint64 range = night.ringEnd - night.ringStart;
            const quint64 last = range < quint64(kPacketSize) ? night.ringStart : night.ringEnd - kPacketSize;
            QDateTime endTime = PacketTime(last);
            if (!endTime.isValid() || endTime < startTime || !InNightWindow(endTime, night.date))
                endTime = startTime.addSecs(std::max<qint64>(night.ringLength / kPacketSize, 1));
            night.start = startTime;
            night.end = endTime.addSecs(1);
        } else {
            const bool summary = slot->presenceDuration != 0;
            if (!summary && !(night.eventEnd > night.eventStart && night.eventCount != 0))
                continue;
            night.start = noonOf(night.date);
            night.end = night.start.addSecs(summary ? slot->presenceDuration : 3600);
        }

        night.summaryDuration = slot->summaryDuration;
        night.summaryPressureLow = qint32(slot->summaryPressureLow);
        night.summaryPressureHigh = qint32(slot->summaryPressureHigh);
        night.summaryPressure = qint32(slot->summaryPressure);
        night.settingsPressureLow = qint32(slot->settingsPressureLow);
        night.settingsPressureHigh = qint32(slot->settingsPressureHigh);
        night.settingsBlock = slot->settingsBlock;
        nights.append(night);

        BmcSessionEntry entry;
        entry.session.start = noonOf(night.date);
        entry.session.end = noonOf(night.date.addDays(1)).addSecs(-1);
        entry.session.usageMinutes = usageMinutesOf(night.start, night.end);
        sessions.append(entry);
    }
    std::stable_sort(sessions.begin(), sessions.end(), [](const BmcSessionEntry &a, const BmcSessionEntry &b) {
        return a.session.start < b.session.start;
    });
    std::stable_sort(nights.begin(), nights.end(),
                     [](const BmcG3xNight &a, const BmcG3xNight &b) { return a.start < b.start; });
}

bmcg3x::RingPlace BmcG3xData::RingFileName(quint64 position) const
{
    return bmcg3x::ringPlace(basePath, position, ringFileCount);
}

QByteArray BmcG3xData::ReadRing(quint64 position, qint64 count) const
{
    QByteArray out;
    while (out.size() < count) {
        const bmcg3x::RingPlace place = RingFileName(position);
        QFile file(place.path);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(place.offset))
            break;
        const qint64 k = std::min(file.size() - place.offset, count - out.size());
        if (k < 1)
            break;
        const QByteArray bytes = file.read(k);
        if (bytes.isEmpty())
            break;
        out.append(bytes);
        position += quint64(bytes.size());
    }
    return out;
}

QDateTime BmcG3xData::PacketTime(quint64 position) const
{
    const QByteArray head = ReadRing(position, 10);
    if (head.size() < 10 || wordAt(head, 0) != 0xAAAD)
        return QDateTime();
    return bmcg3x::readStamp(head, 4);
}

bool BmcG3xData::InNightWindow(const QDateTime &time, const QDate &date)
{
    return time.isValid() && time >= QDateTime(date, QTime(0, 0), Qt::UTC)
        && time < QDateTime(date.addDays(2), QTime(0, 0), Qt::UTC);
}

bool BmcG3xData::DecodeSettingsBlock(const QByteArray &block, BmcMachineSettings &settings)
{
    return bmcg3x::decodeSettingsBlock(block, settings);
}

int BmcG3xData::LeakFieldOffset() const
{
    // Import tasks ask for it at once from several threads; the probe must run only once.
    std::lock_guard<std::mutex> lock(leakMutex);
    if (leakOffset < 0)
        leakOffset = ChooseLeakOffset();
    return leakOffset;
}

int BmcG3xData::ChooseLeakOffset() const
{
    const QString fw = ReadDeviceInfo().firmware;
    if (fw.contains(QLatin1String("G3-2.11.")) || fw.contains(QLatin1String(".SC.72"))) {
        qDebug() << "BmcG3xData: leak field 0x52A selected by firmware version" << fw;
        return kLeak52A;
    }
    if (fw.startsWith(QLatin1String("G3-2."))) {
        qDebug() << "BmcG3xData: leak field 0x568 selected by firmware version" << fw;
        return kLeak568;
    }
    int days = 0;
    qint64 packets = 0, nonZero = 0;
    for (const BmcG3xNight &night : nights) {
        if (night.ringLength == 0)
            continue;
        const bmcg3x::RingPlace place = RingFileName(night.ringStart);
        QFile file(place.path);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(place.offset - place.offset % kPacketSize))
            continue;
        int counted = 0;
        while (counted < kProbePackets) {
            const QByteArray packet = file.read(kPacketSize);
            if (packet.size() < kPacketSize)
                break;
            if (wordAt(packet, 0) != 0xAAAD)
                continue;
            ++counted;
            if (wordAt(packet, kLeak52A) != 0)
                ++nonZero;
        }
        packets += counted;
        if (counted > 0)
            ++days;
        if (days >= kProbeDays)
            break;
    }
    const int chosen = packets > 0 && nonZero < packets / 10 ? kLeak568 : kLeak52A;
    qDebug() << "BmcG3xData: leak field" << (chosen == kLeak52A ? "0x52A" : "0x568") << "selected by probe (firmware"
             << fw << "not recognised) -" << nonZero << "of" << packets << "packets non-zero at 0x52A across" << days
             << "day(s)";
    return chosen;
}

BmcWaveBlock BmcG3xData::MakeRawBlock(const QDateTime &time, const BmcG3xPressureState &state)
{
    QByteArray raw(256, '\0');
    auto put = [&raw](int pos, quint32 value) {
        raw[pos] = char(value & 0xFF);
        raw[pos + 1] = char((value >> 8) & 0xFF);
    };
    put(0, 0xAAAD);
    put(4, state.hasFirst ? quint32(state.first) : 0);
    put(6, state.hasSecond ? quint32(state.second) : 0);
    const QDate d = time.date();
    const QTime t = time.time();
    put(248, quint32(d.year()));
    raw[250] = char(d.month());
    raw[251] = char(d.day());
    raw[252] = char(t.hour());
    raw[253] = char(t.minute());
    raw[254] = char(t.second());
    BmcWaveBlock block = BmcWaveBlock::fromRaw(raw.constData());
    // The Luna G3X words are hundredths of cmH2O, not the classic half steps.
    block.epap = block.rawEpap / 100.0f;
    block.ipap = block.rawIpap / 100.0f;
    return block;
}

QList<BmcWaveBlock> BmcG3xData::ReadNightBlocks(const BmcG3xNight &night, const QDate &date,
                                                const QList<BmcG3xPressureMark> &marks, BmcG3xPressureState state,
                                                bool packetPressure, float &firstPressure) const
{
    QList<BmcWaveBlock> blocks;
    const int leakPos = LeakFieldOffset();
    const double scale = leakScale(ReadDeviceInfo().firmware);
    int nextMark = 0;
    qint64 skipped = 0;
    bool haveLast = false;
    qint64 lastSecs = 0;
    const quint64 k0 = night.ringStart >> kRingShift;
    const bool any = night.ringEnd > night.ringStart;
    const quint64 k1 = any ? (night.ringEnd - 1) >> kRingShift : 0;
    for (quint64 k = k0; any && k <= k1; ++k) {
        QFile file(RingFileName(k << kRingShift).path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const qint64 fileStart = qint64(k << kRingShift);
        const qint64 end = std::max<qint64>(
            0, std::min({qint64(night.ringEnd) - fileStart, kRingFileSize, file.size()}));
        const qint64 start =
            k == k0 ? std::clamp<qint64>(qint64(night.ringStart) - fileStart, 0, file.size()) : 0;
        if (end <= start)
            continue;
        for (qint64 pos = start - start % kPacketSize; pos + kPacketSize <= end; pos += kPacketSize) {
            if (!file.seek(pos))
                break;
            const QByteArray packet = file.read(kPacketSize);
            if (packet.size() < kPacketSize)
                break;
            if (wordAt(packet, 0) != 0xAAAD)
                continue;
            const QDateTime time = bmcg3x::readStamp(packet, 4);
            if (!time.isValid())
                continue;
            if (!InNightWindow(time, date)) {
                ++skipped;
                continue;
            }
            const qint64 t = time.toSecsSinceEpoch();
            if (haveLast && (t == lastSecs || t < lastSecs - kBackStepSeconds))
                continue;

            while (nextMark < marks.size() && marks.at(nextMark).seconds <= t) {
                const BmcG3xPressureMark &mark = marks.at(nextMark++);
                state = BmcG3xPressureState{true, true, mark.first, mark.second};
            }
            const quint16 stored = wordAt(packet, leakPos);
            const qint64 leak = std::clamp<qint64>(std::llround(stored * scale), 0, 5000);
            const quint16 q = wordAt(packet, 10);
            if (packetPressure && pressureInRange(q))
                state = BmcG3xPressureState{true, true, q, q};
            if (firstPressure < 0)
                firstPressure = state.second / 100.0f;

            BmcWaveBlock block = MakeRawBlock(time, state);
            block.rawLeak = qint16(leak);
            block.leak = leak / 10.0f;
            const quint16 tidal = wordAt(packet, 1324);
            block.rawTidalVolume = qint16(std::min<quint16>(tidal, 32767));
            block.tidalVolume = tidal;
            const quint16 vent = wordAt(packet, 1326);
            block.rawMinuteVent = qint16(std::min<quint16>(vent, 32767));
            block.minuteVent = vent;
            block.rawRespRate = qint16(wordAt(packet, 1328));
            block.respRate = wordAt(packet, 1328);
            block.rawSpO2 = byteAt(packet, 138);
            block.rawPulse = byteAt(packet, 140);
            const quint16 epap = wordAt(packet, 1900);
            if (epap != 0) {
                block.rawEpap = epap;
                block.rawIpap = wordAt(packet, 1902);
                block.epap = block.rawEpap / 100.0f;
                block.ipap = block.rawIpap / 100.0f;
            }
            for (int i = 0; i < 50; ++i) {
                const int j = i * 99 / 49;
                const qint16 f = qint16(std::clamp<int>(qint16(wordAt(packet, 1390 + 2 * j)), -2000, 2000));
                block.rawFlow[i] = f;
                block.flow[i] = f / 10.0f;
                const quint16 mask = std::min<quint16>(wordAt(packet, 896 + 2 * i), 4000);
                block.rawMaskPressure[i] = qint16(mask);
                block.maskPressure[i] = mask;
                const qint16 second = qint16(std::clamp<int>(qint16(wordAt(packet, 586 + 2 * j)), 0, 4000));
                block.rawMaskPressure[50 + i] = second;
                block.maskPressure[50 + i] = quint16(second);
            }
            blocks.append(block);
            haveLast = true;
            lastSecs = t;
        }
    }
    if (skipped > 0) {
        qDebug() << "BmcG3xData:" << isoDate(date) << "skipped" << skipped
                 << "waveform packets overwritten by a later night";
    }
    return blocks;
}

BmcDaySession BmcG3xData::ReadDateSession(const QDate &date) const
{
    // Every night of the date: one import task per date must see them all.
    QList<const BmcG3xNight *> chosen;
    for (const BmcG3xNight &night : nights) {
        if (night.date == date)
            chosen.append(&night);
    }
    if (chosen.isEmpty()) {
        for (const BmcG3xNight &night : nights) {
            if (night.start.date() == date) {
                chosen.append(&night);
                break;
            }
        }
    }
    if (chosen.isEmpty())
        throw std::invalid_argument("No G3X session with that date could be found");

    BmcDaySession day;
    day.start = chosen.first()->start;
    day.info = ReadDeviceInfo();
    for (const BmcG3xNight *night : chosen) {
        day.usageMinutes += usageMinutesOf(night->start, night->end);
        AssembleNight(*night, date, night == chosen.first(), day);
    }
    return day;
}

void BmcG3xData::AssembleNight(const BmcG3xNight &night, const QDate &date, bool first, BmcDaySession &day) const
{
    const NightEvents events = readNightEvents(basePath + QStringLiteral(".evt"), night, date);
    const QList<BmcUsrEvent> nightEvents = dayEventsOf(events);

    BmcMachineSettings settings;
    std::vector<std::unique_ptr<BmcWaveSegment>> segments;
    QList<BmcWaveBlock> blocks;
    float defaultPressure = 4.0f;
    if (night.ringLength != 0) {
        const qint32 p = firstInRange({night.summaryPressure, night.summaryPressureLow, night.settingsPressureLow});
        BmcG3xPressureState state{true, true, p > 0 ? p : 400, p > 0 ? p : 400};
        if (!events.marks.isEmpty())
            state = BmcG3xPressureState{true, true, events.marks.first().first, events.marks.first().second};
        const bool packetPressure = events.marks.isEmpty() && p == 0;
        float firstPressure = -1;
        blocks = ReadNightBlocks(night, date, events.marks, state, packetPressure, firstPressure);
        if (blocks.isEmpty() && night.start.isValid())
            blocks.append(MakeRawBlock(night.start, state));
        if (firstPressure > 0)
            defaultPressure = firstPressure;
        segments = segmentsOf(blocks);
    } else {
        if (pressureInRange(night.summaryPressure))
            defaultPressure = night.summaryPressure / 100.0f;
        segments = eventSegmentsOf(night, events);
    }

    if (first) {
        settings.cpapInitialP = settings.cpapTreatP = settings.cpapManualP = defaultPressure;
        const qint32 low = firstInRange({night.settingsPressureLow, night.summaryPressureLow});
        const qint32 high = firstInRange({night.settingsPressureHigh, night.summaryPressureHigh});
        if (low != 0)
            settings.apapInitialP = settings.apapMinP = low / 100.0f;
        if (high != 0)
            settings.apapMaxP = high / 100.0f;
        settings.mode = low != 0 && high > low ? 1 : 0;
        if (!DecodeSettingsBlock(night.settingsBlock, settings))
            ReadSetFile(settings);
        day.settings = settings;
    }

    for (const auto &segment : segments) {
        const QDateTime until = segment->end.addMSecs(999);
        for (const BmcUsrEvent &event : nightEvents) {
            if (event.start >= segment->start && event.start <= until)
                segment->events.append(event);
        }
        for (const BmcTypedItem &mark : events.flowLimits) {
            if (mark.time >= segment->start && mark.time <= until)
                segment->flowLimits.append(mark);
        }
    }
    day.events.append(nightEvents);
    day.typedItems.append(events.flowLimits);
    day.blocks.append(blocks);
    for (auto &segment : segments)
        day.segments.push_back(std::move(segment));
}

bool BmcG3xData::ReadSetFile(BmcMachineSettings &settings) const
{
    QFile file(basePath + QStringLiteral(".set"));
    if (!file.open(QIODevice::ReadOnly) || file.size() < 2 * kSetBlockSize)
        return false;
    const QByteArray bytes = file.readAll();
    QList<QByteArray> blocks;
    for (qint64 pos = 0; pos + kSetBlockSize <= bytes.size(); pos += kSetBlockSize)
        blocks.append(bytes.mid(pos, kSetBlockSize));
    int active = -1;
    for (const QByteArray &block : blocks) {
        if (block.startsWith("SS")) {
            active = byteAt(block, 28);
            break;
        }
    }
    QByteArray chosen;
    for (const QByteArray &block : blocks) {
        if (!block.startsWith("TS"))
            continue;
        if (active < 0)
            active = byteAt(block, 8);
        if (byteAt(block, 8) == active)
            chosen = block;
    }
    if (chosen.isEmpty())
        return false;
    const bool decoded = DecodeSettingsBlock(chosen, settings);
    qDebug() << "BmcG3xData: .set fallback settings, active mode" << active
             << (decoded ? "- decoded" : "- rejected, keeping inferred settings");
    return decoded;
}
