#include "DormLib/loaders/resvent/resventLoader.h"

#include "DormLib/common/constants.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/common/logger.h"
#include "DormLib/import/importContext.h"
#include "DormLib/import/storedElsewhere.h"
#include "DormLib/loaders/resvent/resventFiles.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include <QColor>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QPair>
#include <QTimeZone>

#include <algorithm>
#include <initializer_list>
#include <limits>

ChannelID RESVENT_Mode = 0, RESVENT_IPR = 0, RESVENT_IPRLevel = 0;

namespace {

const QString kLoaderResvent = QStringLiteral("Resvent");

// Sessions of one record day are numbered from (days since 2010-01-01) * 64.
const QDate kFirstRecordDay(2010, 1, 1);
const int kSessionsPerDay = 64;

// A decimal text as a 32-bit number; 0 when it is not one or does not fit.
int configNumber(const QString &text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return 0;
    return int(value);
}

// An unsigned decimal text below 2^32 times scale; 0 for anything else.
double scaledSetting(const QString &text, double scale)
{
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 10);
    if (!ok || text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))
        || value > std::numeric_limits<quint32>::max())
        return 0.0;
    return double(value) * scale;
}

struct ModeRow
{
    int ventMode;
    const char *file;
    int papMode;
    int index;
};

const ModeRow kModes[] = {
    {1, "N_CPAP", 1, 0},  {3, "N_APAP", 2, 1},   {10, "N_S30", 3, 2}, {11, "N_AS30", 4, 3},
    {12, "N_ST30", 3, 4}, {13, "N_AST30", 4, 5}, {14, "N_T30", 3, 6}, {15, "N_PC", 3, 7},
};

typedef std::initializer_list<QPair<int, QString>> Options;

void addChannel(ChannelID &variable, ChannelID id, const char *code, const QString &fullname,
                const QString &description, const QString &label, const QString &unit, const QColor &color,
                Options options)
{
    variable = id;
    schema::addCpapChannel(id, schema::SETTING, QString::fromLatin1(code), fullname, description, label, unit,
                           schema::DataType(9), color, options);
}

} // namespace

ResventLoader::ResventLoader()
{
    setSeriesPixmapPath(QStringLiteral("iBreeze"), QStringLiteral(":/icons/resvent.png"));
}

ResventLoader::~ResventLoader() = default;

void ResventLoader::Register()
{
    static bool registered = false;
    if (registered)
        return;
    qDebug() << "Registering ResventLoader";
    registerLoader(new ResventLoader());
    registered = true;
}

bool ResventLoader::Detect(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QDir therapy(path + QStringLiteral("/THERAPY"));
    if (!therapy.exists())
        return false;
    // Exact names: a case-insensitive file system must not answer for another spelling.
    const QStringList entries = therapy.entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                  | QDir::NoDotAndDotDot);
    return entries.contains(QStringLiteral("CONFIG")) && entries.contains(QStringLiteral("RECORD"))
        && QFileInfo(therapy.filePath(QStringLiteral("RECORD"))).isDir();
}

void ResventLoader::readConfiguration(const QString &path)
{
    // Every card stands alone: nothing of the card read before may reach this one's identity.
    m_config.clear();
    m_papMode = 0;
    m_ventModeIndex = 0;
    const QString folder = path + QStringLiteral("/THERAPY/CONFIG/");
    for (const char *name : {"ALARM", "COMFORT", "CHECK.TXT", "SETTING", "VERSION", "SYSCFG", "TCTRL"})
        resvent::readConfigFile(folder + QString::fromLatin1(name), m_config);
    const int ventMode = configNumber(m_config.value(QStringLiteral("VentMode")));
    for (const ModeRow &row : kModes) {
        if (row.ventMode != ventMode)
            continue;
        resvent::readConfigFile(folder + QString::fromLatin1(row.file), m_config);
        m_papMode = row.papMode;
        m_ventModeIndex = row.index;
        break;
    }
}

MachineInfo ResventLoader::PeekInfo(const QString &path)
{
    if (!Detect(path))
        return MachineInfo();
    readConfiguration(path);
    MachineInfo info = defaultInfo();
    for (auto it = m_config.cbegin(); it != m_config.cend(); ++it) {
        if (it.key() == QLatin1String("models")) {
            info.model = it.value();
            const bool hoffrichter = it.value().contains(QLatin1String("Point"), Qt::CaseInsensitive)
                || it.value().contains(QLatin1String("Trend"), Qt::CaseInsensitive);
            info.brand = hoffrichter ? QStringLiteral("Hoffrichter") : QStringLiteral("Resvent");
        } else if (it.key() == QLatin1String("sn")) {
            info.serial = it.value();
        } else if (it.key() == QLatin1String("num")) {
            info.dataversion = configNumber(it.value());
        }
    }
    return info;
}

