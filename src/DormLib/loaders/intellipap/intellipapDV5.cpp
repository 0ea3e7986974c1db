#include "DormLib/loaders/intellipap/intellipapLoader.h"

#include "DormLib/common/backupBatch.h"
#include "DormLib/common/logger.h"
#include "DormLib/import/importStore.h"
#include "DormLib/import/importedFiles.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QTextStream>
#include <QtEndian>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

const int kIndexRecordSize = 9;
const int kDataRecordSize = 26;

// A decimal text as a 32-bit number; 0 when it is not one or does not fit.
int settingNumber(const QString &text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return 0;
    return int(value);
}

// The card-wide values of SET1.
struct DV5Settings
{
    MachineInfo info;
    int mode = 0;
    float epap = 0, rampPressure = 0, rampTime = 0;
    int smartFlex = 0, smartFlexMode = 0;
    int papMode = 0;
};

void readSettings(QIODevice &file, DV5Settings &settings)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("Sn"), QStringLiteral("Serial")},
        {QStringLiteral("Mn"), QStringLiteral("Model")},
        {QStringLiteral("Mo"), QStringLiteral("Mode")},
        {QStringLiteral("Pu"), QStringLiteral("Max Pressure")},
        {QStringLiteral("Pl"), QStringLiteral("Min Pressure")},
        {QStringLiteral("Pi"), QStringLiteral("IPAP")},
        {QStringLiteral("Pe"), QStringLiteral("EPAP")},
        {QStringLiteral("Ps"), QStringLiteral("PS")},
        {QStringLiteral("Pd"), QStringLiteral("Ramp Pressure")},
        {QStringLiteral("Dt"), QStringLiteral("Ramp Time")},
        {QStringLiteral("A%"), QStringLiteral("ApneaThreshold")},
        {QStringLiteral("Ad"), QStringLiteral("ApneaDuration")},
        {QStringLiteral("H%"), QStringLiteral("HypopneaThreshold")},
        {QStringLiteral("Hd"), QStringLiteral("HypopneaDuration")},
        {QStringLiteral("Ri"), QStringLiteral("SmartFlexIRnd")},
        {QStringLiteral("Re"), QStringLiteral("SmartFlexERnd")},
        {QStringLiteral("Uh"), QStringLiteral("HoursMeter")},
        {QStringLiteral("Up"), QStringLiteral("ComplianceMeter")},
        {QStringLiteral("Sf"), QStringLiteral("SmartFlex")},
        {QStringLiteral("Sm"), QStringLiteral("SmartFlexMode")},
        {QStringLiteral("Ks=s"), QStringLiteral("Ks_s")},
        {QStringLiteral("Ks=i"), QStringLiteral("ks_i")},
    };
    auto tenths = [](const QString &value) { return float(value.toDouble() / 10.0); };
    QTextStream in(&file);
    for (;;) {
        const QString line = in.readLine();
        // A short line ends the settings, even in the middle of the file.
        if (line.isNull() || line.size() < 3)
            break;
        const int tab = line.indexOf(QLatin1Char('\t'));
        const QString code = (tab < 0 ? line : line.left(tab)).trimmed();
        const QString value = tab < 0 ? QString() : line.mid(tab + 1).trimmed();
        const QString name = names.value(code, code);
        qDebug().noquote() << name << "=" << value;
        if (name == QLatin1String("Mode"))
            settings.mode = settingNumber(value);
        else if (name == QLatin1String("Serial"))
            settings.info.serial = value;
        else if (name == QLatin1String("Model"))
            settings.info.model = value;
        else if (name == QLatin1String("EPAP"))
            settings.epap = tenths(value);
        else if (name == QLatin1String("Ramp Pressure"))
            settings.rampPressure = tenths(value);
        else if (name == QLatin1String("Ramp Time"))
            settings.rampTime = tenths(value);
        else if (name == QLatin1String("SmartFlex"))
            settings.smartFlex = settingNumber(value);
        else if (name == QLatin1String("SmartFlexMode"))
            settings.smartFlexMode = settingNumber(value);
        else if (name != QLatin1String("Min Pressure") && name != QLatin1String("Max Pressure")
                 && name != QLatin1String("IPAP") && name != QLatin1String("PS"))
            settings.info.properties[name] = value;
    }
    if (settings.mode == 0) {
        settings.papMode = 1;
    } else if (settings.mode == 1) {
        settings.papMode = settings.epap > 0 ? 3 : 2;
    } else {
        qDebug() << "New device mode" << settings.mode;
        settings.papMode = 0;
    }
}

