#include "DormLib/loaders/intellipap/dv6Import.h"

#include "DormLib/common/logger.h"
#include "DormLib/import/importStore.h"
#include "DormLib/import/importedFiles.h"
#include "DormLib/loaders/intellipap/intellipapLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>

namespace {

const QString kTimeFormat = QStringLiteral("MM/dd/yyyy hh:mm:ss");

quint32 timeAt(const char *record, int offset = 0)
{
    return deviceTimeToUnix(qFromLittleEndian<quint32>(record + offset));
}

QString shown(quint32 time)
{
    return QDateTime::fromSecsSinceEpoch(time).toString(kTimeFormat);
}

// The ring files a session is read from, in the order of DV6SessionRecord::parts.
constexpr int kPartCount = 4;
const std::array<QString, kPartCount> kPartFiles{QStringLiteral("U.BIN"), QStringLiteral("R.BIN"), QStringLiteral("L.BIN"),
                                        QStringLiteral("E.BIN")};
enum PartFile { UPart, RPart, LPart, EPart };

// The records a ring file gives the sessions, hashed as they come into each session's part of
// the file. The cursor gives a session's records one after another, so one part is open at a time.
class RingParts
{
public:
    explicit RingParts(PartFile file) : m_file(file) { }
    ~RingParts() { close(); }
    RingParts(const RingParts &) = delete;
    RingParts &operator=(const RingParts &) = delete;

    void add(DV6SessionRecord &record, const char *bytes, int length)
    {
        if (&record != m_record) {
            close();
            m_record = &record;
            m_part = std::make_unique<PartRecords>();
        }
        m_part->raw(bytes, length);
    }
    // Puts the open part into its session.
    void close()
    {
        if (m_record && m_part)
            m_record->parts[m_file] = m_part->part(kPartFiles.at(m_file));
        m_record = nullptr;
        m_part.reset();
    }

private:
    PartFile m_file;
    DV6SessionRecord *m_record = nullptr;
    std::unique_ptr<PartRecords> m_part;
};

// Opens a ring file whose records hold at least minLength bytes. Missing files fail the import;
// damaged ones are named and skipped (false, with skipped set).
bool openRing(DV6RingFile &ring, const QString &name, int minLength, bool &skipped, DV6Run &run)
{
    skipped = false;
    const QString path = run.context.cardDataPath + QLatin1Char('/') + name;
    const QFileInfo entry(path);
    auto damaged = [&](const QString &what, const QString &why) {
        noteUnreadFile(run.importContext, QStringLiteral("IntellipapLoader::OpenDV6"), path, what, why);
        run.damaged = true;
    };
    if (!run.context.readFromHistory && (entry.exists() || entry.isSymLink())) {
        if (const QString why = notAReadableFile(entry); !why.isEmpty()) {
            damaged(QStringLiteral("is not read"), why);
            skipped = true;
            return false;
        }
    }
    const DV6RingFile::OpenResult result = ring.open(name);
    if (result == DV6RingFile::Missing) {
        qWarning().noquote() << "IntellipapLoader::OpenDV6: Unable to open" << name;
        return false;
    }
    if (result == DV6RingFile::Damaged || ring.recordLength() < minLength) {
        if (result == DV6RingFile::Opened) {
            noteUnreadFile(run.importContext, QStringLiteral("IntellipapLoader::OpenDV6"), ring.fileName(),
                           QStringLiteral("is not read"),
                           QStringLiteral("its records of %1 bytes are too short").arg(ring.recordLength()));
            run.damaged = true;
        } else if (!run.context.readFromHistory) {
            damaged(QStringLiteral("is not read"), ring.problem());
        } else {
            qWarning().noquote() << "IntellipapLoader::OpenDV6:" << terminalSafe(ring.fileName())
                                 << "is not read:" << ring.problem();
        }
        ring.close();
        skipped = true;
        return false;
    }
    if (!run.context.readFromHistory && ring.endsInsideRecord()) {
        damaged(QStringLiteral("could not be read whole"), QStringLiteral("it ends inside a record"));
        run.cutFiles.insert(name);
    }
    return true;
}

// Walks the session map forward for the R, L and E readers: the session a record time belongs
// to is the first whose end is not before it.
class SessionCursor
{
public:
    explicit SessionCursor(QMap<quint32, DV6SessionRecord> &sessions)
        : m_it(sessions.begin()), m_end(sessions.end())
    {
    }

