#include "DormLib/loaders/vrem/vremLoader.h"

#include "DormLib/common/backupBatch.h"
#include "DormLib/common/constants.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/common/fileUtils.h"
#include "DormLib/common/logger.h"
#include "DormLib/import/importContext.h"
#include "DormLib/import/importStore.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QColor>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QtEndian>

#include <algorithm>

ChannelID vREM_Mode = 0, vREMFlexLevel = 0, vREMFlexSet = 0;

namespace {

const QString kVremLoaderName = QStringLiteral("vREM");
const char kStart = 0x7B;
const int kShortPacket = 9;
const int kFlowPacket = 29;
const int kFlowSamples = 25;

bool holdsTextFiles(const QString &folder)
{
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    auto has = [&files](const QString &name) {
        return std::any_of(files.begin(), files.end(),
                           [&name](const QString &f) { return f.compare(name, Qt::CaseInsensitive) == 0; });
    };
    return has(QStringLiteral("PI.txt")) && has(QStringLiteral("DI.txt"));
}

bool vremName(const QString &name)
{
    return name.toUpper().startsWith(QLatin1String("VREM"));
}

void addChannel(ChannelID &variable, ChannelID id, const char *code, const QString &fullname,
                const QString &description, const QString &label, const QColor &color,
                const QList<QPair<int, QString>> &options)
{
    variable = id;
    schema::Channel *chan = schema::addCpapChannel(id, schema::SETTING, QString::fromLatin1(code), fullname, description,
                                                   label, QString(), schema::DataType(9), color);
    if (!chan)
        return;
    for (const auto &option : options)
        chan->addOption(option.first, option.second);
}

} // namespace

VREMLoader::VREMLoader() = default;

VREMLoader::~VREMLoader() = default;

void VREMLoader::Register()
{
    static bool registered = false;
    if (registered)
        return;
    qDebug() << "Registering VREMLoader";
    registerLoader(new VREMLoader());
    registered = true;
}

MachineInfo VREMLoader::defaultInfo() const
{
    return MachineInfo(MT_CPAP, 0, loaderName(), QObject::tr("vREM"), QString(), QString(), QString(),
                       QObject::tr("vREM one"), QDateTime::currentDateTime(), loaderVersion());
}

const QString &VREMLoader::loaderName() const
{
    return kVremLoaderName;
}

void VREMLoader::registerChannels()
{
    addChannel(vREM_Mode, 0xEA56, "vREM_Mode", QObject::tr("Mode"), QObject::tr("CPAP Mode"), QObject::tr("Mode"),
               Qt::green, {{0, txtNone}, {1, txtModeCPAP}, {2, txtModeAPAP}});
    QList<QPair<int, QString>> levels{{0, txtNone}};
    for (int i = 1; i <= 7; ++i)
        levels.append({i, QString::number(i)});
    addChannel(vREMFlexLevel, 0xEA57, "vREMFlexLevel", QObject::tr("Flex Level"),
               QObject::tr("vREM pressure relief mode."), QObject::tr("Flex Level"), Qt::green, levels);
    addChannel(vREMFlexSet, 0xEA58, "vREMFlexSet", QObject::tr("Flex Mode"), QObject::tr("vREM pressure relief setting."),
               QObject::tr("Flex Mode"), Qt::blue, {{0, txtNone}, {1, txtOn}});
}

// The on/off "Flex Mode" setting is the relief mode; the 1-7 "Flex Level" its level.
ChannelID VREMLoader::pressureReliefModeChannel() const
{
    return vREMFlexSet;
}

ChannelID VREMLoader::pressureReliefLevelChannel() const
{
    return vREMFlexLevel;
}

ChannelID VREMLoader::modeChannel() const
{
    return vREM_Mode;
}

int VREMLoader::packetLength(const QByteArray &type)
{
    const QByteArray hex = type.toHex().toLower();
    if (hex == "4f" || hex == "50" || hex == "45" || hex == "41")
        return kShortPacket;
    if (hex == "46")
        return kFlowPacket;
    return 0;
}

