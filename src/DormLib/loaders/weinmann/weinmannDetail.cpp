#include "DormLib/loaders/weinmann/weinmannLoader.h"

#include "DormLib/import/importedFiles.h"
#include "DormLib/loaders/weinmann/weinmannChannels.h"
#include "DormLib/loaders/weinmann/weinmannEvents.h"
#include "DormLib/loaders/weinmann/weinmannFlow.h"
#include "DormLib/loaders/weinmann/weinmannImportRun.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <cmath>

using namespace weinmann;

namespace {

const int kDayRecordSize = 214;

// Where the detail blocks lie in the file, each from its offset to the next one's.
struct DetailBlocks
{
    qint64 flow = 0, status = 0, pressure = 0, ventilation = 0, events = 0, end = 0;
};

// Whether offset + count (times size) lies within a block of blockSize bytes.
bool within(qint64 offset, qint64 count, qint64 blockSize, qint64 size = 1)
{
    return offset + count * size <= blockSize;
}

// The bytes of one session in the block from blockFrom to blockTo: count bytes from offset,
// zero where the block or the file ends first. A night is read when it is filled, so a card's
// blocks are never held whole.
QByteArray sessionBytes(QFile &file, qint64 blockFrom, qint64 blockTo, qint64 offset, qint64 count)
{
    const qint64 from = blockFrom + offset;
    QByteArray bytes = readBlock(file, from, std::min(from + count, blockTo));
    if (bytes.size() < count)
        bytes.append(QByteArray(count - bytes.size(), '\0'));
    return bytes;
}

// A detailed session's stretches of the detail blocks, as fillDetailedSession reads them.
struct DetailBytes
{
    QByteArray flow, status, pressure, ventilation, events;
};

DetailBytes readDetailBytes(const WeinmannSessionRecord &record, QFile &file, const DetailBlocks &blocks)
{
    DetailBytes read;
    read.flow = sessionBytes(file, blocks.flow, blocks.status, record.flowOffset, record.flowCount);
    read.pressure =
        sessionBytes(file, blocks.pressure, blocks.ventilation, record.pressureOffset, record.pressureCount);
    if (record.ventilationCount > 0)
        read.ventilation = sessionBytes(file, blocks.ventilation, blocks.events, record.ventilationOffset,
                                        record.ventilationCount);
    read.status = sessionBytes(file, blocks.status, blocks.pressure, record.statusOffset,
                               std::min(record.statusCount, record.pressureCount));
    read.events = sessionBytes(file, blocks.events, blocks.end, record.eventOffset, record.eventCount * kEventSize);
    return read;
}

// What a detailed session is read from: its day record but for the offsets (another night
// written before it moves them) and its stretches of the detail blocks.
FileFingerprint detailPart(const WeinmannSessionRecord &record, const DetailBytes &read)
{
    PartRecords part;
    part.raw(record.recordBytes.constData(), int(record.recordBytes.size()));
    for (const QByteArray *block : {&read.flow, &read.status, &read.pressure, &read.ventilation, &read.events})
        part << *block;
    return part.part(kDataFile);
}

// Bit of each status byte, as 0 or 1.
QByteArray statusBit(const QByteArray &status, int bit)
{
    QByteArray flags(status.size(), '\0');
    for (int i = 0; i < status.size(); ++i)
        flags[i] = char((uchar(status[i]) >> bit) & 1);
    return flags;
}

// Signals, status runs and events of one detailed session from its stretches of the blocks.
void fillDetailedSession(const WeinmannSessionRecord &record, const DetailBytes &read)
{
    Session *session = record.session;
    const qint64 first = session->realFirst();
    qDebug().noquote() << "new Session "
                       << QDateTime::fromMSecsSinceEpoch(first).toString(QStringLiteral("dd.MM. HH:mm:ss")) + " - "
                              + QDateTime::fromMSecsSinceEpoch(session->realLast()).toString(QStringLiteral("dd.MM. HH:mm:ss"));

    const int flowCount = int(record.flowCount);
    const int pressureCount = int(record.pressureCount);
    const quint8 *pressure = bytes(read.pressure);
    const WeinmannFlow flow =
        correctFlow(bytes(read.flow), flowCount, std::max(pressureCount, 2 * flowCount / 5 + 1));
    const QVector<qint16> leak = estimateLeak(flow.baseline, pressure, pressureCount);

    session->AddEventList(ch::FlowRate, EventListType::Waveform, 0.1F, 0.0F, 0.0F, 0.0F, 200.0F)
        ->AddWaveform(first, flow.flow.constData(), flowCount, flowCount * 200LL);
    session->AddEventList(ch::Pressure, EventListType::Waveform, 0.1F, 0.0F, 0.0F, 0.0F, 500.0F)
        ->AddWaveform(first, pressure, pressureCount, pressureCount * 500LL);
    if (record.ventilationCount > 0) {
        session->AddEventList(WM_rRMV, EventListType::Waveform, 1.0F, 0.0F, 0.0F, 0.0F, 2000.0F)
            ->AddWaveform(first, bytes(read.ventilation), int(record.ventilationCount),
                          record.ventilationCount * 2000);
    }
    session->AddEventList(ch::Leak, EventListType::Waveform, 0.1F, 0.0F, 0.0F, 0.0F, 500.0F)
        ->AddWaveform(first, leak.constData(), pressureCount, pressureCount * 500LL);

    QHash<ChannelID, EventList *> cache;
    const int statusCount = int(std::min(record.statusCount, record.pressureCount));
    const QByteArray &status = read.status;
    for (WeinmannEvent event : statusRunEvents(bytes(statusBit(status, 6)), 0, statusCount, first)) {
        event.channel = ch::LeakSpan;
        addWeinmannEvent(session, cache, event);
    }
    for (WeinmannEvent event : statusRunEvents(bytes(statusBit(status, 7)), 0, statusCount, first)) {
        event.channel = ch::VSnore;
        addWeinmannEvent(session, cache, event);
    }
    QList<WeinmannEvent> artefacts = statusRunEvents(bytes(statusBit(status, 2)), 0, statusCount, first);
    for (WeinmannEvent &artefact : artefacts)
        artefact.channel = WM_Artefact;

    QList<WeinmannEvent> events;
    const uchar *e = bytes(read.events);
    for (qint64 j = 0; j < record.eventCount; ++j, e += kEventSize) {
        const QTime eventTime(e[1], e[2], e[3]);
        if (!eventTime.isValid())
            continue;
        const QTime time = eventTime.addSecs(-1);
        const QDate date = time < record.start.time() ? record.start.date().addDays(1) : record.start.date();
        // As far after the session's start as the device counted.
        const qint64 tm = first + deviceClockMs(date, time) - record.start.toMSecsSinceEpoch();
        const qint16 duration = qint16(std::ceil(s16(e + 4) / 10.0));
        const qint64 begin = tm - 1000LL * duration;
        if (begin < first || begin > first + pressureCount * 500LL)
            continue;
        if (e[0] == 100) {
            // Artefacts go in time order, the status runs merged with the device's own.
            while (!artefacts.isEmpty() && artefacts.first().time < tm)
                addWeinmannEvent(session, cache, artefacts.takeFirst());
            addWeinmannEvent(session, cache, {tm, duration, WM_Artefact});
            continue;
        }
        const ChannelID channel = weinmannEventChannel(e[0]);
        if (channel != 0)
            events.append({tm, duration, channel});
    }
    for (const WeinmannEvent &event : filterOverlappingEvents(events))
        addWeinmannEvent(session, cache, event);
    for (const WeinmannEvent &artefact : std::as_const(artefacts))
        addWeinmannEvent(session, cache, artefact);

    session->UpdateSummaries();
}

// A day record's session on the device's clock: its record's time, the start delay and the
// seconds it lasts; no valid start (-1) or too few samples (seconds below 1) when damaged.
struct DaySpan
{
    qint64 deviceStart = -1;
    int delay = 0;
    qint64 seconds = 0;
};

DaySpan daySpan(const uchar *p)
{
    DaySpan span;
    span.deviceStart = startAt(recordDate(p), p[5], p[6], p[7]);
    span.delay = int(std::ceil(u32(p + 140) / 5.0));
    span.seconds = std::min(qint64(u32(p + 76)) / 2, qint64(u32(p + 68)) / 5) - 1;
    return span;
}

} // namespace