    // Moves on past sessions that end before t, finishing the open lists of each. False when
    // the map is used up.
    bool moveTo(quint32 t, const std::function<void(DV6SessionRecord &)> &finish)
    {
        while (m_it != m_end && t > m_it->end) {
            if (open) {
                finish(*m_it);
                open = false;
            }
            ++m_it;
        }
        return m_it != m_end;
    }
    DV6SessionRecord &record() { return *m_it; }
    bool atEnd() const { return m_it == m_end; }

    bool open = false; // the reader's lists of the current session exist

private:
    QMap<quint32, DV6SessionRecord>::iterator m_it, m_end;
};

// Moves the session's end to a later data time; never earlier.
void extendSession(Session *s, qint64 last)
{
    if (last > s->realFirst())
        s->set_last(last);
}

EventList *eventList(Session *s, ChannelID channel, float gain = 1.0F)
{
    return s->AddEventList(channel, EventListType::Event, gain);
}

} // namespace

QDate dv6SessionDay(quint32 time)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(time);
    const QTime split = p_profile ? p_profile->session->daySplitTime() : QTime(12, 0);
    return local.time() < split ? local.date().addDays(-1) : local.date();
}

namespace {

bool readVersion(DV6Run &run)
{
    run.info.brand = QStringLiteral("DeVilbiss");
    run.info.series = QStringLiteral("DV6");
    QFile file(run.context.cardDataPath + QStringLiteral("/VER.BIN"));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "IntellipapLoader::OpenDV6: Unable to open VER.BIN" << terminalSafe(file.fileName());
        return false;
    }
    QByteArray bytes = file.readAll();
    // The last byte ends the field it falls in.
    bytes.chop(1);
    const QList<QByteArray> fields = bytes.split('\0');
    if (fields.size() > 1)
        run.info.serial = QString::fromUtf8(fields.at(1));
    if (fields.size() > 2) {
        run.info.modelnumber = QString::fromUtf8(fields.at(2)).trimmed();
        run.info.model = intellipapProductName(run.info.modelnumber);
    }
    return true;
}

void readSessions(DV6RingFile &ring, DV6Run &run)
{
    run.sessions.clear();
    while (const char *r = ring.get()) {
        const quint32 start = timeAt(r), end = timeAt(r, 4);
        qDebug().noquote() << "U.BIN Session" << shown(start) << start << "to" << shown(end) << end;
        DV6SessionRecord record;
        record.start = start;
        record.end = end;
        record.parts[UPart] = ImportedFiles::ofPart(kPartFiles.at(UPart), QByteArrayView(r, ring.recordLength()));
        run.sessions.insert(start, record);
    }
}

void readSummaries(DV6RingFile &ring, DV6Run &run)
{
    run.summaries.clear();
    while (const char *r = ring.get())
        run.summaries.insert(timeAt(r), true);
}

struct FlowLists
{
    EventList *flow = nullptr, *pressure = nullptr, *flg = nullptr, *snore = nullptr;
};

