// The nights of an Apple Health export: sleep-stage and oximetry sessions, and journal weights.

#include "DormLib/loaders/applehealth/appleHealthLoader.h"

#include "DormLib/import/importContext.h"
#include "DormLib/import/importStore.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/journal.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/userInfo.h"
#include "DormLib/schema/schema.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

const qint64 kSliceGap = 15 * 60 * 1000;
const qint64 kRespGap = 30 * 60 * 1000;
const qint64 kPulseGap = 10 * 60 * 1000;
const qint64 kSpO2Gap = 45 * 60 * 1000;
const RunEventLists::Shape kStageShape{1.0F, -5.0F, 0.0F};
const RunEventLists::Shape kVitalShape{0.1F, 0.0F, 0.0F};

template <typename T>
QList<T> samplesInRange(const QList<T> &samples, qint64 from, qint64 to)
{
    QList<T> cut;
    for (const T &s : samples) {
        if (s.time >= from && s.time <= to)
            cut.append(s);
    }
    return cut;
}

// The value as tenths, the nearest whole number (halves away from zero), held to 16 bits.
qint16 tenths(double value)
{
    const double raw = std::round(value / 0.1);
    return qint16(
        std::clamp(raw, double(std::numeric_limits<qint16>::min()), double(std::numeric_limits<qint16>::max())));
}

template <typename T>
QMap<QDate, QList<T>> byNightOfTime(const QList<T> &samples)
{
    QMap<QDate, QList<T>> nights;
    for (const T &s : samples)
        nights[healthNightDate(s.time)].append(s);
    for (QList<T> &list : nights)
        std::stable_sort(list.begin(), list.end(), [](const T &a, const T &b) { return a.time < b.time; });
    return nights;
}

QMap<QDate, QList<HealthIntervalValue>> byNightOfStart(const QList<HealthIntervalValue> &values)
{
    QMap<QDate, QList<HealthIntervalValue>> nights;
    for (const HealthIntervalValue &v : values)
        nights[healthNightDate(v.start)].append(v);
    return nights;
}

// The value of the interval that starts last (the first of equals).
double latestValue(const QList<HealthIntervalValue> &values)
{
    const HealthIntervalValue *latest = &values.first();
    for (const HealthIntervalValue &v : values) {
        if (v.start > latest->start)
            latest = &v;
    }
    return latest->value;
}

// The records a night's session is built from, as the source it keeps.
class NightRecords
{
public:
    template <typename T>
    NightRecords &add(const QList<T> &items)
    {
        m_records << qint64(items.size());
        for (const T &item : items)
            write(item);
        return *this;
    }
    FileFingerprint part(const QString &exportName) const { return m_records.part(exportName); }

private:
    void write(const HealthSleepInterval &i) { m_records << i.start << i.end << qint32(i.stage) << i.source; }
    void write(const HealthVitalSample &v) { m_records << v.time << v.value; }
    void write(const HealthIntervalValue &v) { m_records << v.start << v.end << v.value; }

    PartRecords m_records;
};

// A session built in memory, ready for the store: new, its events held, its summaries computed.
Session *built(Session *s)
{
    s->setChanged(true);
    s->setEventsLoaded(true);
    s->UpdateSummaries();
    return s;
}

} // namespace

QDate healthNightDate(qint64 ms)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
    return local.time() < QTime(12, 0) ? local.date().addDays(-1) : local.date();
}

int AppleHealthLoader::storeQueued()
{
    if (queuedSessionCount() == 0)
        return 0;
    int stored = 0;
    if (!finishAddingSessions(&stored))
        return -1;
    return stored;
}

