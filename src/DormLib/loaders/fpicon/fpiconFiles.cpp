#include "DormLib/loaders/fpicon/fpiconLoader.h"

#include "DormLib/common/logger.h"
#include "DormLib/import/importedFiles.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QTimeZone>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>

namespace {

const int kSummaryRecordSize = 29;
const int kIndexSize = 2048;
const int kIndexEntrySize = 7;
const int kBlockSize = 15;
const int kFlowRecordSize = 103;
const int kFlowSamples = 50;

inline const uchar *bytes(const QByteArray &data)
{
    return reinterpret_cast<const uchar *>(data.constData());
}

// Summary and detail lists end at a start word with every bit of 0xFAFE set.
inline bool isEndMarker(quint32 word)
{
    return (word & 0xFAFE) == 0xFAFE;
}

// The name of a backup copy: the kind's prefix and the converted start; a start that is no
// valid time gives the packed word.
QString startName(const char *prefix, qint64 start, quint32 packed)
{
    return QString::fromLatin1(prefix) + QString::number(start >= 0 ? quint64(start) : quint64(packed))
        + QStringLiteral(".FPH");
}

} // namespace

QString FPIconLoader::sourceNameOf(FileKind kind, const QByteArray &data, const QString &fileName)
{
    if (data.size() < 4)
        return fileName;
    const quint32 word = qFromLittleEndian<quint32>(bytes(data));
    switch (kind) {
    case FileKind::Summary: return startName("SUM", convertTime(word), word);
    case FileKind::Detail: return startName("DET", convertTime(word), word);
    case FileKind::Flow: return startName("FLW", flowStart(data), word);
    }
    return fileName;
}

bool FPIconLoader::OpenSUM(Machine *machine, const QString &path)
{
    QStringList words;
    QByteArray data;
    FileFingerprint file;
    if (!readFile(path, FileKind::Summary, words, data, &file))
        return false;
    MachineInfo info = machine->getInfo();
    const QString model = words.at(4) + QLatin1Char(' ') + words.at(5);
    if (info.model != model) {
        info.model = model;
        machine->setInfo(info);
    }

    QList<qint64> withoutStart;
    for (qint64 pos = 0; pos < data.size(); pos += kSummaryRecordSize) {
        const QByteArray record = data.mid(pos, kSummaryRecordSize);
        const int number = int(pos / kSummaryRecordSize) + 1;
        if (record.size() >= 4 && isEndMarker(qFromLittleEndian<quint32>(bytes(record))))
            break;
        // A record cut short by the end of the file is damage: it and what follows are lost.
        if (record.size() < kSummaryRecordSize) {
            noteDamage(QStringLiteral("FPIconLoader::OpenSUM"), path, QStringLiteral("could not be read whole"),
                       QStringLiteral("it ends inside record %1").arg(number));
            break;
        }
        const uchar *r = bytes(record);
        const quint32 word = qFromLittleEndian<quint32>(r);
        const qint64 id = convertTime(word);
        if (id < 0) {
            withoutStart << number;
            continue;
        }

        const int duration = r[5];
        auto *s = new Session(machine, SessionID(id));
        s->set_first(id * 1000);
        s->set_last(qint64(quint32(id + 360 * duration)) * 1000);
        s->setChanged(true);
        s->setEventsLoaded(true);

        // A session of no length gets rates of 0.
        const double hours = 360 * duration / 3600.0;
        const ChannelID counted[] = {ch::Obstructive, ch::Hypopnea, ch::FlowLimit};
        for (int k = 0; k < 3; ++k) {
            const int n = r[18 + k];
            s->setCount(counted[k], float(n));
            s->setCph(counted[k], hours > 0 ? float(n / hours) : 0.0F);
        }
        QHash<ChannelID, QVariant> &settings = s->settings();
        if (r[15] == r[16]) {
            settings[ch::PAPMode] = 1;
            settings[ch::Pressure] = r[15] / 10.0;
        } else {
            settings[ch::PAPMode] = 2;
            settings[ch::PressureMin] = r[24] / 10.0;
            settings[ch::PressureMax] = r[25] / 10.0;
        }
        // No channel carries the humidifier setting: it is not kept.
        if (ch::HumidSet != 0)
            settings[ch::HumidSet] = int(r[28]);

        if (Session *earlier = m_newSessions.take(SessionID(id))) {
            qWarning() << "FPIconLoader::OpenSUM: session" << id << "read twice, the later one is kept";
            delete earlier;
        }
        // Sessions the machine holds are built too: whether they are read again is known once
        // their detail and flow files are.
        m_newSessions.insert(SessionID(id), s);
        m_summaryParts.insert(SessionID(id), ImportedFiles::ofPart(file.fileName, record));
    }
    if (!withoutStart.isEmpty()) {
        QStringList numbers;
        for (const qint64 n : std::as_const(withoutStart))
            numbers << QString::number(n);
        noteDamage(QStringLiteral("FPIconLoader::OpenSUM"), path, QStringLiteral("could not be read whole"),
                   (numbers.size() == 1 ? QStringLiteral("record %1 has no valid start and is skipped")
                                        : QStringLiteral("records %1 have no valid start and are skipped"))
                       .arg(numbers.join(QStringLiteral(", "))));
    }
    backup(machine, path, words.at(3),
           QStringLiteral("SUM%1.FPH").arg(QDate::currentDate().year(), 4, 10, QLatin1Char('0')));
    return true;
}

