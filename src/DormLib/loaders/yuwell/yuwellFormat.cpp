#include "DormLib/loaders/yuwell/yuwellFormat.h"

#include "DormLib/common/localClock.h"
#include "DormLib/common/logger.h"
#include "DormLib/database/importedFilesRepository.h"
#include "DormLib/import/importContext.h"
#include "DormLib/import/importStore.h"
#include "DormLib/loaders/yuwell/yuwellLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>

#include <algorithm>

namespace {

// The pressures are set in steps of 0.5 cmH2O (tenths here).
const int kPressureStep = 5;
// The longest ramp, in minutes, a device of the family can be set to. Their ramps are 5 to 20
// minutes, and CPAP devices offer at most an hour; YH680 writes 165 for its automatic ramp.
const int kLongestRamp = 60;
constexpr qint64 kNoonMs = 12 * 3600000;

// The night an earlier build noted a session's sources under: the evening's date on this run's
// clock for a session that starts before noon.
QDate nightNotedFor(SessionID id)
{
    return QDateTime::fromSecsSinceEpoch(qint64(id) - kNoonMs / 1000).date();
}

} // namespace

YuwellFormat::YuwellFormat(YuwellLoader *loader, const QString &path)
    : loader(loader)
    , path(path)
{
}

YuwellFormat::~YuwellFormat() = default;

qint64 YuwellFormat::deviceTime(int year, int month, int day, int hour, int minute, int second)
{
    return deviceClockMs(QDate(year, month, day), QTime(hour, minute, second));
}

qint64 YuwellFormat::deviceTime(const QByteArray &data, int at)
{
    auto b = [&data](int i) { return int(quint8(data.at(i))); };
    return deviceTime(2000 + b(at), b(at + 1), b(at + 2), b(at + 3), b(at + 4), b(at + 5));
}

YuwellFormat::Span YuwellFormat::sessionSpan(qint64 deviceStart, qint64 deviceEnd, const DeviceClock &clock)
{
    Span span;
    if (deviceStart < 0 || deviceEnd < 0)
        return span;
    span.deviceStart = deviceStart;
    // Each end read on its own would be placed by the noon before it: a session past the noon
    // after a change of offset would gain or lose the change.
    span.start = clock.ms(deviceStart);
    span.end = span.start + (deviceEnd - deviceStart);
    return span;
}

YuwellFormat::Span YuwellFormat::spanOf(qint64 deviceStart, qint64 deviceEnd)
{
    if (!m_listing)
        return sessionSpan(deviceStart, deviceEnd, m_clock);
    if (deviceStart >= 0 && deviceEnd >= 0)
        m_clock.addRecording(deviceStart, deviceEnd);
    return Span();
}

QDate YuwellFormat::Span::night() const
{
    return deviceStart < 0 ? QDate() : QDateTime::fromMSecsSinceEpoch(deviceStart - kNoonMs, QTimeZone::utc()).date();
}

QStringList YuwellFormat::candidateFolders(const QString &path)
{
    QStringList out;
    const QDir dir(path);
    if (!dir.exists())
        return out;
    out.append(dir.absolutePath());
    const QStringList subs = dir.entryList(QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &sub : subs)
        out.append(dir.absoluteFilePath(sub));
    return out;
}

QString YuwellFormat::deviceText(const QByteArray &header, int offset)
{
    return QString::fromUtf8(header.mid(offset, 16));
}