void WeinmannLoader::addRecordings(WeinmannImportRun &run)
{
    const int weeks = int(run.weekRecords.size() / kWeekRecordSize);
    WeekCursor at;
    for (int w = 0; w < weeks; ++w) {
        const uchar *record = bytes(run.weekRecords) + qint64(w) * kWeekRecordSize;
        if (!at.fits(run, record))
            break;
        for (const WeekEntry &week : weekEntries(record, bytes(run.tables) + at.tablePos)) {
            if (week.deviceStart >= 0)
                m_clock.addRecording(week.deviceStart, week.deviceStart + week.seconds * 1000LL);
        }
        at.pass(record);
    }
    if (!run.detail)
        return;
    const qint64 offset = m_index.value(QStringLiteral("DayComplianceOffset"));
    const int count = m_index.value(QStringLiteral("DayComplianceCount"));
    const QByteArray records = readBlock(run.file, offset, offset + qint64(count) * kDayRecordSize);
    for (int r = 0; r < count; ++r) {
        const DaySpan span = daySpan(bytes(records) + qint64(r) * kDayRecordSize);
        if (span.deviceStart >= 0 && span.seconds > 0) {
            const qint64 first = span.deviceStart + span.delay * 1000LL;
            m_clock.addRecording(first, first + span.seconds * 1000);
        }
    }
}