int ResventLoader::Open(const QString &path)
{
    if (!context()) {
        qWarning() << "ResventLoader::Open: no import context for" << path;
        return -1;
    }
    const MachineInfo info = PeekInfo(path);
    if (info.serial.isEmpty()) {
        qWarning().noquote() << "ResventLoader::Open: Resvent Data card has no valid serial number in"
                             << QDir(path).filePath(QStringLiteral("THERAPY/CONFIG/SYSCFG"));
        return -1;
    }
    const QList<QDate> dates = resvent::listRecordDates(path);
    emit setProgressMax(int(dates.size()) + 1);
    emit setProgressValue(0);
    processPendingEvents();
    Machine *machine = context()->CreateMachineFromInfo(info);
    if (!machine) {
        qWarning().noquote() << "ResventLoader::Open: no machine for" << terminalSafe(path);
        return -1;
    }
    // The sessions near a change forward on the run's clock before any is placed, and those the
    // old offset may run on to (days in date order, so those before tell); a record day folder may
    // hold a session that starts on the next day.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    m_clock = DeviceClock(zone);
    for (const QDate &date : dates) {
        if (!DeviceClock::nearForwardChange(zone, date.addDays(-1)) && !DeviceClock::nearForwardChange(zone, date)
            && !DeviceClock::nearForwardChange(zone, date.addDays(1))
            && !m_clock.runsOnTo(deviceClockMs(date, QTime(0, 0))))
            continue;
        for (const ResventSessionRecord &record : resvent::listStatFiles(resvent::recordDayPath(path, date))) {
            if (record.start.isValid() && record.end.isValid())
                m_clock.addRecording(resvent::wallClockMs(record.start.toMSecsSinceEpoch()),
                                     resvent::wallClockMs(record.end.toMSecsSinceEpoch()));
        }
    }
    // What the machine's sessions were read from: a session whose files changed is read again.
    m_sources.load(machine->m_databaseId);
    m_readInPlace.clear();
    int total = 0;
    for (int i = 0; i < dates.size(); ++i) {
        total += importDay(path, dates.at(i));
        // Stored as the days go, so a long card is not held in memory.
        if (context()->AddedSessionCount() >= kStoreBatch && !context()->StoreAddedSessions()) {
            qWarning().noquote() << "ResventLoader::Open: the sessions of" << terminalSafe(path)
                                 << "could not be stored";
            return -1;
        }
        emit setProgressValue(i + 1);
        processPendingEvents();
    }
    // Nothing of a reading the store left out is noted: the next run reads it again (and says it
    // again, when it was another recording).
    if (!m_readInPlace.isEmpty() && !context()->StoreAddedSessions()) {
        qWarning().noquote() << "ResventLoader::Open: the sessions of" << terminalSafe(path) << "could not be stored";
        return -1;
    }
    for (const auto &[id, read] : std::exchange(m_readInPlace, {})) {
        if (!context()->skippedReadingOf(id))
            m_sources.setSources(ImportedSources::unitName(id), read);
    }
    // In the run's transaction, with the sessions.
    if (!m_sources.store(machine->m_databaseId)) {
        qWarning().noquote() << "ResventLoader::Open: what the sessions of" << terminalSafe(path)
                             << "were read from could not be stored";
        return -1;
    }
    context()->FlushUnexpectedData();
    emit setProgressValue(int(dates.size()) + 1);
    processPendingEvents();
    return total;
}

int ResventLoader::importDay(const QString &path, const QDate &date)
{
    const QString dayFolder = resvent::recordDayPath(path, date);
    const QList<ResventSessionFiles> sessions = resvent::listSessionFiles(dayFolder, context());
    if (sessions.isEmpty())
        return 0;
    const qint64 base = kFirstRecordDay.daysTo(date) * kSessionsPerDay;
    // Ids below 0 or past the 32-bit range cannot be told from other days' sessions.
    if (base < 0 || base + kSessionsPerDay > std::numeric_limits<qint32>::max()) {
        qWarning().noquote() << "ResventLoader::importDay: record day out of range, skipped:"
                             << terminalSafe(dayFolder);
        return 0;
    }
    if (sessions.size() > kSessionsPerDay)
        qWarning().noquote() << "ResventLoader::importDay: more than" << kSessionsPerDay
                             << "sessions, the rest would take the next day's ids:" << terminalSafe(dayFolder);
    int count = 0;
    for (int n = 0; n < sessions.size() && n < kSessionsPerDay; ++n) {
        const SessionID id = SessionID(base + n);
        ResventReading reading{context(), {}};
        Session *session = importSession(sessions.at(n), id, reading);
        if (session && context()->AddSession(session)) {
            // One read again for a held one is noted once the store took it (Open).
            if (context()->readsInPlace(id) || context()->readFor(id))
                m_readInPlace.append({id, reading.files});
            else
                m_sources.setSources(ImportedSources::unitName(id), reading.files);
            ++count;
        }
    }
    return count;
}

