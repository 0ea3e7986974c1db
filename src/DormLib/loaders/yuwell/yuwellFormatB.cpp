#include "DormLib/loaders/yuwell/yuwellFormatB.h"

#include "DormLib/common/logger.h"
#include "DormLib/loaders/yuwell/yuwellLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace {

const char kFileName[] = "YHSD-NEW.BYS";
const int kFileSize = 65536;
const int kHeader = 160;
const int kTextOffset = 132;
const int kIndexOffset = 3072;
const int kEntrySize = 30;
const int kIndexPlaces = 904;
const int kRecordArea = 30208;
const int kRecordSize = 7;
// The record blocks form a ring from the record area up to the file's 5-byte trailer ("BBBB"
// and 0xFF), which is never data. A block is the marker 0xF9, 7 bytes per minute and 0xFA; one
// that reaches the trailer goes on at the ring's start, byte by byte.
const int kRingStart = kRecordArea;
const int kRingEnd = kFileSize - 5;
const int kRingSize = kRingEnd - kRingStart;
const char kBlockStart = char(0xF9);
const char kBlockEnd = char(0xFA);

// length bytes of the ring from the record-area offset on.
QByteArray ringBytes(const QByteArray &data, int offset, int length)
{
    QByteArray bytes(length, '\0');
    int at = kRingStart + offset % kRingSize;
    for (int i = 0; i < length; ++i) {
        bytes[i] = data.at(at);
        if (++at == kRingEnd)
            at = kRingStart;
    }
    return bytes;
}

// An entry's record block: the marker, the minutes' records and the closing byte. Empty for the
// older index, and for an entry that names more minutes than the ring holds.
QByteArray blockOf(const QByteArray &data, const QByteArray &entry, bool current)
{
    const int blockSize = qFromBigEndian<quint16>(entry.constData() + 28) * kRecordSize + 2;
    return current && blockSize <= kRingSize ? ringBytes(data, qFromBigEndian<quint16>(entry.constData() + 26), blockSize)
                                             : QByteArray();
}

// What a session is read from: its entry and its block, named by the entry's place in the index,
// which no clock changes.
QPair<QString, QByteArray> entryPart(const QByteArray &data, int at, bool current)
{
    const QByteArray entry = data.mid(at, kEntrySize);
    return {QStringLiteral("%1#%2").arg(QLatin1String(kFileName)).arg((at - kIndexOffset) / kEntrySize),
            entry + blockOf(data, entry, current)};
}

QString dataFile(const QString &folder)
{
    return QDir(folder).filePath(QLatin1String(kFileName));
}

bool isCurrent(const QString &text)
{
    return text.startsWith(QLatin1String("YH"));
}

} // namespace

QStringList YuwellFormatB::findSerials()
{
    QStringList folders{QDir(path).absolutePath()};
    if (!QFileInfo::exists(dataFile(path)))
        folders = candidateFolders(path);
    QStringList serials;
    m_folders.clear();
    for (const QString &folder : folders) {
        QFile file(dataFile(folder));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray head = file.read(kHeader);
        if (head.size() < kHeader)
            continue;
        QString serial = deviceText(head, kTextOffset);
        if (!isCurrent(serial)) {
            const QString name = QFileInfo(folder).fileName();
            if (!name.toUpper().startsWith(QLatin1String("YH")))
                continue;
            serial = name;
        }
        claim(folder);
        // A serial met again keeps its first folder; the folder is the one that named it.
        if (!serials.contains(serial)) {
            serials.append(serial);
            m_folders.insert(serial, QDir(folder).absolutePath());
        }
    }
    return serials;
}

bool YuwellFormatB::detect()
{
    const QStringList &serials = this->serials();
    if (serials.isEmpty())
        return false;
    const QString file = dataFile(m_folders.value(serials.first()));
    if (QFileInfo(file).size() != kFileSize) {
        qWarning().noquote() << "YuwellFormatB::detect:" << terminalSafe(file) << "holds" << QFileInfo(file).size()
                             << "bytes, not" << kFileSize;
        return false;
    }
    qDebug() << "Found Yuwell Format B serial: " << serials;
    return true;
}

