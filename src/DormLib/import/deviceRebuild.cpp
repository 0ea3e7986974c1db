#include "DormLib/import/deviceRebuild.h"

#include "DormLib/common/backupBatch.h"
#include "DormLib/common/localClock.h"
#include "DormLib/common/logger.h"
#include "DormLib/database/dailySummaryRepository.h"
#include "DormLib/database/eventListRepository.h"
#include "DormLib/database/importedFilesRepository.h"
#include "DormLib/database/machineRepository.h"
#include "DormLib/database/sessionRepository.h"
#include "DormLib/import/importedFiles.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/import/zoneShift.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QMutexLocker>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

namespace {

QString plainName(const QString &name)
{
    return name.endsWith(QLatin1String(".gz"), Qt::CaseInsensitive) ? name.chopped(3) : name;
}

// A noted source as the backup would hold it: its path below the card (or its bare name, as the
// loader noted it) without ".gz", and for a part of a file that holds many its "#<part>" too, so
// that two parts of one file, or two files of one name in two folders, are never taken for one.
QString sourceKey(const QString &source)
{
    return plainName(source);
}

// What a session holds of one channel: its lists with data, their samples or events, and the
// time they span.
struct Holding
{
    int lists = 0;
    qint64 samples = 0;
    qint64 first = std::numeric_limits<qint64>::max();
    qint64 last = std::numeric_limits<qint64>::min();

    void add(qint64 count, qint64 from, qint64 to)
    {
        ++lists;
        samples += count;
        first = std::min(first, from);
        last = std::max(last, to);
    }
};
using Holdings = QHash<quint32, Holding>;

// Whether others hold at least what a session held, channel by channel: as many lists, as many
// samples, over as long a time. A shorter reading of a file gives as many lists, with less in them.
// Spans, not times: read at another offset, the same recording lies an hour off.
bool holdsAtLeast(const Holdings &others, const Holdings &held)
{
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        const Holding other = others.value(it.key());
        if (other.lists < it->lists || other.samples < it->samples
            || (other.lists > 0 && other.last - other.first < it->last - it->first))
            return false;
    }
    return true;
}

// What a session with data holds, per channel: its stored rows, or its lists in memory when it
// is not stored.
void addHoldings(const Session *s, Holdings &holdings)
{
    if (s->databaseId() > 0) {
        for (const EventListRecord &record : EventListRepository().findBySession(s->databaseId())) {
            if (record.count > 0)
                holdings[record.channel_id].add(record.count, record.first_time, record.last_time);
        }
        return;
    }
    const auto &all = s->eventlist();
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        for (const EventList *list : it.value()) {
            if (list && list->count() > 0)
                holdings[it.key()].add(list->count(), list->first(), list->last());
        }
    }
}

// A number no device gives a session: the row keeps its place, out of the loader's way.
qint64 setAsideNumber(SessionID id)
{
    return -1 - qint64(id);
}


// Whether a overlaps b moved by shiftOfB seconds.
bool overlaps(const Session *a, const Session *b, qint64 shiftOfB = 0)
{
    return a->first() < b->last() + shiftOfB * 1000 && b->first() + shiftOfB * 1000 < a->last();
}

// A session under another number, every time it holds moved by shift: its slices too, which a
// session's own shift leaves.
void moveSession(Session *s, SessionID id, qint64 shift)
{
    s->s_session = id;
    s->shiftTime(shift);
    for (SessionSlice &slice : s->slices()) {
        slice.start += shift;
        slice.end += shift;
    }
}

} // namespace

DeviceRebuild::DeviceRebuild(Machine *machine) : m_machine(machine) {}

DeviceRebuild::~DeviceRebuild()
{
    if (!m_held.isEmpty() || !m_gaveWay.isEmpty())
        finish(false);
}

QString DeviceRebuild::recognisedBackup(MachineLoader *loader, const QString &backupPath)
{
    if (!loader)
        return QString();
    if (loader->Detect(backupPath))
        return backupPath;
    const QFileInfoList subfolders = QDir(backupPath).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &sub : subfolders) {
        if (loader->Detect(sub.absoluteFilePath()))
            return sub.absoluteFilePath();
    }
    return QString();
}

bool DeviceRebuild::setAside(const MachineLoader *loader)
{
    if (!m_machine || m_machine->m_databaseId <= 0)
        return true;
    m_loader = loader;
    const qint64 machineId = m_machine->m_databaseId;
    ImportedFilesRepository files;
    m_sources = files.findSources(machineId);
    // The run notes afresh what it reads: what is noted after it is what the backup gave.
    if (!m_sources.isEmpty() && !files.replaceSources(machineId, {}, m_sources.keys())) {
        qWarning() << "DeviceRebuild: the sources of machine" << machineId << "could not be set aside";
        return false;
    }

    // A unit named by a session's id stands for it and the pieces the day split cut off it;
    // other units are the nights the loader reads its sessions from, which need not be the days
    // they are filed under.
    QHash<Session *, QString> unitOf;
    for (auto it = m_sources.cbegin(); it != m_sources.cend(); ++it) {
        bool number = false;
        const uint id = it.key().toUInt(&number);
        if (!number)
            continue;
        for (Session *s : unitSessions(m_machine, id))
            unitOf.insert(s, it.key());
    }
    QList<Session *> sessions = m_machine->sessionList().values();
    std::sort(sessions.begin(), sessions.end(),
              [](const Session *a, const Session *b) { return a->session() < b->session(); });
    SessionRepository rows;
    for (Session *s : std::as_const(sessions)) {
        QString unit = unitOf.value(s);
        // A session stored by a run at another offset starts an hour off on this run's clock: near
        // where nights part, either night may be its own; its twin tells which once read.
        QStringList nights;
        for (const qint64 shift : kOffsetShifts) {
            const qint64 id = qint64(s->session()) + shift;
            const QDate night = unit.isEmpty() && loader && id > 0 ? loader->sourceNightOf(SessionID(id)) : QDate();
            const QString name = night.toString(Qt::ISODate);
            if (night.isValid() && m_sources.contains(name) && !nights.contains(name))
                nights.append(name);
        }
        if (!nights.isEmpty())
            unit = nights.takeFirst();
        const qint64 row = s->databaseId();
        if (row > 0 && !rows.renumber(row, setAsideNumber(s->session()))) {
            qWarning() << "DeviceRebuild: stored session" << s->session() << "could not be set aside";
            return false;
        }
        m_held.append({s, row, unit, nights, false});
    }
    for (Day *day : std::as_const(m_machine->m_days)) {
        if (!m_emptied.contains(day))
            m_emptied.append(day);
    }
    for (const Held &held : std::as_const(m_held))
        m_machine->unlinkSession(held.session);
    // An empty machine has no days: a loader that reads from the last day it holds reads all.
    m_firstDay = std::exchange(m_machine->m_firstDay, QDate());
    m_lastDay = std::exchange(m_machine->m_lastDay, QDate());
    m_firstSession = std::exchange(m_machine->m_firstSession, true);
    {
        // Nor channels: what a session stores of them depends on those its machine has.
        QMutexLocker lock(&m_machine->m_channelsMutex);
        m_availableChannels = std::exchange(m_machine->m_availableChannels, {});
        m_availableSettings = std::exchange(m_machine->m_availableSettings, {});
        m_channelsWithData = std::exchange(m_machine->m_channelsWithData, {});
        m_channelsSummarised = m_machine->m_channelsSummarised;
    }
    m_machineEmptied = true;
    return true;
}

