#include "DormLib/model/machine.h"

#include "DormLib/common/dataFolder.h"
#include "DormLib/common/fileUtils.h"
#include "DormLib/common/logger.h"
#include "DormLib/database/machineRepository.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/model/day.h"
#include "DormLib/model/dayMap.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/userInfo.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/eventList.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPixmap>
#include <QRegularExpression>

#include <algorithm>

#include <cstdlib>
#include <ctime>

namespace {

// The session id read as seconds since the epoch, as the refusal messages show it.
QString bracketedDate(SessionID id)
{
    return QLatin1Char('[')
        + QDateTime::fromSecsSinceEpoch(id).toString(QStringLiteral("MMM dd, yyyy hh:mm:ss"))
        + QLatin1Char(']');
}

QString profilesRoot()
{
    const QString pattern = QStringLiteral("{home}/Profiles/");
    return p_pref ? p_pref->Expand(pattern) : Preferences().Expand(pattern);
}

// Whole minutes from one instant to another (ms), the first taken to whole seconds; toward zero.
qint64 minutesBetween(qint64 fromMs, qint64 toMs)
{
    const qint64 fromSecondsMs = (fromMs / 1000) * 1000;
    return (toMs - fromSecondsMs) / 60000;
}

// A day shows one machine of a type (Day::ranksBefore). When the one shown has left the day, the
// other machines filed on that date offer their sessions of it again, and the first in rank stays.
void refillDay(const Profile *profile, Day *day, const QDate &date, MachineType type)
{
    if (!profile || day->machine(type))
        return;
    for (Machine *m : profile->GetMachines(type)) {
        if (m->m_days.value(date, nullptr) != day)
            continue;
        QList<Session *> filed;
        for (Session *t : std::as_const(m->m_sessions)) {
            if (t->date() == date)
                filed.append(t);
        }
        std::sort(filed.begin(), filed.end(),
                  [](const Session *a, const Session *b) { return a->session() < b->session(); });
        for (Session *t : std::as_const(filed))
            day->addSession(t);
    }
}

} // namespace

bool isSafePathComponent(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String("..")))
        return false;
    if (name.trimmed() != name)
        return false;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control || c == QLatin1Char('/') || c == QLatin1Char('\\')
            || c == QLatin1Char('{') || c == QLatin1Char('}') || c == QLatin1Char(':'))
            return false;
    }
    return true;
}

QString statisticsCachePath(const Profile *profile)
{
    if (!profile)
        return QString();
    const QString cache = profile->Expand(QStringLiteral("{DataFolder}/RXChanges.cache"));
    // Without a data folder the name would point at the file-system root.
    return liesInside(cache, profilesRoot()) ? cache : QString();
}

void removeStatisticsCache(Profile *profile)
{
    const QString cache = statisticsCachePath(profile);
    if (!cache.isEmpty())
        QFile::remove(cache);
}

void deleteUnheldDays(Profile *profile, const QList<Day *> &days)
{
    for (Day *day : days) {
        if (!day->sessions().isEmpty() || !profile)
            continue;
        bool held = std::find(profile->dayMap().cbegin(), profile->dayMap().cend(), day) != profile->dayMap().cend();
        for (const Machine *machine : profile->GetMachines(MT_UNKNOWN)) {
            const auto &own = machine->m_days;
            held = held || std::find(own.cbegin(), own.cend(), day) != own.cend();
        }
        if (!held)
            delete day;
    }
}

QString toHex8(quint32 value)
{
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0'));
}

MachineRecord machineIdentityRecord(const MachineInfo &info, MachineID id, qint64 profileId)
{
    MachineRecord record;
    record.profile_id = profileId;
    record.machine_id = id;
    record.loader_name = info.loadername;
    record.machine_type = info.type;
    record.brand = info.brand;
    record.model = info.model;
    record.series = info.series;
    record.model_number = info.modelnumber;
    record.serial_number = info.serial;
    record.last_imported = info.lastimported.toString(Qt::ISODate);
    return record;
}

bool applyInfoToRecord(MachineRecord &row, const MachineInfo &info, MachineID id)
{
    bool changed = false;
    const auto copyText = [&changed](QString &field, const QString &value) {
        if (!value.isEmpty() && value != field) {
            field = value;
            changed = true;
        }
    };
    copyText(row.brand, info.brand);
    copyText(row.model, info.model);
    copyText(row.model_number, info.modelnumber);
    copyText(row.serial_number, info.serial);
    copyText(row.series, info.series);
    if (id != 0 && row.machine_id != qint64(id)) {
        row.machine_id = id;
        changed = true;
    }
    if (info.dataversion != 0 && row.data_version != info.dataversion) {
        row.data_version = info.dataversion;
        changed = true;
    }
    return changed;
}