void readWaveforms(DV6RingFile &ring, DV6Run &run)
{
    RingParts parts(RPart);
    SessionCursor cursor(run.sessions);
    FlowLists lists;
    quint32 prev = 0;
    auto finish = [&lists](DV6SessionRecord &record) {
        Session *s = record.session;
        extendSession(s, lists.flow->last());
        s->setMin(ch::FlowRate, lists.flow->min());
        s->setMax(ch::FlowRate, lists.flow->max());
        s->setPhysMin(ch::FlowRate, lists.flow->min());
        s->setPhysMax(ch::FlowRate, lists.flow->max());
        lists = FlowLists();
    };
    qDebug() << "R.BIN starting at record" << ring.recordNumber();
    qint16 samples[50];
    while (const char *r = ring.get()) {
        const quint32 t = timeAt(r);
        if (t < prev) {
            qWarning().noquote() << "IntellipapLoader::OpenDV6: R.BIN - Corruption/Out of sequence data found, "
                                    "skipping record"
                                 << ring.recordNumber() << ", prev" << shown(prev) << prev << "this" << shown(t) << t
                                 << "in" << terminalSafe(ring.fileName());
            continue;
        }
        // A gap in the flow data starts new lists in the same session.
        if (cursor.open && t - prev >= 3) {
            finish(cursor.record());
            cursor.open = false;
        }
        if (!cursor.moveTo(t, finish)) {
            qWarning().noquote() << "IntellipapLoader::OpenDV6: R.BIN import ran out of sessions to match flow data, "
                                    "record"
                                 << ring.recordNumber() << "in" << terminalSafe(ring.fileName());
            break;
        }
        prev = t;
        DV6SessionRecord &record = cursor.record();
        parts.add(record, r, ring.recordLength());
        if (!cursor.open) {
            if (!record.session)
                continue;
            Session *s = record.session;
            lists.flow = s->AddEventList(ch::FlowRate, EventListType::Waveform, 0.01F, 0.0F, 0.0F, 0.0F, 40.0F);
            lists.pressure = eventList(s, ch::Pressure, 0.1F);
            lists.flg = s->AddEventList(ch::FLG, EventListType::Waveform, 1.0F, 0.0F, 0.0F, 0.0F, 1000.0F);
            lists.snore = s->AddEventList(ch::Snore, EventListType::Waveform, 1.0F, 0.0F, 0.0F, 0.0F, 1000.0F);
            cursor.open = true;
        }
        const qint64 ms = qint64(t) * 1000;
        for (int i = 0; i < 50; ++i)
            samples[i] = qFromLittleEndian<qint16>(r + 4 + 2 * i);
        lists.flow->AddWaveform(ms, samples, 50, 2000);
        const auto *p = reinterpret_cast<const uchar *>(r);
        lists.pressure->AddEvent(ms, p[104]);
        lists.pressure->AddEvent(ms + 1000, p[105]);
        const quint8 flg[2] = {quint8((p[108] >> 4) & 3), quint8((p[112] >> 4) & 3)};
        const quint8 snore[2] = {quint8(p[108] & 3), quint8(p[112] & 3)};
        lists.flg->AddWaveform(ms, &flg[0], 1, 1000);
        lists.flg->AddWaveform(ms + 1000, &flg[1], 1, 1000);
        lists.snore->AddWaveform(ms, &snore[0], 1, 1000);
        lists.snore->AddWaveform(ms + 1000, &snore[1], 1, 1000);
        if (record.flowStart == 0 || record.flowStart > t)
            record.flowStart = t;
        if (record.flowEnd == 0 || record.flowEnd < t + 2)
            record.flowEnd = t + 2;
    }
    if (cursor.open && !cursor.atEnd())
        finish(cursor.record());
    qDebug() << "DV6 R.BIN processed" << ring.recordsRead() << "records";
}

struct MinuteLists
{
    EventList *leak = nullptr, *leakTotal = nullptr, *respRate = nullptr, *minuteVent = nullptr,
              *tidalVolume = nullptr, *pressure = nullptr;
};

