#include "DormLib/loaders/sefam/sefamLoader.h"

#include "DormLib/common/backupBatch.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/common/fileUtils.h"
#include "DormLib/common/localClock.h"
#include "DormLib/import/importContext.h"
#include "DormLib/import/importStore.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QHash>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

ChannelID SEFAM_HumidLevel = 0, SEFAM_MaskLeakSet = 0, SEFAM_ComfortLevel = 0, SEFAM_Circuit = 0;

namespace {

const QString kSefamLoaderName = QStringLiteral("SefamLoader");
const QString kSeriesReve = QStringLiteral("Sanrai Reve");
const QString kSeriesSBox = QStringLiteral("Sefam S.Box");
const QString kSeriesNea = QStringLiteral("Sefam Nea");

QString quoted(const QString &text)
{
    return QStringLiteral("\"%1\"").arg(text);
}

QFileInfoList dataFolders(const QString &root, bool sorted)
{
    return QDir(root).entryInfoList({QStringLiteral("DATA_*")}, QDir::Dirs | QDir::NoDotAndDotDot,
                                    sorted ? QDir::Name : QDir::Unsorted);
}

bool holdsDataFolders(const QString &folder)
{
    return !dataFolders(folder, false).isEmpty();
}

QString ownFile(const QFileInfo &folder, const QString &extension)
{
    return QDir(folder.absoluteFilePath()).filePath(folder.fileName() + extension);
}

// The folder's ".INI" start on the device's clock in ms, its number and its name: the import's sort
// key, the device's order in any zone.
struct SefamDirEntry
{
    qint64 startMs = 0;
    int number = -1;
    QString name;
    SefamChannelMap channels;

    bool operator<(const SefamDirEntry &other) const
    {
        if (startMs != other.startMs)
            return startMs < other.startMs;
        if (number != other.number)
            return number < other.number;
        return name < other.name;
    }
};

QByteArray validFlags(const QByteArray &bytes)
{
    QByteArray flags(bytes.size(), 1);
    for (int i = 0; i < bytes.size(); ++i)
        flags[i] = quint8(bytes[i]) == 0xFF ? 0 : 1;
    return flags;
}

using OffList = QList<QPair<qint64, qint64>>;

void invalidate(QByteArray &flags, const OffList &off, int msPerSample, int freq)
{
    if (freq > 1000 || msPerSample <= 0)
        return;
    for (const auto &interval : off) {
        const qint64 from = std::max<qint64>(0, interval.first / msPerSample);
        const qint64 to = std::min<qint64>(flags.size(), (interval.second + msPerSample - 1) / msPerSample);
        for (qint64 i = from; i < to; ++i)
            flags[int(i)] = 0;
    }
}

QVector<qint16> widened(const QByteArray &bytes)
{
    QVector<qint16> samples(bytes.size());
    for (int i = 0; i < bytes.size(); ++i)
        samples[i] = qint16(quint8(bytes[i]));
    return samples;
}

EventList *eventList(Session *session, ChannelID channel)
{
    return session->AddEventList(channel, EventListType::Event, 1.0F, 0.0F, 0.0F, 0.0F, 0.0F);
}

// The hash of a file noted without being read: equal to none.
const QString kNoHash = QStringLiteral("");

const QDir::Filters kEntries = QDir::Dirs | QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot;

bool present(const QFileInfo &entry)
{
    return entry.exists() || entry.isSymLink();
}

// The files of a session folder the import reads: its channel list, the record files it names
// and its log; links and folders of such a name among them.
QList<QFileInfo> folderFiles(const QString &folderPath, const QString &name, const SefamChannelMap &channels)
{
    const QDir folder(folderPath);
    QList<QFileInfo> files{QFileInfo(folder.filePath(name + QStringLiteral(".INI")))};
    for (auto it = channels.cbegin(); it != channels.cend(); ++it)
        files << QFileInfo(folder.filePath(name + QLatin1Char('.') + it.key()));
    files << QFileInfo(folder.filePath(name + QStringLiteral(".LOG")));
    files.erase(std::remove_if(files.begin(), files.end(), [](const QFileInfo &f) { return !present(f); }),
                files.end());
    return files;
}

// The header of the folder's first record file that has one.
bool folderHeader(const QString &folderPath, const QString &name, const SefamChannelMap &channels,
                  SefamHeader &header)
{
    for (auto it = channels.cbegin(); it != channels.cend(); ++it) {
        if (readSefamFileHeader(QDir(folderPath).filePath(name + QLatin1Char('.') + it.key()), header))
            return true;
    }
    return false;
}

// The device's UTC time when the header has it, else its clock placed on the run's.
SessionID sessionIdOf(const SefamHeader &header, const DeviceClock &clock)
{
    return SessionID(header.utcEpoch != 0 ? header.utcEpoch : clock.ms(header.start.toMSecsSinceEpoch()) / 1000);
}

// A session folder read whole, and why not when it could not be.
struct SefamFolderRead
{
    SefamSessionDir dir;
    bool read = false;
    QString error;
};

// The settings a session is given, as a part of the log they were read from (under a name of its
// own: the log may be a source of the session as a whole file too).
FileFingerprint settingsPart(const QString &fileName, const SefamSettings &s)
{
    PartRecords read;
    read << s.fixed << s.pressure << s.maxPressure << s.minPressure << s.rampPressure << s.rampTime << s.humidity
         << s.maskLeak << s.comfort << s.circuit;
    return read.part(fileName + QStringLiteral("#settings"));
}

// A session's block of the archive, as the import reads it.
FileFingerprint blockPart(const QString &fileName, const SefamArchiveSession &b)
{
    PartRecords read;
    read << b.minutes << b.settingsValid << b.fixed << b.pressure << b.minPressure << b.maxPressure << b.rampPressure
         << b.rampTime << b.maskLeak << b.circuit << b.comfort;
    for (int total : b.totals)
        read << total;
    for (const SefamArchiveMinute &m : b.minuteEntries)
        read << m.obstructive << m.clearAirway << m.obstructiveHypopnea << m.centralHypopnea << m.flowLimit << m.snore;
    return read.part(fileName);
}

// The recording a folder holds, named by its start on the device's clock and its length: which
// recording the session held under its id is, in any zone, whatever its files' other bytes.
FileFingerprint recordingPart(const SefamHeader &header, qint64 durationMs)
{
    PartRecords recording;
    recording.wallClock(header.start) << durationMs;
    return recording.part(QStringLiteral("card@%1+%2")
                              .arg(header.start.toString(QStringLiteral("yyyyMMddTHHmmss")))
                              .arg(durationMs / 1000));
}

} // namespace

