#include "DormLib/loaders/prisma/prismaVentLoader.h"

#include "DormLib/common/backupBatch.h"
#include "DormLib/common/fileUtils.h"
#include "DormLib/common/localClock.h"
#include "DormLib/common/logger.h"
#include "DormLib/import/importContext.h"
#include "DormLib/import/importStore.h"
#include "DormLib/import/spo2Readings.h"
#include "DormLib/loaders/prisma/prismaBackup.h"
#include "DormLib/loaders/prisma/prismaChannels.h"
#include "DormLib/loaders/prisma/prismaVentArchive.h"
#include "DormLib/loaders/prisma/prismaVentParameterLog.h"
#include "DormLib/loaders/prisma/wmedfInfo.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace {

bool s_registered = false;

const QString kLoaderPrismaVent = QStringLiteral("PrismaVent");
const QString kDeviceXml = QStringLiteral("device.xml");
const QString kDayLog = QStringLiteral("PrismaVentLoader::importDayArchive");
const QString kParameterXml = QStringLiteral("parameter.xml");
const QString kParametersMapXml = QStringLiteral("parametersmap.xml");
constexpr qint64 kDetectBytes = 4096;
// A WM number longer than this is no device number.
constexpr int kMaxWmNumber = 32;

const QRegularExpression &dayArchivePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\d+_(\\d{4}-\\d{2}-\\d{2})\\.zip$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &signalPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)\\.wmedf$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QHash<int, ChannelID> &respEventChannels()
{
    static const QHash<int, ChannelID> table = [] {
        using namespace prismach;
        return QHash<int, ChannelID>{
            {1, eSO},           {2, eMO},        {3, eFL},          {4, eS},          {6, VentEPC},
            {101, ch::Obstructive}, {102, ch::ClearAirway}, {103, ch::Apnea}, {105, ch::Apnea},
            {106, ch::Apnea},   {108, ch::Apnea}, {111, ch::ObstructiveHypopnea}, {112, ch::CentralHypopnea},
            {113, ch::Hypopnea}, {121, ch::RERA}, {131, ch::VSnore}, {141, Artifact}, {151, ch::FlowLimit},
            {161, CriticalLeak}, {171, VentDisconnect}, {181, ch::CSR}, {221, TB}, {241, ch::Ramp},
            {242, ch::Ramp},    {261, DS},        {330, VentSEL}};
    }();
    return table;
}

QString childElementText(const QDomElement &element, const QString &name)
{
    return element.firstChildElement(name).text().trimmed();
}

bool startsWithWM(const QString &name)
{
    return name.startsWith(QLatin1String("WM"), Qt::CaseInsensitive);
}

// Keeps only what is safe in a single folder name.
QString safeFolderPart(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')))
            out += c;
    }
    return out.left(kMaxWmNumber);
}

// The run's clock, with the recordings of the day archives where they decide where its times lie.
DeviceClock folderClock(const QString &folder, const QStringList &days)
{
    DeviceClock clock(EDFInfo::timeZone);
    for (const QString &day : days) {
        const QDate date = QDate::fromString(dayArchivePattern().match(day).captured(1), Qt::ISODate);
        bool near = false;
        for (int d = -1; d <= 1 && !near; ++d)
            near = DeviceClock::nearForwardChange(clock.zone(), date.addDays(d));
        // Day archives in date order: a day the old offset may run on to is known from those before.
        near = near || clock.runsOnTo(deviceClockMs(date, QTime(0, 0)));
        if (!near)
            continue;
        PrismaVentArchive archive;
        QByteArray bytes;
        // An archive that cannot be read is named when its day is read.
        if (QString why; !archive.OpenFile(QFileInfo(QDir(folder).filePath(day)), bytes, why))
            continue;
        // In the order the device numbered them, its recordings' order.
        QStringList entries = archive.ListEntries();
        const auto number = [](const QString &entry) { return signalPattern().match(entry).captured(1).toULongLong(); };
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [](const QString &entry) { return !signalPattern().match(entry).hasMatch(); }),
                      entries.end());
        std::stable_sort(entries.begin(), entries.end(),
                         [&number](const QString &a, const QString &b) { return number(a) < number(b); });
        for (const QString &entry : std::as_const(entries))
            WMEDFInfo::addRecordingTo(clock, [&](qint64 n) { return archive.ExtractEntry(entry, nullptr, n); });
    }
    return clock;
}

} // namespace