VREMUnescapedPacket VREMLoader::unescapePacket(const QByteArray &raw)
{
    VREMUnescapedPacket out;
    if (raw.isEmpty())
        return out;
    const bool knownType = raw.size() > 1 && packetLength(raw.mid(1, 1)) != 0;
    bool pending = false;
    for (int i = 0; i < raw.size(); ++i) {
        const char byte = raw.at(i);
        if (byte == kStart) {
            if (pending) {
                ++out.pairs;
                pending = false;
            } else {
                out.bytes.append(byte);
                pending = true;
            }
        } else if (i >= 4 && pending && !knownType) {
            qWarning().noquote() << raw.toHex()
                                 << "Invalid bytes detected: a start byte is found in the middle of the array.";
        } else {
            out.bytes.append(byte);
            pending = false;
        }
    }
    return out;
}

QByteArray VREMLoader::readPacket(const QByteArray &data, int start, int length, int *end)
{
    // Folded pair by pair, so that a pair across the nominal length is still one byte.
    QByteArray packet = data.mid(start, 2);
    int p = start + int(packet.size());
    while (packet.size() < length && p < data.size()) {
        const char byte = data.at(p++);
        packet.append(byte);
        if (byte == kStart && p < data.size() && data.at(p) == kStart)
            ++p;
    }
    *end = p;
    return packet;
}

QList<VREMProgramInfo> VREMLoader::readProgramInfo(const QString &path)
{
    QList<VREMProgramInfo> records;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning().noquote() << "VREMLoader::readProgramInfo: Failed to open file:" << terminalSafe(path);
        return records;
    }
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const QStringList columns = line.split(QLatin1Char(','));
        if (columns.size() < 13) {
            qWarning().noquote() << "VREMLoader::readProgramInfo: Line format incorrect, skipping:" << line << "in"
                                 << terminalSafe(path);
            continue;
        }
        VREMProgramInfo record;
        record.start = columns.at(1).trimmed().toLongLong();
        record.end = columns.at(2).trimmed().toLongLong();
        record.columns = columns.mid(3, 10);
        records.append(record);
    }
    return records;
}

QString VREMLoader::locateDataFolder(const QString &path) const
{
    if (path.isEmpty())
        return QString();
    const QString cleaned = QDir::cleanPath(path);
    const QFileInfo info(cleaned);
    if (!info.isDir())
        return QString();
    if (vremName(info.fileName()) && holdsTextFiles(cleaned))
        return cleaned;
    const QStringList subs = QDir(cleaned).entryList(QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                                            QDir::Name | QDir::IgnoreCase);
    for (const QString &sub : std::as_const(subs)) {
        if (!vremName(sub))
            continue;
        const QString candidate = cleaned + QLatin1Char('/') + sub;
        if (holdsTextFiles(candidate))
            return candidate;
    }
    return QString();
}

bool VREMLoader::Detect(const QString &path)
{
    return !locateDataFolder(path).isEmpty();
}

void VREMLoader::scanDataFolder(const QString &dataFolder, QString &programInfo, QStringList &odFolders) const
{
    programInfo.clear();
    odFolders.clear();
    const QFileInfoList entries = QDir(dataFolder).entryInfoList(
        QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir() && entry.fileName().startsWith(QLatin1String("OD"), Qt::CaseInsensitive))
            odFolders.append(entry.canonicalFilePath());
        else if (entry.isFile() && entry.fileName().compare(QLatin1String("PI.txt"), Qt::CaseInsensitive) == 0)
            programInfo = entry.canonicalFilePath();
    }
}

MachineInfo VREMLoader::identity(const QString &dataFolder, const QString &serial) const
{
    MachineInfo info = defaultInfo();
    const QFileInfoList files = QDir(dataFolder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &file : files) {
        if (file.fileName().compare(QLatin1String("DI.txt"), Qt::CaseInsensitive) != 0)
            continue;
        QFile text(file.filePath());
        if (!text.open(QIODevice::ReadOnly | QIODevice::Text)) {
            qDebug().noquote() << "VREMLoader::identity: Failed to open file: " + file.filePath();
            return info;
        }
        const QString line = QString::fromUtf8(text.readLine()).trimmed();
        info.brand = QStringLiteral("vREM");
        info.serial = serial;
        info.modelnumber = QStringLiteral("vREM CPAP ") + line.section(QLatin1Char('-'), 0, 0);
        return info;
    }
    info.serial = serial;
    return info;
}

