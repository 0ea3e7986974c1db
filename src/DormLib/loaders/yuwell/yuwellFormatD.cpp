#include "DormLib/loaders/yuwell/yuwellFormatD.h"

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

#include <memory>

namespace {

const int kSummarySize = 77;
const int kSerialHeader = 48;
const int kSerialOffset = 32;
const int kFileHeader = 8;
const int kMinuteSize = 18;
const int kFlowSize = 1200;
const int kFlowSamples = 600;
const char kRecordEnd = char(0xFE);

QString matching(const QString &folder, char kind)
{
    const QString lower = QStringLiteral("*%1.bys").arg(QLatin1Char(kind));
    return YuwellFormat::firstFile(folder, {lower, lower.toUpper()});
}

// A session folder's summary, minute and flow file: the first entry of each name pattern, of any
// kind, so that a folder or a link in a file's place is damage to be named, not a file that is
// missing. One listing of the folder.
struct SessionEntries
{
    QFileInfo summary;
    QFileInfo minutes;
    QFileInfo flow;
};

SessionEntries entriesOf(const QString &folder)
{
    SessionEntries found;
    const QFileInfoList entries = QDir(folder).entryInfoList(
        {QStringLiteral("*.bys"), QStringLiteral("*.BYS")}, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
        QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        const QChar kind = name.size() > 4 ? name.at(name.size() - 5).toLower() : QChar();
        QFileInfo *slot = kind == QLatin1Char('s') ? &found.summary
                        : kind == QLatin1Char('m') ? &found.minutes
                        : kind == QLatin1Char('d') ? &found.flow
                                                   : nullptr;
        if (slot && slot->fileName().isEmpty() && name.endsWith(QLatin1String(".bys"), Qt::CaseInsensitive))
            *slot = entry;
    }
    return found;
}

bool isPlainFile(const QFileInfo &entry)
{
    return entry.isFile() && !entry.isSymLink();
}

// The record count of a minute or flow file; -1 when the header is short or the count negative.
int recordCount(QFile &file)
{
    const QByteArray head = file.read(kFileHeader);
    return head.size() < kFileHeader ? -1 : int(qFromLittleEndian<qint16>(head.constData() + 6));
}

// Whether the flow record that starts at at is closed by 0xFE.
bool closedAt(QFile &file, qint64 at)
{
    return file.seek(at + kFlowSize) && file.read(1) == QByteArray(1, kRecordEnd);
}

// The flow file's record length: 1201 where each record is closed by 0xFE, else 1200. When the
// size fits neither, the first record's last byte decides (*fits false).
int flowRecordSize(QFile &file, bool *fits)
{
    *fits = true;
    const qint64 body = file.size() - kFileHeader;
    if (body <= 0)
        return kFlowSize; // no records: the header tells
    if (body % (kFlowSize + 1) == 0) {
        bool closed = true;
        for (qint64 at = kFileHeader; closed && at < file.size(); at += kFlowSize + 1)
            closed = closedAt(file, at);
        if (closed)
            return kFlowSize + 1;
    }
    if (body % kFlowSize == 0)
        return kFlowSize;
    *fits = false;
    return closedAt(file, kFileHeader) ? kFlowSize + 1 : kFlowSize;
}

} // namespace

QStringList YuwellFormatD::findSerials()
{
    QStringList serials;
    serialFolders.clear();
    QStringList candidates{QDir(path).absolutePath()};
    for (const QString &sub : subfolders(path)) {
        if (QFileInfo(sub).fileName().toUpper().startsWith(QLatin1String("YH")))
            candidates.append(sub);
    }
    for (const QString &candidate : candidates) {
        if (!QFileInfo::exists(QDir(candidate).filePath(QStringLiteral("RunLog.bys"))))
            continue;
        for (const QString &folder : subfolders(candidate)) {
            const QString summary = matching(folder, 's');
            if (summary.isEmpty())
                continue;
            const QByteArray head = readHead(summary, kSerialHeader);
            if (head.size() < kSerialHeader)
                continue;
            const QString serial = deviceText(head, kSerialOffset);
            if (!serial.startsWith(QLatin1String("YH")))
                continue;
            claim(candidate);
            if (!serials.contains(serial)) {
                serials.append(serial);
                serialFolders.insert(serial, candidate);
            }
        }
    }
    return serials;
}

bool YuwellFormatD::detect()
{
    const QStringList &serials = this->serials();
    if (serials.isEmpty())
        return false;
    qDebug() << "Found Yuwell format D serial number: " << serials;
    return true;
}

