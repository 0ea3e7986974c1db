#include "DormLib/common/constants.h"
#include "DormLib/common/dataFolder.h"
#include "DormLib/common/version.h"
#include "DormLib/database/appPreferencesRepository.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/preferences.h"

#include "support/isolatedSettings.h"
#include "support/testDatabase.h"
#include "support/testMain.h"

#include <QSettings>
#include <QtTest>

namespace {

// Every key the group plants, with its default and the type it is held as.
const QList<QPair<QString, QVariant>> &plantedDefaults()
{
    static const QList<QPair<QString, QVariant>> defaults = {
        {QStringLiteral("ShowPerformance"), false},
        {QStringLiteral("ShowDebug"), false},
        {QStringLiteral("CalendarVisible"), false},
        {QStringLiteral("ScrollDampening"), 50},
        {QStringLiteral("TooltipTimeout"), 2500},
        {QStringLiteral("GraphHeight"), 180},
        {QStringLiteral("DailyPanelWidth"), 390.0},
        {QStringLiteral("RightPanelWidth"), 230.0},
        {QStringLiteral("UseAntiAliasing"), true},
        {QStringLiteral("IncludeSerial"), false},
        {QStringLiteral("CombineSimilarMachines"), true},
        {QStringLiteral("PrintBW"), false},
        {QStringLiteral("DisableDailyGraphTitles"), false},
        {QStringLiteral("EnablePieChart"), false},
        {QStringLiteral("AnimationsAndTransitions"), true},
        {QStringLiteral("SquareWavePlots"), false},
        {QStringLiteral("AllowYAxisScaling"), true},
        {QStringLiteral("GraphTooltips"), true},
        {QStringLiteral("UseFusionTheme"), false},
        {QStringLiteral("UsePixmapCaching"), false},
        {QStringLiteral("OverlayType"), 0},
        {QStringLiteral("AlternatingColorsCombo"), 0},
        {QStringLiteral("OverviewLinechartMode"), 0},
        {QStringLiteral("LineThickness"), 1.0},
        {QStringLiteral("GridLineOpacity"), 64},
        {QStringLiteral("LineCursorMode"), true},
        {QStringLiteral("RightSidebarVisible"), false},
        {QStringLiteral("RightSidebarPanel"), 2},
        {QStringLiteral("LeftSideBarEnable"), -1},
        {QStringLiteral("UserEventPieChart"), false},
        {QStringLiteral("ShowSerialNumbers"), false},
        {QStringLiteral("ShowPersonalData"), true},
        {QStringLiteral("OpenTabAtStart"), 1},
        {QStringLiteral("OpenTabAfterImport"), 0},
        {QStringLiteral("AutoLaunchImport"), false},
        {QStringLiteral("MemoryHog"), false},
        {QStringLiteral("RemoveCardReminder"), true},
        {QStringLiteral("HasSDCardImport"), false},
        {QStringLiteral("NotifyMessagBoxOption"), false},
        {QStringLiteral("DontAskWhenSavingScreenshots"), false},
        {QStringLiteral("Profile"), QString()},
        {QStringLiteral("AutoOpenLastUsed"), true},
        {QStringLiteral("Updates_AutoCheck"), true},
        {QStringLiteral("Updates_CheckFrequency"), 14},
        {QStringLiteral("AllowEarlyUpdates"), false},
        {QStringLiteral("UpdatesLastChecked"), QDateTime()},
        {QStringLiteral("VersionString"), getVersion().toString()},
        {QStringLiteral("Language"), QStringLiteral("en_US")},
        {QStringLiteral("ShowAboutDialog"), 0},
    };
    return defaults;
}

} // namespace

class TestApplicationSettings : public QObject
{
    Q_OBJECT

private:
    IsolatedSettings m_isolatedSettings;

private slots:
    void initTestCase() { QVERIFY(m_isolatedSettings.install(QStringLiteral("tst_applicationSettings"))); }