SefamLoader::SefamLoader()
{
    setSeriesPixmapPath(kSeriesReve, QStringLiteral(":/icons/sanrai-reve.png"));
    setSeriesPixmapPath(kSeriesSBox, QStringLiteral(":/icons/sefam-sbox.png"));
    setSeriesPixmapPath(kSeriesNea, QStringLiteral(":/icons/sefam-nea.png"));
}

SefamLoader::~SefamLoader() = default;

void SefamLoader::Register()
{
    static bool registered = false;
    if (registered)
        return;
    qDebug() << "Registering SefamLoader";
    registerLoader(new SefamLoader());
    registered = true;
}

MachineInfo SefamLoader::defaultInfo() const
{
    return MachineInfo(MT_CPAP, 0, loaderName(), QObject::tr("Sefam"), QString(), QString(), QString(),
                       QObject::tr("Sefam"), QDateTime::currentDateTime(), loaderVersion());
}

const QString &SefamLoader::loaderName() const
{
    return kSefamLoaderName;
}

QStringList SefamLoader::loaderAliases() const
{
    return {QStringLiteral("sanrai")};
}

void SefamLoader::registerChannels()
{
    const auto add = [](ChannelID &variable, ChannelID id, const char *code, const QString &fullname,
                        const QString &description, const QString &label, const QString &unit,
                        std::initializer_list<QPair<int, QString>> options) {
        variable = id;
        schema::addCpapChannel(id, schema::SETTING, QString::fromLatin1(code), fullname, description, label, unit,
                               schema::DataType(9), Qt::black, options);
    };
    add(SEFAM_HumidLevel, 0xE500, "SEFAM_HumidLevel", QObject::tr("Humidifier"), QObject::tr("Humidifier level"),
        QObject::tr("Humidity Level"), QString(), {{0, txtOff}});
    add(SEFAM_MaskLeakSet, 0xE501, "SEFAM_MaskLeakSet", QObject::tr("Mask Leak Setting"),
        QObject::tr("Theoretical mask leak at 12 cmH2O"), QObject::tr("Mask Leak"), txtUnitLitresPerMinute, {});
    add(SEFAM_ComfortLevel, 0xE502, "SEFAM_ComfortLevel", QObject::tr("Comfort Control Plus"),
        QObject::tr("Comfort Control Plus level"), QObject::tr("Comfort Control Plus"), QString(), {{0, txtOff}});
    add(SEFAM_Circuit, 0xE503, "SEFAM_Circuit", QObject::tr("Patient Circuit"),
        QObject::tr("Patient circuit diameter"), QObject::tr("Patient Circuit"), QObject::tr("mm"),
        {{15, QObject::tr("15 mm")}, {22, QObject::tr("22 mm")}});
}

