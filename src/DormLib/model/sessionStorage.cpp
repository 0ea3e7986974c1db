// A Session's row and its summary rows: settings, per-channel statistics, histograms, slices and
// the summary row the overview reads. The event lists are stored in sessionEventStorage.cpp.

#include "DormLib/model/session.h"

#include "DormLib/common/logger.h"
#include "DormLib/database/sessionChannelValuesRepository.h"
#include "DormLib/database/sessionChannelsRepository.h"
#include "DormLib/database/sessionRepository.h"
#include "DormLib/database/sessionSettingsRepository.h"
#include "DormLib/database/sessionSlicesRepository.h"
#include "DormLib/database/sessionSummariesRepository.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/storedSessionRows.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDebug>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>
#include <optional>

namespace {

constexpr double kMsPerHour = 3600000.0;
constexpr ChannelID kAllApneaComposite = 0xFFFF;
constexpr ChannelID kObstructiveComposite = 0xFFFE;
constexpr ChannelID kCentralComposite = 0xFFFD;

const QLatin1String kJsonType("json");
const QLatin1String kTextType("text");
const QLatin1String kNumericType("numeric");

// Rounded half away from zero, as the counts are stored.
qint32 roundedCount(double value)
{
    return qint32(std::lround(value));
}

bool isBookmarkTime(ChannelID code)
{
    return code == ch::BookmarkStart || code == ch::BookmarkEnd;
}

QString compactJson(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// The row of one setting; none for an empty journal text, which is not worth a row.
std::optional<SessionSettingRecord> settingRecord(qint64 sessionId, qint64 profileId, ChannelID code,
                                                  const QVariant &value)
{
    SessionSettingRecord record;
    record.session_id = sessionId;
    record.profile_id = profileId;
    record.channel_id = code;
    if (isBookmarkTime(code)) {
        record.data_type = kJsonType;
        record.json_value = compactJson(QJsonArray::fromVariantList(value.toList()));
    } else if (code == ch::BookmarkNotes) {
        record.data_type = kJsonType;
        record.json_value = compactJson(QJsonArray::fromStringList(value.toStringList()));
    } else if (code == ch::Journal || schema::channel[code].dataType() == schema::STRING) {
        // Text settings (a firmware version) would read as "not a number" and be lost.
        const QString text = value.toString();
        if (text.isEmpty())
            return std::nullopt;
        record.data_type = kTextType;
        record.json_value = text;
    } else {
        bool ok = false;
        // A date-time would read as "not a number" and be lost: it is kept as milliseconds.
        const double number = value.typeId() == QMetaType::QDateTime
            ? double(value.toDateTime().toMSecsSinceEpoch()) : value.toDouble(&ok);
        ok = ok || value.typeId() == QMetaType::QDateTime;
        record.data_type = kNumericType;
        record.value = ok ? number : 0.0;
    }
    return record;
}

QVariant settingValue(const SessionSettingRecord &row, SessionID session)
{
    if (row.data_type == kJsonType && !row.json_value.isEmpty()) {
        const QJsonDocument document = QJsonDocument::fromJson(row.json_value.toUtf8());
        if (!document.isArray()) {
            qWarning() << "Session::LoadFromDatabase(): JSON value for channel" << row.channel_id << "is not an array";
            return row.value;
        }
        if (isBookmarkTime(row.channel_id))
            return document.array().toVariantList();
        if (row.channel_id == ch::BookmarkNotes) {
            QStringList notes;
            for (const QJsonValue &note : document.array())
                notes.append(note.toString());
            return notes;
        }
        return document.toVariant();
    }
    if (row.data_type == kTextType) {
        if (row.json_value.isEmpty()) {
            qWarning() << "LoadFromDatabase: session" << session << "has text channel" << row.channel_id
                       << "with empty json_value — stored as empty string";
            return QString(QLatin1String(""));
        }
        return row.json_value;
    }
    if (!row.data_type.isEmpty() && row.data_type != kNumericType)
        qWarning().noquote() << "Session::LoadFromDatabase(): Unknown dataType" << row.data_type << "for channel" << row.channel_id
                   << "- treating as numeric";
    if (schema::channel[row.channel_id].dataType() == schema::DATETIME && row.value != 0.0)
        return QDateTime::fromMSecsSinceEpoch(qint64(row.value), Qt::UTC);
    return row.value;
}

// Channels whose stored row carries median and percentiles: plain data channels and the
// waveforms whose values are pressures, volumes or rates rather than a raw signal.
bool percentilesStored(ChannelID code)
{
    const quint32 type = schema::channel[code].type();
    if (type == schema::DATA)
        return true;
    return type == schema::WAVEFORM && code != ch::FlowRate && code != ch::RespEvent && code != ch::MaskPressure
        && code != ch::MaskPressureHi;
}

bool hasSamples(const Session &session, ChannelID code)
{
    const auto lists = session.s_eventlist.constFind(code);
    return lists != session.s_eventlist.cend() && !lists->isEmpty() && lists->first() && lists->first()->count() > 0;
}

SessionChannelRecord channelRecord(Session &session, ChannelID code)
{
    SessionChannelRecord record;
    record.channel_id = code;
    record.count = roundedCount(session.s_count.value(code, 0.0F));
    record.sum = session.s_sum.value(code, 0.0);
    record.avg = session.s_avg.value(code, 0.0F);
    record.wavg = session.s_wavg.value(code, 0.0F);
    record.min = session.s_min.value(code, 0.0F);
    record.max = session.s_max.value(code, 0.0F);
    const bool histograms = session.s_valueSummary.contains(code) && session.s_timeSummary.contains(code);
    if (percentilesStored(code) && (hasSamples(session, code) || histograms)) {
        const PercentileSet set = session.percentileSet(code);
        if (set.valid) {
            record.median = set.median;
            record.p90 = set.p90;
            record.p95 = set.p95;
        }
    }
    record.phys_min = session.physMin(code);
    record.phys_max = session.physMax(code);
    record.cph = session.s_cph.value(code, 0.0F);
    record.sph = session.s_sph.value(code, 0.0F);
    record.first_time = session.s_firstTime.value(code, 0);
    record.last_time = session.s_lastTime.value(code, 0);
    record.gain = session.s_gain.value(code, 1.0F);
    return record;
}

// A row is stored per counted value only, with a time of 0 where the value has none. An event
// list's first value has time but no count, so it gets a count of 0 to keep its time; loading
// drops those counts and times again. The histograms then weigh as they did before storing.
ValueCounts storedCounts(const ValueHistogram &histogram, const TimeHistogram &times)
{
    ValueCounts counts;
    counts.reserve(histogram.size() + 1);
    for (auto it = histogram.cbegin(); it != histogram.cend(); ++it)
        counts.insert(it.key(), qint32(std::min<quint32>(it.value(), quint32(std::numeric_limits<qint32>::max()))));
    for (auto it = times.cbegin(); it != times.cend(); ++it) {
        if (!counts.contains(it.key()))
            counts.insert(it.key(), 0);
    }
    return counts;
}

// The entries above 0 of a stored histogram.
template <typename Histogram, typename Stored>
Histogram loadedHistogram(const Stored &stored)
{
    Histogram histogram;
    histogram.reserve(stored.size());
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        if (it.value() > 0)
            histogram.insert(it.key(), quint32(it.value()));
    }
    return histogram;
}

// Each step returns false when some of its rows were not written; the caller's transaction then
// rolls the whole session back, so a later step still runs only to log its own failures.

bool storeSettings(const Session &session, qint64 profileId)
{
    if (session.s_settings.isEmpty())
        return true;
    QList<SessionSettingRecord> records;
    records.reserve(session.s_settings.size());
    for (auto it = session.s_settings.cbegin(); it != session.s_settings.cend(); ++it) {
        if (const auto record = settingRecord(session.s_databaseId, profileId, it.key(), it.value()))
            records.append(*record);
    }
    SessionSettingsRepository settings;
    const bool cleared = settings.removeBySession(session.s_databaseId);
    if (cleared && settings.saveBatch(session.s_databaseId, records))
        return true;
    qWarning() << "Session::StoreToDatabase(): Failed to save settings";
    return false;
}

bool storeChannels(Session &session, qint64 profileId)
{
    if (session.s_availableChannels.isEmpty())
        return true;
    QList<SessionChannelRecord> records;
    records.reserve(session.s_availableChannels.size());
    for (const ChannelID code : std::as_const(session.s_availableChannels))
        records.append(channelRecord(session, code));

    SessionChannelsRepository channels;
    QHash<ChannelID, qint64> rowIds;
    bool stored = channels.removeBySession(session.s_databaseId);
    if (!channels.saveBatchWithIds(session.s_databaseId, profileId, records, rowIds) || !stored) {
        qWarning() << "Session::StoreToDatabase(): Failed to save channels";
        stored = false;
    }
    // The channel rows were written afresh (removing them took their histograms along), so the
    // histograms are only inserted, all of the session's at once.
    QList<ChannelSummaryRows> histograms;
    QList<ChannelID> codes;
    histograms.reserve(records.size());
    for (const SessionChannelRecord &record : std::as_const(records)) {
        const ChannelID code = record.channel_id;
        const auto counts = session.s_valueSummary.constFind(code);
        const auto times = session.s_timeSummary.constFind(code);
        const qint64 rowId = rowIds.value(code, 0);
        if (counts == session.s_valueSummary.cend() || times == session.s_timeSummary.cend() || rowId <= 0)
            continue;
        histograms.append({rowId, storedCounts(*counts, *times), *times});
        codes.append(code);
    }
    if (!SessionChannelValuesRepository().insertChannelSummaries(histograms)) {
        // None of them was stored.
        qWarning() << "Session::StoreToDatabase(): Failed to save value/time summaries for channel" << codes;
        stored = false;
    }
    return stored;
}

bool storeSlices(const Session &session)
{
    if (session.s_slices.isEmpty())
        return true;
    QList<SessionSliceRecord> records;
    records.reserve(session.s_slices.size());
    for (const SessionSlice &slice : session.s_slices) {
        SessionSliceRecord record;
        record.session_id = session.s_databaseId;
        record.start_time = slice.start;
        record.end_time = slice.end;
        record.status = slice.status;
        records.append(record);
    }
    SessionSlicesRepository slices;
    const bool cleared = slices.removeBySession(session.s_databaseId);
    if (cleared && slices.saveBatch(records))
        return true;
    qWarning() << "Session::StoreToDatabase(): Failed to save slices";
    return false;
}

} // namespace

