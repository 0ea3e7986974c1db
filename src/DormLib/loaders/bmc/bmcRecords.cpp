#include "DormLib/loaders/bmc/bmcRecords.h"

#include "DormLib/common/localClock.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <stdexcept>
#include <utility>

namespace bmc {

QDate packedDate(quint16 word)
{
    return QDate(2000 + (word >> 9), (word >> 5) & 0x0F, word & 0x1F);
}

QDateTime noonOf(const QDate &date)
{
    return QDateTime(date, QTime(12, 0, 0), Qt::UTC);
}

quint8 byteAt(const QByteArray &bytes, qint64 pos)
{
    return pos >= 0 && pos < bytes.size() ? quint8(bytes.at(int(pos))) : 0;
}

quint16 wordAt(const QByteArray &bytes, qint64 pos)
{
    return quint16(byteAt(bytes, pos) | (byteAt(bytes, pos + 1) << 8));
}

quint32 longAt(const QByteArray &bytes, qint64 pos)
{
    return quint32(wordAt(bytes, pos)) | (quint32(wordAt(bytes, pos + 2)) << 16);
}

QString textAt(const QByteArray &bytes, qint64 pos, int length)
{
    QByteArray text = bytes.mid(int(pos), length);
    const int zero = text.indexOf('\0');
    if (zero >= 0)
        text.truncate(zero);
    return QString::fromUtf8(text).trimmed();
}

QString siblingPath(const QString &usrPath, const QString &suffix)
{
    const QFileInfo info(usrPath);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + suffix;
}

QString waveformPath(const QString &usrPath, int fileNumber)
{
    return siblingPath(usrPath, QStringLiteral(".%1").arg(fileNumber, 3, 10, QLatin1Char('0')));
}

namespace {

QDateTime blockTime(const QByteArray &raw, qint64 at)
{
    const QDate date(wordAt(raw, at), byteAt(raw, at + 2), byteAt(raw, at + 3));
    const QTime time(byteAt(raw, at + 4), byteAt(raw, at + 5), byteAt(raw, at + 6));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

QDateTime blockTimeAt(const QString &path, qint64 offset)
{
    QFile file(path);
    if (offset < 0 || !file.open(QIODevice::ReadOnly) || file.size() < offset + 255 || !file.seek(offset + 248))
        return QDateTime();
    const QByteArray raw = file.read(7);
    if (raw.size() < 7)
        return QDateTime();
    return blockTime(raw, 0);
}

std::vector<std::unique_ptr<BmcWaveSegment>> splitSegments(const QList<BmcWaveBlock> &blocks)
{
    std::vector<std::unique_ptr<BmcWaveSegment>> out;
    auto segment = std::make_unique<BmcWaveSegment>();
    auto close = [&]() {
        if (segment->blocks.isEmpty())
            return;
        segment->start = segment->blocks.first().time;
        segment->end = segment->blocks.last().time;
        out.push_back(std::exchange(segment, std::make_unique<BmcWaveSegment>()));
    };
    QDateTime prev;
    for (const BmcWaveBlock &block : blocks) {
        if (prev.isValid() && prev.secsTo(block.time) >= kSegmentGapSeconds)
            close();
        segment->blocks.append(block);
        prev = block.time;
    }
    close();
    return out;
}

qint64 blockGridStart(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 256 || !file.seek(255))
        return 0;
    const QByteArray two = file.read(2);
    return two.size() == 2 && quint8(two.at(0)) == 0xAA && quint8(two.at(1)) == 0xAA ? 255 : 0;
}

SessionClock::SessionClock(const DeviceClock &clock, const QDateTime &start)
{
    if (!start.isValid())
        return;
    const qint64 device = start.toMSecsSinceEpoch();
    m_shift = clock.ms(device) - device;
}

} // namespace bmc

using namespace bmc;

namespace {

BmcUsrEvent usrEvent(const QDateTime &dayStart, int kind, quint8 hours, quint8 minute, quint8 seconds)
{
    BmcUsrEvent event;
    event.kind = kind;
    event.start = dayStart.addSecs(qint64(hours) * 3600 + qint64(minute) * 60);
    event.end = event.start.addSecs(seconds);
    event.durationSec = seconds;
    return event;
}

} // namespace

BmcUsrSession::BmcUsrSession(const QByteArray &bytes, bool headerDay)
{
    if (headerDay) {
        const QDate date = packedDate(wordAt(bytes, 1073));
        start = noonOf(date);
        end = noonOf(date.addDays(1));
        qint64 pos = 1089;
        while (pos < bytes.size()) {
            const quint8 type = byteAt(bytes, pos++);
            if (type == 0xFF)
                break;
            if (type == 2) {
                pos += 3;
                continue;
            }
            const int length = byteAt(bytes, pos++);
            // An event item needs its three bytes; a shorter one is passed over.
            if ((type == 7 || type == 8 || type == 9) && length >= 3 && pos + 3 <= bytes.size())
                events.append(usrEvent(start, type == 7 ? 2 : type == 8 ? 1 : 0, byteAt(bytes, pos),
                                       byteAt(bytes, pos + 1), byteAt(bytes, pos + 2)));
            pos += length;
        }
        return;
    }
    if (byteAt(bytes, 0) != 0xE1)
        throw std::invalid_argument("BmcUsrSession: Session header error");
    const QDate date = packedDate(wordAt(bytes, 7));
    start = noonOf(date);
    end = noonOf(date.addDays(1));
    usageMinutes = wordAt(bytes, 15);
    qint64 pos = 69;
    while (pos < bytes.size()) {
        const quint8 code = byteAt(bytes, pos);
        pos += 5;
        if (code == 0xFF)
            break;
    }
    while (pos < bytes.size()) {
        const quint8 type = byteAt(bytes, pos);
        const int count = wordAt(bytes, pos + 1);
        pos += 5;
        const bool isEvent = type == 131 || type == 132 || type == 135;
        const int size = isEvent ? 3 : (type == 130 || type == 134) ? 4 : 2;
        for (int i = 0; i < count && pos < bytes.size(); ++i, pos += size) {
            if (isEvent)
                events.append(usrEvent(start, type == 132 ? 0 : type == 131 ? 1 : 2, byteAt(bytes, pos),
                                       byteAt(bytes, pos + 1), byteAt(bytes, pos + 2)));
        }
    }
}

BmcIdxEntry::BmcIdxEntry(const QByteArray &bytes)
{
    if (wordAt(bytes, 0) != 0xAAAA)
        throw std::invalid_argument("IDX file header error");
    date = QDateTime(QDate(2000 + byteAt(bytes, 4), byteAt(bytes, 5), byteAt(bytes, 6)), QTime(0, 0), Qt::UTC);
    startBlock = wordAt(bytes, 13);
    fileNumber = wordAt(bytes, 15);
    if (fileNumber >= 1000)
        throw std::invalid_argument("Invalid nnn waveform file index");
}

BmcMachineSettings::BmcMachineSettings(const QByteArray &bytes)
{
    if (bytes.size() < 512)
        throw std::invalid_argument("BmcMachineSettings: IDX packet is too short");
    if (wordAt(bytes, 0) != 0xAAAA)
        throw std::invalid_argument("BmcMachineSettings: IDX file header error");
    date = QDate(2000 + byteAt(bytes, 4), byteAt(bytes, 5), byteAt(bytes, 6));
    auto half = [&](int at) { return float(byteAt(bytes, at)) * 0.5f; };
    apapInitialP = cpapInitialP = sInitialEpap = autoSInitialEpap = half(320);
    apapMinP = cpapTreatP = sEpap = autoSMinEpap = half(321);
    rampTime = byteAt(bytes, 322);
    cpapManualP = half(324);
    backupRate = byteAt(bytes, 325) & 0x80;
    humidifier = byteAt(bytes, 326);
    const quint8 b327 = byteAt(bytes, 327);
    leakAlert = b327 & 0x40;
    autoOn = b327 & 0x01;
    autoOff = b327 & 0x02;
    const quint8 b328 = byteAt(bytes, 328);
    reslex = b328 & 0x03;
    const float support = float(b328 >> 2) * 0.5f;
    sIpap = sEpap + support;
    autoSMinIpap = autoSMinEpap + support;
    const quint8 b329 = byteAt(bytes, 329);
    sISens = autoSISens = (b329 & 0x07) + 1;
    sESens = autoSESens = ((b329 >> 3) & 0x07) + 1;
    apapMaxP = autoSMaxIpap = half(332);
    apapSensitivity = byteAt(bytes, 333) & 0x0F;
    mode = byteAt(bytes, 333) >> 4;
    sRiseTime = autoSRiseTime = float((byteAt(bytes, 335) >> 6) + 1);
    reslexPatientAccess = byteAt(bytes, 337) & 0x80;
    sTiMin = float(byteAt(bytes, 338)) / 10.0f;
    sTiMax = float(byteAt(bytes, 339)) / 10.0f;
    maskType = byteAt(bytes, 352);
    tubeType = byteAt(bytes, 354);
    tubeTypeValid = true;
    heatedTubeLevel = byteAt(bytes, 356);
    const quint8 b357 = byteAt(bytes, 357);
    smartC = b357 & 0x01;
    smartA = b357 & 0x02;
    smartB = b357 & 0x04;
}

float BmcWaveBlock::ieRatioOf(int index)
{
    if (index < 0 || index > 99)
        return 0.0f;
    const double share = std::round(1000.0 * index / (index + 10)) / 10.0;
    return float(100.0 - share);
}

BmcWaveBlock BmcWaveBlock::fromRaw(const char *raw)
{
    const QByteArray bytes = QByteArray::fromRawData(raw, 256);
    BmcWaveBlock block;
    block.rawEpap = wordAt(bytes, 4);
    block.rawIpap = wordAt(bytes, 6);
    block.epap = float(block.rawEpap) * 0.5f;
    block.ipap = float(block.rawIpap) * 0.5f;
    for (int i = 0; i < 25; ++i) {
        block.rawMaskPressure[i] = qint16(wordAt(bytes, 8 + 2 * i));
        block.maskPressure[i] = quint16(block.rawMaskPressure[i]);
        block.rawFlowAbnormality[i] = qint16(wordAt(bytes, 58 + 2 * i));
        block.flowAbnormality[i] = quint16(block.rawFlowAbnormality[i]);
        block.rawFlow[i] = qint16(wordAt(bytes, 108 + 2 * i));
        block.flow[i] = float(block.rawFlow[i]) / 10.0f;
    }
    block.rawLeak = qint16(wordAt(bytes, 196));
    block.leak = float(block.rawLeak) / 10.0f;
    block.rawTidalVolume = qint16(wordAt(bytes, 198));
    block.tidalVolume = block.rawTidalVolume;
    block.rawMinuteVent = qint16(wordAt(bytes, 202));
    block.minuteVent = float(block.rawMinuteVent) / 10.0f;
    block.rawSpO2 = qint16(wordAt(bytes, 204));
    block.rawPulse = qint16(wordAt(bytes, 206));
    block.rawRespRate = qint16(wordAt(bytes, 208));
    block.respRate = quint16(block.rawRespRate);
    block.ieRatio = ieRatioOf(qint16(wordAt(bytes, 210)));
    block.rawIe = qint16(block.ieRatio);
    block.time = block.rawTime = blockTime(bytes, 248);
    return block;
}
