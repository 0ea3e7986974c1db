#include "pages/statistics.h"

#include "DormLib/common/appWindow.h"
#include "DormLib/common/cProgressBar.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channel.h"
#include "DormLib/schema/schema.h"

#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QMainWindow>
#include <QSaveFile>

namespace {

constexpr quint32 kRXChangesMagic = 0xC73216AB;
// The composite channel whose day count sums the AHI channels.
constexpr ChannelID kAhiComposite = 0xFFFF;
constexpr quint32 kEventTypes = schema::FLAG | schema::MINOR_FLAG | schema::SPAN;

struct DayTexts
{
    QString relief;
    QString mode;
    QString pressure;
};

DayTexts textsOf(Day *day)
{
    return {day->getPressureRelief(), day->cpapModeText(), day->getPressureSettings()};
}

// A day that the cache counts: a CPAP machine and a session that counts as enabled.
bool countedDay(const Day *day)
{
    return day && day->machine(MT_CPAP) && day->first() != 0;
}

} // namespace

QString Statistics::rxChangesPath()
{
    return statisticsCachePath(p_profile);
}

void Statistics::loadRXChanges()
{
    const QString path = rxChangesPath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "Could not open" << path << "for reading, error code" << file.error() << file.errorString();
        return;
    }
    QDataStream in(&file);
    in.setByteOrder(QDataStream::LittleEndian);
    quint32 magic = 0;
    in >> magic;
    if (magic != kRXChangesMagic)
        return;
    qint16 version = 0;
    in >> version;
    // Files of other versions lack the fingerprints that tell which days changed: count afresh.
    if (version != kRXChangesVersion) {
        qDebug() << "Statistics::loadRXChanges: rebuilding" << path << "of version" << version;
        return;
    }
    quint32 n = 0;
    in >> n;
    QMap<QDate, RXChangeRecord> loaded;
    for (quint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        QDate key;
        RXChangeRecord record;
        in >> key >> record;
        loaded.insert(key, record);
    }
    if (in.status() != QDataStream::Ok) {
        qWarning() << "Statistics::loadRXChanges: damaged cache" << path;
        return;
    }
    for (auto it = loaded.begin(); it != loaded.end();) {
        if (it->machine)
            ++it;
        else
            it = loaded.erase(it);
    }
    rxChanges = loaded;
}

void Statistics::saveRXChanges() const
{
    const QString path = rxChangesPath();
    // Written beside and renamed into place, so a failed write keeps the old cache.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        QDataStream out(&file);
        out.setVersion(QDataStream::Qt_5_0);
        out.setByteOrder(QDataStream::LittleEndian);
        out << kRXChangesMagic << kRXChangesVersion << quint32(rxChanges.size());
        for (auto it = rxChanges.constBegin(); it != rxChanges.constEnd(); ++it)
            out << it.key() << it.value();
        if (file.commit())
            return;
    }
    qWarning() << "Could not open" << path << "for writing, error code" << file.error() << file.errorString();
}

// Drops every period holding a date whose sessions changed since it was counted (a toggled
// session, a later import into that date, a purge): its dates are then counted again.
void Statistics::dropChangedRecords()
{
    for (auto it = rxChanges.begin(); it != rxChanges.end();) {
        bool changed = false;
        for (auto d = it->dates.constBegin(); d != it->dates.constEnd() && !changed; ++d) {
            Day *day = p_profile->FindDay(d.key(), MT_CPAP);
            const quint64 now = countedDay(day) ? dayFingerprint(day) : 0;
            changed = now != it->fingerprints.value(d.key());
        }
        if (changed) {
            qDebug() << "Statistics::updateRXChanges: counting again the period from" << it->first;
            it = rxChanges.erase(it);
        } else {
            ++it;
        }
    }
}

bool Statistics::dayMatches(Day *day, const RXChangeRecord &record, bool combineSimilar) const
{
    Machine *m = day->machine(MT_CPAP);
    if (!record.machine || !m)
        return false;
    if (m != record.machine && !(combineSimilar && m->getInfo().brand == record.machine->getInfo().brand))
        return false;
    const DayTexts texts = textsOf(day);
    return texts.relief == record.relief && texts.mode == record.mode && texts.pressure == record.pressure;
}

