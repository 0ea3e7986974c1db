#include "support/dayFixture.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/model/cpap.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/oximeter.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"

#include <QDateTime>
#include <QTimeZone>

DayFixture::DayFixture()
{
    if (!schema::channelsInitialized) {
        initializeStrings();
        schema::init();
    }
    profile = new Profile(QStringLiteral("DayTests"));
    p_profile = profile;

    cpap = new CPAP(profile, 1);
    cpap->m_info.serial = QStringLiteral("CPAP-1");
    cpap->m_info.loadername = loader.loaderName();
    cpap->m_loader = &loader;
    oximeter = new Oximeter(profile, 2);
    oximeter->m_info.serial = QStringLiteral("OXI-1");
    journal = new Machine(profile, 3);
    journal->m_type = MT_JOURNAL;
    journal->m_info.type = MT_JOURNAL;
    for (Machine *m : {cpap, oximeter, journal})
        profile->AddMachine(m);

    day = new Day();
    day->m_date = QDate(2024, 3, 10);
}

DayFixture::~DayFixture()
{
    // The day owns its sessions; the machines' maps only point at them.
    delete day;
    for (Machine *m : {cpap, oximeter, journal}) {
        m->m_sessions.clear();
        m->m_days.clear();
    }
    p_profile = nullptr;
    delete profile;
}

qint64 DayFixture::at(double hours)
{
    const qint64 midnight = QDateTime(QDate(2024, 3, 10), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    return midnight + qint64(hours * 3600000.0);
}

Session *DayFixture::make(Machine *m, qint64 first, qint64 last)
{
    auto *s = new Session(m, m_nextId++);
    s->s_first = first;
    s->s_last = last;
    return s;
}

Session *DayFixture::add(Machine *m, qint64 first, qint64 last)
{
    Session *s = make(m, first, last);
    day->addSession(s);
    return s;
}

Session *DayFixture::addHours(Machine *m, double start, double end)
{
    return add(m, at(start), at(end));
}

void DayFixture::setClinicalMode(bool on)
{
    profile->cpap->setClinicalMode(on);
}

void DayFixture::correctClock(Machine *m, qint64 ms)
{
    TimeCorrectionSpan span;
    span.type = QStringLiteral("offset");
    span.offsetMs = ms;
    m->setClockCorrections({span});
}
