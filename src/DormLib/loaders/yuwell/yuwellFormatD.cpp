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

// The record count of a minute or flow file; -1 when the header is short.
int recordCount(QFile &file)
{
    const QByteArray head = file.read(kFileHeader);
    return head.size() < kFileHeader ? -1 : qMax(0, int(qFromLittleEndian<qint16>(head.constData() + 6)));
}

// Whether the flow record that starts at at is closed by 0xFE.
bool closedAt(QFile &file, qint64 at)
{
    return file.seek(at + kFlowSize) && file.read(1) == QByteArray(1, kRecordEnd);
}

// The flow file's record length: 1201 where each record is closed by 0xFE, else 1200. When the
// size fits neither, a warning, and the first record's last byte decides.
int flowRecordSize(QFile &file)
{
    const qint64 body = file.size() - kFileHeader;
    if (body > 0 && body % (kFlowSize + 1) == 0) {
        bool closed = true;
        for (qint64 at = kFileHeader; closed && at < file.size(); at += kFlowSize + 1)
            closed = closedAt(file, at);
        if (closed)
            return kFlowSize + 1;
    }
    if (body % kFlowSize == 0)
        return kFlowSize;
    qWarning().noquote() << "YuwellFormatD::readSessionDirectory: the flow file's" << body
                         << "bytes are no whole records of 1200 or 1201 bytes:" << file.fileName();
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
    const QStringList serials = findSerials();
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
    return readAll(subfolders(folder), QObject::tr("Reading session directories..."), "D",
                   [this, machine](const QString &sessionFolder) { readSessionDirectory(machine, sessionFolder); });
}

bool YuwellFormatD::readSessionDirectory(Machine *machine, const QString &folder)
{
    const QString summaryPath = matching(folder, 's');
    if (summaryPath.isEmpty())
        return false;
    const QByteArray h = readHead(summaryPath, kSummarySize);
    if (h.size() < kSummarySize)
        return false;
    const qint64 start = fieldTime(h, 2);
    const qint64 end = fieldTime(h, 8);
    if (start < 0 || end < 0) {
        qWarning().noquote() << "YuwellFormatD::readSessionDirectory: no valid start or end time in" << summaryPath;
        return false;
    }
    const SessionID id = SessionID(quint32(start / 1000));
    if (held(machine, id))
        return false;
    const QString minutePath = matching(folder, 'm');
    if (minutePath.isEmpty())
        return false;

    auto session = std::make_unique<Session>(machine, id);
    session->set_first(qint64(id) * 1000);
    session->set_last(end);
    const bool cpap = quint8(h.at(56)) == 0;
    // Pressures are stored only as read from the minutes: none without minute records.
    auto &settings = session->settings();
    settings[ch::PAPMode] = cpap ? 1 : 2;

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

    QFile minutes(minutePath);
    if (minutes.open(QIODevice::ReadOnly)) {
        const int count = recordCount(minutes);
        if (count < 0)
            return false;
        int max = 0;
        int noOximeter = 0;
        for (int k = 0; k < count; ++k) {
            YuwellLoader::processPendingEvents();
            const QByteArray r = minutes.read(kMinuteSize);
            if (r.size() < kMinuteSize) {
                // The whole minutes read before stay in the session.
                qWarning().noquote() << "YuwellFormatD::readSessionDirectory: Yuwell Session Record Short " + minutePath;
                break;
            }
            auto byte = [&r](int at) { return int(quint8(r.at(at))); };
            const qint64 t = first + qint64(k) * 60000;
            if (k == 0)
                settings[cpap ? ch::Pressure : ch::PressureMin] = byte(0) / 10.0;
            max = qMax(max, byte(0));
            pressure->AddEvent(t, qint16(byte(0)));
            if (byte(2) != 0)
                obstructive->AddEvent(t, 0);
            if (byte(4) != 0)
                hypopnea->AddEvent(t, 0);
            if (byte(3) != 0)
                clearAirway->AddEvent(t, 0);
            if (byte(9) != 0)
                leak->AddEvent(t, qint16(byte(9)));
            if (byte(16) >= 1 && byte(16) <= 248)
                pulse->AddEvent(t, qint16(byte(16)));
            if (isSpO2(byte(15)))
                spo2->AddEvent(t, qint16(byte(15)));
            else if (byte(15) > 100)
                ++noOximeter;
        }
        warnNoOximetry("YuwellFormatD::readSessionDirectory", noOximeter, minutePath);
        if (!cpap && settings.contains(ch::PressureMin))
            settings[ch::PressureMax] = max / 10.0;
        minutes.close();
    }

    const QString flowPath = matching(folder, 'd');
    QFile flows(flowPath);
    if (!flowPath.isEmpty() && flows.open(QIODevice::ReadOnly)) {
        const int recordSize = flowRecordSize(flows);
        if (!flows.seek(0))
            return false;
        const int count = recordCount(flows);
        if (count < 0)
            return false;
        for (int k = 0; k < count; ++k) {
            YuwellLoader::processPendingEvents();
            const QByteArray r = flows.read(recordSize);
            if (r.size() < recordSize) {
                qWarning().noquote() << "YuwellFormatD::readSessionDirectory: Yuwell Session Record Short " + flowPath;
                break;
            }
            const qint64 t = first + qint64(k) * 60000;
            for (int j = 0; j < kFlowSamples; ++j)
                flow->AddEvent(t + j * 100, qint16(int(quint8(r.at(kFlowSamples + j))) - 70));
        }
    }
    finishSession(session.release());
    return true;
}
