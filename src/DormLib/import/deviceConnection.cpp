#include "DormLib/import/deviceConnection.h"

DeviceConnection::DeviceConnection(const QString &name, XmlRecorder *record, XmlReplay *replay)
    : m_name(name)
    , m_record(record)
    , m_replay(replay)
{
}