QStringList DeviceRebuild::backupCopies(const FileFingerprint &source)
{
    const QString backup = m_machine->getBackupPath();
    if (!m_backupListed) {
        m_backupListed = true;
        QDirIterator it(backup, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
        const QDir root(backup);
        while (!backup.isEmpty() && it.hasNext()) {
            it.next();
            // Copies a batch left unfinished are no copies.
            if (!it.fileName().startsWith(BackupBatch::temporaryPrefix()))
                m_backupFiles[plainName(it.fileName())].append(root.relativeFilePath(it.filePath()));
        }
    }
    // The file a part was read from.
    const QString key = sourceKey(source.fileName).section(QLatin1Char('#'), 0, 0);
    // The copy lies where the source lay: the same folders below the card, as far as the loader
    // noted them. A bare name that lies in more than one folder names no place.
    QStringList copies;
    QSet<QString> folders;
    for (const QString &relative : m_backupFiles.value(key.section(QLatin1Char('/'), -1))) {
        const QString plain = plainName(relative);
        if (plain != key && !plain.endsWith(QLatin1Char('/') + key))
            continue;
        copies.append(QDir(backup).filePath(relative));
        folders.insert(QFileInfo(relative).path());
    }
    return folders.size() == 1 ? copies : QStringList();
}

bool DeviceRebuild::backupHolds(const FileFingerprint &source)
{
    // A part of a file is no file of its own: only the reading can give it back.
    const QString key = sourceKey(source.fileName);
    if (key.contains(QLatin1Char('#')))
        return false;
    // What the copy holds, inflated when it is packed, against what the source held, which was
    // noted inflated when it was packed.
    const QStringList copies = backupCopies(source);
    return std::any_of(copies.cbegin(), copies.cend(),
                       [&](const QString &path) { return ImportedFiles::holds(source, QFileInfo(path)); });
}

QString DeviceRebuild::sourcesLost(const QString &unit, const QList<FileFingerprint> &readAgain,
                                   KeptSession::Cause &cause, bool &allGone)
{
    QStringList lacking;
    cause = KeptSession::Cause::Differs;
    allGone = true;
    for (const FileFingerprint &source : m_sources.value(unit)) {
        if (std::any_of(readAgain.cbegin(), readAgain.cend(), [&source](const FileFingerprint &f) {
                return f.isPart() == source.isPart() && sourceKey(f.fileName) == sourceKey(source.fileName)
                    && f.size == source.size && f.hash == source.hash;
            }))
            continue;
        if (!source.isPart() && backupHolds(source))
            continue;
        // An earlier build's note of a night's stretch of a file that holds many is no file to
        // compare: where the backup holds that file, the reading tells what it gives back.
        if (source.modified == 0 && !backupCopies(source).isEmpty())
            continue;
        lacking << source.fileName;
        // A file the backup holds with other bytes is there, changed.
        if (backupCopies(source).isEmpty())
            cause = KeptSession::Cause::Lacks;
        else
            allGone = false;
    }
    if (lacking.isEmpty())
        return QString();
    return QStringLiteral("the backup does not hold %1 as it was read").arg(lacking.join(QStringLiteral(", ")));
}

void DeviceRebuild::inferNightShifts(const QList<Session *> &read)
{
    // A twin starts and ends as its session did: lengths match exactly.
    QList<zoneshift::Stored> stored;
    for (const Held &held : std::as_const(m_held))
        stored.append({held.session->date(), held.session->first(), held.session->last() - held.session->first()});
    QList<zoneshift::Reading> readings;
    for (const Session *s : read)
        readings.append({s->first(), s->last() - s->first()});
    const QList<qint64> shifts = zoneshift::nightShifts(stored, readings);
    m_nightShift.clear();
    for (int i = 0; i < shifts.size(); ++i) {
        if (shifts.at(i) != 0)
            m_nightShift.insert(i, shifts.at(i));
    }
}

QList<qint64> DeviceRebuild::twinShifts(int i) const
{
    QList<qint64> shifts;
    const qint64 night = m_nightShift.value(i);
    // Its night's shift first; an hour off too, where an earlier build placed part of a night at
    // the offset of the day it started. Those of the stored zone's own clock always.
    for (const qint64 base : {night, qint64(0)}) {
        for (const qint64 shift : kOffsetShifts) {
            if (!shifts.contains(base + shift))
                shifts.append(base + shift);
        }
    }
    return shifts;
}

QHash<int, Session *> DeviceRebuild::twins(const QList<Session *> &read) const
{
    QHash<SessionID, Session *> readById;
    for (Session *s : read)
        readById.insert(s->session(), s);
    // A twin that ends where it did is taken before one that only starts there (read shorter).
    const auto candidates = [&](int i, bool ends) {
        const Session *held = m_held.at(i).session;
        QList<QPair<Session *, qint64>> found;
        for (const qint64 shift : twinShifts(i)) {
            const qint64 id = qint64(held->session()) + shift;
            Session *s = id > 0 ? readById.value(SessionID(id)) : nullptr;
            if (s && s->first() - held->first() == shift * 1000
                && (!ends || s->last() - held->last() == shift * 1000))
                found.append({s, shift});
        }
        return found;
    };
    QHash<int, Session *> twin;
    QSet<const Session *> taken;
    // The starts of the held sessions that took a twin, by the shift it moved by.
    QHash<qint64, QList<qint64>> shiftsTaken;
    // How near a twin of that shift lies to start: one run stored its sessions at one offset,
    // so the sessions nearest, with no change of the user's offset between, moved alike. Sessions
    // stored by runs in both seasons moved by one shift in summer and another in winter.
    const auto nearness = [&shiftsTaken](qint64 shift, qint64 start) {
        qint64 nearest = std::numeric_limits<qint64>::max();
        for (const qint64 other : shiftsTaken.value(shift))
            nearest = std::min(nearest, std::abs(other - start));
        return nearest;
    };
    // Takes held session i's twin, when it has one left: with choose, the one moved by the shift
    // its nearest twinned neighbour moved by, else only the one it has.
    const auto take = [&](int i, bool ends, bool choose) {
        const Session *held = m_held.at(i).session;
        QList<QPair<Session *, qint64>> left = candidates(i, ends);
        left.removeIf([&taken](const QPair<Session *, qint64> &c) { return taken.contains(c.first); });
        if (left.isEmpty() || (left.size() > 1 && !choose))
            return false;
        const auto best = std::min_element(left.cbegin(), left.cend(), [&](const auto &a, const auto &b) {
            const qint64 nearA = nearness(a.second, held->first());
            const qint64 nearB = nearness(b.second, held->first());
            if (nearA != nearB)
                return nearA < nearB;
            return shiftsTaken.value(a.second).size() > shiftsTaken.value(b.second).size();
        });
        twin.insert(i, best->first);
        taken.insert(best->first);
        shiftsTaken[best->second].append(held->first());
        return true;
    };
    // Sessions with recordings first: a session of the summary alone beside one of the same
    // length an hour off is a double an earlier build made of the same period, not its twin.
    for (const bool summaryAlone : {false, true}) {
        const auto open = [&](int i) {
            return !twin.contains(i) && m_held.at(i).session->summaryOnly() == summaryAlone;
        };
        for (const bool ends : {true, false}) {
            // Those with one twin left take it first, which leaves the others fewer; then one
            // that has a choice, and again.
            for (bool chose = true; chose;) {
                for (bool took = true; took;) {
                    took = false;
                    for (int i = 0; i < m_held.size(); ++i)
                        took = (open(i) && take(i, ends, false)) || took;
                }
                chose = false;
                for (int i = 0; i < m_held.size() && !chose; ++i)
                    chose = open(i) && take(i, ends, true);
            }
        }
    }
    return twin;
}

QHash<int, qint64> DeviceRebuild::clockShifts() const
{
    QHash<int, qint64> shifts;
    if (!m_loader)
        return shifts;
    // A unit's sessions (the pieces a day split cut) move alike, by how far the start of the
    // recording its first one was read from lies on this run's clock from where it was stored.
    QHash<QString, qint64> storedStart;
    for (const Held &held : m_held) {
        if (held.unit.isEmpty() || held.session->summaryOnly())
            continue;
        const auto it = storedStart.constFind(held.unit);
        if (it == storedStart.cend() || held.session->realFirst() < it.value())
            storedStart.insert(held.unit, held.session->realFirst());
    }
    // Which of the noted recordings that is, the names do not say: a unit may note a neighbour's
    // file too. Zones part by quarter hours, and a session starts where its recording does, to the
    // second its name gives: the recording that lies a whole number of quarter hours off (within a
    // minute), and of those the one most of its files are of. None such, or two alike: it stays.
    constexpr qint64 kQuarter = 15 * 60 * 1000;
    constexpr qint64 kWithin = 60 * 1000;
    for (int i = 0; i < m_held.size(); ++i) {
        const Held &held = m_held.at(i);
        if (!storedStart.contains(held.unit))
            continue;
        QMap<qint64, int> filesAt;
        for (const FileFingerprint &source : m_sources.value(held.unit)) {
            const qint64 at = m_loader->startOfSource(source);
            if (at >= 0)
                ++filesAt[at];
        }
        int best = 0;
        QSet<qint64> found;
        for (auto it = filesAt.cbegin(); it != filesAt.cend(); ++it) {
            const qint64 off = it.key() - storedStart.value(held.unit);
            const qint64 quarters = qRound64(double(off) / kQuarter) * kQuarter;
            if (std::abs(off - quarters) > kWithin || it.value() < best)
                continue;
            if (it.value() > best)
                found.clear();
            best = it.value();
            found.insert(quarters);
        }
        if (found.size() == 1 && *found.cbegin() != 0)
            shifts.insert(i, *found.cbegin());
    }
    return shifts;
}

QHash<int, qint64> DeviceRebuild::clockMoves(const QHash<int, qint64> &shifts, const QStringList &why,
                                             const QList<KeptSession::Cause> &causes,
                                             const QList<Session *> &gaveWay) const
{
    // What an aborted run had not read yet it reads at the next; until then it stays.
    QHash<int, qint64> wanted;
    for (auto it = shifts.cbegin(); it != shifts.cend(); ++it) {
        if (!why.at(it.key()).isEmpty() && causes.at(it.key()) != KeptSession::Cause::NotReadYet)
            wanted.insert(it.key(), it.value());
    }
    // The numbers that stay: of the sessions read that stay, and of those kept where they were.
    QSet<qint64> taken;
    const QSet<const Session *> going(gaveWay.cbegin(), gaveWay.cend());
    for (const Session *s : m_machine->sessionList()) {
        if (!going.contains(s))
            taken.insert(s->session());
    }
    for (int i = 0; i < m_held.size(); ++i) {
        if (!why.at(i).isEmpty() && !wanted.contains(i))
            taken.insert(m_held.at(i).session->session());
    }
    // One that stays frees no id, and may take the one another moved to: all are settled at once.
    QList<int> order;
    QList<QPair<qint64, qint64>> ids;
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        const qint64 stored = m_held.at(it.key()).session->session();
        const qint64 id = stored + it.value() / 1000;
        if (id > 0 && id <= qint64(std::numeric_limits<SessionID>::max())) {
            order.append(it.key());
        } else {
            qWarning() << "DeviceRebuild: session" << stored << "stays where it was stored: this clock gives it no id";
            taken.insert(stored);
        }
    }
    std::sort(order.begin(), order.end());
    for (int i : std::as_const(order)) {
        const qint64 stored = m_held.at(i).session->session();
        ids.append({stored, stored + wanted.value(i) / 1000});
    }
    const QList<bool> free = zoneshift::freeMoves(ids, taken);
    QHash<int, qint64> moves;
    for (qsizetype k = 0; k < order.size(); ++k) {
        if (free.at(k))
            moves.insert(order.at(k), wanted.value(order.at(k)));
        else
            qWarning() << "DeviceRebuild: session" << ids.at(k).first
                       << "stays where it was stored: its place on this clock is taken";
    }
    return moves;
}

