// A classic BMC card and a Luna G3X card on the day the clocks go forward, read by runs in
// different time zones: recordings around the device's noon, and a card that got more recordings
// of the day since it was stored.

#include "DormLib/loaders/bmc/bmcLoader.h"

#include "support/bmc/bmcZoneCards.h"
#include "support/changeNights.h"
#include "support/storedProfile.h"
#include "support/testMain.h"

#include <QtTest>

using namespace bmczone;

class TestBmcSpringDay : public QObject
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

    // Recordings around the spring day's noon, each card type: every zone stores what a run in
    // UTC stores, none on another's instants; a re-import adds nothing, a rebuild a clean import.
    void classicSpringNoon_data() { changenights::addSpringNoonRows(); }
    void classicSpringNoon()
    {
        const QString diff = springNoonRow(Classic);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }
    void g3xSpringNoon_data() { changenights::addSpringNoonRows(); }
    void g3xSpringNoon()
    {
        const QString diff = springNoonRow(G3x);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // A card stored, then one with more recordings of the spring day: a recording held is kept,
    // and one that reads as the id another is held under is refused.
    void classicHeldIds_data() { changenights::addHeldIdRows(); }
    void classicHeldIds()
    {
        const QString diff = heldIdRow(Classic);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }
    void g3xHeldIds_data() { changenights::addHeldIdRows(); }
    void g3xHeldIds()
    {
        const QString diff = heldIdRow(G3x);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }
};

QUILM_TEST_MAIN(TestBmcSpringDay)
#include "tst_bmcSpringDay.moc"
