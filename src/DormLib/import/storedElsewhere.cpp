#include "DormLib/import/storedElsewhere.h"

#include "DormLib/import/importContext.h"
#include "DormLib/model/daySplit.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/eventList.h"

#include <QDebug>

#include <algorithm>

namespace {

// Enough of a recording's start to tell two recordings apart (minutes of an oximeter's 4-second
// samples); few enough to compare at once.
constexpr int kSamplesCompared = 256;
constexpr qint64 kDayMs = 24 * 3600000LL;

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

// The channel's first samples or events, as offsets from start, over all its lists.
QList<Sample> firstSamples(const QList<Session *> &sessions, ChannelID code, qint64 start, quint32 &count)
{
    QList<Sample> samples;
    count = 0;
    for (const Session *s : sessions) {
        for (const EventList *list : s->eventlist().value(code)) {
            if (!list)
                continue;
            count += list->count();
            const quint32 n = std::min<quint32>(list->count(), kSamplesCompared);
            for (quint32 i = 0; i < n; ++i)
                samples.append({list->time(i) - start, list->data(i)});
        }
    }
    std::sort(samples.begin(), samples.end(),
              [](const Sample &a, const Sample &b) { return a.first < b.first; });
    // The day split repeats a value at its cut.
    samples.erase(std::unique(samples.begin(), samples.end(),
                              [](const Sample &a, const Sample &b) { return a.first == b.first; }),
                  samples.end());
    if (samples.size() > kSamplesCompared)
        samples.resize(kSamplesCompared);
    return samples;
}

enum class Compared { Alike, Different, Uninformative };

// Samples that tell a recording apart: values that vary, or flags at more than one time. A steady
// pressure is the same on every night, kept as a waveform or as events.
bool informative(const QList<Sample> &samples, bool values)
{
    return std::any_of(samples.cbegin(), samples.cend(), [&](const Sample &sample) {
        return values ? sample.second != samples.constFirst().second : sample.first != samples.constFirst().first;
    });
}

// How a reading is held against stored sessions: as the same recording (as many samples where the
// day split cut neither), or as the recording read on (it begins with what was stored).
enum class Held { Alike, ReadOn };

Compared compareSamples(const QList<Session *> &stored, Session *reading, const QSet<ChannelID> &channels,
                        bool waveforms, Held held)
{
    const bool whole = stored.size() == 1;
    bool told = false;
    for (const ChannelID code : channels) {
        quint32 storedCount = 0;
        quint32 readCount = 0;
        QList<Sample> a = firstSamples(stored, code, stored.constFirst()->realFirst(), storedCount);
        const QList<Sample> b = firstSamples({reading}, code, reading->realFirst(), readCount);
        if (held == Held::Alike && ((whole && storedCount != readCount) || a.size() != b.size()))
            return Compared::Different;
        if (held == Held::ReadOn) {
            // An event at the stored end marks where the part read first ended (a value held over
            // the recording): read on, the reading marks it later.
            if (!waveforms) {
                const qint64 end = stored.constLast()->last() - stored.constFirst()->realFirst();
                a.erase(std::remove_if(a.begin(), a.end(), [end](const Sample &s) { return s.first >= end; }),
                        a.end());
            }
            if (readCount < storedCount || b.size() < a.size())
                return Compared::Different;
        }
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (qAbs(a.at(i).first - b.at(i).first) > 1 || !sameValue(a.at(i).second, b.at(i).second))
                return Compared::Different;
        }
        told = told || informative(a, waveforms || isValueChannel(code));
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

// Summary-only sessions read again longer: counts no smaller, minima no higher, maxima no lower
// than stored, and the settings both hold the same.
bool figuresExtend(const QList<Session *> &stored, Session *reading)
{
    for (Session *s : stored)
        s->LoadSummary();
    for (auto it = reading->s_count.cbegin(); it != reading->s_count.cend(); ++it) {
        double count = 0;
        for (const Session *s : stored)
            count += s->s_count.value(it.key());
        if (it.value() < count && !sameValue(count, it.value()))
            return false;
    }
    for (const Session *s : stored) {
        for (auto it = s->s_count.cbegin(); it != s->s_count.cend(); ++it) {
            if (it.value() != 0 && !reading->s_count.contains(it.key()))
                return false;
        }
        for (auto it = s->s_min.cbegin(); it != s->s_min.cend(); ++it) {
            const auto read = reading->s_min.constFind(it.key());
            if (read != reading->s_min.cend() && read.value() > it.value() && !sameValue(read.value(), it.value()))
                return false;
        }
        for (auto it = s->s_max.cbegin(); it != s->s_max.cend(); ++it) {
            const auto read = reading->s_max.constFind(it.key());
            if (read != reading->s_max.cend() && read.value() < it.value() && !sameValue(read.value(), it.value()))
                return false;
        }
    }
    return settingsAgree(stored.constFirst(), reading);
}

// Summary-only sessions: the figures both hold, and the settings. The figures are compared as
// kept, not as a channel list names them: working out the summaries again lists only channels
// with events. Settings that differ tell two recordings apart; equal ones, like figures of no
// events or of one value, are those of every night and tell nothing.
bool figuresAlike(const QList<Session *> &stored, Session *reading)
{
    for (Session *s : stored)
        s->LoadSummary();
    // No events, or a channel that held one value: the same on every night.
    const auto tells = [reading](QHash<ChannelID, float> Session::*cache, ChannelID code, double value) {
        if (cache == &Session::s_count)
            return value != 0;
        const auto low = reading->s_min.constFind(code);
        const auto high = reading->s_max.constFind(code);
        return low == reading->s_min.cend() || high == reading->s_max.cend() || !sameValue(low.value(), high.value());
    };
    int compared = 0;
    const auto compare = [&](QHash<ChannelID, float> Session::*cache, bool add) {
        for (auto it = (reading->*cache).cbegin(); it != (reading->*cache).cend(); ++it) {
            bool held = false;
            double value = 0;
            for (Session *s : stored) {
                const auto found = (s->*cache).constFind(it.key());
                if (found == (s->*cache).cend())
                    continue;
                value = !held ? found.value() : add ? value + found.value()
                    : cache == &Session::s_min          ? std::min<double>(value, found.value())
                                                        : std::max<double>(value, found.value());
                held = true;
            }
            if (!held)
                continue;
            if (!sameValue(value, it.value()))
                return false;
            if (tells(cache, it.key(), it.value()))
                ++compared;
        }
        return true;
    };
    if (!compare(&Session::s_count, true) || !compare(&Session::s_min, false) || !compare(&Session::s_max, false))
        return false;
    return settingsAgree(stored.constFirst(), reading) && compared > 0;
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
        Compared compared = compareSamples(stored, reading, storedWaves & readWaves, true, Held::Alike);
        if (compared == Compared::Uninformative)
            compared = compareSamples(stored, reading, storedEvents & readEvents, false, Held::Alike);
        alike = compared == Compared::Alike;
    }
    // Not taken, they stay as they were: their events are read when a page wants them.
    if (!alike) {
        for (Session *s : std::as_const(opened))
            s->FreeEvents();
    }
    return alike;
}

bool StoredElsewhere::beginsWith(const QList<Session *> &stored, Session *reading)
{
    if (stored.isEmpty() || !reading)
        return false;
    // A device counts in seconds: a start a second off is another recording.
    if (reading->first() != stored.constFirst()->first() || reading->last() < stored.constLast()->last())
        return false;
    QList<Session *> opened;
    for (Session *s : stored) {
        if (!s->eventsLoaded() && s->OpenEvents(false))
            opened.append(s);
    }
    const QSet<ChannelID> storedWaves = channelsWithData(stored, true);
    const QSet<ChannelID> storedEvents = channelsWithData(stored, false);
    // Events are worked out from what was recorded so far: one near the end of the part read
    // first may differ. The waveforms decide where they tell anything.
    Compared compared = compareSamples(stored, reading, storedWaves, true, Held::ReadOn);
    if (compared == Compared::Uninformative)
        compared = compareSamples(stored, reading, storedEvents, false, Held::ReadOn);
    // Where the lists tell nothing (or there are none: a session of summaries alone), the figures
    // and settings do.
    const bool begins =
        compared == Compared::Alike || (compared == Compared::Uninformative && figuresExtend(stored, reading));
    if (!begins) {
        for (Session *s : std::as_const(opened))
            s->FreeEvents();
    }
    return begins;
}

StoredElsewhere::ReadAgain StoredElsewhere::readAgain(Session *reading, ImportContext *context)
{
    Machine *machine = reading ? reading->machine() : nullptr;
    Session *held = machine ? machine->SessionExists(reading->session()) : nullptr;
    if (!context || !held || held->databaseId() == 0 || storedBeforeCutOff(machine, held->session()))
        return ReadAgain::Other;
    const QList<Session *> unit = storedUnit(machine, held);
    if (!beginsWith(unit, reading))
        return ReadAgain::Other;
    const bool leftOut = !held->enabled(true);
    for (Session *s : unit) {
        if (!context->PurgeSession(s))
            return ReadAgain::Failed;
    }
    m_taken.insert(held);
    if (leftOut)
        reading->s_enabled = false;
    qDebug().noquote() << "StoredElsewhere: session" << reading->session() << "is read again, now"
                       << (reading->last() - reading->first()) / 1000 << "s long";
    return ReadAgain::Purged;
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
