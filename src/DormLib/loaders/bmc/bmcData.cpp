#include "DormLib/loaders/bmc/bmcData.h"

#include "DormLib/common/logger.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

using namespace bmc;

namespace {

const qint64 kRecordsOffset = 1057600;
const qint64 kIdxHead = 2048;
const int kPacketSize = 512;
const int kBlockSize = 256;
const qint64 kCrumbStride = 1048576;
const int kCrumbsPerFile = 16;
const int kWrapSeconds = 7200;
const int kMaxUsageMinutes = 2880;

bool holdsHeader(const QByteArray &bytes, qint64 pos)
{
    return pos + 9 <= bytes.size() && byteAt(bytes, pos) == 0xE1 && packedDate(wordAt(bytes, pos + 7)).isValid();
}

bool holdsTrustedHeader(const QByteArray &bytes, qint64 pos)
{
    if (!holdsHeader(bytes, pos))
        return false;
    const qint64 end = longAt(bytes, pos + 1);
    return end != 0 && end > pos && end <= bytes.size();
}

qint64 nextTrustedHeader(const QByteArray &bytes, qint64 pos)
{
    for (qint64 p = pos + 1; p < bytes.size(); ++p) {
        if (holdsTrustedHeader(bytes, p))
            return p;
    }
    return bytes.size();
}

} // namespace

