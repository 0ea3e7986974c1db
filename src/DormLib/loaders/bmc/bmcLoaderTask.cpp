#include "DormLib/loaders/bmc/bmcLoaderTask.h"

#include "DormLib/loaders/bmc/bmcDataParser.h"
#include "DormLib/loaders/bmc/bmcLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDebug>

#include <new>
#include <stdexcept>

namespace {

const QDate kSyntheticEpoch(2010, 1, 1);

bool hasData(const BmcWaveSegment &segment)
{
    return !segment.blocks.isEmpty() || !segment.events.isEmpty() || !segment.pressures.isEmpty();
}

// Drops a channel whose lists all stayed empty.
void dropWhenEmpty(Session *session, ChannelID code)
{
    const auto lists = session->eventlist().value(code);
    if (lists.isEmpty())
        return;
    for (const EventList *list : lists) {
        if (list->count() > 0)
            return;
    }
    session->removeChannel(code);
}

// What a session of the segment is read from: the day's usage and the segment's records. They
// are noted again under the segment's place on the card, its day and its index in it, a name no
// other session has: changed, they are still found in any zone.
QList<FileFingerprint> segmentParts(const BmcDaySession &day, const BmcWaveSegment &segment, const QDate &date,
                                    int index)
{
    PartRecords read;
    read.wallClock(day.start) << day.usageMinutes;
    read.wallClock(segment.start).wallClock(segment.end);
    for (const BmcWaveBlock &b : segment.blocks) {
        read.wallClock(b.rawTime) << b.rawIpap << b.rawEpap << b.rawLeak << b.rawTidalVolume << b.rawMinuteVent
                                  << b.rawSpO2 << b.rawPulse << b.rawRespRate << b.rawIe;
        read.raw(b.rawMaskPressure, int(sizeof(b.rawMaskPressure)))
            .raw(b.rawFlowAbnormality, int(sizeof(b.rawFlowAbnormality)))
            .raw(b.rawFlow, int(sizeof(b.rawFlow)));
    }
    for (const BmcUsrEvent &e : segment.events) {
        read << e.kind;
        read.wallClock(e.start).wallClock(e.end) << e.durationSec;
    }
    for (const BmcTypedItem &i : segment.flowLimits)
        read.wallClock(i.time) << i.type << i.value;
    for (const BmcPressureItem &p : segment.pressures)
        read.wallClock(p.time) << p.epap << p.ipap;
    // Last, the recording named by its start and length on the device's clock: which recording a
    // session held under its id is, in any zone and whatever else the card holds.
    PartRecords recording;
    recording.wallClock(segment.start).wallClock(segment.end);
    return {read.part(QStringLiteral("card")),
            read.part(QStringLiteral("card#%1-%2").arg(date.toString(QStringLiteral("yyyyMMdd"))).arg(index)),
            recording.part(QStringLiteral("card@%1+%2")
                               .arg(segment.start.toString(QStringLiteral("yyyyMMddTHHmmss")))
                               .arg(segment.start.secsTo(segment.end)))};
}

} // namespace

BmcLoaderTask::BmcLoaderTask(BmcLoader *loader, Machine *machine, const BmcDataParser *parser,
                             const BmcSessionEntry &day, int dayCount, int dayIndex)
    : m_loader(loader), m_machine(machine), m_parser(parser), m_day(day), m_dayCount(dayCount), m_dayIndex(dayIndex)
{
}

quint32 BmcLoaderTask::segmentId(const BmcWaveSegment &segment, const QDate &date, int index,
                                 const DeviceClock &clock)
{
    const qint64 seconds =
        segment.start.isValid() ? bmc::SessionClock(clock, segment.start).ms(segment.start) / 1000 : 0;
    if (seconds >= 1 && seconds <= qint64(0xFFFFFFFFu))
        return quint32(seconds);
    return quint32(kSyntheticEpoch.daysTo(date) * 64 + index);
}

void BmcLoaderTask::run()
{
    const QDate date = m_day.session.start.date();
    try {
        const BmcDaySession day = m_parser->ReadDateSession(date);
        for (int i = 0; i < int(day.segments.size()); ++i) {
            emit m_loader->setProgressValue(m_dayIndex);
            emit m_loader->updateMessage(QStringLiteral("Import day %1 of %2\n%3")
                                             .arg(m_dayIndex + 1)
                                             .arg(m_dayCount)
                                             .arg(date.toString(QStringLiteral("yyyy/MM/dd"))));
            const BmcWaveSegment *segment = day.segments.at(i).get();
            if (!segment || !hasData(*segment))
                continue;
            const SessionID id = segmentId(*segment, date, i, m_loader->deviceClock());
            const QList<FileFingerprint> parts = segmentParts(day, *segment, date, i);
            const qint64 first = m_loader->sessionStart(*segment);
            // A one-block segment still lasts its block.
            const qint64 minimumEnd = first + m_loader->blockDurationMs();
            const qint64 last = qMax(m_loader->clockOf(*segment).ms(segment->end) - 1000, minimumEnd);
            // Held: read again only when its records changed, and in its place only under an id
            // no other session holds. Held under its id as another recording, or as this one
            // before it ran on: handed over as it is, the store puts it in that one's place when
            // it begins with what was stored, else skips it and says so.
            SessionID held = m_loader->heldSession(m_machine, id, parts);
            if (held == id && m_loader->holdsOtherRecording(m_machine, id, parts.last(), last - first))
                held = 0;
            if (held && (!m_loader->partChanged(held, parts.first()) || (held != id && m_machine->SessionExists(id))))
                continue;
            // A copy of the recording held under another id, shorter or longer (a card copied during
            // the night, read in another zone): its parts changed with its length, and only the
            // store can tell which copy stays.
            if (!held)
                held = m_loader->heldCopy(m_machine, id, parts.last(), *segment);
            auto *session = new Session(m_machine, id);
            m_loader->LoadSettings(day, session);
            m_loader->LoadEvents(*segment, session);
            m_loader->LoadWaveforms(*segment, session);
            session->set_first(first);
            session->set_last(last);
            session->slices().append(
                SessionSlice(first, qMax(m_loader->sessionEnd(*segment), minimumEnd), SessionSlice::MaskOn));
            session->setChanged(true);
            session->setEventsLoaded(true);
            session->setNoSettings(false);
            session->UpdateSummaries();
            dropWhenEmpty(session, ch::Ti);
            dropWhenEmpty(session, ch::Te);
            m_loader->noteParts(id, parts, held);
            if (held)
                m_loader->queueReplacingSession(session, held);
            else
                m_loader->queueNewSession(session);
        }
    } catch (const std::bad_alloc &) {
        qWarning().noquote() << "BmcLoaderTask::run: Bad memory allocation while loading a BMC session of"
                             << date.toString(Qt::ISODate);
        m_loader->noteOutOfMemory();
    } catch (const std::exception &error) {
        qWarning().noquote() << "BmcLoaderTask::run: day" << date.toString(Qt::ISODate) << "skipped:" << error.what();
    }
}
