#include "DormLib/import/deviceEvents.h"

#include "DormLib/common/version.h"
#include "DormLib/import/deviceConnectionManager.h"
#include "DormLib/import/serialPortConnection.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

const QString kDeviceReplayTag = QStringLiteral("devicereplay");

const QString GetAvailableSerialPortsEvent::TAG = QStringLiteral("getAvailableSerialPorts");
const QString OpenConnectionEvent::TAG = QStringLiteral("openConnection");
const QString ConnectionEvent::TAG = QStringLiteral("connection");
const QString SetValueEvent::TAG = QStringLiteral("set");
const QString GetValueEvent::TAG = QStringLiteral("get");
const QString CloseConnectionEvent::TAG = QStringLiteral("closeConnection");
const QString ClearConnectionEvent::TAG = QStringLiteral("clear");
const QString FlushConnectionEvent::TAG = QStringLiteral("flush");
const QString ReceiveDataEvent::TAG = QStringLiteral("rx");
const QString TransmitDataEvent::TAG = QStringLiteral("tx");
const QString ReadyReadEvent::TAG = QStringLiteral("readyRead");

// Registered here, after the tag strings above, so the factories never see an unbuilt tag.
static bool registerDeviceClasses()
{
    bool ok = true;
    ok &= XmlReplayEvent::registerClass(GetAvailableSerialPortsEvent::TAG, GetAvailableSerialPortsEvent::createInstance);
    ok &= XmlReplayEvent::registerClass(OpenConnectionEvent::TAG, OpenConnectionEvent::createInstance);
    ok &= XmlReplayEvent::registerClass(ConnectionEvent::TAG, ConnectionEvent::createInstance);
    ok &= XmlReplayEvent::registerClass(SetValueEvent::TAG, SetValueEvent::createInstance);
    ok &= XmlReplayEvent::registerClass(GetValueEvent::TAG, GetValueEvent::createInstance);
    ok &= XmlReplayEvent::registerClass(CloseConnectionEvent::TAG, CloseConnectionEvent::createInstance);
    ok &= XmlReplayEvent::registerClass(ClearConnectionEvent::TAG, ClearConnectionEvent::createInstance);
    ok &= XmlReplayEvent::registerClass(FlushConnectionEvent::TAG, FlushConnectionEvent::createInstance);
    ok &= XmlReplayEvent::registerClass(ReceiveDataEvent::TAG, ReceiveDataEvent::createInstance);
    ok &= XmlReplayEvent::registerClass(TransmitDataEvent::TAG, TransmitDataEvent::createInstance);
    ok &= XmlReplayEvent::registerClass(ReadyReadEvent::TAG, ReadyReadEvent::createInstance);
    ok &= DeviceConnectionManager::registerClass(SerialPortConnection::TYPE, SerialPortConnection::createInstance);
    return ok;
}
static const bool s_deviceClassesRegistered = registerDeviceClasses();

static QString firstKeyOr(const QStringList &keys)
{
    return keys.isEmpty() ? QString() : keys.first();
}

void GetAvailableSerialPortsEvent::writeXml(QXmlStreamWriter &writer) const
{
    for (const SerialPortInfo &port : m_ports) {
        writer << port;
    }
}

void GetAvailableSerialPortsEvent::readXml(QXmlStreamReader &reader)
{
    m_ports.clear();
    while (reader.readNextStartElement()) {
        SerialPortInfo port;
        reader >> port;
        m_ports.append(port);
    }
}

OpenConnectionEvent::OpenConnectionEvent(const QString &type, const QString &name)
{
    set(QStringLiteral("type"), type);
    set(QStringLiteral("name"), name);
}

QString OpenConnectionEvent::matchKey() const
{
    return m_values.value(QStringLiteral("name"));
}

QString ConnectionEvent::matchKey() const
{
    return m_values.value(QStringLiteral("name")) + "-" + m_time.toString(QStringLiteral("yyyyMMdd.HHmmss.zzz"));
}

QString SetValueEvent::matchKey() const
{
    return firstKeyOr(m_keys);
}

QString GetValueEvent::matchKey() const
{
    return firstKeyOr(m_keys);
}

void GetValueEvent::setValue(qint64 value)
{
    if (m_keys.isEmpty()) {
        qWarning() << "setValue: get event missing key";
        return;
    }
    set(m_keys.first(), value);
}

QString GetValueEvent::getValue() const
{
    if (m_keys.isEmpty()) {
        qWarning() << "getValue: get event missing key";
        return QString();
    }
    return m_values.value(m_keys.first());
}

CloseConnectionEvent::CloseConnectionEvent(const QString &type, const QString &name)
{
    set(QStringLiteral("type"), type);
    set(QStringLiteral("name"), name);
}

QString CloseConnectionEvent::matchKey() const
{
    return m_values.value(QStringLiteral("name"));
}

DeviceRecorder::DeviceRecorder(QFile *file)
    : XmlRecorder(file, kDeviceReplayTag)
{
    m_writer->writeAttribute(QStringLiteral("quilm"), getVersion().toString());
}

DeviceRecorder::DeviceRecorder(QString *string)
    : XmlRecorder(string, kDeviceReplayTag)
{
    m_writer->writeAttribute(QStringLiteral("quilm"), getVersion().toString());
}

DeviceReplay::DeviceReplay(QFile *file)
    : XmlReplay(file, kDeviceReplayTag)
{
}

DeviceReplay::DeviceReplay(QXmlStreamReader &reader)
    : XmlReplay(reader, kDeviceReplayTag)
{
}

ConnectionRecorder::ConnectionRecorder(XmlRecorder *parent, const ConnectionEvent &event)
    : XmlRecorder(parent, event.matchKey(), event.tag())
{
    event.writeBody(*m_writer);
    m_writer->writeAttribute(QStringLiteral("quilm"), getVersion().toString());
}

ConnectionReplay::ConnectionReplay(XmlReplay *parent, const ConnectionEvent &event)
    : XmlReplay(parent, event.matchKey(), event.tag())
{
}
