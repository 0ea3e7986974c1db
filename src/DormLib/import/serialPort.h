#pragma once

#include <QObject>
#include <QSerialPort>
#include <QString>

class SerialPortConnection;

// What the serial importers hold in place of a QSerialPort: every call goes through a recordable connection.
class SerialPort : public QObject
{
    Q_OBJECT

public:
    SerialPort() = default;
    ~SerialPort() override;

    void setPortName(const QString &name) { m_portName = name; }
    // The mode is ignored: the port is always opened read-write.
    bool open(QIODevice::OpenMode mode);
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
    void close();

signals:
    void readyRead();

public slots:
    void onReadyRead();

private:
    SerialPortConnection *m_conn = nullptr;
    QString m_portName;
};