QString YuwellFormat::firstFile(const QString &folder, const QStringList &patterns)
{
    const QStringList files =
        QDir(folder).entryList(patterns, QDir::Files | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    return files.isEmpty() ? QString() : QDir(folder).absoluteFilePath(files.first());
}

QString YuwellFormat::serialOf(const QString &text)
{
    QString serial = text;
    while (serial.endsWith(QChar(0)))
        serial.chop(1);
    for (QChar &c : serial) {
        const bool kept = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                          || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_')
                          || c == QLatin1Char('-');
        if (!kept)
            c = QLatin1Char('_');
    }
    return serial;
}

QStringList YuwellFormat::subfolders(const QString &folder)
{
    QStringList out;
    const QDir dir(folder);
    for (const QString &sub : dir.entryList(QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name))
        out.append(dir.absoluteFilePath(sub));
    return out;
}

QByteArray YuwellFormat::readHead(const QString &path, int size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(size);
}

int YuwellFormat::import()
{
    return importSerials(serials());
}

const QStringList &YuwellFormat::serials()
{
    if (!m_listed) {
        m_serials = findSerials();
        m_listed = true;
    }
    return m_serials;
}

int YuwellFormat::importSerials(const QStringList &serials)
{
    int total = 0;
    for (const QString &serial : serials) {
        if (loader->abortRequested())
            break;
        MachineInfo info = loader->defaultInfo();
        info.serial = serialOf(serial);
        info.model = serial; // the device text is the model too
        const bool known = p_profile && ImportStore::findMachine(p_profile, info);
        Machine *machine = p_profile ? ImportStore::findOrCreateMachine(p_profile, info) : nullptr;
        if (!machine) {
            qWarning().noquote() << "YuwellFormat::importSerials: no machine for serial" << serial << "in"
                                 << terminalSafe(path);
            continue;
        }
        const int foundBefore = m_found;
        m_backupFolder.clear();
        m_notCopied.clear();
        m_machine = machine;
        m_units.load(machine->m_databaseId);
        m_nights.load(machine->m_databaseId);
        m_unitsInFile.clear();
        m_replacing.clear();
        m_read.clear();
        const int count = importSerial(machine, serial);
        if (count == kStoreFailed)
            return -1;
        if (m_found == foundBefore) {
            // Nothing of this device could be read: no machine and no backup for it.
            qWarning().noquote() << "YuwellFormat::importSerials: no session could be read for serial" << serial << "in"
                                 << terminalSafe(path);
            if (!known && machine->sessionList().isEmpty()) {
                p_profile->removeMachine(machine);
                delete machine;
            }
            continue;
        }
        if (!m_backupFolder.isEmpty())
            loader->backupData(machine, m_backupFolder, m_notCopied);
        if (count > 0)
            total += count;
    }
    return total;
}

void YuwellFormat::backup(const QString &folder)
{
    m_backupFolder = folder;
}

void YuwellFormat::claim(const QString &folder)
{
    const QString absolute = QDir(folder).absolutePath();
    if (!m_claimed.contains(absolute))
        m_claimed.append(absolute);
}

QString YuwellFormat::sourceName(const QString &file) const
{
    return QDir(m_root).relativeFilePath(file);
}

QList<FileFingerprint> YuwellFormat::partsOf(const Sources &sources)
{
    QList<FileFingerprint> parts;
    for (const auto &[name, bytes] : sources.parts)
        parts.append(ImportedFiles::ofPart(name, bytes));
    return parts;
}

QList<FileFingerprint> YuwellFormat::fingerprints(const Sources &sources) const
{
    QList<FileFingerprint> read;
    for (const QString &file : sources.files) {
        FileFingerprint f = ImportedFiles::of(QFileInfo(file));
        f.fileName = sourceName(file);
        read.append(f);
    }
    return read + partsOf(sources);
}

void YuwellFormat::partsInFile(const QList<QPair<QString, QByteArray>> &parts)
{
    m_unitsInFile.clear();
    for (const auto &[name, bytes] : parts) {
        const QString unit = m_units.unitOfPart(ImportedFiles::ofPart(name, bytes));
        if (!unit.isEmpty())
            m_unitsInFile.insert(unit);
    }
}

QString YuwellFormat::unitOf(Machine *machine, const Span &span, const Sources &sources,
                             const QList<FileFingerprint> &parts) const
{
    const auto heldUnit = [machine](const QString &unit) {
        return unit.isEmpty() ? nullptr : machine->SessionExists(unit.toUInt());
    };
    // The same bytes are the same entry, wherever in its file they lie now.
    for (const FileFingerprint &part : parts) {
        const QString unit = m_units.unitOfPart(part);
        if (heldUnit(unit))
            return unit;
    }
    QStringList named;
    for (const QString &file : sources.files)
        named << m_units.unitOfFile(sourceName(file));
    for (const FileFingerprint &part : parts) {
        for (const QString &unit : m_units.unitsOfFile(part.fileName)) {
            if (!m_unitsInFile.contains(unit))
                named << unit;
        }
    }
    for (const QString &unit : std::as_const(named)) {
        // One noted under the same name at another time is another recording: a device that
        // numbers its files afresh.
        if (const Session *stored = heldUnit(unit); stored && ImportedSources::withinZoneShift(stored, span.start))
            return unit;
    }
    // Read before under other names, or noted by night: the session of its id.
    const QString own = ImportedSources::unitName(span.id());
    return m_units.knows(own) && heldUnit(own) ? own : QString();
}

bool YuwellFormat::held(Machine *machine, const Span &span, const Sources &sources)
{
    m_damage = false;
    m_night = span.night();
    const QList<FileFingerprint> parts = partsOf(sources);
    const QString unit = unitOf(machine, span, sources, parts);
    Session *stored = machine->SessionExists(unit.isEmpty() ? span.id() : unit.toUInt());
    // Held nowhere, it is read; one stored without notes by a run in another zone gives way to it
    // in the store when it is the same recording.
    if (!stored)
        return false;
    // A session older than the import's cut-off could not be stored again: it stays as it is.
    const QString change = storedBeforeCutOff(machine, stored->session()) ? QString()
        : unit.isEmpty()                                               ? changeOfNight(span.id(), sources, parts)
                                                                       : changeOf(unit, sources, parts);
    if (change.isEmpty()) {
        ++m_found;
        for (const QString &file : sources.files)
            m_notCopied.insert(file);
        // An entry that moved in its file is noted where it lies now, where a rebuild finds it; a
        // session stored without notes of its own (an earlier build, a package without them) is
        // noted with what it was matched to, and from now on found by it in any zone.
        if (unit.isEmpty() || std::any_of(parts.cbegin(), parts.cend(), [&](const FileFingerprint &part) {
                return !m_units.partOf(unit, part.fileName);
            }))
            m_read.append({stored->session(), fingerprints(sources), QString(), {}, false});
        return true;
    }
    qDebug().noquote() << "YuwellFormat: session" << stored->session() << "is read again:" << change;
    m_replacing.insert(span.id(), {stored, unit});
    return false;
}

QString YuwellFormat::changeOf(const Sources &sources, const QList<FileFingerprint> &parts, const NotedFile &file,
                               const NotedPart &part) const
{
    // One added counts only beside one noted; one gone changes nothing.
    QString added;
    bool known = false;
    const auto differs = [&](const QString &name, const FileFingerprint *noted, const auto &same) {
        if (!noted) {
            if (added.isEmpty())
                added = name + QStringLiteral(" was added");
            return false;
        }
        known = true;
        return !same(*noted);
    };
    for (const QString &path : sources.files) {
        const QString name = sourceName(path);
        if (differs(name, file(name), [&path](const FileFingerprint &read) {
                return ImportedFiles::matches(read, QFileInfo(path));
            }))
            return name + QStringLiteral(" changed");
    }
    for (const FileFingerprint &read : parts) {
        if (differs(read.fileName, part(read), [&read](const FileFingerprint &noted) {
                return noted.size == read.size && noted.hash == read.hash;
            }))
            return read.fileName + QStringLiteral(" changed");
    }
    return known ? added : QString();
}

QString YuwellFormat::changeOf(const QString &unit, const Sources &sources, const QList<FileFingerprint> &parts) const
{
    return changeOf(
        sources, parts, [&](const QString &name) { return m_units.fileOf(unit, name); },
        [&](const FileFingerprint &read) {
            // Its bytes noted for the unit at another place: the entry moved, unchanged.
            return m_units.unitOfPart(read) == unit ? &read : m_units.partOf(unit, read.fileName);
        });
}

QString YuwellFormat::changeOfNight(SessionID id, const Sources &sources, const QList<FileFingerprint> &parts) const
{
    QHash<QString, FileFingerprint> kept;
    for (const FileFingerprint &f : m_nights.files(nightNotedFor(id)))
        kept.insert(f.fileName, f);
    if (kept.isEmpty())
        return QString();
    const auto noted = [&kept](const QString &name) {
        const auto it = kept.constFind(name);
        return it == kept.cend() ? nullptr : &*it;
    };
    return changeOf(sources, parts, noted, [&](const FileFingerprint &read) {
        // Earlier builds named an entry's bytes by its file and the session's id.
        return noted(read.fileName.section(QLatin1Char('#'), 0, 0) + QLatin1Char('#') + QString::number(id));
    });
}

void YuwellFormat::damaged(const QString &warning, const QString &file, const QString &reason, bool ofSession)
{
    // The reading after the listing meets it again.
    if (m_listing)
        return;
    qWarning().noquote() << warning;
    m_damage = true;
    // Its copy in the backup, if any, is the better one.
    m_notCopied.insert(file);
    if (ImportContext *run = loader->context())
        run->NoteSkippedFile(file, reason, ofSession ? m_night : QDate());
}

bool YuwellFormat::storeSources(Machine *machine)
{
    QSet<SessionID> noted;
    for (const Read &read : std::as_const(m_read)) {
        // A session the machine refused (older than the import's cut-off) has none. Of two
        // recordings with one id the first read is kept (queueNewSession), and only its sources
        // are noted: the next run skips the other again.
        // Left out by the store (a shorter copy, or read again as another recording than the one
        // held): what was stored keeps its notes and its backup copies, and the next run meets it
        // again. Of two new recordings with one id the first read is kept, and noted below.
        const ImportContext *run = loader->context();
        if (run && (run->keptLonger(read.id) || (read.again && run->skippedReadingOf(read.id)))) {
            for (const QString &file : read.files)
                m_notCopied.insert(file);
            continue;
        }
        if (!machine->SessionExists(read.id) || noted.contains(read.id))
            continue;
        noted.insert(read.id);
        const QString unit = ImportedSources::unitName(read.id);
        m_units.setSources(unit, read.sources);
        if (!read.replaces.isEmpty() && read.replaces != unit && !machine->SessionExists(read.replaces.toUInt()))
            m_units.drop(read.replaces);
    }
    m_read.clear();
    if (m_units.store(machine->m_databaseId))
        return true;
    qWarning().noquote() << "YuwellFormat: the files the sessions of" << machine->serial()
                         << "were read from could not be noted - the import is not kept";
    return false;
}

void YuwellFormat::warnNoOximetry(const char *where, int dropped, const QString &file)
{
    if (dropped > 0)
        qWarning().noquote() << QString::fromLatin1(where)
                + QStringLiteral(": %1 SpO2 values above 100 % read as no reading (no oximeter) in").arg(dropped)
                             << terminalSafe(file);
}

void YuwellFormat::announce()
{
    emit loader->updateMessage(QObject::tr("Getting Ready..."));
    emit loader->setProgressValue(0);
    YuwellLoader::processPendingEvents();
}

int YuwellFormat::readAll(const QStringList &files, const QString &message, const char *layout,
                          const std::function<void(const QString &)> &read)
{
    emit loader->updateMessage(message);
    YuwellLoader::processPendingEvents();
    sessions.clear();
    // Every recording of the device known before any time is placed: around the spring change
    // they read apart only so.
    m_clock = DeviceClock();
    m_listing = true;
    for (const QString &file : files)
        read(file);
    m_listing = false;
    emit loader->setProgressMax(int(files.size()));
    for (int i = 0; i < files.size(); ++i) {
        if (loader->abortRequested())
            break;
        emit loader->setProgressValue(i);
        read(files.at(i));
    }
    qDebug().noquote() << QStringLiteral("Yuwell Format %1 Loader found").arg(QLatin1String(layout)) << sessions.size()
                       << "sessions";
    emit loader->updateMessage(QObject::tr("Finishing up..."));
    YuwellLoader::processPendingEvents();
    const int stored = loader->finishImport();
    return stored < 0 || !storeSources(m_machine) ? kStoreFailed : stored;
}

void YuwellFormat::finishSession(Session *session, const Sources &sources, const QHash<ChannelID, int> &counted)
{
    const SessionID id = session->session();
    const bool readAgain = m_replacing.contains(id);
    const Replacing replacing = m_replacing.take(id);
    if (readAgain && m_damage) {
        // What is stored came from whole files: an incomplete reading does not replace it.
        qDebug().noquote() << "YuwellFormat: session" << id << "keeps what was stored; its sources are damaged now";
        delete session;
        ++m_found;
        return;
    }
    QStringList files = sources.files;
    for (const auto &part : sources.parts)
        files << QDir(m_root).filePath(part.first.section(QLatin1Char('#'), 0, 0));
    m_read.append({id, fingerprints(sources), replacing.unit, files, readAgain});

    session->setChanged(true);
    session->setEventsLoaded(true);
    // Lists that received nothing are not kept.
    const QList<ChannelID> channels = session->eventlist().keys();
    for (ChannelID channel : channels) {
        const auto lists = session->eventlist().value(channel);
        if (std::all_of(lists.begin(), lists.end(), [](EventList *list) { return list->count() == 0; }))
            session->removeChannel(channel);
    }
    // Times and settings without a single record (no minute file, or its block overwritten) are
    // all the device kept of the session: a summary, with no lists to load when its day is shown.
    session->setSummaryOnly(session->eventlist().isEmpty());
    sessions.insert(session->session(), session);
    ++m_found;
    session->UpdateSummaries();
    // After the summaries, which know only the channels with lists.
    const double hours = session->hours();
    for (auto it = counted.cbegin(); it != counted.cend(); ++it) {
        if (it.value() <= 0)
            continue;
        session->setCount(it.key(), float(it.value()));
        if (hours > 0)
            session->setCph(it.key(), float(it.value() / hours));
    }
    // The store decides whether the reading takes the stored one's place (readAgain).
    if (readAgain)
        loader->queueReplacingSession(session, replacing.stored->session());
    else
        loader->queueNewSession(session);
}

Session *YuwellFormat::sessionFromHeader(Machine *machine, const QByteArray &h, const QString &file,
                                         const char *where, bool *exists, const Sources &sources, bool rampInHeader)
{
    *exists = false;
    const Span span = spanOf(deviceTime(h, 0), deviceTime(h, 6));
    if (m_listing)
        return nullptr;
    if (quint8(h.at(50)) != 0xF9)
        qWarning().noquote() << QString::fromLatin1(where)
                + QStringLiteral(": Yuwell Session Header missing 0xf9 terminator")
                             << terminalSafe(file);
    auto byte = [&h](int at) { return int(quint8(h.at(at))); };
    if (!span.isValid()) {
        damaged(QString::fromLatin1(where) + QStringLiteral(": no valid start or end time in ") + file, file,
                QStringLiteral("it holds no valid start or end time"));
        return nullptr;
    }
    if (held(machine, span, sources)) {
        *exists = true;
        return nullptr;
    }
    Session *session = newSession(machine, span);
    if (byte(12) != 0) {
        session->settings()[ch::PAPMode] = 2; // APAP (Variable)
        session->settings()[ch::PressureMin] = byte(15) / 10.0;
        session->settings()[ch::PressureMax] = byte(16) / 10.0;
    } else {
        session->settings()[ch::PAPMode] = 1; // CPAP
        if (!rampInHeader)
            session->settings()[ch::Pressure] = byte(14) / 10.0;
    }
    if (rampInHeader)
        setRamp(session, byte(13), byte(14));
    return session;
}

Session *YuwellFormat::newSession(Machine *machine, const Span &span)
{
    auto *session = new Session(machine, span.id());
    session->set_first(qint64(span.id()) * 1000);
    session->set_last(span.end);
    return session;
}

void YuwellFormat::setSettledPressure(Session *session, const QList<int> &pressures, int rampMinutes)
{
    QMap<int, int> counts;
    for (int k = qMax(rampMinutes, 0); k < pressures.size(); ++k) {
        if (pressures.at(k) > 0)
            ++counts[pressures.at(k)];
    }
    int settled = -1;
    int most = 0;
    // In ascending order: a later pressure of as many minutes is the higher.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() >= most) {
            most = it.value();
            settled = it.key();
        }
    }
    if (settled <= 0 && rampMinutes > 0 && rampMinutes <= pressures.size()) {
        // The session ends with its ramp: the ramp climbs to the set pressure, which its last
        // minute holds to within a step.
        const int rampEnd = pressures.at(rampMinutes - 1);
        if (rampEnd > 0)
            settled = (rampEnd + kPressureStep / 2) / kPressureStep * kPressureStep;
    }
    if (settled > 0)
        session->settings()[ch::Pressure] = settled / 10.0;
}

void YuwellFormat::addMinuteEvents(EventList *list, qint64 minuteStart, int count)
{
    // Apart within the minute: each stays a flag of its own on the graph.
    for (int j = 0; j < count; ++j)
        list->AddEvent(minuteStart + qint64(j) * 60000 / count, 0);
}

void YuwellFormat::setRamp(Session *session, int minutes, int startPressure)
{
    // A longer one is no length: the device decides its automatic ramp night by night.
    if (minutes <= kLongestRamp)
        session->settings()[ch::RampTime] = minutes;
    if (minutes > 0)
        session->settings()[ch::RampPressure] = startPressure / 10.0;
}