MachineInfo VREMLoader::PeekInfo(const QString &path)
{
    const QString dataFolder = locateDataFolder(path);
    if (dataFolder.isEmpty())
        return MachineInfo();
    QString programInfo;
    QStringList odFolders;
    scanDataFolder(dataFolder, programInfo, odFolders);
    const QString serial = odFolders.isEmpty() ? QString() : QFileInfo(odFolders.first()).fileName().mid(2);
    return identity(dataFolder, serial);
}

int VREMLoader::Open(const QString &path)
{
    clearAbort();
    const QString dataFolder = locateDataFolder(path);
    if (dataFolder.isEmpty() || !p_profile)
        return -1;
    emit updateMessage(tr("Getting Ready..."));
    processPendingEvents();
    emit setProgressValue(0);

    QString programInfo;
    QStringList odFolders;
    scanDataFolder(dataFolder, programInfo, odFolders);
    if (odFolders.isEmpty())
        return -1;
    const QList<VREMProgramInfo> records = readProgramInfo(programInfo.isEmpty() ? dataFolder + QStringLiteral("/PI.txt") : programInfo);

    // Smoothing starts afresh with every import.
    m_flowWindow.clear();
    m_currentPressure = 0;
    BackupBatch batch;
    int built = 0;
    int storedBefore = 0;
    for (const QString &odFolder : std::as_const(odFolders)) {
        if (abortRequested())
            break;
        if (!QFileInfo(odFolder).isDir()) {
            qDebug().noquote() << "VREMLoader::Open: Directory does not exist:" << terminalSafe(odFolder);
            continue;
        }
        const QString serial = QFileInfo(odFolder).fileName().mid(2);
        QStringList files;
        // Entries of a data file's name that are no plain files are named when they are read.
        const QFileInfoList entries = QDir(odFolder).entryInfoList(QDir::Files | QDir::Dirs | QDir::System
                                                                       | QDir::Hidden | QDir::NoDotAndDotDot,
                                                                   QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo &entry : entries) {
            if (entry.fileName().startsWith(QLatin1String("OD"), Qt::CaseInsensitive))
                files.append(entry.absoluteFilePath());
        }
        Machine *machine = ImportStore::findOrCreateMachine(p_profile, identity(dataFolder, serial));
        if (!machine) {
            qWarning().noquote() << "VREMLoader::Open: no machine for" << terminalSafe(odFolder);
            return -1;
        }
        m_sources.load(machine->m_databaseId);
        m_readAgain.clear();
        m_readThrough.clear();
        // Files as they were read, their sessions all held: one look at each.
        if (!filesUnchanged(files, machine))
            built += importDataFiles(files, machine, records);
        backupDataFolder(machine, dataFolder, odFolder, batch);
        // The sessions' sources go with them: stored once the machine has its row.
        int storedHere = 0;
        const bool kept = finishAddingSessions(&storedHere);
        storedBefore += storedHere;
        if (kept)
            noteStored(machine);
        if (!kept || (machine->m_databaseId > 0 && !m_sources.store(machine->m_databaseId))) {
            qWarning().noquote() << "VREMLoader::Open: not every session of" << terminalSafe(odFolder)
                                 << "could be stored";
            return -1;
        }
    }

    int stored = 0;
    if (!finishAddingSessions(&stored)) {
        qWarning().noquote() << "VREMLoader::Open: not every session of" << terminalSafe(dataFolder)
                             << "could be stored";
        return -1;
    }
    stored += storedBefore;
    if (!putBackupInPlace(batch))
        qWarning() << "VREMLoader::Open: some backup copies could not be put in place:" << batch.failedTargets();
    qDebug() << "vREM TOTAL sessions imported" << stored << "of" << built << "built";
    return stored;
}

