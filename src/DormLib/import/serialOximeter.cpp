#include "DormLib/import/serialOximeter.h"

#include "DormLib/common/localClock.h"
#include "DormLib/common/logger.h"
#include "DormLib/import/serialPortInfo.h"

#include <QDebug>

SerialOximeter::SerialOximeter(QObject *parent) : MachineLoader(MT_OXIMETER, parent)
{
    importTimer.setSingleShot(true);
    resetTimer.setSingleShot(true);
}

SerialOximeter::~SerialOximeter()
{
    resetImportData();
}

QList<QDateTime> SerialOximeter::deviceDateTimes(const QList<int> &lengths)
{
    QList<QDateTime> starts;
    for (int i = 0; i < lengths.size(); ++i)
        starts << deviceDateTime(i);
    return starts;
}

int SerialOximeter::OpenFile(const QString &path)
{
    qWarning().noquote() << QStringLiteral("%1::OpenFile:").arg(QLatin1String(metaObject()->className()))
                         << terminalSafe(path) << "oximeter files are imported through the oximetry wizard";
    return -1;
}

MachineInfo SerialOximeter::defaultInfo() const
{
    return MachineInfo(MT_OXIMETER, 0, loaderName(), QString(), QString(), QString(), QString(),
                       QStringLiteral("Generic"), QDateTime::currentDateTime(), 0);
}

void SerialOximeter::resetImportData()
{
    qDeleteAll(sessionRecords);
    sessionRecords.clear();
    sessionParts.clear();
    oxirec = nullptr;
}

QDateTime SerialOximeter::startOn(const DeviceClock &clock, qint64 deviceMs)
{
    const qint64 ms = clock.ms(deviceMs);
    if (ms < 0)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(ms, clock.zone().isValid() ? clock.zone() : QTimeZone::utc());
}

QDateTime SerialOximeter::startAlone(qint64 deviceMs, qint64 lengthMs)
{
    DeviceClock clock;
    clock.addRecording(deviceMs, deviceMs + lengthMs);
    return startOn(clock, deviceMs);
}

void SerialOximeter::beginSession(const QDateTime &start)
{
    auto *list = new QList<OxiSample>();
    QList<OxiSample> *&slot = sessionRecords[start];
    delete slot;
    slot = list;
    sessionParts.remove(start);
    oxirec = list;
    startTime = start;
}

QList<SerialOximeter *> serialOximeterLoaders()
{
    QList<SerialOximeter *> oximeters;
    const QList<MachineLoader *> loaders = loadersOfType(MT_OXIMETER);
    for (MachineLoader *loader : loaders)
        oximeters.append(qobject_cast<SerialOximeter *>(loader));
    return oximeters;
}

namespace {

// Only the first search of a run lists the ports that did not match.
bool s_listedOtherPorts = false;

QString describePort(const QString &what, const SerialPortInfo &info)
{
    QString text = QStringLiteral("%1: Name: %2 Desc: %3 Manufacturer: %4 Location: %5")
                       .arg(what, info.portName(), info.description(), info.manufacturer(), info.systemLocation());
    if (info.hasProductIdentifier())
        text += QStringLiteral(" PID: %1").arg(info.productIdentifier());
    if (info.hasVendorIdentifier())
        text += QStringLiteral(" VID: %1").arg(info.vendorIdentifier());
    return text;
}

} // namespace

bool SerialOximeter::findSerialPort(const QString &keyword, quint16 vendorId, quint16 productId)
{
    qDebug() << "seroxi - Scanning for USB Serial devices";
    const QList<SerialPortInfo> ports = SerialPortInfo::availablePorts();
    const bool listOthers = !s_listedOtherPorts;
    s_listedOtherPorts = true;
    for (const SerialPortInfo &info : ports) {
        bool match = false;
        if (!keyword.isEmpty()) {
            match = info.description().contains(keyword, Qt::CaseInsensitive)
                    || info.portName().contains(keyword, Qt::CaseInsensitive);
        } else {
            match = info.hasVendorIdentifier() && info.hasProductIdentifier()
                    && info.vendorIdentifier() == vendorId && info.productIdentifier() == productId;
        }
        if (match) {
            portName = info.portName();
            qDebug().noquote() << "seroxi - " + describePort(QStringLiteral("Found Serial Port"), info);
            return true;
        }
        if (listOthers)
            qDebug().noquote() << "seroxi - " + describePort(QStringLiteral("Other Serial Port"), info);
    }
    return false;
}

bool SerialOximeter::openNamedPort(qint32 baudRate, QSerialPort::Parity parity)
{
    serial.setPortName(portName);
    if (!serial.open(QIODevice::ReadWrite))
        return false;
    serial.setBaudRate(baudRate, QSerialPort::AllDirections);
    serial.setParity(parity);
    serial.setStopBits(QSerialPort::OneStop);
    serial.setDataBits(QSerialPort::Data8);
    serial.setFlowControl(QSerialPort::NoFlowControl);
    portOpen = true;
    importStarted = false;
    clearAbort();
    connect(&serial, &SerialPort::readyRead, this, &SerialOximeter::dataAvailable, Qt::UniqueConnection);
    return true;
}

bool SerialOximeter::openPort()
{
    if (portName.isEmpty() && !findSerialPort(QString(), vendorId, productId))
        return false;
    return openNamedPort(19200, QSerialPort::OddParity);
}

void SerialOximeter::closePort()
{
    stopTimers();
    disconnect(&serial, &SerialPort::readyRead, this, &SerialOximeter::dataAvailable);
    serial.close();
    portOpen = false;
    qDebug().noquote() << "seroxi - Port" << portName << "closed";
}

void SerialOximeter::dataAvailable()
{
    const qint64 available = serial.bytesAvailable();
    if (available <= 0)
        return;
    QByteArray bytes(int(available), Qt::Uninitialized);
    const qint64 got = serial.read(bytes.data(), available);
    if (got <= 0)
        return;
    bytes.truncate(int(got));
    readingStarted = true;
    if (abortRequested()) {
        closePort();
        return;
    }
    parseBytes(bytes);
}

void SerialOximeter::stopRecording()
{
    closePort();
    setStatus(0);
    emit importComplete(this);
}