QString SefamLoader::findDataRoot(const QString &path)
{
    static const QRegularExpression modelCode(QStringLiteral("\\A\\d+[A-Za-z]\\z"));
    static const QRegularExpression digits(QStringLiteral("\\A\\d+\\z"));
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return QString();
    if (holdsDataFolders(path))
        return QDir(path).absolutePath();
    const QFileInfoList top = QDir(path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &f : top) {
        if (modelCode.match(f.fileName()).hasMatch()) {
            const QFileInfoList inner =
                QDir(f.absoluteFilePath()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
            for (const QFileInfo &g : inner) {
                if (digits.match(g.fileName()).hasMatch() && holdsDataFolders(g.absoluteFilePath()))
                    return g.absoluteFilePath();
            }
        }
        if (digits.match(f.fileName()).hasMatch() && holdsDataFolders(f.absoluteFilePath()))
            return f.absoluteFilePath();
    }
    return QString();
}

bool SefamLoader::Detect(const QString &path)
{
    const QString root = findDataRoot(path);
    if (root.isEmpty())
        return false;
    for (const QFileInfo &d : dataFolders(root, true)) {
        if (!QFileInfo(ownFile(d, QStringLiteral(".INI"))).isFile())
            continue;
        SefamHeader header;
        if (readSefamFileHeader(ownFile(d, QStringLiteral(".FLW")), header)) {
            qDebug().noquote() << "SefamLoader::Detect matched" << quoted(root) << "serial" << quoted(header.serial);
            return true;
        }
    }
    return false;
}

QString normalizedModelKey(const QString &text)
{
    QString key = text.trimmed().toUpper();
    key.remove(QLatin1Char('.'));
    key.remove(QLatin1Char('_'));
    key.remove(QLatin1Char(' '));
    return key;
}

MachineInfo SefamLoader::PeekInfo(const QString &path)
{
    MachineInfo info = defaultInfo();
    const QString root = findDataRoot(path);
    if (root.isEmpty())
        return info;
    const QString modelCode = QFileInfo(QFileInfo(root).absolutePath()).fileName();
    info.properties[QStringLiteral("ModelCode")] = modelCode;
    QString createdBy;
    for (const QFileInfo &d : dataFolders(root, true)) {
        SefamHeader header;
        if (!readSefamFileHeader(ownFile(d, QStringLiteral(".FLW")), header))
            continue;
        // Raw device text: Machine makes it safe before it names a folder.
        info.serial = header.serial;
        const QString iniPath = ownFile(d, QStringLiteral(".INI"));
        QString version;
        if (QFileInfo(iniPath).isFile()) {
            QSettings ini(iniPath, QSettings::IniFormat);
            createdBy = ini.value(QStringLiteral("Create Info/Created By")).toString();
            version = ini.value(QStringLiteral("Create Info/Version")).toString().trimmed();
        }
        const QString key = normalizedModelKey(createdBy);
        QString model;
        if (key == QLatin1String("REVEAUTO"))
            model = QStringLiteral("Rêve Auto");
        else if (key == QLatin1String("SBOXAUTO"))
            model = QStringLiteral("S.Box Auto");
        else if (key == QLatin1String("NEAAUTO"))
            model = QStringLiteral("Néa Auto");
        else if (!key.isEmpty())
            model = createdBy.trimmed();
        info.modelnumber = model.isEmpty() ? modelCode : model;
        info.model = info.modelnumber;
        if (!version.isEmpty())
            info.properties[QStringLiteral("firmware")] = version;
        break;
    }
    if (info.modelnumber.isEmpty()) {
        info.modelnumber = modelCode;
        info.model = modelCode;
    }
    const QString key = normalizedModelKey(createdBy);
    if (key == QLatin1String("REVEAUTO") || modelCode == QLatin1String("1279R")) {
        info.brand = QStringLiteral("Sanrai");
        info.series = kSeriesReve;
    } else if (key == QLatin1String("SBOXAUTO") || modelCode == QLatin1String("1200R")
               || modelCode == QLatin1String("1263R")) {
        info.brand = QStringLiteral("Sefam");
        info.series = kSeriesSBox;
    } else if (key == QLatin1String("NEAAUTO") || modelCode == QLatin1String("1265R")) {
        info.brand = QStringLiteral("Sefam");
        info.series = kSeriesNea;
    } else {
        info.brand = QStringLiteral("Sefam");
        info.series = QStringLiteral("Sefam");
    }
    return info;
}

void SefamLoader::addWaveformSegments(Session *session, const QVector<qint16> &samples, const QByteArray &flags,
                                      ChannelID channel, int msPerSample, float gain, qint64 startMs)
{
    const int n = int(std::min<qsizetype>(samples.size(), flags.size()));
    int i = 0;
    while (i < n) {
        while (i < n && flags[i] != 1)
            ++i;
        if (i >= n)
            return;
        int j = i + 1;
        while (j < n && flags[j] == 1)
            ++j;
        EventList *list = session->AddEventList(channel, EventListType::Waveform, gain, 0.0F, 0.0F, 0.0F,
                                                float(msPerSample));
        list->AddWaveform(startMs + qint64(i) * msPerSample, samples.constData() + i, j - i,
                          qint64(j - i) * msPerSample);
        i = j;
    }
}

void applySefamPressureSettings(Session *session, bool fixed, float pressure, float minPressure, float maxPressure)
{
    if (fixed) {
        session->settings()[ch::PAPMode] = 1;
        session->settings()[ch::Pressure] = pressure;
    } else {
        session->settings()[ch::PAPMode] = 2;
        session->settings()[ch::PressureMin] = minPressure;
        session->settings()[ch::PressureMax] = maxPressure;
    }
}

void applySefamSettings(Session *session, const SefamSettings &s)
{
    applySefamPressureSettings(session, s.fixed, s.pressure, s.minPressure, s.maxPressure);
    if (s.rampTime > 0) {
        session->settings()[ch::RampTime] = s.rampTime;
        session->settings()[ch::RampPressure] = s.rampPressure;
    }
    if (s.humidity >= 0)
        session->settings()[SEFAM_HumidLevel] = s.humidity;
    if (s.maskLeak >= 0)
        session->settings()[SEFAM_MaskLeakSet] = s.maskLeak;
    if (s.comfort >= 0)
        session->settings()[SEFAM_ComfortLevel] = s.comfort;
    if (s.circuit > 0)
        session->settings()[SEFAM_Circuit] = s.circuit;
}

void applySefamArchiveSettings(Session *session, const SefamArchiveSession &a)
{
    // The archive holds no humidifier level; the rest reads like a log's settings record.
    SefamSettings s;
    s.valid = a.settingsValid;
    s.fixed = a.fixed;
    s.pressure = a.pressure;
    s.minPressure = a.minPressure;
    s.maxPressure = a.maxPressure;
    s.rampPressure = a.rampPressure;
    s.rampTime = a.rampTime;
    s.maskLeak = a.maskLeak;
    s.comfort = a.comfort;
    s.circuit = a.circuit;
    applySefamSettings(session, s);
}

void addSefamSignals(Session *session, const SefamSessionDir &dir, qint64 startMs, qint64 endMs)
{
    const SefamChannelInfo pre = dir.channels.value(QStringLiteral("PRE"));
    const SefamChannelInfo lk = dir.channels.value(QStringLiteral("LK"));
    const SefamChannelInfo flw = dir.channels.value(QStringLiteral("FLW"));
    const QByteArray preBytes = dir.samples.value(QStringLiteral("PRE"));
    const QByteArray lkBytes = dir.samples.value(QStringLiteral("LK"));
    const QByteArray flwBytes = dir.samples.value(QStringLiteral("FLW"));

    OffList off;
    if (pre.freq > 0 && !preBytes.isEmpty()) {
        const int ms = 1000 / pre.freq;
        const auto low = [&preBytes](int i) { return quint8(preBytes[i]) == 0xFF || quint8(preBytes[i]) < 20; };
        for (int i = 0; i < preBytes.size();) {
            if (!low(i)) {
                ++i;
                continue;
            }
            int j = i;
            while (j < preBytes.size() && low(j))
                ++j;
            if (j - i >= 10LL * pre.freq)
                off.append({qint64(i) * ms, qint64(j) * ms});
            i = j;
        }
        if (!off.isEmpty()) {
            QList<SessionSlice> slices;
            qint64 cursor = startMs;
            for (const auto &interval : std::as_const(off)) {
                const qint64 a = std::clamp(startMs + interval.first, startMs, std::max(startMs, endMs));
                const qint64 b = std::min(startMs + interval.second, endMs);
                if (a > cursor)
                    slices.append(SessionSlice(cursor, a, 2));
                if (b > a)
                    slices.append(SessionSlice(a, b, 3));
                cursor = std::max(cursor, b);
            }
            if (cursor < endMs)
                slices.append(SessionSlice(cursor, endMs, 2));
            session->slices() = slices;
        }

        const QVector<qint16> samples = widened(preBytes);
        QByteArray flags = validFlags(preBytes);
        invalidate(flags, off, ms, pre.freq);
        SefamLoader::addWaveformSegments(session, samples, flags, ch::MaskPressure, ms, 0.1F, startMs);
        // Therapy pressure: a centred running mean of the valid samples, five seconds each side.
        const int n = int(samples.size());
        const int w = 5 * pre.freq;
        QVector<qint16> mean(n, 0);
        qint64 sum = 0;
        int count = 0;
        for (int k = 0; k <= std::min(n - 1, w); ++k) {
            if (flags[k] == 1) {
                sum += samples[k];
                ++count;
            }
        }
        for (int i = 0; i < n; ++i) {
            if (i > 0) {
                const int drop = i - w - 1;
                if (drop >= 0 && flags[drop] == 1) {
                    sum -= samples[drop];
                    --count;
                }
                const int add = i + w;
                if (add < n && flags[add] == 1) {
                    sum += samples[add];
                    ++count;
                }
            }
            if (flags[i] == 1 && count > 0)
                mean[i] = qint16(std::lround(double(sum) / count));
        }
        SefamLoader::addWaveformSegments(session, mean, flags, ch::Pressure, ms, 0.1F, startMs);
    }

    if (!lkBytes.isEmpty() && lk.freq > 0) {
        const int ms = 1000 / lk.freq;
        QByteArray flags = validFlags(lkBytes);
        invalidate(flags, off, ms, lk.freq);
        SefamLoader::addWaveformSegments(session, widened(lkBytes), flags, ch::LeakTotal, ms, 0.6F, startMs);
        if (!flwBytes.isEmpty() && flw.freq > 0) {
            const int fms = 1000 / flw.freq;
            const float scale = float(flw.max - flw.min) / 255.0F;
            const float offset = scale != 0 ? -float(flw.min) / scale : 0.0F;
            QVector<qint16> flow(flwBytes.size(), 0);
            QByteArray fflags(flwBytes.size(), 0);
            for (int i = 0; i < flwBytes.size(); ++i) {
                const qint64 k = qint64(i) * lk.freq / flw.freq;
                const quint8 f = quint8(flwBytes[i]);
                if (f == 0xFF || k >= lkBytes.size() || quint8(lkBytes[int(k)]) == 0xFF)
                    continue;
                const float value = ((f - offset) * scale - 0.6F * quint8(lkBytes[int(k)])) * 10.0F;
                flow[i] = qint16(std::clamp<long>(std::lround(value), -32768, 32767));
                fflags[i] = 1;
            }
            invalidate(fflags, off, fms, flw.freq);
            SefamLoader::addWaveformSegments(session, flow, fflags, ch::FlowRate, fms, 0.1F, startMs);
        }
    }
}

void addSefamLogEvents(Session *session, const SefamSessionDir &dir, qint64 startMs, qint64 durationMs)
{
    if (dir.header.utcEpoch == 0) {
        qWarning().noquote() << "Sefam:" << quoted(dir.name) << "has no UTC epoch in its header — events skipped";
        return;
    }
    EventList *obstructive = eventList(session, ch::Obstructive);
    EventList *clear = eventList(session, ch::ClearAirway);
    EventList *snore = eventList(session, ch::VSnore);
    EventList *flowLimit = eventList(session, ch::FlowLimit);
    EventList *oh = nullptr;
    EventList *chy = nullptr;
    for (const SefamLogRecord &r : dir.log) {
        const qint64 dt = r.time - dir.header.utcEpoch;
        if (dt < 0 || dt * 1000 > durationMs || r.type < 3 || r.type > 8)
            continue;
        const qint64 t = startMs + dt * 1000;
        const int v = r.value;
        switch (r.type) {
        case 3:
            obstructive->AddEvent(t - v * 100LL, qint16(v / 10));
            break;
        case 4:
            clear->AddEvent(t - v * 100LL, qint16(v / 10));
            break;
        case 5:
            if (!oh)
                oh = eventList(session, ch::ObstructiveHypopnea);
            oh->AddEvent(t - 16000, 0);
            break;
        case 6:
            if (!chy)
                chy = eventList(session, ch::CentralHypopnea);
            chy->AddEvent(t - 15000, 0);
            break;
        case 7:
            snore->AddEvent(t, 0);
            break;
        default:
            flowLimit->AddEvent(t, 0);
            break;
        }
    }
}

void addSefamArchiveEvents(Session *session, const QString &folder, const SefamArchiveSession &block,
                           qint64 startMs, qint64 durationMs)
{
    EventList *lists[6] = {eventList(session, ch::Obstructive), eventList(session, ch::ClearAirway), nullptr,
                           nullptr, eventList(session, ch::VSnore), eventList(session, ch::FlowLimit)};
    const ChannelID lazy[6] = {0, 0, ch::ObstructiveHypopnea, ch::CentralHypopnea, 0, 0};
    int sums[6] = {0, 0, 0, 0, 0, 0};
    for (int c = 0; c < block.minuteEntries.size() && c * 60000LL < durationMs; ++c) {
        const SefamArchiveMinute &m = block.minuteEntries[c];
        const int counts[6] = {m.obstructive, m.clearAirway, m.obstructiveHypopnea, m.centralHypopnea, m.snore,
                               m.flowLimit};
        const qint64 t0 = startMs + c * 60000LL;
        for (int kind = 0; kind < 6; ++kind) {
            const int k = counts[kind];
            for (int q = 0; q < k; ++q) {
                if (!lists[kind])
                    lists[kind] = eventList(session, lazy[kind]);
                lists[kind]->AddEvent(t0 + (60000LL + 120000LL * q) / (2LL * k), 0);
            }
            sums[kind] += k;
        }
    }
    if (!std::equal(sums, sums + 6, block.totals)) {
        qWarning().noquote() << "Sefam:" << quoted(folder) << "archive minutes disagree with the"
                             << "block totals — OA" << sums[0] << block.totals[0] << "CA" << sums[1] << block.totals[1]
                             << "OH" << sums[2] << block.totals[2] << "CH" << sums[3] << block.totals[3] << "snore"
                             << sums[4] << block.totals[4] << "FL" << sums[5] << block.totals[5];
    }
}

bool SefamLoader::backupCard(Machine *machine, const QString &root, BackupBatch &batch)
{
    const QString machineBackup = machine->getBackupPath();
    if (root.isEmpty() || machineBackup.isEmpty())
        return false;
    const QString rootName = QFileInfo(root).fileName();
    const QString modelFolder = QFileInfo(QFileInfo(root).absolutePath()).fileName();
    // Folder names of the card are outside input: only plain names become backup folders.
    QString target = machineBackup;
    if (isSafePathComponent(modelFolder))
        target += modelFolder + QLatin1Char('/');
    if (isSafePathComponent(rootName))
        target += rootName;
    target = QDir::cleanPath(target);
    if (!liesInside(target, machineBackup)) {
        qWarning().noquote() << "SefamLoader::backupCard:" << quoted(target) << "lies outside the backup folder";
        return false;
    }
    if (QDir(target).exists() && QDir(target).canonicalPath() == QDir(root).canonicalPath())
        return true;
    if (!p_profile || !p_profile->session->backupCardData())
        return true;
    if (!QDir().mkpath(target)) {
        qWarning().noquote() << "Sefam: could not create backup directory" << quoted(QDir(target).absolutePath());
        return false;
    }
    emit updateMessage(QObject::tr("Creating data backup..."));
    processPendingEvents();
    const QDir rootDir(root);
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = QDir(target).filePath(rootDir.relativeFilePath(from));
        if (!liesInside(to, target) || !QDir().mkpath(QFileInfo(to).absolutePath()) || !batch.stage(from, to))
            qWarning() << "SefamLoader::backupCard: could not copy" << from << "to" << to;
    }
    qDebug().noquote() << "Sefam: backed up card to" << quoted(QDir(target).absolutePath());
    return true;
}