int YuwellFormatD::importSerial(Machine *machine, const QString &serial)
{
    announce();
    const QString folder = serialFolders.value(serial);
    if (folder.isEmpty() || !QDir(folder).exists() || !QFileInfo(folder).isReadable())
        return 0;
    backup(path);
    readFrom(folder);
    return readAll(subfolders(folder), QObject::tr("Reading session directories..."), "D",
                   [this, machine](const QString &sessionFolder) { readSessionDirectory(machine, sessionFolder); });
}

bool YuwellFormatD::readSessionDirectory(Machine *machine, const QString &folder)
{
    const QString where = QStringLiteral("YuwellFormatD::readSessionDirectory: ");
    const SessionEntries entries = entriesOf(folder);
    const QFileInfo &summaryEntry = entries.summary;
    const QFileInfo &minuteEntry = entries.minutes;
    const QFileInfo &flowEntry = entries.flow;
    if (summaryEntry.fileName().isEmpty()) {
        // A folder with none of the files is no session folder.
        if (!minuteEntry.fileName().isEmpty() || !flowEntry.fileName().isEmpty())
            damaged(where + QStringLiteral("no summary file (*s.bys) in ") + folder, folder,
                    QStringLiteral("its summary file is missing"));
        return false;
    }
    const QString summaryPath = summaryEntry.absoluteFilePath();
    if (!isPlainFile(summaryEntry)) {
        damaged(where + QStringLiteral("the summary is no plain file: ") + summaryPath, summaryPath,
                QStringLiteral("it is no plain file"));
        return false;
    }
    const QByteArray h = readHead(summaryPath, kSummarySize);
    if (h.size() < kSummarySize) {
        damaged(where + QStringLiteral("Yuwell Session Short file ") + summaryPath, summaryPath,
                QStringLiteral("it is cut short"));
        return false;
    }
    const Span span = spanOf(deviceTime(h, 2), deviceTime(h, 8));
    if (!span.isValid()) {
        damaged(where + QStringLiteral("no valid start or end time in ") + summaryPath, summaryPath,
                QStringLiteral("it holds no valid start or end time"));
        return false;
    }
    Sources sources;
    for (const QFileInfo &entry : {summaryEntry, minuteEntry, flowEntry}) {
        if (isPlainFile(entry))
            sources.files.append(entry.absoluteFilePath());
    }
    // A file that cannot be read whole is named: at once for a stored session, which keeps what
    // it has, else as the session is read.
    auto unreadable = [&](const QFileInfo &entry, const char *kind) {
        if (entry.fileName().isEmpty()) {
            damaged(where + QStringLiteral("no %1 file in ").arg(QLatin1String(kind)) + folder, folder,
                    QStringLiteral("its %1 file is missing").arg(QLatin1String(kind)), true);
            return true;
        }
        if (!isPlainFile(entry)) {
            damaged(where + QStringLiteral("the %1 file is no plain file: ").arg(QLatin1String(kind))
                        + entry.absoluteFilePath(),
                    entry.absoluteFilePath(), QStringLiteral("it is no plain file"), true);
            return true;
        }
        return false;
    };
    if (held(machine, span, sources)) {
        for (const auto &[entry, kind] : {std::pair<QFileInfo, const char *>{minuteEntry, "minute"}, {flowEntry, "flow"}}) {
            if (!entry.fileName().isEmpty())
                unreadable(entry, kind);
        }
        return false;
    }

    std::unique_ptr<Session> session(newSession(machine, span));
    auto summaryByte = [&h](int at) { return int(quint8(h.at(at))); };
    const int mode = summaryByte(56);
    const bool cpap = mode == 0;
    auto &settings = session->settings();
    settings[ch::PAPMode] = cpap ? 1 : 2;
    // Modes 0 (CPAP) and 1 (APAP) keep the pressures as set: byte 57 the ramp's start, 58 the
    // CPAP pressure, 59 and 60 the APAP maximum and minimum, 76 the ramp's minutes (165 in APAP
    // sessions: the automatic ramp), pressures in tenths. A YH690 writes mode 10, and in those
    // bytes values that look like halves of cmH2O: until that is confirmed its pressures come
    // from the minutes as before (the first and the highest), and it files no ramp.
    const bool summaryPressures = mode <= 1;
    if (summaryPressures) {
        if (cpap) {
            settings[ch::Pressure] = summaryByte(58) / 10.0;
        } else {
            settings[ch::PressureMin] = summaryByte(60) / 10.0;
            settings[ch::PressureMax] = summaryByte(59) / 10.0;
        }
        setRamp(session.get(), summaryByte(76), summaryByte(57));
    }

    auto list = [&session](ChannelID channel, float gain) {
        return session->AddEventList(channel, EventListType::Event, gain, 0.0F, 0.0F, 0.0F, 0.0F);
    };
    EventList *leak = list(ch::LeakTotal, 1.0F);
    EventList *pressure = list(ch::Pressure, 0.1F);
    EventList *obstructive = list(ch::Obstructive, 1.0F);
    EventList *clearAirway = list(ch::ClearAirway, 1.0F);
    EventList *hypopnea = list(ch::Hypopnea, 1.0F);
    EventList *flow = list(ch::FlowRate, 1.0F);
    EventList *pulse = list(ch::Pulse, 1.0F);
    EventList *spo2 = list(ch::SPO2, 1.0F);
    const qint64 first = session->first();

    // A file that cannot be read leaves the session what the others give.
    auto opened = [&](QFile &file) {
        if (file.open(QIODevice::ReadOnly))
            return true;
        damaged(where + QStringLiteral("Yuwell Session Couldn't open ") + file.fileName(), file.fileName(),
                QStringLiteral("it cannot be opened"), true);
        return false;
    };
    auto counted = [&](QFile &file) {
        const int count = recordCount(file);
        if (count < 0)
            damaged(where + QStringLiteral("no record count in ") + file.fileName(), file.fileName(),
                    QStringLiteral("its header is cut short or damaged"), true);
        return count;
    };
    auto cutShort = [&](QFile &file) {
        // The whole records read before stay in the session.
        damaged(where + QStringLiteral("Yuwell Session Record Short ") + file.fileName(), file.fileName(),
                QStringLiteral("its last record is cut short"), true);
    };

    QFile minutes(minuteEntry.absoluteFilePath());
    if (!unreadable(minuteEntry, "minute") && opened(minutes)) {
        const int count = counted(minutes);
        int max = 0;
        int noOximeter = 0;
        for (int k = 0; k < count; ++k) {
            YuwellLoader::processPendingEvents();
            const QByteArray r = minutes.read(kMinuteSize);
            if (r.size() < kMinuteSize) {
                cutShort(minutes);
                break;
            }
            auto byte = [&r](int at) { return int(quint8(r.at(at))); };
            const qint64 t = first + qint64(k) * 60000;
            if (k == 0 && !summaryPressures)
                settings[ch::PressureMin] = byte(0) / 10.0;
            max = qMax(max, byte(0));
            pressure->AddEvent(t, qint16(byte(0)));
            addMinuteEvents(obstructive, t, byte(2));
            addMinuteEvents(hypopnea, t, byte(4));
            addMinuteEvents(clearAirway, t, byte(3));
            if (byte(9) != 0)
                leak->AddEvent(t, qint16(byte(9)));
            if (isPulse(byte(16)))
                pulse->AddEvent(t, qint16(byte(16)));
            if (isSpO2(byte(15)))
                spo2->AddEvent(t, qint16(byte(15)));
            else if (byte(15) > 100)
                ++noOximeter;
        }
        warnNoOximetry("YuwellFormatD::readSessionDirectory", noOximeter, minutes.fileName());
        if (!summaryPressures && settings.contains(ch::PressureMin))
            settings[ch::PressureMax] = max / 10.0;
        minutes.close();
    }

    // Some sessions have no flow file; one that is there is read whole or named.
    QFile flows(flowEntry.absoluteFilePath());
    if (!flowEntry.fileName().isEmpty() && !unreadable(flowEntry, "flow") && opened(flows)) {
        bool fits = true;
        const int recordSize = flowRecordSize(flows, &fits);
        if (!fits)
            damaged(where + QStringLiteral("the flow file's %1 bytes are no whole records of 1200 or 1201 bytes: ")
                                .arg(flows.size() - kFileHeader)
                        + flows.fileName(),
                    flows.fileName(), QStringLiteral("it holds no whole records"), true);
        const int count = flows.seek(0) ? counted(flows) : -1;
        for (int k = 0; k < count; ++k) {
            YuwellLoader::processPendingEvents();
            const QByteArray r = flows.read(recordSize);
            if (r.size() < recordSize) {
                cutShort(flows);
                break;
            }
            const qint64 t = first + qint64(k) * 60000;
            for (int j = 0; j < kFlowSamples; ++j)
                flow->AddEvent(t + j * 100, qint16(int(quint8(r.at(kFlowSamples + j))) - 70));
        }
    }
    finishSession(session.release(), sources);
    return true;
}