int YuwellFormatB::importSerial(Machine *machine, const QString &serial)
{
    announce();
    // The folder as listed, never a path built from device text.
    const QString folder = m_folders.value(serial);
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir() || !info.isReadable())
        return 0;
    const QString name = dataFile(folder);
    QFile file(name);
    if (!file.exists()) {
        qWarning().noquote() << "YuwellFormatB::importSerial: Yuwell Session Cannot find " + name;
        return 0;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        damaged("YuwellFormatB::importSerial: Yuwell Session Couldn't open " + name, name,
                QStringLiteral("it cannot be opened"));
        return 0;
    }
    const QByteArray data = file.read(kFileSize);
    file.close();
    if (data.size() < kFileSize) {
        damaged("YuwellFormatB::importSerial: Yuwell Session Short file " + name, name,
                QStringLiteral("it is cut short"));
        return 0;
    }
    backup(folder);
    const QString text = deviceText(data, kTextOffset);
    const bool current = isCurrent(text);
    QStringList entries;
    if (current) {
        // The header counts the entries in use (big-endian); the index holds them in dated
        // places. Where the two disagree the dated entries are read.
        const int counted = qFromBigEndian<quint16>(data.constData() + 30);
        for (int i = 0; i < kIndexPlaces; ++i) {
            const int at = kIndexOffset + i * kEntrySize;
            if (deviceTime(data, at) >= 0)
                entries.append(QString::number(at));
        }
        if (entries.size() != counted)
            qWarning().noquote() << QStringLiteral("YuwellFormatB::importSerial: the header counts %1 sessions, the "
                                                   "index holds %2 dated entries; reading the %2 in")
                                        .arg(counted)
                                        .arg(entries.size())
                                 << name;
    } else {
        for (int i = 0; i < kIndexPlaces; ++i)
            entries.append(QString::number(kIndexOffset + i * kEntrySize));
    }
    m_noOximeter = 0;
    m_file = name;
    readFrom(folder);
    QList<QPair<QString, QByteArray>> parts;
    for (const QString &at : std::as_const(entries))
        parts.append(entryPart(data, at.toInt(), current));
    partsInFile(parts);
    const int stored = readAll(entries, QObject::tr("Reading data files..."), "B", [&](const QString &at) {
        readEntry(machine, data, at.toInt(), current);
    });
    warnNoOximetry("YuwellFormatB::importSerial", m_noOximeter, name);
    return stored;
}

