#include "support/prisma/prismaCard.h"

#include "DormLib/common/zipFile.h"
#include "DormLib/import/edfInfo.h"
#include "support/edfWriter.h"
#include "support/testFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>

namespace prismacard {

QByteArray wmedf(const QDateTime &start, const QList<WmSignal> &signalList, int recordSeconds,
                 const QByteArray &headerRecords)
{
    edfwriter::File file;
    const QDateTime local = start.toTimeZone(EDFInfo::timeZone);
    file.startDate = local.toString(QStringLiteral("dd.MM.yy")).toLatin1();
    file.startTime = local.toString(QStringLiteral("HH.mm.ss")).toLatin1();
    file.recordCount = headerRecords;
    file.recordDuration = QByteArray::number(recordSeconds);
    int records = 0;
    for (const WmSignal &s : signalList) {
        edfwriter::Signal sig;
        sig.label = s.label;
        sig.dimension = s.dimension;
        sig.physicalMinimum = s.physicalMinimum;
        sig.physicalMaximum = s.physicalMaximum;
        sig.digitalMinimum = s.digitalMinimum;
        sig.digitalMaximum = s.digitalMaximum;
        sig.sampleCount = QByteArray::number(s.samplesPerRecord);
        file.signalList.append(sig);
        if (s.width > 0 && s.samplesPerRecord > 0)
            records = qMax(records, int(s.samples.size()) / s.samplesPerRecord);
    }
    QByteArray out = edfwriter::build(file);
    const int ns = int(signalList.size());
    for (int i = 0; i < ns; ++i) {
        const int width = signalList.at(i).width;
        edfwriter::patch(out, edfwriter::signalFieldOffset(ns, 9, i), 32,
                         width > 0 ? "#" + QByteArray::number(width) : QByteArray());
    }
    for (int r = 0; r < records; ++r) {
        for (const WmSignal &s : signalList) {
            for (int k = 0; k < s.samplesPerRecord && s.width > 0; ++k) {
                const qint16 v = s.samples.value(r * s.samplesPerRecord + k);
                if (s.width == 1) {
                    out.append(char(v & 0xFF));
                } else {
                    char le[2];
                    qToLittleEndian<qint16>(v, le);
                    out.append(le, 2);
                }
            }
        }
    }
    return out;
}

QByteArray eventFile(const QList<DeviceEvent> &deviceEvents, const QList<RespEvent> &respEvents)
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n<EventLog>\n <DeviceEvents>\n";
    for (const DeviceEvent &e : deviceEvents) {
        xml += QStringLiteral("  <DeviceEvent DeviceEventID=\"%1\" ParameterID=\"%2\" NewValue=\"%3\" Time=\"%4\"/>\n")
                   .arg(e.kind).arg(e.parameter).arg(e.value).arg(e.time).toLatin1();
    }
    xml += " </DeviceEvents>\n <RespEvents>\n";
    for (const RespEvent &e : respEvents) {
        xml += QStringLiteral("  <RespEvent RespEventID=\"%1\" EndTime=\"%2\" Duration=\"%3\" Pressure=\"0\" "
                              "Strength=\"%4\"/>\n")
                   .arg(e.id).arg(e.endTime).arg(e.duration).arg(e.strength).toLatin1();
    }
    xml += " </RespEvents>\n</EventLog>\n";
    return xml;
}

QByteArray nightSignal(const QDateTime &start, int minutes, int pressureRaisedFrom)
{
    const int seconds = minutes * 60;
    WmSignal pressure{"Pressure", 1, 1, {}, "0", "255", "0", "25.5", "cmH2O"};
    WmSignal flow{"RespFlow", 2, 5, {}, "-32768", "32767", "-327.68", "327.67", "L/min"};
    pressure.samples.reserve(seconds);
    flow.samples.reserve(seconds * 5);
    for (int i = 0; i < seconds; ++i) {
        const bool raised = pressureRaisedFrom >= 0 && i >= pressureRaisedFrom * 60;
        pressure.samples.append(qint16(80 + (i / 60) % 40 + (raised ? 20 : 0)));
        for (int k = 0; k < 5; ++k)
            flow.samples.append(qint16(((i * 5 + k) % 20 - 10) * 100));
    }
    return wmedf(start, {pressure, flow});
}

