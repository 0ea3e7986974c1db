#include "DormLib/import/serialPortConnection.h"

#include "DormLib/import/deviceConnectionManager.h"
#include "DormLib/import/deviceEvents.h"

#include <QDebug>

// Error codes noted for calls a replay cannot answer, as the platform would report them.
static const qint64 kDeviceNotFound = QSerialPort::DeviceNotFoundError;
static const qint64 kWriteError = QSerialPort::WriteError;
static const qint64 kReadError = QSerialPort::ReadError;
static const qint64 kResourceError = QSerialPort::ResourceError;

DeviceConnection *SerialPortConnection::createInstance(const QString &name, XmlRecorder *record, XmlReplay *replay)
{
    return new SerialPortConnection(name, record, replay);
}

SerialPortConnection::SerialPortConnection(const QString &name, XmlRecorder *record, XmlReplay *replay)
    : DeviceConnection(name, record, replay)
{
    connect(&m_port, &QSerialPort::readyRead, this, &SerialPortConnection::onReadyRead);
}

SerialPortConnection::~SerialPortConnection()
{
    if (m_opened) {
        close();
        DeviceConnectionManager::instance().connectionClosed(this);
    }
    disconnect(&m_port, &QSerialPort::readyRead, this, &SerialPortConnection::onReadyRead);
}

const QString &SerialPortConnection::typeName() const
{
    static const QString type = QString::fromLatin1(TYPE);
    return type;
}

// Notes a live boolean outcome: silent on a clean success, else the port's error (and "ok" when the call said yes).
static void noteBoolOutcome(XmlReplayEvent &event, bool result, QSerialPort &port)
{
    if (result && port.error() == QSerialPort::NoError) {
        return;
    }
    event.set(QStringLiteral("error"), qint64(port.error()));
    if (result) {
        event.set(QStringLiteral("ok"), qint64(1));
    }
}

bool SerialPortConnection::runBoolCall(XmlReplayEvent &event, const QString &key, const std::function<bool()> &live)
{
    if (m_replay) {
        event.copyIfFound(m_replay->getNextEvent(event.tag(), key));
    } else {
        noteBoolOutcome(event, live(), m_port);
    }
    event.record(m_record);
    return event.ok();
}

bool SerialPortConnection::open()
{
    if (m_opened) {
        qWarning() << "serial connection to" << m_name << "already opened";
        return false;
    }
    {
        XmlReplayLocker lock(this, m_replay);
        OpenConnectionEvent event(typeName(), m_name);
        const XmlReplayEvent *replayed = nullptr;
        if (m_replay) {
            replayed = m_replay->getNextEvent(event.tag(), event.matchKey());
            if (replayed) {
                event.copyIfFound(replayed);
            } else {
                event.set(QStringLiteral("error"), kDeviceNotFound);
            }
        } else {
            m_port.setPortName(m_name);
            noteBoolOutcome(event, m_port.open(QSerialPort::ReadWrite), m_port);
        }
        event.record(m_record);
        m_opened = event.ok();

        if (m_opened && m_record) {
            ConnectionEvent conn;
            conn.copy(event);
            m_record = new ConnectionRecorder(m_record, conn);
            m_subRecording = true;
        }
        if (m_opened && m_replay) {
            ConnectionEvent conn;
            conn.copy(*replayed);
            auto *sub = new ConnectionReplay(m_replay, conn);
            m_replay = sub;
            m_subReplay = true;
            // The connection's own traffic must be readable, else nothing could be answered as recorded.
            if (!sub->isValid()) {
                qWarning() << "Unable to replay the recorded traffic of" << m_name;
                m_opened = false;
            }
        }
    }
    if (!m_opened) {
        // Back on the parents so nothing of a refused open is left behind.
        if (m_subRecording) {
            m_record = m_record->closeSubstream();
            m_subRecording = false;
        }
        if (m_subReplay) {
            m_replay = m_replay->closeSubstream();
            m_subReplay = false;
        }
    }
    return m_opened;
}

void SerialPortConnection::close()
{
    if (m_subRecording) {
        m_record = m_record->closeSubstream();
        m_subRecording = false;
    }
    if (m_subReplay) {
        m_replay = m_replay->closeSubstream();
        m_subReplay = false;
    }
    XmlReplayLocker lock(this, m_replay);
    CloseConnectionEvent event(typeName(), m_name);
    if (m_replay) {
        const XmlReplayEvent *replayed = m_replay->getNextEvent(event.tag(), event.matchKey());
        if (replayed) {
            event.copyIfFound(replayed);
        } else {
            event.set(QStringLiteral("error"), kResourceError);
        }
    } else {
        m_port.close();
        if (m_port.error() != QSerialPort::NoError) {
            event.set(QStringLiteral("error"), qint64(m_port.error()));
        }
    }
    event.record(m_record);
}

bool SerialPortConnection::setValue(const QString &key, qint64 value, const std::function<bool()> &live)
{
    XmlReplayLocker lock(this, m_replay);
    SetValueEvent event;
    event.set(key, value);
    return runBoolCall(event, key, live);
}

bool SerialPortConnection::setBaudRate(qint32 baudRate, QSerialPort::Directions directions)
{
    XmlReplayLocker lock(this, m_replay);
    SetValueEvent event;
    event.set(QStringLiteral("baudRate"), qint64(baudRate));
    event.set(QStringLiteral("directions"), qint64(directions.toInt()));
    return runBoolCall(event, QStringLiteral("baudRate"), [&] { return m_port.setBaudRate(baudRate, directions); });
}