Machine::Machine(Profile *profile, MachineID id)
    : m_id(id)
    , m_profile(profile)
{
    if (m_id != 0)
        return;
    QList<MachineID> taken;
    if (m_profile) {
        for (const Machine *other : m_profile->GetMachines(MT_UNKNOWN))
            taken.append(other->m_id);
    }
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // 0 means "no id" to the storage code, so it is never drawn.
    do {
        m_id = static_cast<MachineID>(std::rand());
    } while (m_id == 0 || taken.contains(m_id));
}

Machine::~Machine() = default;

void Machine::setInfo(const MachineInfo &info)
{
    const MachineInfo old = m_info;
    m_info = info;
    if (old.purgedate.isValid())
        m_info.purgedate = old.purgedate;
    m_loader = lookupLoaderByName(m_info.loadername);

    const bool identityChanged = m_info.brand != old.brand || m_info.model != old.model
        || m_info.modelnumber != old.modelnumber || m_info.serial != old.serial || m_info.series != old.series
        || m_info.dataversion != old.dataversion;
    if (m_databaseId <= 0 || !identityChanged)
        return;
    MachineRepository repository;
    MachineRecord row = repository.findById(m_databaseId);
    if (row.id <= 0)
        return;
    const int oldVersion = row.data_version;
    if (applyInfoToRecord(row, m_info, m_id)) {
        qDebug().noquote() << "Machine::setInfo(): Persisting identity update for" << m_info.loadername
                           << m_info.serial << "model" << row.model << "data version" << oldVersion << "->"
                           << row.data_version;
        repository.update(row);
    }
}

bool Machine::storeDataVersion(int version)
{
    m_info.dataversion = version;
    if (m_databaseId <= 0)
        return false;
    MachineRepository repository;
    MachineRecord row = repository.findById(m_databaseId);
    if (row.id <= 0)
        return false;
    row.data_version = version;
    return repository.update(row);
}

void Machine::setLoaderName(const QString &name)
{
    m_info.loadername = name;
    m_loader = lookupLoaderByName(name);
}

QString Machine::hexID() const
{
    return toHex8(m_id);
}

qint64 Machine::profileDatabaseId() const
{
    return m_profile ? m_profile->databaseId() : 0;
}

QString Machine::getPixmapPath() const
{
    return m_loader ? m_loader->seriesPixmapPath(m_info.series) : QString();
}

const QPixmap &Machine::getPixmap()
{
    if (m_loader)
        return m_loader->seriesPixmap(m_info.series);
    static const QPixmap none;
    return none;
}

Session *Machine::SessionExists(SessionID id) const
{
    return m_sessions.value(id, nullptr);
}