bool Session::Store(const QString &path)
{
    if (!path.isEmpty()) {
        QDir folder(path);
        if (!folder.exists() && !folder.mkpath(QStringLiteral(".")))
            qWarning().noquote() << "Session::Store() - Could not create folder" << terminalSafe(path);
    }
    if (!s_machine || s_machine->m_databaseId <= 0) {
        // Nothing is stored, so the session stays changed for the next save.
        qWarning() << "Session::Store() - Machine not in database yet, skipping database storage";
        s_changed = true;
        return false;
    }
    bool stored = StoreToDatabase();
    if (stored && !s_eventlist.isEmpty())
        stored = StoreEvents();
    // A session holding no lists keeps its flag: its stored lists are still to be read.
    if (!s_eventlist.isEmpty())
        s_eventsLoaded = true;
    // What failed is tried again by the next save, once the caller has rolled back; a session
    // without a start can never be stored and is not offered again.
    s_changed = !stored && s_first != 0;
    return stored;
}

bool Session::StoreToDatabase()
{
    if (s_first == 0) {
        qWarning() << "Session::StoreToDatabase(): Skipping session" << s_session << "with first=0";
        return false;
    }
    const qint64 machineId = s_machine ? s_machine->m_databaseId : 0;
    if (machineId <= 0) {
        qWarning() << "Session::StoreToDatabase(): Machine not in database yet, data not saved!";
        return false;
    }
    const qint64 profileId = s_machine->profileDatabaseId();
    if (profileId <= 0) {
        qWarning() << "Session::StoreToDatabase(): Machine has no profile_id";
        return false;
    }

    SessionRecord record;
    record.session_id = s_session;
    record.machine_id = machineId;
    record.start_time = s_first;
    record.end_time = s_last;
    record.duration = s_last - s_first;
    record.enabled = s_enabled ? 1 : 0;
    record.summary_only = s_summaryOnly ? 1 : 0;
    record.no_settings = s_noSettings ? 1 : 0;
    record.events_loaded = 0;

    // The row is looked up rather than trusted from s_databaseId: an id handed out inside a
    // transaction that was rolled back names no row, or later another session's row.
    SessionRepository sessions;
    const qint64 existing = sessions.findByMachineAndSessionId(machineId, s_session).id;
    if (existing > 0) {
        s_databaseId = existing;
        record.id = existing;
        if (!sessions.update(record)) {
            qWarning() << "Session::StoreToDatabase(): Failed to update session" << s_session;
            return false;
        }
    } else {
        const qint64 created = sessions.create(record);
        if (created <= 0) {
            s_databaseId = 0;
            qWarning() << "Session::StoreToDatabase(): Failed to create session" << s_session;
            return false;
        }
        s_databaseId = created;
    }

    bool complete = storeSettings(*this, profileId);
    complete = storeChannels(*this, profileId) && complete;
    complete = storeSlices(*this) && complete;
    complete = StoreSummaryToDatabase() && complete;
    if (complete) {
        s_changed = false;
        takeStoredStatistics();
    }
    return complete;
}