bool isDeviceFolder(const QString &folder)
{
    const QDir dir(folder);
    if (!dir.exists(kDeviceXml))
        return false;
    if (!dir.exists(QStringLiteral("prismaVENT.sdpvdat")) && !dir.exists(QStringLiteral("configuration.json")))
        return false;
    QFile file(dir.filePath(kDeviceXml));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(kDetectBytes).contains("<Device_settings>");
}

QStringList findDeviceFolders(const QString &path)
{
    QStringList found;
    if (path.isEmpty())
        return found;
    if (isDeviceFolder(path))
        return {QFileInfo(path).absoluteFilePath()};
    const QDir::Filters folders = QDir::Dirs | QDir::NoDotAndDotDot;
    for (const QFileInfo &sub : QDir(path).entryInfoList(folders, QDir::Name)) {
        if (isDeviceFolder(sub.absoluteFilePath())) {
            found << sub.absoluteFilePath();
            continue;
        }
        if (!startsWithWM(sub.fileName()))
            continue;
        for (const QFileInfo &inner : QDir(sub.absoluteFilePath()).entryInfoList(folders, QDir::Name)) {
            if (isDeviceFolder(inner.absoluteFilePath()))
                found << inner.absoluteFilePath();
        }
    }
    return found;
}

QStringList listDayArchives(const QString &folder)
{
    QDir dir(folder);
    dir.setNameFilters({QStringLiteral("*.zip")});
    // Folders and dangling links of an archive's name too: they are named when the day is read.
    QStringList names = dir.entryList(QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString &name) { return !dayArchivePattern().match(name).hasMatch(); }),
                names.end());
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return dayArchivePattern().match(a).captured(1) < dayArchivePattern().match(b).captured(1);
    });
    return names;
}

QString chooseDeviceFolder(const QString &path)
{
    const QStringList candidates = findDeviceFolders(path);
    if (candidates.isEmpty())
        return QString();
    QString chosen = candidates.first();
    QString best;
    for (const QString &candidate : candidates) {
        const QStringList days = listDayArchives(candidate);
        if (days.isEmpty())
            continue;
        const QString date = dayArchivePattern().match(days.last()).captured(1);
        if (date > best) {
            best = date;
            chosen = candidate;
        }
    }
    if (candidates.size() > 1)
        qDebug().noquote() << "PrismaVent:" << candidates.size() << "device folders found; importing"
                           << QStringLiteral("\"%1\"").arg(QFileInfo(chosen).fileName());
    return chosen;
}

QList<PrismaVentRespEvent> parseRespEvents(const QByteArray &bytes, QString *error)
{
    QList<PrismaVentRespEvent> events;
    QDomDocument doc;
    QString message;
    int line = 0;
    int column = 0;
    if (!doc.setContent(bytes, &message, &line, &column)) {
        if (error)
            *error = QStringLiteral("%1 at line %2, column %3").arg(message).arg(line).arg(column);
        return events;
    }
    QHash<int, QList<int>> open;
    const QDomNodeList elements = doc.elementsByTagName(QStringLiteral("RespEvent"));
    for (int i = 0; i < elements.size(); ++i) {
        const QDomElement e = elements.at(i).toElement();
        bool ok = false;
        int id = e.attribute(QStringLiteral("id")).toInt(&ok);
        if (!ok)
            id = 0;
        const double seconds = e.attribute(QStringLiteral("time")).toDouble(&ok);
        // Up to a year into the file; anything else is no time within a recording.
        const qint64 time = ok && qAbs(seconds) < 4e7 ? qint64(seconds * 1000.0) : 0;
        int strength = e.attribute(QStringLiteral("Strength")).toInt(&ok);
        if (!ok)
            strength = 0;
        const QString kind = e.attribute(QStringLiteral("event"));
        if (kind == QLatin1String("begin")) {
            open[id].append(events.size());
            events.append({id, time, -1, strength});
        } else if (kind == QLatin1String("end")) {
            QList<int> &queue = open[id];
            if (!queue.isEmpty())
                events[queue.takeFirst()].end = time;
            else
                events.append({id, 0, time, strength});
        }
    }
    return events;
}

PrismaVentLoader::PrismaVentLoader()
    : CPAPLoader()
{
}

