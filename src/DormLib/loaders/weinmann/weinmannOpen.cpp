#include "DormLib/loaders/weinmann/weinmannLoader.h"

#include "DormLib/common/localClock.h"
#include "DormLib/common/logger.h"
#include "DormLib/import/importContext.h"
#include "DormLib/import/importStore.h"
#include "DormLib/loaders/weinmann/weinmannChannels.h"
#include "DormLib/loaders/weinmann/weinmannEvents.h"
#include "DormLib/loaders/weinmann/weinmannFlow.h"
#include "DormLib/loaders/weinmann/weinmannImportRun.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDebug>
#include <QFile>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace {

const int kYearBlockSize = 752;
const int kDayRecordSize = 214;

const char *const kIndexOrder[] = {"DeviceConfigOffset", "YearComplianceOffset", "WeekComplianceOffset",
                                   "WCD_Pin_Offset",     "WCD_Pex_Offset",       "WCD_Snore_Offset",
                                   "WCD_Lf_Offset",      "WCD_Events_Offset",    "WCD_IO_Offset"};
const char *const kDetailOrder[] = {"DayComplianceOffset", "TID_Flow_Offset", "TID_Status_Offset",
                                    "TID_P_Offset",        "TID_AMV_Offset",  "TID_Events_Offset"};

// The offsets must rise through the file in this order and the blocks hold their records.
bool indexIsSound(const QHash<QString, int> &index, qint64 fileSize, bool &detail)
{
    auto key = [&index](const char *name, int missing) { return index.value(QString::fromLatin1(name), missing); };
    qint64 previous = 0;
    auto inOrder = [&](const char *name) {
        const qint64 value = key(name, -1);
        if (value < previous || value > fileSize)
            return false;
        previous = value;
        return true;
    };
    for (const char *name : kIndexOrder) {
        if (!inOrder(name))
            return false;
    }
    detail = std::any_of(std::begin(kDetailOrder), std::end(kDetailOrder),
                         [&](const char *name) { return key(name, 0) != 0; });
    if (detail) {
        for (const char *name : kDetailOrder) {
            if (!inOrder(name))
                return false;
        }
    }
    const qint64 weekCount = key("WeekComplianceCount", 0);
    const qint64 dayCount = key("DayComplianceCount", 0);
    if (qint64(key("WeekComplianceOffset", 0)) - key("YearComplianceOffset", 0) < kYearBlockSize)
        return false;
    if (weekCount < 0 || qint64(key("WCD_Pin_Offset", 0)) - key("WeekComplianceOffset", 0) < weinmann::kWeekRecordSize * weekCount)
        return false;
    if (dayCount < 0)
        return false;
    if (detail)
        return qint64(key("TID_Flow_Offset", 0)) - key("DayComplianceOffset", 0) >= kDayRecordSize * dayCount;
    return dayCount == 0;
}

} // namespace

using namespace weinmann;