void Session::takeStoredStatistics()
{
    // From here on the session answers with what a reload of its rows gives: the day figures
    // computed now are the ones computed again after the next start, or after more data comes.
    StoredSessionRows rows;
    rows.session.id = s_databaseId;
    rows.session.summary_only = s_summaryOnly ? 1 : 0;
    readStatisticsRows(rows);
    if (rows.channels.isEmpty() && !s_availableChannels.isEmpty()) {
        qWarning() << "Session::StoreToDatabase(): Could not read back the channels of session" << s_session;
        return;
    }
    applyStoredStatistics(rows);
}

bool Session::StoreSummaryToDatabase()
{
    if (s_databaseId <= 0) {
        qWarning() << "Session::StoreSummaryToDatabase() - session not in database";
        return false;
    }
    const qint64 profileId = s_machine ? s_machine->profileDatabaseId() : 0;
    if (profileId <= 0) {
        qWarning() << "Session::StoreSummaryToDatabase() - machine has no profile_id";
        return false;
    }

    SessionSummaryRecord record;
    record.session_id = s_databaseId;
    record.profile_id = profileId;
    record.hours_used = s_last > s_first ? double(s_last - s_first) / kMsPerHour : 0.0;
    const double onHours = hours();
    record.mask_on_hours = s_slices.isEmpty() ? record.hours_used : onHours;

    const bool hasRera = s_machine->hasChannel(ch::RERA);
    const bool hasHypopneaKinds = s_machine->hasObstructiveOrCentralHypopnea();
    const bool onTime = onHours > 0.0;
    const double apneas = count(kAllApneaComposite);
    record.ahi = onTime ? apneas / onHours : 0.0;
    if (hasRera)
        record.rdi = onTime ? (apneas + count(ch::RERA)) / onHours : 0.0;
    if (hasHypopneaKinds) {
        record.oahi = onTime ? count(kObstructiveComposite) / onHours : 0.0;
        record.cahi = onTime ? count(kCentralComposite) / onHours : 0.0;
    }

    for (const summaryfigures::CountSource &source : summaryfigures::kCountSources) {
        if (s_machine->hasChannel(*source.code))
            record.*source.field = roundedCount(s_count.value(*source.code, 0.0F));
    }

    // A group needs the channel's weighted average; each other column its own entry.
    const auto optionalOf = [](const QHash<ChannelID, float> &cache, ChannelID code) -> std::optional<double> {
        const auto it = cache.constFind(code);
        return it == cache.cend() ? std::nullopt : std::optional<double>(*it);
    };
    if (s_wavg.contains(ch::Pressure)) {
        record.pressure_avg = s_wavg.value(ch::Pressure);
        record.pressure_min = optionalOf(s_min, ch::Pressure);
        record.pressure_max = optionalOf(s_max, ch::Pressure);
        if (s_eventsLoaded)
            record.pressure_95th = percentile(ch::Pressure, 0.95F);
    }
    if (s_wavg.contains(ch::LeakTotal)) {
        record.leak_total_avg = s_wavg.value(ch::LeakTotal);
        if (s_eventsLoaded)
            record.leak_total_95th = percentile(ch::LeakTotal, 0.95F);
        record.leak_total_max = optionalOf(s_max, ch::LeakTotal);
    }
    if (s_wavg.contains(ch::SPO2)) {
        record.spo2_avg = s_wavg.value(ch::SPO2);
        record.spo2_min = optionalOf(s_min, ch::SPO2);
    }
    if (s_wavg.contains(ch::Pulse))
        record.pulse_avg = s_wavg.value(ch::Pulse);

    if (!SessionSummariesRepository().createOrUpdate(record)) {
        qWarning() << "Session::StoreSummaryToDatabase() - Failed to save summary for session" << s_session;
        return false;
    }
    return true;
}