PrismaVentLoader::~PrismaVentLoader() = default;

void PrismaVentLoader::Register()
{
    if (s_registered)
        return;
    qDebug() << "Registering PrismaVentLoader";
    registerLoader(new PrismaVentLoader());
    s_registered = true;
}

MachineInfo PrismaVentLoader::defaultInfo() const
{
    return MachineInfo(MT_CPAP, 0, loaderName(), tr("Löwenstein"), tr("prisma VENT"), QString(), QString(),
                       QString(), QDateTime::currentDateTime(), loaderVersion());
}

const QString &PrismaVentLoader::loaderName() const
{
    return kLoaderPrismaVent;
}

void PrismaVentLoader::registerChannels()
{
    registerPrismaVentChannels();
}

ChannelID PrismaVentLoader::modeChannel() const
{
    return prismach::VentMode;
}

bool PrismaVentLoader::Detect(const QString &path)
{
    return !findDeviceFolders(path).isEmpty();
}

MachineInfo PrismaVentLoader::PeekInfo(const QString &path)
{
    const QString folder = chooseDeviceFolder(path);
    return folder.isEmpty() ? MachineInfo() : readDeviceXml(folder);
}

MachineInfo PrismaVentLoader::readDeviceXml(const QString &folder)
{
    QFile file(QDir(folder).filePath(kDeviceXml));
    if (!file.open(QIODevice::ReadOnly))
        return MachineInfo();
    QDomDocument doc;
    if (!doc.setContent(&file)) {
        qWarning() << "PrismaVent: device.xml is not valid XML";
        return MachineInfo();
    }
    const QDomElement root = doc.documentElement();
    MachineInfo info = defaultInfo();
    info.serial = childElementText(root, QStringLiteral("Device_sn"));
    if (info.serial.isEmpty()) {
        qWarning() << "PrismaVent: device.xml has no serial number";
        return MachineInfo();
    }
    info.modelnumber = childElementText(root, QStringLiteral("Device_type"));
    const QString typeText = childElementText(root, QStringLiteral("Device_type_str"));
    if (info.modelnumber == QLatin1String("5") || info.modelnumber == QLatin1String("6"))
        info.model = QStringLiteral("prisma VENT50-C");
    else if (!typeText.isEmpty())
        info.model = QStringLiteral("prisma VENT ") + typeText;
    const QString firmware = childElementText(root, QStringLiteral("Device_fw"));
    if (!firmware.isEmpty())
        info.properties.insert(QStringLiteral("firmware"), firmware);
    const QString wmNumber = childElementText(root, QStringLiteral("WM_number"));
    if (!wmNumber.isEmpty())
        info.properties.insert(QStringLiteral("WM_number"), wmNumber);
    return info;
}

QString PrismaVentLoader::backupFolderName(const QString &deviceFolder, const MachineInfo &info)
{
    // The number comes from the device file: only letters, digits, '-' and '_' of it are used.
    const QString number = safeFolderPart(info.properties.value(QStringLiteral("WM_number")));
    if (!number.isEmpty())
        return QStringLiteral("WM") + number;
    const QString parent = QFileInfo(QFileInfo(deviceFolder).absolutePath()).fileName();
    if (startsWithWM(parent) && safeFolderPart(parent) == parent)
        return parent;
    return QStringLiteral("WM");
}

void PrismaVentLoader::backupDeviceDir(const QString &folder, const MachineInfo &info, BackupBatch &batch)
{
    const QString backupRoot = context()->MachineBackupPath();
    if (backupRoot.isEmpty())
        return;
    const QString source = QFileInfo(folder).absoluteFilePath();
    const QString target = QDir::cleanPath(backupRoot + backupFolderName(folder, info) + QLatin1Char('/')
                                           + QFileInfo(source).fileName());
    if (target == QDir::cleanPath(source))
        return;
    if (!p_profile || !p_profile->session || !p_profile->session->backupCardData())
        return;
    if (!liesInside(target, backupRoot)) {
        qWarning() << "PrismaVent: backup folder" << target << "lies outside" << backupRoot << "- not backed up";
        return;
    }
    emit updateMessage(tr("Backing Up Files..."));
    processPendingEvents();
    // The device's logs stay on the card.
    prismabackup::stageChanged(batch, source, target, QStringLiteral("PrismaVentLoader::backupDeviceDir"),
                               [](const QFileInfo &folder) {
                                   return folder.fileName().compare(QLatin1String("logs"), Qt::CaseInsensitive) == 0;
                               });
}

