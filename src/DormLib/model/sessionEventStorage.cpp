// A Session's event lists in event_lists/event_data, and its flagged events as respiratory_events
// rows for the reports. The blob images may be built ahead on any thread; the SQL runs on the
// connection's thread.

#include "DormLib/model/session.h"

#include "DormLib/database/eventDataRepository.h"
#include "DormLib/database/eventListRepository.h"
#include "DormLib/database/respiratoryEventsRepository.h"
#include "DormLib/model/calcCommon.h"
#include "DormLib/model/machine.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDebug>

#include <memory>

// The images built by Session::prepareEventsForStore, by list. An entry is used only while its
// list still has the count and times it was built from.
struct PreparedSessionEvents
{
    struct Entry
    {
        quint32 count = 0;
        qint64 first = 0;
        qint64 last = 0;
        PreparedEventData images;
    };
    QHash<const EventList *, Entry> lists;
};

namespace {

// Only corrupted source data makes lists this large; a list of exactly this size is stored.
constexpr qint64 kMaxEventListBytes = EventDataRepository::kMaxImageBytes;

qint64 estimatedSize(const EventList &list, ChannelID code, qint32 index)
{
    return EventListRepository::recordForList(list, 0, 0, code, index).data_size;
}

// The images prepared for the list, unless it changed since.
const PreparedSessionEvents::Entry *preparedEntry(const PreparedSessionEvents &prepared, const EventList &list)
{
    const auto entry = prepared.lists.constFind(&list);
    if (entry == prepared.lists.cend() || entry->count != list.count() || entry->first != list.first()
        || entry->last != list.last())
        return nullptr;
    return &*entry;
}

// The channels whose events count as respiratory events in the reports.
bool isRespiratoryChannel(ChannelID code)
{
    return code == ch::Obstructive || code == ch::Apnea || code == ch::Hypopnea || code == ch::ObstructiveHypopnea
        || code == ch::CentralHypopnea || code == ch::RERA || code == ch::ClearAirway || code == ch::AllApnea;
}

} // namespace

bool Session::StoreEvents()
{
    if (!s_machine || s_machine->m_databaseId < 1 || s_databaseId < 1) {
        qWarning() << "Session::StoreEvents() - Machine or session not in database yet, skipping";
        return false;
    }
    if (!StoreEventsToDatabase()) {
        qWarning() << "Session::StoreEvents() - Database storage failed";
        return false;
    }
    return true;
}

void Session::prepareEventsForStore(bool allowCompression)
{
    auto prepared = std::make_shared<PreparedSessionEvents>();
    for (auto it = s_eventlist.cbegin(); it != s_eventlist.cend(); ++it) {
        const QList<EventList *> &lists = it.value();
        for (qsizetype i = 0; i < lists.size(); ++i) {
            const EventList *list = lists.at(i);
            if (!list || list->count() == 0 || estimatedSize(*list, it.key(), qint32(i)) > kMaxEventListBytes)
                continue;
            prepared->lists.insert(list, {list->count(), list->first(), list->last(),
                                          EventDataRepository::prepareEventListData(*list, allowCompression)});
        }
    }
    s_preparedEvents = std::move(prepared);
}

bool Session::StoreEventsToDatabase()
{
    // Images prepared earlier serve this store only.
    const std::shared_ptr<PreparedSessionEvents> prepared = std::move(s_preparedEvents);
    s_preparedEvents.reset();

    if (s_databaseId <= 0) {
        qWarning() << "Session::StoreEventsToDatabase() - session not in database";
        return false;
    }
    if (s_eventlist.isEmpty()) {
        qDebug() << "Session::StoreEventsToDatabase() - no events to store";
        return true;
    }
    const qint64 profileId = s_machine ? s_machine->profileDatabaseId() : 0;
    if (profileId <= 0) {
        qWarning() << "Session::StoreEventsToDatabase() - machine has no profile_id";
        return false;
    }

    EventListRepository lists;
    EventDataRepository data;
    // Left-over lists would be read back beside the new ones, so a failed clear fails the store.
    const bool cleared = lists.deleteBySession(s_databaseId);
    if (!cleared)
        qWarning() << "Session::StoreEventsToDatabase() - Failed to clear existing event_lists for session" << s_session
                   << "— subsequent INSERTs may fail on UNIQUE constraint";

    const bool allowCompression = EventDataRepository::compressionAllowed();
    int attempted = 0;
    int stored = 0;
    for (auto it = s_eventlist.cbegin(); it != s_eventlist.cend(); ++it) {
        const ChannelID code = it.key();
        const QList<EventList *> &channelLists = it.value();
        for (qsizetype i = 0; i < channelLists.size(); ++i) {
            const EventList *list = channelLists.at(i);
            if (!list || list->count() == 0)
                continue;
            const qint32 index = qint32(i);
            const EventListRecord record = EventListRepository::recordForList(*list, s_databaseId, profileId, code, index);
            if (record.data_size > kMaxEventListBytes) {
                qWarning() << "Session::StoreEventsToDatabase() - Skipping oversized event list"
                           << "channel" << code << "index" << index << "count" << list->count() << "estimated"
                           << record.data_size << "bytes — corrupted source data";
                continue;
            }
            ++attempted;
            const qint64 id = lists.create(record);
            if (id <= 0) {
                qWarning() << "Session::StoreEventsToDatabase() - Failed to create event_list for channel" << code
                           << "index" << index;
                continue;
            }
            const PreparedSessionEvents::Entry *entry = prepared ? preparedEntry(*prepared, *list) : nullptr;
            const bool written = entry ? data.storePreparedEventData(id, entry->images)
                                       : data.storePreparedEventData(
                                             id, EventDataRepository::prepareEventListData(*list, allowCompression));
            if (written) {
                ++stored;
                continue;
            }
            qWarning() << "Session::StoreEventsToDatabase() - Failed to store event data for channel" << code << "index"
                       << index;
            // No description may stay without its samples.
            lists.deleteById(id);
        }
    }

    const bool respiratory = StoreRespiratoryEvents();
    return cleared && respiratory && stored == attempted;
}