bool Session::LoadSummary()
{
    if (s_summaryLoaded)
        return true;
    if (!s_machine || s_machine->m_databaseId <= 0) {
        qDebug() << "Session::LoadSummary() - Session not in database";
        return false;
    }
    if (!LoadFromDatabase()) {
        qWarning() << "Session::LoadSummary() - Database load failed for session" << s_session;
        return false;
    }
    return true;
}

bool Session::LoadFromDatabase()
{
    const qint64 machineId = s_machine ? s_machine->m_databaseId : 0;
    if (machineId <= 0) {
        qWarning() << "Session::LoadFromDatabase(): Machine not in database yet";
        return false;
    }
    StoredSessionRows rows;
    rows.session = SessionRepository().findByMachineAndSessionId(machineId, s_session);
    const qint64 rowId = rows.session.id;
    if (rowId > 0) {
        rows.settings = SessionSettingsRepository().findBySession(rowId);
        readStatisticsRows(rows);
        rows.slices = SessionSlicesRepository().findBySession(rowId);
    }
    return LoadFromRows(rows);
}

bool Session::LoadFromRows(const StoredSessionRows &rows)
{
    if (rows.session.id <= 0) {
        qWarning() << "Session::LoadFromDatabase(): Session" << s_session << "not found in database";
        return false;
    }
    s_databaseId = rows.session.id;
    s_first = rows.session.start_time;
    s_last = rows.session.end_time;
    s_enabled = rows.session.enabled != 0;
    s_summaryOnly = rows.session.summary_only != 0;
    s_noSettings = rows.session.no_settings != 0;

    s_settings.clear();
    for (const SessionSettingRecord &row : rows.settings)
        s_settings.insert(row.channel_id, settingValue(row, s_session));

    applyStoredStatistics(rows);

    s_slices.clear();
    for (const SessionSliceRecord &row : rows.slices)
        s_slices.append(SessionSlice(row.start_time, row.end_time, row.status));

    s_summaryLoaded = true;
    return true;
}