int PrismaVentLoader::Open(const QString &path)
{
    if (!context()) {
        qWarning() << "PrismaVentLoader::Open() called without a valid m_ctx object present";
        return 0;
    }
    const QString folder = chooseDeviceFolder(path);
    if (folder.isEmpty())
        return -1;
    MachineInfo info = readDeviceXml(folder);
    if (info.type == MT_UNKNOWN) {
        emit deviceIsUnsupported(info);
        return -1;
    }
    Machine *machine = context()->CreateMachineFromInfo(info);
    if (!machine) {
        qWarning() << "PrismaVent: no machine for" << folder;
        return -1;
    }
    if (info.modelnumber != QLatin1String("5") && info.modelnumber != QLatin1String("6"))
        emit deviceIsUntested(info);

    clearAbort();
    reportedEventIds.clear();
    reportedTherapyModes.clear();
    m_sources.load(machine->m_databaseId);
    m_sourcesFailed = false;
    emit setProgressValue(0);
    emit updateMessage(tr("Getting Ready..."));
    processPendingEvents();

    BackupBatch batch;
    backupDeviceDir(folder, info, batch);

    const QStringList days = listDayArchives(folder);
    // The device's times are read on a clock that knows its recordings around a change forward.
    EDFInfo::ClockScope clock;
    clock.set(folderClock(folder, days));
    qDebug().noquote() << "PrismaVent: opening" << QStringLiteral("\"%1\"").arg(terminalSafe(folder)) << "with"
                       << days.size() << "day archives";
    emit updateMessage(tr("Importing Sessions..."));
    emit setProgressMax(days.size());
    processPendingEvents();
    int total = 0;
    for (int k = 0; k < days.size(); ++k) {
        if (abortRequested() || m_sourcesFailed)
            break;
        total += importDayArchive(QDir(folder).absoluteFilePath(days.at(k)));
        emit setProgressValue(k + 1);
        processPendingEvents();
    }
    context()->FlushUnexpectedData();
    const bool finished = finishAddingSessions();
    if (!finished || m_sourcesFailed || (machine->m_databaseId > 0 && !m_sources.store(machine->m_databaseId))) {
        qWarning().noquote() << "PrismaVentLoader::Open: not every session of" << terminalSafe(folder)
                             << "could be stored";
        return -1;
    }
    prismabackup::commit(batch, *this, QStringLiteral("PrismaVentLoader::Open"));
    qDebug() << "PrismaVent: imported" << total << "sessions";
    return total;
}

int PrismaVentLoader::importDayArchive(const QString &path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    Machine *machine = context()->machine();
    const auto held = [machine](const QString &unit) {
        return machine && machine->SessionExists(unit.toUInt()) != nullptr;
    };
    if (machine && m_sources.unchangedSinceReadThrough(info, held)) {
        qDebug().noquote() << "PrismaVent:" << QStringLiteral("\"%1\"").arg(name) << "is as it was when it was read";
        return 0;
    }
    m_dayPath = info.absoluteFilePath();
    m_dayDamages = 0;
    m_dayPassedOver = false;
    const int count = importDayArchive(info, held);
    m_dayPath.clear();
    return count;
}

