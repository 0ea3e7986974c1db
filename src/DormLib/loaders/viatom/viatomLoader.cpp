#include "DormLib/loaders/viatom/viatomLoader.h"

#include "DormLib/common/constants.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/common/logger.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/common/prompts.h"
#include "DormLib/import/importContext.h"
#include "DormLib/import/importStore.h"
#include "DormLib/import/spo2Readings.h"
#include "DormLib/loaders/viatom/o2RingS.h"
#include "DormLib/loaders/viatom/viatomFile.h"
#include "DormLib/loaders/viatom/viatomPOD2File.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QApplication>
#include <QColor>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QTimeZone>
#include <QtEndian>

#include <algorithm>
#include <memory>

namespace {

const QString kViatomLoaderName = QStringLiteral("Viatom");

bool s_registered = false;

const ChannelID kO2Score = 0xE5A0;
const ChannelID kDrops3 = 0xE5A1;
const ChannelID kDrops4 = 0xE5A2;
const ChannelID kTimeBelow90 = 0xE5A3;
const ChannelID kAsleepTime = 0xE5A4;
const ChannelID kSteps = 0xE5A5;

// A battery level below this is flat.
const int kDeadBattery = 64;

void addSettingChannel(ChannelID id, const char *code, const QString &fullname, const QString &description,
                       const QString &label, const QString &unit, schema::DataType datatype)
{
    auto *chan = new schema::Channel(id, schema::SETTING, MT_OXIMETER, schema::SESSION, QString::fromLatin1(code),
                                     fullname, description, label, unit, datatype, QColor(Qt::green), 0);
    schema::channel.add(kChannelGroupOXI, chan);
    // Refused (already registered): the registry does not own it.
    if (&schema::channel[id] != chan)
        delete chan;
}

// The reader of the file's format by its first two bytes; null for another program's file.
std::unique_ptr<ViatomFile> readerOf(QFile &file, quint16 sig)
{
    if (sig == 3 || sig == 5 || sig == 6)
        return std::make_unique<ViatomFile>(file);
    if (sig == 0x0301)
        return std::make_unique<O2RingS>(file);
    return nullptr;
}

} // namespace

ViatomLoader::ViatomLoader() : MachineLoader(MT_OXIMETER) {}

ViatomLoader::~ViatomLoader() = default;

void ViatomLoader::Register()
{
    if (s_registered)
        return;
    qDebug() << "Registering ViatomLoader";
    registerLoader(new ViatomLoader());
    s_registered = true;
}

bool ViatomLoader::Detect(const QString &path)
{
    qDebug() << "ViatomLoader::Detect(" << path << ")";
    return false;
}

int ViatomLoader::Open(const QString &)
{
    return 0;
}

const QString &ViatomLoader::loaderName() const
{
    return kViatomLoaderName;
}

MachineInfo ViatomLoader::defaultInfo() const
{
    return MachineInfo(MT_OXIMETER, 0, loaderName(), tr("Viatom"), tr("Viatom Oximeter"), QString(), QString(),
                       tr("Viatom Software"), QDateTime::currentDateTime(), loaderVersion());
}

QStringList ViatomLoader::fileNameFilters() const
{
    return {QStringLiteral("*20[0-5][0-9][01][0-9][0-3][0-9][012][0-9][0-5][0-9][0-5][0-9]*"),
            QStringLiteral("*20[0-5][0-9]-[01][0-9]-[0-3][0-9] [012][0-9]:[0-5][0-9]:[0-5][0-9]*"),
            QStringLiteral("[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9].dat")};
}

