#include "DormLib/loaders/yuwell/yuwellFormatC.h"

#include "DormLib/loaders/yuwell/yuwellLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDebug>
#include <QFile>
#include <QtEndian>

namespace {

const int kHeader = 60;
const int kRecordSize = 40;

// A time of the header (a full year, then month to second) on the device's clock.
qint64 headerTime(const QByteArray &h, int at)
{
    auto b = [&h](int i) { return int(quint8(h.at(i))); };
    return YuwellFormat::deviceTime(qFromLittleEndian<qint16>(h.constData() + at), b(at + 2), b(at + 3), b(at + 4),
                                    b(at + 5), b(at + 6));
}

} // namespace

bool YuwellFormatC::detect()
{
    const QStringList &serials = this->serials();
    if (serials.isEmpty())
        return false;
    qDebug() << "Found Yuwell format C serial number: " << serials;
    return true;
}

bool YuwellFormatC::readSessionFile(Machine *machine, const QString &path)
{
    QFile file(path);
    QByteArray h;
    if (!openSessionFile(file, kHeader, &h))
        return false;
    const Span span = spanOf(headerTime(h, 0), headerTime(h, 7));
    if (!span.isValid()) {
        damaged("YuwellFormatC::readSessionFile: no valid start or end time in " + path, path,
                QStringLiteral("it holds no valid start or end time"));
        return false;
    }
    const Sources sources{{path}, {}};
    if (held(machine, span, sources))
        return true;
    auto *session = newSession(machine, span);
    auto list = [session](ChannelID channel, float gain) {
        return session->AddEventList(channel, EventListType::Event, gain, 0.0F, 0.0F, 0.0F, 0.0F);
    };
    EventList *leak = list(ch::LeakTotal, 0.1F);
    EventList *pressure = list(ch::Pressure, 0.1F);
    EventList *ipap = list(ch::IPAP, 0.1F);
    EventList *epap = list(ch::EPAP, 0.1F);
    EventList *obstructive = list(ch::Obstructive, 1.0F);
    EventList *clearAirway = list(ch::ClearAirway, 1.0F);
    EventList *hypopnea = list(ch::Hypopnea, 1.0F);
    EventList *tidal = list(ch::TidalVolume, 1.0F);
    EventList *respRate = list(ch::RespRate, 1.0F);
    const int count = qFromLittleEndian<qint16>(h.constData() + 14);
    QList<int> cpapPressures; // by minute, 0 where a minute is of another mode
    int rampMinutes = 0;
    bool cpap = false;
    qint64 time = session->first();
    for (int k = 0; k < count; ++k, time += 60000) {
        YuwellLoader::processPendingEvents();
        const QByteArray r = file.read(kRecordSize);
        if (r.size() < kRecordSize) {
            // The whole records read before stay in the session.
            damaged("YuwellFormatC::readSessionFile: Yuwell Session Record Short " + path, path,
                    QStringLiteral("its last record is cut short"), true);
            break;
        }
        auto byte = [&r](int at) { return int(quint8(r.at(at))); };
        const int mode = byte(1);
        if (k == 0) {
            // The first minute gives the settings; a session without minutes has none.
            auto &settings = session->settings();
            if (mode == 0) {
                settings[ch::PAPMode] = 1;
                // Byte 13 is the ramp's start and byte 18 its minutes; no byte holds the CPAP
                // pressure, which is found once the minutes are read.
                rampMinutes = byte(18);
                setRamp(session, rampMinutes, byte(13));
                cpap = true;
            } else if (mode <= 5) {
                settings[ch::PAPMode] = mode <= 3 ? 3 : mode == 4 ? 8 : 5;
                settings[ch::IPAP] = qFromLittleEndian<quint16>(r.constData() + 2) / 10.0;
                settings[ch::EPAP] = qFromLittleEndian<quint16>(r.constData() + 4) / 10.0;
            } else if (mode == 6) {
                settings[ch::PAPMode] = 2;
                // The file holds no maximum pressure: none is stored.
                settings[ch::PressureMin] = byte(12) / 10.0;
            } else {
                settings[ch::PAPMode] = 0;
            }
        }
        cpapPressures.append(mode == 0 ? byte(12) : 0);
        if (mode == 0 || mode == 6) {
            pressure->AddEvent(time, qint16(byte(12)));
        } else if (mode <= 5) {
            ipap->AddEvent(time, qFromLittleEndian<qint16>(r.constData() + 2));
            epap->AddEvent(time, qFromLittleEndian<qint16>(r.constData() + 4));
        }
        tidal->AddEvent(time, qFromLittleEndian<qint16>(r.constData() + 21));
        respRate->AddEvent(time, qint16(byte(34)));
        addMinuteEvents(obstructive, time, byte(35));
        addMinuteEvents(hypopnea, time, byte(36));
        addMinuteEvents(clearAirway, time, byte(38));
        if (byte(23) != 0)
            leak->AddEvent(time, qint16(byte(23)));
    }
    if (cpap)
        setSettledPressure(session, cpapPressures, rampMinutes);
    finishSession(session, sources);
    return true;
}
