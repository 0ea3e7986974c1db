#include "DormLib/import/storedElsewhere.h"

#include "DormLib/import/importContext.h"
#include "DormLib/model/daySplit.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDebug>
#include <QVarLengthArray>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// Enough of a recording's start to tell two recordings apart (minutes of an oximeter's 4-second
// samples); few enough to compare at once.
constexpr int kSamplesCompared = 256;
constexpr qint64 kDayMs = 24 * 3600000LL;
constexpr qint64 kQuarterMs = 15 * 60000LL;

using Sample = QPair<qint64, float>;

bool sameValue(double a, double b)
{
    return qAbs(a - b) <= 1e-3 * std::max({1.0, qAbs(a), qAbs(b)});
}

// The channels with data in every one of the sessions' lists of that kind.
QSet<ChannelID> channelsWithData(const QList<Session *> &sessions, bool waveform)
{
    QSet<ChannelID> channels;
    for (const Session *s : sessions) {
        for (auto it = s->eventlist().cbegin(); it != s->eventlist().cend(); ++it) {
            for (const EventList *list : it.value()) {
                if (list && list->count() > 0 && (list->type() == EventListType::Waveform) == waveform)
                    channels.insert(it.key());
            }
        }
    }
    return channels;
}

// The channel's samples or events, as offsets from start, over all its lists: the first limit of
// them (sorted by time), or all. Lists in their order where times meet: which sample stays of two
// at one time does not depend on how many there are.
QList<Sample> sortedSamplesOf(const QList<const EventList *> &lists, qint64 start, qsizetype limit)
{
    QList<Sample> samples;
    for (const EventList *list : lists) {
        const quint32 n = quint32(std::min<qint64>(list->count(), limit));
        for (quint32 i = 0; i < n; ++i)
            samples.append({list->time(i) - start, list->data(i)});
    }
    const auto earlier = [](const Sample &a, const Sample &b) { return a.first < b.first; };
    std::stable_sort(samples.begin(), samples.end(), earlier);
    // The day split repeats a value at its cut.
    samples.erase(std::unique(samples.begin(), samples.end(),
                              [](const Sample &a, const Sample &b) { return a.first == b.first; }),
                  samples.end());
    if (samples.size() > limit)
        samples.resize(limit);
    return samples;
}

// The channel's samples or events over all its lists as sortedSamplesOf gives them, one at a
// time: read in place and merged as they come, so that a comparison reads each sample once and
// stops at the first difference. Lists out of time order (never written so) are sorted whole.
class Samples
{
public:
    Samples(const QList<Session *> &sessions, ChannelID code, qint64 start, qsizetype limit)
        : m_start(start), m_left(limit)
    {
        QList<const EventList *> lists;
        bool inOrder = true;
        for (const Session *s : sessions) {
            for (const EventList *list : s->eventlist().value(code)) {
                if (!list)
                    continue;
                m_count += list->count();
                const quint32 end = quint32(std::min<qint64>(list->count(), limit));
                lists.append(list);
                if (end > 0)
                    m_lists.append({list, 0, end, list->time(0)});
                inOrder = inOrder && inTimeOrder(list, end);
            }
        }
        if (!inOrder) {
            m_lists.clear();
            m_sorted = sortedSamplesOf(lists, start, limit);
            m_sortedMode = true;
        }
    }

    // Every sample or event of the channel's lists.
    quint32 count() const { return m_count; }

