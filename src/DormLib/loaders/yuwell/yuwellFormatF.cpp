#include "DormLib/loaders/yuwell/yuwellFormatF.h"

#include "DormLib/loaders/yuwell/yuwellLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <algorithm>

namespace {

const int kHeader = 51;
const int kSerialOffset = 30;
const int kRecordSize = 10;

bool isMarkerName(const QString &name)
{
    return name.compare(QLatin1String("RunLog.bys"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("summer.bys"), Qt::CaseInsensitive) == 0;
}

// Every "*.bys" file of the folder in name order.
QFileInfoList bysFiles(const QString &folder)
{
    return QDir(folder).entryInfoList({QStringLiteral("*.bys"), QStringLiteral("*.BYS")},
                                      QDir::Files | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
}

// The data files: no marker files, no empty files.
QStringList dataFiles(const QString &folder)
{
    QStringList out;
    for (const QFileInfo &file : bysFiles(folder)) {
        if (!isMarkerName(file.fileName()) && file.size() > 0)
            out.append(file.absoluteFilePath());
    }
    return out;
}

QString headerText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray head = file.read(kHeader);
    return head.size() < kHeader ? QString() : YuwellFormat::deviceText(head, kSerialOffset);
}

} // namespace

bool YuwellFormatF::isDataFolder(const QString &folder)
{
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::NoSymLinks);
    return std::any_of(files.begin(), files.end(), isMarkerName);
}

QStringList YuwellFormatF::findSerials()
{
    QStringList serials;
    for (const QString &candidate : candidateFolders(path)) {
        if (!isDataFolder(candidate))
            continue;
        for (const QString &file : dataFiles(candidate)) {
            const QString text = headerText(file);
            if (!text.startsWith(QLatin1String("YH")))
                continue;
            claim(candidate);
            if (!serials.contains(text))
                serials.append(text);
            break;
        }
    }
    return serials;
}

bool YuwellFormatF::detect()
{
    const QStringList &serials = this->serials();
    if (serials.isEmpty())
        return false;
    qDebug() << "Found Yuwell format F serial number: " << serials;
    return true;
}

QString YuwellFormatF::findMachineFolder(const QString &serial) const
{
    for (const QString &candidate : candidateFolders(path)) {
        if (!isDataFolder(candidate))
            continue;
        for (const QString &file : dataFiles(candidate)) {
            if (headerText(file) == serial)
                return candidate;
        }
    }
    return QString();
}

int YuwellFormatF::importSerial(Machine *machine, const QString &serial)
{
    announce();
    const QString folder = findMachineFolder(serial);
    if (folder.isEmpty() || !QDir(folder).exists() || !QDir(folder).isReadable())
        return 0;
    backup(folder);
    readFrom(folder);
    QStringList files;
    for (const QFileInfo &file : bysFiles(folder))
        files.append(file.absoluteFilePath());
    return readAll(files, QObject::tr("Reading data files..."), "F", [this, machine](const QString &file) {
        const QFileInfo info(file);
        if (!isMarkerName(info.fileName()) && info.size() > 0)
            parseSessionFile(machine, file);
    });
}

bool YuwellFormatF::parseSessionFile(Machine *machine, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        damaged("YuwellFormatF::parseSessionFile: Yuwell Session Couldn't open " + path, path,
                QStringLiteral("it cannot be opened"));
        return false;
    }
    const QByteArray h = file.read(kHeader);
    if (h.size() < kHeader) {
        damaged("YuwellFormatF::parseSessionFile: Yuwell Session Short file " + path, path,
                QStringLiteral("it is cut short"));
        return false;
    }
    const int count = qFromLittleEndian<qint16>(h.constData() + 46);
    bool exists = false;
    const Sources sources{{path}, {}};
    // Byte 14 stays this layout's CPAP pressure: no file of it has shown a ramp in bytes 13 and 14.
    Session *session = sessionFromHeader(machine, h, path, "YuwellFormatF::parseSessionFile", &exists, sources, false);
    if (!session)
        return exists;
    const QByteArray records = count > 0 ? file.read(qint64(count) * kRecordSize) : QByteArray();
    if (count < 0 || records.size() < count * kRecordSize) {
        damaged("YuwellFormatF::parseSessionFile: Yuwell Session Record Short " + path, path,
                QStringLiteral("its records are cut short"), true);
        delete session;
        return false;
    }
    const qint64 end = session->last();
    auto byte = [](const QByteArray &data, int at) { return int(quint8(data.at(at))); };

    bool recordedLeak = false;
    for (int i = 0; i < count && !recordedLeak; ++i)
        recordedLeak = byte(records, i * kRecordSize + 9) != 0;
    auto list = [session](ChannelID channel, float gain) {
        return session->AddEventList(channel, EventListType::Event, gain, 0.0F, 0.0F, 0.0F, 0.0F);
    };
    EventList *leak = list(ch::Leak, recordedLeak ? 1.0F : 0.1F);
    if (!recordedLeak) {
        // Without per-minute leak the session's one value stands for the whole night.
        leak->AddEvent(session->first(), qint16(byte(h, 26)));
        leak->AddEvent(end, qint16(byte(h, 26)));
    }
    EventList *pressure = list(ch::Pressure, 0.1F);
    EventList *obstructive = list(ch::Obstructive, 1.0F);
    EventList *clearAirway = list(ch::ClearAirway, 1.0F);
    EventList *hypopnea = list(ch::Hypopnea, 1.0F);
    const std::pair<int, EventList *> flags[3] = {{3, obstructive}, {4, hypopnea}, {5, clearAirway}};
    bool previous[3] = {false, false, false};
    qint64 time = session->first();
    for (int i = 0; i < count; ++i, time += 60000) {
        YuwellLoader::processPendingEvents();
        const int at = i * kRecordSize;
        pressure->AddEvent(time, qint16(byte(records, at)));
        if (recordedLeak)
            leak->AddEvent(time, qint16(byte(records, at + 9)));
        for (int f = 0; f < 3; ++f) {
            const bool set = byte(records, at + flags[f].first) != 0;
            if (set && !previous[f])
                flags[f].second->AddEvent(time, 0);
            previous[f] = set;
        }
    }
    finishSession(session, sources);
    return true;
}