bool writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &entries)
{
    QTemporaryDir staging;
    if (!staging.isValid())
        return false;
    ZipFile zip;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !zip.Open(path))
        return false;
    int n = 0;
    for (const auto &entry : entries) {
        const QString file = staging.filePath(QString::number(n++));
        if (!testfiles::writeFile(file, entry.second))
            return false;
        // The entries' times are fixed: the same entries make the same archive whenever written.
        QFile staged(file);
        if (!staged.open(QIODevice::ReadWrite)
            || !staged.setFileTime(QDateTime(QDate(2024, 1, 1), QTime(12, 0)), QFileDevice::FileModificationTime))
            return false;
        staged.close();
        if (!zip.AddFile(file, entry.first))
            return false;
    }
    return zip.Close();
}

bool writeSmartCard(const QString &root, const QString &serialHex, const QList<Session> &sessions,
                    const QString &devid)
{
    QJsonObject dev{{QStringLiteral("sn"), serialHex}, {QStringLiteral("hwversion"), QStringLiteral("3")}};
    QJsonObject top{{QStringLiteral("devid"), devid}, {QStringLiteral("dev"), dev}};
    if (!testfiles::writeFile(root + QStringLiteral("/config.pscfg"), QJsonDocument(top).toJson()))
        return false;
    bool ok = false;
    const quint32 serial = serialHex.toUInt(&ok, 16);
    const QString serialFolder = root + QLatin1Char('/') + QString::asprintf("%010d", qint32(serial));
    for (const Session &s : sessions) {
        const QString folder = serialFolder + QStringLiteral("/%1").arg(s.number / 100, 4, 10, QLatin1Char('0'));
        if (!s.events.isNull()
            && !testfiles::writeFile(folder + QStringLiteral("/event_%1.xml").arg(s.number), s.events))
            return false;
        if (!s.signalData.isNull()
            && !testfiles::writeFile(folder + QStringLiteral("/signal_%1.wmedf").arg(s.number), s.signalData))
            return false;
    }
    return true;
}

bool writeLineCard(const QString &root, const QString &serial, const QList<Session> &sessions,
                   const QString &deviceType)
{
    const QByteArray device = QStringLiteral("<?xml version=\"1.0\"?>\n<Device>\n <DeviceType value=\"%1\"/>\n"
                                             " <Identity><DeviceSerialNumber value=\"%2\"/></Identity>\n"
                                             " <FWVersion value=\"1\"/>\n <FWRevision value=\"4\"/>\n</Device>\n")
                                  .arg(deviceType, serial)
                                  .toUtf8();
    if (!writeZip(root + QStringLiteral("/config.pcfg"), {{QStringLiteral("mnt/flash/conf/device.xml"), device}}))
        return false;
    QList<QPair<QString, QByteArray>> entries;
    for (const Session &s : sessions) {
        const QString number = QStringLiteral("%1").arg(s.number, 6, 10, QLatin1Char('0'));
        if (!s.events.isNull())
            entries.append({QStringLiteral("therapy/event_%1.xml").arg(number), s.events});
        if (!s.signalData.isNull())
            entries.append({QStringLiteral("therapy/signal_%1.wmedf").arg(number), s.signalData});
    }
    return writeZip(root + QStringLiteral("/therapy.pdat"), entries);
}

QList<Session> nights(const QDate &first, int count, int minutes)
{
    QList<Session> list;
    for (int i = 0; i < count; ++i) {
        const QDateTime start(first.addDays(i), QTime(22, 30), EDFInfo::timeZone);
        Session s;
        s.number = i + 1;
        s.signalData = nightSignal(start, minutes);
        s.events = eventFile({{0, 6, 1}, {0, 9, 800}, {0, 10, 1200}, {0, 13, 2}},
                             {{101, 6000 + 10 * i, 120, 2}, {102, 12000, 150, 1}, {131, 18000, 30, 1}});
        list.append(s);
    }
    return list;
}