void ViatomLoader::registerChannels()
{
    addSettingChannel(kO2Score, "Viatom_O2Score", tr("O2 Score"), tr("Oxygen score calculated by the oximeter (0-10)"),
                      tr("O2 Score"), QString(), schema::DEFAULT);
    addSettingChannel(kDrops3, "Viatom_Drops3", tr("3% SpO2 drops"),
                      tr("Number of SpO2 drops of 3% or more counted by the oximeter"), tr("3% drops"), QString(),
                      schema::INTEGER);
    addSettingChannel(kDrops4, "Viatom_Drops4", tr("4% SpO2 drops"),
                      tr("Number of SpO2 drops of 4% or more counted by the oximeter"), tr("4% drops"), QString(),
                      schema::INTEGER);
    addSettingChannel(kTimeBelow90, "Viatom_TimeBelow90", tr("Time below 90% SpO2"),
                      tr("Time with SpO2 below 90% according to the oximeter"), tr("Time < 90%"), txtUnitSeconds,
                      schema::INTEGER);
    addSettingChannel(kAsleepTime, "Viatom_AsleepTime", tr("Asleep time"), tr("Time asleep according to the oximeter"),
                      tr("Asleep"), txtUnitSeconds, schema::INTEGER);
    addSettingChannel(kSteps, "Viatom_Steps", tr("Steps"), tr("Steps counted by the oximeter during the recording"),
                      tr("Steps"), QString(), schema::INTEGER);
}

bool ViatomLoader::IsPOD2Path(const QString &path)
{
    return QFileInfo(QDir::cleanPath(path)).path().endsWith(QLatin1String("/28/host"));
}

QString ViatomLoader::serialFromFolder(const QString &folderName)
{
    if (folderName.size() < 9)
        return QString();
    bool number = false;
    folderName.right(4).toInt(&number);
    return number ? folderName : QString();
}

int ViatomLoader::OpenFiles(const QStringList &paths)
{
    qDebug().noquote() << "ViatomLoader::Open(" << terminalSafe(paths.join(QStringLiteral("; "))) << ")";
    m_machine = nullptr;
    viatomUnexpectedMessages.clear();
    m_stored = 0;
    m_storeFailed = false;
    m_machines.clear();
    m_messages.clear();
    m_sources.clear();
    m_recordings.clear();
    m_handedOver.clear();
    m_foreignFiles = 0;
    m_unreadFiles = 0;
    if (paths.isEmpty())
        return -1;
    m_clock = clockOf(paths);
    m_inRun = true;
    const auto runEnds = qScopeGuard([this] { m_inRun = false; });

    int handled = 0;
    for (const QString &path : paths) {
        if (m_abort)
            break;
        // The file's own messages go to its machine; the run keeps them all.
        QSet<QString> run;
        run.swap(viatomUnexpectedMessages);
        m_machine = nullptr;
        const int result = OpenFile(path);
        if (result == 1 && m_machine) {
            if (!m_machines.contains(m_machine))
                m_machines.append(m_machine);
            m_messages[m_machine].unite(viatomUnexpectedMessages);
        }
        viatomUnexpectedMessages.unite(run);
        if (result < 0 || m_storeFailed)
            break;
        ++handled;
        emit setProgressValue(handled);
        processPendingEvents();
        if (queuedSessionCount() >= kStoreBatch)
            storeHandedOver();
    }
    if (queuedSessionCount() > 0)
        storeHandedOver();
    // The sources go with the sessions, so a machine has its row by now.
    for (auto it = m_sources.begin(); !m_storeFailed && it != m_sources.end(); ++it) {
        if (it.key()->m_databaseId > 0 && !it->store(it.key()->m_databaseId))
            m_storeFailed = true;
    }
    m_sources.clear();
    m_recordings.clear();
    if (m_storeFailed) {
        qWarning() << "ViatomLoader::OpenFiles: the imported sessions could not be stored";
        return -1;
    }
    if (handled == 0)
        return -1;
    if (m_foreignFiles == handled) {
        qWarning().noquote() << QStringLiteral("ViatomLoader::OpenFiles: none of the %1 file(s) is a Viatom data file")
                                    .arg(handled);
        return -1;
    }
    if (m_unreadFiles > 0 && m_foreignFiles + m_unreadFiles == handled) {
        qWarning().noquote()
            << QStringLiteral("ViatomLoader::OpenFiles: nothing could be read from the %1 file(s)").arg(handled);
        return -1;
    }
    qDebug() << "Imported" << m_stored << "sessions";
    reportUnexpectedData();
    return handled;
}