namespace weinmann {

QDate recordDate(const uchar *p)
{
    bool ok = false;
    const int year = QString::asprintf("%02i%02i", int(p[0]), int(p[1])).toInt(&ok);
    return QDate(ok ? year : 0, p[2], p[3]);
}

qint64 startAt(const QDate &date, int hour, int minute, int second)
{
    const QTime time(hour, minute, second);
    return time.isValid() && date.isValid() ? deviceClockMs(date, time) : -1;
}

qint64 deviceMs(const QDate &date, int hour, int minute, int second)
{
    const QTime time(hour, minute, second);
    if (time.isValid())
        return deviceClockMs(date, time);
    return deviceClockMs(date, QTime(0, 0)) + (hour * 3600LL + minute * 60LL + second) * 1000;
}

FileFingerprint startPart(qint64 deviceStart)
{
    const QByteArray stamp = QDateTime::fromMSecsSinceEpoch(deviceStart, QTimeZone::utc())
                                 .toString(QStringLiteral("yyyyMMdd_HHmmss"))
                                 .toLatin1();
    return ImportedFiles::ofPart(kDataFile + QLatin1Char('#') + QString::fromLatin1(stamp), stamp);
}

// Where a week record counts the minutes of its pressure, expiratory pressure and leak.
const int kSampleCounts[3] = {102, 104, 108};

bool WeekCursor::fits(const WeinmannImportRun &run, const uchar *record) const
{
    const int streamSize[3] = {int(run.pressure.size()), int(run.epap.size()), int(run.leak.size())};
    bool fit = record[68] <= 30 && eventPos + qint64(kEventSize) * u16(record + 110) <= run.weekEvents.size()
        && tablePos + kWeekTableSize <= run.tables.size();
    for (int k = 0; k < 3; ++k)
        fit = fit && streamPos[k] + u16(record + kSampleCounts[k]) <= streamSize[k];
    return fit;
}

void WeekCursor::pass(const uchar *record)
{
    for (int k = 0; k < 3; ++k)
        streamPos[k] += u16(record + kSampleCounts[k]);
    eventPos += qint64(kEventSize) * u16(record + 110);
    tablePos += kWeekTableSize;
}

QList<WeekEntry> weekEntries(const uchar *record, const uchar *table)
{
    QList<WeekEntry> entries;
    const int m = std::min({int(u16(record + 102)), int(u16(record + 104)), int(u16(record + 108))});
    bool nextDay = record[5] < 12;
    QDate workingDate = nextDay ? recordDate(record).addDays(1) : recordDate(record);
    int used = 0;
    for (int s = 0; s < record[68]; ++s) {
        const uchar *entry = table + 6 * s;
        if (!nextDay && entry[1] <= 11) {
            workingDate = workingDate.addDays(1);
            nextDay = true;
        }
        const int d = 2 * u16(entry + 4);
        if (d / 60 + used > m)
            break;
        used += d / 60;
        entries.append({entry, workingDate, nextDay, startAt(workingDate, entry[1], entry[2], entry[3]), d, d / 60});
    }
    return entries;
}

QByteArray readBlock(QFile &file, qint64 from, qint64 to)
{
    QByteArray block(int(std::max<qint64>(to - from, 0)), '\0');
    if (block.isEmpty() || !file.seek(from))
        return block;
    file.read(block.data(), block.size());
    return block;
}

} // namespace weinmann

void WeinmannImportRun::noteDamage(ImportContext *context, const QString &log, const QString &what,
                                   const QString &reason)
{
    damaged = true;
    noteUnreadFile(context, log, file.fileName(), what, reason);
}

Session *WeinmannImportRun::held(SessionID id, qint64 deviceStart) const
{
    if (Session *s = machine->SessionExists(id))
        return s;
    for (const QString &unit : sources.unitsOfFile(startPart(deviceStart).fileName)) {
        if (Session *s = machine->SessionExists(unit.toUInt()))
            return s;
    }
    return nullptr;
}

bool WeinmannImportRun::partChanged(SessionID id, const FileFingerprint &part) const
{
    const FileFingerprint *read = sources.partOf(ImportedSources::unitName(id), kDataFile);
    if (!read || (read->size == part.size && read->hash == part.hash))
        return false;
    qDebug() << "WeinmannLoader: session" << id << "is read again: its part of" << kDataFile << "changed";
    return true;
}

bool WeinmannImportRun::sameStart(const Session *held, qint64 deviceStart, qint64 at) const
{
    const QString unit = ImportedSources::unitName(held->session());
    if (sources.knows(unit))
        return sources.unitsOfFile(startPart(deviceStart).fileName).contains(unit);
    return held->first() == at;
}

