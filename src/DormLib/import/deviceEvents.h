#pragma once

#include "DormLib/import/serialPortInfo.h"
#include "DormLib/import/xmlRecorder.h"
#include "DormLib/import/xmlReplay.h"
#include "DormLib/import/xmlReplayEvent.h"

#include <QList>

// The root element of the main device-traffic recording.
extern const QString kDeviceReplayTag;

class GetAvailableSerialPortsEvent : public XmlReplayBase<GetAvailableSerialPortsEvent>
{
public:
    static const QString TAG;
    void writeXml(QXmlStreamWriter &writer) const override;
    void readXml(QXmlStreamReader &reader) override;
    QList<SerialPortInfo> m_ports;
};

class OpenConnectionEvent : public XmlReplayBase<OpenConnectionEvent>
{
public:
    static const QString TAG;
    OpenConnectionEvent() = default;
    OpenConnectionEvent(const QString &type, const QString &name);
    QString matchKey() const override;
};

// The root of a connection's own recording, carrying its open event's time and attributes.
class ConnectionEvent : public XmlReplayBase<ConnectionEvent>
{
public:
    static const QString TAG;
    QString matchKey() const override;
};

class SetValueEvent : public XmlReplayBase<SetValueEvent>
{
public:
    static const QString TAG;
    QString matchKey() const override;
};

class GetValueEvent : public XmlReplayBase<GetValueEvent>
{
public:
    static const QString TAG;
    QString matchKey() const override;
    void setValue(qint64 value);
    QString getValue() const;
};

class CloseConnectionEvent : public XmlReplayBase<CloseConnectionEvent>
{
public:
    static const QString TAG;
    CloseConnectionEvent() = default;
    CloseConnectionEvent(const QString &type, const QString &name);
    QString matchKey() const override;
};

class ClearConnectionEvent : public XmlReplayBase<ClearConnectionEvent>
{
public:
    static const QString TAG;
};

class FlushConnectionEvent : public XmlReplayBase<FlushConnectionEvent>
{
public:
    static const QString TAG;
};

class ReceiveDataEvent : public XmlReplayBase<ReceiveDataEvent>
{
public:
    static const QString TAG;
    bool carriesData() const override { return true; }
};

// Matched by its bytes, wherever it lies after the current position.
class TransmitDataEvent : public XmlReplayBase<TransmitDataEvent>
{
public:
    static const QString TAG;
    QString matchKey() const override { return m_data; }
    bool outOfOrder() const override { return true; }
    bool carriesData() const override { return true; }
};

class ReadyReadEvent : public XmlReplayBase<ReadyReadEvent>
{
public:
    static const QString TAG;
    ReadyReadEvent() { m_signal = "onReadyRead"; }
};

class DeviceRecorder : public XmlRecorder
{
public:
    explicit DeviceRecorder(QFile *file);
    explicit DeviceRecorder(QString *string);
};

class DeviceReplay : public XmlReplay
{
public:
    explicit DeviceReplay(QFile *file);
    explicit DeviceReplay(QXmlStreamReader &reader);
};

class ConnectionRecorder : public XmlRecorder
{
public:
    ConnectionRecorder(XmlRecorder *parent, const ConnectionEvent &event);
};

class ConnectionReplay : public XmlReplay
{
public:
    ConnectionReplay(XmlReplay *parent, const ConnectionEvent &event);
};
