#include "support/reimportTest.h"

#include "support/logCapture.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"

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

void ReimportTest::damagedCopyAfterIntact(const QString &path)
{
    QVERIFY(writeIntact());
    QCOMPARE(importData(), intactResult());
    ReimportCase::Damaged damaged;
    QVERIFY(ReimportCase::damageAsRowSays(path, loaderClass(), damaged));
    LogCapture log;
    QCOMPARE(importData(), damaged.result);
    const QString diff = m_case.differenceFromClean();
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    QVERIFY(log.texts(QtDebugMsg).filter(QStringLiteral("is read again")).isEmpty());
    QVERIFY2(ReimportCase::warnsAbout(log, loaderClass(), damaged.path)
                 && !log.problems().filter(damaged.named).isEmpty(),
             qPrintable(log.problems().join('\n')));
    QCOMPARE(f().skippedFiles().size(), 1);
}

void ReimportTest::grownReadsOnlyWhatIsNew(const std::function<bool()> &writeFewer, int fewer,
                                           const std::function<bool()> &writeMore, int more, bool countsStored)
{
    const QString sessions = QStringLiteral("SELECT id, session_id FROM sessions ORDER BY session_id");
    QVERIFY(writeFewer());
    QCOMPARE(importData(), countsStored ? fewer : intactResult());
    const QStringList before = storedtables::rows(sessions);
    QCOMPARE(before.size(), fewer);
    QVERIFY(writeMore());
    LogCapture log;
    QCOMPARE(importData(), countsStored ? more - fewer : intactResult());
    const QStringList after = storedtables::rows(sessions);
    QCOMPARE(after.size(), more);
    for (const QString &row : before)
        QVERIFY2(after.contains(row), qPrintable(row));
    QVERIFY(log.texts(QtDebugMsg).filter(QStringLiteral("is read again")).isEmpty());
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