void Session::readStatisticsRows(StoredSessionRows &rows)
{
    const qint64 rowId = rows.session.id;
    rows.channels = SessionChannelsRepository().findBySession(rowId);
    rows.histogramsRead =
        SessionChannelValuesRepository().loadAllChannelSummaries(rowId, rows.valueCounts, rows.valueTimes);
    if (rows.session.summary_only != 0)
        rows.summary = SessionSummariesRepository().findBySession(rowId);
}

void Session::applyStoredStatistics(const StoredSessionRows &rows)
{
    // Physical ranges and thresholds stay: they are not stored, and the stored rows replace only
    // what they hold.
    s_count.clear();
    s_sum.clear();
    s_avg.clear();
    s_wavg.clear();
    s_min.clear();
    s_max.clear();
    s_cph.clear();
    s_sph.clear();
    s_gain.clear();
    s_firstTime.clear();
    s_lastTime.clear();
    s_availableChannels.clear();
    s_valueSummary.clear();
    s_timeSummary.clear();
    for (const SessionChannelRecord &row : rows.channels) {
        const ChannelID code = row.channel_id;
        s_availableChannels.append(code);
        s_physMin[code] = float(row.phys_min);
        s_physMax[code] = float(row.phys_max);
        s_gain[code] = float(row.gain);
        // A channel without samples, and any channel of a summary-only session, holds only what
        // an importer set directly (a reported maximum, say): its zero columns are no count or
        // average, or the day would show 0 where it has no data.
        const bool measured =
            !s_summaryOnly && (row.count != 0 || (rows.histogramsRead && rows.valueCounts.contains(code)));
        const auto restore = [&](auto &cache, auto value) {
            if (measured || value != 0)
                cache[code] = value;
        };
        restore(s_count, float(row.count));
        restore(s_sum, row.sum);
        restore(s_avg, float(row.avg));
        restore(s_wavg, float(row.wavg));
        restore(s_min, float(row.min));
        restore(s_max, float(row.max));
        restore(s_cph, float(row.cph));
        restore(s_sph, float(row.sph));
        restore(s_firstTime, row.first_time);
        restore(s_lastTime, row.last_time);
    }
    if (rows.histogramsRead) {
        for (auto it = rows.valueCounts.cbegin(); it != rows.valueCounts.cend(); ++it)
            s_valueSummary.insert(it.key(), loadedHistogram<ValueHistogram>(it.value()));
        for (auto it = rows.valueTimes.cbegin(); it != rows.valueTimes.cend(); ++it)
            s_timeSummary.insert(it.key(), loadedHistogram<TimeHistogram>(it.value()));
    }

    if (!s_summaryOnly)
        return;
    // Summary-only devices report rates; the count is the rate over the hours used, or the stored
    // count when there is no rate. It is not rounded: the day's total over its sessions is what
    // the device reported, and the day's index equals the device's.
    const SessionSummaryRecord &summary = rows.summary;
    const std::pair<ChannelID, const std::optional<qint32> *> counts[] = {
        {ch::Obstructive, &summary.obstructive_count},
        {ch::ClearAirway, &summary.clear_airway_count},
        {ch::Hypopnea, &summary.hypopnea_count},
        {ch::ObstructiveHypopnea, &summary.obstructive_hypopnea_count},
        {ch::CentralHypopnea, &summary.central_hypopnea_count},
        {ch::Apnea, &summary.unclassified_count},
        {ch::AllApnea, &summary.all_apnea_count},
        {ch::RERA, &summary.rera_count},
    };
    const double hoursUsed = summary.hours_used;
    for (const auto &[code, column] : counts) {
        const qint32 stored = column->value_or(0);
        const auto rate = s_cph.constFind(code);
        if (rate != s_cph.cend() && hoursUsed > 0.0)
            s_count[code] = float(double(*rate) * hoursUsed);
        else if (stored > 0)
            s_count[code] = float(stored);
        else
            continue;
        if (!s_availableChannels.contains(code))
            s_availableChannels.append(code);
    }
}