bool Machine::AddSession(Session *s, bool allowOldSessions, bool splitPiece)
{
    if (!s) {
        qCritical() << "AddSession() called with a null object";
        return false;
    }
    if (!m_profile) {
        qCritical() << "AddSession() called without a valid profile";
        return false;
    }
    const SessionID id = s->session();
    if (m_sessions.contains(id)) {
        qCritical().noquote() << "Machine::AddSession called with duplicate session" << id << bracketedDate(id)
                              << "for machine" << m_info.serial;
        return false;
    }
    if (s->first() == 0) {
        qWarning().noquote() << "Machine::AddSession called with session" << id << bracketedDate(id)
                             << "with first=0";
        return false;
    }
    const ImportSettings *settings = m_profile->session;
    if (!allowOldSessions && settings->ignoreOlderSessions()
        && s->last() < settings->ignoreOlderSessionsDate().toMSecsSinceEpoch()) {
        qDebug() << id << "Ignoring old session";
        return false;
    }

    registerSessionChannels(s);
    registerChannelsWithData(s);
    if (id > m_highestSessionId)
        m_highestSessionId = id;

    const bool locked = settings->lockSummarySessions() && s->summaryOnly();
    const QTime splitTime = locked ? QTime(12, 0) : settings->daySplitTime();
    qint64 window = locked || splitPiece ? 0 : qint64(settings->combineCloserSessions());
    const qint64 ignoreShorter = qint64(settings->ignoreShorterSessions());
    const qint64 lengthMinutes = (s->last() - s->first()) / 60000;

    m_sessions.insert(id, s);

    // An unfiled session has no date yet, so first() is its raw start.
    const qint64 rawStart = s->first();
    const qint64 start = rawStart + clockOffset(QDateTime::fromMSecsSinceEpoch(rawStart).date());
    const QDateTime startTime = QDateTime::fromMSecsSinceEpoch(start);
    QDate date = startTime.date();
    Day *combineNext = nullptr;

    if (start < QDateTime(date, splitTime).toMSecsSinceEpoch()) {
        date = date.addDays(-1);
    } else if (window > 0) {
        const QDate previous = date.addDays(-1);
        const QDate next = date.addDays(1);
        if (Day *day = m_days.value(previous, nullptr)) {
            const qint64 gap = minutesBetween(day->last(), start);
            if (gap < window) {
                date = previous;
            } else {
                const int pastSplit = splitTime.secsTo(startTime.time().addMSecs(-startTime.time().msec()));
                const MachineLoader *loader = loaderForMachine(s->machine());
                if (pastSplit <= 1 && loader && loader->rollsOverAtDaySplit())
                    date = previous;
            }
        } else if (Day *day = m_days.value(next, nullptr)) {
            const qint64 gap = minutesBetween(start, (day->first() / 1000) * 1000);
            if (gap < window)
                combineNext = day;
        }
    }

    if (lengthMinutes < ignoreShorter)
        return true;

    widenDateRange(m_firstDay, m_lastDay, m_firstSession, date);

    Day *day = m_days.value(date, nullptr);
    if (!day) {
        day = m_profile->addDay(date);
        m_days.insert(date, day);
    }
    day->addSession(s);

    if (combineNext) {
        const QList<Session *> moving = combineNext->sessions();
        for (Session *t : moving) {
            // The next day also lists other machines' sessions: those are not ours to move.
            if (t->machine() != this)
                continue;
            if (settings->lockSummarySessions() && t->summaryOnly())
                continue;
            unlinkSession(t);
            m_sessions.insert(t->session(), t);
            day->addSession(t);
        }
        // Emptied, the day is no longer listed: nothing else would delete it.
        deleteUnheldDays(m_profile, {combineNext});
    }
    return true;
}

bool Machine::unlinkSession(Session *s)
{
    if (!s)
        return false;
    bool result = false;
    const auto entry = m_sessions.find(s->session());
    if (entry != m_sessions.end() && entry.value() == s) {
        m_sessions.erase(entry);
        result = true;
    }

    QList<QPair<QDate, Day *>> holding;
    for (auto it = m_days.cbegin(); it != m_days.cend(); ++it) {
        if (it.value()->m_sessions.contains(s))
            holding.append({it.key(), it.value()});
    }
    const MachineType type = s->type();
    for (const auto &[date, day] : holding) {
        if (day->m_sessions.removeAll(s) == 0)
            continue;
        result = true;
        const bool typeLeft = std::any_of(day->m_sessions.cbegin(), day->m_sessions.cend(),
                                          [type](const Session *other) { return other && other->type() == type; });
        if (!typeLeft) {
            day->m_machines.remove(type);
            m_days.remove(date);
            refillDay(m_profile, day, date, type);
        }
        if (day->m_sessions.isEmpty() && m_profile)
            m_profile->removeDay(day);
    }
    // A machine hidden on a date (another of its type ranks first) holds the date's day without
    // being in it: with its last session of that date it lets go of the day too.
    const QDate filed = s->date();
    const Day *hidden = m_days.value(filed, nullptr);
    if (hidden
        && std::none_of(hidden->m_sessions.cbegin(), hidden->m_sessions.cend(),
                        [this](const Session *t) { return t && t->machine() == this; })
        && std::none_of(m_sessions.cbegin(), m_sessions.cend(), [&filed](const Session *t) { return t->date() == filed; }))
        m_days.remove(filed);
    return result;
}

bool Machine::unlinkDay(Day *day)
{
    return removeDayEntry(m_days, day);
}

QDate Machine::pickDate(qint64 start) const
{
    const ImportSettings *settings = m_profile ? m_profile->session : nullptr;
    const QTime splitTime = settings ? settings->daySplitTime() : QTime(12, 0);
    const qint64 window = settings ? qint64(settings->combineCloserSessions()) : 0;
    const QDate date = QDateTime::fromMSecsSinceEpoch(start).date();
    if (start < QDateTime(date, splitTime).toMSecsSinceEpoch())
        return date.addDays(-1);
    if (window > 0) {
        if (const Day *day = m_days.value(date.addDays(-1), nullptr)) {
            if (minutesBetween(day->last(), start) < window)
                return date.addDays(-1);
        }
    }
    return date;
}

bool Machine::hasModifiedSessions() const
{
    return std::any_of(m_sessions.cbegin(), m_sessions.cend(), [](const Session *s) { return s && s->IsChanged(); });
}