bool ResventLoader::filesChanged(SessionID id, const ResventSessionFiles &files) const
{
    const QString unit = ImportedSources::unitName(id);
    // Held without notes of its sources (an earlier build, a package without them, maybe in another
    // zone): read again, the reading takes its place in the store when it is the same recording.
    if (!m_sources.knows(unit))
        return m_sources.mayReadAgainUnnoted(context()->machine()->SessionExists(id), context());
    // Ids go by the place of the STAT file in its day: a session read from another STAT file
    // means that one before it left the card, and the held session stays as it is.
    if (!m_sources.readFromFile(unit, files.stat.fileName())) {
        qDebug().noquote() << "ResventLoader: session" << id << "was not read from"
                           << terminalSafe(files.stat.filePath()) << "and is kept";
        return false;
    }
    return anyChanged(unit, files.readable());
}

bool ResventLoader::anyChanged(const QString &unit, const QList<QFileInfo> &files) const
{
    return std::any_of(files.cbegin(), files.cend(),
                       [&](const QFileInfo &file) { return !m_sources.fileChange(unit, file).isEmpty(); });
}

bool ResventLoader::refusedForOther(SessionID id, const ResventSessionFiles &files, qint64 first)
{
    Machine *machine = context()->machine();
    const Session *stored = machine->SessionExists(id);
    const QString unit = ImportedSources::unitName(id);
    // Read again, the same recording starts where the stored one does (a night read while the
    // device still recorded it, then whole), or only its STAT file changed: the rest of its files
    // hold what the stored one was read from. One held without notes is the store's to judge.
    if (!stored || !m_sources.knows(unit) || stored->first() == first)
        return false;
    // Read in another zone, a copy of the card moves every start by the zones' gap: the store
    // tells the same recording from another.
    if (StoredElsewhere::isZoneShift(stored->first() - first))
        return false;
    QList<QFileInfo> recorded = files.readable();
    recorded.removeAll(files.stat);
    if (!recorded.isEmpty() && !anyChanged(unit, recorded))
        return false;
    // Ids go by the place of the STAT file in its day: a card swapped or formatted holds another
    // recording under a stored one's id. Read in its place, the stored one would be lost unseen.
    refuseRecording(machine, id, first, QStringLiteral("the machine holds another recording under its id"),
                    {files.stat.filePath()}, m_sources.filesOf(unit));
    return true;
}

Session *ResventLoader::importSession(const ResventSessionFiles &files, SessionID id, ResventReading &reading)
{
    // A held session is read again only when its files changed; a file gone or unreadable is no
    // change, and it stays as it is unless the new files can be read.
    const bool held = context()->HasSession(id);
    if (held && (!notAReadableFile(files.stat).isEmpty() || !filesChanged(id, files)))
        return nullptr;
    const ResventSessionRecord record = resvent::readStatFile(files, reading);
    if (!notAReadableFile(files.stat).isEmpty())
        return nullptr; // named with the day's files
    if (!record.start.isValid() || !record.end.isValid() || record.end < record.start) {
        noteUnreadFile(context(), QStringLiteral("ResventLoader::importSession"), files.stat.filePath(),
                       QStringLiteral("could not be read"), QStringLiteral("it holds no valid start and length"));
        return nullptr;
    }
    // The zone's offset at the session's start, kept for the whole session.
    const qint64 offsetMs = resvent::zoneOffsetAt(m_clock, record.start.toMSecsSinceEpoch());
    const qint64 first = resvent::deviceToLocalMs(record.start.toMSecsSinceEpoch(), offsetMs);
    const qint64 last = resvent::deviceToLocalMs(record.end.toMSecsSinceEpoch(), offsetMs);
    if (context()->IgnoreOlderSessions() && first < context()->IgnoreOlderSessionsDate().toMSecsSinceEpoch())
        return nullptr;
    if (held && refusedForOther(id, files, first))
        return nullptr;
    // A held recording read again from its changed files goes to the store, which puts the
    // reading in its place, keeps the stored one when the reading is a shorter copy of it (a card
    // copied during the night), or skips and says another recording; so too against one its files
    // were read for under another id.
    if (held && m_sources.knows(ImportedSources::unitName(id)) && context()->machine()->SessionExists(id))
        context()->NoteReadInPlace(id);
    else if (held && !m_sources.readsFiles(context()->machine(), id, files.readable(), context()))
        return nullptr;
    Session *session = context()->NewSession(id);
    if (!session)
        return nullptr;
    session->setChanged(true);
    session->setEventsLoaded(true);
    session->set_first(first);
    session->set_last(last);
    decodeSettings(session);
    resvent::readWaveformFiles(files, session, record, offsetMs, reading);
    resvent::readParameterFiles(files, session, record, offsetMs, reading);
    resvent::readEventFile(files, session, offsetMs, reading);
    return session;
}

