#include "DormLib/loaders/yuwell/yuwellFormatA.h"

#include "DormLib/common/logger.h"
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

const int kHeader = 51;
const int kSerialBytes = 160;
const int kRecordSize = 10;

} // namespace

bool YuwellFormatA::fitsRecords(qint64 size, const QString &file) const
{
    const qint64 body = size - headerSize();
    if (body < 0)
        return false;
    if (body % recordSize() == 0)
        return true;
    // Some devices close the file with one 0xFA after the last record.
    if (body % recordSize() != 1 || closingByte() < 0)
        return false;
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.seek(size - 1) && f.read(1) == QByteArray(1, char(closingByte()));
}

QString YuwellFormatA::directSerial() const
{
    const QDir dir(path);
    // Folders with a run log or a summary are the machine folders of layouts D to F.
    for (const char *marker : {"RunLog.bys", "summer.bys"}) {
        if (!dir.entryList({QLatin1String(marker)}, QDir::Files).isEmpty())
            return QString();
    }
    const QStringList files = dir.entryList({QStringLiteral("*.BYS")}, QDir::Files | QDir::NoSymLinks, QDir::Name);
    if (files.isEmpty())
        return QString();
    const QString file = dir.absoluteFilePath(files.first());
    const QByteArray head = readHead(file, headerSize());
    if (head.size() < headerSize() || !isHeader(head) || !fitsRecords(QFileInfo(file).size(), file))
        return QString();
    const QString text = deviceText(head, serialOffset());
    return text.startsWith(QLatin1String("YH")) ? text : QString();
}

QStringList YuwellFormatA::findSerials()
{
    QStringList serials;
    m_folders.clear();
    m_direct = false;
    const QString direct = directSerial();
    if (!direct.isEmpty()) {
        m_direct = true;
        m_folders.insert(direct, QDir(path).absolutePath());
        claim(path);
        return {direct};
    }
    const QDir dir(path);
    const QStringList subs = dir.entryList(QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &sub : subs) {
        if (!sub.toUpper().startsWith(QLatin1String("YH")))
            continue;
        const QDir device(dir.absoluteFilePath(sub));
        const QStringList files = device.entryList({QStringLiteral("*.BYS")}, QDir::Files | QDir::NoSymLinks, QDir::Name);
        if (files.isEmpty())
            continue;
        QFile file(device.absoluteFilePath(files.first()));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray head = file.read(kSerialBytes);
        if (head.size() < kSerialBytes)
            continue;
        const QString text = deviceText(head, serialOffset());
        if (!text.startsWith(QLatin1String("YH")))
            continue;
        claim(device.absolutePath());
        // A serial met again keeps its first folder. The folder is the one whose files name the
        // serial: no path is ever built from device text.
        if (serials.contains(text))
            continue;
        serials.append(text);
        m_folders.insert(text, device.absolutePath());
    }
    return serials;
}

bool YuwellFormatA::detect()
{
    const QStringList &serials = this->serials();
    if (serials.isEmpty())
        return false;
    if (!m_direct && !QFileInfo::exists(QDir(path).filePath(QStringLiteral("RunLog.bys"))))
        return false;
    qDebug() << "Found Yuwell format A serial number: " << serials;
    return true;
}

int YuwellFormatA::importSerial(Machine *machine, const QString &serial)
{
    announce();
    const QString folder = m_folders.value(serial);
    if (folder.isEmpty() || !QDir(folder).exists() || !QDir(folder).isReadable()) {
        qWarning().noquote() << QStringLiteral("YuwellFormat%1::importSerial: no readable folder for serial")
                                    .arg(QLatin1String(layout()))
                             << serial << "in" << terminalSafe(path);
        return 0;
    }
    backup(path);
    readFrom(folder);
    QStringList files;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.isFile() && !entry.isSymLink())
            files.append(entry.absoluteFilePath());
        else if (entry.fileName().endsWith(QLatin1String(".bys"), Qt::CaseInsensitive))
            damaged(QStringLiteral("YuwellFormat%1::importSerial: a session file is no plain file: ").arg(QLatin1String(layout()))
                        + entry.absoluteFilePath(),
                    entry.absoluteFilePath(), QStringLiteral("it is no plain file"));
    }
    return readAll(files, QObject::tr("Reading data files..."), layout(),
                   [this, machine](const QString &file) { readSessionFile(machine, file); });
}