void Machine::registerSessionChannels(Session *s)
{
    QMutexLocker lock(&m_channelsMutex);
    for (ChannelID code : s->s_availableChannels)
        m_availableChannels[code] = true;
    for (ChannelID code : s->s_availableSettings)
        m_availableSettings[code] = true;
}

void Machine::registerChannelsWithData(Session *s)
{
    QMutexLocker lock(&m_channelsMutex);
    for (auto it = s->s_count.cbegin(); it != s->s_count.cend(); ++it) {
        if (it.value() > 0)
            m_channelsWithData.insert(it.key());
    }
    for (auto it = s->s_eventlist.cbegin(); it != s->s_eventlist.cend(); ++it) {
        if (m_channelsWithData.contains(it.key()))
            continue;
        const QList<EventList *> &lists = it.value();
        if (std::any_of(lists.cbegin(), lists.cend(), [](const EventList *e) { return e && e->count() != 0; }))
            m_channelsWithData.insert(it.key());
    }
}

QList<ChannelID> Machine::availableChannels(quint32 mask) const
{
    QMutexLocker lock(&m_channelsMutex);
    QList<ChannelID> result;
    for (auto it = m_availableChannels.cbegin(); it != m_availableChannels.cend(); ++it) {
        if (quint32(schema::channelList[it.key()].type()) & mask)
            result.append(it.key());
    }
    return result;
}

void Machine::availableChannels(QList<ChannelID> &list, quint32 mask) const
{
    list += availableChannels(mask == 0 ? ~quint32(0) : mask);
}

bool Machine::hasChannel(ChannelID code) const
{
    QMutexLocker lock(&m_channelsMutex);
    return m_channelsWithData.contains(code);
}

bool Machine::refreshChannelsWithData()
{
    {
        QMutexLocker lock(&m_channelsMutex);
        m_channelsWithData.clear();
    }
    for (Session *s : std::as_const(m_sessions))
        registerChannelsWithData(s);
    QMutexLocker lock(&m_channelsMutex);
    if (m_channelsWithData == m_channelsSummarised)
        return false;
    m_channelsSummarised = m_channelsWithData;
    return true;
}

bool Machine::hasObstructiveOrCentralHypopnea() const
{
    return hasChannel(0x1011) || hasChannel(0x1012);
}

QString Machine::getDataPath()
{
    const QString root = profilesRoot();
    const QString userName = m_profile ? m_profile->user->userName() : QString();
    if (!isSafePathComponent(userName)) {
        qWarning().noquote() << "Machine::getDataPath(): profile name" << userName << "is no usable folder name";
        m_dataPath.clear();
        return m_dataPath;
    }
    const QString profileFolder = root + userName + QLatin1Char('/');

    const bool hasSerial = !m_info.serial.isEmpty();
    const QString loader = isSafePathComponent(m_info.loadername) ? m_info.loadername : hexID();
    const QString serial = hasSerial && isSafePathComponent(m_info.serial) ? m_info.serial : hexID();
    if (loader != m_info.loadername || (hasSerial && serial != m_info.serial)) {
        qWarning().noquote() << "Machine::getDataPath(): device names" << m_info.loadername << m_info.serial
                             << "are no usable folder names; using the machine id" << hexID();
    }
    const QString folder = profileFolder + loader + QLatin1Char('_') + serial + QLatin1Char('/');
    if (!liesInside(folder, profileFolder) || !liesInside(profileFolder, root)) {
        qWarning().noquote() << "Machine::getDataPath():" << terminalSafe(folder) << "lies outside the profile folder";
        m_dataPath.clear();
        return m_dataPath;
    }
    m_dataPath = folder;
    return m_dataPath;
}

QString Machine::getEventsPath()
{
    const QString path = getDataPath();
    return path.isEmpty() ? path : path + QStringLiteral("Events/");
}

QString Machine::getSummariesPath()
{
    const QString path = getDataPath();
    return path.isEmpty() ? path : path + QStringLiteral("Summaries/");
}

QString Machine::getBackupPath()
{
    const QString data = getDataPath();
    const QString path = data.isEmpty() ? data : data + QStringLiteral("Backup/");
    qDebug().noquote() << QStringLiteral("Backup Path is ") + path;
    return path;
}

qint64 Machine::diskSpaceSummaries()
{
    const QString path = getSummariesPath();
    return path.isEmpty() ? 0 : dirSize(path);
}

qint64 Machine::diskSpaceEvents()
{
    const QString path = getEventsPath();
    return path.isEmpty() ? 0 : dirSize(path);
}