    bool next(Sample &sample)
    {
        if (m_sortedMode) {
            if (m_sortedAt >= m_sorted.size())
                return false;
            sample = m_sorted.at(m_sortedAt++);
            return true;
        }
        while (m_left > 0) {
            // The earliest head; of heads at one time, the first list's.
            qsizetype pick = -1;
            for (qsizetype i = 0; i < m_lists.size(); ++i) {
                const Cursor &c = m_lists.at(i);
                if (c.at < c.end && (pick < 0 || c.time < m_lists.at(pick).time))
                    pick = i;
            }
            if (pick < 0)
                return false;
            Cursor &c = m_lists[pick];
            const qint64 time = c.time;
            const float value = c.list->data(c.at);
            if (++c.at < c.end)
                c.time = c.list->time(c.at);
            // The day split repeats a value at its cut.
            if (m_any && time == m_last)
                continue;
            m_any = true;
            m_last = time;
            --m_left;
            sample = {time - m_start, value};
            return true;
        }
        return false;
    }

private:
    struct Cursor
    {
        const EventList *list;
        quint32 at;
        quint32 end;
        qint64 time;
    };

    static bool inTimeOrder(const EventList *list, quint32 end)
    {
        if (list->type() == EventListType::Waveform)
            return list->rate() >= 0;
        const QVector<quint32> &times = list->rawTimes();
        if (quint32(times.size()) < end)
            return false;
        return std::is_sorted(times.cbegin(), times.cbegin() + end);
    }

    QVarLengthArray<Cursor, 4> m_lists;
    qint64 m_start;
    qsizetype m_left;
    quint32 m_count = 0;
    bool m_any = false;
    qint64 m_last = 0;
    bool m_sortedMode = false;
    QList<Sample> m_sorted;
    qsizetype m_sortedAt = 0;
};

enum class Compared { Alike, Different, Uninformative };

// Whether samples tell a recording apart: values that vary, or flags at more than one time. A
// steady pressure is the same on every night, kept as a waveform or as events. Fed one at a time.
class Informative
{
public:
    explicit Informative(bool values) : m_values(values) {}
    void add(const Sample &sample)
    {
        if (!m_any) {
            m_any = true;
            m_first = sample;
        } else if (m_values ? sample.second != m_first.second : sample.first != m_first.first) {
            m_told = true;
        }
    }
    bool told() const { return m_told; }

private:
    bool m_values;
    bool m_any = false;
    bool m_told = false;
    Sample m_first;
};

// How two readings are held against each other: as the same recording (as many samples where the
// day split cut neither, compared from their starts), or as one recording read part way and on
// (the longer begins with all that the shorter holds).
enum class Held { Alike, Prefix };

bool sampleAlike(const Sample &a, const Sample &b)
{
    return qAbs(a.first - b.first) <= 1 && sameValue(a.second, b.second);
}

// Stored sessions' lists read for a comparison (readings hold theirs in memory): those read here,
// to be let go again unless the reading takes their place.
QList<Session *> openStored(const QList<Session *> &sessions)
{
    QList<Session *> opened;
    for (Session *s : sessions) {
        if (s->databaseId() != 0 && !s->eventsLoaded() && s->OpenEvents(false))
            opened.append(s);
    }
    return opened;
}

// a is the stored side for Alike, the shorter for Prefix. sameInstants: b's samples are taken at
// a's instants, not from b's own start.
Compared compareSamples(const QList<Session *> &a, const QList<Session *> &b, const QSet<ChannelID> &channels,
                        bool waveforms, Held held, bool sameInstants = false)
{
    const bool whole = a.size() == 1;
    const qsizetype limit = held == Held::Alike ? kSamplesCompared : std::numeric_limits<qsizetype>::max();
    // An event at the shorter one's end marks where the part read ended (a value held over the
    // recording): read on, the longer marks it later.
    const qint64 originA = a.constFirst()->realFirst();
    const qint64 originB = sameInstants ? originA : b.constFirst()->realFirst();
    const qint64 end = held == Held::Prefix && !waveforms ? a.constLast()->last() - originA
                                                          : std::numeric_limits<qint64>::max();
    bool told = false;
    for (const ChannelID code : channels) {
        Samples first(a, code, originA, limit);
        Samples second(b, code, originB, limit);
        if (held == Held::Alike && whole && first.count() != second.count())
            return Compared::Different;
        if (held == Held::Prefix && second.count() < first.count())
            return Compared::Different;
        Informative informative(waveforms || isValueChannel(code));
        Sample x;
        Sample y;
        // Read in time order: past the end, the rest of the shorter one is past it too.
        while (first.next(x) && x.first < end) {
            if (!second.next(y) || !sampleAlike(x, y))
                return Compared::Different;
            informative.add(x);
        }
        // As many samples of each.
        if (held == Held::Alike && second.next(y))
            return Compared::Different;
        told = told || informative.told();
    }
    return told ? Compared::Alike : Compared::Uninformative;
}

