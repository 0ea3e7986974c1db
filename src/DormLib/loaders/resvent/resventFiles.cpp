#include "DormLib/loaders/resvent/resventFiles.h"

#include "DormLib/common/localClock.h"
#include "DormLib/common/logger.h"
#include "DormLib/import/importedFiles.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTimeZone>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The text files of a card begin with 4 bytes that are not text.
const int kTextHeader = 4;
const int kSignalHeader = 36;
const int kDescriptor = 32;

const QString kCouldNotBeRead = QStringLiteral("could not be read");
const QString kCouldNotBeReadWhole = QStringLiteral("could not be read whole");

// Hands each trimmed line of a text file's bytes after the header to take(line).
template <typename Take>
void forEachLine(const QByteArray &bytes, Take take)
{
    const QByteArray text = bytes.mid(kTextHeader);
    for (const QByteArray &line : text.split('\n'))
        take(QString::fromUtf8(line.trimmed()));
}

// The bytes of a file; false when it cannot be opened.
bool readFile(const QString &path, QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return true;
}

// The bytes of one of a session's files, noted in reading as read; false (the file named) when
// it cannot be opened.
bool readSessionFile(const QFileInfo &file, const QString &log, ResventReading &reading, QByteArray &bytes)
{
    QFile f(file.filePath());
    if (!f.open(QIODevice::ReadOnly)) {
        noteUnreadFile(reading.context, log, file.filePath(), kCouldNotBeRead,
                       QStringLiteral("it cannot be opened: ") + f.errorString());
        return false;
    }
    bytes = f.readAll();
    // Hashed as read: the next import tells a changed file without reading this one again.
    reading.files.append({file.fileName(), bytes.size(),
                          file.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch(),
                          ImportedFiles::ofPart(file.fileName(), bytes).hash});
    return true;
}