    void plantsDefaults_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        for (const auto &entry : plantedDefaults())
            QTest::newRow(qPrintable(entry.first)) << entry.first << entry.second;
    }
    void plantsDefaults()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        Preferences store;
        const ApplicationSettings settings(&store);
        QVERIFY(store.contains(key));
        QCOMPARE(store.value(key).metaType(), value.metaType());
        QCOMPARE(store.value(key), value);
    }

    void plantsExactlyTheTable()
    {
        Preferences store;
        const ApplicationSettings settings(&store);
        QStringList expected;
        for (const auto &entry : plantedDefaults())
            expected << entry.first;
        QStringList planted = store.p_preferences.keys();
        planted.sort();
        expected.sort();
        QCOMPARE(planted, expected);
        QCOMPARE(planted.size(), 49);

        // The values kept in members read the planted defaults.
        QVERIFY(settings.useAntiAliasing());
        QVERIFY(settings.graphTooltips());
        QVERIFY(settings.lineCursorMode());
        QVERIFY(settings.animationsAndTransitions());
        QVERIFY(!settings.squareWavePlots());
        QCOMPARE(settings.tooltipTimeout(), 2500);
        QCOMPARE(settings.graphHeight(), 180);
        QCOMPARE(settings.scrollDampening(), 50);
        QCOMPARE(settings.gridLineOpacity(), 64);
        QCOMPARE(settings.lineThickness(), 1.0F);
        QCOMPARE(settings.language(), QStringLiteral("en_US"));
        QVERIFY(settings.profile().isEmpty());
        QCOMPARE(settings.dailyPanelWidth(), 390);
        QCOMPARE(settings.leftSideBarEnable(), -1);
        QVERIFY(!settings.updatesLastChecked().isValid());
    }

    // Stored values survive construction, and the kept values are read from them.
    void keepsStoredValues()
    {
        Preferences store;
        store[kKeyGraphHeight] = 300;
        store[kKeyAppLanguage] = QStringLiteral("fr_FR");
        store[kKeyProfile] = QStringLiteral("jo");
        store[kKeyUseAntiAliasing] = false;
        store[kKeyLineThickness] = 2.5;
        store[kKeyOpenTabAtStart]; // present without a value: no default planted over it
        const ApplicationSettings settings(&store);
        QCOMPARE(settings.graphHeight(), 300);
        QCOMPARE(settings.language(), QStringLiteral("fr_FR"));
        QCOMPARE(settings.profile(), QStringLiteral("jo"));
        QVERIFY(!settings.useAntiAliasing());
        QCOMPARE(settings.lineThickness(), 2.5F);
        QVERIFY(!store.value(kKeyOpenTabAtStart).isValid());
        QCOMPARE(settings.openTabAtStart(), 0);
    }

    void setters()
    {
        Preferences store;
        ApplicationSettings settings(&store);

        settings.setGraphHeight(200);
        QCOMPARE(settings.graphHeight(), 200);
        QCOMPARE(store.value(kKeyGraphHeight), QVariant(200));

        settings.setDailyPanelWidth(300);
        QCOMPARE(store.value(kKeyDailyPanelWidth).metaType(), QMetaType::fromType<int>());
        QCOMPARE(settings.dailyPanelWidth(), 300);

        settings.setLineThickness(1.5F);
        QCOMPARE(store.value(kKeyLineThickness).metaType(), QMetaType::fromType<float>());
        QCOMPARE(settings.lineThickness(), 1.5F);

        settings.setLanguage(QStringLiteral("nl_NL"));
        settings.setProfile(QStringLiteral("sam"));
        QCOMPARE(settings.language(), QStringLiteral("nl_NL"));
        QCOMPARE(store.value(kKeyAppLanguage), QVariant(QStringLiteral("nl_NL")));
        QCOMPARE(store.value(kKeyProfile), QVariant(QStringLiteral("sam")));

        const QDateTime checked(QDate(2024, 5, 6), QTime(7, 8, 9));
        settings.setUpdatesLastChecked(checked);
        QCOMPARE(settings.updatesLastChecked(), checked);

        settings.setUsePixmapCaching(true);
        QCOMPARE(store.value(kKeyUsePixmapCaching), QVariant(true));

        // A key read before any default was planted stays, holding nothing.
        store.p_preferences.remove(kKeyCalendarVisible);
        QVERIFY(!settings.calendarVisible());
        QVERIFY(store.contains(kKeyCalendarVisible));
        QVERIFY(!store.value(kKeyCalendarVisible).isValid());
    }

    void multithreading_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: never stored
        QTest::addColumn<bool>("initially");
        QTest::newRow("never stored") << QVariant() << false;
        QTest::newRow("stored on") << QVariant(true) << true;
        QTest::newRow("stored off") << QVariant(false) << false;
    }
    void multithreading()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, initially);
        Preferences store;
        if (stored.isValid())
            store[kKeyEnableMultithreading] = stored;
        ApplicationSettings settings(&store);
        QCOMPARE(settings.enableMultithreading(), initially);
        QCOMPARE(store.contains(kKeyEnableMultithreading), stored.isValid());

        settings.setEnableMultithreading(!initially);
        QCOMPARE(settings.enableMultithreading(), !initially);
        QCOMPARE(store.value(kKeyEnableMultithreading), QVariant(!initially));
    }

    // Kept in QSettings only; the store's entry of the same name is never consulted.
    void showDatabaseMenu()
    {
        Preferences store;
        store[QStringLiteral("ShowDatabaseMenu")] = true;
        ApplicationSettings settings(&store);
        QVERIFY(!settings.showDatabaseMenu());
        settings.setShowDatabaseMenu(true);
        QVERIFY(settings.showDatabaseMenu());
        QCOMPARE(QSettings().value(QStringLiteral("ShowDatabaseMenu")).toBool(), true);
        QCOMPARE(store.value(QStringLiteral("ShowDatabaseMenu")), QVariant(true));
    }

    // A change lives in memory until the store is saved; a new start reads what was saved.
    void persistsThroughTheStore()
    {
        TestDatabase db;
        QVERIFY(db.open());
        SetAppData(db.dir(), false);
        QVERIFY(AppPreferencesRepository().removeAll());

        {
            Preferences store(QStringLiteral("Preferences"), QString());
            QVERIFY(!store.Open());
            ApplicationSettings settings(&store);
            QVERIFY(store.Save());
            settings.setGraphHeight(200);
        }
        {
            Preferences store(QStringLiteral("Preferences"), QString());
            QVERIFY(store.Open());
            ApplicationSettings settings(&store);
            QCOMPARE(settings.graphHeight(), 180);
            QCOMPARE(settings.dailyPanelWidth(), 390);
            QCOMPARE(settings.lineThickness(), 1.0F);
            QCOMPARE(settings.versionString(), getVersion().toString());
            QVERIFY(settings.autoOpenLastUsed());
            settings.setGraphHeight(200);
            settings.setEnableMultithreading(true);
            QVERIFY(store.Save());
        }
        Preferences store(QStringLiteral("Preferences"), QString());
        QVERIFY(store.Open());
        const ApplicationSettings settings(&store);
        QCOMPARE(settings.graphHeight(), 200);
        QVERIFY(settings.enableMultithreading());
        // The keys that were never given a value (a null date-time) come back without one.
        QVERIFY(!settings.updatesLastChecked().isValid());
        QCOMPARE(store.p_preferences.size(), 50);
    }

    // Without a store the group still answers, from a private one.
    void withoutStore()
    {
        ApplicationSettings settings(nullptr);
        QVERIFY(settings.store());
        QCOMPARE(settings.graphHeight(), 180);
        settings.setEnableMultithreading(true);
        QVERIFY(settings.enableMultithreading());
    }
};

QUILM_TEST_GUILESS_MAIN(TestApplicationSettings)
#include "tst_applicationSettings.moc"