// The settings both hold are the same.
bool settingsAgree(const Session *stored, const Session *reading)
{
    for (auto it = reading->settings().cbegin(); it != reading->settings().cend(); ++it) {
        const auto held = stored->settings().constFind(it.key());
        if (held != stored->settings().cend() && held.value() != it.value())
            return false;
    }
    return true;
}

// The stored ones' summaries read; a reading's are in memory.
void loadSummaries(const QList<Session *> &sessions)
{
    for (Session *s : sessions) {
        if (s->databaseId() != 0)
            s->LoadSummary();
    }
}

// A figure over one recording's sessions: counts added, the lowest minimum, the highest maximum.
std::optional<double> figureOf(const QList<Session *> &sessions, QHash<ChannelID, float> Session::*cache,
                               ChannelID code)
{
    std::optional<double> value;
    for (const Session *s : sessions) {
        const auto found = (s->*cache).constFind(code);
        if (found == (s->*cache).cend())
            continue;
        value = !value                   ? double(found.value())
            : cache == &Session::s_count ? *value + found.value()
            : cache == &Session::s_min   ? std::min<double>(*value, found.value())
                                         : std::max<double>(*value, found.value());
    }
    return value;
}

// Summary-only sessions, one recording read part way and on: the longer one's counts no smaller,
// minima no higher, maxima no lower than the shorter one's, and the settings both hold the same.
bool figuresExtend(const QList<Session *> &shorter, const QList<Session *> &longer)
{
    loadSummaries(shorter);
    loadSummaries(longer);
    QSet<ChannelID> codes;
    for (const Session *s : shorter) {
        for (QHash<ChannelID, float> Session::*cache : {&Session::s_count, &Session::s_min, &Session::s_max}) {
            for (auto it = (s->*cache).cbegin(); it != (s->*cache).cend(); ++it)
                codes.insert(it.key());
        }
    }
    for (const ChannelID code : std::as_const(codes)) {
        const std::optional<double> count = figureOf(shorter, &Session::s_count, code);
        const std::optional<double> counted = figureOf(longer, &Session::s_count, code);
        if (count && *count != 0 && (!counted || (*counted < *count && !sameValue(*count, *counted))))
            return false;
        const std::optional<double> low = figureOf(shorter, &Session::s_min, code);
        const std::optional<double> lower = figureOf(longer, &Session::s_min, code);
        if (low && lower && *lower > *low && !sameValue(*low, *lower))
            return false;
        const std::optional<double> high = figureOf(shorter, &Session::s_max, code);
        const std::optional<double> higher = figureOf(longer, &Session::s_max, code);
        if (high && higher && *higher < *high && !sameValue(*high, *higher))
            return false;
    }
    return settingsAgree(shorter.constFirst(), longer.constFirst());
}