qint64 Machine::diskSpaceBackups()
{
    const QString path = getBackupPath();
    return path.isEmpty() ? 0 : dirSize(path);
}

qint64 Machine::dirSize(const QString &path)
{
    const QDir dir(path);
    if (!dir.exists())
        return 0;
    qint64 size = 0;
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        size += file.size();
    // Linked folders are not followed: a link back up would never end.
    for (const QString &sub : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot
                                            | QDir::NoSymLinks))
        size += dirSize(path + QLatin1Char('/') + sub);
    return size;
}

bool Machine::Purge(int guard, const std::function<void(int, int)> &progress)
{
    if (guard != kPurgeGuard)
        return false;
    const QString path = getDataPath();
    if (path.isEmpty()) {
        qWarning() << "Machine::Purge(): no safe data folder for this machine; nothing purged";
        return false;
    }
    const QDir dir(path);
    // The sessions live in the database: a missing folder only means there are no files to remove.
    const bool hasFolder = dir.exists();
    if (hasFolder) {
        if (!QFileInfo(path).isReadable())
            return false;
        const QString profileFolder = QDir::cleanPath(path + QStringLiteral(".."));
        if (!canonicallyInside(path, profileFolder)) {
            qWarning().noquote() << "Machine::Purge():" << terminalSafe(path)
                                 << "leads outside the profile folder; nothing purged";
            return false;
        }
    }
    qDebug().noquote() << "Purging" << m_info.loadername << m_info.serial << terminalSafe(dir.absolutePath());

    if (hasFolder) {
        QFile::remove(path + QStringLiteral("/imported_files.csv"));
        QFile::remove(path + QStringLiteral("/Summaries.xml.gz"));
        QFile::remove(path + QStringLiteral("/Sessions.info"));
    }
    removeStatisticsCache(m_profile);

    const QList<Session *> sessions = m_sessions.values();
    const QList<Day *> days = m_days.values();
    const int total = int(sessions.size());
    int kept = 0;
    int done = 0;
    for (Session *s : sessions) {
        if (progress)
            progress(done, total);
        ++done;
        if (!s->Destroy()) {
            // Its rows are still stored: it stays in the machine and its days.
            qWarning().noquote() << "Could not destroy " + m_info.loadername + " (" + m_info.serial + ") session"
                                 << s->session();
            ++kept;
            continue;
        }
        for (Day *day : days)
            day->m_sessions.removeAll(s);
        delete s;
    }
    if (progress)
        progress(total, total);
    for (Day *day : days) {
        // A kept session another machine hides on the date is not in the day, but keeps it too.
        const bool holdsKept = std::any_of(day->m_sessions.cbegin(), day->m_sessions.cend(),
                                           [this](const Session *s) { return s && s->machine() == this; })
            || std::any_of(m_sessions.cbegin(), m_sessions.cend(),
                           [day](const Session *s) { return s->date() == day->m_date; });
        if (holdsKept)
            continue;
        day->removeMachine(this);
        unlinkDay(day);
        refillDay(m_profile, day, day->m_date, type());
    }
    deleteUnheldDays(m_profile, days);
    if (kept > 0)
        return false;
    if (!hasFolder)
        return true;

    for (const QString &name : {QStringLiteral("Events"), QStringLiteral("Summaries")}) {
        const QString sub = path + name;
        const QFileInfo info(sub);
        if (!info.exists())
            continue;
        // A link would make the recursive removal empty the folder it points at.
        if (info.isSymLink() || !canonicallyInside(sub, path)) {
            qWarning().noquote() << "Machine::Purge(): not removing" << sub << "which leads outside"
                                 << terminalSafe(path);
            continue;
        }
        QDir(sub).removeRecursively();
    }

    static const QRegularExpression number(QStringLiteral("^\\d+$"));
    int failures = 0;
    const QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
    for (const QFileInfo &file : files) {
        const QString fullPath = file.canonicalFilePath();
        const QString suffix = fullPath.section(QLatin1Char('.'), -1);
        if (fullPath.contains(QLatin1Char('.')) && number.match(suffix).hasMatch()) {
            qDebug().noquote() << "Deleting " + fullPath;
            if (!QFile::remove(fullPath)) {
                qDebug().noquote() << "Could not purge file" << fullPath;
                ++failures;
            }
        } else {
            qDebug().noquote() << "Didn't bother deleting cruft file" << fullPath;
        }
    }
    if (failures > 0) {
        qWarning().noquote() << "Could not purge path" << failures << "files in " + path;
        return false;
    }
    return true;
}
