#pragma once

#include <QIODevice>
#include <QMetaObject>
#include <QString>

// A read-only view of another device: reads, seeks and status go to the wrapped device,
// writing is refused, and the wrapped device's notifications are passed on as our own.
// The wrapped device is not owned and must outlive the wrapper.
class RawDataDevice : public QIODevice
{
    Q_OBJECT

public:
    RawDataDevice(QIODevice &device, const QString &name);
    ~RawDataDevice() override;

    bool isSequential() const override;
    bool open(OpenMode mode) override;
    void close() override;
    qint64 size() const override;
    bool seek(qint64 pos) override;
    bool canReadLine() const override;
    bool waitForReadyRead(int msecs) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

protected slots:
    void onAboutToClose();
    void onChannelReadyRead(int channel);
    void onReadChannelFinished();
    void onReadyRead();

private:
    void alignTextMode();

    QIODevice *m_device;
    QString m_name;
    QMetaObject::Connection m_connections[4];
};