// Summary-only sessions: the figures both hold, and the settings. The figures are compared as
// kept, not as a channel list names them: working out the summaries again lists only channels
// with events. Settings that differ tell two recordings apart; equal ones, like figures of no
// events or of one value, are those of every night and tell nothing.
bool figuresAlike(const QList<Session *> &stored, Session *reading)
{
    loadSummaries(stored);
    // No events, or a channel that held one value: the same on every night.
    const auto tells = [reading](QHash<ChannelID, float> Session::*cache, ChannelID code, double value) {
        if (cache == &Session::s_count)
            return value != 0;
        const auto low = reading->s_min.constFind(code);
        const auto high = reading->s_max.constFind(code);
        return low == reading->s_min.cend() || high == reading->s_max.cend() || !sameValue(low.value(), high.value());
    };
    int compared = 0;
    const auto compare = [&](QHash<ChannelID, float> Session::*cache) {
        for (auto it = (reading->*cache).cbegin(); it != (reading->*cache).cend(); ++it) {
            const std::optional<double> value = figureOf(stored, cache, it.key());
            if (!value)
                continue;
            if (!sameValue(*value, it.value()))
                return false;
            if (tells(cache, it.key(), it.value()))
                ++compared;
        }
        return true;
    };
    if (!compare(&Session::s_count) || !compare(&Session::s_min) || !compare(&Session::s_max))
        return false;
    return settingsAgree(stored.constFirst(), reading) && compared > 0;
}

// Whether two readings of one start and length differ from their start, as two recordings do, and
// not from a damaged block on, as a copy does (what follows a damaged sample may be read
// otherwise): no channel both recorded with values that vary begins with the same samples (its
// first kLeadAlike) at the same times, nor holds most of them alike. Nothing that tells (no such
// channel) is no difference.
constexpr int kLeadAlike = 8;

bool differFromStart(const QList<Session *> &stored, Session *reading)
{
    const QList<Session *> opened = openStored(stored);
    bool told = false;
    bool leadAlike = false;
    for (const bool waveforms : {true, false}) {
        const QSet<ChannelID> common = channelsWithData(stored, waveforms) & channelsWithData({reading}, waveforms);
        for (const ChannelID code : common) {
            // Indexes worked out from the flags tell what the flags do, and a damaged flag moves
            // them from its start on.
            if (leadAlike || (!waveforms && !isValueChannel(code)) || code == ch::AHI || code == ch::RDI)
                continue;
            Informative varies(true);
            const auto all = [&](const QList<Session *> &sessions) {
                Samples samples(sessions, code, sessions.constFirst()->realFirst(),
                                std::numeric_limits<qsizetype>::max());
                QList<Sample> list;
                for (Sample sample; samples.next(sample);) {
                    list.append(sample);
                    varies.add(sample);
                }
                return list;
            };
            const QList<Sample> a = all(stored);
            const QList<Sample> b = all({reading});
            const qsizetype lead = std::min<qsizetype>({kLeadAlike, a.size(), b.size()});
            if (lead == 0 || !varies.told())
                continue;
            told = true;
            // A damaged sample among the first: most of the rest still agree.
            qsizetype agreed = 0;
            qsizetype j = 0;
            for (const Sample &sample : a) {
                while (j < b.size() && b.at(j).first < sample.first - 1)
                    ++j;
                if (j < b.size() && sampleAlike(sample, b.at(j)))
                    ++agreed;
            }
            leadAlike = std::equal(a.cbegin(), a.cbegin() + lead, b.cbegin(), sampleAlike)
                || 2 * agreed > std::max(a.size(), b.size());
        }
    }
    // Let go again, as copyOf does: a purge needs none of them.
    for (Session *s : std::as_const(opened))
        s->FreeEvents();
    return told && !leadAlike;
}

// Whether longer begins with all that shorter holds, both of one start (or, sameInstants, holds it
// at the same instants): every sample of each waveform and value channel shorter holds; where
// those tell nothing, its flags (one at its end left out); where those tell nothing either (steady
// values, or summaries alone), figures that longer's extend.
bool beginsWithAll(const QList<Session *> &shorter, const QList<Session *> &longer, bool figures,
                   bool sameInstants = false)
{
    // Values the device recorded (as waveforms, or as events: a leak a second) are all compared.
    // Flags are worked out from what was recorded so far, one near the end of the shorter may
    // differ: they decide only where the values tell nothing.
    QSet<ChannelID> values;
    QSet<ChannelID> flags;
    for (const ChannelID code : channelsWithData(shorter, false))
        (isValueChannel(code) ? values : flags).insert(code);
    const QSet<ChannelID> waveforms = channelsWithData(shorter, true);
    const Compared waves = compareSamples(shorter, longer, waveforms, true, Held::Prefix, sameInstants);
    const Compared valued = waves == Compared::Different
        ? waves
        : compareSamples(shorter, longer, values, false, Held::Prefix, sameInstants);
    Compared compared = waves == Compared::Alike && valued != Compared::Different ? waves : valued;
    if (compared == Compared::Uninformative)
        compared = compareSamples(shorter, longer, flags, false, Held::Prefix, sameInstants);
    return compared == Compared::Alike
        || (figures && compared == Compared::Uninformative && figuresExtend(shorter, longer));
}

} // namespace

