// A classic BMC card and a Luna G3X card of a device in use around the clock across the day the
// clocks go forward, read by runs in different time zones.

#include "DormLib/loaders/bmc/bmcLoader.h"

#include "support/bmc/bmcZoneCards.h"
#include "support/changeNights.h"
#include "support/storedProfile.h"
#include "support/testMain.h"

#include <QtTest>

using namespace bmczone;

class TestBmcAroundTheClock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        BmcLoader().registerChannels();
    }
    void cleanupTestCase() { StoredProfile::finishProcess(); }
    void cleanup() { deleteLoaders(); }

    // For two days and for five, each card type: every recording once, each on its day as in a
    // UTC run; a re-import adds nothing, a rebuild a clean import. A classic card's day ends at
    // the next noon, where a recording can start. (The G3 cards share the clock; their hourly card
    // is left out for time.)
    void classicAroundTheClock_data() { changenights::addAroundTheClockRows(); }
    void classicAroundTheClock()
    {
        const QString diff = springNoonRow(Classic);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }
    void g3xAroundTheClock_data() { changenights::addAroundTheClockRows(false); }
    void g3xAroundTheClock()
    {
        const QString diff = springNoonRow(G3x);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }
};

QUILM_TEST_MAIN(TestBmcAroundTheClock)
#include "tst_bmcAroundTheClock.moc"