// A decimal number from the text's leading digits (with an optional sign); 0 without digits or
// beyond 32 bits.
qint64 leadingNumber(const QString &text)
{
    int end = 0;
    if (end < text.size() && (text.at(end) == QLatin1Char('-') || text.at(end) == QLatin1Char('+')))
        ++end;
    while (end < text.size() && text.at(end).isDigit() && text.at(end).unicode() < 128)
        ++end;
    bool ok = false;
    const qint64 value = text.left(end).toLongLong(&ok);
    if (!ok || value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return 0;
    return value;
}

int decimalName(const QString &text, bool &ok)
{
    return text.toInt(&ok, 10);
}

// One channel of a signal file family, kept across the family's files.
struct SignalChannel
{
    EventList *list = nullptr;
    int samplesPerBlock = 0;
    qint64 time = 0; // device ms of the next sample
    qint64 count = 0;
    double rate = 0;
};

EventList *signalEventList(const QString &name, Session *session, double rate)
{
    struct Signal
    {
        const char *name;
        ChannelID channel;
        bool waveform;
        float gain;
    };
    const Signal signalTable[] = {
        {"Press", ch::Pressure, false, 0.01F}, {"IPAP", ch::IPAP, false, 0.01F},
        {"EPAP", ch::EPAP, false, 0.01F},      {"Leak", ch::Leak, false, 0.1F},
        {"Vt", ch::TidalVolume, false, 1.0F},  {"MV", ch::MinuteVent, false, 0.01F},
        {"RR", ch::RespRate, false, 0.1F},     {"Ti", ch::Ti, false, 0.001F},
        {"I:E", ch::IE, false, 0.001F},        {"Pressure", ch::MaskPressure, true, 0.01F},
        {"Flow", ch::FlowRate, true, 0.01F},
    };
    for (const Signal &signal : signalTable) {
        if (name != QLatin1String(signal.name))
            continue;
        if (signal.waveform)
            return session->AddEventList(signal.channel, EventListType::Waveform, false, signal.gain, 0, 0, 0,
                                         float(1000.0 / rate));
        return session->AddEventList(signal.channel, EventListType::Event, false, signal.gain, 0, 0, 0, 0);
    }
    return nullptr;
}

// The channels of a family's first file; empty when its header cannot be used (the file named
// in a warning and noted in context).
std::vector<SignalChannel> readSignalHeader(const QString &path, const QByteArray &data, Session *session,
                                            qint64 startMs, ImportContext *context)
{
    std::vector<SignalChannel> channels;
    const auto unusable = [&](const QString &why) {
        noteUnreadFile(context, QStringLiteral("ResventLoader::readSignalHeader"), path, kCouldNotBeRead, why);
    };
    if (data.size() < kSignalHeader) {
        unusable(QStringLiteral("its header is too short"));
        return channels;
    }
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const int blockSeconds = qFromLittleEndian<quint16>(bytes + 16);
    const int count = qFromLittleEndian<quint16>(bytes + 18);
    if (count == 0) {
        qDebug().noquote() << "ResventLoader::readSignalHeader: no channels in" << terminalSafe(path);
        return channels;
    }
    if (data.size() < kSignalHeader + kDescriptor * count) {
        unusable(QStringLiteral("its %1 channel descriptors do not fit in it").arg(count));
        return channels;
    }
    if (blockSeconds == 0) {
        unusable(QStringLiteral("its block duration is 0"));
        return channels;
    }
    // Rates come first: a channel without samples makes the whole layout unusable.
    for (int k = 0; k < count; ++k) {
        const uchar *descriptor = bytes + kSignalHeader + kDescriptor * k;
        if (qFromLittleEndian<quint16>(descriptor + 30) == 0) {
            unusable(QStringLiteral("its channel %1 has no samples per block").arg(k));
            return channels;
        }
    }
    channels.resize(size_t(count));
    for (int k = 0; k < count; ++k) {
        const uchar *descriptor = bytes + kSignalHeader + kDescriptor * k;
        const QByteArray rawName(reinterpret_cast<const char *>(descriptor), 8);
        const int nul = rawName.indexOf('\0');
        const QString name = QString::fromUtf8(nul < 0 ? rawName : rawName.left(nul));
        SignalChannel &channel = channels[size_t(k)];
        channel.samplesPerBlock = qFromLittleEndian<quint16>(descriptor + 30);
        channel.rate = double(channel.samplesPerBlock) / double(blockSeconds);
        channel.time = startMs;
        channel.list = signalEventList(name, session, channel.rate);
    }
    return channels;
}

// Adds n samples of a channel from its current time on.
void addSamples(SignalChannel &channel, const qint16 *samples, int n, bool waveform, qint64 offsetMs)
{
    const double interval = 1000.0 / channel.rate;
    // n * 1000 / rate in one step: n times the rounded interval can fall short of a whole
    // millisecond (3 Hz: 999 instead of 1000) and the channel would drift a little every block.
    const qint64 blockMs = qint64(double(n) * 1000.0 / channel.rate);
    if (channel.list) {
        if (waveform) {
            channel.list->AddWaveform(resvent::deviceToLocalMs(channel.time, offsetMs), samples, n, blockMs);
        } else {
            qint64 offset = 0;
            for (int j = 0; j < n; ++j) {
                channel.list->AddEvent(resvent::deviceToLocalMs(channel.time + offset, offsetMs), samples[j]);
                offset = qint64(double(offset) + interval);
            }
        }
    }
    channel.time += blockMs;
    channel.count += n;
}

// The most zero samples one channel gets after its last one read (a week at 25 Hz): more come
// only from a damaged length or rate, and would fill the memory.
const qint64 kMostMissingSamples = 7LL * 24 * 3600 * 25;

void readSignalFamily(const QList<QFileInfo> &files, bool waveform, Session *session,
                      const ResventSessionRecord &record, qint64 offsetMs, ResventReading &reading)
{
    if (files.isEmpty() || !record.start.isValid())
        return;
    const QString log = QStringLiteral("ResventLoader::readSignalFamily");
    std::vector<SignalChannel> channels;
    int dataStart = 0;
    int longest = 0;
    std::vector<qint16> buffer;
    for (int f = 0; f < files.size(); ++f) {
        const QString path = files.at(f).filePath();
        QByteArray data;
        // Without the first file's header the others cannot be read.
        if (!readSessionFile(files.at(f), log, reading, data)) {
            if (f == 0)
                return;
            continue;
        }
        if (f == 0) {
            channels = readSignalHeader(path, data, session, record.start.toMSecsSinceEpoch(), reading.context);
            if (channels.empty()) {
                // Noted as they are, so that only a change of the family reads it again.
                for (int rest = 1; rest < files.size(); ++rest)
                    reading.files.append(ImportedFiles::of(files.at(rest)));
                return;
            }
            dataStart = kSignalHeader + kDescriptor * int(channels.size());
            for (const SignalChannel &channel : channels)
                longest = std::max(longest, channel.samplesPerBlock);
            buffer.resize(size_t(longest));
        }
        const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
        const qint64 runBytes = 2LL * longest;
        const qint64 blockBytes = runBytes * qint64(channels.size());
        // A device writes whole blocks: a file that ends inside one was cut. Its missing samples
        // count as 0, as the samples missing at the session's end do.
        const qint64 blocks = (qint64(data.size()) - dataStart) / blockBytes;
        if (data.size() < dataStart)
            noteUnreadFile(reading.context, log, path, kCouldNotBeReadWhole,
                           QStringLiteral("it ends inside its header"));
        else if (dataStart + blocks * blockBytes != data.size())
            noteUnreadFile(reading.context, log, path, kCouldNotBeReadWhole,
                           QStringLiteral("it ends inside block %1").arg(blocks + 1));
        for (qint64 pos = dataStart; pos < data.size(); pos += blockBytes) {
            for (size_t k = 0; k < channels.size(); ++k) {
                const qint64 run = pos + runBytes * qint64(k);
                SignalChannel &channel = channels[k];
                for (int j = 0; j < channel.samplesPerBlock; ++j) {
                    const qint64 at = run + 2LL * j;
                    buffer[size_t(j)] = at + 2 <= data.size() ? qFromLittleEndian<qint16>(bytes + at) : qint16(0);
                }
                addSamples(channel, buffer.data(), channel.samplesPerBlock, waveform, offsetMs);
            }
        }
    }
    if (!record.end.isValid())
        return;
    const qint64 durationMs = record.start.msecsTo(record.end);
    if (durationMs <= 0)
        return;
    for (SignalChannel &channel : channels) {
        const double expected = channel.rate * double(durationMs) / 1000.0;
        if (expected <= double(channel.count))
            continue;
        const double missing = expected - double(channel.count);
        if (missing > double(kMostMissingSamples)) {
            qWarning().noquote() << "ResventLoader::readSignalFamily:" << qint64(missing)
                                 << "missing samples not filled in for" << files.first().filePath();
            continue;
        }
        const qint64 gap = qint64(missing);
        if (gap <= 0)
            continue;
        const std::vector<qint16> zeros(size_t(gap), 0);
        addSamples(channel, zeros.data(), int(gap), waveform, offsetMs);
    }
}

// A STAT file's record from its bytes.
ResventSessionRecord statRecord(const QString &tag, const QByteArray &bytes)
{
    ResventSessionRecord record;
    record.tag = tag;
    forEachLine(bytes, [&record](const QString &line) {
        const QStringList parts = line.split(QLatin1Char('='));
        if (parts.size() < 2)
            return;
        if (parts.at(0) == QLatin1String("secStart")) {
            record.start = QDateTime::fromSecsSinceEpoch(leadingNumber(parts.at(1)), Qt::UTC);
        } else if (parts.at(0) == QLatin1String("secUsed") && record.start.isValid()) {
            record.end = record.start.addSecs(leadingNumber(parts.at(1)));
        }
    });
    return record;
}

} // namespace

