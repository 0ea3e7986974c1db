#include "DormLib/loaders/yuwell/yuwellFormat.h"

#include "DormLib/common/localClock.h"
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

YuwellFormat::Span YuwellFormat::sessionSpan(qint64 deviceStart, qint64 deviceEnd, const QTimeZone &zone)
{
    Span span;
    if (deviceStart < 0 || deviceEnd < 0)
        return span;
    span.deviceStart = deviceStart;
    // Each end read on its own would be placed by the noon before it: a session past the noon
    // after a change of offset would gain or lose the change.
    span.start = localClockMs(deviceStart, zone);
    span.end = span.start + (deviceEnd - deviceStart);
    return span;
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
            qWarning().noquote() << "YuwellFormat::importSerials: no machine for serial" << serial << "in" << path;
            continue;
        }
        const int foundBefore = m_found;
        m_backupFolder.clear();
        m_notCopied.clear();
        m_machine = machine;
        m_imported.load(machine->m_databaseId);
        m_sources.clear();
        m_replacing.clear();
        const int count = importSerial(machine, serial);
        if (count == kStoreFailed)
            return -1;
        if (m_found == foundBefore) {
            // Nothing of this device could be read: no machine and no backup for it.
            qWarning().noquote() << "YuwellFormat::importSerials: no session could be read for serial" << serial
                                 << "in" << path;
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

QDate YuwellFormat::nightOf(SessionID id)
{
    // The evening's date for a session that starts before noon: as the days split by default.
    return QDateTime::fromSecsSinceEpoch(qint64(id) - 12 * 3600).date();
}

QString YuwellFormat::sourceName(const QString &file) const
{
    return QDir(m_root).relativeFilePath(file);
}

bool YuwellFormat::held(Machine *machine, SessionID id, const Sources &sources)
{
    m_damage = false;
    Session *stored = machine->SessionExists(id);
    if (!stored)
        return false;
    // A session older than the import's cut-off could not be stored again: it stays as it is.
    const QString change = storedBeforeCutOff(machine, id) ? QString() : changeOf(id, sources);
    if (change.isEmpty()) {
        ++m_found;
        for (const QString &file : sources.files)
            m_notCopied.insert(file);
        return true;
    }
    qDebug().noquote() << "YuwellFormat: session" << id << "is read again:" << change;
    m_replacing.insert(id, stored);
    return false;
}

QString YuwellFormat::changeOf(SessionID id, const Sources &sources) const
{
    QHash<QString, FileFingerprint> kept;
    for (const FileFingerprint &f : m_imported.files(nightOf(id)))
        kept.insert(f.fileName, f);
    if (kept.isEmpty())
        return QString();
    bool known = false;
    QString added;
    auto compare = [&](const QString &name, const std::function<bool(const FileFingerprint &)> &same) {
        const auto it = kept.constFind(name);
        if (it == kept.cend()) {
            if (added.isEmpty())
                added = name + QStringLiteral(" was added");
            return QString();
        }
        known = true;
        return same(*it) ? QString() : name + QStringLiteral(" changed");
    };
    for (const QString &file : sources.files) {
        const QString change = compare(sourceName(file), [&file](const FileFingerprint &read) {
            return ImportedFiles::matches(read, QFileInfo(file));
        });
        if (!change.isEmpty())
            return change;
    }
    for (const auto &[name, bytes] : sources.stretches) {
        const QString change = compare(name, [&](const FileFingerprint &read) {
            const FileFingerprint now = ImportedFiles::ofBytes(name, bytes);
            return read.size == now.size && read.hash == now.hash;
        });
        if (!change.isEmpty())
            return change;
    }
    return known ? added : QString();
}

void YuwellFormat::damaged(const QString &warning, const QString &file, const QString &reason, SessionID id)
{
    qWarning().noquote() << warning;
    m_damage = true;
    // Its copy in the backup, if any, is the better one.
    m_notCopied.insert(file);
    if (ImportContext *run = loader->context())
        run->NoteSkippedFile(file, reason, id != 0 ? nightOf(id) : QDate());
}

bool YuwellFormat::storeSources(Machine *machine)
{
    if (m_sources.isEmpty() || ImportedFilesRepository().replaceNights(machine->m_databaseId, m_sources))
        return true;
    qWarning().noquote() << "YuwellFormat: the files the sessions of" << machine->serial()
                         << "were read from could not be noted - the import is not kept";
    return false;
}

void YuwellFormat::warnNoOximetry(const char *where, int dropped, const QString &file)
{
    if (dropped > 0)
        qWarning().noquote() << QString::fromLatin1(where)
                                    + QStringLiteral(": %1 SpO2 values above 100 % read as no reading (no oximeter) in")
                                          .arg(dropped)
                             << file;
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
    if (Session *stored = m_replacing.take(id)) {
        if (m_damage) {
            // What is stored came from whole files: an incomplete reading does not replace it.
            qDebug().noquote() << "YuwellFormat: session" << id << "keeps what was stored; its sources are damaged now";
            delete session;
            ++m_found;
            return;
        }
        // A session the user left out stays left out.
        session->setEnabled(stored->enabled(true));
        if (!loader->replaceSession(stored)) {
            qWarning().noquote() << "YuwellFormat: could not delete stored session" << id << "- the import is not kept";
            delete session;
            loader->failStore();
            return;
        }
    }
    const QDate night = nightOf(id);
    auto rows = m_sources.find(night);
    if (rows == m_sources.end())
        rows = m_sources.insert(night, m_imported.files(night));
    // The session's rows are replaced by what it was read from now.
    QList<FileFingerprint> read;
    for (const QString &file : sources.files) {
        FileFingerprint f = ImportedFiles::of(QFileInfo(file));
        f.fileName = sourceName(file);
        read.append(f);
    }
    for (const auto &[name, bytes] : sources.stretches)
        read.append(ImportedFiles::ofBytes(name, bytes));
    const QString folder = sources.folder.isEmpty() ? QString() : sourceName(sources.folder) + QLatin1Char('/');
    rows->erase(std::remove_if(rows->begin(), rows->end(),
                               [&](const FileFingerprint &row) {
                                   return (!folder.isEmpty() && row.fileName.startsWith(folder))
                                       || std::any_of(read.cbegin(), read.cend(), [&row](const FileFingerprint &f) {
                                              return f.fileName == row.fileName;
                                          });
                               }),
                rows->end());
    rows->append(read);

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
    loader->queueNewSession(session);
}

Session *YuwellFormat::sessionFromHeader(Machine *machine, const QByteArray &h, const QString &file,
                                         const char *where, bool *exists, const Sources &sources, bool rampInHeader)
{
    *exists = false;
    if (quint8(h.at(50)) != 0xF9)
        qWarning().noquote() << QString::fromLatin1(where) + QStringLiteral(": Yuwell Session Header missing 0xf9 terminator")
                             << file;
    auto byte = [&h](int at) { return int(quint8(h.at(at))); };
    const Span span = sessionSpan(deviceTime(h, 0), deviceTime(h, 6));
    if (!span.isValid()) {
        damaged(QString::fromLatin1(where) + QStringLiteral(": no valid start or end time in ") + file, file,
                QStringLiteral("it holds no valid start or end time"));
        return nullptr;
    }
    if (held(machine, span.id(), sources)) {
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