int ViatomLoader::OpenFile(const QString &path)
{
    const QFileInfo entry(path);
    const QString unusable = notAReadableFile(entry);
    if (!unusable.isEmpty()) {
        noteUnreadFile(context(), QStringLiteral("ViatomLoader::OpenFile"), path, QStringLiteral("has been ignored"),
                       unusable);
        ++m_unreadFiles;
        return 0;
    }
    if (!m_inRun)
        m_clock = clockOf({path});
    // A recording stored from this very file as it lies: one look at the file.
    if (Machine *known = knownMachineOf(path)) {
        const ImportedSources &sources = sourcesOf(known);
        const QString unit = sources.unitOfFile(entry.fileName());
        if (!unit.isEmpty() && known->SessionExists(unit.toUInt()) && sources.fileChange(unit, entry).isEmpty())
            return 0;
    }

    bool skipped = false;
    m_failure.clear();
    m_damage.clear();
    m_held = {};
    Session *s = ParseFile(path, &skipped);
    if (!s) {
        if (skipped)
            return 0;
        noteUnreadFile(context(), QStringLiteral("ViatomLoader::OpenFile"), path, QStringLiteral("could not be read"),
                       m_failure.isEmpty() ? QStringLiteral("it is not a usable Viatom data file") : m_failure);
        ++m_unreadFiles;
        return 0;
    }

    // The machine would refuse it: it is not counted as imported.
    const ImportSettings *settings = p_profile ? p_profile->session : nullptr;
    if (settings && settings->ignoreOlderSessions()
        && s->last() < settings->ignoreOlderSessionsDate().toMSecsSinceEpoch()) {
        qDebug() << "ViatomLoader::OpenFile: session" << s->session() << "is older than the import cut-off";
        delete s;
        return 0;
    }
    if (!m_damage.isEmpty()) {
        if (m_held.id) {
            // What was stored came from a file that looked whole: a damaged copy does not replace it.
            noteUnreadFile(context(), QStringLiteral("ViatomLoader::OpenFile"), path,
                           QStringLiteral("could not be read whole, and the recording stored before is kept"), m_damage,
                           daySplitDate(s->first() / 1000));
            delete s;
            return 0;
        }
        noteUnreadFile(context(), QStringLiteral("ViatomLoader::OpenFile"), path,
                       QStringLiteral("could not be read whole; what it holds is imported"), m_damage,
                       daySplitDate(s->first() / 1000));
    }
    Machine *machine = s->machine();
    // Another machine's recording of the same second waits in the queue, keyed by id: it is
    // stored first. One of this machine stays: the queue keeps the longer of two copies.
    bool collides = false;
    {
        QMutexLocker lock(&sessionMutex);
        const Session *queued = newSessions.value(s->session(), nullptr);
        collides = queued && queued->machine() != machine;
    }
    if (collides && !storeHandedOver()) {
        delete s;
        return -1;
    }
    s->setChanged(true);
    s->setEventsLoaded(true);
    s->UpdateSummaries();
    m_machine = machine;
    m_handedOver.append({machine, s->session(), path, m_damage.isEmpty(), m_held.id, s->first(), s->last()});
    // The store decides which reading of the recording stays. Its own file read again goes in its
    // place; a copy under another name it tells by what each holds, under another id (a run in
    // another zone) once told which stored one it is.
    if (m_held.id && (m_held.sameFile || m_held.id != s->session()))
        queueReplacingSession(s, m_held.id, m_held.damaged);
    else
        queueNewSession(s);
    return 1;
}