bool YuwellFormatA::readSessionFile(Machine *machine, const QString &path)
{
    QFile file(path);
    QByteArray h;
    if (!openSessionFile(file, kHeader, &h))
        return false;
    const int count = qFromLittleEndian<qint16>(h.constData() + 46);
    // Whole records, then at most the closing byte; a cut last record is read up to the cut below.
    if (!fitsRecords(file.size(), path) && file.size() - kHeader >= qint64(qMax(count, 0)) * kRecordSize) {
        damaged(QStringLiteral("YuwellFormatA::readSessionFile: Yuwell Session size %1 is no header with whole minute "
                               "records: ")
                        .arg(file.size())
                    + path,
                path, QStringLiteral("it holds no whole minute records"));
        return false;
    }
    bool exists = false;
    Session *session =
        sessionFromHeader(machine, h, path, "YuwellFormatA::readSessionFile", &exists, {{path}, {}}, true);
    if (!session)
        return exists;
    auto list = [session](ChannelID channel, float gain) {
        return session->AddEventList(channel, EventListType::Event, gain, 0.0F, 0.0F, 0.0F, 0.0F);
    };
    EventList *leak = list(ch::LeakTotal, 1.0F);
    EventList *pressure = list(ch::Pressure, 0.1F);
    EventList *obstructive = list(ch::Obstructive, 1.0F);
    EventList *clearAirway = list(ch::ClearAirway, 1.0F);
    EventList *hypopnea = list(ch::Hypopnea, 1.0F);
    QList<int> pressures;
    qint64 time = session->first();
    for (int k = 0; k < count; ++k, time += 60000) {
        YuwellLoader::processPendingEvents();
        const QByteArray r = file.read(kRecordSize);
        if (r.size() < kRecordSize) {
            // The whole records read before stay in the session.
            damaged("YuwellFormatA::readSessionFile: Yuwell Session Record Short " + path, path,
                    QStringLiteral("its last record is cut short"), true);
            break;
        }
        auto byte = [&r](int at) { return int(quint8(r.at(at))); };
        pressure->AddEvent(time, qint16(byte(0)));
        pressures.append(byte(0));
        addMinuteEvents(obstructive, time, byte(3));
        addMinuteEvents(hypopnea, time, byte(4));
        addMinuteEvents(clearAirway, time, byte(5));
        if (byte(9) != 0)
            leak->AddEvent(time, qint16(byte(9)));
    }
    // The header holds the ramp's start, not the CPAP pressure: that is where the minutes settle.
    if (quint8(h.at(12)) == 0)
        setSettledPressure(session, pressures, quint8(h.at(13)));
    finishSession(session, {{path}, {}});
    return true;
}

bool YuwellFormatA::openSessionFile(QFile &file, int size, QByteArray *header)
{
    const QString where = QStringLiteral("YuwellFormat%1::readSessionFile: ").arg(QLatin1String(layout()));
    if (!file.open(QIODevice::ReadOnly)) {
        damaged(where + QStringLiteral("Yuwell Session Couldn't open ") + file.fileName(), file.fileName(),
                QStringLiteral("it cannot be opened"));
        return false;
    }
    *header = file.read(size);
    if (header->size() < size) {
        damaged(where + QStringLiteral("Yuwell Session Short file ") + file.fileName(), file.fileName(),
                QStringLiteral("it is cut short"));
        return false;
    }
    return true;
}