void readMinuteData(DV6RingFile &ring, DV6Run &run)
{
    RingParts parts(LPart);
    SessionCursor cursor(run.sessions);
    MinuteLists lists;
    quint32 latest = 0;
    auto finish = [&lists](DV6SessionRecord &record) {
        extendSession(record.session, lists.leakTotal->last());
        lists = MinuteLists();
    };
    qDebug() << "L.BIN Minute Data starting at record" << ring.recordNumber();
    while (const char *r = ring.get()) {
        const quint32 t = timeAt(r);
        if (t < latest)
            continue;
        latest = t;
        if (!cursor.moveTo(latest, finish)) {
            qWarning().noquote() << "IntellipapLoader::OpenDV6: L.BIN import ran out of sessions to match flow data"
                                 << terminalSafe(ring.fileName());
            break;
        }
        DV6SessionRecord &record = cursor.record();
        parts.add(record, r, ring.recordLength());
        const auto *p = reinterpret_cast<const uchar *>(r);
        if (!cursor.open) {
            Session *s = record.session;
            if (!s)
                continue;
            lists.leak = eventList(s, ch::Leak);
            lists.leakTotal = eventList(s, ch::LeakTotal);
            lists.respRate = eventList(s, ch::RespRate);
            lists.minuteVent = eventList(s, ch::MinuteVent);
            lists.tidalVolume = eventList(s, ch::TidalVolume);
            cursor.open = true;
            if (s->realLast() / 1000 > record.end)
                record.end = quint32(s->realLast() / 1000);
            if (record.settingsMode == 0) {
                if (p[13] == p[14]) {
                    s->settings()[ch::PAPMode] = 1;
                    s->settings()[ch::Pressure] = p[14] / 10.0F;
                    record.settingsMode = 1;
                } else {
                    s->settings()[ch::PressureMin] = p[13] / 10.0F;
                    s->settings()[ch::PressureMax] = p[14] / 10.0F;
                    s->settings()[ch::PAPMode] = 2;
                    record.settingsMode = 2;
                }
            }
        }
        const qint64 ms = qint64(t) * 1000;
        lists.leakTotal->AddEvent(ms, p[4]);
        lists.leak->AddEvent(ms, p[5]);
        lists.respRate->AddEvent(ms, p[8]);
        // Pressure from the minute record only where there is no flow data.
        if (record.flowStart == 0 || record.flowStart > t || t > record.flowEnd + 2) {
            if (!lists.pressure)
                lists.pressure = eventList(record.session, ch::Pressure, 0.1F);
            lists.pressure->AddEvent(ms, p[10]);
            lists.pressure->AddEvent(ms + 59998, p[10]);
        }
        const quint16 tidal = qFromLittleEndian<quint16>(r + 6);
        lists.minuteVent->AddEvent(ms, qint16(std::trunc(p[8] * double(tidal) / 1000.0)));
        lists.tidalVolume->AddEvent(ms, qint16(tidal));
    }
    if (cursor.open && !cursor.atEnd())
        finish(cursor.record());
    qDebug() << "DV6 L.BIN processed" << ring.recordsRead() << "records";
}