ImportedSources &ViatomLoader::sourcesOf(Machine *machine)
{
    auto it = m_sources.find(machine);
    if (it == m_sources.end()) {
        it = m_sources.insert(machine, ImportedSources());
        it->load(machine->m_databaseId);
    }
    return *it;
}

Machine *ViatomLoader::knownMachineOf(const QString &path)
{
    MachineInfo info = defaultInfo();
    info.serial = IsPOD2Path(path) ? QStringLiteral("POD2") : serialFromFolder(QFileInfo(path).absoluteDir().dirName());
    return ImportStore::findMachine(p_profile, info);
}

QString ViatomLoader::heldUnitOf(Machine *machine, const QString &fileName)
{
    auto recordings = m_recordings.find(machine);
    if (recordings == m_recordings.end()) {
        recordings = m_recordings.insert(machine, {});
        const ImportedSources &sources = sourcesOf(machine);
        for (const Session *s : machine->sessionList()) {
            const QString unit = ImportedSources::unitName(s->session());
            for (const QString &file : sources.filesOf(unit)) {
                const QDateTime named = ViatomFile::FilenameTimestamp(file);
                if (named.isValid())
                    recordings->insert(named.toMSecsSinceEpoch(), unit);
            }
        }
    }
    const QDateTime named = ViatomFile::FilenameTimestamp(fileName);
    for (const QString &unit : {sourcesOf(machine).unitOfFile(fileName),
                                named.isValid() ? recordings->value(named.toMSecsSinceEpoch()) : QString()}) {
        if (!unit.isEmpty() && machine->SessionExists(unit.toUInt()))
            return unit;
    }
    return QString();
}

bool ViatomLoader::wantsRecording(Machine *machine, const QFileInfo &file, SessionID id)
{
    m_held = {};
    const ImportedSources &sources = sourcesOf(machine);
    QString unit = heldUnitOf(machine, file.fileName());
    if (unit.isEmpty() && machine->SessionExists(id)) {
        // Stored without notes (by an earlier build): kept as it is.
        if (!sources.knows(ImportedSources::unitName(id)))
            return false;
        unit = ImportedSources::unitName(id);
    }
    if (unit.isEmpty())
        return true;
    const bool sameFile = sources.readFromFile(unit, file.fileName());
    const FileFingerprint *read = sources.fileOf(unit, sameFile ? file.fileName() : sources.filesOf(unit).value(0));
    // Its file as it lies, or a copy of it byte for byte: nothing new to read.
    if (sameFile ? sources.fileChange(unit, file).isEmpty()
                 : read && !read->hash.isEmpty() && read->size == file.size() && ImportedFiles::holds(*read, file))
        return false;
    // Without a run to settle it, nothing stored is replaced.
    if (!context())
        return false;
    // Read from a file that could not be read whole (noted without a hash), it gives way to what
    // the file holds now: its samples may lie at other times.
    m_held = {unit.toUInt(), sameFile, sameFile && (!read || read->hash.isEmpty())};
    return true;
}

void ViatomLoader::noteSource(const HandedOver &reading)
{
    FileFingerprint source = ImportedFiles::of(QFileInfo(reading.path));
    if (!reading.whole)
        source.hash = QStringLiteral("");
    sourcesOf(reading.machine).setSources(ImportedSources::unitName(reading.id), {source});
}

Session *ViatomLoader::ParseFile(const QString &path, bool *skipped)
{
    return IsPOD2Path(path) ? ParseFilePOD2(path, skipped) : ParseFileViatom(path, skipped);
}

