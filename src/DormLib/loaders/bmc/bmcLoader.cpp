#include "DormLib/loaders/bmc/bmcLoader.h"

#include "DormLib/common/backupBatch.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/common/fileUtils.h"
#include "DormLib/common/logger.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/import/importContext.h"
#include "DormLib/import/importStore.h"
#include "DormLib/import/spo2Readings.h"
#include "DormLib/loaders/bmc/bmcData.h"
#include "DormLib/loaders/bmc/bmcDataParser.h"
#include "DormLib/loaders/bmc/bmcLoaderTask.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QColor>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

ChannelID BMC_Mode = 0, Reslex = 0, ReslexMode = 0, Humidifier = 0, SmartA = 0, SmartB = 0, SmartC = 0, AutoOn = 0,
          AutoOff = 0, LeakAlert = 0, AirTubeType = 0, MaskType = 0, HeatedTubeLevel = 0, BmcRampTime = 0,
          BmcRampAuto = 0, InitialP = 0, TreatP = 0, ManualP = 0, MinAPAP = 0, MaxAPAP = 0, Sensitivity = 0,
          InitialEPAP = 0, BmcEPAP = 0, BmcIPAP = 0, ISens = 0, ESens = 0, RiseTime = 0, TiMin = 0, TiMax = 0,
          BackupRR = 0, MinEPAP = 0, MinIPAP = 0, BmcMaxIPAP = 0, ReslexAvailability = 0, PresResponse = 0;

namespace {

// The name the sessions' parts give the card (bmcLoaderTask.cpp), under which the card read
// through as a whole is noted.
const QString kCardNote = QStringLiteral("card");

const QString kLoaderBmc = QStringLiteral("BMC");

typedef std::initializer_list<QPair<int, QString>> Options;

// The run's clock, with the card's recordings of the days where they decide where its times lie.
DeviceClock cardClock(const BmcDataParser &parser, qint64 blockMs)
{
    DeviceClock clock(QTimeZone::systemTimeZone());
    // A therapy day runs from its date's noon to the next. In date order: a day the old offset
    // may run on to is known from those before.
    QList<QDate> dates;
    for (const BmcSessionEntry &entry : parser.Sessions())
        dates.append(entry.session.start.date());
    std::sort(dates.begin(), dates.end());
    dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
    for (const QDate &date : std::as_const(dates)) {
        if (!DeviceClock::nearForwardChange(clock.zone(), date)
            && !DeviceClock::nearForwardChange(clock.zone(), date.addDays(1))
            && !clock.runsOnTo(deviceClockMs(date, QTime(12, 0))))
            continue;
        try {
            const BmcDaySession day = parser.ReadDateSession(date);
            for (const auto &segment : day.segments) {
                if (segment && segment->start.isValid() && segment->end.isValid())
                    clock.addRecording(segment->start.toMSecsSinceEpoch(), segment->end.toMSecsSinceEpoch() + blockMs);
            }
        } catch (const std::exception &) {
            // The day's task names what cannot be read.
        }
    }
    return clock;
}

} // namespace

BmcLoader::BmcLoader()
{
    setSeriesPixmapPath(QObject::tr("BMC"), QStringLiteral(":/icons/bmc.png"));
}

BmcLoader::~BmcLoader() = default;

void BmcLoader::Register()
{
    static bool registered = false;
    if (registered)
        return;
    qDebug() << "Registering BMC Loader";
    registerLoader(new BmcLoader());
    registered = true;
}

bool BmcLoader::Detect(const QString &path)
{
    try {
        return !path.isEmpty() && QDir(path).exists() && BmcData::IsValidCard(path);
    } catch (const std::invalid_argument &) {
        return false;
    }
}

BmcDataParser *BmcLoader::createParser(const QString &path) const
{
    return new BmcData(path);
}

MachineInfo BmcLoader::PeekInfo(const QString &path)
{
    if (!Detect(path))
        return MachineInfo();
    std::unique_ptr<BmcDataParser> parser(createParser(path));
    const BmcDeviceInfo device = parser->ReadDeviceInfo();
    MachineInfo info = defaultInfo();
    info.type = MT_CPAP;
    info.brand = QStringLiteral("BMC");
    info.series = QStringLiteral("BMC");
    info.model = device.model;
    info.modelnumber = device.model;
    info.serial = device.serial;
    info.dataversion = loaderVersion();
    if (!device.firmware.isEmpty())
        info.properties[QStringLiteral("firmware")] = device.firmware;
    return info;
}