void Statistics::addDayToRecord(RXChangeRecord &record, const QDate &date, Day *day) const
{
    const double ahi = double(day->count(kAhiComposite));
    record.ahiEvents += ahi;
    record.rdiEvents += ahi + double(day->count(ch::RERA));
    // CPAP hours on every path, so a period's index is over the hours the events were counted in.
    const double hours = day->hours(MT_CPAP);
    for (ChannelID code : day->getSortedMachineChannelsOfType(MT_CPAP, kEventTypes)) {
        // A summary that does not report the channel has no count of it, not 0.
        if (!day->holdsFigure(code, SummaryType::Count))
            continue;
        record.eventCounts[code] += double(day->count(code));
        record.eventSums[code] += day->sum(code);
        record.eventHours[code] += hours;
    }
    record.hours += hours;
    record.dates.insert(date, day);
    record.fingerprints.insert(date, dayFingerprint(day));
    record.days = qint32(record.dates.size());
}

RXChangeRecord Statistics::newRecord(const QDate &date, Day *day) const
{
    RXChangeRecord record;
    record.first = date;
    record.last = date;
    record.machine = day->machine(MT_CPAP);
    const DayTexts texts = textsOf(day);
    record.relief = texts.relief;
    record.mode = texts.mode;
    record.pressure = texts.pressure;
    addDayToRecord(record, date, day);
    return record;
}

// date lies inside the period keyed first but has other settings: the period keeps the dates
// before it, the date gets a period of its own, and the dates after it move to a new period,
// each with its counts.
void Statistics::splitRecord(RXChangeRecord &record, const QDate &date, Day *day)
{
    const QDate key = record.first;
    const QList<QDate> moved = record.dates.keys();
    const QDate oldLast = record.last;
    RXChangeRecord after;
    after.machine = record.machine;
    after.relief = record.relief;
    after.mode = record.mode;
    after.pressure = record.pressure;

    record.eventCounts.clear();
    record.eventSums.clear();
    record.eventHours.clear();
    record.ahiEvents = 0;
    record.rdiEvents = 0;
    record.hours = 0;
    record.dates.clear();
    record.fingerprints.clear();
    record.days = 0;
    record.last = record.first;
    for (const QDate &e : moved) {
        Day *other = p_profile->GetDay(e, MT_CPAP);
        // A date that no longer holds CPAP sessions is not counted anywhere.
        if (!countedDay(other))
            continue;
        if (e < date) {
            addDayToRecord(record, e, other);
            record.last = e;
        } else {
            addDayToRecord(after, e, other);
        }
    }
    const bool keep = !record.dates.isEmpty();
    if (!keep)
        rxChanges.remove(key);
    if (!after.dates.isEmpty()) {
        after.first = after.dates.firstKey();
        after.last = oldLast;
        rxChanges.insert(after.first, after);
    }
    rxChanges.insert(date, newRecord(date, day));
}

void Statistics::updateRXChanges()
{
    if (!p_profile)
        return;
    const QMap<QDate, Day *> &days = p_profile->dayMap();
    CProgressBar progress(QObject::tr("Updating Statistics cache"), appMainWindow(), days.size());
    const bool combineSimilar = appSettings && appSettings->combineSimilarMachines();

    rxChanges.clear();
    loadRXChanges();
    dropChangedRecords();

    for (auto it = days.constBegin(); it != days.constEnd(); ++it) {
        progress.add(1);
        const QDate date = it.key();
        Day *day = it.value();
        if (!countedDay(day))
            continue;
        // Periods never overlap: the only one that can hold date is the last starting on or before it.
        auto found = rxChanges.upperBound(date);
        RXChangeRecord *previous = nullptr;
        if (found != rxChanges.begin())
            previous = &(--found).value();
        if (previous && previous->last >= date) {
            if (previous->dates.contains(date))
                continue;
            day->openSummary();
            if (dayMatches(day, *previous, combineSimilar))
                addDayToRecord(*previous, date, day);
            else
                splitRecord(*previous, date, day);
            continue;
        }
        day->openSummary();
        if (previous && dayMatches(day, *previous, combineSimilar)) {
            addDayToRecord(*previous, date, day);
            previous->last = date;
        } else {
            rxChanges.insert(date, newRecord(date, day));
        }
    }
    saveRXChanges();
    progress.close();
}