bool FPIconLoader::OpenDET(Machine *machine, const QString &path)
{
    DetailFile detail;
    if (!readDetail(path, detail))
        return false;
    applyDetail(machine, detail);
    return true;
}

bool FPIconLoader::readDetail(const QString &path, DetailFile &detail)
{
    QStringList words;
    QByteArray data;
    FileFingerprint file;
    if (!readFile(path, FileKind::Detail, words, data, &file))
        return false;
    if (data.size() < kIndexSize) {
        noteDamage(QStringLiteral("FPIconLoader::OpenDET"), path, QStringLiteral("is not read"),
                   QStringLiteral("it ends inside its %1-byte index").arg(kIndexSize));
        return false;
    }
    detail.path = path;
    detail.folderWord = words.at(3);
    // The four bytes after the last whole entry read as one more entry of no blocks.
    QByteArray index = data.left(kIndexSize);
    index.append(QByteArray(kIndexEntrySize - 4, '\0'));
    detail.area = data.mid(kIndexSize);
    data.clear();
    detail.firstWord = qFromLittleEndian<quint32>(bytes(index));

    const qint64 blocksPresent = detail.area.size() / kBlockSize;
    QList<qint64> cut;
    for (int pos = 0; pos + 4 <= kIndexSize; pos += kIndexEntrySize) {
        const uchar *e = bytes(index) + pos;
        const quint32 word = qFromLittleEndian<quint32>(e);
        if (isEndMarker(word))
            break;
        const qint64 id = convertTime(word);
        if (id < 0 || !m_newSessions.contains(SessionID(id)))
            continue;
        const DetailFile::Entry entry{id, qFromLittleEndian<quint16>(e + 4), e[6]};
        detail.entries.append(entry);
        if (entry.firstBlock + qint64(entry.blocks) > blocksPresent) {
            cut << id;
            m_detailCut.insert(SessionID(id));
        }
        // The session's source: its entries and the blocks they point to, as far as they are there.
        QByteArray &read = m_detailBytes[SessionID(id)];
        read.append(reinterpret_cast<const char *>(e), kIndexEntrySize);
        const qint64 from = std::min<qint64>(entry.firstBlock, blocksPresent);
        const qint64 to = std::min<qint64>(entry.firstBlock + qint64(entry.blocks), blocksPresent);
        read.append(detail.area.mid(from * kBlockSize, (to - from) * kBlockSize));
        if (!m_detailSource.contains(SessionID(id)))
            m_detailSource.insert(SessionID(id), file.fileName);
    }
    if (!cut.isEmpty()) {
        QStringList ids;
        for (const qint64 id : std::as_const(cut))
            ids << QString::number(id);
        noteDamage(QStringLiteral("FPIconLoader::OpenDET"), path, QStringLiteral("could not be read whole"),
                   QStringLiteral("the blocks of session %1 reach past the end of it; what is there is read")
                       .arg(ids.join(QStringLiteral(", "))));
    }
    return true;
}

