#include "DormLib/loaders/sefam/sefamArchive.h"

#include "DormLib/common/logger.h"
#include "DormLib/loaders/sefam/sefamCard.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace {

constexpr qint64 kRingOffset = 65691;
constexpr qint64 kFullRing = 0x160000;
constexpr qint64 kBlockHeader = 88;
constexpr int kMaxMinutes = 4320;

// The ring of an archive file: bytes from kRingOffset on, wrapping when full.
class Ring
{
public:
    explicit Ring(const QByteArray &file) : m_file(file)
    {
        const qint64 size = file.size();
        if (size > kRingOffset + kFullRing) {
            m_length = kFullRing;
            m_full = true;
        } else if (size >= kRingOffset + kBlockHeader) {
            m_length = size - kRingOffset;
        }
    }
    qint64 length() const { return m_length; }
    bool full() const { return m_full; }
    qint64 wrap(qint64 p) const { return m_full ? p % m_length : p; }
    quint8 at(qint64 p) const { return quint8(m_file[int(kRingOffset + wrap(p))]); }
    int word(qint64 p) const { return (at(p) << 8) | at(p + 1); }
    bool marker(qint64 p) const { return (m_full || p + 1 < m_length) && at(p) == 0xFE && at(p + 1) == 0xA1; }
    bool valid(qint64 p) const
    {
        if (!m_full && p + kBlockHeader > m_length)
            return false;
        if (!marker(p))
            return false;
        const int m = word(p + 48);
        if (m < 1 || m > kMaxMinutes)
            return false;
        return m_full ? kBlockHeader + 6LL * m <= m_length : p + kBlockHeader + 6LL * m <= m_length;
    }
    qint64 blockLength(qint64 p) const { return kBlockHeader + 6LL * word(p + 48); }

private:
    const QByteArray &m_file;
    qint64 m_length = 0;
    bool m_full = false;
};

SefamArchiveSession decodeBlock(const Ring &ring, qint64 p)
{
    SefamArchiveSession s;
    s.minutes = ring.word(p + 48);
    for (int k = 0; k < 6; ++k)
        s.totals[k] = ring.word(p + 26 + 2 * k);
    const int t = ring.word(p + 72);
    const int w = ring.word(p + 70);
    if (t != 0 && w >= t && w <= 400) {
        s.settingsValid = true;
        s.minPressure = t / 10.0F;
        s.maxPressure = w / 10.0F;
        s.rampTime = (ring.at(p + 69) & 0x04) ? ring.word(p + 66) : ring.word(p + 64);
        s.rampPressure = ring.word(p + 62) / 10.0F;
        const int leak = ring.at(p + 61) & 0x7F;
        if (leak >= 18 && leak <= 60)
            s.maskLeak = leak;
        const int fixed = ring.word(p + 58);
        if (ring.at(p + 74) == 0 && ring.at(p + 75) == 0 && fixed != 0 && fixed != 80) {
            s.fixed = true;
            s.pressure = fixed / 10.0F;
        }
        decodeSefamComfort(ring.at(p + 81), s.comfort, s.circuit);
    }
    s.minuteEntries.reserve(s.minutes);
    for (int j = 0; j < s.minutes; ++j) {
        const qint64 e = p + kBlockHeader + 6LL * j;
        const quint8 b2 = ring.at(e + 2);
        SefamArchiveMinute m;
        m.obstructive = b2 & 0x03;
        m.clearAirway = (b2 >> 2) & 0x03;
        m.obstructiveHypopnea = (b2 >> 4) & 0x03;
        m.centralHypopnea = (b2 >> 6) & 0x03;
        m.flowLimit = ring.at(e + 3) & 0x0F;
        m.snore = ring.at(e + 4) & 0x7F;
        s.minuteEntries.append(m);
    }
    return s;
}

} // namespace

bool readSefamArchive(const QString &path, QList<SefamArchiveSession> &archive)
{
    archive.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return readSefamArchiveData(file.readAll(), path, archive);
}