void VREMLoader::backupDataFolder(Machine *machine, const QString &dataFolder, const QString &odFolder,
                                  BackupBatch &batch)
{
    const QString machineBackup = machine->getBackupPath();
    if (machineBackup.isEmpty()) {
        qWarning().noquote() << "VREMLoader::backupDataFolder: the machine has no backup folder;" << dataFolder
                             << "is not copied";
        return;
    }
    const QString source = QDir::cleanPath(dataFolder);
    const QString backup = QDir::cleanPath(machineBackup + QFileInfo(source).fileName());
    if (backup == source || QFileInfo(backup).canonicalFilePath() == QFileInfo(source).canonicalFilePath())
        return;
    if (!liesInside(backup, machineBackup) || !QDir().mkpath(backup)) {
        qWarning().noquote() << "VREMLoader::backupDataFolder: Failed to create backup directory:" << backup;
        return;
    }
    // The text files and this device's folder: new ones, and those changed since they were copied
    // (a card read while the device still recorded, then whole). A copy made during a night
    // replaces nothing (putBackupInPlace).
    QStringList sources;
    for (const QFileInfo &file : QDir(source).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks))
        sources.append(file.filePath());
    QDirIterator it(odFolder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        sources.append(it.next());
    const QDir sourceDir(QFileInfo(source).canonicalFilePath());
    for (const QString &from : std::as_const(sources)) {
        const QString to = QDir::cleanPath(backup + QLatin1Char('/') + sourceDir.relativeFilePath(QFileInfo(from).canonicalFilePath()));
        const QFileInfo copy(to);
        if (batch.isStaged(to) || (copy.exists() && copy.size() == QFileInfo(from).size() && sameFileContent(from, to)))
            continue;
        if (!liesInside(to, backup) || !QDir().mkpath(QFileInfo(to).absolutePath()) || !batch.stage(from, to))
            qWarning().noquote() << "VREMLoader::backupDataFolder: could not copy" << terminalSafe(from) << "to"
                                 << terminalSafe(to);
    }
}

void VREMLoader::noteStored(Machine *machine)
{
    // A reading skipped for another recording under its id is not noted, nor are the files read
    // through: the next run reads it and says it again.
    bool skipped = false;
    for (auto it = m_readAgain.cbegin(); it != m_readAgain.cend(); ++it) {
        if (context() && context()->skippedReadingOf(it.key()))
            skipped = true;
        else if (machine->SessionExists(it.key()))
            m_sources.setSources(ImportedSources::unitName(it.key()), {it.value()});
    }
    if (!skipped) {
        for (const FileFingerprint &file : std::as_const(m_readThrough))
            m_sources.noteReadThrough(file);
    }
}

bool VREMLoader::filesUnchanged(const QStringList &files, Machine *machine) const
{
    QList<QFileInfo> infos;
    for (const QString &path : files)
        infos.append(QFileInfo(path));
    return m_sources.filesUnchangedSinceRead(
        infos, [machine](const QString &unit) { return machine->SessionExists(unit.toUInt()) != nullptr; });
}