void FPIconLoader::applyDetail(Machine *machine, const DetailFile &detail)
{
    const qint64 blocksPresent = detail.area.size() / kBlockSize;
    for (const DetailFile::Entry &entry : detail.entries) {
        Session *s = m_newSessions.value(SessionID(entry.id));
        if (!s)
            continue;
        const qint64 t = entry.id * 1000;
        EventList *leak = s->AddEventList(ch::LeakTotal, EventListType::Event, 1.0F);
        EventList *pressure = s->AddEventList(ch::Pressure, EventListType::Event, 0.1F);
        EventList *obstructive = s->AddEventList(ch::Obstructive, EventListType::Event, 1.0F);
        EventList *hypopnea = s->AddEventList(ch::Hypopnea, EventListType::Event, 1.0F);
        EventList *flowLimit = s->AddEventList(ch::FlowLimit, EventListType::Event, 1.0F);
        EventList *sensAwake = s->AddEventList(ch::SensAwake, EventListType::Event, 1.0F);

        const qint64 lastBlock = std::min<qint64>(entry.firstBlock + qint64(entry.blocks), blocksPresent);
        for (qint64 b = entry.firstBlock; b < lastBlock; ++b) {
            const uchar *block = bytes(detail.area) + b * kBlockSize;
            const qint64 blockStart = t + (b - entry.firstBlock) * 360000;
            for (int r = 0; r < 3; ++r) {
                const uchar *rec = block + r * 5;
                const qint64 start = blockStart + r * 120000;
                pressure->AddEvent(start + 120000, rec[0]);
                leak->AddEvent(start + 120000, rec[1]);
                for (int k = 0; k < 6; ++k) {
                    const qint64 slot = start + k * 20000;
                    if (rec[2] & (1 << k))
                        obstructive->AddEvent(slot, 1);
                    if (rec[3] & (1 << k))
                        hypopnea->AddEvent(slot, 1);
                    if (rec[4] & (1 << k))
                        flowLimit->AddEvent(slot, 1);
                    if ((k == 0 && (rec[4] & 0x40)) || (k == 3 && (rec[4] & 0x80)))
                        sensAwake->AddEvent(slot, 1);
                }
            }
        }
    }
    backup(machine, detail.path, detail.folderWord,
           startName("DET", convertTime(detail.firstWord), detail.firstWord));
}

qint64 FPIconLoader::flowStart(const QByteArray &data)
{
    if (data.size() < 4)
        return -1;
    const quint32 word = qFromLittleEndian<quint32>(bytes(data));
    if (word == 0xFFFFFFFF)
        return -1;
    const qint64 start = convertFLWTime(word);
    // On the scale of the packed times, whatever the zone: read in local time, the time an invalid
    // start stands for passed as a start east of UTC.
    return start < QDateTime(QDate(2010, 1, 1), QTime(0, 1), QTimeZone::utc()).toSecsSinceEpoch() ? -1 : start;
}

bool FPIconLoader::OpenFLW(Machine *machine, const QString &path)
{
    return readFlow(machine, path, flowOwner(path));
}

