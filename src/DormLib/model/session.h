#pragma once

#include "DormLib/common/machineType.h"
#include "DormLib/model/percentileSet.h"
#include "DormLib/schema/channel.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <memory>

class EventList;
class Machine;
class QDataStream;
enum class EventListType : quint32;
struct PreparedSessionEvents;
struct RespiratoryEventRecord;
struct StoredSessionRows;

// One interval of a session. Only mask-on intervals count as on-time.
struct SessionSlice
{
    static constexpr qint32 MaskOn = 2;

    SessionSlice() = default;
    SessionSlice(qint64 start, qint64 end, qint32 status = MaskOn) : start(start), end(end), status(status) {}

    bool operator==(const SessionSlice &other) const
    {
        return start == other.start && end == other.end && status == other.status;
    }

    qint64 start = 0; // ms since the epoch
    qint64 end = 0;
    qint32 status = MaskOn;
};

// Stream form: start (qint64), length end - start (32-bit), status (16-bit); 14 bytes.
QDataStream &operator<<(QDataStream &out, const SessionSlice &slice);
QDataStream &operator>>(QDataStream &in, SessionSlice &slice);

// Raw value -> number of samples, and raw value -> time spent at it (whole seconds for timed
// events, milliseconds for waveforms). Counts are 32-bit: one steady value at 1 Hz passes
// 32,767 samples in nine hours.
typedef QHash<qint16, quint32> ValueHistogram;
typedef QHash<qint16, quint32> TimeHistogram;

// One continuous recording of one machine: its event lists per channel, settings, per-channel
// summary caches, value histograms and mask-on slices. No lock: one thread uses a session at a
// time. The day it is filed in deletes it.
//
// Stored times (s_first, s_last, s_firstTime, s_lastTime, event lists) are the device's raw times;
// first(), last(), channelFirst() and channelLast() add the machine's clock offset for s_date.
class Session
{
public:
    // Id 0 takes the machine's highest session id plus one. The session does not add itself.
    Session(Machine *machine, SessionID session);
    virtual ~Session();

    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Identity and times
    SessionID session() const { return s_session; }
    Machine *machine() const { return s_machine; }
    MachineType type() const { return s_machineType; }
    qint64 databaseId() const { return s_databaseId; }
    void setDatabaseId(qint64 id) { s_databaseId = id; }
    QDate date() const { return s_date; }
    void setDate(const QDate &date) { s_date = date; }

    qint64 first() const;
    qint64 last() const;
    qint64 realFirst() const { return s_first; }
    qint64 realLast() const { return s_last; }
    void set_first(qint64 d) { s_first = d; }
    // Only ever moves the end later, and never to or before the start.
    void set_last(qint64 d);
    // Clock correction of the machine for s_date, ms; 0 without a machine.
    qint64 clockOffset() const;
    // On-time in hours: the mask-on slices, or last minus first without slices.
    double hours() const;

    // Flags
    // realValue false: every session counts as enabled while the profile's ClinicalMode is on.
    bool enabled(bool realValue = false) const;
    // Also writes the flag to a stored session's row.
    void setEnabled(bool b);
    bool IsChanged() const { return s_changed; }
    // Also marks the event lists as in memory: importers call it once they have filled a session.
    void setChanged(bool b);
    bool summaryOnly() const { return s_summaryOnly; }
    void setSummaryOnly(bool b) { s_summaryOnly = b; }
    bool noSettings() const { return s_noSettings; }
    void setNoSettings(bool b) { s_noSettings = b; }
    bool summaryLoaded() const { return s_summaryLoaded; }
    bool eventsLoaded() const { return s_eventsLoaded; }
    void setEventsLoaded(bool b) { s_eventsLoaded = b; }
    bool checksumChecked() const { return s_checksumChecked; }
    void setChecksumChecked(bool b) { s_checksumChecked = b; }