BmcData::BmcData(const QString &path)
    : folder(path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/'))
    , usrPath(FindUsrFile(path))
{
}

QString BmcData::FindUsrFile(const QString &path)
{
    const QDir dir(path);
    QString found;
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (!name.endsWith(QLatin1String(".USR"), Qt::CaseInsensitive))
            continue;
        if (!found.isEmpty())
            return QString();
        found = name;
    }
    if (found.isEmpty())
        return QString();
    return (path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/')) + found;
}

bool BmcData::IsValidCard(const QString &path)
{
    if (!QDir(path).exists())
        throw std::invalid_argument("Path does not exist");
    const QString usr = FindUsrFile(path);
    return !usr.isEmpty() && QFileInfo::exists(usr) && QFileInfo::exists(siblingPath(usr, QStringLiteral(".idx")))
        && QFileInfo::exists(siblingPath(usr, QStringLiteral(".000")));
}

void BmcData::ReadFiles()
{
    ReadIdxFile();
    ScanUsrFile();
    ReadCrumbs();
    BuildSessionList();
}

BmcDeviceInfo BmcData::ReadDeviceInfo() const
{
    BmcDeviceInfo info;
    QFile file(usrPath);
    if (usrPath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return info;
    const QByteArray head = file.read(8854 + 32);
    info.serial = textAt(head, 45, 32);
    info.model = textAt(head, 8854, 32);
    return info;
}

void BmcData::ReadIdxFile()
{
    QFile file(siblingPath(usrPath, QStringLiteral(".idx")));
    if (usrPath.isEmpty() || !file.open(QIODevice::ReadOnly) || !file.seek(kIdxHead))
        return;
    while (!file.atEnd()) {
        const QByteArray packet = file.read(kPacketSize);
        if (packet.isEmpty())
            break;
        try {
            indexEntries.append(BmcIdxEntry(packet));
            settingsPackets.append(BmcMachineSettings(packet));
        } catch (const std::invalid_argument &error) {
            qDebug() << "ReadIdxFile: stopping at invalid entry:" << error.what();
            break;
        }
    }
}

void BmcData::ScanUsrFile()
{
    QFile file(usrPath);
    if (usrPath.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "BmcData::ScanUsrFile: cannot read" << usrPath;
        return;
    }
    const QByteArray bytes = file.readAll();
    const BmcUsrSession headerDay(bytes, true);
    qint64 pos = kRecordsOffset;
    while (bytes.size() > kRecordsOffset && pos < bytes.size()) {
        qint64 end = 0;
        if (holdsTrustedHeader(bytes, pos)) {
            end = longAt(bytes, pos + 1);
        } else if (holdsHeader(bytes, pos)) {
            end = nextTrustedHeader(bytes, pos);
        } else {
            const qint64 next = nextTrustedHeader(bytes, pos);
            qDebug() << "Skipping" << (next - pos) << "bytes without a session header at offset" << pos;
            pos = next;
            continue;
        }
        try {
            usrSessions.append(BmcUsrSession(bytes.mid(int(pos), int(end - pos)), false));
        } catch (const std::invalid_argument &) {
            qDebug() << "Corrupt session record at offset" << pos;
        }
        pos = end;
    }
    // A header day without a date cannot be asked for by date.
    if (headerDay.start.isValid())
        usrSessions.append(headerDay);
    else
        qWarning().noquote() << "BmcData::ScanUsrFile: no valid header day in" << usrPath;
}

void BmcData::ReadCrumbs()
{
    for (int n = 0; n < 1000 && !usrPath.isEmpty(); ++n) {
        const QString path = waveformPath(usrPath, n);
        if (!QFileInfo::exists(path))
            break;
        const qint64 grid = blockGridStart(path);
        for (int k = 0; k < kCrumbsPerFile; ++k) {
            const qint64 offset = grid + k * kCrumbStride;
            const QDateTime time = blockTimeAt(path, offset);
            if (!time.isValid())
                continue;
            crumbs.append(BmcCrumb{path, quint16(n), offset, quint16(k * 4096), time});
            qDebug() << "Crumb" << time.toString(Qt::ISODate) << n << offset;
        }
    }
    FindWrapPoints();
    std::stable_sort(crumbs.begin(), crumbs.end(),
                     [](const BmcCrumb &a, const BmcCrumb &b) { return a.time < b.time; });
}

void BmcData::FindWrapPoints()
{
    const int m = int(crumbs.size());
    for (int i = 0; i < m; ++i) {
        const BmcCrumb cur = crumbs.at(i);
        const BmcCrumb next = crumbs.at((i + 1) % m);
        const QDateTime threshold = cur.time.addSecs(-kWrapSeconds);
        if (!(next.time < threshold))
            continue;
        qint64 span = 0;
        if (next.path == cur.path && next.offset > cur.offset)
            span = next.offset - cur.offset;
        else
            span = QFileInfo(cur.path).size() - cur.offset;
        if (span <= 0)
            continue;
        const qint64 blocks = span / kBlockSize;
        qint64 lo = 1;
        qint64 hi = blocks;
        while (lo < hi) {
            const qint64 mid = lo + (hi - lo) / 2;
            const QDateTime t = blockTimeAt(cur.path, cur.offset + mid * kBlockSize);
            if (t.isValid() && t.date().year() >= 2000 && t < threshold)
                hi = mid;
            else
                lo = mid + 1;
        }
        if (lo >= blocks)
            continue;
        const qint64 offset = cur.offset + lo * kBlockSize;
        const QDateTime time = blockTimeAt(cur.path, offset);
        crumbs.append(BmcCrumb{cur.path, cur.fileNumber, offset, quint16(offset / kBlockSize), time});
        qDebug() << "Wrap-point crumb" << time.toString(Qt::ISODate) << cur.fileNumber << offset;
    }
}

void BmcData::BuildSessionList()
{
    for (int i = int(indexEntries.size()) - 1; i >= 0; --i) {
        BmcIdxEntry entry = indexEntries.at(i);
        const QDateTime t = blockTimeAt(waveformPath(usrPath, entry.fileNumber), qint64(entry.startBlock) * kBlockSize);
        const qint64 days = t.isValid() ? entry.date.date().daysTo(t.date()) : 0;
        if (days < -2 || days > 2)
            continue;
        entry.waveStart = t;
        matchedEntries.prepend(entry);
    }
    for (const BmcUsrSession &session : usrSessions) {
        const QDate date = session.start.date();
        int candidate = -1;
        if (!matchedEntries.isEmpty()) {
            candidate = int(matchedEntries.size()) - 1;
            for (int j = 0; j < matchedEntries.size(); ++j) {
                const QDateTime &ws = matchedEntries.at(j).waveStart;
                if (ws.date() != date && ws.date() != date.addDays(1) && ws > session.start) {
                    candidate = j - 1;
                    break;
                }
            }
        }
        BmcSessionEntry entry;
        entry.session = session;
        if (candidate >= 0)
            entry.index = matchedEntries.at(candidate);
        const QDateTime &ws = entry.index.waveStart;
        // A packet at the next noon starts the next day's blocks.
        if (candidate >= 0 && ws.isValid() && ws >= session.start && ws < session.end) {
            entry.waveStart = BmcCrumb{waveformPath(usrPath, entry.index.fileNumber), entry.index.fileNumber,
                                       qint64(entry.index.startBlock) * kBlockSize, 0, ws};
        } else {
            const auto after = std::find_if(crumbs.cbegin(), crumbs.cend(),
                                            [&](const BmcCrumb &c) { return c.time >= session.start; });
            if (after != crumbs.cbegin() && !crumbs.isEmpty()) {
                entry.waveStart = *(after - 1);
            } else if (after != crumbs.cend() && after->time < noonOf(date.addDays(1))) {
                entry.waveStart = *after;
            }
        }
        sessionEntries.append(entry);
    }
}

QList<BmcWaveBlock> BmcData::ReadSessionBlocks(const BmcSessionEntry &entry) const
{
    QList<BmcWaveBlock> blocks;
    QString path = entry.waveStart.path;
    if (path.isEmpty() || !QFileInfo::exists(path))
        return blocks;
    const QDateTime &start = entry.session.start;
    const QDateTime &end = entry.session.end;
    QDateTime prev(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    const int firstFile = entry.waveStart.fileNumber;
    const qint64 firstOffset = entry.waveStart.offset;
    int n = firstFile;
    qint64 offset = firstOffset;
    bool aroundRing = false;
    for (;;) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning().noquote() << "BmcData::ReadSessionBlocks: cannot read" << terminalSafe(path);
            return blocks;
        }
        // Back in the first file after going round the ring: stop where the walk began.
        const qint64 limit = aroundRing ? qMin(file.size(), firstOffset) : file.size();
        if (!file.seek(offset))
            return blocks;
        while (file.pos() + kBlockSize <= limit) {
            const QByteArray raw = file.read(kBlockSize);
            if (raw.size() < kBlockSize)
                break;
            const BmcWaveBlock block = BmcWaveBlock::fromRaw(raw.constData());
            const QDateTime &t = block.time;
            if (!t.isValid())
                return blocks;
            // The next noon's block ends a recording that ran across it; one that starts there
            // is the next day's alone, else both days would have a session of its start.
            if (t == end && (blocks.isEmpty() || blocks.last().time.secsTo(t) >= kSegmentGapSeconds))
                return blocks;
            if (t >= start && t <= end)
                blocks.append(block);
            else if (t > end || t < prev.addSecs(-kWrapSeconds))
                return blocks;
            else
                prev = t;
        }
        if (aroundRing)
            return blocks;
        ++n;
        path = n < 1000 ? waveformPath(usrPath, n) : QString();
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            n = 0;
            path = waveformPath(usrPath, 0);
            if (!QFileInfo::exists(path))
                return blocks;
        }
        aroundRing = n == firstFile;
        offset = blockGridStart(path);
    }
}