bool readSefamArchiveData(const QByteArray &data, const QString &path, QList<SefamArchiveSession> &archive)
{
    archive.clear();
    const Ring ring(data);
    if (ring.length() == 0)
        return false;

    QHash<qint64, int> known;
    int best = 0;
    qint64 bestStart = -1;
    const qint64 last = ring.full() ? ring.length() - 1 : ring.length() - 2;
    for (qint64 i = 0; i <= last; ++i) {
        if (!ring.marker(i) || known.contains(i))
            continue;
        QList<qint64> walked;
        QSet<qint64> seen;
        int tail = 0;
        qint64 p = i;
        for (;;) {
            const auto hit = known.constFind(p);
            if (hit != known.constEnd()) {
                tail = hit.value();
                break;
            }
            if (seen.contains(p)) {
                qWarning().noquote() << "Sefam: session archive in" << QStringLiteral("\"%1\"").arg(terminalSafe(path))
                                     << "forms a closed loop; its oldest session cannot be found";
                return false;
            }
            if (!ring.valid(p))
                break;
            walked.append(p);
            seen.insert(p);
            p = ring.wrap(p + ring.blockLength(p));
        }
        for (qsizetype k = walked.size() - 1; k >= 0; --k)
            known.insert(walked[k], ++tail);
        if (!walked.isEmpty() && known.value(walked.first()) > best) {
            best = known.value(walked.first());
            bestStart = i;
        }
    }
    if (bestStart < 0)
        return false;
    qint64 p = bestStart;
    for (int k = 0; k < best; ++k) {
        archive.append(decodeBlock(ring, p));
        p = ring.wrap(p + ring.blockLength(p));
    }
    if (bestStart != 0)
        qDebug().noquote() << "Sefam: session archive has wrapped; oldest surviving block at ring offset"
                           << QString::number(bestStart, 16);
    return !archive.isEmpty();
}

int estimateSefamFolderMinutes(const QString &folderPath)
{
    const QDir folder(folderPath);
    const QString name = QFileInfo(folderPath).fileName();
    SefamChannelMap channels;
    QDateTime start;
    if (!readSefamChannelIni(folder.filePath(name + QStringLiteral(".INI")), channels, start))
        return -1;
    const SefamChannelInfo flow = channels.value(QStringLiteral("FLW"), SefamChannelInfo{QString(), 0, 8, 0, 0});
    const qint64 recordBytes = 10LL * (flow.bits / 8) * flow.freq;
    if (recordBytes <= 0)
        return -1;
    const QString path = folder.filePath(name + QStringLiteral(".FLW"));
    SefamHeader header;
    if (!readSefamFileHeader(path, header))
        return -1;
    const qint64 payload = QFileInfo(path).size() - header.headerLength;
    if (payload < recordBytes + 3)
        return -1;
    return int(payload / (recordBytes + 3) / 6 + 1);
}

QMap<QString, int> alignSefamArchive(const QList<SefamArchiveSession> &archive, const QStringList &folders,
                                     const QString &root)
{
    QMap<QString, int> aligned;
    qsizetype j = folders.size() - 1;
    qsizetype k = archive.size() - 1;
    while (j >= 0 && k >= 0) {
        const int estimate = estimateSefamFolderMinutes(QDir(root).filePath(folders[j]));
        if (estimate < 0) {
            --j;
            continue;
        }
        qsizetype match = -1;
        for (qsizetype x = k; x >= std::max<qsizetype>(0, k - 15); --x) {
            if (std::abs(archive[x].minutes - estimate) <= 1) {
                match = x;
                break;
            }
        }
        if (match < 0) {
            qWarning().noquote() << "Sefam: session archive alignment lost at"
                                 << QStringLiteral("\"%1\"").arg(folders[j]) << "— older sessions get no events";
            break;
        }
        aligned.insert(folders[j], int(match));
        k = match - 1;
        --j;
    }
    qDebug().noquote() << "Sefam: session archive holds" << archive.size() << "sessions;" << aligned.size()
                       << "matched to" << folders.size() << "directories";
    return aligned;
}
