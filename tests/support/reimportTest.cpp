#include "support/reimportTest.h"

#include "support/storedProfile.h"

#include "DormLib/import/machineLoader.h"

#include <QtTest>

ReimportTest::ReimportTest() : m_case([this] { return makeLoader(); }) { }

void ReimportTest::damagedThenIntact(const QString &path)
{
    QVERIFY(writeIntact());
    ReimportCase::Damaged damaged;
    QVERIFY(ReimportCase::damageAsRowSays(path, loaderClass(), damaged));
    m_case.damagedThenIntact([this] { return importData(); }, [this] { return writeIntact(); }, damaged, intactResult(),
                             repeatResult());
}

void ReimportTest::initTestCase()
{
    StoredProfile::prepareProcess();
    prepare();
    // What a clean import of the intact data stores; the same for every damage.
    QVERIFY(m_case.restart());
    QVERIFY(writeIntact());
    QCOMPARE(importData(), intactResult());
    m_case.keepAsClean();
    QCOMPARE(m_case.clean().value(QStringLiteral("sessions")).size(), cleanSessions());
}

void ReimportTest::cleanupTestCase()
{
    m_case.close();
    StoredProfile::finishProcess();
}

void ReimportTest::init()
{
    QVERIFY(m_case.restart());
}

void ReimportTest::cleanup()
{
    m_case.close();
}