int VREMLoader::importDataFiles(const QStringList &files, Machine *machine, const QList<VREMProgramInfo> &records)
{
    int count = 0;
    Current current;
    for (const QString &path : files) {
        processPendingEvents();
        // Whole sessions only: the one still open stays with this loop.
        if (queuedSessionCount() >= kStoreBatch)
            storeQueuedSessions();
        if (abortRequested()) {
            // An aborted import keeps only whole sessions.
            delete current.session;
            return count;
        }
        QFile file(path);
        const QString unusable = notAReadableFile(QFileInfo(path));
        if (!unusable.isEmpty() || !file.open(QIODevice::ReadOnly)) {
            noteUnreadFile(
                context(), QStringLiteral("VREMLoader::importDataFiles"), path, QStringLiteral("could not be read"),
                unusable.isEmpty() ? QStringLiteral("it cannot be opened: ") + file.errorString() : unusable);
            continue;
        }
        const QByteArray data = file.readAll();
        file.close();
        const QFileInfo info(path);
        m_readThrough.append(ImportedFiles::ofRead(info, data));
        if (!current.session)
            current.time = 0;
        for (int p = 0; p + 1 < data.size(); ++p) {
            if (data.at(p) != kStart)
                continue;
            const char type = data.at(p + 1);
            const int length = packetLength(QByteArray(1, type));
            if (length == 0)
                continue;
            int end = p;
            const QByteArray packet = readPacket(data, p, length, &end);
            // Scanning goes on after the packet: its bytes are no packet starts.
            p = end - 1;
            if (type == 'O') {
                if (current.session) {
                    qDebug() << "VREMLoader::importDataFiles: Error Occur on Start/End packet." << path;
                    continue;
                }
                if (packet.size() < 6)
                    continue;
                const qint64 time = qint64(qFromLittleEndian<qint32>(packet.constData() + 2)) * 1000;
                // The last of several lines with this start wins: they would share one id.
                const VREMProgramInfo *match = nullptr;
                for (const VREMProgramInfo &record : records) {
                    if (record.start == time && record.start < record.end)
                        match = &record;
                }
                if (!match) {
                    qDebug().noquote() << "VREMLoader::importDataFiles: No matching time found for " << time
                                       << " in Program Information.";
                    continue;
                }
                startSession(current, machine, *match, time);
                current.file = QFileInfo(path).fileName();
                current.source += packet;
                ++count;
            } else if (!current.session) {
                continue;
            } else if (type == 'A') {
                current.source += packet;
                endSession(current);
            } else if (length == kShortPacket) {
                current.source += packet;
                parseShortPacket(packet, current);
            } else if (current.time != 0) {
                current.source += packet;
                addFlowBlock(packet, current.flow, current.time);
                addPressureSample(current.time, current.pressure);
                current.time += 1000;
            }
        }
    }
    if (current.session) {
        // The device stopped without its end record: the session ends with its last sample.
        qint64 last = current.session->first();
        for (EventList *list : {current.flow, current.pressure}) {
            if (list && list->count() > 0)
                last = std::max(last, list->last());
        }
        qWarning().noquote() << "VREMLoader::importDataFiles: session" << current.session->session()
                             << "has no end record; closed at its last sample:" << files.value(files.size() - 1);
        // Its data ends without the device's end: the file was cut, or the device stopped.
        if (context())
            context()->NoteSkippedFile(files.value(files.size() - 1),
                                       QStringLiteral("session %1 has no end record").arg(current.session->session()),
                                       daySplitDate(current.session->first() / 1000));
        if (last > current.session->first())
            current.end = last;
        endSession(current);
    }
    return count;
}

void VREMLoader::startSession(Current &current, Machine *machine, const VREMProgramInfo &record, qint64 time)
{
    auto *session = new Session(machine, SessionID(quint32(time / 1000)));
    session->setChanged(true);
    session->setEventsLoaded(true);
    session->set_first(record.start);
    m_currentPressure = 0;
    current.end = record.end;
    auto real = [&record](int column) { return record.column(column).trimmed().toDouble(); };
    session->settings()[ch::PressureMin] = real(4);
    session->settings()[ch::PressureMax] = real(3);
    session->settings()[ch::RampTime] = real(6);
    session->settings()[ch::RampPressure] = real(5);
    const int mode = record.column(12).trimmed().toInt();
    const int level = record.column(8).trimmed().toInt();
    if (mode >= 1 && mode <= 4) {
        const int papMode = mode <= 2 ? 1 : 2;
        const bool flex = mode == 2 || mode == 4;
        session->settings()[vREMFlexSet] = flex ? 1 : 0;
        if (flex)
            session->settings()[vREMFlexLevel] = level;
        session->settings()[ch::PAPMode] = papMode;
        session->settings()[vREM_Mode] = papMode;
    } else {
        session->settings()[ch::PAPMode] = 0;
        session->settings()[vREM_Mode] = 0;
    }
    current.session = session;
    current.source = QStringLiteral("%1 %2 ").arg(record.start).arg(record.end).toUtf8()
        + record.columns.join(QLatin1Char('\t')).toUtf8();
    current.flow = session->AddEventList(ch::FlowRate, EventListType::Waveform, 1.0F, 0.0F, 0.0F, 0.0F, 40.0F);
    current.pressure = session->AddEventList(ch::Pressure, EventListType::Waveform, 0.1F, 0.0F, 0.0F, 0.0F, 1000.0F);
    current.hypopnea = nullptr;
    current.apnea = nullptr;
    current.time = time;
}

