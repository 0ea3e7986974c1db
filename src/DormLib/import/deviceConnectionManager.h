#pragma once

#include "DormLib/import/serialPortInfo.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class DeviceConnection;
class QFile;
class XmlRecorder;
class XmlReplay;

// Opens and tracks device connections, lists serial ports, and switches device-traffic recording and replay.
class DeviceConnectionManager : public QObject
{
    Q_OBJECT

public:
    typedef DeviceConnection *(*FactoryMethod)(const QString &name, XmlRecorder *record, XmlReplay *replay);

    static DeviceConnectionManager &instance();
    static bool registerClass(const QString &type, FactoryMethod factory);

    // The caller owns the connection and closes it by deleting it.
    DeviceConnection *openConnection(const QString &type, const QString &name);
    template<class T>
    T *openConnection(const QString &name)
    {
        return qobject_cast<T *>(openConnection(QString::fromLatin1(T::TYPE), name));
    }
    void connectionClosed(DeviceConnection *conn);

    QList<SerialPortInfo> getAvailableSerialPorts();

    // The file stays the caller's; null stops recording.
    void record(QFile *stream);
    void record(QString *string);
    // The file stays the caller's; null stops replay. False when the recording could not be read whole:
    // replay is then on with the events before the fault, so no call reaches the hardware by surprise.
    bool replay(QFile *file);
    bool replay(const QString &text);

    XmlRecorder *recorder() const { return m_record; }
    XmlReplay *replaySource() const { return m_replay; }

private:
    DeviceConnectionManager() = default;
    ~DeviceConnectionManager() override = default;

    XmlRecorder *m_record = nullptr;
    XmlReplay *m_replay = nullptr;
    QList<SerialPortInfo> m_serialPorts;
    QHash<QString, DeviceConnection *> m_connections;
};
