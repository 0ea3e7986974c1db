#include "support/prs1/prs1Payload.h"

#include "DormLib/loaders/prs1/prs1Chunk.h"

namespace prs1payload {

namespace {

QByteArray fromList(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(quint8(v)));
    return out;
}

} // namespace

Payload &Payload::bytes(std::initializer_list<int> values)
{
    data += fromList(values);
    return *this;
}

Payload &Payload::bytes(const QByteArray &values)
{
    data += values;
    return *this;
}

Payload &Payload::record(int code, std::initializer_list<int> body)
{
    return record(code, fromList(body));
}

Payload &Payload::record(int code, const QByteArray &body)
{
    data.append(char(quint8(code)));
    data += body;
    hblock[quint8(code)] = qint16(body.size());
    return *this;
}

Payload &Payload::timed(int code, int delta, std::initializer_list<int> rest)
{
    return record(code, le16(delta) + fromList(rest));
}

Payload &Payload::timedSized(int code, int delta, int size, std::initializer_list<int> rest)
{
    QByteArray body = le16(delta) + fromList(rest);
    if (body.size() < size)
        body.append(QByteArray(size - body.size(), '\0'));
    return record(code, body);
}

Payload &Payload::size(int code, int bodySize)
{
    hblock[quint8(code)] = qint16(bodySize);
    return *this;
}

QByteArray entry(int code, std::initializer_list<int> values)
{
    QByteArray out;
    out.append(char(quint8(code)));
    out.append(char(quint8(values.size())));
    return out + fromList(values);
}

QByteArray padded(std::initializer_list<int> values, int size)
{
    QByteArray out = fromList(values);
    if (out.size() < size)
        out.append(QByteArray(size - out.size(), '\0'));
    return out;
}

QByteArray le16(int value)
{
    return fromList({value & 0xFF, (value >> 8) & 0xFF});
}

std::unique_ptr<PRS1Chunk> chunk(int family, int version, const Payload &payload, quint32 sessionid,
                                 MachineLoader *loader)
{
    auto c = chunk(family, version, payload.data, sessionid, loader);
    c->hblock = payload.hblock;
    return c;
}

std::unique_ptr<PRS1Chunk> chunk(int family, int version, const QByteArray &data, quint32 sessionid,
                                 MachineLoader *loader)
{
    auto c = std::make_unique<PRS1Chunk>(loader);
    c->fileVersion = (family == 3 && version == 6) || (family == 5 && version == 3) ? 3 : 2;
    c->family = quint8(family);
    c->familyVersion = quint8(version);
    c->sessionid = sessionid;
    c->timestamp = 1700000000;
    c->m_data = data;
    return c;
}

QByteArray settingsF5V012(int version)
{
    const int flex = version == 2 ? 0x02 : 0x82;
    // code, unused, IPAP max, EPAP min, EPAP max, PS min, PS max, backup auto, rate, inspiration,
    // ramp time, ramp pressure, flex
    QByteArray out = fromList({0, 0, 150, 50, 100, 30, 100, 1, 0, 0, 0, 0, flex});
    if (version == 0)
        out += fromList({0x83});
    else
        out += fromList({0x83, 0x00});
    // mask resistance and hose, AHI shown, alarms off
    return out + fromList({0x01, 0x01, 0, 0, 0});
}

QByteArray settingsF5V3()
{
    return entry(0x00, {0}) + entry(0x01, {0}) + entry(0x0a, {120, 32, 80, 24, 64}) + entry(0x14, {1, 0, 0})
        + entry(0x2b, {0}) + entry(0x2c, {0}) + entry(0x2d, {40}) + entry(0x2e, {0, 2}) + entry(0x2f, {0})
        + entry(0x35, {0x8C, 0}) + entry(0x36, {0}) + entry(0x38, {2}) + entry(0x39, {0}) + entry(0x3b, {1})
        + entry(0x3c, {0x80}) + entry(0x3d, {0});
}

QByteArray settingsF3V03(int version)
{
    // From B[2]: S/T, rise time, EPAP 50, IPAP 120, no IPAP max, rise time 3, unlocked, tidal
    // volume filler 20, backup 12 breaths with 1.5 s inspiration, no ramp.
    const QByteArray common = fromList({2, 0, 50, 0, 120, 0, 0, 0, 3, 0, 0, 0, 20, 12, 15, 0, 0, 0, 0});
    if (version == 0)
        return fromList({0, 1, 0}) + common + fromList({0x83, 0, 0, 0});
    return fromList({0, 0}) + common + fromList({0x43, 0x80, 0x10, 22, 0, 0, 0});
}

QByteArray settingsF3V6()
{
    return entry(0x00, {2}) + entry(0x01, {0}) + entry(0x02, {0}) + entry(0x04, {40}) + entry(0x07, {80})
        + entry(0x1E, {2, 12, 15}) + entry(0x2C, {0}) + entry(0x2D, {40}) + entry(0x2E, {3}) + entry(0x2F, {0})
        + entry(0x35, {0x8C, 0}) + entry(0x36, {0}) + entry(0x38, {2}) + entry(0x39, {0}) + entry(0x3B, {1})
        + entry(0x3C, {0x80});
}

Payload nightSummary(int family, int seconds)
{
    Payload p;
    p.record(0, {0});
    if (family == 5) {
        p.record(1, settingsF5V3())
            .timed(3, 0, {0x8C, 0})
            .timed(4, seconds)
            .timedSized(2, 60, 9)
            .record(9, {0, 1, 0, 1, 1, 0, 2, 1, 1});
    } else {
        p.record(1, settingsF3V6())
            .record(2, {0, 1, 1, 1, 1, 0, 2, 1, 0, 3, 1, 0})
            .timed(4, 0, {0x8C, 0})
            .timed(5, seconds)
            .timedSized(3, 60, 7);
    }
    return p;
}

Payload nightEvents(int family, int seconds)
{
    Payload p;
    for (int t = 120, step = 0; t <= seconds; t += 120, ++step) {
        if (family == 5) {
            if (step % 5 == 4)
                p.timed(5, 0, {10}).timed(9, 0).timed(1, 0, {48});
            p.timed(3, 120, {80, 64, 96, 30, 15, 4, 70, 45, 0, 48, 12});
        } else {
            if (step % 5 == 4)
                p.timed(4, 0, {10}).timed(6, 0, {0, 20}).timed(1, 0, {3});
            p.timed(2, 120, {0, 48, 80, 30, 15, 4, 70, 45, 0, 0, 0, 12});
        }
    }
    return p;
}

} // namespace prs1payload
