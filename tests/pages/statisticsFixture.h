#pragma once

#include "support/dayFixture.h"
#include "support/filingProfile.h"
#include "support/sessionData.h"
#include "support/storedProfile.h"

#include "DormLib/import/machineLoader.h"
#include "DormLib/model/cpap.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/oximeter.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QList>
#include <QTime>
#include <QVector>

#include <memory>

namespace statisticsFixture {

// A night from 22:00 is filed on the date it starts (the day splits at noon).
inline qint64 evening(QDate date, int hour = 22)
{
    return QDateTime(date, QTime(hour, 0)).toMSecsSinceEpoch();
}

// The open profile of a fresh database with a CPAP machine (its loader registered, so the
// settings-change cache finds it again) and an oximeter; the tests add nights.
class StatisticsProfile
{
public:
    // Without withCpap the profile has only the oximeter.
    explicit StatisticsProfile(const QString &cpapModel = QStringLiteral("AirTest 10"), bool withCpap = true)
        : stored(std::make_unique<StoredProfile>())
    {
        opened = stored->open() && QDir().mkpath(stored->filing().profileFolder());
        loader = new TestCPAPLoader(QStringLiteral("StatTest"));
        registerLoader(loader);
        if (withCpap)
            cpap = addCpap(QStringLiteral("SN-1"), cpapModel);
        MachineInfo oxi;
        oxi.type = MT_OXIMETER;
        oxi.serial = QStringLiteral("OX-1");
        oxi.brand = QStringLiteral("Pulsey");
        oxi.model = QStringLiteral("O2");
        oxi.loadername = QStringLiteral("StatOxi");
        oximeter = profile()->CreateMachine(oxi);
        oximeter->SaveToDatabase();
        Profile *p = profile();
        p->session->setPreloadSummaries(true);
        p->cpap->setComplianceHours(4.0F);
        p->general->setStatReportMode(0);
        p->general->setCalculateRDI(false);
    }

    Profile *profile() const { return stored->profile(); }

    Machine *addCpap(const QString &serial, const QString &model, const QString &brand = QStringLiteral("Breathe"))
    {
        // Made as an import makes it, so the profile finds it again by loader and serial.
        MachineInfo info;
        info.type = MT_CPAP;
        info.serial = serial;
        info.brand = brand;
        info.model = model;
        info.modelnumber = QStringLiteral("X1");
        info.loadername = loader->loaderName();
        Machine *m = profile()->CreateMachine(info);
        m->m_loader = loader;
        m->SaveToDatabase();
        return m;
    }

    // A CPAP night from hour (22:00) of date, fixed pressure, the obstructive apneas and hypopneas
    // spread over it, a steady leak of 20, and one event an hour in of each extra channel.
    Session *addNight(QDate date, double pressure, int obstructive, int hypopnea, double hours = 6.0,
                      Machine *machine = nullptr, const QList<ChannelID> &extra = {}, int hour = 22)
    {
        machine = machine ? machine : cpap;
        const qint64 first = evening(date, hour);
        const qint64 minutes = qint64(hours * 60);
        Session *s = FilingProfile::session(machine, first, minutes);
        const auto spread = [&](int n) {
            QList<TimedValue> events;
            for (int i = 0; i < n; ++i)
                events.append({first + (i + 1) * minutes * kMinute / (n + 1), 10});
            return events;
        };
        if (obstructive > 0)
            addFlagEvents(*s, ch::Obstructive, spread(obstructive));
        if (hypopnea > 0)
            addFlagEvents(*s, ch::Hypopnea, spread(hypopnea));
        for (ChannelID code : extra)
            addFlagEvents(*s, code, {{first + kHour, 10}});
        const int samples = int(minutes);
        addSteadyWaveform(*s, ch::Leak, first, samples, 20, 60000.0F);
        addWaveform(*s, ch::Pressure, first, QVector<qint16>(samples, qint16(pressure * 10)), 60000.0F, 0.1F);
        s->s_settings[ch::PAPMode] = 1;
        s->s_settings[ch::Pressure] = pressure;
        return file(s, machine);
    }

    // A night known only from the device's summary, stored as a summary-only importer stores it:
    // event indices with their counts as index times hours (rarely whole), a fixed pressure
    // setting and the reported maximum leak, but no samples.
    Session *addSummaryNight(QDate date, double pressure, float obstructiveIndex, float hypopneaIndex,
                             double hours = 6.0)
    {
        Session *s = FilingProfile::session(cpap, evening(date), qint64(hours * 60));
        s->setSummaryOnly(true);
        for (const auto &[code, index] : {std::pair<ChannelID, float>{ch::Obstructive, obstructiveIndex},
                                          std::pair<ChannelID, float>{ch::Hypopnea, hypopneaIndex}}) {
            if (index > 0) {
                s->setCph(code, index);
                s->setCount(code, float(double(index) * hours));
            }
        }
        s->setMax(ch::Leak, 42);
        s->s_settings[ch::PAPMode] = 1;
        s->s_settings[ch::Pressure] = pressure;
        cpap->AddSession(s);
        s->StoreToDatabase();
        return s;
    }

    // An oximetry recording from hour of date, SpO2 95 and pulse 60.
    Session *addOximetry(QDate date, double hours, int hour = 21)
    {
        const qint64 first = evening(date, hour);
        const qint64 minutes = qint64(hours * 60);
        Session *s = FilingProfile::session(oximeter, first, minutes);
        addSteadyWaveform(*s, ch::SPO2, first, int(minutes), 95, 60000.0F);
        addSteadyWaveform(*s, ch::Pulse, first, int(minutes), 60, 60000.0F);
        return file(s, oximeter);
    }

    // A CPAP session of minutes from 05:00 after the night of date, switched off by the user.
    Session *addDisabled(QDate date, int minutes, double pressure = 8.0)
    {
        Session *s = FilingProfile::session(cpap, evening(date.addDays(1), 5), minutes);
        s->s_settings[ch::PAPMode] = 1;
        s->s_settings[ch::Pressure] = pressure;
        file(s, cpap);
        s->setEnabled(false);
        day(date)->invalidate();
        return s;
    }

    // An enabled CPAP session without length holding one obstructive apnea: a used day of 0 hours.
    Session *addNightWithoutHours(QDate date)
    {
        Session *s = FilingProfile::session(cpap, evening(date), 0);
        addFlagEvents(*s, ch::Obstructive, {{evening(date), 10}});
        s->s_settings[ch::PAPMode] = 1;
        s->s_settings[ch::Pressure] = 8.0;
        s->UpdateSummaries();
        cpap->AddSession(s);
        return s;
    }

    Day *day(QDate date) const { return profile()->FindDay(date, MT_UNKNOWN); }

    std::unique_ptr<StoredProfile> stored;
    bool opened = false;
    TestCPAPLoader *loader = nullptr;
    Machine *cpap = nullptr;
    Machine *oximeter = nullptr;

private:
    Session *file(Session *s, Machine *machine)
    {
        s->UpdateSummaries();
        machine->AddSession(s);
        s->StoreToDatabase();
        s->StoreEventsToDatabase();
        return s;
    }
};

} // namespace statisticsFixture

using namespace statisticsFixture;