bool StoredElsewhere::recordedAlike(const QList<Session *> &stored, Session *reading)
{
    if (stored.isEmpty() || !reading)
        return false;
    QList<Session *> opened;
    for (Session *s : stored) {
        if (!s->eventsLoaded() && s->OpenEvents(false))
            opened.append(s);
    }
    bool alike = false;
    const QSet<ChannelID> storedWaves = channelsWithData(stored, true);
    const QSet<ChannelID> storedEvents = channelsWithData(stored, false);
    const QSet<ChannelID> readWaves = channelsWithData({reading}, true);
    const QSet<ChannelID> readEvents = channelsWithData({reading}, false);
    if (storedWaves.isEmpty() && storedEvents.isEmpty() && readWaves.isEmpty() && readEvents.isEmpty()) {
        alike = figuresAlike(stored, reading);
    } else {
        // Waveforms first: events may be worked out by a build that counts them otherwise. Nothing
        // that tells one recording from another is no match.
        Compared compared = compareSamples(stored, {reading}, storedWaves & readWaves, true, Held::Alike);
        if (compared == Compared::Uninformative)
            compared = compareSamples(stored, {reading}, storedEvents & readEvents, false, Held::Alike);
        alike = compared == Compared::Alike;
    }
    // Not taken, they stay as they were: their events are read when a page wants them.
    if (!alike) {
        for (Session *s : std::as_const(opened))
            s->FreeEvents();
    }
    return alike;
}

StoredElsewhere::Copy StoredElsewhere::copyOf(const QList<Session *> &stored, Session *reading, qint64 shift,
                                              bool named)
{
    // A device counts in seconds: a start a second off is another recording.
    if (stored.isEmpty() || !reading || reading->first() + shift != stored.constFirst()->first())
        return Copy::Other;
    const QList<Session *> opened = openStored(stored);
    // Read in another zone, only what was recorded tells: figures and settings alone are those
    // of many nights. Not so for the one the loader names as read from the same files.
    const bool figures = shift == 0 || named;
    const qint64 storedLast = stored.constLast()->last();
    const qint64 readLast = reading->last() + shift;
    // Channel by channel, not by where the session ends: a copy with one file cut short ends
    // where the whole one does.
    const bool holdsStored = readLast >= storedLast && beginsWithAll(stored, {reading}, figures);
    const bool heldByStored = readLast <= storedLast && beginsWithAll({reading}, stored, figures);
    Copy copy = Copy::Other;
    // The same recording read again in its own zone takes the stored one's place, so that its
    // sources are noted; read in another zone it would move the night, and changes nothing.
    if (holdsStored && (!heldByStored || shift == 0))
        copy = Copy::ReadOn;
    else if (heldByStored)
        copy = Copy::Shorter;
    // Not replaced, they stay as they were: their events are read when a page wants them.
    if (copy != Copy::ReadOn) {
        for (Session *s : std::as_const(opened))
            s->FreeEvents();
    }
    return copy;
}

bool StoredElsewhere::differsFromStart(const QList<Session *> &stored, Session *reading)
{
    return differFromStart(stored, reading);
}