bool SerialPortConnection::setDataBits(QSerialPort::DataBits dataBits)
{
    return setValue(QStringLiteral("setDataBits"), dataBits, [&] { return m_port.setDataBits(dataBits); });
}

bool SerialPortConnection::setParity(QSerialPort::Parity parity)
{
    return setValue(QStringLiteral("setParity"), parity, [&] { return m_port.setParity(parity); });
}

bool SerialPortConnection::setStopBits(QSerialPort::StopBits stopBits)
{
    return setValue(QStringLiteral("setStopBits"), stopBits, [&] { return m_port.setStopBits(stopBits); });
}

bool SerialPortConnection::setFlowControl(QSerialPort::FlowControl flowControl)
{
    return setValue(QStringLiteral("setFlowControl"), flowControl, [&] { return m_port.setFlowControl(flowControl); });
}

bool SerialPortConnection::clear(QSerialPort::Directions directions)
{
    XmlReplayLocker lock(this, m_replay);
    ClearConnectionEvent event;
    event.set(QStringLiteral("directions"), qint64(directions.toInt()));
    return runBoolCall(event, QString(), [&] { return m_port.clear(directions); });
}

bool SerialPortConnection::flush()
{
    XmlReplayLocker lock(this, m_replay);
    FlushConnectionEvent event;
    return runBoolCall(event, QString(), [&] { return m_port.flush(); });
}

qint64 SerialPortConnection::bytesAvailable()
{
    XmlReplayLocker lock(this, m_replay);
    GetValueEvent event;
    event.set(QStringLiteral("bytesAvailable"), qint64(0));
    qint64 result = 0;
    if (m_replay) {
        event.copyIfFound(m_replay->getNextEvent(event.tag(), event.matchKey()));
        bool ok = false;
        result = event.getValue().toLongLong(&ok);
        if (!ok) {
            qWarning() << event.tag() << event.matchKey() << "has bad value";
            result = 0;
        }
    } else {
        result = m_port.bytesAvailable();
        event.setValue(result);
        if (result < 0 || m_port.error() != QSerialPort::NoError) {
            event.set(QStringLiteral("error"), qint64(m_port.error()));
        }
    }
    event.record(m_record);
    return result;
}

// The recorded "len" of an rx or tx event, or -1 when it is missing or not a number.
static qint64 recordedLen(const XmlReplayEvent &event)
{
    bool ok = false;
    qint64 len = event.get(QStringLiteral("len")).toLongLong(&ok);
    if (!ok) {
        qWarning().noquote() << event.toString() << "has bad len";
        return -1;
    }
    return len;
}

// Notes a live read or write: the count, the request when it differs, and the port's error.
static void noteTransferOutcome(XmlReplayEvent &event, qint64 result, qint64 requested, QSerialPort &port)
{
    event.set(QStringLiteral("len"), result);
    if (result != requested) {
        event.set(QStringLiteral("req"), requested);
    }
    if (result < 0 || port.error() != QSerialPort::NoError) {
        event.set(QStringLiteral("error"), qint64(port.error()));
    }
}

qint64 SerialPortConnection::read(char *data, qint64 maxSize)
{
    XmlReplayLocker lock(this, m_replay);
    ReceiveDataEvent event;
    qint64 result = -1;
    if (m_replay) {
        const XmlReplayEvent *replayed = m_replay->getNextEvent(event.tag(), event.matchKey());
        if (!replayed) {
            qWarning() << "reading data past replay";
            event.set(QStringLiteral("len"), qint64(-1));
            event.set(QStringLiteral("error"), kReadError);
        } else {
            event.copyIfFound(replayed);
            qint64 len = recordedLen(event);
            if (len < 0 || !event.ok()) {
                result = len;
            } else {
                if (len != maxSize) {
                    qWarning() << "replay of" << len << "bytes but" << maxSize << "requested";
                }
                const QByteArray bytes = len > 0 ? event.getData() : QByteArray();
                // Never beyond the buffer, the recorded len, or the bytes the recording really holds.
                result = qMin(qMin(len, maxSize), qint64(bytes.size()));
                if (result < qMin(len, maxSize)) {
                    qWarning() << "replayed" << event.tag() << "holds" << bytes.size() << "bytes of its len" << len;
                }
                if (result > 0 && data) {
                    memcpy(data, bytes.constData(), size_t(result));
                }
            }
        }
    } else {
        result = m_port.read(data, maxSize);
        if (result > 0) {
            event.setData(data, result);
        }
        noteTransferOutcome(event, result, maxSize, m_port);
    }
    event.record(m_record);
    return result;
}

qint64 SerialPortConnection::write(const char *data, qint64 maxSize)
{
    XmlReplayLocker lock(this, m_replay);
    TransmitDataEvent event;
    event.setData(data, maxSize);
    qint64 result = -1;
    if (m_replay) {
        const XmlReplayEvent *replayed = m_replay->getNextEvent(event.tag(), event.matchKey());
        if (!replayed) {
            qWarning() << "writing data past replay";
            event.set(QStringLiteral("len"), qint64(-1));
            event.set(QStringLiteral("error"), kWriteError);
        } else {
            event.copyIfFound(replayed);
            result = recordedLen(event);
        }
    } else {
        result = m_port.write(data, maxSize);
        noteTransferOutcome(event, result, maxSize, m_port);
    }
    event.record(m_record);
    return result;
}

void SerialPortConnection::onReadyRead()
{
    {
        XmlReplayLocker lock(this, m_replay);
        ReadyReadEvent event;
        event.record(m_record);
    }
    emit readyRead();
}