AppleHealthLoader::NightCounts AppleHealthLoader::importNights()
{
    NightCounts counts;
    QMap<QDate, QList<HealthSleepInterval>> stageNights;
    for (const HealthSleepInterval &interval : std::as_const(m_data.stages)) {
        if (interval.end > interval.start && interval.stage >= 1 && interval.stage <= 4)
            stageNights[healthNightDate(interval.start)].append(interval);
    }
    counts.nights = int(stageNights.size());
    for (QList<HealthSleepInterval> &list : stageNights) {
        std::sort(list.begin(), list.end(), [](const HealthSleepInterval &a, const HealthSleepInterval &b) {
            return a.start != b.start ? a.start < b.start : a.end < b.end;
        });
    }
    const auto heartRate = byNightOfTime(m_data.heartRate);
    const auto oxygen = byNightOfTime(m_data.oxygenSaturation);
    const auto resp = byNightOfTime(m_data.respiratoryRate);
    const auto hrv = byNightOfTime(m_data.heartRateVariability);
    const auto disturbances = byNightOfStart(m_data.breathingDisturbances);
    const auto wristTemperature = byNightOfStart(m_data.wristTemperature);

    // Nights another recorder of the kind holds get nothing from the export; the machine's own
    // nights are read again when their records changed.
    Machine *sleepMachine = nullptr;
    Machine *vitalsMachine = nullptr;
    QSet<QDate> sleepNights;
    QSet<QDate> vitalsNights;
    QHash<QDate, QList<Session *>> ownSleep;
    QHash<QDate, QList<Session *>> ownVitals;
    auto collect = [this](MachineType type, Machine *&own, QSet<QDate> &others, QHash<QDate, QList<Session *>> &mine) {
        for (Machine *machine : p_profile->GetMachines(type)) {
            const bool ours = machine->loaderName() == loaderName();
            if (ours)
                own = machine;
            for (Session *s : std::as_const(machine->sessionList())) {
                if (ours)
                    mine[healthNightDate(s->first())].append(s);
                else
                    others.insert(healthNightDate(s->first()));
            }
        }
    };
    collect(MT_SLEEPSTAGE, sleepMachine, sleepNights, ownSleep);
    collect(MT_OXIMETER, vitalsMachine, vitalsNights, ownVitals);
    const QString exportName = QFileInfo(m_exportPath).fileName();

    // The nights handed over, with the held night each was read for (0: none), noted once stored.
    struct Taken
    {
        Machine *machine;
        ImportedSources *sources;
        SessionID id;
        SessionID held;
        FileFingerprint part;
    };
    QList<Taken> taken;
    QList<QPair<Session *, SessionID>> vitalsSessions;
    for (auto night = stageNights.cbegin(); night != stageNights.cend(); ++night) {
        const QDate date = night.key();
        const QList<HealthSleepInterval> &stages = night.value();
        const qint64 firstStart = stages.first().start;
        qint64 lastEnd = 0;
        for (const HealthSleepInterval &interval : stages)
            lastEnd = std::max(lastEnd, interval.end);
        const auto nightHeartRate = samplesInRange(heartRate.value(date), firstStart, lastEnd);
        const auto nightOxygen = samplesInRange(oxygen.value(date), firstStart, lastEnd);

        const QList<HealthVitalSample> nightResp = samplesInRange(resp.value(date), firstStart, lastEnd);
        const QList<HealthVitalSample> nightHrv = samplesInRange(hrv.value(date), firstStart, lastEnd);
        const FileFingerprint sleepPart = NightRecords()
                                              .add(stages)
                                              .add(nightResp)
                                              .add(nightHrv)
                                              .add(disturbances.value(date))
                                              .add(wristTemperature.value(date))
                                              .part(exportName);
        SessionID heldSleep = 0;
        if (!takesNight(sleepMachine, m_sleepSources, ownSleep.value(date), sleepNights.contains(date), sleepPart,
                        {firstStart, lastEnd}, heldSleep)) {
            m_skippedNights.insert(date);
        } else {
            if (!sleepMachine)
                sleepMachine = ImportStore::findOrCreateMachine(p_profile, sleepMachineInfo());
            Session *s = sleepMachine ? buildSleepSession(sleepMachine, heldSleep, stages, nightResp, nightHrv,
                                                          disturbances.value(date), wristTemperature.value(date))
                                      : nullptr;
            if (!s) {
                m_skippedNights.insert(date);
            } else {
                taken.append({sleepMachine, &m_sleepSources, s->session(), heldSleep, sleepPart});
                handOverNight(built(s), heldSleep);
            }
        }

        if (nightHeartRate.isEmpty() && nightOxygen.isEmpty())
            continue;
        const FileFingerprint vitalsPart = NightRecords().add(nightHeartRate).add(nightOxygen).part(exportName);
        SessionID heldVitals = 0;
        if (!takesNight(vitalsMachine, m_vitalsSources, ownVitals.value(date), vitalsNights.contains(date), vitalsPart,
                        {firstStart, lastEnd}, heldVitals)) {
            m_skippedNights.insert(date);
            continue;
        }
        if (!vitalsMachine)
            vitalsMachine = ImportStore::findOrCreateMachine(p_profile, defaultInfo());
        Session *s = vitalsMachine ? buildVitalsSession(vitalsMachine, heldVitals, nightHeartRate, nightOxygen) : nullptr;
        if (!s) {
            m_skippedNights.insert(date);
        } else {
            taken.append({vitalsMachine, &m_vitalsSources, s->session(), heldVitals, vitalsPart});
            vitalsSessions.append({built(s), heldVitals});
        }
    }
    m_session = nullptr;
    m_events.begin(nullptr);

    // The store's queue holds one session per id: the two machines' sessions go in turn.
    const int sleepStored = storeQueued();
    for (const auto &[s, held] : std::as_const(vitalsSessions))
        handOverNight(s, held);
    const int vitalsStored = storeQueued();
    counts.failed = counts.failed || sleepStored < 0 || vitalsStored < 0;
    // A night the store left out for the longer one held, or skipped for another recording, is
    // not noted: what was stored keeps its notes, and the next run meets the records again; nor
    // is the export read through then.
    bool leftOut = false;
    for (const Taken &night : std::as_const(taken)) {
        if (context() && context()->skippedReadingOf(night.id)) {
            leftOut = true;
            continue;
        }
        if (!night.machine->SessionExists(night.id))
            continue;
        night.sources->setSources(ImportedSources::unitName(night.id), {night.part});
        if (night.held && night.held != night.id && !night.machine->SessionExists(night.held))
            night.sources->drop(ImportedSources::unitName(night.held));
    }
    // The nights' sources go with them, and the export as read when it held nights: the machines
    // have their rows now. One without any is not noted, so that trying it again reads it again.
    std::optional<FileFingerprint> whole;
    if (!counts.failed && counts.nights > 0 && !leftOut
        && ((sleepMachine && sleepMachine->m_databaseId > 0) || (vitalsMachine && vitalsMachine->m_databaseId > 0))) {
        whole = ImportedFiles::of(QFileInfo(m_exportPath));
        whole->hash += cutoffTag();
    }
    if (!counts.failed && sleepMachine && sleepMachine->m_databaseId > 0) {
        if (whole)
            m_sleepSources.noteReadThrough(*whole);
        counts.failed = !m_sleepSources.store(sleepMachine->m_databaseId);
    }
    if (!counts.failed && vitalsMachine && vitalsMachine->m_databaseId > 0) {
        if (whole)
            m_vitalsSources.noteReadThrough(*whole);
        counts.failed = !m_vitalsSources.store(vitalsMachine->m_databaseId);
    }
    importSummary.sleepSessions += std::max(sleepStored, 0);
    importSummary.vitalsSessions += std::max(vitalsStored, 0);
    counts.sessions = std::max(sleepStored, 0) + std::max(vitalsStored, 0);
    return counts;
}