int PrismaVentLoader::importDayArchive(const QFileInfo &info, const std::function<bool(const QString &)> &held)
{
    const QString name = info.fileName();
    PrismaVentArchive archive;
    QByteArray bytes;
    if (QString why; !archive.OpenFile(info, bytes, why)) {
        noteUnreadFile(context(), kDayLog, m_dayPath, QStringLiteral("could not be read"), why);
        ++m_dayDamages;
        return 0;
    }
    const auto extract = [&](const QString &entry) {
        bool whole = true;
        QByteArray data = archive.ExtractEntry(entry, &whole);
        if (!whole)
            noteDamage(name + QLatin1Char('/') + entry, QStringLiteral("could not be read whole"),
                       QStringLiteral("it cannot be extracted"));
        return data;
    };
    PrismaVentParameterLog log;
    const QByteArray parameters = extract(kParameterXml);
    const QByteArray parametersMap = extract(kParametersMapXml);
    const bool haveLog = loadParameterLog(log, parameters, parametersMap);
    if (!haveLog && !parameters.isEmpty() && !parametersMap.isEmpty())
        noteDamage(name + QLatin1Char('/') + kParameterXml, QStringLiteral("could not be read whole"),
                   QStringLiteral("the day's parameter log cannot be read; its sessions are imported without "
                                  "settings"));
    else if (!haveLog)
        qWarning().noquote() << "PrismaVent: no usable parameter log in" << QStringLiteral("\"%1\"").arg(name);
    const int logDamages = m_dayDamages;
    // A session's part of the archive: what the directory says of its files and of the day's log,
    // so that telling a session read before costs no inflating.
    const auto checksums = [&](PartRecords &part, const QString &entry) {
        qint64 size = -1;
        quint32 crc = 0;
        archive.EntryChecksum(entry, size, crc);
        part << size << crc;
    };
    // The sessions handed over and what each was read from: noted once the store kept them.
    QList<QPair<SessionID, QList<FileFingerprint>>> added;
    const qsizetype skippedBefore = context()->sharedIds().size();
    for (const QString &entry : archive.ListEntries()) {
        if (abortRequested() || m_sourcesFailed)
            break;
        const QRegularExpressionMatch match = signalPattern().match(entry);
        if (!match.hasMatch())
            continue;
        const QString eventEntry = QStringLiteral("event_%1.xml").arg(match.captured(1));
        PartRecords records;
        for (const QString &read : {entry, eventEntry, kParameterXml, kParametersMapXml})
            checksums(records, read);
        // The part also under its entry's name, which no other session's part has: a session read
        // at another UTC offset, whose id differs, is found by it once its bytes changed.
        QList<FileFingerprint> parts{records.part(name), records.part(name + QLatin1Char('#') + entry)};
        const QString unit = m_sources.unitOfPart(parts.first());
        if (!unit.isEmpty() && held(unit))
            continue;
        const int damagesBefore = m_dayDamages;
        const QByteArray signalData = extract(entry);
        if (m_dayDamages > damagesBefore)
            continue;
        const QByteArray eventData = extract(eventEntry);
        bool toStore = false;
        Session *session =
            importSignalFile(signalData, eventData, haveLog ? &log : nullptr, name + '/' + entry, parts, &toStore);
        if (!session)
            continue;
        parts << WMEDFInfo::recordingPart(signalData, parts.at(1).fileName, session->last() - session->first());
        // What was not read whole is read again next time.
        if (m_dayDamages > damagesBefore || logDamages > 0) {
            for (FileFingerprint &part : parts)
                part.size = -1;
        }
        const SessionID id = session->session();
        // The context passes over a reading whose id the machine holds unless told to let the
        // store tell.
        if (toStore)
            context()->NoteReadAgain(id, {info.absoluteFilePath() + QLatin1Char('/') + entry});
        if (context()->AddSession(session))
            added.append({id, parts});
        processPendingEvents();
    }
    // Stored before they are noted: nothing of a reading the store skipped for another recording
    // under its id is noted, so that the next run says it again.
    if (!added.isEmpty() && !context()->StoreAddedSessions())
        m_sourcesFailed = true;
    int count = 0;
    for (const auto &[id, sources] : std::as_const(added)) {
        if (m_sourcesFailed || context()->skippedReadingOf(id))
            continue;
        // A copy read in place of one held under another id: that one is gone.
        if (const SessionID copy = context()->readFor(id); copy && copy != id && !held(ImportedSources::unitName(copy)))
            m_sources.drop(ImportedSources::unitName(copy));
        m_sources.setSources(ImportedSources::unitName(id), sources);
        ++count;
    }
    // Read through only when every session of it could be read whole and none was passed over
    // for the import cut-off (a later cut-off may take it), skipped for another under its id or
    // left out for the longer copy held (the file is an older copy: the backup keeps the whole).
    if (!abortRequested() && !m_sourcesFailed && m_dayDamages == 0 && !m_dayPassedOver
        && context()->sharedIds().size() == skippedBefore
        && std::none_of(added.cbegin(), added.cend(),
                        [this](const auto &read) { return context()->keptLonger(read.first); }))
        m_sources.noteReadThrough(ImportedFiles::ofRead(info, bytes));
    return count;
}