void ResventLoader::decodeSettings(Session *session) const
{
    QHash<ChannelID, QVariant> &settings = session->settings();
    auto set = [&](ChannelID channel, const char *key, double scale) {
        settings[channel] = scaledSetting(m_config.value(QString::fromLatin1(key)), scale);
    };
    settings[ch::PAPMode] = m_papMode;
    switch (m_ventModeIndex) {
    case 0:
        set(ch::Pressure, "Press", 0.01);
        break;
    case 1:
        set(ch::PressureMin, "PMin", 0.01);
        set(ch::PressureMax, "PMax", 0.01);
        break;
    case 2:
    case 4:
        set(ch::EPAP, "EPAP", 0.01);
        set(ch::IPAP, "IPAP", 0.01);
        if (m_ventModeIndex == 4)
            set(ch::RespRate, "TitraTime", 1);
        break;
    case 3:
    case 5:
        set(ch::EPAPLo, "EPAPMin", 0.01);
        set(ch::IPAPHi, "IPAPMax", 0.01);
        set(ch::PS, "PS", 0.01);
        if (m_ventModeIndex == 5)
            set(ch::RespRate, "TitraTime", 1);
        break;
    case 6:
    case 7:
        set(ch::EPAPLo, "EPAP", 0.01);
        set(ch::IPAPHi, "IPAP", 0.01);
        set(ch::RespRate, "TitraTime", 1);
        break;
    default:
        break;
    }
    settings[RESVENT_Mode] = m_ventModeIndex;
    const int relief = configNumber(m_config.value(QStringLiteral("iPR")));
    settings[RESVENT_IPR] = relief > 0 ? 1 : 0;
    settings[RESVENT_IPRLevel] = relief;
}

MachineInfo ResventLoader::defaultInfo() const
{
    return MachineInfo(MT_CPAP, 0, loaderName(), QObject::tr("Resvent"), QString(), QString(), QString(),
                       QObject::tr("iBreeze"), QDateTime::currentDateTime(), loaderVersion());
}

const QString &ResventLoader::loaderName() const
{
    return kLoaderResvent;
}

void ResventLoader::registerChannels()
{
    const QColor green(Qt::green);
    addChannel(RESVENT_Mode, 0xE8A0, "RESVENT_Mode", QObject::tr("Mode"), QObject::tr("CPAP Mode"), QObject::tr("Mode"),
               QString(), green,
               {{0, txtModeCPAP},
                {1, txtModeAPAP},
                {2, txtModeBiPAP},
                {3, txtModeBiPAP},
                {4, txtModeSTASV},
                {5, txtModeSTASV},
                {6, txtModeSTASV},
                {7, txtModeSTASV}});
    addChannel(RESVENT_IPR, 0xE8A1, "iPR", QObject::tr("iPR"), QObject::tr("Resvent Exhale Pressure Relief"),
               QObject::tr("iPR"), QString(), green, {{0, txtOff}, {1, txtOn}});
    addChannel(RESVENT_IPRLevel, 0xE8A2, "iPRLevel", QObject::tr("iPR Level"),
               QObject::tr("Exhale Pressure Relief Level"), QObject::tr("iPR Level"), txtUnitCmH2O, QColor(Qt::blue),
               {});
}

QString ResventLoader::pressureReliefLabel() const
{
    return QObject::tr("IPR: ");
}

ChannelID ResventLoader::pressureReliefModeChannel() const
{
    return RESVENT_IPR;
}

ChannelID ResventLoader::pressureReliefLevelChannel() const
{
    return RESVENT_IPRLevel;
}

ChannelID ResventLoader::modeChannel() const
{
    return RESVENT_Mode;
}
