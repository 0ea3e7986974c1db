#pragma once

#include "support/filingProfile.h"
#include "support/sessionData.h"
#include "support/storedProfile.h"

#include "DormLib/model/cpap.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/oximeter.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTime>
#include <QVector>

#include <cmath>
#include <memory>

namespace dailyFixture {

// A night from 22:00 to 04:00 is filed on the date it starts (the day splits at noon).
inline qint64 evening(QDate date, double hoursAfter22 = 0.0)
{
    return QDateTime(date, QTime(22, 0)).toMSecsSinceEpoch() + qint64(hoursAfter22 * 3600000.0);
}

// The open profile of a fresh database with the machines a test adds; their sessions carry
// synthetic recordings and are stored, so that a day whose events were freed loads them again.
struct DailyProfile {
    DailyProfile() : stored(std::make_unique<StoredProfile>()) {}

    bool open() { return stored->open(); }
    Profile *profile() const { return stored->profile(); }

    template <class M>
    M *addMachine(const QString &serial)
    {
        M *machine = stored->filing().addMachine<M>();
        machine->m_info.serial = serial;
        machine->m_info.loadername = QStringLiteral("Test");
        machine->SaveToDatabase();
        return machine;
    }

    // A six-hour night of machine from 22:00 of date recording the channels named by code:
    // waveforms that breathe, and an event every half hour for flag channels.
    Session *addNight(Machine *machine, QDate date, const QStringList &codes)
    {
        const qint64 first = evening(date);
        Session *s = FilingProfile::session(machine, first, 6 * 60);
        for (const QString &code : codes) {
            const ChannelID id = schema::channel[code].id();
            if (schema::channel[id].type() == schema::FLAG) {
                QList<TimedValue> events;
                for (int i = 1; i < 12; ++i)
                    events.append({first + i * 30 * kMinute, 10});
                addEvents(*s, id, events);
                continue;
            }
            const int seconds = 6 * 3600;
            const int step = code == QLatin1String("FlowRate") ? 1 : 60;
            QVector<qint16> samples;
            for (int t = 0; t < seconds; t += step) {
                const double breath = std::sin(2.0 * M_PI * t / 4.0);
                const double drift = std::sin(2.0 * M_PI * t / 5400.0);
                samples.append(qint16(code == QLatin1String("FlowRate") ? 30 * breath : 10 + 4 * drift));
            }
            addWaveform(*s, id, first, samples, float(step * 1000));
        }
        s->UpdateSummaries();
        machine->AddSession(s);
        s->StoreToDatabase();
        s->StoreEventsToDatabase();
        return s;
    }

    std::unique_ptr<StoredProfile> stored;
};

} // namespace dailyFixture

using namespace dailyFixture;