QByteArray ventDeviceXml(const QString &serial, const QString &type, const QString &typeText, const QString &wmNumber)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\"?>\n<Device_settings>\n <Device_sn>%1</Device_sn>\n"
                                 " <Device_type>%2</Device_type>\n <Device_fw>3.1</Device_fw>\n")
                      .arg(serial, type);
    if (!typeText.isNull())
        xml += QStringLiteral(" <Device_type_str>%1</Device_type_str>\n").arg(typeText);
    if (!wmNumber.isNull())
        xml += QStringLiteral(" <WM_number>%1</WM_number>\n").arg(wmNumber);
    xml += QStringLiteral("</Device_settings>\n");
    return xml.toUtf8();
}

QByteArray parametersMap(const QList<QPair<QString, int>> &names)
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n<parameters>\n";
    for (const auto &name : names)
        xml += QStringLiteral(" <parameter name=\"%1\" id=\"%2\"/>\n").arg(name.first).arg(name.second).toUtf8();
    return xml + "</parameters>\n";
}

QByteArray parameterXml(const QDate &date, const QList<VentParameter> &changes)
{
    QByteArray xml = QStringLiteral("<?xml version=\"1.0\"?>\n<parameterlog date=\"%1\">\n")
                         .arg(date.toString(Qt::ISODate))
                         .toUtf8();
    for (const VentParameter &p : changes) {
        xml += QStringLiteral(" <parameter time=\"%1\" id=\"%2\" value=\"%3\"%4/>\n")
                   .arg(p.time)
                   .arg(p.id)
                   .arg(p.value)
                   .arg(p.program == kNoProgram ? QString() : QStringLiteral(" program=\"%1\"").arg(p.program))
                   .toUtf8();
    }
    return xml + "</parameterlog>\n";
}

VentDay standardVentDay(const QDate &date, int index, const QList<VentRecording> &recordings)
{
    VentDay day;
    day.fileName = QStringLiteral("%1_%2.zip").arg(index).arg(date.toString(Qt::ISODate));
    day.parametersMapXml = parametersMap({{"ActiveProgram", 1}, {"TherapyMode", 2}, {"EPAP", 3}, {"IPAP", 4},
                                          {"Frequency", 5}, {"sSTART_T", 6}});
    day.parameterXml = parameterXml(date, {{"0:00:00", 1, 0},
                                           {"0:00:00", 2, 2, 0},
                                           {"0:00:00", 3, 500, 0},
                                           {"0:00:00", 4, 1200, 0},
                                           {"0:00:00", 5, 120, 0},
                                           {"0:00:00", 6, 10, 0}});
    day.recordings = recordings;
    return day;
}

QByteArray ventEvents(const QList<VentEvent> &events)
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n<RespEvents>\n";
    for (const VentEvent &e : events) {
        xml += QStringLiteral(" <RespEvent id=\"%1\" time=\"%2\" event=\"%3\" Strength=\"%4\"/>\n")
                   .arg(e.id).arg(e.time).arg(e.kind).arg(e.strength).toUtf8();
    }
    return xml + "</RespEvents>\n";
}

bool writeVentFolder(const QString &folder, const QByteArray &deviceXml, const QList<VentDay> &days)
{
    if (!testfiles::writeFile(folder + QStringLiteral("/device.xml"), deviceXml)
        || !testfiles::writeFile(folder + QStringLiteral("/prismaVENT.sdpvdat"), "marker"))
        return false;
    for (const VentDay &day : days) {
        QList<QPair<QString, QByteArray>> entries;
        if (!day.parameterXml.isNull())
            entries.append({QStringLiteral("parameter.xml"), day.parameterXml});
        if (!day.parametersMapXml.isNull())
            entries.append({QStringLiteral("parametersmap.xml"), day.parametersMapXml});
        for (const VentRecording &r : day.recordings) {
            entries.append({r.number + QStringLiteral(".wmedf"), r.signalData});
            if (!r.events.isNull())
                entries.append({QStringLiteral("event_%1.xml").arg(r.number), r.events});
        }
        if (!writeZip(folder + QLatin1Char('/') + day.fileName, entries))
            return false;
    }
    return true;
}

} // namespace prismacard