bool Session::LoadEventsFromDatabase()
{
    if (s_databaseId <= 0) {
        qWarning() << "Session::LoadEventsFromDatabase() - session not in database";
        return false;
    }
    EventListRepository lists;
    const QList<EventListRecord> rows = lists.findBySession(s_databaseId);
    if (rows.isEmpty())
        return false;

    EventDataRepository data;
    int loaded = 0;
    for (const EventListRecord &row : rows) {
        const bool knownType =
            row.event_type == qint32(EventListType::Waveform) || row.event_type == qint32(EventListType::Event);
        auto list = std::make_unique<EventList>(EventListRepository::restoreList(row));
        // A list that cannot be read is dropped; the others still show.
        if (!knownType || row.count <= 0 || !data.loadEventListData(row.id, list.get())) {
            qWarning() << "Session::LoadEventsFromDatabase() - Failed to load event data for channel" << row.channel_id
                       << "index" << row.eventlist_index;
            continue;
        }
        s_eventlist[row.channel_id].append(list.release());
        ++loaded;
    }
    return loaded == rows.size();
}

QList<RespiratoryEventRecord> Session::extractRespiratoryEvents()
{
    QList<RespiratoryEventRecord> rows;
    const qint64 profileId = s_machine ? s_machine->profileDatabaseId() : 0;
    if (profileId <= 0) {
        qWarning() << "Session::extractRespiratoryEvents() - machine has no profile_id";
        return rows;
    }
    constexpr quint32 flagTypes = schema::FLAG | schema::MINOR_FLAG | schema::SPAN;
    for (auto it = s_eventlist.cbegin(); it != s_eventlist.cend(); ++it) {
        const ChannelID code = it.key();
        if ((quint32(schema::channel[code].type()) & flagTypes) == 0)
            continue;
        const qint32 eventType = isRespiratoryChannel(code) ? 1 : 0;
        for (const EventList *list : it.value()) {
            if (!list || list->type() != EventListType::Event || list->first() == 0)
                continue;
            const quint32 n = samplesIn(list);
            for (quint32 k = 0; k < n; ++k) {
                const qint64 start = list->first() + qint64(list->rawTimes().at(k));
                if (start == 0)
                    continue;
                RespiratoryEventRecord row;
                row.session_id = s_databaseId;
                row.profile_id = profileId;
                row.channel_id = qint32(code);
                row.event_type = eventType;
                row.start_time = start;
                row.duration = list->rawData().at(k);
                row.end_time = start + qint64(row.duration) * 1000;
                rows.append(row);
            }
        }
    }
    return rows;
}

bool Session::StoreRespiratoryEvents()
{
    if (s_databaseId <= 0) {
        qWarning() << "Session::StoreRespiratoryEvents() - session not in database";
        return false;
    }
    RespiratoryEventsRepository events;
    if (!events.deleteBySession(s_databaseId)) {
        qWarning() << "Session::StoreRespiratoryEvents() - Failed to clear existing respiratory_events for session"
                   << s_session;
        return false;
    }
    const QList<RespiratoryEventRecord> rows = extractRespiratoryEvents();
    if (rows.isEmpty())
        return true;
    if (!events.createBatch(rows)) {
        qWarning() << "Session::StoreRespiratoryEvents() - Failed to store respiratory events";
        return false;
    }
    qDebug() << "Session" << s_session << "stored" << rows.size() << "respiratory events";
    return true;
}
