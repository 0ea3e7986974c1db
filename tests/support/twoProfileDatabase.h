#pragma once

#include "support/testDatabase.h"

#include <QtGlobal>

// A fresh test database with two profiles, "Jo" and "Sam", for repositories that must keep one
// profile's rows apart from the other's.
//
//     TwoProfileDatabase db;
//     QVERIFY(db.open());
//     ... rows of db.jo() and db.sam() ...
class TwoProfileDatabase : public TestDatabase
{
public:
    // Opens the database as TestDatabase::open does, then adds both profiles; false when a step failed.
    bool open();

    // Their rows in profiles; -1 until open() has added them.
    qint64 jo() const { return m_jo; }
    qint64 sam() const { return m_sam; }

private:
    qint64 m_jo = -1;
    qint64 m_sam = -1;
};