void VREMLoader::endSession(Current &current)
{
    m_flowWindow.clear();
    Session *session = current.session;
    session->set_last(current.end);
    // Lists that received nothing are not kept.
    for (ChannelID channel : {ch::FlowRate, ch::Pressure}) {
        const auto lists = session->eventlist().value(channel);
        if (!lists.isEmpty() && lists.first()->count() == 0)
            session->removeChannel(channel);
    }
    session->UpdateSummaries();
    // Held from the same packets (or from before sources were kept): nothing to store.
    const FileFingerprint part = ImportedFiles::ofPart(current.file, current.source);
    const SessionID id = session->session();
    if (readOnOrOther(session, part)) {
        m_readAgain.insert(id, part);
        queueNewSession(session);
    } else if (m_sources.readsParts(session->machine(), id, {part}, context())) {
        // Read again for a held one, it is noted once the store took it.
        if (m_sources.readAgainFor(id))
            m_readAgain.insert(id, part);
        else
            m_sources.setSources(ImportedSources::unitName(id), {part});
        queueNewSession(session);
    } else {
        delete session;
    }
    current = Current{nullptr, nullptr, nullptr, nullptr, nullptr, current.time, 0, {}, {}};
}

bool VREMLoader::readOnOrOther(const Session *reading, const FileFingerprint &part) const
{
    Machine *machine = reading->machine();
    const SessionID id = reading->session();
    const QString unit = ImportedSources::unitName(id);
    if (!machine->SessionExists(id) || storedBeforeCutOff(machine, id) || !m_sources.knows(unit)
        || !m_sources.partChanged(unit, part))
        return false;
    return unitSessions(machine, id).constLast()->last() != reading->last();
}

void VREMLoader::parseShortPacket(const QByteArray &packet, Current &current)
{
    if (packet.size() < 6) {
        qDebug() << "VREMLoader::parseShortPacket: Incorrect byte array size.";
        return;
    }
    const char type = packet.at(1);
    const qint64 time = qint64(qFromLittleEndian<quint32>(packet.constData() + 2)) * 1000;
    const int value = packet.size() > 6 ? quint8(packet.at(6)) : -1;
    if (type == 'E') {
        EventList **list = value == 0x01 ? &current.hypopnea : value == 0x02 ? &current.apnea : nullptr;
        if (!list)
            return;
        if (!*list)
            *list = current.session->AddEventList(value == 0x01 ? ch::Hypopnea : ch::AllApnea, EventListType::Event,
                                                  1.0F, 0.0F, 0.0F, 0.0F, 0.0F);
        (*list)->AddEvent(time, 10);
    } else if (type == 'P' && value >= 0) {
        m_currentPressure = value;
    }
}

void VREMLoader::addFlowBlock(const QByteArray &packet, EventList *flow, qint64 time)
{
    qint16 block[kFlowSamples] = {};
    const int samples = std::clamp(int(packet.size()) - 2, 0, kFlowSamples);
    for (int i = 0; i < samples; ++i) {
        m_flowWindow.append(qint16(qint8(packet.at(2 + i))));
        if (m_flowWindow.size() == 5)
            m_flowWindow.removeFirst();
        int sum = 0;
        for (qint16 v : std::as_const(m_flowWindow))
            sum += v;
        block[i] = qint16(sum / int(m_flowWindow.size()));
    }
    // A packet cut short (a file copied while the device wrote it) gives the samples it holds, and
    // no zeros the device never recorded.
    if (samples > 0)
        flow->AddWaveform(time, block, samples, 1000LL * samples / kFlowSamples);
}

void VREMLoader::addPressureSample(qint64 time, EventList *pressure)
{
    if (m_currentPressure == 0)
        return;
    const qint16 sample = qint16(m_currentPressure);
    pressure->AddWaveform(time, &sample, 1, 1000);
}
