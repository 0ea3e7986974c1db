#include "DormLib/loaders/sleepstyle/sleepStyleLoader.h"

#include "DormLib/model/session.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QList>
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

struct DetailEntry
{
    SessionID id = 0;
    int firstRecord = 0;
    int recordCount = 0;
};

} // namespace

bool SleepStyleLoader::OpenDET(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "SleepStyleLoader::OpenDET: couldn't open" << path;
        return false;
    }
    const QByteArray header = file.read(kHeaderSize);
    if (header.size() < kHeaderSize) {
        qWarning().noquote() << "SleepStyleLoader::OpenDET: short file" << path;
        return false;
    }
    if (header.at(kHeaderSize - 1) != ';') {
        qWarning().noquote() << "SleepStyleLoader::OpenDET: header missing ';' terminator" << path;
        return false;
    }
    const QByteArray index = file.read(kIndexSize);
    if (index.size() < kIndexSize) {
        qWarning().noquote() << "SleepStyleLoader::OpenDET: short index block" << path;
        return false;
    }

    QList<DetailEntry> entries;
    for (int at = 0; at < kIndexSize; at += kIndexEntrySize) {
        // The last entry cut off by the block's end reads its missing fields as zero.
        QByteArray bytes = index.mid(at, kIndexEntrySize);
        bytes.append(QByteArray(kIndexEntrySize - bytes.size(), '\0'));
        const auto *e = reinterpret_cast<const uchar *>(bytes.constData());
        const quint32 packed = qFromLittleEndian<quint32>(e);
        if (isEndMarker(packed))
            break;
        DetailEntry entry;
        entry.id = convertTime(packed);
        entry.firstRecord = qFromLittleEndian<quint16>(e + 4);
        entry.recordCount = e[6];
        if (entry.id != 0 && newSessions.contains(entry.id)) {
            entries.append(entry);
        } else {
            qDebug().noquote() << "SS DET session not found" << entry.id
                               << QDateTime::fromSecsSinceEpoch(entry.id).toString(QStringLiteral("MM/dd/yyyy hh:mm:ss"))
                               << "start" << entry.firstRecord << "records" << entry.recordCount << "unknown"
                               << qFromLittleEndian<quint16>(e + 7);
        }
    }
    const QByteArray data = file.readAll();
    file.close();
    const auto *area = reinterpret_cast<const uchar *>(data.constData());
    const qint64 blocksPresent = data.size() / kBlockSize;

    for (const DetailEntry &entry : std::as_const(entries)) {
        Session *session = newSessions.value(entry.id);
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
        const qint64 lastBlock = std::min<qint64>(firstBlock + qint64(entry.recordCount) * kBlocksPerRecord, blocksPresent);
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
    return true;
}