    // Event lists
    // True when the event lists are in memory afterwards; a stored session reads them from the
    // database.
    bool OpenEvents(bool warn = true);
    // Deletes the event lists; the summaries, settings and slices stay.
    void FreeEvents();
    // A new list appended to the channel's lists; the session owns it. Equal min and max make the
    // list track its range from the data.
    EventList *AddEventList(ChannelID code, EventListType type, float gain = 1.0F, float offset = 0.0F,
                            float min = 0.0F, float max = 0.0F, float rate = 0.0F, bool second_field = false);
    // The same with the second-value flag third, as the device loaders pass it.
    EventList *AddEventList(ChannelID code, EventListType type, bool second_field, float gain, float offset,
                            float min, float max, float rate);
    // Forgets the channel's event lists and summaries (not its settings, thresholds or physical range).
    void removeChannel(ChannelID code);
    // Deletes the session's stored rows and takes it out of its machine and days; the object
    // itself is not deleted. False when the rows could not be deleted: the session then stays
    // where it was.
    bool Destroy();
    // The legacy events file of the session, in the machine's events folder.
    QString eventFile() const;
    // Moves the session, its channels' first and last times and its event lists in time.
    void shiftTime(qint64 offset);

    QHash<ChannelID, QList<EventList *>> &eventlist() { return s_eventlist; }
    const QHash<ChannelID, QList<EventList *>> &eventlist() const { return s_eventlist; }
    QHash<ChannelID, QVariant> &settings() { return s_settings; }
    const QHash<ChannelID, QVariant> &settings() const { return s_settings; }
    QList<SessionSlice> &slices() { return s_slices; }
    const QList<SessionSlice> &slices() const { return s_slices; }
    // The channels the session has summary data for.
    const QList<ChannelID> &channelList() const { return s_availableChannels; }
    const QList<ChannelID> &availableSettings() const { return s_availableSettings; }

    // Summary values put directly (summary-only importers, the AHI graph). The first five also
    // list the channel among the session's channels.
    void setCount(ChannelID code, float value);
    void setMin(ChannelID code, float value);
    void setMax(ChannelID code, float value);
    void setAvg(ChannelID code, float value);
    void setCph(ChannelID code, float value);
    void setPhysMin(ChannelID code, float value) { s_physMin[code] = value; }
    void setPhysMax(ChannelID code, float value) { s_physMax[code] = value; }
    // Raw (uncorrected) times.
    void setChannelFirst(ChannelID code, qint64 time) { s_firstTime[code] = time; }
    void setChannelLast(ChannelID code, qint64 time) { s_lastTime[code] = time; }

    // Storage. All SQL runs on the connection's thread inside the caller's transaction; none of
    // these opens one. A false result means rows may be missing: roll back.
    // Creates the folder, then stores the session row, its dependent rows and its event lists.
    // False when anything was not stored (also with no machine row): the session stays changed,
    // unless it has no start and so can never be stored.
    bool Store(const QString &path);
    // The sessions row and its settings, channels, histograms, slices and summary; not the
    // event lists. True only when every one of them was written.
    bool StoreToDatabase();
    bool StoreSummaryToDatabase();
    // Reads the stored rows once.
    bool LoadSummary();
    // The sessions row and its dependent rows, not the event lists.
    bool LoadFromDatabase();
    // Fills the session from rows already read, as LoadFromDatabase does after its queries.
    bool LoadFromRows(const StoredSessionRows &rows);

    // Event lists. StoreEventsToDatabase replaces the stored lists and respiratory rows.
    bool StoreEvents();
    bool StoreEventsToDatabase();
    // Builds the blob images of the event lists without the database, so any thread may call
    // it (allowCompression from EventDataRepository::compressionAllowed() on the GUI thread).
    // The next StoreEventsToDatabase writes them instead of building them again.
    void prepareEventsForStore(bool allowCompression);
    bool hasPreparedEvents() const { return s_preparedEvents != nullptr; }
    // Appends one list per stored row. True when there was a row and every list loaded; a list
    // whose data fails its checks is dropped and the others load.
    bool LoadEventsFromDatabase();
    QList<RespiratoryEventRecord> extractRespiratoryEvents();
    bool StoreRespiratoryEvents();

    // Release 1.x session files, read for the data migration (sessionLegacyFiles.cpp). False, with
    // a logged line, for a file that cannot be used; nothing of a truncated or corrupt file's
    // content lands in the session.
    // A summary (".000") file: identity, times, settings, statistics caches, flags and slices.
    bool LoadSummaryFromFile(const QString &filename);
    // An events (".001") file: start and end from a header that passes its checks, then the event
    // lists. True at once for the journal.
    bool LoadEventsFromFile(const QString &filename);

