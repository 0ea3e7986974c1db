#include <QtTest>

#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/doctorInfo.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/oximetrySettings.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/userInfo.h"
#include "DormLib/profiles/viewSettings.h"
#include "support/testMain.h"

#include <functional>

namespace {

// The seven groups of one store, built in the order a profile builds them.
struct Groups
{
    explicit Groups(Preferences *store)
        : doctor(store), user(store), cpap(store), oxi(store), appearance(store), session(store), general(store)
    {
    }
    void refresh()
    {
        cpap.refreshCache();
        session.refreshCache();
        appearance.refreshCache();
        general.refreshCache();
    }
    DoctorInfo doctor;
    UserInfo user;
    CPAPSettings cpap;
    OximetrySettings oxi;
    ViewSettings appearance;
    ImportSettings session;
    GeneralProfileSettings general;
};

QDateTime defaultCutOff(const QTime &split)
{
    return QDateTime(QDate::currentDate().addYears(-1), split);
}

// Every key a fresh store receives, with the value and type planted.
QList<QPair<QString, QVariant>> seededKeys()
{
    const QString none;
    return {
        {"DoctorName", none}, {"DoctorPhone", none}, {"DoctorEmail", none}, {"DoctorPractice", none},
        {"DoctorAddress", none}, {"DoctorPatientID", none},

        {"DOB", QDate(1970, 1, 1)}, {"FirstName", none}, {"LastName", none}, {"UserName", none},
        {"Address", none}, {"Phone", none}, {"EmailAddress", none}, {"Country", none}, {"Height", 0.0},
        {"Gender", 0}, {"TimeZone", none},

        {"ComplianceHours", 4.0F}, {"ClinicalMode", false}, {"SteadyBreathing", 0}, {"ShowLeaksMode", 0},
        {"MaskStartDate", QDate()}, {"MaskDescription", none}, {"MaskType", 0}, {"CPAPPrescribedMode", 0},
        {"CPAPPrescribedMinPressure", 0.0F}, {"CPAPPrescribedMaxPressure", 0.0F}, {"UntreatedAHI", 0.0F},
        {"CPAPNotes", none}, {"DateDiagnosed", QDate()}, {"UserFlowRestriction", 20.0F},
        {"UserEventDuration", 8.0F}, {"UserFlowRestriction2", 50.0F}, {"UserEventDuration2", 8.0F},
        {"UserEventDuplicates", false}, {"UserEventFlagging", false}, {"AHIWindow", 60.0}, {"AHIReset", false},
        {"LeakRedline", 24.0F}, {"ShowLeakRedline", true}, {"ResyncFromUserFlagging", false},
        {"AutoImport", false}, {"BrickWarning", true}, {"WarnOnDifferentSDCard", true},
        {"LastSDCardSerial", none}, {"LastSDCardLoader", none}, {"CalculateUnintentionalLeaks", true},
        {"Custom4cmH2OLeaks", 20.167}, {"Custom20cmH2OLeaks", 48.333}, {"ClockDrift", 0},
        {"EventPostcontext", 0.0}, {"ConsolidateEvents", false},

        {"EnableOximetry", false}, {"DefaultOxiDevice", none}, {"SyncOximeterClock", true}, {"OximeterType", 0},
        {"SkipOxiIntroScreen", false}, {"SPO2DropDuration", 8.0}, {"SPO2DropPercentage", 3.0},
        {"PulseChangeDuration", 8.0}, {"PulseChangeBPM", 5.0}, {"OxiDiscardThreshold", 0.0},
        {"oxiDesaturationThreshold", 88.0}, {"flagPulseAbove", 99.0}, {"flagPulseBelow", 40.0},
        {"baseSpO2Option", 0}, {"SpO2BaselineMethod", 0}, {"SpO2BaselineWindow", 120},
        {"SpO2ManualBaseline", 95}, {"SpO2BaselinePercentile", 50},

        {"EventFlagSessionBar", false}, {"ZombieMode", false},

        {"DaySplitTime", QTime(12, 0)}, {"PreloadSummaries", false}, {"CombineCloserSessions", 240.0},
        {"IgnoreShorterSessions", 5.0}, {"BackupCardData", true}, {"CompressBackupData", false},
        {"CompressSessionData", false}, {"IgnoreOlderSessions", false},
        {"IgnoreOlderSessionsDate", defaultCutOff(QTime(12, 0))}, {"LockSummarySessions", true},
        {"WarnOnUntestedMachine", true}, {"WarnOnUnexpectedData", true}, {"SplitNonCPAPSessions", false},

        {"UnitSystem", 1}, {"EventWindowSize", 3.0}, {"SkipEmptyDays", true}, {"RebuildCache", false},
        {"CalculateRDI", false}, {"PrefCalcMiddle", 0}, {"PrefCalcPercentile", 95.0}, {"PrefCalcMax", 0},
        {"StatReportMode", 0}, {"StatReportDate", QDate()}, {"StatReportRangeStart", QDate()},
        {"StatReportRangeEnd", QDate()}, {"ShowUnknownFlags", false}, {"LastOverviewRange", 4},
        {"SkipTimeAlignWelcome", false},
    };
}

// One getter and setter pair: the value the setter is given, another value written into the store
// past the setter, and whether the getter answers from a member until the next refresh.
struct Accessor
{
    QString key;
    std::function<void(Groups &, const QVariant &)> set;
    std::function<QVariant(Groups &)> get;
    QVariant value;
    QVariant other;
    bool cached;
};

#define ACCESSOR(group, Key, getter, setter, T, v1, v2, isCached)                                                    \
    Accessor{QStringLiteral(#Key), [](Groups &g, const QVariant &v) { g.group.setter(v.value<T>()); },                \
             [](Groups &g) { return QVariant::fromValue<T>(g.group.getter()); }, QVariant::fromValue<T>(v1),        \
             QVariant::fromValue<T>(v2), isCached}

const QList<Accessor> &accessorTable()
{
    static const QList<Accessor> table = {
        ACCESSOR(doctor, DoctorName, doctorName, setDoctorName, QString, "Dr Who", "Dr No", false),
        ACCESSOR(doctor, DoctorPhone, doctorPhone, setDoctorPhone, QString, "555", "556", false),
        ACCESSOR(doctor, DoctorEmail, doctorEmail, setDoctorEmail, QString, "a@b.org", "c@d.org", false),
        ACCESSOR(doctor, DoctorPractice, doctorPractice, setDoctorPractice, QString, "Clinic", "Other", false),
        ACCESSOR(doctor, DoctorAddress, doctorAddress, setDoctorAddress, QString, "1 Road", "2 Road", false),
        ACCESSOR(doctor, DoctorPatientID, doctorPatientID, setDoctorPatientID, QString, "P-1", "P-2", false),

        ACCESSOR(user, DOB, dob, setDOB, QDate, QDate(1980, 2, 29), QDate(1990, 1, 1), false),
        ACCESSOR(user, FirstName, firstName, setFirstName, QString, "Jo", "Al", false),
        ACCESSOR(user, LastName, lastName, setLastName, QString, "Doe", "Roe", false),
        ACCESSOR(user, UserName, userName, setUserName, QString, "jo", "al", false),
        ACCESSOR(user, Address, address, setAddress, QString, "Here", "There", false),
        ACCESSOR(user, Phone, phone, setPhone, QString, "1", "2", false),
        ACCESSOR(user, EmailAddress, emailAddress, setEmailAddress, QString, "jo@x", "al@x", false),
        ACCESSOR(user, Country, country, setCountry, QString, "Ireland", "Wales", false),
        ACCESSOR(user, Height, height, setHeight, double, 172.5, 180.0, false),
        ACCESSOR(user, Gender, gender, setGender, int, 2, 1, false),
        ACCESSOR(user, TimeZone, timeZone, setTimeZone, QString, "Europe/Dublin", "UTC", false),

        ACCESSOR(cpap, ComplianceHours, complianceHours, setComplianceHours, float, 5.0F, 6.0F, true),
        ACCESSOR(cpap, ClinicalMode, clinicalMode, setClinicalMode, bool, true, false, true),
        ACCESSOR(cpap, SteadyBreathing, steadyBreathing, setSteadyBreathing, int, 2, 1, false),
        ACCESSOR(cpap, CPAPPrescribedMode, cpapPrescribedMode, setCPAPPrescribedMode, int, 3, 1, false),
        ACCESSOR(cpap, CPAPPrescribedMinPressure, cpapPrescribedMinPressure, setCPAPPrescribedMinPressure, float,
                 6.5F, 7.0F, false),
        ACCESSOR(cpap, CPAPPrescribedMaxPressure, cpapPrescribedMaxPressure, setCPAPPrescribedMaxPressure, float,
                 15.5F, 16.0F, false),
        ACCESSOR(cpap, UntreatedAHI, untreatedAHI, setUntreatedAHI, float, 31.5F, 20.0F, false),
        ACCESSOR(cpap, CPAPNotes, cpapNotes, setCPAPNotes, QString, "notes", "more", false),
        ACCESSOR(cpap, DateDiagnosed, dateDiagnosed, setDateDiagnosed, QDate, QDate(2020, 5, 1), QDate(2021, 1, 2),
                 false),
        ACCESSOR(cpap, UserFlowRestriction, userFlowRestriction, setUserFlowRestriction, float, 30.0F, 35.0F, true),
        ACCESSOR(cpap, UserEventDuration, userEventDuration, setUserEventDuration, float, 10.0F, 12.0F, true),
        ACCESSOR(cpap, UserFlowRestriction2, userFlowRestriction2, setUserFlowRestriction2, float, 40.0F, 45.0F,
                 true),
        ACCESSOR(cpap, UserEventDuration2, userEventDuration2, setUserEventDuration2, float, 9.0F, 11.0F, true),
        ACCESSOR(cpap, UserEventDuplicates, userEventDuplicates, setUserEventDuplicates, bool, true, false, true),
        ACCESSOR(cpap, UserEventFlagging, userEventFlagging, setUserEventFlagging, bool, true, false, true),
        ACCESSOR(cpap, AHIWindow, ahiWindow, setAHIWindow, float, 30.0F, 45.0F, true),
        ACCESSOR(cpap, AHIReset, ahiReset, setAHIReset, bool, true, false, true),
        ACCESSOR(cpap, LeakRedline, leakRedline, setLeakRedline, float, 30.0F, 28.0F, true),
        ACCESSOR(cpap, ShowLeakRedline, showLeakRedline, setShowLeakRedline, bool, false, true, true),
        ACCESSOR(cpap, ResyncFromUserFlagging, resyncFromUserFlagging, setResyncFromUserFlagging, bool, true, false,
                 true),
        ACCESSOR(cpap, AutoImport, autoImport, setAutoImport, bool, true, false, false),
        ACCESSOR(cpap, BrickWarning, brickWarning, setBrickWarning, bool, false, true, false),
        ACCESSOR(cpap, WarnOnDifferentSDCard, warnOnDifferentSDCard, setWarnOnDifferentSDCard, bool, false, true,
                 false),
        ACCESSOR(cpap, LastSDCardSerial, lastSDCardSerial, setLastSDCardSerial, QString, "23161234567", "1", false),
        ACCESSOR(cpap, LastSDCardLoader, lastSDCardLoader, setLastSDCardLoader, QString, "ResMed", "PRS1", false),
        ACCESSOR(cpap, CalculateUnintentionalLeaks, calculateUnintentionalLeaks, setCalculateUnintentionalLeaks, bool,
                 false, true, true),
        ACCESSOR(cpap, Custom4cmH2OLeaks, custom4cmH2OLeaks, setCustom4cmH2OLeaks, double, 21.5, 22.5, true),
        ACCESSOR(cpap, Custom20cmH2OLeaks, custom20cmH2OLeaks, setCustom20cmH2OLeaks, double, 50.5, 51.5, true),
        ACCESSOR(cpap, ClockDrift, clockDrift, setClockDrift, int, -30, 45, true),
        ACCESSOR(cpap, EventPostcontext, eventPostcontext, setEventPostcontext, double, 15.0, 20.0, true),
        ACCESSOR(cpap, ConsolidateEvents, consolidateEvents, setConsolidateEvents, bool, true, false, true),

        ACCESSOR(oxi, DefaultOxiDevice, defaultOxiDevice, setDefaultOxiDevice, QString, "CMS50", "Other", false),
        ACCESSOR(oxi, SyncOximeterClock, syncOximeterClock, setSyncOximeterClock, bool, false, true, false),
        ACCESSOR(oxi, OximeterType, oximeterType, setOximeterType, int, 2, 3, false),
        ACCESSOR(oxi, SkipOxiIntroScreen, skipOxiIntroScreen, setSkipOxiIntroScreen, bool, true, false, false),
        ACCESSOR(oxi, SPO2DropDuration, spo2DropDuration, setSPO2DropDuration, double, 10.0, 12.0, false),
        ACCESSOR(oxi, SPO2DropPercentage, spo2DropPercentage, setSPO2DropPercentage, double, 4.0, 5.0, false),
        ACCESSOR(oxi, PulseChangeDuration, pulseChangeDuration, setPulseChangeDuration, double, 9.0, 10.0, false),
        ACCESSOR(oxi, PulseChangeBPM, pulseChangeBPM, setPulseChangeBPM, double, 6.0, 7.0, false),
        ACCESSOR(oxi, OxiDiscardThreshold, oxiDiscardThreshold, setOxiDiscardThreshold, double, 10.0, 20.0, false),
        ACCESSOR(oxi, oxiDesaturationThreshold, oxiDesaturationThreshold, setOxiDesaturationThreshold, double, 90.0,
                 85.0, false),
        ACCESSOR(oxi, flagPulseAbove, flagPulseAbove, setFlagPulseAbove, double, 110.0, 120.0, false),
        ACCESSOR(oxi, flagPulseBelow, flagPulseBelow, setFlagPulseBelow, double, 45.0, 50.0, false),
        ACCESSOR(oxi, SpO2BaselineMethod, spo2BaselineMethod, setSpo2BaselineMethod, int, 3, 2, false),
        ACCESSOR(oxi, SpO2BaselineWindow, spo2BaselineWindow, setSpo2BaselineWindow, int, 300, 60, false),
        ACCESSOR(oxi, SpO2ManualBaseline, spo2ManualBaseline, setSpo2ManualBaseline, int, 93, 96, false),
        ACCESSOR(oxi, SpO2BaselinePercentile, spo2BaselinePercentile, setSpo2BaselinePercentile, int, 90, 75, false),

        ACCESSOR(appearance, EventFlagSessionBar, eventFlagSessionBar, setEventFlagSessionBar, bool, true, false,
                 true),
        ACCESSOR(appearance, ZombieMode, zombieMode, setZombieMode, bool, true, false, true),

        ACCESSOR(session, DaySplitTime, daySplitTime, setDaySplitTime, QTime, QTime(9, 30), QTime(10, 0), true),
        ACCESSOR(session, PreloadSummaries, preloadSummaries, setPreloadSummaries, bool, true, false, true),
        ACCESSOR(session, CombineCloserSessions, combineCloserSessions, setCombineCloserSessions, double, 60.0, 0.0,
                 true),
        ACCESSOR(session, IgnoreShorterSessions, ignoreShorterSessions, setIgnoreShorterSessions, double, 1.0, 2.0,
                 true),
        ACCESSOR(session, BackupCardData, backupCardData, setBackupCardData, bool, false, true, true),
        ACCESSOR(session, CompressBackupData, compressBackupData, setCompressBackupData, bool, true, false, true),
        ACCESSOR(session, CompressSessionData, compressSessionData, setCompressSessionData, bool, true, false, true),
        ACCESSOR(session, IgnoreOlderSessions, ignoreOlderSessions, setIgnoreOlderSessions, bool, true, false, true),
        ACCESSOR(session, LockSummarySessions, lockSummarySessions, setLockSummarySessions, bool, false, true, true),
        ACCESSOR(session, WarnOnUntestedMachine, warnOnUntestedMachine, setWarnOnUntestedMachine, bool, false, true,
                 true),
        ACCESSOR(session, WarnOnUnexpectedData, warnOnUnexpectedData, setWarnOnUnexpectedData, bool, false, true,
                 true),
        ACCESSOR(session, SplitNonCPAPSessions, splitNonCPAPSessions, setSplitNonCPAPSessions, bool, true, false,
                 true),

        ACCESSOR(general, UnitSystem, unitSystem, setUnitSystem, int, 2, 1, false),
        ACCESSOR(general, EventWindowSize, eventWindowSize, setEventWindowSize, double, 5.0, 10.0, false),
        ACCESSOR(general, SkipEmptyDays, skipEmptyDays, setSkipEmptyDays, bool, false, true, true),
        ACCESSOR(general, CalculateRDI, calculateRDI, setCalculateRDI, bool, true, false, true),
        ACCESSOR(general, PrefCalcMiddle, prefCalcMiddle, setPrefCalcMiddle, int, 1, 2, true),
        ACCESSOR(general, PrefCalcPercentile, prefCalcPercentile, setPrefCalcPercentile, double, 90.0, 99.5, true),
        ACCESSOR(general, PrefCalcMax, prefCalcMax, setPrefCalcMax, int, 1, 0, true),
        ACCESSOR(general, StatReportMode, statReportMode, setStatReportMode, int, 2, 1, false),
        ACCESSOR(general, StatReportDate, statReportDate, setStatReportDate, QDate, QDate(2024, 3, 1),
                 QDate(2024, 4, 1), false),
        ACCESSOR(general, StatReportRangeStart, statReportRangeStart, setStatReportRangeStart, QDate,
                 QDate(2024, 1, 1), QDate(2024, 2, 1), false),
        ACCESSOR(general, StatReportRangeEnd, statReportRangeEnd, setStatReportRangeEnd, QDate, QDate(2024, 6, 30),
                 QDate(2024, 7, 31), false),
        ACCESSOR(general, ShowUnknownFlags, showUnknownFlags, setShowUnknownFlags, bool, true, false, true),
        ACCESSOR(general, LastOverviewRange, lastOverviewRange, setLastOverviewRange, int, 8, 9, false),
        ACCESSOR(general, SkipTimeAlignWelcome, skipTimeAlignWelcome, setSkipTimeAlignWelcome, bool, true, false,
                 false),
        ACCESSOR(general, CustomOverviewRangeStart, customOverviewRangeStart, setCustomOverviewRangeStart, QDate,
                 QDate(2023, 1, 1), QDate(2023, 2, 1), false),
        ACCESSOR(general, CustomOverviewRangeEnd, customOverviewRangeEnd, setCustomOverviewRangeEnd, QDate,
                 QDate(2023, 12, 31), QDate(2024, 1, 31), false),
    };
    return table;
}

#undef ACCESSOR

} // namespace

class TestSettingsGroups : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { p_profile = nullptr; }

