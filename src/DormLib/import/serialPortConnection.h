#pragma once

#include "DormLib/import/deviceConnection.h"

#include <QSerialPort>

#include <functional>

class XmlReplayEvent;

// The "serial" connection: every call on the platform port becomes a recorded event, or is answered from a replay.
class SerialPortConnection : public DeviceConnection
{
    Q_OBJECT

public:
    static constexpr const char *TYPE = "serial";
    static DeviceConnection *createInstance(const QString &name, XmlRecorder *record, XmlReplay *replay);

    SerialPortConnection(const QString &name, XmlRecorder *record, XmlReplay *replay);
    ~SerialPortConnection() override;

    const QString &typeName() const override;
    bool open() override;

    bool setBaudRate(qint32 baudRate, QSerialPort::Directions directions = QSerialPort::AllDirections);
    bool setDataBits(QSerialPort::DataBits dataBits);
    bool setParity(QSerialPort::Parity parity);
    bool setStopBits(QSerialPort::StopBits stopBits);
    bool setFlowControl(QSerialPort::FlowControl flowControl);
    bool clear(QSerialPort::Directions directions = QSerialPort::AllDirections);
    qint64 bytesAvailable();
    qint64 read(char *data, qint64 maxSize);
    qint64 write(const char *data, qint64 maxSize);
    bool flush();

signals:
    void readyRead();

public slots:
    void onReadyRead();

private:
    void close();
    // Runs one call: answered from the replay or by the port, then recorded.
    bool runBoolCall(XmlReplayEvent &event, const QString &key, const std::function<bool()> &live);
    bool setValue(const QString &key, qint64 value, const std::function<bool()> &live);

    QSerialPort m_port;
    bool m_subRecording = false;
    bool m_subReplay = false;
};