bool DeviceRebuild::settle(bool aborted, const Progress &progress)
{
    m_aborted = aborted;
    m_kept.clear();
    m_replaced = 0;
    if (m_held.isEmpty())
        return true;
    const qint64 machineId = m_machine->m_databaseId;
    ImportedFilesRepository files;
    const QMap<QString, QList<FileFingerprint>> now = files.findSources(machineId);
    const QList<Session *> read = m_machine->sessionList().values();

    // The unit each session read was noted under: its id's (with the pieces the day split cut
    // off it), else the night it was read from.
    QHash<const Session *, QString> unitOfRead;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        bool number = false;
        const uint id = it.key().toUInt(&number);
        if (number) {
            for (Session *s : unitSessions(m_machine, id))
                unitOfRead.insert(s, it.key());
        }
    }
    for (const Session *s : read) {
        const QDate night = !unitOfRead.contains(s) && m_loader ? m_loader->sourceNightOf(s->session()) : QDate();
        if (night.isValid() && now.contains(night.toString(Qt::ISODate)))
            unitOfRead.insert(s, night.toString(Qt::ISODate));
    }
    // A source by what names it: a whole file by where it lay, a part by its bytes as well, which
    // no other part of its file has. One noted by more than one unit names none of them. Units of
    // nights and units of sessions are named apart: a loader may note a file under both, its night
    // for reading the card again and the session read from it.
    const auto identity = [](const QString &unit, const FileFingerprint &f) {
        const QString kind = QDate::fromString(unit, Qt::ISODate).isValid() ? QStringLiteral("night|") : QString();
        return kind
            + (f.isPart() ? QStringLiteral("%1|%2|%3").arg(sourceKey(f.fileName)).arg(f.size).arg(f.hash)
                          : sourceKey(f.fileName));
    };
    QHash<QString, QStringList> readUnitsOf;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        for (const FileFingerprint &f : it.value()) {
            if (!it.key().isEmpty())
                readUnitsOf[identity(it.key(), f)].append(it.key());
        }
    }
    // Units of sessions no longer held (deleted since) name nothing.
    QSet<QString> heldUnits;
    for (const Held &held : std::as_const(m_held)) {
        if (!held.unit.isEmpty())
            heldUnits.insert(held.unit);
        for (const QString &night : held.nights)
            heldUnits.insert(night);
    }
    QHash<QString, int> heldUnitsOf;
    for (auto it = m_sources.cbegin(); it != m_sources.cend(); ++it) {
        bool number = false;
        it.key().toUInt(&number);
        // The files read through are no unit: a session's whole file is noted there too.
        if (it.key().isEmpty() || (number && !heldUnits.contains(it.key())))
            continue;
        for (const FileFingerprint &f : it.value())
            ++heldUnitsOf[identity(it.key(), f)];
    }
    // The read units a stored unit's sources were read into: the same files again, whatever
    // unit name (an id made with another offset) they got; its own name where none tells.
    const auto readUnits = [&](const QString &unit) {
        QSet<QString> units;
        if (unit.isEmpty())
            return units;
        for (const FileFingerprint &f : m_sources.value(unit)) {
            const QString id = identity(unit, f);
            const QStringList named = readUnitsOf.value(id);
            if (named.size() == 1 && heldUnitsOf.value(id) == 1)
                units.insert(named.first());
        }
        if (units.isEmpty() && now.contains(unit))
            units.insert(unit);
        return units;
    };

    inferNightShifts(read);
    const QHash<int, Session *> twin = twins(read);
    QSet<const Session *> twinned;
    for (Session *s : twin)
        twinned.insert(s);
    // A session a night loader may have read from either of two nights is its twin's night's.
    for (auto it = twin.cbegin(); it != twin.cend(); ++it) {
        Held &held = m_held[it.key()];
        const QString night = unitOfRead.value(it.value());
        if (!held.nights.isEmpty() && (held.unit == night || held.nights.contains(night))) {
            held.unit = night;
            held.nights.clear();
        }
    }
    // The nights of which every session came back as its twin, all moved by one shift: there each
    // twin is its own recording read again. Where one moved otherwise, or came back without a
    // twin, a twin may be its neighbour's reading an hour off.
    QHash<QString, qint64> shiftOfNight;
    QSet<QString> unsettled;
    for (int i = 0; i < m_held.size(); ++i) {
        const Held &held = m_held.at(i);
        const Session *s = twin.value(i);
        const qint64 shift = s ? s->first() - held.session->first() : 0;
        for (const QString &unit : QStringList{held.unit} + held.nights) {
            if (!s || !held.nights.isEmpty() || shiftOfNight.value(unit, shift) != shift)
                unsettled.insert(unit);
            shiftOfNight.insert(unit, shift);
        }
    }

    // Whether a session read again with recordings, another's twin, spans what a session of the
    // summary alone spanned, or did at another offset: an earlier build read a night's summary at
    // the offset of the day it started and stored a period its files put an hour off twice.
    const auto shadows = [&](int i) {
        const Session *held = m_held.at(i).session;
        const QList<qint64> shifts = twinShifts(i);
        return std::any_of(read.cbegin(), read.cend(), [&](const Session *s) {
            if (!twinned.contains(s) || s->summaryOnly())
                return false;
            return std::any_of(shifts.cbegin(), shifts.cend(), [&](qint64 shift) {
                return s->first() - held->first() == shift * 1000 && s->last() - held->last() == shift * 1000;
            });
        });
    };

    // What the reading gave back for each session set aside.
    QList<QList<Session *>> counterparts;
    QStringList why;
    QList<KeptSession::Cause> causes;
    struct Lost
    {
        QString reason;
        KeptSession::Cause cause = KeptSession::Cause::Lacks;
        bool allGone = true;
    };
    QHash<QString, Lost> lostOfUnit;
    // Why the units' sources are not given back, whether the backup lacks or changed them, and
    // whether it lacks every one of them (holds none changed).
    const auto unitsLost = [&](const QStringList &units, KeptSession::Cause &cause, bool *allGone = nullptr) {
        QStringList reasons;
        if (allGone)
            *allGone = true;
        for (const QString &unit : units) {
            auto lost = lostOfUnit.find(unit);
            if (lost == lostOfUnit.end()) {
                Lost found;
                QList<FileFingerprint> readAgain;
                for (const QString &into : readUnits(unit))
                    readAgain += now.value(into);
                found.reason = sourcesLost(unit, readAgain, found.cause, found.allGone);
                lost = lostOfUnit.insert(unit, found);
            }
            if (lost->reason.isEmpty())
                continue;
            cause = reasons.isEmpty() ? lost->cause : std::min(cause, lost->cause);
            if (allGone)
                *allGone = *allGone && lost->allGone;
            reasons << lost->reason;
        }
        return reasons.join(QStringLiteral("; "));
    };
    for (int i = 0; i < m_held.size(); ++i) {
        const Held &held = m_held.at(i);
        const QStringList units = held.unit.isEmpty() ? QStringList() : QStringList{held.unit} + held.nights;
        // A night holds many sessions; a unit named after its session, that one.
        const bool night = QDate::fromString(held.unit, Qt::ISODate).isValid();
        QList<Session *> same;
        if (Session *s = twin.value(i); s && (night || units.isEmpty())) {
            // Its recording read again: the rest of its night is the others'.
            same.append(s);
        } else if (!units.isEmpty()) {
            // What its units were read into; of a night read again otherwise (grouped anew), what
            // is no other session's twin.
            QSet<QString> readInto;
            for (const QString &unit : units)
                readInto.unite(readUnits(unit));
            for (Session *s : read) {
                if (readInto.contains(unitOfRead.value(s)) && !(night && twinned.contains(s)))
                    same.append(s);
            }
        } else {
            // Stored before its sources were kept, read again shorter: what starts at its id or
            // overlaps it on this run's clock, unless it is another session's twin.
            const qint64 shift = m_nightShift.value(i);
            for (Session *s : read) {
                if (!twinned.contains(s)
                    && (qint64(s->session()) == qint64(held.session->session()) + shift
                        || overlaps(s, held.session, shift)))
                    same.append(s);
            }
        }
        QString reason;
        // Without sources noted, the backup lacks what the reading did not give back.
        KeptSession::Cause cause = KeptSession::Cause::Lacks;
        Holdings had;
        addHoldings(held.session, had);
        bool doubled = false;
        if (same.isEmpty()) {
            if (aborted) {
                reason = QStringLiteral("the rebuild stopped before it was read again");
                cause = KeptSession::Cause::NotReadYet;
            } else {
                // With its sources all there: an earlier build's double of a period the reading
                // gave back with its recordings.
                const QString lost = unitsLost(units, cause);
                doubled = lost.isEmpty() && held.session->summaryOnly() && shadows(i);
                // What the backup lacks of it says why, where its sources are known.
                if (!doubled && lost.isEmpty()) {
                    // The backup holds what is known of it: no file is missing or changed.
                    reason = QStringLiteral("reading the backup gave nothing back for it");
                    cause = KeptSession::Cause::NotGivenBack;
                } else if (!doubled) {
                    reason = lost;
                }
            }
        } else if (!units.isEmpty()) {
            bool allGone = true;
            reason = unitsLost(units, cause, &allGone);
            // A night's file gone from the backup was another session's when this one's twin
            // holds all it had: nothing it was read from is missing. Only on a night whose
            // sessions all moved alike. A file there but changed may have been any session's of
            // the night.
            if (!reason.isEmpty() && allGone && night && same.size() == 1 && twinned.contains(same.first())
                && !unsettled.contains(held.unit) && !had.isEmpty()) {
                Holdings readBack;
                addHoldings(same.first(), readBack);
                if (holdsAtLeast(readBack, had))
                    reason.clear();
            }
        } else {
            // Stored before its sources were kept: only the reading can tell, by what it holds.
            // What it gave back is there, shorter or changed.
            Holdings readBack;
            for (const Session *s : std::as_const(same))
                addHoldings(s, readBack);
            if (!holdsAtLeast(readBack, had)) {
                reason = QStringLiteral("reading the backup gave it back without some of its recordings");
                // A recording read back shorter is there, changed; a summary alone in its place
                // says nothing of its files.
                const bool recorded = std::any_of(same.cbegin(), same.cend(),
                                                  [](const Session *s) { return !s->summaryOnly(); });
                cause = recorded ? KeptSession::Cause::Differs : KeptSession::Cause::NotGivenBack;
            }
        }
        // A session of its summary alone has no lists to compare: what replaces it spans as long.
        if (reason.isEmpty() && had.isEmpty() && !doubled) {
            qint64 span = 0;
            for (const Session *s : std::as_const(same))
                span += s->last() - s->first();
            if (span < held.session->last() - held.session->first()) {
                reason = QStringLiteral("reading the backup gave back a shorter time than it spanned");
                cause = KeptSession::Cause::Differs;
            }
        }
        counterparts.append(same);
        why.append(reason);
        causes.append(cause);
    }
    // A session read again gives way to one kept in its place, and whatever else it replaced
    // is then kept too, for the same cause. So does one read with the id a session kept takes:
    // where it cannot move to this run's clock, the session beside it (an hour off) may have it.
    QHash<SessionID, Session *> readById;
    for (Session *s : read)
        readById.insert(s->session(), s);
    const QHash<int, qint64> shifts = clockShifts();
    const auto placedId = [&](int i) {
        const qint64 shift = causes.at(i) == KeptSession::Cause::NotReadYet ? 0 : shifts.value(i);
        return SessionID(qint64(m_held.at(i).session->session()) + shift / 1000);
    };
    QHash<Session *, KeptSession::Cause> causeOfGivingWay;
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = 0; i < m_held.size(); ++i) {
            Session *sameId = why.at(i).isEmpty() ? nullptr : readById.value(placedId(i));
            if (sameId && !counterparts.at(i).contains(sameId))
                counterparts[i].append(sameId);
            for (Session *s : std::as_const(counterparts.at(i))) {
                if (!why.at(i).isEmpty() && !causeOfGivingWay.contains(s)) {
                    causeOfGivingWay.insert(s, causes.at(i));
                    changed = true;
                } else if (why.at(i).isEmpty() && causeOfGivingWay.contains(s)) {
                    why[i] = QStringLiteral("what was read in its place gave way to another session kept as it was");
                    causes[i] = causeOfGivingWay.value(s);
                    changed = true;
                }
            }
        }
    }
    // A summary is never put beside recordings kept for want of their files: a period of the
    // summary alone that no session set aside was read again as gives way to one of the same
    // night, as the sources' names tell, or that it overlaps (read at another offset, its id and
    // times are not the kept session's).
    const auto nightsOf = [this](const QList<FileFingerprint> &sources) {
        QSet<QDate> nights;
        for (const FileFingerprint &f : sources) {
            const QDate night = m_loader ? m_loader->nightOfSource(f) : QDate();
            if (night.isValid())
                nights.insert(night);
        }
        return nights;
    };
    QHash<QDate, KeptSession::Cause> keptRecordings;
    for (int i = 0; i < m_held.size(); ++i) {
        const Held &held = m_held.at(i);
        if (why.at(i).isEmpty() || held.session->summaryOnly() || held.unit.isEmpty())
            continue;
        for (const QDate &night : nightsOf(m_sources.value(held.unit)))
            keptRecordings.insert(night, causes.at(i));
    }
    QSet<const Session *> claimed;
    for (const QList<Session *> &same : std::as_const(counterparts)) {
        for (const Session *s : same)
            claimed.insert(s);
    }
    for (Session *s : read) {
        if (!s->summaryOnly() || claimed.contains(s) || causeOfGivingWay.contains(s))
            continue;
        for (const QDate &night : nightsOf(now.value(unitOfRead.value(s)))) {
            if (keptRecordings.contains(night))
                causeOfGivingWay.insert(s, keptRecordings.value(night));
        }
        for (int i = 0; i < m_held.size() && !causeOfGivingWay.contains(s); ++i) {
            const Session *held = m_held.at(i).session;
            if (!why.at(i).isEmpty() && !held->summaryOnly() && overlaps(s, held))
                causeOfGivingWay.insert(s, causes.at(i));
        }
    }
    const QList<Session *> gaveWay = causeOfGivingWay.keys();
    // A session kept for what the backup lacks or holds changed stands where a clean reading in
    // this run's zone would put it, beside the rest of its night read again.
    const QHash<int, qint64> moves = clockMoves(shifts, why, causes, gaveWay);
    const auto movedUnit = [&](int i) {
        const Held &held = m_held.at(i);
        const qint64 id = qint64(held.session->session()) + moves.value(i) / 1000;
        return held.unit == QString::number(held.session->session()) ? QString::number(id) : held.unit;
    };

    // The database first: a failure leaves memory for the rollback to put back.
    SessionRepository rows;
    QSet<QDate> dates;
    for (Session *s : read)
        dates.insert(s->date());
    const auto failed = [](const char *what) {
        qWarning() << "DeviceRebuild: the rebuild could not be stored:" << what;
        return false;
    };
    // The rows that go: of the sessions read again that gave way, and of those set aside that
    // were read again. They go before the sessions kept take their numbers back, which a session
    // that gave way may have held.
    QList<qint64> going;
    for (Session *s : std::as_const(gaveWay)) {
        if (s->databaseId() > 0)
            going.append(s->databaseId());
    }
    QList<int> puttingBack;
    QMap<QString, QList<FileFingerprint>> keptSources;
    QStringList droppedUnits;
    for (int i = 0; i < m_held.size(); ++i) {
        const Held &held = m_held.at(i);
        dates.insert(held.session->date());
        const bool kept = !why.at(i).isEmpty();
        if (held.row > 0 && kept)
            puttingBack.append(i);
        else if (held.row > 0)
            going.append(held.row);
        // A session kept keeps what it was read from, so that its card read again is compared with
        // that: its own unit, and the night noted of its sources.
        if (kept && !held.unit.isEmpty()) {
            QStringList units = QStringList{held.unit} + held.nights;
            for (const QDate &night : nightsOf(m_sources.value(held.unit)))
                units << night.toString(Qt::ISODate);
            for (const QString &unit : std::as_const(units)) {
                if (m_sources.contains(unit))
                    keptSources.insert(unit == held.unit ? movedUnit(i) : unit, m_sources.value(unit));
            }
        }
    }
    // A step for each row and each day; the window takes its turn between them.
    // A session moved may add a day.
    const int steps = int(going.size() + puttingBack.size() + dates.size() + moves.size()) + 1;
    int done = 0;
    const auto step = [&](int count) {
        done += count;
        if (progress)
            progress(done, steps);
    };
    // One row at a time: what takes the time is freeing the pages of its recordings, which a
    // statement of many rows would do as slowly, and in one piece.
    for (qint64 row : std::as_const(going)) {
        if (!rows.remove(row))
            return failed("the sessions read again could not replace those stored");
        step(1);
    }
    for (int i : std::as_const(puttingBack)) {
        const Held &held = m_held.at(i);
        const qint64 shift = moves.value(i);
        if (shift == 0 ? !rows.renumber(held.row, held.session->session())
                       : !rows.move(held.row, held.session->session() + shift / 1000, shift))
            return failed("a session kept could not be put back");
        step(1);
    }
    // What the user set on a session stays set on what was read again in its place.
    const QSet<const Session *> goingAway(gaveWay.cbegin(), gaveWay.cend());
    for (int i = 0; i < m_held.size(); ++i) {
        if (!why.at(i).isEmpty() || m_held.at(i).session->enabled(true))
            continue;
        for (Session *s : std::as_const(counterparts.at(i))) {
            if (goingAway.contains(s) || !s->enabled(true))
                continue;
            if (s->databaseId() > 0 && !rows.updateEnabled(s->databaseId(), false))
                return failed("a session read again could not be kept disabled");
            s->s_enabled = false;
            if (Day *day = m_machine->m_days.value(s->date()))
                day->invalidateCache();
        }
    }
    QSet<QString> movedFrom;
    for (auto it = moves.cbegin(); it != moves.cend(); ++it) {
        if (movedUnit(it.key()) != m_held.at(it.key()).unit)
            movedFrom.insert(m_held.at(it.key()).unit);
    }
    // What the run did not note again (it stopped early, or never reads it) stays noted as it was:
    // the backup holds it or the sessions read from it are kept. Read again under another name,
    // it is noted under that one. An upgrade that read all leaves only what this version notes:
    // an earlier form's notes (a night's, where sessions are noted now) would name recordings
    // a later run in another zone reads under other ids.
    const bool onlyThisForm = m_upgrade && !aborted;
    for (auto it = m_sources.cbegin(); it != m_sources.cend(); ++it) {
        if (!now.contains(it.key())) {
            if (!readUnits(it.key()).isEmpty() || movedFrom.contains(it.key()) || onlyThisForm)
                continue;
            keptSources.insert(it.key(), it.value());
        } else if (it.key().isEmpty()) {
            // Files read through are noted one by one: those the run did not read through again.
            QList<FileFingerprint> readThrough = now.value(it.key());
            for (const FileFingerprint &file : it.value()) {
                if (std::none_of(readThrough.cbegin(), readThrough.cend(),
                                 [&file](const FileFingerprint &f) { return f.fileName == file.fileName; }))
                    readThrough.append(file);
            }
            if (readThrough.size() > now.value(it.key()).size())
                keptSources.insert(it.key(), readThrough);
        }
    }
    // What the run noted for a session that gave way is no source of the one kept in its place:
    // under its id, or the night it was read from. A session stored before its sources were kept
    // stays without them, or the next rebuild would take the shorter reading for its own.
    for (Session *s : std::as_const(gaveWay)) {
        const QString unit = unitOfRead.value(s);
        QStringList units{unit};
        const QDate night = m_loader ? m_loader->sourceNightOf(s->session()) : QDate();
        for (const QDate &of : nightsOf(now.value(unit)) + QSet<QDate>{night})
            units << of.toString(Qt::ISODate);
        for (const QString &u : std::as_const(units)) {
            if (!u.isEmpty() && now.contains(u) && !keptSources.contains(u) && !droppedUnits.contains(u))
                droppedUnits.append(u);
        }
    }
    if ((!keptSources.isEmpty() || !droppedUnits.isEmpty()) && !files.replaceSources(machineId, keptSources, droppedUnits))
        return failed("the sources of the sessions kept could not be noted");
    // The run repaired the stored summaries while the sessions set aside still had their rows.
    if (!m_machine->repairStoredSummaries())
        return failed("the stored summaries could not be repaired");
    step(1);

    for (Session *s : std::as_const(gaveWay)) {
        m_machine->unlinkSession(s);
        m_gaveWay.append(s);
    }
    for (int i = 0; i < m_held.size(); ++i) {
        Held &held = m_held[i];
        if (why.at(i).isEmpty()) {
            ++m_replaced;
            continue;
        }
        if (moves.contains(i)) {
            held.storedId = held.session->session();
            held.shift = moves.value(i);
            moveSession(held.session, SessionID(held.storedId + held.shift / 1000), held.shift);
        }
        held.inMachine = m_machine->AddSession(held.session, true);
        if (!held.inMachine)
            qWarning() << "DeviceRebuild: could not put back session" << held.session->session();
        dates.insert(held.session->date());
        m_kept.append({held.session->session(), held.session->date(), why.at(i), causes.at(i)});
    }

    // The channels the machine reports are those of the sessions it now holds, as the next start
    // finds them: not those of a session that gave way.
    {
        QMutexLocker lock(&m_machine->m_channelsMutex);
        m_machine->m_availableChannels.clear();
        m_machine->m_availableSettings.clear();
    }
    for (Session *s : std::as_const(m_machine->sessionList()))
        m_machine->registerSessionChannels(s);
    m_machine->refreshChannelsWithData();

    // The days as memory now holds them: those read or put back, and any other whose sessions
    // changed (moved to another day by the zone this run is in); a day left empty has no summary.
    // The rows of machines whose upgrade is still ahead stay: memory does not hold their days.
    const qint64 profileId = m_machine->profileDatabaseId();
    if (profileId > 0 && m_machine->m_profile
        && !DailySummaryRepository().reconcile(profileId, m_machine->m_profile->dayMap(), dates,
                                               m_machine->m_profile->heldBackDates()))
        return failed("the daily summaries could not be computed");
    step(steps - done);
    return true;
}