int SefamLoader::Open(const QString &path)
{
    clearAbort();
    if (!Detect(path) || !p_profile)
        return -1;
    MachineInfo info = PeekInfo(path);
    qDebug().noquote() << "SefamLoader::Open — brand" << quoted(info.brand) << "model" << quoted(info.model)
                       << "serial" << quoted(info.serial) << "modelcode"
                       << quoted(info.properties.value(QStringLiteral("ModelCode"))) << "firmware"
                       << quoted(info.properties.value(QStringLiteral("firmware")));
    Machine *machine = ImportStore::findOrCreateMachine(p_profile, info);
    if (!machine)
        return -1;
    const QString code = info.properties.value(QStringLiteral("ModelCode"));
    if (code != QLatin1String("1279R") && code != QLatin1String("1200R") && code != QLatin1String("1263R"))
        emit deviceIsUntested(info);

    const QString root = findDataRoot(path);
    const QDir rootDir(root);
    const QString rootName = QFileInfo(root).fileName();
    QString archivePath = rootDir.filePath(rootName + QStringLiteral(".RAM"));
    if (!present(QFileInfo(archivePath)))
        archivePath = rootDir.filePath(rootName + QStringLiteral(".BKP"));
    const QFileInfo archiveFile(archivePath);
    const QTimeZone zone = QTimeZone::systemTimeZone();

    // The card as it was read last, every session of it held: one look at each file.
    const QFileInfoList folderInfos = dataFolders(root, true);
    QList<QFileInfo> cardFiles;
    for (const QFileInfo &f : folderInfos)
        cardFiles += QDir(f.absoluteFilePath()).entryInfoList(kEntries, QDir::Name);
    if (present(archiveFile))
        cardFiles << archiveFile;
    m_sources.load(machine->m_databaseId);
    m_unread.clear();
    if (m_sources.filesUnchangedSinceRead(cardFiles, [machine](const QString &unit) {
            return machine->SessionExists(unit.toUInt()) != nullptr;
        })) {
        qDebug().noquote() << "SefamLoader::Open: the files of" << quoted(root) << "are as they were read";
        return 0;
    }

    BackupBatch batch;
    backupCard(machine, root, batch);

    QList<SefamDirEntry> entries;
    for (const QFileInfo &f : folderInfos) {
        SefamDirEntry e;
        e.name = f.fileName();
        QDateTime start;
        if (readSefamChannelIni(ownFile(f, QStringLiteral(".INI")), e.channels, start) && start.isValid())
            e.startMs = start.toMSecsSinceEpoch();
        bool ok = false;
        const int number = e.name.mid(e.name.lastIndexOf(QLatin1Char('_')) + 1).toInt(&ok, 10);
        e.number = ok ? number : -1;
        entries.append(e);
    }
    std::sort(entries.begin(), entries.end());
    QStringList folders;
    for (const SefamDirEntry &e : std::as_const(entries))
        folders.append(e.name);

    // The run's clock knows the sessions near a change forward, and those the old offset may run
    // on to, before any is placed (in time order, so those before tell); their lengths need their
    // folders read, which are kept for the import.
    DeviceClock clock(zone);
    QHash<QString, SefamFolderRead> readEarly;
    for (const SefamDirEntry &entry : std::as_const(entries)) {
        const QString folderPath = rootDir.filePath(entry.name);
        SefamHeader header;
        if (!folderHeader(folderPath, entry.name, entry.channels, header)
            || (!DeviceClock::nearForwardChange(zone, header.start.date())
                && !clock.runsOnTo(header.start.toMSecsSinceEpoch())))
            continue;
        SefamFolderRead &early = readEarly[entry.name];
        early.read = readSefamSessionDir(folderPath, early.dir, early.error);
        if (early.read) {
            const qint64 start = early.dir.header.start.toMSecsSinceEpoch();
            clock.addRecording(start, start + qint64(early.dir.recordCount) * 10000);
        }
    }

    emit updateMessage(QObject::tr("Reading %1 card...").arg(info.brand));
    emit setProgressMax(int(folders.size()));
    emit setProgressValue(0);

    // Files read through: their fingerprints once the sessions are stored.
    QList<FileFingerprint> readThrough;
    QList<SefamArchiveSession> archive;
    QMap<QString, int> aligned;
    if (present(archiveFile)) {
        QByteArray bytes;
        QString why;
        if (!readSefamFile(archivePath, bytes, why)) {
            m_unread.insert(archiveFile.absoluteFilePath());
            noteUnreadFile(context(), QStringLiteral("SefamLoader::Open"), archivePath,
                           QStringLiteral("could not be read"),
                           why + QStringLiteral("; no session takes its events from the archive"));
        } else {
            readThrough << ImportedFiles::ofRead(archiveFile, bytes);
            if (readSefamArchiveData(bytes, archivePath, archive))
                aligned = alignSefamArchive(archive, folders, root);
        }
    }

    // What each session handed over was read from, and those the store tells from the one held
    // under their id.
    QMap<SessionID, QList<FileFingerprint>> sources;
    QSet<SessionID> toStore;
    SefamSettings carried;
    QFileInfo carriedFrom;
    int skipped = 0;
    int queued = 0;
    int i = 0;
    // Readings of a recording held under the id a run at another UTC offset gave it, by their id.
    QHash<SessionID, SessionID> heldAs;
    for (const SefamDirEntry &entry : std::as_const(entries)) {
        const QString &folder = entry.name;
        if (abortRequested())
            break;
        emit setProgressValue(++i);
        processPendingEvents();
        const QString folderPath = rootDir.filePath(folder);
        const QFileInfo logFile(QDir(folderPath).filePath(folder + QStringLiteral(".LOG")));
        const auto block = aligned.constFind(folder);
        SefamFolderRead folderRead = readEarly.take(folder);
        SefamHeader header;
        bool byChannelList = false;
        const Session *held = folderHeader(folderPath, folder, entry.channels, header)
            ? heldSession(machine, sessionIdOf(header, clock), folderPath, folder, byChannelList)
            : nullptr;
        if (held) {
            // Its log alone tells the settings it gives and carries on, and whether its events
            // come from the archive.
            SefamSessionDir logOnly;
            logOnly.name = folder;
            readSefamSessionLog(folderPath, logOnly);
            if (logOnly.settings.valid) {
                carried = logOnly.settings;
                carriedFrom = logFile;
            }
            const bool fromArchive = logOnly.log.isEmpty() && block != aligned.constEnd();
            const bool archiveSettings = fromArchive && archive[block.value()].settingsValid;
            const FileFingerprint settings = settingsPart(carriedFrom.fileName(), carried);
            const FileFingerprint archived = fromArchive ? blockPart(archiveFile.fileName(), archive[block.value()])
                                                         : FileFingerprint();
            const QList<QFileInfo> files = folderFiles(folderPath, folder, entry.channels);
            // Stored without notes (an earlier build, a package without them, maybe in another
            // zone): read again, the reading takes its place in the store when it is the same
            // recording, and is noted.
            const QString why = m_sources.mayReadAgainUnnoted(held, context())
                ? QStringLiteral("it was stored without notes")
                : changeOf(held, held->session(), files, archiveSettings || !carried.valid ? nullptr : &settings,
                           carriedFrom, fromArchive ? &archived : nullptr);
            if (why.isEmpty()) {
                noteUnread(logOnly);
                readThrough += logOnly.read;
                // Its files lie as they were read for it: read through as they now lie.
                const QString unit = ImportedSources::unitName(held->session());
                for (const QFileInfo &file : files) {
                    if (const FileFingerprint *source = m_sources.fileOf(unit, file.fileName()))
                        readThrough << FileFingerprint{source->fileName, file.size(),
                                                       file.fileTime(QFileDevice::FileModificationTime)
                                                           .toMSecsSinceEpoch(),
                                                       source->hash};
                }
                continue;
            }
            qDebug().noquote() << "SefamLoader::Open: session" << held->session() << "is read again:" << why;
        }
        if (folderRead.dir.name.isEmpty())
            folderRead.read = readSefamSessionDir(folderPath, folderRead.dir, folderRead.error);
        SefamSessionDir &dir = folderRead.dir;
        const QString &error = folderRead.error;
        const bool read = folderRead.read;
        noteUnread(dir);
        // A held session keeps what is stored while a file of its folder cannot be read whole.
        if (held && !dir.unread.isEmpty()) {
            qDebug().noquote() << "SefamLoader::Open: session" << held->session()
                               << "keeps what is stored: a file of" << quoted(folder) << "cannot be read whole";
            continue;
        }
        if (!read) {
            if (dir.unread.isEmpty())
                qWarning().noquote() << "Sefam:" << quoted(folder) << "skipped —" << quoted(error);
            ++skipped;
            continue;
        }
        const SessionID id = sessionIdOf(dir.header, clock);
        const qint64 startMs = clock.ms(dir.header.start.toMSecsSinceEpoch());
        const qint64 durationMs = qint64(dir.recordCount) * 10000;
        const FileFingerprint recording = recordingPart(dir.header, durationMs);
        // Another recording holds its id: the folder is skipped and its files not noted as read. The
        // session held under it is this folder's while its channel list is as it was read, else
        // while it is noted with the same start and length, or read from this folder (the store
        // tells then).
        const Session *other = machine->SessionExists(id);
        const QString unit = ImportedSources::unitName(id);
        const bool notedOther = held && other == held
            && m_sources.holdsOtherRecording(machine, id, recording, durationMs);
        // Noted with another length from this folder, it is the held recording read on (a card
        // read while the device still recorded it) or another one: the store tells, and skips and
        // says another. Purged here, the held one would be lost either way.
        const bool storeTells = notedOther && m_sources.fileOf(unit, folder + QStringLiteral(".INI")) != nullptr;
        if (other && (other != held || (notedOther && !storeTells))) {
            refuseRecording(machine, id, startMs, QStringLiteral("the machine holds another recording under its id"),
                            {folderPath}, m_sources.filesOf(unit));
            continue;
        }
        readThrough += dir.read;
        const qint64 endMs = startMs + durationMs;
        auto *session = new Session(machine, id);
        session->set_first(startMs);
        session->set_last(endMs);
        session->setChanged(true);
        session->setEventsLoaded(true);
        if (dir.settings.valid) {
            carried = dir.settings;
            carriedFrom = logFile;
        }
        QList<FileFingerprint> from = dir.read;
        from << recording;
        const bool fromArchive = dir.log.isEmpty() && block != aligned.constEnd();
        if (fromArchive)
            from << blockPart(archiveFile.fileName(), archive[block.value()]);
        if (fromArchive && archive[block.value()].settingsValid) {
            applySefamArchiveSettings(session, archive[block.value()]);
        } else if (carried.valid) {
            applySefamSettings(session, carried);
            from << settingsPart(carriedFrom.fileName(), carried);
        }
        addSefamSignals(session, dir, startMs, endMs);
        if (!dir.log.isEmpty())
            addSefamLogEvents(session, dir, startMs, durationMs);
        else if (fromArchive)
            addSefamArchiveEvents(session, folder, archive[block.value()], startMs, durationMs);
        if (session->eventlist().isEmpty()) {
            qWarning().noquote() << "Sefam:" << quoted(folder) << "skipped — no valid samples";
            delete session;
            ++skipped;
            continue;
        }
        session->UpdateSummaries();
        // Of two recordings with one id the first queued is kept (queueNewSession), and its files
        // are noted: the next run skips the other again.
        if (!sources.contains(id)) {
            sources.insert(id, from);
            if (storeTells) {
                toStore.insert(id);
                if (context())
                    context()->NoteReadAgain(id, {folderPath});
            }
        }
        // Held under the id a run at another UTC offset gave it: the store decides for that one.
        if (held && held->session() != id) {
            heldAs.insert(id, held->session());
            queueReplacingSession(session, held->session());
        } else if (held && !storeTells && m_sources.knows(ImportedSources::unitName(held->session()))) {
            queueReplacingSession(session);
        } else {
            queueNewSession(session);
        }
        ++queued;
        if (queuedSessionCount() >= kStoreBatch)
            storeQueuedSessions();
    }

    int stored = 0;
    bool ok = finishAddingSessions(&stored);
    // The sessions' sources go with them: the machine has its row now. An aborted import keeps
    // the sessions it stored and their sources, but the card is not read through.
    if (ok && machine->m_databaseId > 0) {
        // A reading the store skipped for another recording under its id is not noted: the next
        // run reads it and says it again.
        for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
            if (machine->SessionExists(it.key())
                && (!toStore.contains(it.key()) || !context() || !context()->skippedReadingOf(it.key())))
                m_sources.setSources(ImportedSources::unitName(it.key()), it.value());
        }
        // One the store took out for a reading under another id is no longer noted.
        for (auto it = heldAs.cbegin(); it != heldAs.cend(); ++it) {
            if (!machine->SessionExists(it.value()))
                m_sources.drop(ImportedSources::unitName(it.value()));
        }
        // Nor is the card read through when a reading was skipped for another under its id: the
        // next run reads it and says it again.
        if (!abortRequested() && (!context() || context()->sharedIds().isEmpty())) {
            QSet<QString> noted;
            for (const FileFingerprint &file : std::as_const(readThrough)) {
                m_sources.noteReadThrough(file);
                noted.insert(file.fileName);
            }
            // The files not read now as they lie (of sessions not read again, or none the import
            // reads); those that could not be read are not, so that the next import names them
            // again.
            for (const QFileInfo &file : std::as_const(cardFiles)) {
                if (noted.contains(file.fileName()) || m_unread.contains(file.absoluteFilePath())
                    || !notAReadableFile(file).isEmpty())
                    continue;
                const FileFingerprint *before = m_sources.readThrough(file.fileName());
                m_sources.noteReadThrough({file.fileName(), file.size(),
                                           file.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch(),
                                           before && before->size == file.size() ? before->hash : kNoHash});
            }
        }
        ok = m_sources.store(machine->m_databaseId);
    }
    if (!ok) {
        qWarning().noquote() << "SefamLoader::Open: not every session of" << quoted(root) << "could be stored";
        return -1;
    }
    if (!putBackupInPlace(batch))
        qWarning() << "SefamLoader::Open: some backup copies could not be put in place:" << batch.failedTargets();
    qDebug() << "Sefam TOTAL sessions imported" << stored << "skipped" << skipped + (queued - stored);
    return stored;
}

