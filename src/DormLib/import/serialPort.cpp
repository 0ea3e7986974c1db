#include "DormLib/import/serialPort.h"

#include "DormLib/import/deviceConnectionManager.h"
#include "DormLib/import/serialPortConnection.h"

SerialPort::~SerialPort()
{
    close();
}

bool SerialPort::open(QIODevice::OpenMode)
{
    m_conn = DeviceConnectionManager::instance().openConnection<SerialPortConnection>(m_portName);
    if (m_conn) {
        connect(m_conn, &SerialPortConnection::readyRead, this, &SerialPort::onReadyRead);
    }
    return m_conn != nullptr;
}

// Calls made without an open connection fail as a closed QSerialPort would.
bool SerialPort::setBaudRate(qint32 baudRate, QSerialPort::Directions directions)
{
    return m_conn && m_conn->setBaudRate(baudRate, directions);
}

bool SerialPort::setDataBits(QSerialPort::DataBits dataBits)
{
    return m_conn && m_conn->setDataBits(dataBits);
}

bool SerialPort::setParity(QSerialPort::Parity parity)
{
    return m_conn && m_conn->setParity(parity);
}

bool SerialPort::setStopBits(QSerialPort::StopBits stopBits)
{
    return m_conn && m_conn->setStopBits(stopBits);
}

bool SerialPort::setFlowControl(QSerialPort::FlowControl flowControl)
{
    return m_conn && m_conn->setFlowControl(flowControl);
}

bool SerialPort::clear(QSerialPort::Directions directions)
{
    return m_conn && m_conn->clear(directions);
}

qint64 SerialPort::bytesAvailable()
{
    return m_conn ? m_conn->bytesAvailable() : 0;
}

qint64 SerialPort::read(char *data, qint64 maxSize)
{
    return m_conn ? m_conn->read(data, maxSize) : -1;
}

qint64 SerialPort::write(const char *data, qint64 maxSize)
{
    return m_conn ? m_conn->write(data, maxSize) : -1;
}

bool SerialPort::flush()
{
    return m_conn && m_conn->flush();
}

void SerialPort::close()
{
    if (m_conn) {
        disconnect(m_conn, &SerialPortConnection::readyRead, this, &SerialPort::onReadyRead);
        delete m_conn;
        m_conn = nullptr;
    }
}

void SerialPort::onReadyRead()
{
    emit readyRead();
}
