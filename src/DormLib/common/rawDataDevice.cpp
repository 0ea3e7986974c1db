#include "DormLib/common/rawDataDevice.h"

#include <QDebug>

RawDataDevice::RawDataDevice(QIODevice &device, const QString &name)
    : QIODevice(nullptr)
    , m_device(&device)
    , m_name(name)
{
    m_connections[0] = connect(m_device, &QIODevice::channelReadyRead, this, &RawDataDevice::onChannelReadyRead);
    m_connections[1] = connect(m_device, &QIODevice::readyRead, this, &RawDataDevice::onReadyRead);
    m_connections[2] = connect(m_device, &QIODevice::readChannelFinished, this, &RawDataDevice::onReadChannelFinished);
    m_connections[3] = connect(m_device, &QIODevice::aboutToClose, this, &RawDataDevice::onAboutToClose);

    // Through our own open, so a device open for writing is refused here too.
    if (m_device->isOpen())
        open(m_device->openMode());
}

RawDataDevice::~RawDataDevice()
{
    for (const QMetaObject::Connection &connection : m_connections)
        disconnect(connection);
}

bool RawDataDevice::isSequential() const
{
    return m_device->isSequential();
}

bool RawDataDevice::open(OpenMode mode)
{
    bool ok = false;
    if (mode & QIODevice::WriteOnly) {
        qWarning() << "RawDataDevice does not support writing. Use QDataStream.";
    } else if (mode == m_device->openMode()) {
        ok = QIODevice::open(mode);
        // Reads continue where the device already stands; our position must say so.
        if (ok && !isSequential())
            QIODevice::seek(m_device->pos());
    } else if (m_device->open(mode)) {
        ok = QIODevice::open(m_device->openMode());
    }
    setErrorString(m_device->errorString());
    return ok;
}

void RawDataDevice::close()
{
    m_device->close();
    QIODevice::close();
    setErrorString(m_device->errorString());
}

qint64 RawDataDevice::size() const
{
    return m_device->size();
}

bool RawDataDevice::seek(qint64 pos)
{
    const bool ok = m_device->seek(pos);
    if (ok) {
        QIODevice::seek(pos);
        setErrorString(m_device->errorString());
    }
    return ok;
}

bool RawDataDevice::canReadLine() const
{
    return m_device->canReadLine() || QIODevice::canReadLine();
}

bool RawDataDevice::waitForReadyRead(int msecs)
{
    return m_device->waitForReadyRead(msecs);
}

qint64 RawDataDevice::readData(char *data, qint64 maxSize)
{
    alignTextMode();
    const qint64 got = m_device->read(data, maxSize);
    setErrorString(m_device->errorString());
    return got;
}

qint64 RawDataDevice::writeData(const char *data, qint64 maxSize)
{
    Q_UNUSED(data)
    Q_UNUSED(maxSize)
    alignTextMode();
    qWarning() << m_name << "writing not supported";
    setErrorString(QStringLiteral("RawDataDevice does not support writing."));
    return -1;
}

void RawDataDevice::alignTextMode()
{
    if (isTextModeEnabled() != m_device->isTextModeEnabled())
        m_device->setTextModeEnabled(isTextModeEnabled());
}

void RawDataDevice::onAboutToClose()
{
    emit aboutToClose();
}

void RawDataDevice::onChannelReadyRead(int channel)
{
    qWarning() << "RawDataDevice::onChannelReadyRead untested";
    emit channelReadyRead(channel);
}

void RawDataDevice::onReadChannelFinished()
{
    qWarning() << "RawDataDevice::onReadChannelFinished untested";
    emit readChannelFinished();
}

void RawDataDevice::onReadyRead()
{
    qWarning() << "RawDataDevice::onReadyRead untested";
    emit readyRead();
}