bool StoredElsewhere::sameRecording(const QList<Session *> &stored, Session *reading)
{
    if (stored.isEmpty() || !reading || reading->first() != stored.constFirst()->first()
        || reading->last() != stored.constLast()->last())
        return false;
    const QList<Session *> opened = openStored(stored);
    // Every sample and event of either is in the other: a channel one lacks is a difference.
    bool same = true;
    for (const bool waveforms : {true, false}) {
        const QSet<ChannelID> channels = channelsWithData(stored, waveforms) | channelsWithData({reading}, waveforms);
        same = same && compareSamples(stored, {reading}, channels, waveforms, Held::Prefix) != Compared::Different
            && compareSamples({reading}, stored, channels, waveforms, Held::Prefix) != Compared::Different;
    }
    for (Session *s : std::as_const(opened))
        s->FreeEvents();
    return same;
}

StoredElsewhere::ReadAgain StoredElsewhere::readAgain(Session *reading, ImportContext *context, const HeldRecording &from)
{
    m_otherSource = nullptr;
    m_keptFor = 0;
    Machine *machine = reading ? reading->machine() : nullptr;
    if (!context || !machine || machine->m_databaseId <= 0)
        return ReadAgain::Other;
    const auto storedHere = [&](SessionID id) {
        Session *s = machine->SessionExists(id);
        return s && s != reading && s->databaseId() != 0 && !m_taken.contains(s) ? s : nullptr;
    };
    Session *held = storedHere(reading->session());
    if (held && storedBeforeCutOff(machine, held->session()))
        return ReadAgain::Other;
    // The one the loader read from the same files under another id (a run at another offset).
    Session *source = from.id && from.id != reading->session() ? storedHere(from.id) : nullptr;
    for (Session *candidate : {held, source}) {
        const QList<Session *> unit = candidate ? storedUnit(machine, candidate) : QList<Session *>();
        if (unit.isEmpty())
            continue;
        const qint64 shift = candidate->first() - reading->first();
        // One stored without notes is read at this zone's instants (replace), not kept at its own.
        const bool shifted = isZoneShift(shift) && noted(machine, candidate);
        // Named by the loader as read from the same files, it is that recording: its figures tell
        // in any zone. An id alone may be another recording's.
        Copy copy = shift == 0 || shifted ? copyOf(unit, reading, shift, candidate == source) : Copy::Other;
        // Read from the same files at another start, not a zone's gap off (a file once read alone,
        // as a session of its own): the two are held against each other at the same instants.
        if (candidate == source && shift != 0 && !isZoneShift(shift))
            copy = heldAtSameInstants(unit, reading);
        // The one named a summary of the recording the reading details: the reading holds more
        // when it reaches the summary's end, else it details a part of it.
        if (from.summarised && candidate == (source ? source : held) && copy == Copy::Other)
            copy = detailsAll(unit, reading, shift) ? Copy::ReadOn : Copy::Shorter;
        const qint64 length = unit.constLast()->last() - candidate->first();
        const qint64 readLength = reading->last() - reading->first();
        // A loader that reads a recording again in its place when its files changed (the one read
        // from the same files under another id too): one as long is that recording (a damaged copy
        // stored before the intact card), and read in another zone it comes at this zone's instants
        // with what its files hold now (a figure of the night changed). One stored from a file not
        // read whole gives way to what the file gives now.
        const bool inPlace = candidate == source || (candidate == held && from.inPlace);
        // Another recording as long differs from its start: it is said, not taken.
        const bool asLong = inPlace && length == readLength && (copy == Copy::Other || shift != 0)
            && !differFromStart(unit, reading);
        // What the loader read again for (held when no other id is named, the one read from the
        // same files at another offset else) is the one stored from a file not read whole.
        if (asLong || (from.damaged && candidate == (source ? source : held)))
            copy = Copy::ReadOn;
        if (copy != Copy::Other)
            return settle(unit, reading, copy, context);
        if (candidate == source)
            m_otherSource = source;
    }
    return ReadAgain::Other;
}