void DeviceRebuild::finish(bool kept)
{
    const QList<Held> held = std::exchange(m_held, {});
    for (Held h : held) {
        // A session moved to this run's clock goes back where the rollback put its rows.
        if (!kept && h.shift != 0) {
            if (h.inMachine) {
                if (Day *day = m_machine->m_days.value(h.session->date()); day && !m_emptied.contains(day))
                    m_emptied.append(day);
                m_machine->unlinkSession(h.session);
            }
            moveSession(h.session, h.storedId, -h.shift);
            h.inMachine = false;
        }
        // Put back already, or never taken out (setting aside stopped half-way).
        if (h.inMachine || m_machine->SessionExists(h.session->session()) == h.session)
            continue;
        if (kept) {
            delete h.session;
            continue;
        }
        // A session of the rolled-back run in its place has no row either.
        Session *other = m_machine->SessionExists(h.session->session());
        if (other && other != h.session) {
            m_machine->unlinkSession(other);
            delete other;
        }
        h.session->setDatabaseId(h.row);
        if (!m_machine->AddSession(h.session, true)) {
            qWarning() << "DeviceRebuild: could not put back session" << h.session->session();
            delete h.session;
        }
    }
    qDeleteAll(std::exchange(m_gaveWay, {}));
    if (!kept)
        m_kept.clear();
    if (std::exchange(m_machineEmptied, false) && !kept) {
        m_machine->m_firstDay = m_firstDay;
        m_machine->m_lastDay = m_lastDay;
        m_machine->m_firstSession = m_firstSession;
        QMutexLocker lock(&m_machine->m_channelsMutex);
        m_machine->m_availableChannels = m_availableChannels;
        m_machine->m_availableSettings = m_availableSettings;
        m_machine->m_channelsWithData = m_channelsWithData;
        m_machine->m_channelsSummarised = m_channelsSummarised;
    }
    deleteUnheldDays(m_machine->m_profile, std::exchange(m_emptied, {}));
}