void PrismaVentLoader::noteDamage(const QString &name, const QString &what, const QString &reason)
{
    if (m_dayPath.isEmpty()) {
        qWarning().noquote() << "PrismaVentLoader::importSignalFile:" << name << what + QStringLiteral(": ") + reason;
        return;
    }
    ++m_dayDamages;
    noteUnreadFile(context(), kDayLog, m_dayPath, what, name + QStringLiteral(": ") + reason);
}

Session *PrismaVentLoader::importSignalFile(const QByteArray &signalData, const QByteArray &eventData,
                                            const PrismaVentParameterLog *log, const QString &name,
                                            const QList<FileFingerprint> &parts, bool *toStore)
{
    WMEDFInfo edf;
    if (QString why; !edf.read(signalData, why)) {
        noteDamage(name, QStringLiteral("could not be read"), why);
        return nullptr;
    }
    const qint64 start = edf.edfHdr.startDate.toMSecsSinceEpoch();
    const qint64 duration = edf.durationMs();
    if (duration <= 0)
        return nullptr;
    // What could be read of a damaged recording is kept; the file is named.
    if (const QString damage = edf.damage(); !damage.isEmpty())
        noteDamage(name, QStringLiteral("could not be read whole"), damage);
    const SessionID id = SessionID(start / 1000);
    if (context()->IgnoreOlderSessions() && start < context()->IgnoreOlderSessionsDate().toMSecsSinceEpoch()) {
        m_dayPassedOver = true;
        return nullptr;
    }
    // A session the machine holds is replaced only when its part of this archive changed; one
    // read from another day's archive keeps what that gave, as the first read always did. One
    // held under another id (read at another UTC offset) is found by its part under its entry's
    // name alone: the archive's name is every session's of the day.
    Machine *machine = context()->machine();
    // Under the entry's name, so that a rebuild that cannot read it again tells the archive it lay in.
    const FileFingerprint recording = WMEDFInfo::recordingPart(signalData, parts.value(1).fileName, duration);
    const bool notedOther = machine && m_sources.heldAs(machine, id, parts + QList<FileFingerprint>{recording}) == id
        && m_sources.holdsOtherRecording(machine, id, recording, duration);
    // Held under its id from another entry, another recording is neither replaced nor taken for
    // this one. Read from this entry before, it may be the recording the device went on with
    // after a card was read: handed over as it is, the store keeps it in the held one's place when
    // it begins with what was stored, else skips it (purged first, the held one would be lost).
    if (notedOther && !m_sources.partOf(ImportedSources::unitName(id), parts.value(1).fileName)) {
        refuseRecording(machine, id, start, QStringLiteral("the machine holds another recording under its id"),
                        {m_dayPath.isEmpty() ? name : QFileInfo(m_dayPath).dir().filePath(name)},
                        m_sources.filesOf(ImportedSources::unitName(id)));
        return nullptr;
    }
    if (toStore)
        *toStore = notedOther;
    if (notedOther) {
        // Read for the store to tell.
    } else if (context()->HasSession(id)) {
        if (parts.isEmpty() || !machine || !machine->SessionExists(id)
            || !m_sources.partOf(ImportedSources::unitName(id), parts.first().fileName)
            || !m_sources.readsParts(machine, id, {parts.first()}, context()))
            return nullptr;
    } else if (parts.size() > 1 && machine) {
        const QList<FileFingerprint> read = parts.mid(1) + QList<FileFingerprint>{recording};
        // A copy of the recording held under another id, shorter or longer (a card copied during
        // the night, read in another zone): its parts changed with its length, and only the store
        // can tell which copy stays.
        if (const SessionID copy = m_sources.heldAs(machine, id, read) ? 0 : m_sources.heldCopy(machine, id, recording))
            context()->NoteReadFor(id, copy);
        else if (!m_sources.readsParts(machine, id, read, context()))
            return nullptr;
    }
    Session *session = context()->NewSession(id);
    if (!session)
        return nullptr;
    session->set_first(start);
    session->set_last(start + duration);
    if (log)
        applySessionSettings(session, *log, start);

    struct Wave
    {
        const char *label;
        ChannelID channel;
        bool skipZero;
    };
    const Wave waves[] = {{"Airway Pressure", ch::MaskPressure, false}, {"Patient Flow", ch::FlowRate, false},
                          {"Leakage Flow", ch::Leak, false},            {"TotalLeakage", ch::LeakTotal, false},
                          {"Frequency", ch::RespRate, false},           {"Tidal Volume", ch::TidalVolume, false},
                          {"Minute Volume", ch::MinuteVent, false},     {"Part Spont Insp.", ch::PTB, false},
                          {"IPAPsoll", ch::IPAP, false},                {"EPAPsoll", ch::EPAP, false},
                          {"SpO2 Value", ch::SPO2, true},               {"Pulse Rate", ch::Pulse, true}};
    for (const Wave &wave : waves) {
        EDFSignalInfo *sig = edf.FindSignal(QString::fromLatin1(wave.label), 0);
        if (!sig)
            continue;
        const qint64 n = sig->sampleCount * edf.DataRecordCount();
        if (n < 1 || n > sig->dataArray.size() || n > INT_MAX)
            continue;
        if (wave.skipZero && std::all_of(sig->dataArray.cbegin(), sig->dataArray.cbegin() + n,
                                         [](qint16 v) { return v == 0; }))
            continue;
        if (wave.channel == ch::SPO2 || wave.channel == ch::Pulse) {
            addReadingRuns(session, *sig, wave.channel, start, duration, n, name);
            continue;
        }
        EventList *list = session->AddEventList(wave.channel, EventListType::Waveform, false, sig->gain, sig->offset,
                                                0, 0, float(double(duration) / double(n)));
        list->setDimension(sig->physicalDimension);
        list->AddWaveform(start, sig->dataArray.constData(), int(n), duration);
        session->setPhysMin(wave.channel, sig->physicalMinimum);
        session->setPhysMax(wave.channel, sig->physicalMaximum);
    }
    if (QString why; !addEvents(session, eventData, start, duration, why))
        noteDamage(name, QStringLiteral("could not be read whole"),
                   QStringLiteral("its event file cannot be read (%1); the session is imported without its events")
                       .arg(why));
    session->setChanged(true);
    session->setEventsLoaded(true);
    return session;
}

