#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QtGlobal>

#include <initializer_list>
#include <memory>

class MachineLoader;
class PRS1Chunk;

// PRS1 chunk payloads for tests: records by code with little-endian fields, and the hblock that
// sizes them. Values in the lists are bytes (0-255).
namespace prs1payload {

class Payload
{
public:
    // Appends raw bytes.
    Payload &bytes(std::initializer_list<int> values);
    Payload &bytes(const QByteArray &values);
    // Appends code and body; the hblock gives code the body's size.
    Payload &record(int code, std::initializer_list<int> body);
    Payload &record(int code, const QByteArray &body);
    // A record whose body starts with a 16-bit delta, then rest.
    Payload &timed(int code, int delta, std::initializer_list<int> rest = {});
    // A timed record padded with zeros to size body bytes (delta included).
    Payload &timedSized(int code, int delta, int size, std::initializer_list<int> rest = {});
    // Sets the hblock size of code, whatever the records say.
    Payload &size(int code, int bodySize);

    QByteArray data;
    QMap<quint8, qint16> hblock;
};

// A settings entry: code, length, values.
QByteArray entry(int code, std::initializer_list<int> values);
// A body of size zero bytes with the given bytes at the start.
QByteArray padded(std::initializer_list<int> values, int size);
// Little-endian 16-bit value as two bytes.
QByteArray le16(int value);

// A chunk of family and version holding payload and its hblock.
std::unique_ptr<PRS1Chunk> chunk(int family, int version, const Payload &payload, quint32 sessionid = 100,
                                 MachineLoader *loader = nullptr);
std::unique_ptr<PRS1Chunk> chunk(int family, int version, const QByteArray &data, quint32 sessionid = 100,
                                 MachineLoader *loader = nullptr);

// Well-formed settings that pass every check.
// Family 5 versions 0-2: the settings record (code 0 and its 18 or 19 body bytes).
QByteArray settingsF5V012(int version);
// Family 5 version 3: the settings slice body (entries) for slice code 1, padded to 53 bytes
// with an unknown-free filler (entry 0x01).
QByteArray settingsF5V3();
// Family 3 versions 0 and 3: the settings record (code 0 and its body), mode S/T.
QByteArray settingsF3V03(int version);
// Family 3 version 6: the settings block of record 0x01, mode S/T, at least 37 bytes.
QByteArray settingsF3V6();

// One night's chunks, as the devices write them: a summary with settings and a mask-on/off
// pair spanning seconds, and an event chunk with a statistics record every two minutes and a
// few respiratory events. family 5 uses version 3, family 3 version 6 (both hblock-sized).
Payload nightSummary(int family, int seconds);
Payload nightEvents(int family, int seconds);

} // namespace prs1payload