QString DeviceRebuild::keptLine(bool notReadAgain) const
{
    if (m_kept.isEmpty())
        return QString();
    // Each night once, by its weightiest cause: a night the backup lacks some of is said so.
    QMap<QDate, KeptSession::Cause> nights;
    for (const KeptSession &s : m_kept) {
        const auto night = nights.constFind(s.date);
        if (night == nights.cend() || s.cause < night.value())
            nights.insert(s.date, s.cause);
    }
    QList<QDate> lacking;
    QList<QDate> differing;
    QList<QDate> notRead;
    QList<QDate> notGivenBack;
    for (auto it = nights.cbegin(); it != nights.cend(); ++it) {
        switch (it.value()) {
        case KeptSession::Cause::Lacks:
            lacking.append(it.key());
            break;
        case KeptSession::Cause::Differs:
            differing.append(it.key());
            break;
        case KeptSession::Cause::NotReadYet:
            notRead.append(it.key());
            break;
        case KeptSession::Cause::NotGivenBack:
            notGivenBack.append(it.key());
            break;
        }
    }
    const QLocale locale;
    const auto dates = [&locale](const QList<QDate> &list, int most) {
        QStringList texts;
        for (const QDate &night : list.mid(0, most))
            texts << locale.toString(night, QLocale::ShortFormat);
        if (list.size() > most)
            texts << QCoreApplication::translate("DeviceRebuild", "and %n more", "", int(list.size()) - most);
        return texts.join(QStringLiteral(", "));
    };
    QStringList lines;
    // The nights the backup lacks or holds changed come first: rebuilding again will not read
    // them. The log names them all; the message stays within a screen.
    const int fromBackup = int(lacking.size() + differing.size());
    QString backupSays;
    if (!differing.isEmpty() && !lacking.isEmpty())
        backupSays = QCoreApplication::translate("DeviceRebuild",
                                                 "%n night(s) were kept as they were, not rebuilt: Quilm's backup of "
                                                 "the device lacks the recordings of some (%1) and holds those of the "
                                                 "others changed since they were read (%2).",
                                                 "", fromBackup)
                         .arg(dates(lacking, 15), dates(differing, 15));
    else if (!differing.isEmpty())
        backupSays = QCoreApplication::translate("DeviceRebuild",
                                                 "%n night(s) were kept as they were, not rebuilt: Quilm's backup of "
                                                 "the device holds their recordings changed since they were read (%1).",
                                                 "", fromBackup)
                         .arg(dates(differing, 30));
    else if (!lacking.isEmpty())
        backupSays = QCoreApplication::translate("DeviceRebuild",
                                                 "%n night(s) were kept as they were, not rebuilt: Quilm's backup of "
                                                 "the device lacks their recordings (%1).",
                                                 "", fromBackup)
                         .arg(dates(lacking, 30));
    if (!backupSays.isEmpty())
        lines << backupSays + QLatin1Char(' ')
                + QCoreApplication::translate("DeviceRebuild",
                                              "Import the SD card they came from to keep its files in the backup.");
    if (!notGivenBack.isEmpty())
        lines << QCoreApplication::translate("DeviceRebuild",
                                             "%n night(s) were kept as they were, not rebuilt: reading Quilm's "
                                             "backup of the device gave back nothing that is their sessions (%1).",
                                             "", int(notGivenBack.size()))
                     .arg(dates(notGivenBack, 30));
    if (notReadAgain && !notRead.isEmpty())
        lines << QCoreApplication::translate("DeviceRebuild",
                                             "The sessions of %n night(s) that the rebuild had not read again were "
                                             "kept as they were (%1). Rebuild again to read them from the backup.",
                                             "", int(notRead.size()))
                     .arg(dates(notRead, 10));
    return lines.join(QStringLiteral("\n\n"));
}