void YuwellFormatB::readEntry(Machine *machine, const QByteArray &data, int at, bool current)
{
    const QByteArray e = data.mid(at, kEntrySize);
    auto byte = [&e](int i) { return int(quint8(e.at(i))); };
    const int place = (at - kIndexOffset) / kEntrySize;
    const qint64 deviceStart = deviceTime(e, 0);
    const int minutes = qFromBigEndian<quint16>(e.constData() + 28);
    // The older index keeps no end: the minutes are the session's length.
    const Span span =
        spanOf(deviceStart, current ? deviceTime(e, 6) : deviceStart + qint64(minutes) * 60000);
    const qint64 start = span.start;
    const qint64 end = span.end;
    if (!current) {
        const bool plausible = span.isValid() && start <= QDateTime::currentMSecsSinceEpoch() && byte(12) <= 1
                               && byte(13) <= 60 && byte(18) <= 8 && byte(19) <= 8 && byte(16) >= 20
                               && byte(16) <= 200 && byte(17) >= 20 && byte(17) <= 200 && byte(17) <= byte(16)
                               && minutes >= 1 && minutes <= 1440;
        if (!plausible)
            return;
    }
    if (!span.isValid()) {
        damaged(QStringLiteral("YuwellFormatB::readEntry: no valid start or end time in index entry %1 of %2")
                    .arg(place)
                    .arg(m_file),
                m_file, QStringLiteral("index entry %1 holds no valid start or end time").arg(place));
        return;
    }
    const int blockSize = minutes * kRecordSize + 2;
    Sources sources;
    sources.parts.append(entryPart(data, at, current));
    const QByteArray block = sources.parts.constFirst().second.mid(kEntrySize);
    if (held(machine, span, sources))
        return;
    auto *session = newSession(machine, span);
    auto &settings = session->settings();
    // Byte 13 the ramp's minutes, 14 its starting pressure, 15 the CPAP pressure, 16 and 17 the
    // APAP maximum and minimum.
    if (byte(12) != 0) {
        settings[ch::PAPMode] = 2;
        settings[ch::PressureMin] = byte(17) / 10.0;
        settings[ch::PressureMax] = byte(16) / 10.0;
    } else {
        settings[ch::PAPMode] = 1;
        if (byte(15) > 0) // 0 is no pressure
            settings[ch::Pressure] = byte(15) / 10.0;
    }
    setRamp(session, byte(13), byte(14));
    auto list = [session](ChannelID channel, float gain) {
        return session->AddEventList(channel, EventListType::Event, gain, 0.0F, 0.0F, 0.0F, 0.0F);
    };
    EventList *leak = list(ch::LeakTotal, 1.0F);
    EventList *pressure = list(ch::Pressure, 0.1F);
    EventList *obstructive = list(ch::Obstructive, 1.0F);
    EventList *clearAirway = list(ch::ClearAirway, 1.0F);
    EventList *hypopnea = list(ch::Hypopnea, 1.0F);
    EventList *pulse = list(ch::Pulse, 1.0F);
    EventList *spo2 = list(ch::SPO2, 1.0F);
    const qint64 first = session->first();
    QHash<ChannelID, int> counted;
    if (current && block.isEmpty()) {
        damaged(QStringLiteral("YuwellFormatB::readEntry: the %1 minutes of index entry %2 do not fit the record "
                               "area of %3")
                    .arg(minutes)
                    .arg(place)
                    .arg(m_file),
                m_file, QStringLiteral("index entry %1 names more minutes than the file holds").arg(place), true);
    } else if (current && block.at(0) == kBlockStart) {
        if (block.at(blockSize - 1) != kBlockEnd)
            damaged(QStringLiteral("YuwellFormatB::readEntry: the record block of index entry %1 (%2 minutes from "
                                   "%3) does not end in 0xFA: %4")
                        .arg(place)
                        .arg(minutes)
                        .arg(QDateTime::fromMSecsSinceEpoch(start).toString(Qt::ISODate))
                        .arg(m_file),
                    m_file, QStringLiteral("the record block of index entry %1 does not end where it says").arg(place),
                    true);
        for (int k = 0; k < minutes; ++k) {
            YuwellLoader::processPendingEvents();
            // pressure, SpO2, obstructive, hypopnea, pulse, clear airway, leak
            const char *r = block.constData() + 1 + k * kRecordSize;
            auto rb = [r](int i) { return int(quint8(r[i])); };
            const qint64 t = first + qint64(k) * 60000;
            pressure->AddEvent(t, qint16(rb(0)));
            // 0 means no reading, 127 no oximeter attached: gaps either way.
            if (isSpO2(rb(1)))
                spo2->AddEvent(t, qint16(rb(1)));
            else if (rb(1) > 100)
                ++m_noOximeter;
            addMinuteEvents(obstructive, t, rb(2));
            addMinuteEvents(hypopnea, t, rb(3));
            if (isPulse(rb(4)))
                pulse->AddEvent(t, qint16(rb(4)));
            addMinuteEvents(clearAirway, t, rb(5));
            if (rb(6) >= 1 && rb(6) <= 248)
                leak->AddEvent(t, qint16(rb(6)));
        }
    } else if (current) {
        // A block that no longer starts with its marker was overwritten since: the entry keeps
        // its settings only, and a session stored while its block was there keeps its records.
        qDebug().noquote() << "YuwellFormatB::readEntry: no record block for index entry" << place << "of"
                           << terminalSafe(m_file);
        incomplete();
        // The entry still holds the session's counts, which equal the sums of its minutes.
        counted = {{ch::Obstructive, byte(20)}, {ch::Hypopnea, byte(21)}};
    } else {
        if (byte(24) >= 20 && byte(24) <= 200) {
            pressure->AddEvent(first, qint16(byte(24)));
            pressure->AddEvent(end, qint16(byte(24)));
        }
        EventList *sessionLeak = list(ch::Leak, 1.0F);
        sessionLeak->AddEvent(first, qint16(byte(25) / 10));
        sessionLeak->AddEvent(end, qint16(byte(25) / 10));
        const int apneas = byte(20);
        const int hypopneas = byte(21);
        const qint64 n = apneas + hypopneas;
        const qint64 span = qint64(minutes) * 60000;
        for (int j = 0; j < apneas; ++j)
            obstructive->AddEvent(first + j * span / n, 0);
        for (int j = 0; j < hypopneas; ++j)
            hypopnea->AddEvent(first + (apneas + j) * span / n, 0);
    }
    finishSession(session, sources, counted);
}