    // Statistics. Each is computed from the event lists the first time and then answered from
    // its cache; missing data gives 0.
    // Runs the derived-data calculations, then fills every cache of every channel.
    void UpdateSummaries();
    void buildValueSummary(ChannelID code);
    // Composite ids (0xFFFF, 0xFFFE, 0xFFFD) sum their members and are not cached.
    float count(ChannelID code);
    double sum(ChannelID code);
    float avg(ChannelID code);
    float wavg(ChannelID code);
    float Min(ChannelID code);
    float Max(ChannelID code);
    float physMin(ChannelID code);
    float physMax(ChannelID code);
    float cph(ChannelID code);
    float sph(ChannelID code);
    // Clock-corrected.
    qint64 channelFirst(ChannelID code);
    qint64 channelLast(ChannelID code);
    // Time-weighted; p from 0 to 1.
    float percentile(ChannelID code, float p);
    PercentileSet percentileSet(ChannelID code);
    // Middle and max figures by the profile's PrefCalcMiddle and PrefCalcMax.
    float calcMiddle(ChannelID code);
    float calcMax(ChannelID code);
    // Minutes at or above (below) the threshold; the last answer per channel is kept.
    float timeAboveThreshold(ChannelID code, float threshold);
    float timeBelowThreshold(ChannelID code, float threshold);
    // time is clock-corrected; square holds an event's value until the next event.
    float valueAt(ChannelID code, qint64 time, bool square = false);
    // start and end are raw times, both inclusive.
    float rangeCount(ChannelID code, qint64 start, qint64 end);
    double rangeSum(ChannelID code, qint64 start, qint64 end);
    // Events of code that fall in a span of spancode (each span ends at its event, its value long).
    float countInsideSpans(ChannelID spancode, ChannelID code);
    // False for a session that does not count as enabled.
    bool channelExists(ChannelID code);
    bool channelDataExists(ChannelID code);

    // Members. Importers and the storage code set many of them directly.
    QHash<ChannelID, QList<EventList *>> s_eventlist;
    QHash<ChannelID, QVariant> s_settings;
    QHash<ChannelID, float> s_count;
    QHash<ChannelID, double> s_sum;
    QHash<ChannelID, float> s_avg;
    QHash<ChannelID, float> s_wavg;
    QHash<ChannelID, float> s_min;
    QHash<ChannelID, float> s_max;
    QHash<ChannelID, float> s_physMin;
    QHash<ChannelID, float> s_physMax;
    QHash<ChannelID, float> s_cph;
    QHash<ChannelID, float> s_sph;
    QHash<ChannelID, qint64> s_firstTime;
    QHash<ChannelID, qint64> s_lastTime;
    QHash<ChannelID, ValueHistogram> s_valueSummary;
    QHash<ChannelID, TimeHistogram> s_timeSummary;
    QHash<ChannelID, float> s_gain;
    QHash<ChannelID, float> s_lowerThreshold;
    QHash<ChannelID, float> s_timeBelowThreshold;
    QHash<ChannelID, float> s_upperThreshold;
    QHash<ChannelID, float> s_timeAboveThreshold;
    QList<ChannelID> s_availableChannels;
    QList<ChannelID> s_availableSettings;
    QList<SessionSlice> s_slices;

    SessionID s_session = 0;
    Machine *s_machine = nullptr;
    qint64 s_first = 0;
    qint64 s_last = 0;
    QDate s_date;
    qint64 s_databaseId = 0;
    bool s_changed = false;
    bool s_checksumChecked = false;
    bool s_summaryOnly = false;
    bool s_noSettings = false;
    bool s_summaryLoaded = false;
    bool s_eventsLoaded = false;
    bool s_enabled = true;
    MachineType s_machineType = MT_UNKNOWN;

private:
    // Images made by prepareEventsForStore, consumed by the next event store.
    std::shared_ptr<PreparedSessionEvents> s_preparedEvents;

    void setSummary(QHash<ChannelID, float> &cache, ChannelID code, float value);
    // The channel rows, histograms and, for a summary-only session, the summary row of the
    // stored session rows.session names.
    static void readStatisticsRows(StoredSessionRows &rows);
    // Replaces the per-channel statistics and histograms with those of the rows, as a load does.
    void applyStoredStatistics(const StoredSessionRows &rows);
    // After a complete store: the statistics as a load of the stored rows gives them.
    void takeStoredStatistics();
    qint64 channelEdge(ChannelID code, QHash<ChannelID, qint64> &cache, bool latest);
    float timeBeyondThreshold(ChannelID code, float threshold, bool above);
};