DeviceClock ViatomLoader::clockOf(const QStringList &paths)
{
    DeviceClock clock;
    // A name gives the time without opening the file. Those without one are read first, the
    // others in time order: a recording the old offset may run on to is known from those before.
    QList<QPair<qint64, QString>> ordered;
    for (const QString &path : paths) {
        if (IsPOD2Path(path))
            continue;
        const QDateTime named = ViatomFile::FilenameTimestamp(path);
        ordered.append({named.isValid() ? deviceClockMs(named.date(), named.time()) : -1, path});
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[named, path] : std::as_const(ordered)) {
        if (named >= 0
            && !DeviceClock::nearForwardChange(clock.zone(),
                                               QDateTime::fromMSecsSinceEpoch(named, QTimeZone::utc()).date())
            && !clock.runsOnTo(named))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray head = file.peek(2);
        if (head.size() < 2)
            continue;
        const std::unique_ptr<ViatomFile> reader = readerOf(file, qFromLittleEndian<quint16>(head.constData()));
        if (!reader)
            continue;
        reader->setQuiet();
        if (reader->ParseHeader())
            clock.addRecording(reader->deviceStart(), reader->deviceStart() + reader->duration() * qint64(1000));
    }
    return clock;
}

Machine *ViatomLoader::machineFor(const MachineInfo &info)
{
    Machine *machine = ImportStore::findOrCreateMachine(p_profile, info);
    if (!machine)
        qWarning() << "ViatomLoader: no machine for" << info.loadername << info.serial;
    m_machine = machine;
    return machine;
}

Session *ViatomLoader::ParseFilePOD2(const QString &path, bool *skipped)
{
    if (skipped)
        *skipped = false;
    qDebug().noquote() << "Found Viatom POD 2 data file " << terminalSafe(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "Couldn't open Viatom data file" << terminalSafe(path);
        m_failure = QStringLiteral("it cannot be opened: ") + file.errorString();
        return nullptr;
    }
    MachineInfo info = defaultInfo();
    info.serial = QStringLiteral("POD2");
    ViatomPOD2File pod(file);
    if (!pod.ParseHeader()) {
        m_failure = QStringLiteral("its name holds no start time");
        return nullptr;
    }
    Machine *machine = machineFor(info);
    if (!machine)
        return nullptr;
    if (!wantsRecording(machine, QFileInfo(path), pod.sessionid())) {
        if (skipped)
            *skipped = true;
        return nullptr;
    }
    m_damage = pod.damage();

    m_session = new Session(machine, pod.sessionid());
    m_session->set_first(pod.timestamp());
    m_importChannels.clear();
    m_step = 1000;
    const QList<ViatomPOD2File::Record> records = pod.ReadData();
    const QString op = QStringLiteral("ParseFilePOD2");
    SpO2Readings spo2(QStringLiteral("ViatomLoader::ParseFilePOD2"), path);
    qint64 time = pod.timestamp();
    bool deadBattery = false;
    for (const ViatomPOD2File::Record &rec : records) {
        if (rec.hr >= 30 && rec.hr <= 250)
            AddEvent(ch::Pulse, time, rec.hr);
        else if (rec.hr != 0)
            viatomCheckValue(m_session->session(), op, 197, QStringLiteral("rec.hr"), rec.hr,
                             QStringLiteral("30-250"));
        if (rec.spo2 == 0xFF || !spo2.accept(rec.spo2))
            EndEventList(ch::SPO2);
        else if (rec.spo2 >= 61)
            AddEvent(ch::SPO2, time, rec.spo2);
        else if (rec.spo2 != 0)
            viatomCheckValue(m_session->session(), op, 217, QStringLiteral("rec.spo2"), rec.spo2,
                             QStringLiteral("61-100%"));
        // Kept in tenths: the list's gain gives the percent.
        const float pi = float(rec.pi) / 10.0F;
        if (pi > 24.0F)
            viatomCheckValue(m_session->session(), op, 238, QStringLiteral("pi"), double(pi),
                             QStringLiteral("0-24%"));
        else
            AddEvent(ch::PerfIndex, time, rec.pi, 0.1F);
        time += m_step;
        if (rec.battery < kDeadBattery)
            deadBattery = true;
    }
    EndEventList(ch::Pulse);
    EndEventList(ch::SPO2);
    EndEventList(ch::PerfIndex);
    m_session->set_last(time);
    if (deadBattery)
        warnDeadBattery(m_session);
    return std::exchange(m_session, nullptr);
}