int WeinmannLoader::Open(const QString &path)
{
    m_sessionRecords.clear();
    m_dayValues.clear();

    WeinmannImportRun run;
    run.file.setFileName(QString(path).replace('\\', '/') + QStringLiteral("/") + kDataFile);
    const QFileInfo data(run.file.fileName());
    const QString log = QStringLiteral("WeinmannLoader::Open");
    const QString couldNotBeRead = QStringLiteral("could not be read");
    if (const QString why = notAReadableFile(data); !why.isEmpty() || !run.file.open(QIODevice::ReadOnly)) {
        run.noteDamage(context(), log, couldNotBeRead,
                       why.isEmpty() ? QStringLiteral("it cannot be opened: ") + run.file.errorString() : why);
        return -1;
    }
    emit setProgressMax(100);
    emit setProgressValue(0);

    if (loadIndex(run.file) < 1) {
        run.noteDamage(context(), log, couldNotBeRead, QStringLiteral("its index does not parse"));
        return -1;
    }
    run.fileSize = run.file.size();
    if (!indexIsSound(m_index, run.fileSize, run.detail)) {
        run.noteDamage(context(), log, couldNotBeRead, QStringLiteral("the index of WM_DATA.TDF is damaged"));
        return -1;
    }
    if (!run.file.seek(m_index.value(QStringLiteral("DeviceConfigOffset"))) || loadConfig(run.file) < 1) {
        run.noteDamage(context(), log, couldNotBeRead, QStringLiteral("its device configuration does not parse"));
        return -1;
    }
    emit setProgressValue(5);

    if (!p_profile)
        return -1;
    run.machine = ImportStore::findOrCreateMachine(p_profile, identityFromConfig());
    if (!run.machine)
        return -1;
    run.ignoreOlder = p_profile->session->ignoreOlderSessions();
    run.cutoff = p_profile->session->ignoreOlderSessionsDate().toSecsSinceEpoch();
    // The file as it was read through, every session read from it held: one look.
    run.sources.load(run.machine->m_databaseId);
    Machine *machine = run.machine;
    if (run.sources.filesUnchangedSinceRead(
            {data}, [machine](const QString &unit) { return machine->SessionExists(unit.toUInt()) != nullptr; })) {
        qDebug().noquote() << "WeinmannLoader: the card" << terminalSafe(path) << "is as it was when it was read";
        emit setProgressValue(100);
        return 0;
    }

    readYearBlock(run);
    emit setProgressValue(10);
    processPendingEvents();

    m_clock = DeviceClock(QTimeZone::systemTimeZone());
    readWeekBlocks(run);
    addRecordings(run);
    readWeekRecords(run);
    emit setProgressValue(50);
    processPendingEvents();

    readDayRecords(run);

    m_dayValues.clear();
    if (abortRequested()) {
        discardRun();
        qDebug() << "WMLoader: import aborted, nothing stored";
        return 0;
    }

    emit setProgressValue(95);
    int stored = 0;
    bool allStored = finishAddingSessions(&stored);
    m_sessionRecords.clear();
    // The sessions' sources go with them, and the file as read through when nothing of it was
    // damaged (a damaged file is read through again, and named again). Its own bytes are not
    // hashed, which would read it once more: a change of its size or time of change reads it
    // through again, and its parts tell what changed.
    if (allStored && machine->m_databaseId > 0) {
        // A reading the store skipped for another recording under its id, or left out for the
        // longer copy held, is not noted (the held one keeps its notes), nor is the file read
        // through after a skip: the next run reads it and says it again.
        const bool skipped = context() && !context()->sharedIds().isEmpty();
        for (auto it = run.parts.cbegin(); it != run.parts.cend(); ++it) {
            if (machine->SessionExists(it.key()) && !(context() && context()->skippedReadingOf(it.key())))
                run.sources.setSources(ImportedSources::unitName(it.key()), it.value());
        }
        for (auto it = run.toStore.cbegin(); it != run.toStore.cend(); ++it) {
            if (it.value() != it.key() && !machine->SessionExists(it.value()))
                run.sources.drop(ImportedSources::unitName(it.value()));
        }
        if (!run.damaged && !skipped)
            run.sources.noteReadThrough({kDataFile, data.size(),
                                         data.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch(),
                                         QStringLiteral("")});
        allStored = run.sources.store(machine->m_databaseId);
    }
    emit setProgressValue(100);
    if (!allStored) {
        qWarning().noquote() << "WMLoader: not every session of" << terminalSafe(run.file.fileName())
                             << "could be stored - the import is not kept";
        return -1;
    }
    return stored;
}

void WeinmannLoader::readYearBlock(WeinmannImportRun &run)
{
    const qint64 offset = m_index.value(QStringLiteral("YearComplianceOffset"));
    const QByteArray block = readBlock(run.file, offset, offset + kYearBlockSize);
    const uchar *p = bytes(block);
    const QDate lastDay = recordDate(p);
    m_config[QStringLiteral("WM_TherapyTime")] = QString::number(qFromLittleEndian<qint32>(p + 12));
    m_config[QStringLiteral("WM_HumidifierTime")] = QString::number(qFromLittleEndian<qint32>(p + 16));

    m_dayValues.clear();
    if (!lastDay.isValid()) {
        qWarning().noquote() << "WMLoader: the year block of" << terminalSafe(run.file.fileName())
                             << "has no valid last day; no humidifier usage is read";
        return;
    }
    const uchar *slotsA = p + 20;
    const uchar *slotsB = p + 20 + 366;
    QDate date(lastDay.year(), 1, 1);
    for (int i = 0; i < 366; ++i) {
        if (i == 59 && !QDate::isLeapYear(date.year()))
            continue;
        const double value = slotsA[i] != 0 ? slotsB[i] * 100.0 / slotsA[i] : 0.0;
        m_dayValues.insert(date.toString(QStringLiteral("yyyy.MM.dd")), value);
        if (date == lastDay)
            date = date.addYears(-1);
        date = date.addDays(1);
    }
}