QString SefamLoader::changeOf(const Session *held, SessionID id, const QList<QFileInfo> &files,
                              const FileFingerprint *settings, const QFileInfo &settingsFrom,
                              const FileFingerprint *block) const
{
    if (!m_sources.mayReadAgain(held))
        return QString();
    const QString unit = ImportedSources::unitName(id);
    for (const QFileInfo &file : files) {
        const QString why = m_sources.fileChange(unit, file);
        if (!why.isEmpty())
            return why;
    }
    // Settings carried from another folder's log count when that log changed or is new, not when
    // a log was dropped from the card.
    if (settings && m_sources.partChanged(unit, *settings)) {
        const QString reader = m_sources.unitOfFile(settingsFrom.fileName());
        if (reader.isEmpty() || !m_sources.fileChange(reader, settingsFrom).isEmpty())
            return QStringLiteral("its settings from %1 changed").arg(settingsFrom.fileName());
    }
    if (block && m_sources.partChanged(unit, *block))
        return QStringLiteral("its block of the archive changed");
    return QString();
}

const Session *SefamLoader::heldSession(Machine *machine, SessionID id, const QString &folderPath,
                                        const QString &folder, bool &byChannelList) const
{
    const QFileInfo ini(QDir(folderPath).filePath(folder + QStringLiteral(".INI")));
    const QString unit = m_sources.unitOfFile(ini.fileName());
    byChannelList = false;
    if (!unit.isEmpty() && m_sources.fileChange(unit, ini).isEmpty()) {
        if (const Session *read = machine->SessionExists(unit.toUInt())) {
            byChannelList = true;
            return read;
        }
    }
    // A channel list that changed may still describe the recording held under this id: the
    // folder is read again, and the recording it holds tells (holdsOtherRecording).
    return machine->SessionExists(id);
}

void SefamLoader::noteUnread(const SefamSessionDir &dir)
{
    for (const SefamUnreadFile &file : dir.unread) {
        noteUnreadFile(context(), QStringLiteral("SefamLoader::Open"), file.path, file.what, file.why);
        m_unread.insert(QFileInfo(file.path).absoluteFilePath());
    }
}