bool AppleHealthLoader::takesNight(Machine *machine, const ImportedSources &sources, const QList<Session *> &own,
                                   bool others, const FileFingerprint &part, const QPair<qint64, qint64> &span,
                                   SessionID &held) const
{
    held = 0;
    if (others)
        return false;
    if (own.isEmpty())
        return true;
    // Stored before sources were kept, or from these very records: kept as it is.
    QStringList units;
    for (const Session *s : own) {
        const QString unit = ImportedSources::unitName(s->session());
        if (!sources.knows(unit))
            return false;
        units << unit;
    }
    if (units.contains(sources.unitOfPart(part)))
        return false;
    if (!context()) {
        return false;
    }
    // The store decides whether the night read now takes the place of the stored one it meets
    // (read in another zone, a night's records may fall to a neighbour's date).
    qint64 most = 0;
    for (const Session *s : machine->sessionList()) {
        const qint64 overlap = std::min(s->last(), span.second) - std::max(s->first(), span.first);
        if (overlap > most) {
            most = overlap;
            held = s->session();
        }
    }
    qDebug().noquote() << "AppleHealthLoader: the records of night" << healthNightDate(span.first)
                       << "changed; it is read again";
    return true;
}

void AppleHealthLoader::handOverNight(Session *s, SessionID held)
{
    if (held)
        queueReplacingSession(s, held);
    else
        queueNewSession(s);
}