void WeinmannLoader::readWeekBlocks(WeinmannImportRun &run)
{
    auto offset = [this](const char *key) { return qint64(m_index.value(QString::fromLatin1(key))); };
    const qint64 dayOffset = offset("DayComplianceOffset");
    const qint64 tablesEnd = dayOffset != 0 && offset("DayComplianceCount") != 0 ? dayOffset : run.fileSize;
    const int count = m_index.value(QStringLiteral("WeekComplianceCount"));
    run.weekRecords =
        readBlock(run.file, offset("WeekComplianceOffset"), offset("WeekComplianceOffset") + qint64(count) * kWeekRecordSize);
    run.pressure = readBlock(run.file, offset("WCD_Pin_Offset"), offset("WCD_Pex_Offset"));
    run.epap = readBlock(run.file, offset("WCD_Pex_Offset"), offset("WCD_Snore_Offset"));
    run.leak = readBlock(run.file, offset("WCD_Lf_Offset"), offset("WCD_Events_Offset"));
    run.weekEvents = readBlock(run.file, offset("WCD_Events_Offset"), offset("WCD_IO_Offset"));
    run.tables = readBlock(run.file, offset("WCD_IO_Offset"), tablesEnd);
}

void WeinmannLoader::readWeekRecords(WeinmannImportRun &run)
{
    const int count = int(run.weekRecords.size() / kWeekRecordSize);
    WeekCursor at;
    for (int w = 0; w < count; ++w) {
        if (abortRequested())
            break;
        const uchar *record = bytes(run.weekRecords) + qint64(w) * kWeekRecordSize;
        if (!at.fits(run, record)) {
            run.noteDamage(context(), QStringLiteral("WeinmannLoader::readWeekRecords"),
                           QStringLiteral("could not be read whole"),
                           QStringLiteral("damaged week record, ignoring the remaining week data (record %1)").arg(w));
            break;
        }

        const QDate date = recordDate(record);
        const int hour = record[5];
        const QDate workingDate = hour < 12 ? date.addDays(1) : date;
        const qint64 start = startAt(workingDate, hour, record[6], record[7]);
        if (start < 0) {
            run.noteDamage(context(), QStringLiteral("WeinmannLoader::readWeekRecords"),
                           QStringLiteral("could not be read whole"),
                           QStringLiteral("skipping a week record without a valid date (record %1)").arg(w));
        } else if (!(run.ignoreOlder && m_clock.ms(start) / 1000 < run.cutoff) && record[68] != 0) {
            // Each session on its own: those held from the same part are passed over, the others
            // (one added later to the night, one whose part changed) are built.
            buildWeekSessions(run, record, at);
        }
        emit setProgressValue(10 + (w * 40) / count);
        processPendingEvents();
        at.pass(record);
    }
    run.weekRecords.clear();
    run.pressure.clear();
    run.epap.clear();
    run.leak.clear();
    run.weekEvents.clear();
    run.tables.clear();
}