void readEvents(DV6RingFile &ring, DV6Run &run)
{
    static const QList<ChannelID *> order{&ch::Obstructive, &ch::Hypopnea, &ch::RERA,      &ch::ClearAirway,
                                          &ch::PB,          &ch::LeakSpan, &ch::ExP,       &ch::INTP_SnoreFlag,
                                          &ch::FlowLimit};
    auto channelOf = [](int type) -> ChannelID {
        switch (type) {
        case 1: return ch::ClearAirway;
        case 2: return ch::Obstructive;
        case 4: return ch::Hypopnea;
        case 5: return ch::RERA;
        case 8: return ch::INTP_SnoreFlag;
        case 9: return ch::ExP;
        case 10: return ch::FlowLimit;
        case 11: return ch::PB;
        case 12: return ch::LeakSpan;
        default: return 0;
        }
    };
    RingParts parts(EPart);
    SessionCursor cursor(run.sessions);
    QHash<ChannelID, EventList *> lists;
    auto finish = [&lists](DV6SessionRecord &) { lists.clear(); };
    qDebug() << "Processing E.BIN starting at record" << ring.recordNumber();
    while (const char *r = ring.get()) {
        const quint32 t1 = timeAt(r), t2 = timeAt(r, 4);
        if (!cursor.moveTo(t1, finish)) {
            qWarning().noquote() << "IntellipapLoader::OpenDV6: E.BIN import ran out of sessions, event data begins"
                                 << shown(t1) << terminalSafe(ring.fileName());
            break;
        }
        parts.add(cursor.record(), r, ring.recordLength());
        Session *s = cursor.record().session;
        if (!cursor.open) {
            if (!s)
                continue;
            for (ChannelID *channel : order)
                lists.insert(*channel, eventList(s, *channel));
            cursor.open = true;
        }
        const auto *p = reinterpret_cast<const uchar *>(r);
        const ChannelID channel = channelOf(p[12]);
        if (p[13] < 3 || channel == 0)
            continue;
        const qint64 length = qint64(t2) - qint64(t1);
        lists.value(channel)->AddEvent((qint64(t1) - length) * 1000, qint16(length));
    }
    qDebug() << "DV6 E.BIN processed" << ring.recordsRead() << "records";
}

// The plain files of the card's DV6 folder that can be read (a file whose bytes cannot be hashed
// has no fingerprint to keep).
QList<QFileInfo> cardFiles(const DV6Run &run)
{
    QList<QFileInfo> files;
    for (const QFileInfo &file : QDir(run.context.cardDataPath)
                                     .entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name)) {
        if (notAReadableFile(file).isEmpty() && file.isReadable())
            files << file;
    }
    return files;
}

} // namespace

int IntellipapLoader::OpenDV6(const QString &path)
{
    qDebug() << "DV6 loader started";
    DV6Run run;
    run.context.cardDataPath = path + QStringLiteral("/DV6");
    emit updateMessage(QObject::tr("Getting Ready..."));
    emit setProgressValue(0);
    processPendingEvents();

    run.info = defaultInfo();
    if (!readVersion(run))
        return -1;
    if (!p_profile)
        return -1;
    run.machine = ImportStore::findOrCreateMachine(p_profile, run.info);
    if (!run.machine) {
        qWarning().noquote() << "IntellipapLoader::OpenDV6: Could not create DV6 device data structure for"
                             << terminalSafe(path);
        return -1;
    }
    run.backupPath = run.machine->getBackupPath();
    run.context.historyPath = run.backupPath + QStringLiteral("/HISTORY");
    if (isBackupOf(path, run.machine)) {
        run.context.readFromHistory = true;
        run.context.writeHistory = false;
    } else {
        run.context.writeHistory = p_profile->session->backupCardData();
        if (!QDir().mkpath(run.context.historyPath)) {
            qWarning().noquote() << "IntellipapLoader::OpenDV6: Could not create DV6 backup HISTORY directory"
                                 << run.context.historyPath;
            return -1;
        }
    }
    // The card as it was read last, every session of it held: one look at each file.
    run.importContext = context();
    run.sources.load(run.machine->m_databaseId);
    const QFileInfoList entries =
        QDir(run.context.cardDataPath)
            .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    Machine *machine = run.machine;
    if (std::all_of(entries.cbegin(), entries.cend(),
                    [](const QFileInfo &file) { return notAReadableFile(file).isEmpty(); })
        && run.sources.filesUnchangedSinceRead(
            entries, [machine](const QString &unit) { return machine->SessionExists(unit.toUInt()) != nullptr; })) {
        qDebug().noquote() << "IntellipapLoader::OpenDV6: the card" << terminalSafe(path)
                           << "is as it was when it was read";
        return 0;
    }
    QFile settingsFile(run.context.cardDataPath + QStringLiteral("/SET.BIN"));
    if (!settingsFile.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "IntellipapLoader::OpenDV6: Unable to open SET.BIN file"
                             << terminalSafe(settingsFile.fileName());
        return -1;
    }
    settingsFile.close();
    return importDV6(run);
}