StoredElsewhere::Copy StoredElsewhere::heldAtSameInstants(const QList<Session *> &unit, Session *reading)
{
    const QList<Session *> opened = openStored(unit);
    const qint64 storedFirst = unit.constFirst()->first();
    const qint64 storedLast = unit.constLast()->last();
    Copy copy = Copy::Other;
    if (reading->first() <= storedFirst && reading->last() >= storedLast
        && beginsWithAll(unit, {reading}, false, true))
        copy = Copy::ReadOn;
    else if (storedFirst <= reading->first() && storedLast >= reading->last()
             && beginsWithAll({reading}, unit, false, true))
        copy = Copy::Shorter;
    if (copy != Copy::ReadOn) {
        for (Session *s : std::as_const(opened))
            s->FreeEvents();
    }
    return copy;
}

bool StoredElsewhere::detailsAll(const QList<Session *> &unit, Session *reading, qint64 shift)
{
    if (channelsWithData({reading}, true).isEmpty())
        return false;
    // A summary keeps a figure a while (a minute): the reading reaches its end within the last.
    qint64 interval = 0;
    for (Session *s : unit) {
        const bool open = s->databaseId() != 0 && !s->eventsLoaded() && s->OpenEvents(false);
        for (const QList<EventList *> &lists : s->eventlist()) {
            for (const EventList *list : lists) {
                if (list && list->type() == EventListType::Waveform)
                    interval = std::max(interval, qint64(list->rate()));
            }
        }
        if (open)
            s->FreeEvents();
    }
    return reading->last() + shift >= unit.constLast()->last() - interval;
}

StoredElsewhere::ReadAgain StoredElsewhere::settle(const QList<Session *> &unit, Session *reading, Copy copy,
                                                   ImportContext *context)
{
    Session *stored = unit.constFirst();
    if (copy == Copy::Shorter) {
        qDebug().noquote() << "StoredElsewhere: session" << reading->session() << "read again is a shorter copy of"
                           << stored->session() << "as stored, which is kept";
        m_keptFor = stored->session();
        return ReadAgain::Kept;
    }
    const bool leftOut = !stored->enabled(true);
    for (Session *s : unit) {
        if (!context->PurgeSession(s))
            return ReadAgain::Failed;
    }
    m_taken.insert(stored);
    if (leftOut)
        reading->s_enabled = false;
    qDebug().noquote() << "StoredElsewhere: session" << stored->session() << "is read again as" << reading->session()
                       << "now" << (reading->last() - reading->first()) / 1000 << "s long";
    return ReadAgain::Purged;
}

bool StoredElsewhere::noted(Machine *machine, const Session *s)
{
    return unnotedOf(machine).notes.knows(ImportedSources::unitName(s->session()));
}

bool StoredElsewhere::isZoneShift(qint64 shift)
{
    // Zones never lie whole days apart: as long a day off is another night's recording.
    return shift != 0 && shift % kQuarterMs == 0 && qAbs(shift) <= 26 * 3600000LL && shift % kDayMs != 0;
}

QStringList StoredElsewhere::notedFilesOf(Machine *machine, SessionID id)
{
    return machine && machine->m_databaseId > 0 ? unnotedOf(machine).notes.filesOf(ImportedSources::unitName(id))
                                                : QStringList();
}

StoredElsewhere::Unnoted &StoredElsewhere::unnotedOf(Machine *machine)
{
    Unnoted &unnoted = m_machines[machine];
    if (unnoted.listed)
        return unnoted;
    unnoted.listed = true;
    unnoted.notes.load(machine->m_databaseId);
    // A session the day split cut is one recording: its length is its pieces' together.
    QSet<const Session *> pieces;
    const QHash<SessionID, Session *> &sessions = machine->sessionList();
    for (Session *s : sessions) {
        if (s->databaseId() != 0)
            unnoted.stored.insert(s);
    }
    for (Session *s : sessions) {
        const QList<Session *> unit = unitSessions(machine, s->session());
        for (qsizetype i = 1; i < unit.size(); ++i)
            pieces.insert(unit.at(i));
    }
    for (Session *s : sessions) {
        if (s->databaseId() != 0 && !pieces.contains(s) && !unnoted.notes.knows(ImportedSources::unitName(s->session())))
            unnoted.byLength.insert(unitSessions(machine, s->session()).constLast()->last() - s->first(), s);
    }
    return unnoted;
}

