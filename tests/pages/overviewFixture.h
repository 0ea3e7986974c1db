#pragma once

#include "dailyFixture.h"

#include "pages/overview.h"
#include "pages/overviewLayout.h"

#include "DormLib/profiles/journal.h"
#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"

#include <QDateTime>

namespace overviewFixture {

// The overview's profile: nights of a CPAP machine (and of an oximeter where a test asks), each
// with its settings and event counts, and journal entries. Nights are not stored.
struct OverviewProfile : DailyProfile {
    bool open()
    {
        if (!DailyProfile::open())
            return false;
        cpap = addMachine<CPAP>(QStringLiteral("C1"));
        return true;
    }

    // A night from 22:00 of date, hours long, with obstructive apneas and hypopneas spread over
    // it, a steady leak and a pressure of 8 + date's day of month / 4 cmH2O.
    Session *night(QDate date, double hours, int obstructive, int hypopnea, Machine *machine = nullptr)
    {
        machine = machine ? machine : cpap;
        const qint64 first = evening(date);
        const qint64 length = qint64(hours * 3600000.0);
        Session *s = FilingProfile::session(machine, first, qint64(hours * 60));
        if (machine == cpap) {
            QList<TimedValue> apneas;
            QList<TimedValue> hypopneas;
            for (int i = 0; i < obstructive; ++i)
                apneas.append({first + length * (i + 1) / (obstructive + 1), 12});
            for (int i = 0; i < hypopnea; ++i)
                hypopneas.append({first + length * (2 * i + 1) / (2 * hypopnea + 2), 14});
            addEvents(*s, ch::Obstructive, apneas);
            addEvents(*s, ch::Hypopnea, hypopneas);
            addSteadyWaveform(*s, ch::Leak, first, int(hours * 60), qint16(6 + date.day() % 5), 60000.0F);
            s->settings()[ch::PAPMode] = 1;
            s->settings()[ch::Pressure] = 8.0 + date.day() / 4.0;
        } else {
            addSteadyWaveform(*s, ch::SPO2, first, int(hours * 60), 96, 60000.0F);
        }
        s->UpdateSummaries();
        machine->AddSession(s);
        return s;
    }

    // A journal entry of weight kg on date.
    void weight(QDate date, double kg)
    {
        Session *journal = GetOrCreateJournalSession(date);
        journal->settings()[ch::Weight] = kg;
    }

    CPAP *cpap = nullptr;
};

// The graph names of a view in display order.
inline QStringList graphNames(const gGraphView *view)
{
    QStringList names;
    for (gGraph *graph : view->graphs())
        names << graph->name();
    return names;
}

inline QDate localDate(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs).date();
}

} // namespace overviewFixture

using namespace overviewFixture;
