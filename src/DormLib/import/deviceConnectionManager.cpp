#include "DormLib/import/deviceConnectionManager.h"

#include "DormLib/import/deviceConnection.h"
#include "DormLib/import/deviceEvents.h"

#include <QDebug>
#include <QFile>
#include <QSerialPortInfo>
#include <QXmlStreamReader>

// Created on first use so connection classes can register during static initialisation.
static QHash<QString, DeviceConnectionManager::FactoryMethod> &connectionRegistry()
{
    static QHash<QString, DeviceConnectionManager::FactoryMethod> registry;
    return registry;
}

DeviceConnectionManager &DeviceConnectionManager::instance()
{
    static DeviceConnectionManager manager;
    return manager;
}

bool DeviceConnectionManager::registerClass(const QString &type, FactoryMethod factory)
{
    auto &registry = connectionRegistry();
    if (registry.contains(type)) {
        qWarning() << "Connection class already registered for type" << type;
        return false;
    }
    registry.insert(type, factory);
    return true;
}

DeviceConnection *DeviceConnectionManager::openConnection(const QString &type, const QString &name)
{
    FactoryMethod factory = connectionRegistry().value(type, nullptr);
    if (!factory) {
        qWarning() << "Unknown device connection type:" << type;
        return nullptr;
    }
    if (m_connections.contains(name)) {
        qWarning() << "connection to" << name << "already open";
        return nullptr;
    }
    DeviceConnection *conn = factory(name, m_record, m_replay);
    if (!conn) {
        qWarning() << "unable to create" << type << "connection to" << name;
        return nullptr;
    }
    if (!conn->open()) {
        qWarning() << "unable to open" << type << "connection to" << name;
        delete conn;
        return nullptr;
    }
    m_connections.insert(name, conn);
    return conn;
}

void DeviceConnectionManager::connectionClosed(DeviceConnection *conn)
{
    const QString &name = conn->name();
    auto it = m_connections.find(name);
    if (it == m_connections.end()) {
        qWarning() << conn->typeName() << "connection to" << name << "missing";
    } else if (it.value() == conn) {
        m_connections.erase(it);
    } else {
        qWarning() << "connection to" << name << "not created by openConnection!";
    }
}

QList<SerialPortInfo> DeviceConnectionManager::getAvailableSerialPorts()
{
    XmlReplayLocker lock(this, m_replay);
    GetAvailableSerialPortsEvent event;
    if (m_replay) {
        auto *replayed = dynamic_cast<GetAvailableSerialPortsEvent *>(
            m_replay->getNextEvent(GetAvailableSerialPortsEvent::TAG, QString()));
        // Used up: keep answering with the last list.
        event.m_ports = replayed ? replayed->m_ports : m_serialPorts;
    } else {
        const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
        for (const QSerialPortInfo &port : ports) {
            event.m_ports.append(SerialPortInfo(port));
        }
    }
    m_serialPorts = event.m_ports;
    event.record(m_record);
    return m_serialPorts;
}

void DeviceConnectionManager::record(QFile *stream)
{
    delete m_record;
    m_record = stream ? new DeviceRecorder(stream) : nullptr;
}

void DeviceConnectionManager::record(QString *string)
{
    delete m_record;
    m_record = new DeviceRecorder(string);
}

bool DeviceConnectionManager::replay(QFile *file)
{
    m_serialPorts.clear();
    delete m_replay;
    m_replay = nullptr;
    if (!file) {
        return true;
    }
    m_replay = new DeviceReplay(file);
    if (!m_replay->isValid()) {
        qWarning() << "Unable to replay all of" << file->fileName();
        return false;
    }
    return true;
}

bool DeviceConnectionManager::replay(const QString &text)
{
    m_serialPorts.clear();
    delete m_replay;
    QXmlStreamReader reader(text);
    m_replay = new DeviceReplay(reader);
    if (!m_replay->isValid()) {
        qWarning() << "Unable to replay all of the given recording";
        return false;
    }
    return true;
}