EventList *firstList(Session *s, ChannelID channel)
{
    QList<EventList *> &lists = s->eventlist()[channel];
    if (lists.isEmpty())
        return s->AddEventList(channel, EventListType::Event);
    return lists.first();
}

void addRamp(Session *s, qint64 at, qint64 start)
{
    firstList(s, ch::Ramp)->AddEvent(at, qint16((at - start) / 1000));
}

// A card file read whole, and its fingerprint as read; false (named) when it cannot be.
bool readCardFile(ImportContext *context, const QString &path, QByteArray &bytes, FileFingerprint &read)
{
    const QFileInfo info(path);
    QString why = notAReadableFile(info);
    QFile file(path);
    if (why.isEmpty() && !file.open(QIODevice::ReadOnly))
        why = file.errorString();
    if (why.isEmpty()) {
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError || bytes.size() < file.size())
            why = QStringLiteral("it could not be read: ") + file.errorString();
    }
    if (!why.isEmpty()) {
        noteUnreadFile(context, QStringLiteral("IntellipapLoader::OpenDV5"), path, QStringLiteral("is not read"), why);
        return false;
    }
    read = ImportedFiles::ofPart(info.fileName(), bytes);
    read.modified = info.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch();
    return true;
}

} // namespace

int IntellipapLoader::OpenDV5(const QString &path)
{
    qDebug() << "DV5 Loader started";
    const QString folder = path + QStringLiteral("/SL");
    const QString setPath = folder + QStringLiteral("/SET1");
    if (!QFileInfo::exists(setPath) && !QFileInfo(setPath).isSymLink())
        return -1;

    DV5Settings settings;
    settings.info = defaultInfo();
    QByteArray setBytes;
    FileFingerprint setRead;
    if (readCardFile(context(), setPath, setBytes, setRead)) {
        QBuffer buffer(&setBytes);
        buffer.open(QIODevice::ReadOnly);
        readSettings(buffer, settings);
    }

    Machine *machine = nullptr;
    if (!settings.info.serial.isEmpty() && p_profile)
        machine = ImportStore::findOrCreateMachine(p_profile, settings.info);
    if (!machine) {
        qWarning().noquote() << "IntellipapLoader::OpenDV5: Couldn't get Intellipap device record from" << setPath;
        return -1;
    }

    // The card as it was read last, every session of it held: one look at each file.
    const QList<QFileInfo> cardFiles{QFileInfo(setPath), QFileInfo(folder + QStringLiteral("/U")),
                                     QFileInfo(folder + QStringLiteral("/L"))};
    ImportedSources sources;
    sources.load(machine->m_databaseId);
    if (std::all_of(cardFiles.cbegin(), cardFiles.cend(),
                    [](const QFileInfo &file) { return notAReadableFile(file).isEmpty(); })
        && sources.filesUnchangedSinceRead(
            cardFiles, [machine](const QString &unit) { return machine->SessionExists(unit.toUInt()) != nullptr; })) {
        qDebug().noquote() << "IntellipapLoader::OpenDV5: the card" << terminalSafe(path)
                           << "is as it was when it was read";
        return 0;
    }

    BackupBatch backup;
    backupCard(backup, path, QStringLiteral("SL"), machine);

    // The window answers before the card is read: an Abort pressed so far stops it.
    emit updateMessage(QObject::tr("Reading data files..."));
    processPendingEvents();
    QByteArray index;
    FileFingerprint indexRead;
    if (!readCardFile(context(), folder + QStringLiteral("/U"), index, indexRead))
        return -1;
    bool damaged = false;
    if (index.size() % kIndexRecordSize != 0) {
        noteUnreadFile(context(), QStringLiteral("IntellipapLoader::OpenDV5"), folder + QStringLiteral("/U"),
                       QStringLiteral("could not be read whole"),
                       QStringLiteral("it ends inside record %1").arg(index.size() / kIndexRecordSize + 1));
        damaged = true;
    }
    QList<quint32> starts, ends;
    for (int at = 0; at + kIndexRecordSize <= index.size(); at += kIndexRecordSize) {
        starts.append(deviceTimeToUnix(qFromBigEndian<quint32>(index.constData() + at)));
        ends.append(deviceTimeToUnix(qFromBigEndian<quint32>(index.constData() + at + 4)));
    }
    qDebug() << "U file logs" << starts.size() << "sessions.";

    QByteArray data;
    FileFingerprint dataRead;
    if (!readCardFile(context(), folder + QStringLiteral("/L"), data, dataRead))
        return -1;
    if (data.size() % kDataRecordSize != 0) {
        noteUnreadFile(context(), QStringLiteral("IntellipapLoader::OpenDV5"), folder + QStringLiteral("/L"),
                       QStringLiteral("could not be read whole"),
                       QStringLiteral("it ends inside record %1").arg(data.size() / kDataRecordSize + 1));
        damaged = true;
    }

    // Each session's source: its index record, its data records and the card's settings it
    // takes. A held session whose source changed is read again, in place of the stored one.
    const int records = starts.isEmpty() ? 0 : int(data.size() / kDataRecordSize);
    auto sessionOf = [&](quint32 t) {
        int j = 0;
        while (j < starts.size() && !(starts[j] != 0 && starts[j] <= t && t <= ends[j]))
            ++j;
        return j;
    };
    for (int i = 0; i < starts.size(); ++i) {
        // The later record of a start counts.
        if (starts.indexOf(starts[i]) != i) {
            const int j = int(starts.indexOf(starts[i]));
            qDebug() << starts[i] << "has double ups" << QDateTime::fromSecsSinceEpoch(starts[i]);
            starts[j] = ends[j] = 0;
        }
    }
    // A session's data records are a few kB: gathered whole, then hashed. Which index record
    // each data record belongs to is kept for reading them.
    QHash<SessionID, QByteArray> rows;
    QList<int> indexOf(records);
    for (int r = 0; r < records; ++r) {
        const char *p = data.constData() + qint64(r) * kDataRecordSize;
        indexOf[r] = sessionOf(deviceTimeToUnix(qFromBigEndian<quint32>(p)));
        if (indexOf[r] != starts.size())
            rows[starts[indexOf[r]]].append(p, kDataRecordSize);
    }
    PartRecords settingsRecord;
    settingsRecord << settings.papMode << settings.smartFlex << settings.smartFlexMode << settings.rampPressure
                   << settings.rampTime;
    const FileFingerprint settingsPart = settingsRecord.part(QStringLiteral("SET1"));
    QHash<SessionID, QList<FileFingerprint>> partsOf;
    QSet<SessionID> replacing;
    // The data records of the oldest session may be fewer than were read (the device may have
    // written over them), and so may those of any when the data file was cut short.
    QSet<QString> mayShrink;
    if (data.size() % kDataRecordSize != 0)
        mayShrink.insert(QStringLiteral("L"));
    bool oldest = true;
    for (int i = 0; i < starts.size(); ++i) {
        if (starts[i] == 0)
            continue;
        const SessionID id = starts[i];
        QList<FileFingerprint> parts{ImportedFiles::ofPart(QStringLiteral("U"),
                                                           QByteArrayView(index.constData() + i * kIndexRecordSize,
                                                                          kIndexRecordSize)),
                                     settingsPart};
        const auto row = rows.constFind(id);
        if (row != rows.cend())
            parts << ImportedFiles::ofPart(QStringLiteral("L"), *row);
        QSet<QString> shrinks = mayShrink;
        if (row != rows.cend() && std::exchange(oldest, false))
            shrinks.insert(QStringLiteral("L"));
        if (machine->SessionExists(id)) {
            // Stored before sources were kept, or before the cut-off: it stays as it is.
            QString why;
            if (sources.knows(ImportedSources::unitName(id)) && !storedBeforeCutOff(machine, id))
                why = recordsChange(sources, id, parts, shrinks);
            if (why.isEmpty()) {
                starts[i] = ends[i] = 0;
                continue;
            }
            qDebug().noquote() << "IntellipapLoader::OpenDV5: session" << id << "is read again:" << why;
            if (sameIndexRecord(sources, id, parts.constFirst()))
                replacing.insert(id);
        }
        partsOf.insert(id, parts);
    }
    rows.clear();

    QMap<SessionID, Session *> sessions;
    QHash<SessionID, qint64> rampStart, rampLast;
    QHash<SessionID, qint64> lastTime; // of the latest data record given to a session
    const int papMode = settings.papMode;
    for (int i = 0; i < starts.size(); ++i) {
        const quint32 s = starts[i];
        if (s != 0) {
            auto *session = new Session(machine, s);
            sessions.insert(s, session);
            session->set_first(qint64(s) * 1000);
            rampStart.insert(s, 0);
            rampLast.insert(s, 0);
            session->setChanged(true);
            session->setEventsLoaded(true);
            QList<ChannelID> channels;
            if (papMode == 3)
                channels << ch::IPAP << ch::EPAP << ch::PS;
            else
                channels << ch::Pressure;
            channels << ch::IntUnk1 << ch::IntUnk2 << ch::LeakTotal << ch::MaxLeak << ch::TidalVolume
                     << ch::MinuteVent << ch::RespRate << ch::Snore << ch::Obstructive << ch::INTP_SnoreFlag
                     << ch::Hypopnea << ch::NRI << ch::LeakFlag << ch::ExP;
            for (ChannelID channel : std::as_const(channels))
                session->AddEventList(channel, EventListType::Event);
        }
    }

    for (int r = 0; r < records; ++r) {
        const uchar *p = reinterpret_cast<const uchar *>(data.constData()) + qint64(r) * kDataRecordSize;
        const quint32 t = deviceTimeToUnix(qFromBigEndian<quint32>(p));
        const qint64 ms = qint64(t) * 1000;
        // Records of held sessions that are not read again lie in spans now cleared.
        const int j = indexOf.at(r);
        if (j == starts.size() || starts[j] == 0)
            continue;
        const SessionID id = starts[j];
        Session *s = sessions.value(id);
        lastTime[id] = ms;
        s->settings()[ch::PAPMode] = papMode;

        const int target = papMode == 3 ? p[20] : p[19];
        if (target > p[13]) {
            if (rampStart.value(id) == 0)
                rampStart[id] = ms;
            rampLast[id] = ms;
        } else if (rampStart.value(id) > 0) {
            addRamp(s, ms, rampStart.value(id));
            rampStart.remove(id);
            rampLast.remove(id);
        }

        if (papMode == 3) {
            s->settings()[ch::EPAP] = p[19] / 10.0;
            s->settings()[ch::IPAP] = p[20] / 10.0;
            s->settings()[ch::PS] = p[21] / 10.0;
            firstList(s, ch::IPAP)->AddEvent(ms, qint16(p[13] / 10));
            firstList(s, ch::EPAP)->AddEvent(ms, qint16((p[13] - p[21]) / 10));
        } else {
            firstList(s, ch::Pressure)->AddEvent(ms, qint16(p[13] / 10));
            if (papMode == 1) {
                s->settings()[ch::Pressure] = p[20] / 10.0;
            } else if (papMode == 2) {
                s->settings()[ch::PressureMin] = p[19] / 10.0;
                s->settings()[ch::PressureMax] = p[20] / 10.0;
            }
        }
        firstList(s, ch::LeakTotal)->AddEvent(ms, p[7]);
        firstList(s, ch::MaxLeak)->AddEvent(ms, p[6]);
        firstList(s, ch::RespRate)->AddEvent(ms, p[10]);
        firstList(s, ch::IntUnk1)->AddEvent(ms, p[12]);
        firstList(s, ch::Snore)->AddEvent(ms, p[4]);
        if (p[4] != 0)
            firstList(s, ch::INTP_SnoreFlag)->AddEvent(ms, p[5]);
        if (p[15] != 0)
            firstList(s, ch::LeakFlag)->AddEvent(ms, p[15]);
        if (p[5] >= 5)
            firstList(s, ch::ExP)->AddEvent(ms, p[5]);
        if (p[16] != 0)
            firstList(s, ch::Obstructive)->AddEvent(ms, p[16]);
        if (p[17] != 0)
            firstList(s, ch::Hypopnea)->AddEvent(ms, p[17]);
        if (p[18] != 0)
            firstList(s, ch::NRI)->AddEvent(ms, p[18]);
        const quint16 tidal = qFromBigEndian<quint16>(p + 8);
        firstList(s, ch::TidalVolume)->AddEvent(ms, qint16(tidal));
        firstList(s, ch::MinuteVent)->AddEvent(ms, qint16((quint32(tidal) * p[10]) / 1000));
    }

    for (auto it = rampStart.cbegin(); it != rampStart.cend(); ++it) {
        if (it.value() > 0)
            addRamp(sessions.value(it.key()), rampLast.value(it.key()), it.value());
    }

    if (abortRequested()) {
        qDeleteAll(sessions);
        qDebug() << "IntellipapLoader::OpenDV5: import aborted, nothing stored";
        return 0;
    }
    QHash<SessionID, const Session *> queuedSessions;
    for (Session *s : std::as_const(sessions)) {
        // No data record reached it (or only its first second).
        const qint64 last = lastTime.value(s->session());
        if (last <= s->realFirst()) {
            delete s;
            continue;
        }
        s->set_last(last);
        s->settings()[INTPSmartFlexLevel] = settings.smartFlex;
        s->settings()[INTPSmartFlexMode] = settings.smartFlexMode != 0 ? 1 : 2;
        s->settings()[ch::RampPressure] = settings.rampPressure;
        s->settings()[ch::RampTime] = settings.rampTime;
        s->UpdateSummaries();
        queuedSessions.insert(s->session(), s);
        if (replacing.contains(s->session()))
            queueReplacingSession(s);
        else
            queueNewSession(s);
    }

    int stored = 0;
    bool ok = finishAddingSessions(&stored);
    // The sessions' sources go with them, and the card as read when everything read was stored.
    if (ok && machine->m_databaseId > 0) {
        for (auto it = queuedSessions.cbegin(); it != queuedSessions.cend(); ++it) {
            // A reading skipped for another recording under its id is not noted: the next run says it again.
            if (context() && context()->skippedReadingOf(it.key()))
                continue;
            if (machine->SessionExists(it.key()) == it.value())
                sources.setSources(ImportedSources::unitName(it.key()), partsOf.value(it.key()));
        }
        if (!damaged && stored == queuedSessions.size()) {
            for (const FileFingerprint &file : {setRead, indexRead, dataRead})
                sources.noteReadThrough(file);
        }
        ok = sources.store(machine->m_databaseId);
    }
    if (!ok) {
        qWarning().noquote() << "IntellipapLoader::OpenDV5: not every session of" << terminalSafe(path)
                             << "could be stored - the import is not kept";
        return -1;
    }
    if (!putBackupInPlace(backup))
        qWarning().noquote() << "IntellipapLoader::OpenDV5: some card files of" << terminalSafe(path)
                             << "were not backed up";
    return stored;
}
