#pragma once

#include "DormLib/model/session.h"

#include "support/testDatabase.h"

#include <QString>
#include <QtGlobal>

#include <memory>

class EventList;
class Machine;
class Profile;

// A database with a profile row and a CPAP machine row, and the Profile (also p_profile) and
// Machine objects standing for them, with the channel registry built: the base of the session
// storage tests. One at a time.
class StoredSessionFixture
{
public:
    StoredSessionFixture();
    ~StoredSessionFixture();
    StoredSessionFixture(const StoredSessionFixture &) = delete;
    StoredSessionFixture &operator=(const StoredSessionFixture &) = delete;

    // Opens the database and writes the two rows; the objects take their row ids.
    bool open();

    // A session of the machine from first (ms), minutes long; not filed, the caller owns it.
    std::unique_ptr<Session> session(SessionID id, qint64 first, qint64 minutes) const;

    // Rows of a table; -1 when it cannot be counted.
    int rows(const QString &table) const;
    // Until allowInserts, inserting into table fails (where condition, an SQL expression on NEW,
    // holds; always when it is empty), as a broken table would.
    bool refuseInserts(const QString &table, const QString &condition = QString());
    bool allowInserts(const QString &table);

    TestDatabase db;
    std::unique_ptr<Profile> profile;
    Machine *machine = nullptr; // owned by the profile
    qint64 profileRowId = 0;
    qint64 machineRowId = 0;
};

// The first difference between two event lists in header or samples; empty when there is none.
QString eventListDifference(const EventList &expected, const EventList &actual);