Session *AppleHealthLoader::buildSleepSession(Machine *machine, SessionID held, const QList<HealthSleepInterval> &stages,
                                              const QList<HealthVitalSample> &resp, const QList<HealthVitalSample> &hrv,
                                              const QList<HealthIntervalValue> &disturbances,
                                              const QList<HealthIntervalValue> &wristTemperature)
{
    const qint64 first = stages.first().start;
    qint64 last = 0;
    for (const HealthSleepInterval &interval : stages)
        last = std::max(last, interval.end);
    const SessionID id = SessionID(first / 1000);
    if (id != held && machine->SessionExists(id))
        return nullptr;

    m_session = new Session(machine, id);
    m_events.begin(m_session);
    m_session->set_first(first);
    m_session->set_last(last);

    SessionSlice slice(stages.first().start, stages.first().end);
    for (qsizetype i = 1; i < stages.size(); ++i) {
        const HealthSleepInterval &interval = stages.at(i);
        if (interval.start > slice.end + kSliceGap) {
            m_session->slices().append(slice);
            slice = SessionSlice(interval.start, interval.end);
        } else {
            slice.end = std::max(slice.end, interval.end);
        }
    }
    m_session->slices().append(slice);

    qint64 totals[5] = {0, 0, 0, 0, 0};
    int awakenings = 0;
    bool asleepBefore = false;
    // The night's stages make one list, not one per record: each record's stage from its start
    // on; where the next record begins after the night's records reached, a point without a stage
    // (0, which no chart shows) marks the gap.
    qint64 reached = first;
    for (const HealthSleepInterval &interval : stages) {
        totals[interval.stage] += interval.end - interval.start;
        if (interval.stage == 1 && asleepBefore)
            ++awakenings;
        asleepBefore = asleepBefore || interval.stage != 1;
        if (interval.start > reached)
            m_events.add(ch::SleepStage, reached, 0, kStageShape);
        m_events.add(ch::SleepStage, interval.start, qint16(-interval.stage), kStageShape);
        reached = std::max(reached, interval.end);
    }
    m_events.endAt(ch::SleepStage, reached);
    addVitalSamples(ch::AWRespRate, resp, kRespGap);
    addVitalSamples(ch::AWHRV, hrv, 0);

    QHash<ChannelID, QVariant> &settings = m_session->settings();
    settings[ch::TimeInWake] = totals[1] / 60000;
    settings[ch::TimeInREM] = totals[2] / 60000;
    settings[ch::TimeInLight] = totals[3] / 60000;
    settings[ch::TimeInDeep] = totals[4] / 60000;
    settings[ch::Awakenings] = awakenings;
    if (!disturbances.isEmpty())
        settings[ch::AWBreathingDisturbances] = latestValue(disturbances);
    if (!wristTemperature.isEmpty())
        settings[ch::AWWristTemp] = latestValue(wristTemperature);
    return m_session;
}

Session *AppleHealthLoader::buildVitalsSession(Machine *machine, SessionID held, const QList<HealthVitalSample> &heartRate,
                                               const QList<HealthVitalSample> &oxygen)
{
    qint64 first = std::numeric_limits<qint64>::max();
    qint64 last = std::numeric_limits<qint64>::min();
    for (const auto *list : {&heartRate, &oxygen}) {
        if (list->isEmpty())
            continue;
        first = std::min(first, list->first().time);
        last = std::max(last, list->last().time);
    }
    const SessionID id = SessionID(first / 1000);
    if (id != held && machine->SessionExists(id))
        return nullptr;
    if (last <= first) {
        // A single moment has no length to store.
        qDebug() << "AppleHealthLoader::buildVitalsSession: samples of one moment only, at" << first;
        return nullptr;
    }
    m_session = new Session(machine, id);
    m_events.begin(m_session);
    m_session->set_first(first);
    m_session->set_last(last);
    addVitalSamples(ch::Pulse, heartRate, kPulseGap);
    addVitalSamples(ch::SPO2, oxygen, kSpO2Gap);
    return m_session;
}

void AppleHealthLoader::addVitalSamples(ChannelID channel, const QList<HealthVitalSample> &samples, qint64 gap)
{
    const HealthVitalSample *previous = nullptr;
    for (const HealthVitalSample &sample : samples) {
        if (gap > 0 && previous && sample.time - previous->time > gap)
            m_events.close(channel);
        m_events.add(channel, sample.time, tenths(sample.value), kVitalShape);
        previous = &sample;
    }
    m_events.close(channel);
}

int AppleHealthLoader::importWeights(int *held)
{
    QMap<QDate, HealthWeightSample> nights;
    for (const HealthWeightSample &sample : std::as_const(m_data.bodyMass)) {
        const QDate date = healthNightDate(sample.time);
        auto kept = nights.find(date);
        if (kept == nights.end())
            nights.insert(date, sample);
        else if (sample.time >= kept->time)
            *kept = sample;
    }
    int written = 0;
    for (auto it = nights.cbegin(); it != nights.cend(); ++it) {
        Session *journal = GetOrCreateJournalSession(it.key());
        if (!journal)
            continue;
        QHash<ChannelID, QVariant> &settings = journal->settings();
        if (settings.value(ch::Weight).toDouble() > 0.0001) {
            ++*held;
            continue;
        }
        const double kilograms = it.value().kilograms;
        settings[ch::Weight] = kilograms;
        const double height = p_profile->user->height();
        if (height > 0.0001)
            settings[ch::BMI] = kilograms / ((height / 100.0) * (height / 100.0));
        settings[ch::LastUpdated] = QDateTime::currentDateTime();
        journal->setChanged(true);
        journal->setEventsLoaded(true);
        if (!journal->StoreToDatabase()) {
            qWarning() << "AppleHealthLoader::importWeights: could not store the journal of" << it.key();
            return -1;
        }
        ++written;
        ++importSummary.weightDays;
    }
    return written;
}
