#pragma once

#include "DormLib/database/deviceTimeCorrectionRepository.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/profile.h"
#include "support/filingProfile.h"
#include "support/recordedRows.h"
#include "support/storedProfile.h"
#include "support/testDatabase.h"

#include <QDateTime>
#include <QtTest>

// The dialog's widget of that object name; the test program stops when there is none.
template <class W>
W *child(QObject &dialog, const char *name)
{
    auto *widget = dialog.findChild<W *>(QLatin1String(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

// An open profile in a fresh database with a CPAP device and an oximeter, both with their machines
// rows, for the clock-correction dialogs.
struct CorrectionFixture
{
    StoredProfile stored;
    Machine *cpap = nullptr;
    Machine *oximeter = nullptr;

    bool open()
    {
        if (!stored.open())
            return false;
        cpap = stored.profile()->CreateMachine(MachineInfo(MT_CPAP, 0, QStringLiteral("TestCPAP"),
                                                           QStringLiteral("Acme"), QStringLiteral("Breather"),
                                                           QString(), QStringLiteral("C-1"), QString()));
        oximeter = stored.profile()->CreateMachine(MachineInfo(MT_OXIMETER, 0, QStringLiteral("TestOxi"), QString(),
                                                               QString(), QString(), QStringLiteral("X-9"), QString()));
        cpap->m_databaseId = recordedrows::addMachine(stored.db(), stored.profileRow(), 1);
        oximeter->m_databaseId = recordedrows::addMachine(stored.db(), stored.profileRow(), 2);
        return cpap->m_databaseId > 0 && oximeter->m_databaseId > 0;
    }

    // A night of data of machine on date (from 22:00 local time).
    static void addNight(Machine *machine, const QDate &date)
    {
        const qint64 first = QDateTime(date, QTime(22, 0)).toMSecsSinceEpoch();
        QVERIFY(machine->AddSession(FilingProfile::session(machine, first, 60)));
    }

    static qint64 addRow(Machine *machine, const QString &from, const QString &to, const QString &type, qint64 offsetMs,
                         qint64 c0 = 0, double c1 = 0)
    {
        DeviceTimeCorrection row;
        row.machine_id = machine->m_databaseId;
        row.date_from = from;
        row.date_to = to;
        row.type = type;
        row.offset_ms = offsetMs;
        row.c0_ms = c0;
        row.c1 = c1;
        return DeviceTimeCorrectionRepository().create(row);
    }

    // Active rows as "from|to|type|offset", by date_from then id.
    static QStringList activeRows(Machine *machine)
    {
        QStringList rows;
        for (const DeviceTimeCorrection &row : DeviceTimeCorrectionRepository().findActive(machine->m_databaseId))
            rows << QStringLiteral("%1|%2|%3|%4").arg(row.date_from, row.date_to, row.type).arg(row.offset_ms);
        return rows;
    }

    int allRowCount() const { return recordedrows::rowCount(stored.db(), QStringLiteral("device_time_corrections")); }
};
