#pragma once

#include <QObject>
#include <QString>

class XmlRecorder;
class XmlReplay;

// A device link whose every call can be recorded and answered from a recording.
class DeviceConnection : public QObject
{
    Q_OBJECT

public:
    // name is referred to, not copied: its owner keeps it alive while the connection exists.
    DeviceConnection(const QString &name, XmlRecorder *record, XmlReplay *replay);
    ~DeviceConnection() override = default;

    virtual const QString &typeName() const = 0;
    virtual bool open() = 0;

    const QString &name() const { return m_name; }
    bool isOpen() const { return m_opened; }

protected:
    const QString &m_name;
    XmlRecorder *m_record;
    XmlReplay *m_replay;
    bool m_opened = false;
};