BmcDaySession BmcData::ReadDateSession(const QDate &date) const
{
    const auto found = std::find_if(sessionEntries.cbegin(), sessionEntries.cend(),
                                    [&](const BmcSessionEntry &e) { return e.session.start.date() == date; });
    if (found == sessionEntries.cend())
        throw std::invalid_argument("No session with that date could be found");
    const BmcSessionEntry &entry = *found;
    int minutes = entry.session.usageMinutes;
    if (minutes > kMaxUsageMinutes) {
        qWarning() << "BmcData::ReadDateSession: ignoring implausible USR duration" << minutes << "minutes for"
                   << date.toString(Qt::ISODate);
        minutes = 0;
    }
    BmcDaySession day;
    day.start = entry.session.start;
    day.usageMinutes = minutes;
    day.info = ReadDeviceInfo();
    day.events = entry.session.events;
    day.blocks = ReadSessionBlocks(entry);
    if (!settingsPackets.isEmpty()) {
        day.settings = settingsPackets.last();
        for (const BmcMachineSettings &settings : settingsPackets) {
            if (settings.date > date) {
                day.settings = settings;
                break;
            }
        }
    }
    assembleSegments(day);
    return day;
}

void bmc::assembleSegments(BmcDaySession &day)
{
    day.segments = splitSegments(day.blocks);

    const qint64 usage = qint64(day.usageMinutes) * 60;
    if (usage != 0 && !day.segments.empty()) {
        qint64 total = 0;
        for (const auto &s : day.segments)
            total += s->start.secsTo(s->end);
        if (usage > total)
            day.segments.back()->end = day.segments.back()->end.addSecs(usage - total);
    }
    for (const auto &s : day.segments) {
        for (const BmcUsrEvent &event : day.events) {
            if (s->start <= event.start && event.start <= s->end)
                s->events.append(event);
        }
    }
    if (usage != 0 && day.segments.empty()) {
        auto only = std::make_unique<BmcWaveSegment>();
        if (!day.events.isEmpty()) {
            only->start = day.events.first().start;
            only->end = day.events.last().end;
            if (only->end < only->start.addSecs(usage))
                only->end = only->start.addSecs(usage);
            only->events = day.events;
        } else {
            only->start = day.start;
            only->end = day.start.addSecs(usage);
        }
        day.segments.push_back(std::move(only));
    }
}