void PrismaVentLoader::addReadingRuns(Session *session, const EDFSignalInfo &sig, ChannelID channel, qint64 start,
                                      qint64 duration, qint64 n, const QString &name)
{
    const bool saturation = channel == ch::SPO2;
    SpO2Readings readings(QStringLiteral("PrismaVentLoader::importSignalFile"), name);
    const qint16 *data = sig.dataArray.constData();
    auto value = [&sig, data](qint64 i) { return double(data[i]) * sig.gain + sig.offset; };
    auto reading = [&](qint64 i) {
        return saturation ? SpO2Readings::isSaturation(value(i)) : SpO2Readings::isPulse(value(i));
    };
    const double step = double(duration) / double(n);
    qint64 i = 0;
    while (i < n) {
        for (; i < n && !reading(i); ++i) {
            if (saturation)
                readings.accept(value(i)); // told once when above 100 %
        }
        const qint64 from = i;
        while (i < n && reading(i))
            ++i;
        if (i == from)
            break;
        // Each run of readings is a list of its own: what is no reading leaves a gap.
        const qint64 first = start + qint64(double(from) * step);
        const qint64 last = i == n ? start + duration : start + qint64(double(i) * step);
        EventList *list = session->AddEventList(channel, EventListType::Waveform, false, sig.gain, sig.offset, 0, 0,
                                                float(step));
        list->setDimension(sig.physicalDimension);
        list->AddWaveform(first, data + from, int(i - from), last - first);
    }
    session->setPhysMin(channel, sig.physicalMinimum);
    session->setPhysMax(channel, sig.physicalMaximum);
}