QList<QFileInfo> ResventSessionFiles::readable() const
{
    QList<QFileInfo> files;
    if (notAReadableFile(stat).isEmpty())
        files.append(stat);
    if (!events.fileName().isEmpty())
        files.append(events);
    return files + waveforms + parameters;
}

namespace resvent {

qint64 zoneOffsetAt(const DeviceClock &clock, qint64 deviceMs)
{
    const qint64 wall = wallClockMs(deviceMs);
    return wall - clock.ms(wall);
}

void readConfigFile(const QString &path, QMap<QString, QString> &table)
{
    if (!QFileInfo::exists(path)) {
        qDebug().noquote() << "Resvent Data card has no file" << terminalSafe(path);
        return;
    }
    QByteArray bytes;
    if (!readFile(path, bytes))
        return;
    forEachLine(bytes, [&table](const QString &line) {
        // A line without "=" is no setting.
        const QStringList parts = line.split(QLatin1Char('='));
        if (parts.size() < 2)
            return;
        table.insert(parts.at(0).simplified(), parts.at(1).simplified());
    });
}

QList<QDate> listRecordDates(const QString &cardPath)
{
    QList<QDate> dates;
    const QDir record(cardPath + QStringLiteral("/THERAPY/RECORD"));
    const QDir::Filters folders = QDir::Dirs | QDir::NoDotAndDotDot;
    for (const QString &month : record.entryList(folders, QDir::Name)) {
        if (month.size() != 6)
            continue;
        bool yearOk = false;
        bool monthOk = false;
        const int year = decimalName(month.left(4), yearOk);
        const int monthNumber = decimalName(month.right(2), monthOk);
        if (!yearOk || !monthOk)
            continue;
        for (const QString &day : QDir(record.filePath(month)).entryList(folders, QDir::Name)) {
            bool dayOk = false;
            const QDate date(year, monthNumber, decimalName(day, dayOk));
            // An impossible date has no folder of its own.
            if (dayOk && date.isValid())
                dates.append(date);
        }
    }
    std::sort(dates.begin(), dates.end());
    return dates;
}

QString recordDayPath(const QString &cardPath, const QDate &date)
{
    return cardPath + QStringLiteral("/THERAPY/RECORD/")
        + QStringLiteral("%1%2").arg(date.year()).arg(date.month(), 2, 10, QLatin1Char('0')) + QLatin1Char('/')
        + QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
}

QList<ResventSessionRecord> listStatFiles(const QString &dayFolder)
{
    QList<ResventSessionRecord> records;
    for (const ResventSessionFiles &files : listSessionFiles(dayFolder, nullptr))
        records.append(readStatFile(dayFolder, files.tag));
    return records;
}

ResventSessionRecord readStatFile(const QString &dayFolder, const QString &tag)
{
    const QString path = dayFolder + QStringLiteral("/STAT") + tag;
    QByteArray bytes;
    if (!QFileInfo::exists(path) || !readFile(path, bytes)) {
        qDebug().noquote() << "Resvent Data card has no" << terminalSafe(path);
        ResventSessionRecord record;
        record.tag = tag;
        return record;
    }
    return statRecord(tag, bytes);
}

QList<ResventSessionFiles> listSessionFiles(const QString &dayFolder, ImportContext *context)
{
    QList<ResventSessionFiles> sessions;
    // Entries of every kind: one of a session's names that is no file is named, not passed over.
    const QFileInfoList entries = QDir(dayFolder).entryInfoList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    QHash<QString, int> byTag; // upper-case tag -> index in sessions
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (name.size() != 6 || !name.startsWith(QLatin1String("STAT"), Qt::CaseInsensitive))
            continue;
        ResventSessionFiles files;
        files.tag = name.mid(4, 2);
        files.stat = entry;
        byTag.insert(files.tag.toUpper(), int(sessions.size()));
        sessions.append(files);
    }
    const QString log = QStringLiteral("ResventLoader::listSessionFiles");
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        int session = -1;
        bool events = false;
        bool family = false;
        if (name.startsWith(QLatin1String("STAT"), Qt::CaseInsensitive)) {
            session = byTag.value(name.mid(4).toUpper(), -1);
        } else if (name.size() == 4 && name.startsWith(QLatin1String("EV"))) {
            session = byTag.value(name.mid(2).toUpper(), -1);
            events = session >= 0 && sessions.at(session).tag == name.mid(2);
            if (!events)
                session = -1;
        } else if (name.size() > 4 && name.at(3) == QLatin1Char('_')
                   && (name.startsWith(QLatin1Char('W'), Qt::CaseInsensitive)
                       || name.startsWith(QLatin1Char('P'), Qt::CaseInsensitive))) {
            session = byTag.value(name.mid(1, 2).toUpper(), -1);
            family = true;
        }
        if (session < 0)
            continue;
        if (const QString why = notAReadableFile(entry); !why.isEmpty()) {
            noteUnreadFile(context, log, entry.filePath(), kCouldNotBeRead, why);
            continue;
        }
        ResventSessionFiles &files = sessions[session];
        if (events)
            files.events = entry;
        else if (family && name.startsWith(QLatin1Char('W'), Qt::CaseInsensitive))
            files.waveforms.append(entry);
        else if (family)
            files.parameters.append(entry);
    }
    return sessions;
}