    void seedsDefaults_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("planted");
        for (const auto &[key, value] : seededKeys())
            QTest::newRow(qPrintable(key)) << key << value;
    }

    // Each key is planted with its default and the type that is persisted.
    void seedsDefaults()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, planted);
        Preferences store;
        Groups groups(&store);
        QVERIFY(store.contains(key));
        QCOMPARE(store.value(key).typeId(), planted.typeId());
        QCOMPARE(store.value(key), planted);
    }

    // Nothing but the table: keys without a default ("Source", the custom overview range,
    // "LinkGroups") stay out of a fresh store.
    void seedsExactlyTheTable()
    {
        Preferences store;
        Groups groups(&store);
        QStringList expected;
        for (const auto &entry : seededKeys())
            expected << entry.first;
        QStringList keys = store.p_preferences.keys();
        keys.sort();
        expected.sort();
        QCOMPARE(keys, expected);
        QCOMPARE(keys.size(), 100);
    }

    void accessors_data()
    {
        QTest::addColumn<int>("index");
        const QList<Accessor> &table = accessorTable();
        for (int i = 0; i < table.size(); ++i)
            QTest::newRow(qPrintable(table[i].key)) << i;
    }

    // A fresh group answers the planted default; the setter writes its key with its type; a value
    // written past the setter reaches a cached getter only after a refresh.
    void accessors()
    {
        QFETCH(int, index);
        const Accessor &a = accessorTable().at(index);
        Preferences store;
        Groups groups(&store);
        for (const auto &[key, value] : seededKeys()) {
            if (key != a.key)
                continue;
            QVariant expected = value;
            QVERIFY(expected.convert(a.value.metaType()));
            QCOMPARE(a.get(groups), expected);
        }

        a.set(groups, a.value);
        QCOMPARE(a.get(groups), a.value);
        QCOMPARE(store.value(a.key).typeId(), a.value.typeId());
        QCOMPARE(store.value(a.key), a.value);

        store[a.key] = a.other;
        QCOMPARE(a.get(groups), a.cached ? a.value : a.other);
        groups.refresh();
        QCOMPARE(a.get(groups), a.other);
    }

    // Planting fills gaps only: stored values, even invalid ones, stay and are cached; only
    // "EventWindowSize" is put back to 3 at every build.
    void keepsStoredValues()
    {
        Preferences store;
        store[QStringLiteral("ComplianceHours")] = 6.0;
        store[QStringLiteral("EventWindowSize")] = 10.0;
        store[QStringLiteral("DaySplitTime")] = QTime(9, 0);
        store[QStringLiteral("LeakRedline")] = QVariant();
        store[QStringLiteral("UnitSystem")] = QVariant();
        Groups groups(&store);
        QCOMPARE(store.value(QStringLiteral("ComplianceHours")), QVariant(6.0));
        QCOMPARE(groups.cpap.complianceHours(), 6.0F);
        QCOMPARE(store.value(QStringLiteral("EventWindowSize")), QVariant(3.0));
        QCOMPARE(groups.general.eventWindowSize(), 3.0);
        QCOMPARE(groups.session.daySplitTime(), QTime(9, 0));
        QCOMPARE(groups.session.ignoreOlderSessionsDate(), defaultCutOff(QTime(9, 0)));
        QCOMPARE(store.value(QStringLiteral("IgnoreOlderSessionsDate")), QVariant(defaultCutOff(QTime(9, 0))));
        QVERIFY(store.contains(QStringLiteral("LeakRedline")));
        QVERIFY(!store.value(QStringLiteral("LeakRedline")).isValid());
        QCOMPARE(groups.cpap.leakRedline(), 0.0F);
        // An invalid "UnitSystem" is no choice at all: 0, neither metric nor English.
        QCOMPARE(groups.general.unitSystem(), 0);
    }

    void unitSystem()
    {
        Preferences store;
        Groups groups(&store);
        QCOMPARE(groups.general.unitSystem(), 1); // metric for every new profile
        groups.general.setUnitSystem(2);
        QCOMPARE(groups.general.unitSystem(), 2); // English
        QCOMPARE(store.value(QStringLiteral("UnitSystem")), QVariant(2));
    }

    // A key read before any default exists is left in the store, invalid; a refresh of a missing
    // cached key reads zero the same way.
    void absentKeysReadZero()
    {
        Preferences store;
        Groups groups(&store);
        QVERIFY(!groups.general.customOverviewRangeStart().isValid());
        QVERIFY(store.contains(QStringLiteral("CustomOverviewRangeStart")));
        QVERIFY(!store.value(QStringLiteral("CustomOverviewRangeStart")).isValid());

        store.p_preferences.remove(QStringLiteral("ComplianceHours"));
        store.p_preferences.remove(QStringLiteral("DaySplitTime"));
        groups.refresh();
        QCOMPARE(groups.cpap.complianceHours(), 0.0F);
        QVERIFY(!groups.session.daySplitTime().isValid());
        QVERIFY(store.contains(QStringLiteral("ComplianceHours")));
        QVERIFY(!store.value(QStringLiteral("ComplianceHours")).isValid());

        groups.user.setSource(QStringLiteral("Local"));
        QCOMPARE(store.value(QStringLiteral("Source")), QVariant(QStringLiteral("Local")));
    }

    // The cut-off is a date-time at the day split of the moment it is set; moving the split
    // later does not move it, and a refresh keeps the stored time of day.
    void ignoreOlderSessionsDate()
    {
        Preferences store;
        Groups groups(&store);
        groups.session.setIgnoreOlderSessionsDate(QDate(2024, 3, 1));
        const QDateTime cutOff(QDate(2024, 3, 1), QTime(12, 0));
        QCOMPARE(groups.session.ignoreOlderSessionsDate(), cutOff);
        QCOMPARE(store.value(QStringLiteral("IgnoreOlderSessionsDate")).typeId(), QMetaType::QDateTime);
        QCOMPARE(store.value(QStringLiteral("IgnoreOlderSessionsDate")), QVariant(cutOff));

        groups.session.setDaySplitTime(QTime(10, 0));
        QCOMPARE(groups.session.ignoreOlderSessionsDate(), cutOff);
        groups.session.refreshCache();
        QCOMPARE(groups.session.daySplitTime(), QTime(10, 0));
        QCOMPARE(groups.session.ignoreOlderSessionsDate(), cutOff);
    }

    // The window is planted as a double and stored as a float once changed; both read as minutes.
    void ahiWindowTypes()
    {
        Preferences store;
        Groups groups(&store);
        QCOMPARE(store.value(QStringLiteral("AHIWindow")).typeId(), QMetaType::Double);
        QCOMPARE(groups.cpap.ahiWindow(), 60.0F);
        groups.cpap.setAHIWindow(30.0F);
        QCOMPARE(store.value(QStringLiteral("AHIWindow")).typeId(), QMetaType::Float);
        groups.cpap.refreshCache();
        QCOMPARE(groups.cpap.ahiWindow(), 30.0F);
    }

    void daySplitDate_data()
    {
        QTest::addColumn<QTime>("split");
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QDate>("date");
        const QDate day(2024, 3, 2);
        QTest::newRow("before noon") << QTime(12, 0) << QDateTime(day, QTime(11, 59, 59)) << day.addDays(-1);
        QTest::newRow("at noon") << QTime(12, 0) << QDateTime(day, QTime(12, 0)) << day;
        QTest::newRow("midnight split") << QTime(0, 0) << QDateTime(day, QTime(0, 0)) << day;
        QTest::newRow("invalid split never moves") << QTime() << QDateTime(day, QTime(0, 0)) << day;
    }

    void daySplitDate()
    {
        QFETCH(QTime, split);
        QFETCH(QDateTime, moment);
        QFETCH(QDate, date);
        Profile profile;
        profile[QStringLiteral("DaySplitTime")] = split;
        p_profile = &profile;
        QCOMPARE(::daySplitDate(moment), date);
        QCOMPARE(::daySplitDate(moment.toSecsSinceEpoch()), date);
        p_profile = nullptr;
        QCOMPARE(::daySplitDate(moment), moment.date()); // no open profile: no split
    }
};

QUILM_TEST_GUILESS_MAIN(TestSettingsGroups)
#include "tst_settingsGroups.moc"