QString DeviceRebuild::keptLog() const
{
    QStringList parts;
    for (const KeptSession &s : m_kept)
        parts << QStringLiteral("%1 (%2): %3").arg(s.id).arg(s.date.toString(Qt::ISODate), s.why);
    return QStringLiteral("kept %1 session(s) as they were, not rebuilt from the backup%2: %3")
        .arg(m_kept.size())
        .arg(m_aborted ? QStringLiteral(" (aborted)") : QString())
        .arg(parts.join(QStringLiteral("; ")));
}

bool DeviceRebuild::purgeMachine(Profile *profile, Machine *machine, const Progress &progress)
{
    // A session whose rows could not be deleted keeps the machine: its days still hold it.
    if (!machine->Purge(kPurgeGuard, progress) || !machine->sessionList().isEmpty())
        return false;

    machine->m_sessions.clear();
    machine->m_days.clear();

    QString path = machine->getDataPath();
    path.chop(1);
    qDebug().noquote() << "path to device" << terminalSafe(path);

    const qint64 rowId = machine->m_databaseId;
    profile->removeMachine(machine);
    delete machine;
    if (rowId > 0 && !MachineRepository().remove(rowId))
        qWarning() << "DeviceRebuild::purgeMachine: the device's row" << rowId << "could not be deleted";

    // The next opening of the profile tries again: the sessions are gone already.
    if (!profile->reconcileDailySummaries())
        qWarning() << "DeviceRebuild::purgeMachine: the daily summaries of the device's days could not be removed";

    if (!path.isEmpty() && !QDir().rmdir(path)) {
        // The backup folder kept inside is the ordinary reason, and no fault.
        const QStringList left = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (left == QStringList{QStringLiteral("Backup")})
            qDebug().noquote() << "Could not remove device directory (may not be empty), leaving intact:"
                               << terminalSafe(path);
        else
            qWarning().noquote() << "Could not remove device directory (may not be empty), leaving intact:"
                                 << terminalSafe(path);
    }
    profile->StoreMachines();
    removeStatisticsCache(profile);
    return true;
}