QList<Session *> StoredElsewhere::storedUnit(Machine *machine, const Session *s)
{
    const Unnoted &unnoted = unnotedOf(machine);
    QList<Session *> unit = unitSessions(machine, s->session());
    const auto since = std::find_if(unit.begin(), unit.end(),
                                    [&unnoted](const Session *piece) { return !unnoted.stored.contains(piece); });
    unit.erase(since, unit.end());
    return unit;
}

Session *StoredElsewhere::find(Session *reading)
{
    Machine *machine = reading ? reading->machine() : nullptr;
    if (!machine || machine->m_databaseId <= 0 || reading->last() <= reading->first())
        return nullptr;
    const Unnoted &unnoted = unnotedOf(machine);
    const qint64 start = reading->first();
    const qint64 length = reading->last() - start;
    Session *best = nullptr;
    qint64 bestShift = 0;
    for (auto it = unnoted.byLength.constFind(length); it != unnoted.byLength.cend() && it.key() == length; ++it) {
        Session *s = it.value();
        // Purged or read again by its loader meanwhile: no longer what was listed.
        if (m_taken.contains(s) || machine->SessionExists(s->session()) != s)
            continue;
        // Zones never lie whole days apart: as long a day off is another night's recording.
        const qint64 shift = s->first() - start;
        if (shift % kDayMs == 0 || !ImportedSources::withinZoneShift(s, start))
            continue;
        const int votes = m_shifts.value(shift);
        const int bestVotes = best ? m_shifts.value(bestShift) : -1;
        if (votes < bestVotes || (votes == bestVotes && qAbs(shift) >= qAbs(bestShift)))
            continue;
        if (!recordedAlike(storedUnit(machine, s), reading))
            continue;
        best = s;
        bestShift = shift;
    }
    if (best) {
        m_taken.insert(best);
        ++m_shifts[bestShift];
        qDebug().noquote() << "StoredElsewhere: session" << best->session()
                           << "stored without notes in another zone is the recording read at" << start / 1000;
    }
    return best;
}

Session *StoredElsewhere::heldAlike(Session *reading, const ImportContext *context)
{
    Machine *machine = reading->machine();
    Session *held = machine->SessionExists(reading->session());
    if (!held || held->databaseId() == 0 || m_taken.contains(held) || machine->m_databaseId <= 0)
        return nullptr;
    // Read again by its loader as stored without notes: the run may have noted the reading by now.
    if (!context->readsAgainUnnoted(held->session())
        && unnotedOf(machine).notes.knows(ImportedSources::unitName(held->session())))
        return nullptr;
    const QList<Session *> unit = storedUnit(machine, held);
    if (unit.isEmpty() || unit.constLast()->last() - held->first() != reading->last() - reading->first()
        || !recordedAlike(unit, reading))
        return nullptr;
    m_taken.insert(held);
    return held;
}

bool StoredElsewhere::replace(Session *reading, ImportContext *context)
{
    if (!context || !reading || !reading->machine())
        return true;
    Session *stored =
        reading->machine()->SessionExists(reading->session()) ? heldAlike(reading, context) : find(reading);
    // The store would refuse the reading of a session older than the import's cut-off: it stays.
    if (!stored || storedBeforeCutOff(stored->machine(), stored->session()))
        return true;
    const bool leftOut = !stored->enabled(true);
    for (Session *s : storedUnit(stored->machine(), stored)) {
        if (!context->PurgeSession(s))
            return false;
    }
    if (leftOut)
        reading->s_enabled = false;
    return true;
}