ResventSessionRecord readStatFile(const ResventSessionFiles &files, ResventReading &reading)
{
    QByteArray bytes;
    if (!notAReadableFile(files.stat).isEmpty()
        || !readSessionFile(files.stat, QStringLiteral("ResventLoader::readStatFile"), reading, bytes)) {
        ResventSessionRecord record;
        record.tag = files.tag;
        return record;
    }
    return statRecord(files.tag, bytes);
}

void readWaveformFiles(const ResventSessionFiles &files, Session *session, const ResventSessionRecord &record,
                       qint64 offsetMs, ResventReading &reading)
{
    readSignalFamily(files.waveforms, true, session, record, offsetMs, reading);
}

void readParameterFiles(const ResventSessionFiles &files, Session *session, const ResventSessionRecord &record,
                        qint64 offsetMs, ResventReading &reading)
{
    readSignalFamily(files.parameters, false, session, record, offsetMs, reading);
}

void readEventFile(const ResventSessionFiles &files, Session *session, qint64 offsetMs, ResventReading &reading)
{
    struct Event
    {
        qint64 time;
        int duration;
    };
    const int firstType = 17;
    const ChannelID channels[] = {ch::Obstructive, ch::ClearAirway, ch::Hypopnea, ch::FlowLimit,
                                  ch::RERA,        ch::PB,          ch::Snore};
    const int typeCount = int(sizeof(channels) / sizeof(channels[0]));
    QByteArray bytes;
    if (files.events.fileName().isEmpty()
        || !readSessionFile(files.events, QStringLiteral("ResventLoader::readEventFile"), reading, bytes))
        return;
    QList<Event> byType[typeCount];
    int line = 0;
    int cutLine = 0;
    forEachLine(bytes, [&](const QString &text) {
        ++line;
        const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
        qint64 values[3];
        bool usable = parts.size() == 4;
        for (int i = 0; usable && i < 3; ++i) {
            const QStringList pair = parts.at(i).split(QLatin1Char('='));
            usable = pair.size() >= 2;
            if (usable)
                values[i] = leadingNumber(pair.at(1));
        }
        // A line of the file that is no event line was cut or damaged.
        if (!usable) {
            if (!text.isEmpty() && cutLine == 0)
                cutLine = line;
            return;
        }
        const int type = int(values[0]);
        if (type < firstType || type >= firstType + typeCount)
            return;
        Event event{values[1], int(values[2])};
        // Apneas, hypopneas and flow limitations are flagged at their end; a RERA has no length.
        if (type <= 20)
            event.time += event.duration;
        else if (type == 21)
            event.duration = 0;
        byType[type - firstType].append(event);
    });
    if (cutLine > 0)
        noteUnreadFile(reading.context, QStringLiteral("ResventLoader::readEventFile"), files.events.filePath(),
                       kCouldNotBeReadWhole, QStringLiteral("line %1 is no event line").arg(cutLine));
    for (int i = 0; i < typeCount; ++i) {
        if (byType[i].isEmpty())
            continue;
        EventList *list = session->AddEventList(channels[i], EventListType::Event, false, 1.0F, 0, 0, 0, 0);
        for (const Event &event : std::as_const(byType[i]))
            list->AddEvent(deviceToLocalMs(event.time * 1000, offsetMs), qint16(event.duration));
    }
}

} // namespace resvent
