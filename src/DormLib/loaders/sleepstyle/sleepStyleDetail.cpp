#include "DormLib/loaders/sleepstyle/sleepStyleLoader.h"

#include "DormLib/import/importedFiles.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QList>
#include <QSet>
#include <QtEndian>

#include <array>

namespace {

const int kHeaderSize = 512;
const int kIndexSize = 2048;
const int kIndexEntrySize = 9;
const int kRecordSize = 21;
const int kBlockSize = 7;
const int kBlocksPerRecord = kRecordSize / kBlockSize;
const int kSteps = 6;
const qint64 kStepMs = 20000;

} // namespace

bool SleepStyleLoader::OpenDET(const QString &path)
{
    const QString log = QStringLiteral("SleepStyleLoader::OpenDET");
    QByteArray bytes;
    if (!readFile(log, path, bytes))
        return false;
    QString unusable;
    if (bytes.size() < kHeaderSize)
        unusable = QStringLiteral("it ends inside its %1-byte header").arg(kHeaderSize);
    else if (bytes.at(kHeaderSize - 1) != ';')
        unusable = QStringLiteral("its header lacks the ';' terminator");
    else if (bytes.size() < kHeaderSize + kIndexSize)
        unusable = QStringLiteral("it ends inside its index block");
    if (!unusable.isEmpty()) {
        noteUnread(log, path, QStringLiteral("could not be read"), unusable);
        return false;
    }
    const QByteArray index = bytes.mid(kHeaderSize, kIndexSize);
    DetailFile detail;
    detail.data = bytes.mid(kHeaderSize + kIndexSize);
    const qint64 dataSize = detail.data.size();

    // A session's entries and their records, as one part of the file; a part not read whole is
    // none (what is stored of it stays).
    QMap<SessionID, QByteArray> parts;
    QSet<SessionID> cut;
    QStringList damage;
    for (int at = 0, number = 1; at < kIndexSize; at += kIndexEntrySize, ++number) {
        // The last entry cut off by the block's end reads its missing fields as zero.
        QByteArray entryBytes = index.mid(at, kIndexEntrySize);
        entryBytes.append(QByteArray(kIndexEntrySize - entryBytes.size(), '\0'));
        const auto *e = reinterpret_cast<const uchar *>(entryBytes.constData());
        const quint32 packed = qFromLittleEndian<quint32>(e);
        if (isEndMarker(packed))
            break;
        DetailEntry entry;
        entry.id = convertTime(packed);
        entry.firstRecord = qFromLittleEndian<quint16>(e + 4);
        entry.recordCount = e[6];
        const qint64 from = qint64(entry.firstRecord) * kRecordSize;
        const qint64 to = from + qint64(entry.recordCount) * kRecordSize;
        const bool whole = to <= dataSize;
        if (!whole)
            damage << QStringLiteral("the records of entry %1 run past its end").arg(number);
        if (entry.id == 0 || !m_records.contains(entry.id)) {
            qDebug().noquote() << "SS DET session not found" << entry.id
                               << QDateTime::fromSecsSinceEpoch(entry.id).toString(QStringLiteral("MM/dd/yyyy hh:mm:ss"))
                               << "start" << entry.firstRecord << "records" << entry.recordCount << "unknown"
                               << qFromLittleEndian<quint16>(e + 7);
            continue;
        }
        detail.entries.append(entry);
        parts[entry.id] += entryBytes + detail.data.mid(from, to - from);
        if (!whole)
            cut.insert(entry.id);
    }
    const QFileInfo info(path);
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
        if (!cut.contains(it.key()))
            m_detailParts[it.key()].append(ImportedFiles::ofPart(info.fileName(), it.value()));
    }
    m_details.append(detail);
    noteReadWhole(log, path, damage, info, bytes);
    return true;
}

void SleepStyleLoader::addDetails()
{
    for (const DetailFile &detail : std::as_const(m_details)) {
        const auto *area = reinterpret_cast<const uchar *>(detail.data.constData());
        const qint64 blocksPresent = detail.data.size() / kBlockSize;
        for (const DetailEntry &entry : detail.entries) {
            Session *session = newSessions.value(entry.id);
            if (!session)
                continue;
            qint64 t = qint64(entry.id) * 1000;
            EventList *pressure = session->AddEventList(ch::Pressure, EventListType::Event, 0.1F, 0.0F, 0.0F, 0.0F);
            EventList *obstructive = session->AddEventList(ch::Obstructive, EventListType::Event);
            EventList *clearAirway = session->AddEventList(ch::ClearAirway, EventListType::Event);
            EventList *hypopnea = session->AddEventList(ch::Hypopnea, EventListType::Event);
            EventList *flowLimit = session->AddEventList(ch::FlowLimit, EventListType::Event);
            EventList *sensAwake = session->AddEventList(ch::SensAwake, EventListType::Event);

            // Records are 21 bytes from the area's start, so block b of the entry is area block
            // 3 * first + b; only blocks wholly inside the file are read.
            const qint64 firstBlock = qint64(entry.firstRecord) * kBlocksPerRecord;
            const qint64 lastBlock =
                std::min<qint64>(firstBlock + qint64(entry.recordCount) * kBlocksPerRecord, blocksPresent);
            for (qint64 b = firstBlock; b < lastBlock; ++b) {
                const uchar *block = area + b * kBlockSize;
                pressure->AddEvent(t + 120000, qint16(block[0]));
                const int awake = ((block[4] >> 6) << 4) | ((block[5] >> 6) << 2) | (block[6] >> 6);
                for (int k = 0; k < kSteps; ++k) {
                    const int bit = 1 << k;
                    const qint64 when = t + 60000;
                    if (block[2] & bit)
                        obstructive->AddEvent(when, 0);
                    if (block[3] & bit)
                        clearAirway->AddEvent(when, 0);
                    if (block[4] & bit)
                        hypopnea->AddEvent(when, 0);
                    if (block[5] & bit)
                        hypopnea->AddEvent(when, 0);
                    if (block[6] & bit)
                        flowLimit->AddEvent(when, 0);
                    if (awake & bit)
                        sensAwake->AddEvent(when, 0);
                    t += kStepMs;
                }
            }
            session->setSummaryOnly(false);
            session->UpdateSummaries();
        }
    }
    m_details.clear();
}