Session *ViatomLoader::ParseFileViatom(const QString &path, bool *skipped)
{
    if (skipped)
        *skipped = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "Couldn't open Viatom data file" << terminalSafe(path);
        m_failure = QStringLiteral("it cannot be opened: ") + file.errorString();
        return nullptr;
    }
    const QByteArray head = file.read(2);
    if (head.size() < 2) {
        qDebug().noquote() << terminalSafe(path) << "too short for a Viatom data file";
        m_failure = QStringLiteral("too short for a Viatom data file");
        return nullptr;
    }
    const quint16 sig = qFromLittleEndian<quint16>(head.constData());
    std::unique_ptr<ViatomFile> reader = readerOf(file, sig);
    if (!reader) {
        // Another program's file that happens to match the names (the vendor app's CSV export).
        qDebug().noquote() << "ViatomLoader::ParseFileViatom: skipping" << terminalSafe(path)
                           << "- not a Viatom data file (format number" << sig << ")";
        ++m_foreignFiles;
        if (skipped)
            *skipped = true;
        return nullptr;
    }
    if (!file.seek(0)) {
        qDebug().noquote() << terminalSafe(path) << "unable to seek to begining of file";
        m_failure = QStringLiteral("unable to seek to begining of file");
        return nullptr;
    }
    reader->setClock(&m_clock);
    if (!reader->ParseHeader()) {
        m_failure = reader->failure();
        return nullptr;
    }

    MachineInfo info = defaultInfo();
    info.serial = serialFromFolder(QFileInfo(path).absoluteDir().dirName());
    Machine *machine = machineFor(info);
    if (!machine)
        return nullptr;
    if (!wantsRecording(machine, QFileInfo(path), reader->sessionid())) {
        if (skipped)
            *skipped = true;
        return nullptr;
    }
    const QList<ViatomFile::Record> records = reader->ReadData();
    // What the reader found wrong in the header or the records, now that it read them.
    m_damage = reader->damage();
    m_step = qint64(reader->duration() / records.size()) * 1000;
    if (m_step <= 0) {
        // No time between samples: the recording cannot be laid out.
        qWarning().noquote() << "ViatomLoader::ParseFileViatom:" << terminalSafe(path) << "records" << records.size()
                             << "samples in" << reader->duration() << "seconds";
        m_failure = QStringLiteral("its %1 samples take %2 seconds").arg(records.size()).arg(reader->duration());
        return nullptr;
    }

    m_session = new Session(machine, reader->sessionid());
    m_session->set_first(reader->timestamp());
    const ViatomFile::Summary &summary = reader->summary();
    if (summary.isSet()) {
        QHash<ChannelID, QVariant> &settings = m_session->settings();
        settings[kO2Score] = summary.o2_score / 10.0;
        settings[kDrops3] = summary.drops_3;
        settings[kDrops4] = summary.drops_4;
        settings[kTimeBelow90] = summary.time_below_90;
        settings[kAsleepTime] = summary.asleep_time;
        settings[kSteps] = summary.steps;
    }
    m_importChannels.clear();
    const QString op = QStringLiteral("ParseFileViatom");
    SpO2Readings spo2(QStringLiteral("ViatomLoader::ParseFileViatom"), path);
    qint64 time = reader->timestamp();
    for (const ViatomFile::Record &rec : records) {
        if (rec.oximetry_invalid) {
            EndEventList(ch::Pulse);
            EndEventList(ch::SPO2);
        } else {
            if (rec.hr < 30 || rec.hr > 250)
                viatomCheckValue(m_session->session(), op, 370, QStringLiteral("rec.hr"), rec.hr,
                                 QStringLiteral("30-250"));
            AddEvent(ch::Pulse, time, rec.hr);
            if (rec.spo2 == 0xFF || !spo2.accept(rec.spo2)) {
                EndEventList(ch::SPO2);
            } else {
                if (rec.spo2 < 61)
                    viatomCheckValue(m_session->session(), op, 385, QStringLiteral("rec.spo2"), rec.spo2,
                                     QStringLiteral("61-100%"));
                AddEvent(ch::SPO2, time, rec.spo2);
            }
        }
        AddEvent(ch::Motion, time, rec.motion);
        time += m_step;
    }
    EndEventList(ch::Pulse);
    EndEventList(ch::SPO2);
    EndEventList(ch::Motion);
    m_session->set_last(time);
    return std::exchange(m_session, nullptr);
}

