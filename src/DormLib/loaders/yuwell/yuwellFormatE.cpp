#include "DormLib/loaders/yuwell/yuwellFormatE.h"

#include "DormLib/loaders/yuwell/yuwellLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QtEndian>

namespace {

const int kImportHeader = 84;
const int kSerialHeader = 98;
const int kSerialOffset = 44;
const int kRecordSize = 22;

QString sessionFile(const QString &folder)
{
    return YuwellFormat::firstFile(folder, {QStringLiteral("*s.bys"), QStringLiteral("*S.BYS")});
}

QString minuteFile(const QString &folder)
{
    return YuwellFormat::firstFile(folder, {QStringLiteral("*m.bys"), QStringLiteral("*M.BYS")});
}

bool isMachineFolder(const QString &folder)
{
    return QFileInfo::exists(QDir(folder).filePath(QStringLiteral("RunLog.bys")));
}

} // namespace

QList<QPair<QString, QString>> YuwellFormatE::deviceTexts() const
{
    QList<QPair<QString, QString>> out;
    for (const QString &candidate : candidateFolders(path)) {
        if (!isMachineFolder(candidate))
            continue;
        for (const QString &folder : subfolders(candidate)) {
            const QString file = sessionFile(folder);
            if (file.isEmpty())
                continue;
            const QByteArray head = readHead(file, kSerialHeader);
            if (head.size() < kSerialHeader)
                continue;
            out.append({candidate, deviceText(head, kSerialOffset)});
        }
    }
    return out;
}

QStringList YuwellFormatE::findSerials()
{
    QStringList serials;
    m_texts = deviceTexts();
    for (const auto &entry : std::as_const(m_texts)) {
        if (!entry.second.startsWith(QLatin1String("YH")))
            continue;
        claim(entry.first);
        if (!serials.contains(entry.second))
            serials.append(entry.second);
    }
    return serials;
}

bool YuwellFormatE::detect()
{
    const QStringList &serials = this->serials();
    if (serials.isEmpty())
        return false;
    qDebug() << "Found Yuwell format E serial number: " << serials;
    return true;
}

QString YuwellFormatE::findMachineFolder(const QString &serial) const
{
    // The texts findSerials read, unless it has not run.
    for (const auto &entry : m_texts.isEmpty() ? deviceTexts() : m_texts) {
        if (entry.second == serial)
            return entry.first;
    }
    return QString();
}

int YuwellFormatE::importSerial(Machine *machine, const QString &serial)
{
    announce();
    const QString folder = findMachineFolder(serial);
    if (folder.isEmpty() || !QDir(folder).exists() || !QDir(folder).isReadable())
        return 0;
    backup(folder);
    readFrom(folder);
    return readAll(subfolders(folder), QObject::tr("Reading session directories..."), "E",
                   [this, machine](const QString &sessionFolder) { parseSessionFolder(machine, sessionFolder); });
}

bool YuwellFormatE::parseSessionFolder(Machine *machine, const QString &folder)
{
    const QString path = sessionFile(folder);
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        damaged("YuwellFormatE::parseSessionFolder: Yuwell Session Couldn't open " + path, path,
                QStringLiteral("it cannot be opened"));
        return false;
    }
    const QByteArray h = file.read(kImportHeader);
    file.close();
    if (h.size() < kImportHeader) {
        damaged("YuwellFormatE::parseSessionFolder: Yuwell Session Short file " + path, path,
                QStringLiteral("it is cut short"));
        return false;
    }
    const Span span = spanOf(deviceTime(h, 2), deviceTime(h, 8));
    if (!span.isValid()) {
        damaged("YuwellFormatE::parseSessionFolder: no valid start or end time in " + path, path,
                QStringLiteral("it holds no valid start or end time"));
        return false;
    }
    const QString minutes = minuteFile(folder);
    Sources sources{{path}, {}};
    if (!minutes.isEmpty())
        sources.files.append(minutes);
    if (held(machine, span, sources))
        return true;

    auto *session = newSession(machine, span);
    auto u16be = [&h](int at) { return qFromBigEndian<quint16>(h.constData() + at); };
    session->settings()[ch::PAPMode] = 4; // Auto Bi-Level (Fixed PS)
    session->settings()[ch::IPAPHi] = u16be(72) / 10.0;
    session->settings()[ch::EPAPLo] = u16be(74) / 10.0;
    session->settings()[ch::PS] = quint8(h.at(83)) / 10.0;

    auto list = [session](ChannelID channel, float gain) {
        return session->AddEventList(channel, EventListType::Event, gain, 0.0F, 0.0F, 0.0F, 0.0F);
    };
    EventList *leak = list(ch::LeakTotal, 0.1F);
    EventList *ipap = list(ch::IPAP, 0.1F);
    EventList *epap = list(ch::EPAP, 0.1F);
    EventList *minuteVent = list(ch::MinuteVent, 1.0F);
    EventList *ie = list(ch::IE, 1.0F);
    EventList *obstructive = list(ch::Obstructive, 1.0F);
    EventList *clearAirway = list(ch::ClearAirway, 1.0F);
    EventList *hypopnea = list(ch::Hypopnea, 1.0F);
    EventList *tidal = list(ch::TidalVolume, 1.0F);
    EventList *respRate = list(ch::RespRate, 1.0F);
    EventList *pulse = list(ch::Pulse, 1.0F);
    EventList *spo2 = list(ch::SPO2, 1.0F);

    QFile records(minutes);
    if (!minutes.isEmpty() && records.open(QIODevice::ReadOnly)) {
        const QByteArray head = records.read(8);
        const int count = head.size() == 8 ? qFromLittleEndian<qint16>(head.constData() + 6) : 0;
        qint64 time = session->first();
        bool previous[3] = {false, false, false};
        int noOximeter = 0;
        for (int i = 0; i < count; ++i, time += 60000) {
            YuwellLoader::processPendingEvents();
            const QByteArray r = records.read(kRecordSize);
            if (r.size() < kRecordSize) {
                damaged("YuwellFormatE::parseSessionFolder: Yuwell Session Record Short "
                            + QFileInfo(minutes).absoluteFilePath(),
                        minutes, QStringLiteral("its last record is cut short"), true);
                break;
            }
            auto s16 = [&r](int at) { return qFromLittleEndian<qint16>(r.constData() + at); };
            auto byte = [&r](int at) { return int(quint8(r.at(at))); };
            ipap->AddEvent(time, s16(0));
            epap->AddEvent(time, s16(2));
            tidal->AddEvent(time, s16(14));
            respRate->AddEvent(time, byte(18));
            minuteVent->AddEvent(time, byte(16));
            ie->AddEvent(time, byte(17));
            if (isPulse(byte(20)))
                pulse->AddEvent(time, byte(20));
            if (isSpO2(byte(19)))
                spo2->AddEvent(time, byte(19));
            else if (byte(19) > 100)
                ++noOximeter;
            const std::pair<int, EventList *> flags[3] = {{5, obstructive}, {7, hypopnea}, {6, clearAirway}};
            for (int f = 0; f < 3; ++f) {
                const bool set = byte(flags[f].first) != 0;
                if (set && !previous[f])
                    flags[f].second->AddEvent(time, 0);
                previous[f] = set;
            }
            leak->AddEvent(time, s16(12));
        }
        warnNoOximetry("YuwellFormatE::parseSessionFolder", noOximeter, minutes);
    }
    finishSession(session, sources);
    return true;
}