int IntellipapLoader::importDV6(DV6Run &run)
{
    const QString card = QDir(run.context.cardDataPath).absolutePath();
    bool skipped = false;
    {
        DV6RingFile ring(run.context);
        if (openRing(ring, QStringLiteral("S.BIN"), 4, skipped, run)) {
            qDebug() << "Reading S.BIN summaries";
            readSummaries(ring, run);
            qDebug() << "DV6 S.BIN processed" << ring.recordsRead() << "records";
        } else if (!skipped) {
            return -1;
        }
    }

    emit updateMessage(QObject::tr("Backing up files..."));
    processPendingEvents();
    if (run.context.writeHistory) {
        backupCard(run.backup, QFileInfo(card).absolutePath(), QStringLiteral("DV6"), run.machine);
        // A dated copy of the settings whenever they change.
        const QString source = card + QStringLiteral("/SET.BIN");
        const QStringList copies = listHistoryFiles(run.context.historyPath, QStringLiteral("SET.BIN"), true);
        const bool same = !copies.isEmpty()
            && fileHash(source, QCryptographicHash::Md5)
                == fileHash(run.context.historyPath + QLatin1Char('/') + copies.first(), QCryptographicHash::Md5);
        if (!same && !run.summaries.isEmpty()) {
            const QString target = run.context.historyPath + QStringLiteral("/SET_")
                + dv6SessionDay(run.summaries.lastKey()).toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".BIN");
            if (QFileInfo::exists(target) || !run.backup.stage(source, target))
                qWarning().noquote() << "IntellipapLoader::OpenDV6: DV6 backup could not copy" << terminalSafe(source)
                                     << "to" << terminalSafe(target);
        }
    }

    emit updateMessage(QObject::tr("Reading data files..."));
    processPendingEvents();
    {
        DV6RingFile ring(run.context);
        qDebug() << "Parsing U.BIN";
        if (!openRing(ring, QStringLiteral("U.BIN"), 8, skipped, run))
            return -1;
        readSessions(ring, run);
        qDebug() << "DV6 U.BIN processed" << ring.recordsRead() << "records";
    }
    if (run.sessions.isEmpty())
        return -1;

    for (DV6SessionRecord &record : run.sessions) {
        if (run.machine->SessionExists(record.start)) {
            // Read to see whether its records changed, unless it was stored before its sources
            // were kept or lies before the cut-off.
            if (!run.sources.knows(ImportedSources::unitName(record.start))
                || storedBeforeCutOff(run.machine, record.start)) {
                qDebug().noquote() << "Session already exists" << shown(record.start);
                continue;
            }
            record.held = true;
        }
        auto *s = new Session(run.machine, record.start);
        record.session = s;
        s->set_first(qint64(record.start) * 1000);
        s->set_last(qint64(record.end) * 1000);
        s->setChanged(true);
        s->setEventsLoaded(true);
        for (ChannelID channel : {ch::IntUnk1, ch::IntUnk2, ch::LeakTotal, ch::MaxLeak, ch::TidalVolume,
                                  ch::MinuteVent, ch::RespRate, ch::Snore, ch::INTP_SnoreFlag, ch::Obstructive,
                                  ch::Hypopnea, ch::NRI, ch::ExP, ch::FlowLimit})
            eventList(s, channel);
    }
    qDebug() << "Created" << run.sessions.size() << "sessions";

    auto discard = [&run]() {
        for (DV6SessionRecord &record : run.sessions) {
            delete record.session;
            record.session = nullptr;
        }
    };
    const struct
    {
        const char *name;
        int minLength;
        void (*read)(DV6RingFile &, DV6Run &);
    } readers[] = {{"R.BIN", 113, readWaveforms}, {"L.BIN", 15, readMinuteData}, {"E.BIN", 14, readEvents}};
    for (const auto &reader : readers) {
        if (abortRequested())
            break;
        DV6RingFile ring(run.context);
        if (openRing(ring, QString::fromLatin1(reader.name), reader.minLength, skipped, run))
            reader.read(ring, run);
        else if (!skipped) {
            discard();
            return -1;
        }
        processPendingEvents();
    }
    if (abortRequested()) {
        discard();
        qDebug() << "IntellipapLoader::OpenDV6: import aborted, nothing stored";
        return 0;
    }

    emit updateMessage(QObject::tr("Finishing up..."));
    processPendingEvents();
    QHash<SessionID, QPair<const Session *, QList<FileFingerprint>>> queued;
    // The ring files whose oldest session has been met: its records may be fewer than were read.
    std::array<bool, kPartCount> oldestMet{};
    for (DV6SessionRecord &record : run.sessions) {
        QSet<QString> oldestIn;
        for (int file = 0; file < kPartCount; ++file) {
            if (!record.parts[file].fileName.isEmpty() && !std::exchange(oldestMet[file], true))
                oldestIn.insert(kPartFiles.at(file));
        }
        if (!record.session)
            continue;
        const SessionID id = record.start;
        QList<FileFingerprint> parts;
        for (int file = 0; file < kPartCount; ++file) {
            if (!record.parts[file].fileName.isEmpty())
                parts << record.parts[file];
        }
        if (record.held) {
            QString why = recordsChange(run.sources, id, parts, oldestIn + run.cutFiles);
            // Read from a file that ended inside a record, which now does not.
            for (const FileFingerprint &part : parts) {
                const FileFingerprint *read = run.sources.partOf(ImportedSources::unitName(id), part.fileName);
                if (why.isEmpty() && read && read->size < 0 && !run.cutFiles.contains(part.fileName))
                    why = QStringLiteral("its records in %1 were not read whole").arg(part.fileName);
            }
            if (why.isEmpty()) {
                delete std::exchange(record.session, nullptr);
                continue;
            }
            qDebug().noquote() << "IntellipapLoader::OpenDV6: session" << id << "is read again:" << why;
        }
        queued.insert(id, {record.session, parts});
        record.session->UpdateSummaries();
        // One stored from a file not read whole gives way to what the card holds now.
        if (record.held && sameIndexRecord(run.sources, id, record.parts[UPart]))
            queueReplacingSession(std::exchange(record.session, nullptr), 0,
                                  !run.sources.readWhole(ImportedSources::unitName(id)));
        else
            queueNewSession(std::exchange(record.session, nullptr));
    }
    int stored = 0;
    bool ok = finishAddingSessions(&stored);
    // The sessions' sources go with them, and the card as read when everything read was stored.
    if (ok && run.machine->m_databaseId > 0) {
        for (auto it = queued.cbegin(); it != queued.cend(); ++it) {
            // A reading skipped for another recording under its id is not noted: the next run says it again.
            if (context() && context()->skippedReadingOf(it.key()))
                continue;
            if (run.machine->SessionExists(it.key()) != it.value().first)
                continue;
            // Read from a file that ends inside a record, it may hold what another record gave:
            // noted as not read whole.
            QList<FileFingerprint> parts = it.value().second;
            for (FileFingerprint &part : parts) {
                if (run.cutFiles.contains(part.fileName))
                    part.size = -1;
            }
            run.sources.setSources(ImportedSources::unitName(it.key()), parts);
        }
        if (!run.damaged && stored == queued.size())
            run.sources.noteFilesRead(cardFiles(run));
        ok = run.sources.store(run.machine->m_databaseId);
    }
    if (!ok) {
        qWarning().noquote() << "IntellipapLoader::OpenDV6: not every session of" << card
                             << "could be stored - the import is not kept";
        return -1;
    }
    if (!putBackupInPlace(run.backup))
        qWarning().noquote() << "IntellipapLoader::OpenDV6: some card files of" << card << "were not backed up";
    return stored;
}