void WeinmannLoader::readDayRecords(WeinmannImportRun &run)
{
    if (!run.detail)
        return;
    auto offset = [this](const char *key) { return qint64(m_index.value(QString::fromLatin1(key))); };
    const qint64 flowSize = offset("TID_Status_Offset") - offset("TID_Flow_Offset");
    const qint64 statusSize = offset("TID_P_Offset") - offset("TID_Status_Offset");
    const qint64 pressureSize = offset("TID_AMV_Offset") - offset("TID_P_Offset");
    const qint64 ventilationSize = offset("TID_Events_Offset") - offset("TID_AMV_Offset");
    const qint64 eventSize = run.fileSize - offset("TID_Events_Offset");

    DetailBlocks blocks;
    blocks.flow = offset("TID_Flow_Offset");
    blocks.status = offset("TID_Status_Offset");
    blocks.pressure = offset("TID_P_Offset");
    blocks.ventilation = offset("TID_AMV_Offset");
    blocks.events = offset("TID_Events_Offset");
    blocks.end = run.fileSize;

    const int count = m_index.value(QStringLiteral("DayComplianceCount"));
    const QByteArray records = readBlock(run.file, offset("DayComplianceOffset"),
                                         offset("DayComplianceOffset") + qint64(count) * kDayRecordSize);
    for (int r = 0; r < count; ++r) {
        const uchar *p = bytes(records) + qint64(r) * kDayRecordSize;
        const DaySpan span = daySpan(p);
        const qint64 deviceStart = span.deviceStart;
        const bool valid = deviceStart >= 0;
        const qint64 start = valid ? m_clock.ms(deviceStart) / 1000 : 0;
        const int delay = span.delay;
        if (valid && run.ignoreOlder && start < run.cutoff)
            continue;
        // Asked of the stored channel list: the event lists of a stored session are not in memory.
        Session *existing = valid ? run.held(SessionID(start), deviceStart) : nullptr;
        const bool detailed = existing && existing->channelList().contains(ch::FlowRate);

        WeinmannSessionRecord record;
        record.flowOffset = u32(p + 8);
        record.statusOffset = u32(p + 12);
        record.pressureOffset = u32(p + 16);
        record.ventilationOffset = u32(p + 20);
        record.eventOffset = u32(p + 24);
        const qint64 flowCount = u32(p + 68);
        record.statusCount = u32(p + 72);
        const qint64 pressureCount = u32(p + 76);
        const qint64 ventilationCount = u32(p + 80);
        record.eventCount = u32(p + 84);
        const qint64 d0 = span.seconds + 1;
        if (!valid || !within(record.flowOffset, flowCount, flowSize)
            || !within(record.statusOffset, record.statusCount, statusSize)
            || !within(record.pressureOffset, pressureCount, pressureSize)
            || !within(record.ventilationOffset, ventilationCount, ventilationSize)
            || !within(record.eventOffset, record.eventCount, eventSize, kEventSize) || d0 < 2) {
            run.noteDamage(context(), QStringLiteral("WeinmannLoader::readDayRecords"),
                           QStringLiteral("could not be read whole"),
                           QStringLiteral("skipping a damaged session record (day record %1)").arg(r));
            continue;
        }
        const qint64 pressureUse = std::min(pressureCount, 2 * d0 - 2);
        const qint64 d = d0 - 1;
        const qint64 flowUse = std::min(flowCount, 5 * d);
        record.ventilationCount = std::min(ventilationCount, d / 2 + 1);
        record.deviceStart = deviceStart;
        record.start = QDateTime::fromMSecsSinceEpoch(deviceStart, QTimeZone::utc()).addSecs(delay);
        record.flowCount = flowUse + 1;
        record.pressureCount = pressureUse + 1;
        record.recordBytes = QByteArray(reinterpret_cast<const char *>(p), 8)
            + QByteArray(reinterpret_cast<const char *>(p) + 28, kDayRecordSize - 28);
        // A detailed session is read again only when its part changed.
        if (detailed
            && !run.partChanged(existing->session(), detailPart(record, readDetailBytes(record, run.file, blocks))))
            continue;

        // A week session of this import gives way to the detailed one: the week record holds the
        // minutes of the night the day record details. A held one goes to the store, against it
        // under whatever id it is held: a detailed one whose part changed is that recording read
        // on (a card read while the device still recorded it), an older copy of it or another one;
        // a week one of the same start on the device is a summary of the night, which the detailed
        // one takes the place of when it reaches its end. The store skips and says another.
        dropQueuedSession(run, SessionID(start));
        if (existing) {
            run.toStore.insert(SessionID(start), existing->session());
            if (!detailed && run.sameStart(existing, deviceStart, m_clock.ms(deviceStart)))
                run.summaries.insert(SessionID(start));
        }

        auto *session = new Session(run.machine, SessionID(start));
        session->setChanged(true);
        session->setEventsLoaded(true);
        session->set_first((start + delay) * 1000);
        session->set_last((start + delay + d) * 1000);

        QHash<ChannelID, QVariant> &settings = session->settings();
        const int mode = p[193];
        if (mode == 7) {
            settings[ch::PAPMode] = 1;
        } else {
            if (mode != 4)
                qDebug() << "WMLoader unknown Device-Mode - please report this to the Quilm developers";
            settings[ch::PAPMode] = 2;
            settings[ch::PressureMin] = u16(p + 188) / 1000.0;
            settings[ch::PressureMax] = u16(p + 190) / 1000.0;
            settings[WM_PressureRise] = p[192] / 10.0;
        }
        decodeSettings(session);

        record.session = session;
        m_sessionRecords.append(record);
    }
    emit setProgressValue(55);
    processPendingEvents();
    emit setProgressValue(60);
    processPendingEvents();

    const int n = int(m_sessionRecords.size());
    for (int i = 0; i < n; ++i) {
        if (abortRequested())
            break; // the finish deletes what is left
        WeinmannSessionRecord &record = m_sessionRecords[i];
        // Hashed as it is read: a night's stretches are read once.
        const DetailBytes read = readDetailBytes(record, run.file, blocks);
        fillDetailedSession(record, read);
        run.parts.insert(record.session->session(), {detailPart(record, read), startPart(record.deviceStart)});
        handOver(run, std::exchange(record.session, nullptr));
        emit setProgressValue(60 + (i * 30) / n);
        processPendingEvents();
    }
    emit setProgressValue(90);
}