bool FPIconLoader::readFlow(Machine *machine, const QString &path, const std::optional<SessionID> &owner)
{
    QStringList words;
    QByteArray data;
    FileFingerprint file;
    if (!readFile(path, FileKind::Flow, words, data, &file))
        return false;
    MachineInfo info = machine->getInfo();
    if (info.model.isEmpty()) {
        info.model = words.at(4) + QLatin1Char(' ') + words.at(5);
        machine->setInfo(info);
    }
    const auto damaged = [&](const QString &reason) {
        noteDamage(QStringLiteral("FPIconLoader::OpenFLW"), path, QStringLiteral("is not read"), reason);
        return false;
    };
    if (data.size() < 4)
        return damaged(QStringLiteral("it ends inside its start"));
    const quint32 word = qFromLittleEndian<quint32>(bytes(data));
    // A stretch the device began and never filled.
    if (word == 0xFFFFFFFF) {
        qDebug().noquote() << "FPIconLoader::OpenFLW:" << terminalSafe(path) << "holds no data";
        return false;
    }
    const qint64 start = flowStart(data);
    if (start < 0)
        return damaged(QStringLiteral("its start is no time after 2010"));
    const QByteArray area = data.mid(4);
    data.clear();
    const uchar *a = bytes(area);
    const qint64 size = area.size();
    if (size >= 2 && qFromLittleEndian<quint16>(a) == 0x7FFF) {
        qDebug().noquote() << "FPIconLoader::OpenFLW:" << terminalSafe(path) << "holds no data";
        return false;
    }
    if (size < kFlowRecordSize + 2 || a[kFlowRecordSize] != 0xFF || a[kFlowRecordSize + 1] != 0xFF)
        return damaged(QStringLiteral("its first record is not followed by a separator"));
    const qint64 t = start * 1000;

    Session *s = owner ? m_newSessions.value(*owner) : nullptr;
    bool created = false;
    if (!s || s->session() != SessionID(start)) {
        if (s) {
            if (s->first() == 0 || s->first() > t)
                s->set_first(t);
        } else {
            // A stretch of its own that a stored session holds is read again only when its file
            // changed; one near a session stored by an earlier import came with it.
            const bool again = m_replacing.contains(SessionID(start));
            for (const SessionID held : std::as_const(m_heldIds)) {
                if (!again && std::llabs(qint64(held) - start) < 3600)
                    return false;
            }
            s = new Session(machine, SessionID(start));
            s->set_first(t);
            s->setChanged(true);
            s->setEventsLoaded(true);
            created = true;
        }
        s->setChannelFirst(ch::FlowRate, t);
        s->setChannelFirst(ch::MaskPressure, t);
    }

    EventList *flow = s->AddEventList(ch::FlowRate, EventListType::Waveform, 1.0F, 0.0F, 0.0F, 0.0F, 20.0);
    EventList *mask = s->AddEventList(ch::MaskPressure, EventListType::Event, 0.01F);
    qint64 c = t;
    qint64 pos = 0;
    quint16 last = 0xFFFF;
    bool marker = false;
    qint16 samples[kFlowSamples];
    while (true) {
        while (pos + 2 <= size && qFromLittleEndian<quint16>(a + pos) == 0xFFFF)
            pos += 2;
        if (pos + 2 > size)
            break;
        last = qFromLittleEndian<quint16>(a + pos);
        if (last == 0x7FFF) {
            marker = true;
            break;
        }
        // A record cut short by the end of the file is not read; what came before it is kept.
        if (pos + kFlowRecordSize > size) {
            noteDamage(QStringLiteral("FPIconLoader::OpenFLW"), path, QStringLiteral("could not be read whole"),
                       QStringLiteral("it ends inside record %1").arg((c - t) / 1000 + 1));
            // Kept as a source that matches no file: the session is read again, and the damage
            // named, at every import until the file is whole.
            file.modified = 0;
            file.hash = QStringLiteral("");
            break;
        }
        const uchar *record = a + pos;
        const qint8 offset = qint8(record[102]);
        for (int i = 0; i < kFlowSamples; ++i) {
            const double value = qFromLittleEndian<qint16>(record + 2 * i) / 100.0 - offset;
            samples[i] = qint16(float(value));
        }
        flow->AddWaveform(c, samples, kFlowSamples, 1000);
        mask->AddEvent(c, qFromLittleEndian<qint16>(record + 100));
        c += 1000;
        pos += kFlowRecordSize;
    }
    if (!marker) {
        qDebug().noquote() << words.at(2) << "waveform does not end with the corrent marker"
                           << QString::number(last, 16);
    }
    s->setChannelLast(ch::FlowRate, c);
    s->setChannelLast(ch::MaskPressure, c);
    QList<FileFingerprint> &flows = m_flowSources[s->session()];
    flows.erase(std::remove_if(flows.begin(), flows.end(),
                               [&](const FileFingerprint &f) { return f.fileName == file.fileName; }),
                flows.end());
    if (created)
        flows.clear();
    flows << file;
    if (created) {
        s->set_last(c);
        s->UpdateSummaries();
        handOver(s);
    }
    backup(machine, path, words.at(3), startName("FLW", start, word));
    return true;
}