void WeinmannLoader::buildWeekSessions(WeinmannImportRun &run, const uchar *record, const WeekCursor &at)
{
    const int eventCount = u16(record + 110);
    int used = 0;
    int cursor = int(at.eventPos);
    int counter = 0;
    const uchar *events = bytes(run.weekEvents);
    int s = 0;
    for (const WeekEntry &week : weekEntries(record, bytes(run.tables) + at.tablePos)) {
        ++s;
        const uchar *entry = week.entry;
        const QDate &workingDate = week.workingDate;
        const bool nextDay = week.nextDay;
        const int d = week.seconds;
        const int n = week.minutes;
        const qint64 deviceStart = week.deviceStart;
        // An entry without a valid time keeps its minutes out of the next.
        if (deviceStart < 0) {
            run.noteDamage(context(), QStringLiteral("WeinmannLoader::buildWeekSessions"),
                           QStringLiteral("could not be read whole"),
                           QStringLiteral("session %1 of a week record of %2 has no valid start")
                               .arg(s)
                               .arg(workingDate.toString(Qt::ISODate)));
            used += n;
            continue;
        }
        // The rest of the session lies as far after its start as the device counted.
        const qint64 first = m_clock.ms(deviceStart);
        const qint64 start = first / 1000;
        const qint64 last = first + d * 1000LL;

        // The session's events: those up to the first after its end.
        const int eventsFrom = cursor;
        QList<WeinmannEvent> found;
        while (counter < eventCount) {
            const uchar *e = events + cursor;
            const int type = e[0];
            const int hour = e[1];
            if (type == 255 && hour == 255)
                break;
            const QDate date = !nextDay && hour <= 11 ? workingDate.addDays(1) : workingDate;
            const qint64 t = first + deviceMs(date, hour, e[2], e[3]) - deviceStart;
            if (t > last && !((type & 0x80) && hour <= 24))
                break;
            cursor += kEventSize;
            ++counter;
            if (t < first || t > last)
                continue;
            const ChannelID channel = weinmannEventChannel(type);
            if (channel != 0)
                found.append({t - 2000, qint16(std::floor(s16(e + 4) / 10.0)), channel});
        }

        // What it is read from: the record's date, its entry, its minutes and its events.
        PartRecords read;
        read.raw(record, 4).raw(record + 5, 1).raw(entry, 6);
        read.raw(bytes(run.pressure) + at.streamPos[0] + used, n)
            .raw(bytes(run.epap) + at.streamPos[1] + used, n)
            .raw(bytes(run.leak) + at.streamPos[2] + used, n)
            .raw(events + eventsFrom, cursor - eventsFrom);
        const FileFingerprint part = read.part(kDataFile);
        // Held: a detailed session stays (its day record is its source), a week session is read
        // again only when its part changed, and the store tells whether the reading takes its place
        // (the night read on) or changes nothing (an older copy of the card).
        if (Session *held = run.held(SessionID(start), deviceStart)) {
            if (held->channelList().contains(ch::FlowRate) || !run.partChanged(held->session(), part)) {
                used += n;
                continue;
            }
            run.toStore.insert(SessionID(start), held->session());
        }

        auto *session = new Session(run.machine, SessionID(start));
        session->setChanged(true);
        session->setEventsLoaded(true);
        session->set_first(first);
        session->set_last(last);
        decodeSettings(session);

        if (n > 0) {
            const qint64 span = n * 60000LL;
            session->AddEventList(ch::Pressure, EventListType::Waveform, 0.1F, 0.0F, 0.0F, 0.0F, 60000.0F)
                ->AddWaveform(first, reinterpret_cast<const quint8 *>(bytes(run.pressure) + at.streamPos[0] + used), n,
                              span);
            session->AddEventList(ch::EPAP, EventListType::Waveform, 0.1F, 0.0F, 0.0F, 0.0F, 60000.0F)
                ->AddWaveform(first, reinterpret_cast<const quint8 *>(bytes(run.epap) + at.streamPos[1] + used), n, span);
            QVector<qint16> leak(n);
            const uchar *leakBytes = bytes(run.leak) + at.streamPos[2] + used;
            for (int i = 0; i < n; ++i)
                leak[i] = qint16(std::max(decodeFlowByte(leakBytes[i]), 0));
            session->AddEventList(ch::Leak, EventListType::Waveform, 0.1F, 0.0F, 0.0F, 0.0F, 60000.0F)
                ->AddWaveform(first, leak.constData(), n, span);
        }

        QHash<ChannelID, EventList *> cache;
        for (const WeinmannEvent &event : filterOverlappingEvents(found)) {
            // The week data's RERAs only suppress central events.
            if (event.channel != ch::RERA)
                addWeinmannEvent(session, cache, event);
        }

        session->UpdateSummaries();
        run.parts.insert(SessionID(start), {part, startPart(deviceStart)});
        handOver(run, session);
        used += n;
    }
}

void WeinmannLoader::handOver(const WeinmannImportRun &run, Session *s)
{
    const auto held = run.toStore.constFind(s->session());
    if (held != run.toStore.cend())
        queueReplacingSession(s, held.value(), false, run.summaries.contains(s->session()));
    else
        queueNewSession(s);
}

void WeinmannLoader::dropQueuedSession(WeinmannImportRun &run, SessionID id)
{
    run.toStore.remove(id);
    run.summaries.remove(id);
    QMutexLocker lock(&sessionMutex);
    delete newSessions.take(id);
}

void WeinmannLoader::discardRun()
{
    {
        QMutexLocker lock(&sessionMutex);
        qDeleteAll(newSessions);
        newSessions.clear();
    }
    for (const WeinmannSessionRecord &record : std::as_const(m_sessionRecords))
        delete record.session;
    m_sessionRecords.clear();
}