void ViatomLoader::AddEvent(ChannelID channel, qint64 time, qint16 value, float gain)
{
    EventList *&list = m_importChannels[channel];
    if (!list)
        list = m_session->AddEventList(channel, EventListType::Waveform, gain, 0.0F, 0.0F, 0.0F, float(m_step));
    list->AddEvent(time, value);
}

void ViatomLoader::EndEventList(ChannelID channel)
{
    const auto it = m_importChannels.find(channel);
    if (it != m_importChannels.end())
        it.value() = nullptr;
}

bool ViatomLoader::storeHandedOver()
{
    int stored = 0;
    if (!finishAddingSessions(&stored))
        m_storeFailed = true;
    m_stored += stored;
    // Only a reading the store kept is noted: one skipped for another recording under its id is
    // read and said again by the next run, and of two copies of one recording the file of the
    // shorter is not taken for the longer one's.
    for (const HandedOver &reading : std::as_const(m_handedOver)) {
        // Put in the place of the one read in another zone: that one's notes go with it.
        if (reading.held && reading.held != reading.id && !reading.machine->SessionExists(reading.held))
            sourcesOf(reading.machine).drop(ImportedSources::unitName(reading.held));
        const QList<Session *> unit = unitSessions(reading.machine, reading.id);
        if (!unit.isEmpty() && unit.constFirst()->first() == reading.first && unit.constLast()->last() == reading.last
            && (!context() || !context()->skippedReadingOf(reading.id)))
            noteSource(reading);
    }
    m_handedOver.clear();
    return !m_storeFailed;
}

void ViatomLoader::reportUnexpectedData()
{
    if (!p_profile || !p_profile->session->warnOnUnexpectedData())
        return;
    QSet<QString> fresh;
    for (Machine *machine : std::as_const(m_machines)) {
        const QSet<QString> news = m_messages.value(machine) - machine->m_reportedUnexpectedData;
        machine->m_reportedUnexpectedData.unite(news);
        fresh.unite(news);
    }
    if (fresh.isEmpty())
        return;
    QStringList lines = fresh.values();
    lines.sort();
    if (!Prompts::isInteractive()) {
        qWarning().noquote() << "ViatomLoader: Untested data from device:" << lines.join(QStringLiteral("; "));
        return;
    }
    messageBoxInformation(QApplication::activeWindow(), tr("Untested Data"),
                          tr("Your Viatom device generated data that Quilm has never seen before.")
                              + QStringLiteral("\n\n")
                              + tr("The imported data may not be entirely accurate, so the developers would like a "
                                   "copy of your Viatom files to make sure Quilm is handling the data correctly."),
                          QMessageBox::Ok, QMessageBox::Ok);
}

void ViatomLoader::warnDeadBattery(const Session *session)
{
    const QString start = QDateTime::fromMSecsSinceEpoch(session->first()).toString(Qt::TextDate);
    if (!Prompts::isInteractive()) {
        qWarning().noquote() << "ViatomLoader: Dead battery detected during session starting" << start;
        return;
    }
    messageBoxWarning(QApplication::activeWindow(), tr("Dead battery"),
                      tr("Your Viatom device registered a dead battery during operation.") + QStringLiteral("\n\n")
                          + tr("The imported data for the session starting %1 may be incomplete or incorrect.")
                                .arg(start),
                      QMessageBox::Ok, QMessageBox::Ok);
}