void BmcLoader::backupCard(Machine *machine, const QString &path, BackupBatch &batch)
{
    const QString backup = machine->getBackupPath();
    if (backup.isEmpty()) {
        qWarning().noquote() << logName() + QStringLiteral("::Open: the machine has no backup folder; not copied:")
                             << path;
        return;
    }
    if (QDir::cleanPath(path) == QDir::cleanPath(backup)) {
        qDebug().noquote() << logName() + QStringLiteral("::Open: input is the backup directory, skipping backup creation");
        return;
    }
    emit updateMessage(tr("Creating data backup..."));
    processPendingEvents();
    // Each file replaces its older copy only once the import is kept; nothing is removed first.
    const QDir root(path);
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = QDir(backup).filePath(root.relativeFilePath(from));
        if (!liesInside(to, backup) || !QDir().mkpath(QFileInfo(to).absolutePath()) || !batch.stage(from, to))
            qWarning().noquote() << logName() + QStringLiteral("::Open: could not copy") << terminalSafe(from) << "to"
                                 << terminalSafe(to);
    }
}

int BmcLoader::Open(const QString &path)
{
    clearAbort();
    m_outOfMemory.storeRelaxed(0);
    const QString name = logName() + QStringLiteral("::Open:");
    if (!context()) {
        qWarning().noquote() << name << "no import context for" << terminalSafe(path);
        return -1;
    }
    emit updateMessage(tr("Reading data..."));
    processPendingEvents();
    const MachineInfo info = PeekInfo(path);
    if (info.loadername.isEmpty())
        return -1;
    if (info.serial.isEmpty()) {
        qWarning().noquote() << name << "the card has no serial number:" << terminalSafe(path);
        return -1;
    }
    // The card's files as they were read last, every session of them held: one look at each.
    QList<QFileInfo> cardFiles;
    QDirIterator files(path, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (files.hasNext())
        cardFiles.append(QFileInfo(files.next()));
    m_sources = ImportedSources();
    {
        QMutexLocker lock(&m_partsMutex);
        m_parts.clear();
    }
    if (Machine *known = ImportStore::findMachine(p_profile, info)) {
        m_sources.load(known->m_databaseId);
        const auto held = [known](const QString &unit) { return known->SessionExists(unit.toUInt()) != nullptr; };
        // The sessions' parts are named after the card as a whole, not a file of it: the card's
        // own note stands for them (a package that lacks some of them lacks it too).
        if (m_sources.filesUnchangedSinceRead(cardFiles, held) && m_sources.readThrough(kCardNote)
            && m_sources.unitsOfFileHeld(kCardNote, held)) {
            qDebug().noquote() << name << "the card" << terminalSafe(path) << "is as it was when it was read";
            return 0;
        }
    }
    std::unique_ptr<BmcDataParser> parser(createParser(path));
    try {
        parser->ReadFiles();
    } catch (const std::exception &error) {
        qWarning().noquote() << name << "cannot read the card" << terminalSafe(path) << ":" << error.what();
        return -1;
    }
    emit updateMessage(tr("Find sessions to import..."));
    processPendingEvents();
    Machine *machine = context()->CreateMachineFromInfo(info);
    if (!machine) {
        qWarning().noquote() << name << "no machine for" << terminalSafe(path);
        return -1;
    }
    checkIdentity(info);
    BackupBatch batch;
    backupCard(machine, path, batch);

    // Sessions the machine holds are refused when stored, so every day of the card is read.
    QDate firstDay(2000, 1, 1);
    if (context()->IgnoreOlderSessions() && context()->IgnoreOlderSessionsDate().date() > firstDay)
        firstDay = context()->IgnoreOlderSessionsDate().date();
    qDebug().noquote() << "First day to import: " + firstDay.toString(Qt::TextDate);
    // One task a date: the parser hands over everything of a date at once, so a second task for
    // it would build the same sessions again.
    QList<BmcSessionEntry> days;
    QSet<QDate> dates;
    for (const BmcSessionEntry &entry : parser->Sessions()) {
        const QDate date = entry.session.start.date();
        if (date >= firstDay && !dates.contains(date)) {
            dates.insert(date);
            days.append(entry);
        }
    }
    m_clock = cardClock(*parser, blockDurationMs());
    emit updateMessage(tr("Starting import..."));
    emit setProgressMax(int(days.size()));
    emit setProgressValue(0);
    processPendingEvents();
    for (int i = 0; i < days.size(); ++i)
        addTask(new BmcLoaderTask(this, machine, parser.get(), days.at(i), int(days.size()), i));
    runTasks();

    int stored = 0;
    bool ok = finishAddingSessions(&stored);
    // The sessions' sources go with them, and the card as read: the machine has its row now. An
    // aborted run keeps the sessions it stored, so their sources are kept too, but the card is not
    // read through.
    if (ok && machine->m_databaseId > 0) {
        {
            QMutexLocker lock(&m_partsMutex);
            for (auto it = m_parts.cbegin(); it != m_parts.cend(); ++it) {
                // A session read again in place of one stored under another id: that one is gone.
                const SessionID replaced = it->replaces;
                if (replaced && replaced != it.key() && !machine->SessionExists(replaced))
                    m_sources.drop(ImportedSources::unitName(replaced));
                // A reading skipped for another under its id is not noted: the next run says it again.
                if (machine->SessionExists(it.key()) && !context()->skippedReadingOf(it.key()))
                    m_sources.setSources(ImportedSources::unitName(it.key()), it->parts);
            }
            m_parts.clear();
        }
        // A run that kept the longer copy of a recording read an older copy of the card.
        if (!abortRequested() && context()->sharedIds().isEmpty() && !context()->keptAnyLonger()) {
            m_sources.noteFilesRead(cardFiles);
            m_sources.noteReadThrough({kCardNote, cardFiles.size(), 0, kCardNote});
        }
        ok = m_sources.store(machine->m_databaseId);
    }
    if (m_outOfMemory.loadRelaxed()) {
        messageBoxWarning(nullptr, tr("Import Error - Out of Memory"),
                          tr("Additional memory could not be allocated during the import.") + QStringLiteral("\n\n")
                              + tr("Please try switching to 64-bit Quilm or setting your preferences to ignore older "
                                   "sessions."),
                          QMessageBox::Ok, QMessageBox::Ok);
    }
    if (!ok) {
        qWarning().noquote() << name << "not every session of" << terminalSafe(path) << "could be stored";
        return -1;
    }
    if (!putBackupInPlace(batch))
        qWarning().noquote() << name << "some backup copies could not be put in place:" << batch.failedTargets();
    context()->FlushUnexpectedData();
    qDebug() << "BMC TOTAL sessions imported" << stored;
    return stored;
}

SessionID BmcLoader::heldSession(Machine *machine, SessionID id, const QList<FileFingerprint> &parts)
{
    return context() ? m_sources.heldAs(machine, id, parts) : 0;
}

bool BmcLoader::partChanged(SessionID held, const FileFingerprint &records) const
{
    // Records that are fewer than those read are no change: the ring has written over a night's
    // oldest blocks, or the card is damaged, and what is stored is kept.
    const FileFingerprint *read = m_sources.partOf(ImportedSources::unitName(held), records.fileName);
    return context() && read && read->size <= records.size && read->hash != records.hash;
}

bool BmcLoader::holdsOtherRecording(Machine *machine, SessionID id, const FileFingerprint &recording,
                                    qint64 length) const
{
    return m_sources.holdsOtherRecording(machine, id, recording, length);
}

SessionID BmcLoader::heldCopy(Machine *machine, SessionID id, const FileFingerprint &recording,
                              const BmcWaveSegment &segment) const
{
    const SessionID copy = context() ? m_sources.heldCopy(machine, id, recording) : 0;
    // Held where this zone puts the recording's start without the card's recordings, it was read in
    // this zone: it lies apart from the reading for this card's clock (a change of offset the
    // device's recordings tell), not for another zone, and is no copy the store may take it for.
    const Session *held = copy ? machine->SessionExists(copy) : nullptr;
    if (held && held->first() == bmc::SessionClock(DeviceClock(), segment.start).ms(segment.start))
        return 0;
    return copy;
}

void BmcLoader::noteParts(SessionID id, const QList<FileFingerprint> &parts, SessionID replaces)
{
    QMutexLocker lock(&m_partsMutex);
    m_parts.insert(id, {parts, replaces});
}

MachineInfo BmcLoader::defaultInfo() const
{
    return MachineInfo(MT_CPAP, 0, loaderName(), QObject::tr("BMC"), QString(), QString(), QString(),
                       QObject::tr("BMC"), QDateTime::currentDateTime(), loaderVersion());
}

const QString &BmcLoader::loaderName() const
{
    return kLoaderBmc;
}

QString BmcLoader::pressureReliefLabel() const
{
    return QStringLiteral("Reslex");
}

ChannelID BmcLoader::pressureReliefModeChannel() const
{
    return ReslexMode;
}

ChannelID BmcLoader::pressureReliefLevelChannel() const
{
    return Reslex;
}

ChannelID BmcLoader::modeChannel() const
{
    return BMC_Mode;
}

qint64 BmcLoader::sessionStart(const BmcWaveSegment &segment) const
{
    return clockOf(segment).ms(segment.start);
}

qint64 BmcLoader::sessionEnd(const BmcWaveSegment &segment) const
{
    return clockOf(segment).ms(segment.end);
}

void BmcLoader::registerChannels()
{
    ChannelID id = 0xE930;
    auto add = [&id](ChannelID &variable, const char *code, const QString &fullname, const QString &description,
                     const QString &label, const QString &unit, int datatype, Options options) {
        variable = id;
        schema::addCpapChannel(id, schema::SETTING, QString::fromLatin1(code), fullname, description, label, unit,
                               schema::DataType(datatype), QColor(Qt::green), options);
        ++id;
    };
    const QString off = QObject::tr("Off");
    const QString on = QObject::tr("On");
    const Options onOff = {{0, off}, {1, on}};
    const Options levels = {{0, off}, {1, QObject::tr("1")}, {2, QObject::tr("2")}, {3, QObject::tr("3")},
                            {4, QObject::tr("4")}, {5, QObject::tr("5")}, {6, QObject::tr("Auto")}};
    const Options sens = {{0, QObject::tr("Auto")},        {1, QObject::tr("Very Low")}, {2, QObject::tr("Low")},
                          {3, QObject::tr("Medium Low")},  {4, QObject::tr("Medium")},   {5, QObject::tr("Medium High")},
                          {6, QObject::tr("High")},        {7, QObject::tr("Very High")}};
    const QString cm = txtUnitCmH2O;
    const QString seconds = QObject::tr("Seconds");
    add(BMC_Mode, "BMC_Mode", QObject::tr("BMC Mode"), QObject::tr("BMC Mode"), QObject::tr("BMC Mode"), QString(), 9,
        {{0, QObject::tr("CPAP")}, {1, QObject::tr("AutoCPAP")}, {2, QObject::tr("S")}, {3, QObject::tr("S/T")},
         {4, QObject::tr("T")}, {5, QObject::tr("Titration")}, {6, QObject::tr("AutoS")}, {7, QObject::tr("Unknown")}});
    add(Reslex, "Reslex", QObject::tr("Reslex"), QObject::tr("BMC Reslex is an exhalation pressure relief feature"),
        QObject::tr("Reslex"), QString(), 9,
        {{0, off}, {1, QObject::tr("1")}, {2, QObject::tr("2")}, {3, QObject::tr("3")}, {4, QObject::tr("Patient")}});
    add(ReslexMode, "ReslexMode", QObject::tr("Reslex Mode"), QObject::tr("Reslex Mode"), QObject::tr("Reslex Mode"),
        QString(), 9, {{0, QStringLiteral("Full Time")}});
    add(Humidifier, "Humidifier", QObject::tr("Humidifier"), QObject::tr("Humidifier"), QObject::tr("Humidity Level"),
        QString(), 9, levels);
    add(SmartA, "SmartA", QObject::tr("SmartA"), QObject::tr("SmartA"), QObject::tr("SmartA"), QString(), 9, onOff);
    add(SmartB, "SmartB", QObject::tr("SmartB"), QObject::tr("SmartB"), QObject::tr("SmartB"), QString(), 9, onOff);
    add(SmartC, "SmartC", QObject::tr("SmartC"), QObject::tr("SmartC"), QObject::tr("SmartC"), QString(), 9, onOff);
    add(AutoOn, "AutoOn", QObject::tr("Auto On"), QObject::tr("Auto On"), QObject::tr("Auto On"), QString(), 9, onOff);
    add(AutoOff, "AutoOff", QObject::tr("Auto Off"), QObject::tr("Auto Off"), QObject::tr("Auto Off"), QString(), 9,
        onOff);
    add(LeakAlert, "LeakAlert", QObject::tr("Leak Alert"), QObject::tr("Leak Alert"), QObject::tr("Leak Alert"),
        QString(), 9, onOff);
    add(AirTubeType, "AirTubeType", QObject::tr("Air Tube Type"), QObject::tr("Air Tube Type"),
        QObject::tr("Air Tube Type"), QString(), 9,
        {{0, QObject::tr("Normal 19mm")}, {1, QObject::tr("Normal 15mm")}, {2, QObject::tr("Heated 19mm")},
         {3, QObject::tr("Heated 15mm")}});
    add(MaskType, "MaskType", QObject::tr("Mask"), QObject::tr("Mask"), QObject::tr("Mask"), QString(), 9,
        {{0, QObject::tr("Full Face")}, {1, QObject::tr("Nasal")}, {2, QObject::tr("Nasal Pillows")},
         {3, QObject::tr("Unknown")}});
    add(HeatedTubeLevel, "HeatedTubeLevel", QObject::tr("Heated Tube Level"), QObject::tr("Heated Tube Level"),
        QObject::tr("Heated Tube Level"), QString(), 9, levels);
    add(BmcRampTime, "BmcRampTime", QObject::tr("BmcRampTime"), QObject::tr("Ramp Time "), QObject::tr("Ramp Time "),
        QObject::tr("Minutes"), 1, {{0, off}});
    add(BmcRampAuto, "BmcRampAuto", QObject::tr("BmcRampAuto"), QObject::tr("Ramp Time "), QObject::tr("Ramp Time "),
        QString(), 9, {{0, QObject::tr("Auto")}});
    add(InitialP, "InitialP", QObject::tr("InitialP"), QObject::tr("Initial P"), QObject::tr("Initial P"), cm, 3, {});
    add(TreatP, "TreatP", QObject::tr("TreatP"), QObject::tr("Treat P"), QObject::tr("Treat P"), cm, 3, {});
    add(ManualP, "ManualP", QObject::tr("ManualP"), QObject::tr("Manual P"), QObject::tr("Manual P"), cm, 3, {});
    add(MinAPAP, "MinAPAP", QObject::tr("Min APAP"), QObject::tr("Min APAP"), QObject::tr("Min APAP"), cm, 3, {});
    add(MaxAPAP, "MaxAPAP", QObject::tr("Max APAP"), QObject::tr("Max APAP"), QObject::tr("Max APAP"), cm, 3, {});
    add(Sensitivity, "Sensitivity", QObject::tr("Sensitivity"), QObject::tr("Sensitivity"), QObject::tr("Sensitivity"),
        QString(), 1, {});
    add(InitialEPAP, "InitialEPAP", QObject::tr("Initial EPAP"), QObject::tr("Initial EPAP"),
        QObject::tr("Initial EPAP"), cm, 3, {});
    add(BmcEPAP, "BmcEPAP", QObject::tr("EPAP"), QObject::tr("EPAP"), QObject::tr("EPAP"), cm, 3, {});
    add(BmcIPAP, "BmcIPAP", QObject::tr("IPAP"), QObject::tr("IPAP"), QObject::tr("IPAP"), cm, 3, {});
    add(ISens, "ISens", QObject::tr("ISens"), QObject::tr("I Sens"), QObject::tr("I Sens"), QString(), 9, sens);
    add(ESens, "ESens", QObject::tr("ESens"), QObject::tr("E Sens"), QObject::tr("E Sens"), QString(), 9, sens);
    add(RiseTime, "RiseTime", QObject::tr("RiseTime"), QObject::tr("Rise Time"), QObject::tr("Rise Time"), seconds, 3,
        {});
    add(TiMin, "TiMin", QObject::tr("TiMin"), QObject::tr("Ti Min"), QObject::tr("Ti Min"), seconds, 3, {});
    add(TiMax, "TiMax", QObject::tr("TiMax"), QObject::tr("Ti Max"), QObject::tr("Ti Max"), seconds, 3, {});
    add(BackupRR, "BackupRR", QObject::tr("BackupRR"), QObject::tr("Backup RR"), QObject::tr("Backup RR"), QString(),
        9, onOff);
    add(MinEPAP, "MinEPAP", QObject::tr("MinEPAP"), QObject::tr("Min EPAP"), QObject::tr("Min EPAP"), cm, 3, {});
    add(MinIPAP, "MinIPAP", QObject::tr("MinIPAP"), QObject::tr("Min IPAP"), QObject::tr("Min IPAP"), cm, 3, {});
    add(BmcMaxIPAP, "BmcMaxIPAP", QObject::tr("MaxIPAP"), QObject::tr("Max IPAP"), QObject::tr("Max IPAP"), cm, 3, {});
    add(ReslexAvailability, "ReslexAvailability", QObject::tr("Reslex Availability"),
        QObject::tr("Reslex setting can be restricted to only clinician menu or may be made available for the user "
                    "to change"),
        QObject::tr("Reslex Availability"), QString(), 9, {{0, QObject::tr("Clinician")}, {1, QObject::tr("Patient")}});
    add(PresResponse, "PresResponse", QObject::tr("Pres. Response"),
        QObject::tr("Shape of the pressure change the device applies as it adjusts"), QObject::tr("Pres. Response"),
        QString(), 9, {{1, QObject::tr("Standard")}, {2, QObject::tr("Soft")}, {3, QObject::tr("Fast")}});
}

void BmcLoader::LoadSettings(const BmcDaySession &day, Session *session) const
{
    const BmcMachineSettings &s = day.settings;
    QHash<ChannelID, QVariant> &set = session->settings();
    auto notNegative = [](float v) { return !std::isnan(v) && v >= 0.0f; };
    set[BMC_Mode] = int(s.mode);
    switch (s.mode) {
    case 0:
        set[ch::PAPMode] = 1;
        set[ch::Pressure] = s.cpapTreatP;
        set[SmartC] = s.smartC;
        set[InitialP] = s.cpapInitialP;
        set[TreatP] = s.cpapTreatP;
        set[ManualP] = s.cpapManualP;
        break;
    case 1:
        set[ch::PAPMode] = 2;
        set[ch::PressureMin] = s.apapMinP;
        set[ch::PressureMax] = s.apapMaxP;
        set[SmartA] = s.smartA ? 1 : 0;
        set[InitialP] = s.apapInitialP;
        set[MinAPAP] = s.apapMinP;
        set[MaxAPAP] = s.apapMaxP;
        set[Sensitivity] = int(s.apapSensitivity);
        if (s.pressureResponse > 0)
            set[PresResponse] = s.pressureResponse;
        break;
    case 2:
        set[ch::PAPMode] = 3;
        set[ch::EPAP] = s.sEpap;
        set[ch::IPAP] = s.sIpap;
        set[ch::PS] = 0;
        set[InitialEPAP] = s.sInitialEpap;
        set[BmcEPAP] = s.sEpap;
        set[BmcIPAP] = s.sIpap;
        if (s.sISens >= 0)
            set[ISens] = s.sISens;
        if (s.sESens >= 0)
            set[ESens] = s.sESens;
        if (notNegative(s.sRiseTime))
            set[RiseTime] = s.sRiseTime;
        set[TiMin] = s.sTiMin;
        set[TiMax] = s.sTiMax;
        set[BackupRR] = s.backupRate ? 1 : 0;
        break;
    case 6:
        set[ch::PAPMode] = 4;
        set[ch::EPAPLo] = s.autoSMinEpap;
        set[ch::IPAPHi] = s.autoSMaxIpap;
        set[ch::PS] = s.autoSPressureSupport;
        set[SmartB] = s.smartB ? 1 : 0;
        set[InitialEPAP] = s.autoSInitialEpap;
        set[MinIPAP] = s.autoSMinIpap;
        if (s.autoSISens >= 0)
            set[ISens] = s.autoSISens;
        if (s.autoSESens >= 0)
            set[ESens] = s.autoSESens;
        if (notNegative(s.autoSRiseTime))
            set[RiseTime] = s.autoSRiseTime;
        if (s.pressureResponse > 0)
            set[PresResponse] = s.pressureResponse;
        break;
    default:
        break;
    }
    if (s.rampTime != 255)
        set[BmcRampTime] = int(s.rampTime);
    else
        set[BmcRampAuto] = 0;
    set[Reslex] = int(s.reslex);
    if (hasReslexSettings())
        set[ReslexAvailability] = s.reslexPatientAccess ? 1 : 0;
    set[AutoOn] = s.autoOn;
    set[AutoOff] = s.autoOff;
    set[Humidifier] = int(s.humidifier);
    set[MaskType] = s.maskType;
    set[LeakAlert] = s.leakAlert;
    if (s.tubeTypeValid) {
        set[AirTubeType] = s.tubeType;
        if (s.tubeType == 2 || s.tubeType == 3)
            set[HeatedTubeLevel] = s.heatedTubeLevel;
    }
    if (hasReslexSettings())
        set[ReslexMode] = 0;
}

void BmcLoader::LoadEvents(const BmcWaveSegment &segment, Session *session) const
{
    auto list = [session](ChannelID code, float rate) {
        return session->AddEventList(code, EventListType::Event, 1.0F, 0.0F, 0.0F, 0.0F, rate);
    };
    EventList *obstructive = list(ch::Obstructive, 0);
    EventList *clear = list(ch::ClearAirway, 0);
    EventList *hypopnea = list(ch::Hypopnea, 0);
    EventList *apnea = list(ch::Apnea, 0);
    EventList *pb = hasPeriodicBreathing() ? list(ch::PB, 0) : nullptr;
    EventList *rera = list(ch::RERA, 0);
    EventList *obstructiveHypopnea = nullptr;
    EventList *centralHypopnea = nullptr;
    const bmc::SessionClock clock = clockOf(segment);
    for (const BmcUsrEvent &event : segment.events) {
        EventList *target = nullptr;
        switch (event.kind) {
        case 0: target = hypopnea; break;
        case 1: target = obstructive; break;
        case 2: target = clear; break;
        case 3: target = apnea; break;
        case 4: target = pb; break;
        case 5: target = rera; break;
        case 6:
            if (!obstructiveHypopnea)
                obstructiveHypopnea = list(ch::ObstructiveHypopnea, 0);
            target = obstructiveHypopnea;
            break;
        case 7:
            if (!centralHypopnea)
                centralHypopnea = list(ch::CentralHypopnea, 0);
            target = centralHypopnea;
            break;
        default:
            qDebug() << "Unknown BMC respiratory event type not added to Quilm";
            break;
        }
        if (target)
            target->AddEvent(clock.ms(event.end), qint16(event.durationSec));
    }
    if (segment.flowLimits.isEmpty())
        return;
    EventList *flg = list(ch::FLG, 1000);
    for (const BmcTypedItem &item : segment.flowLimits) {
        const qint64 t = clock.ms(item.time);
        const qint16 level = qint16(item.type);
        const qint64 d = item.value <= 200 ? 200 : item.value;
        flg->AddEvent(t - 100, 0);
        flg->AddEvent(t, level);
        flg->AddEvent(t + d, level);
        flg->AddEvent(t + d + 100, 0);
    }
    session->setPhysMin(ch::FLG, 0.0F);
    session->setPhysMax(ch::FLG, 3.0F);
}

void BmcLoader::LoadWaveforms(const BmcWaveSegment &segment, Session *session) const
{
    auto events = [session](ChannelID code, double gain) {
        return session->AddEventList(code, EventListType::Event, float(gain), 0.0F, 0.0F, 0.0F, 1000.0F);
    };
    const float pGain = float(pressureGain());
    const bmc::SessionClock clock = clockOf(segment);
    if (segment.blocks.isEmpty() && !segment.pressures.isEmpty()) {
        EventList *pressure = events(ch::Pressure, pGain);
        EventList *ipap = events(ch::IPAP, pGain);
        EventList *epap = events(ch::EPAP, pGain);
        for (const BmcPressureItem &item : segment.pressures) {
            const qint64 t = clock.ms(item.time);
            if (item.ipap > 0) {
                pressure->AddEvent(t, qint16(item.ipap));
                ipap->AddEvent(t, qint16(item.ipap));
            }
            if (item.epap > 0)
                epap->AddEvent(t, qint16(item.epap));
        }
        return;
    }
    const float interval = float(waveformIntervalMs());
    const int n = qBound(0, samplesPerBlock(), 50);
    const qint64 duration = blockDurationMs();
    auto wave = [session, interval](ChannelID code, double gain) {
        return session->AddEventList(code, EventListType::Waveform, float(gain), 0.0F, 0.0F, 0.0F, interval);
    };
    EventList *pressure = events(ch::Pressure, pGain);
    EventList *ipap = events(ch::IPAP, pGain);
    EventList *epap = events(ch::EPAP, pGain);
    EventList *flow = wave(ch::FlowRate, flowGain());
    EventList *pressureWave = hasPressureWave() ? wave(ch::PressureWave, maskPressureGain()) : nullptr;
    EventList *abnormality = hasFlowAbnormality() ? wave(ch::FlowAbnormality, flowAbnormalityGain()) : nullptr;
    EventList *mask = wave(ch::MaskPressure, maskPressureGain());
    bool anyLeak = false;
    for (const BmcWaveBlock &block : segment.blocks)
        anyLeak = anyLeak || block.rawLeak != 0;
    EventList *leak = anyLeak && hasLeak() ? events(ch::Leak, 0.1) : nullptr;
    EventList *tidal = events(ch::TidalVolume, 1.0);
    EventList *minute = events(ch::MinuteVent, 0.1);
    EventList *resp = events(ch::RespRate, 1.0);
    EventList *ie = hasBreathTiming() ? events(ch::IE, 0.001) : nullptr;
    EventList *ieRatio = hasBreathTiming() ? events(ch::IERatio, 0.1) : nullptr;
    EventList *ti = events(ch::Ti, 0.001);
    EventList *te = events(ch::Te, 0.001);
    EventList *spo2 = nullptr;
    EventList *pulse = nullptr;
    SpO2Readings spo2Readings(QStringLiteral("BmcLoader::LoadWaveforms"),
                              QStringLiteral("session %1").arg(session->session()));
    for (const BmcWaveBlock &block : segment.blocks) {
        const qint64 t = clock.ms(block.time);
        flow->AddWaveform(t, block.rawFlow, n, duration);
        if (pressureWave)
            pressureWave->AddWaveform(t, block.rawMaskPressure, n, duration);
        mask->AddWaveform(t, block.rawMaskPressure, n, duration);
        if (abnormality)
            abnormality->AddWaveform(t, block.rawFlowAbnormality, n, duration);
        if (block.rawIpap > 0) {
            pressure->AddEvent(t, qint16(block.rawIpap));
            ipap->AddEvent(t, qint16(block.rawIpap));
        }
        if (block.rawEpap > 0)
            epap->AddEvent(t, qint16(block.rawEpap));
        if (leak)
            leak->AddEvent(t, block.rawLeak);
        if (block.rawTidalVolume > 0)
            tidal->AddEvent(t, block.rawTidalVolume);
        if (block.rawMinuteVent > 0)
            minute->AddEvent(t, block.rawMinuteVent);
        if (block.rawSpO2 != 0 && spo2Readings.accept(block.rawSpO2)) {
            if (!spo2)
                spo2 = events(ch::SPO2, 1.0);
            spo2->AddEvent(t, block.rawSpO2);
        }
        if (block.rawPulse != 0) {
            if (!pulse)
                pulse = events(ch::Pulse, 1.0);
            pulse->AddEvent(t, block.rawPulse);
        }
        if (block.rawRespRate != 0)
            resp->AddEvent(t, block.rawRespRate);
        const int v = block.rawIe;
        if (ie) {
            const double base = v >= 101 ? 1000.0 : 100.0;
            ie->AddEvent(t, v <= 0 ? 0 : qint16((base - v) * 1000.0 / v));
        }
        if (ieRatio)
            ieRatio->AddEvent(t, qint16(v < 101 ? v : int(v / 10.0 + 0.5)));
        if (hasBreathTiming() && block.respRate != 0) {
            const double cycle = 60.0 / block.respRate;
            const qint16 tiMs = qint16(qint64(v / 100.0 * cycle * 1000.0));
            const qint16 teMs = qint16(qint64(cycle * ((100 - v) / 100.0) * 1000.0));
            if (tiMs > 0)
                ti->AddEvent(t, tiMs);
            if (teMs > 0)
                te->AddEvent(t, teMs);
        }
    }
}