bool PrismaVentLoader::addEvents(Session *session, const QByteArray &eventData, qint64 start, qint64 duration,
                                 QString &why)
{
    struct Stamp
    {
        qint64 time;
        qint16 duration;
        qint16 strength;
    };
    QMap<ChannelID, QList<Stamp>> queued;
    // A recording without an event file has no events; one whose file does not parse is named.
    const QList<PrismaVentRespEvent> events = parseRespEvents(eventData, eventData.isEmpty() ? nullptr : &why);
    for (const PrismaVentRespEvent &event : events) {
        const auto channel = respEventChannels().constFind(event.id);
        if (channel == respEventChannels().constEnd()) {
            report(reportedEventIds, event.id, QStringLiteral("Unknown prisma VENT respiratory event id %1").arg(event.id));
            continue;
        }
        qint64 defaultEnd = duration;
        if (event.id == 241 && session->settings().contains(ch::RampTime))
            defaultEnd = event.begin + qint64(session->settings().value(ch::RampTime).toInt()) * 60000;
        const qint64 candidate = qMin(event.end >= 0 ? event.end : defaultEnd, duration);
        const qint64 end = qMax(event.begin, candidate);
        const qint64 seconds = qMin<qint64>((end - event.begin) / 1000, 32767);
        queued[*channel].append({start + end, qint16(seconds), qint16(qBound(-32768, event.strength, 32767))});
    }
    for (auto it = queued.begin(); it != queued.end(); ++it) {
        std::stable_sort(it->begin(), it->end(), [](const Stamp &a, const Stamp &b) { return a.time < b.time; });
        EventList *list = session->AddEventList(it.key(), EventListType::Event, true, 1.0F, 0.0F, 0, 0, 0);
        for (const Stamp &stamp : std::as_const(*it))
            list->AddEvent(stamp.time, stamp.duration, stamp.strength);
    }
    for (ChannelID code : {ch::Obstructive, ch::ClearAirway, ch::Apnea, ch::RERA, ch::VSnore, ch::FlowLimit, ch::CSR}) {
        if (!session->eventlist().contains(code))
            session->AddEventList(code, EventListType::Event, false, 1.0F, 0.0F, 0, 0, 0);
    }
    return why.isEmpty();
}

void PrismaVentLoader::report(QSet<int> &reported, int value, const QString &message)
{
    if (reported.contains(value))
        return;
    reported.insert(value);
    qWarning() << "PrismaVent:" << message;
    context()->NoteUnexpectedData(message);
}

void PrismaVentLoader::applySessionSettings(Session *session, const PrismaVentParameterLog &log, qint64 start)
{
    const qint64 t = start + 999;
    bool found = false;
    const int program = log.value(QStringLiteral("ActiveProgram"), t, &found);
    if (!found) {
        qWarning() << "PrismaVent: no ActiveProgram at session" << session->session();
        return;
    }
    auto &settings = session->settings();
    settings[prismach::VentProgram] = program + 1;
    const int mode = log.programValue(QStringLiteral("TherapyMode"), program, t, &found);
    if (!found)
        return;
    settings[prismach::VentMode] = mode;
    if (mode != 2) {
        settings[ch::PAPMode] = 0;
        report(reportedTherapyModes, mode, QStringLiteral("Unknown prisma VENT therapy mode %1").arg(mode));
        return;
    }
    settings[ch::PAPMode] = 3;
    // A parameter the log lacks writes no setting.
    const auto value = [&](const char *name, bool *ok) {
        return log.programValue(QString::fromLatin1(name), program, t, ok);
    };
    const auto real = [&](ChannelID code, const char *name, double divisor) {
        bool ok = false;
        const int v = value(name, &ok);
        if (ok)
            settings[code] = v / divisor;
    };
    const auto integer = [&](ChannelID code, const char *name) {
        bool ok = false;
        const int v = value(name, &ok);
        if (ok)
            settings[code] = v;
    };
    real(ch::EPAP, "EPAP", 100.0);
    real(ch::IPAP, "IPAP", 100.0);
    bool haveEpap = false;
    bool haveIpap = false;
    const int epap = value("EPAP", &haveEpap);
    const int ipap = value("IPAP", &haveIpap);
    if (haveEpap && haveIpap)
        settings[ch::PS] = ipap / 100.0 - epap / 100.0;
    real(prismach::VentBackupRate, "Frequency", 10.0);
    real(prismach::VentTi, "Ti_timed", 1000.0);
    real(prismach::VentTiMin, "Ti_min", 1000.0);
    real(prismach::VentTiMax, "Ti_max", 1000.0);
    integer(prismach::VentTriggerInsp, "TriggerSensitivityInspiration");
    integer(prismach::VentTriggerExp, "TriggerSensitivityExspiration");
    integer(prismach::VentInspRamp, "InspirationRamp");
    integer(prismach::VentExpRamp, "ExpirationRamp");
    integer(ch::RampTime, "sSTART_T");
    real(ch::RampPressure, "sSTART_EPAP", 100.0);
}
