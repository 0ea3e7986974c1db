#include <QtTest>

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/preferencesRepository.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/oximetrySettings.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/viewSettings.h"
#include "support/messageLog.h"
#include "support/repositoryFailure.h"
#include "support/recordedRows.h"
#include "support/testDatabase.h"
#include "support/testMain.h"

#include <memory>

namespace {

// The five settings groups of one store, as a profile holds them. Unless kept, the defaults the
// groups plant are taken out again: most tests look at the keys each test stores.
struct Groups
{
    explicit Groups(Preferences *store, bool keepDefaults = false)
        : before(store->p_preferences), cpap(store), oxi(store), session(store), appearance(store), general(store)
    {
        const QStringList keys = store->p_preferences.keys();
        for (const QString &key : keys) {
            if (!keepDefaults && !before.contains(key))
                store->p_preferences.remove(key);
        }
    }
    bool save(qint64 profile)
    {
        return PreferencesRepository().saveAllSettings(profile, &cpap, &oxi, &session, &appearance, &general);
    }
    bool load(qint64 profile)
    {
        return PreferencesRepository().loadAllSettings(profile, &cpap, &oxi, &session, &appearance, &general);
    }
    const QHash<QString, QVariant> before;
    CPAPSettings cpap;
    OximetrySettings oxi;
    ImportSettings session;
    ViewSettings appearance;
    GeneralProfileSettings general;
};

// The keys a group plants in a store of its own: the spellings its getters read.
template <class Group>
QStringList plantedKeys()
{
    Preferences store;
    const QHash<QString, QVariant> before = store.p_preferences;
    Group group(&store);
    QStringList keys;
    for (auto it = store.p_preferences.cbegin(); it != store.p_preferences.cend(); ++it) {
        if (!before.contains(it.key()))
            keys << it.key();
    }
    return keys;
}

// A value of the same type that differs from the planted one; invalid for a type not handled here.
QVariant changedValue(const QVariant &value, int n)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return !value.toBool();
    case QMetaType::Int:
        return value.toInt() + n + 1;
    case QMetaType::LongLong:
        return value.toLongLong() + n + 1;
    case QMetaType::Float:
        return value.toFloat() + float(n) + 0.5F;
    case QMetaType::Double:
        return value.toDouble() + n + 0.25;
    case QMetaType::QDate:
        return QDate(2021, 3, 1).addDays(n);
    case QMetaType::QTime:
        return QTime(3, 0).addSecs(60 * n);
    case QMetaType::QDateTime:
        return QDateTime(QDate(2021, 3, 1), QTime(3, 0)).addDays(n);
    case QMetaType::QString:
        return QStringLiteral("text %1").arg(n);
    default:
        return QVariant();
    }
}

// Makes every insert of the key fail from now on, the way a full disk or a constraint would.
bool failInsertsOf(const TestDatabase &db, const QString &key)
{
    return db.exec(QStringLiteral("CREATE TEMP TRIGGER fail_insert BEFORE INSERT ON main.profile_preferences "
                                  "WHEN NEW.key = '%1' BEGIN SELECT RAISE(ABORT, 'insert refused'); END")
                       .arg(key));
}

} // namespace

class TestPreferencesRepository : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;
    qint64 m_profile = 0;

    // (category, key, value, data_type) of every row of the profile, sorted; NULL values show as "<null>".
    QStringList rows(qint64 profile) const
    {
        QStringList out;
        for (const PreferenceRecord &r : PreferencesRepository().findByProfile(profile))
            out << QStringList{r.category, r.key, r.value.isNull() ? QStringLiteral("<null>") : r.value, r.data_type}
                       .join(QLatin1Char('|'));
        out.sort();
        return out;
    }

    QString storedValue(const QString &key) const
    {
        return m_db->scalar(QStringLiteral("SELECT value FROM profile_preferences WHERE profile_id = ? AND key = ?"),
                            {m_profile, key})
            .toString();
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->open());
        m_profile = recordedrows::addProfile(*m_db, QStringLiteral("Jo"));
        QVERIFY(m_profile > 0);
    }
    void cleanup()
    {
        m_db.reset();
    }

    // Every value type a profile store holds is written as text and type name, and read back
    // with the type that its name names.
    void valueRoundTrip_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text"); // null: stored as SQL NULL
        QTest::addColumn<QString>("typeName");
        QTest::addColumn<QVariant>("readBack");

        const QDateTime when(QDate(2024, 3, 9), QTime(22, 15, 30, 250));
        QTest::newRow("bool") << QVariant(true) << "true" << "bool" << QVariant(true);
        QTest::newRow("int") << QVariant(5) << "5" << "int" << QVariant(qlonglong(5));
        QTest::newRow("negative 64-bit") << QVariant(qlonglong(-9000000000LL)) << "-9000000000" << "int"
                                         << QVariant(qlonglong(-9000000000LL));
        QTest::newRow("double") << QVariant(95.0) << "95" << "float" << QVariant(95.0);
        QTest::newRow("double fraction") << QVariant(0.1) << "0.1" << "float" << QVariant(0.1);
        QTest::newRow("single float is text") << QVariant(4.5f) << "4.5" << "string" << QVariant(QStringLiteral("4.5"));
        QTest::newRow("unsigned is text") << QVariant(7u) << "7" << "string" << QVariant(QStringLiteral("7"));
        QTest::newRow("date") << QVariant(QDate(2024, 2, 29)) << "2024-02-29" << "date" << QVariant(QDate(2024, 2, 29));
        QTest::newRow("time") << QVariant(QTime(12, 0)) << "12:00:00.000" << "time" << QVariant(QTime(12, 0));
        QTest::newRow("datetime keeps ms") << QVariant(when) << "2024-03-09T22:15:30.250" << "datetime"
                                           << QVariant(when);
        QTest::newRow("string") << QVariant(QStringLiteral("Full face, medium")) << "Full face, medium" << "string"
                                << QVariant(QStringLiteral("Full face, medium"));
        QTest::newRow("invalid is NULL") << QVariant() << QString() << "string" << QVariant(QString());
    }
    void valueRoundTrip()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QFETCH(QString, typeName);
        QFETCH(QVariant, readBack);

        QVERIFY(PreferencesRepository().savePreference(m_profile, QStringLiteral("profile"), QStringLiteral("K"), value));
        const PreferenceRecord record = PreferencesRepository().find(m_profile, QStringLiteral("profile"),
                                                                     QStringLiteral("K"));
        QVERIFY(record.id > 0);
        QCOMPARE(record.profile_id, m_profile);
        QCOMPARE(record.value, text);
        QCOMPARE(record.value.isNull(), text.isNull());
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT value IS NULL FROM profile_preferences WHERE id = ?"),
                              {record.id}).toBool(),
                 text.isNull());
        QCOMPARE(record.data_type, typeName);

        const QVariant back = PreferencesRepository::stringToVariant(record.value, record.data_type);
        QCOMPARE(back.typeId(), readBack.typeId());
        QCOMPARE(back, readBack);
    }

    void stringToVariant_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("typeName");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("TRUE") << "TRUE" << "bool" << QVariant(true);
        QTest::newRow("True") << "True" << "bool" << QVariant(true);
        QTest::newRow("1") << "1" << "bool" << QVariant(true);
        QTest::newRow("yes") << "yes" << "bool" << QVariant(false);
        QTest::newRow("0") << "0" << "bool" << QVariant(false);
        QTest::newRow("empty bool") << "" << "bool" << QVariant(false);
        QTest::newRow("int not a number") << "12abc" << "int" << QVariant(qlonglong(0));
        QTest::newRow("float not a number") << "n/a" << "float" << QVariant(0.0);
        QTest::newRow("type name capitals") << "5" << "Int" << QVariant(QStringLiteral("5"));
        QTest::newRow("unknown type name") << "x" << "colour" << QVariant(QStringLiteral("x"));
        QTest::newRow("time without ms") << "07:30:00" << "time" << QVariant(QTime(7, 30));
    }
    void stringToVariant()
    {
        QFETCH(QString, text);
        QFETCH(QString, typeName);
        QFETCH(QVariant, expected);
        const QVariant v = PreferencesRepository::stringToVariant(text, typeName);
        QCOMPARE(v.typeId(), expected.typeId());
        QCOMPARE(v, expected);
    }

    void rowOperations()
    {
        PreferencesRepository repo;
        PreferenceRecord record;
        record.profile_id = m_profile;
        record.category = QStringLiteral("cpap");
        record.key = QStringLiteral("LeakRedline");
        record.value = QStringLiteral("24");
        record.data_type = QStringLiteral("string");
        const qint64 id = repo.create(record);
        QVERIFY(id > 0);

        record.category = QStringLiteral("oxi");
        record.key = QStringLiteral("OximeterType");
        QVERIFY(repo.create(record) > id);

        QCOMPARE(repo.findByProfile(m_profile).size(), 2);
        const QList<PreferenceRecord> cpap = repo.findByCategory(m_profile, QStringLiteral("cpap"));
        QCOMPARE(cpap.size(), 1);
        QCOMPARE(cpap.first().key, QStringLiteral("LeakRedline"));

        PreferenceRecord changed = cpap.first();
        changed.value = QStringLiteral("30");
        changed.data_type = QStringLiteral("float");
        QVERIFY(repo.update(changed));
        const PreferenceRecord found = repo.find(m_profile, QStringLiteral("cpap"), QStringLiteral("LeakRedline"));
        QCOMPARE(found.id, id);
        QCOMPARE(found.value, QStringLiteral("30"));
        QCOMPARE(found.data_type, QStringLiteral("float"));

        QVERIFY(repo.removeCategory(m_profile, QStringLiteral("cpap")));
        QCOMPARE(repo.findByProfile(m_profile).size(), 1);
        QVERIFY(repo.remove(m_profile));
        QVERIFY(repo.findByProfile(m_profile).isEmpty());
    }

    void missingRowsAreNotFailures()
    {
        MessageLog log;
        PreferencesRepository repo;
        const PreferenceRecord none = repo.find(m_profile, QStringLiteral("cpap"), QStringLiteral("Nothing"));
        QCOMPARE(none.id, 0);
        QCOMPARE(none.profile_id, 0);
        QVERIFY(none.category.isNull() && none.key.isNull() && none.value.isNull() && none.data_type.isNull());
        PreferenceRecord ghost;
        ghost.id = 999;
        QVERIFY(repo.update(ghost));
        QVERIFY(repo.remove(m_profile + 1));
        QVERIFY(repo.removeCategory(m_profile, QStringLiteral("nothing")));
        QVERIFY(log.messages(QtWarningMsg).isEmpty());
    }

    void createRefusesDuplicate()
    {
        PreferenceRecord record;
        record.profile_id = m_profile;
        record.category = QStringLiteral("cpap");
        record.key = QStringLiteral("LeakRedline");
        QVERIFY(PreferencesRepository().create(record) > 0);
        MessageLog log;
        QCOMPARE(PreferencesRepository().create(record), qint64(-1));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("PreferencesRepository::create() failed:")));
    }

    void savePreferenceMovesKeyToNewCategory()
    {
        PreferencesRepository repo;
        QVERIFY(repo.savePreference(m_profile, QStringLiteral("cpap"), QStringLiteral("ClinicalMode"), true));
        QVERIFY(repo.savePreference(m_profile, QStringLiteral("profile"), QStringLiteral("ClinicalMode"), false));
        QCOMPARE(rows(m_profile), QStringList{QStringLiteral("profile|ClinicalMode|false|bool")});
    }

    // A failed insert must not lose the value that was there, with or without a caller's transaction.
    void failedInsertKeepsOldValue_data()
    {
        QTest::addColumn<bool>("inTransaction");
        QTest::newRow("own savepoint") << false;
        QTest::newRow("inside caller's transaction") << true;
    }
    void failedInsertKeepsOldValue()
    {
        QFETCH(bool, inTransaction);
        PreferencesRepository repo;
        QVERIFY(repo.savePreference(m_profile, QStringLiteral("session"), QStringLiteral("DaySplitTime"), QTime(12, 0)));
        QVERIFY(failInsertsOf(*m_db, QStringLiteral("DaySplitTime")));

        DatabaseManager &manager = DatabaseManager::instance();
        if (inTransaction) {
            QVERIFY(manager.transaction());
            QVERIFY(repo.savePreference(m_profile, QStringLiteral("cpap"), QStringLiteral("ClinicalMode"), true));
        }
        MessageLog log;
        QVERIFY(!repo.savePreference(m_profile, QStringLiteral("profile"), QStringLiteral("DaySplitTime"),
                                     QTime(14, 0)));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("PreferencesRepository::savePreference() - Insert failed:")));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("insert refused")));
        if (inTransaction) {
            // The caller's transaction is still usable and keeps its other writes.
            QVERIFY(manager.isInTransaction());
            QVERIFY(manager.commit());
        }
        QStringList expected{QStringLiteral("session|DaySplitTime|12:00:00.000|time")};
        if (inTransaction)
            expected.prepend(QStringLiteral("cpap|ClinicalMode|true|bool"));
        QCOMPARE(rows(m_profile), expected);
    }

    void failedDeleteInsertsNothing()
    {
        PreferencesRepository repo;
        QVERIFY(repo.savePreference(m_profile, QStringLiteral("cpap"), QStringLiteral("MaskType"), 2));
        QVERIFY(m_db->exec(QStringLiteral("CREATE TEMP TRIGGER fail_delete BEFORE DELETE ON main.profile_preferences "
                                          "BEGIN SELECT RAISE(ABORT, 'delete refused'); END")));
        MessageLog log;
        QVERIFY(!repo.savePreference(m_profile, QStringLiteral("profile"), QStringLiteral("MaskType"), 3));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("PreferencesRepository::savePreference() - Delete failed:")));
        QVERIFY(!log.contains(QtWarningMsg, QStringLiteral("Insert failed")));
        QCOMPARE(rows(m_profile), QStringList{QStringLiteral("cpap|MaskType|2|int")});
    }

    // A closed connection fails quietly but for its own line; a failed statement logs its text
    // with the driver's reason.
    void failures_data()
    {
        QTest::addColumn<bool>("dropTable");
        QTest::addColumn<QStringList>("expected");
        QStringList closed;
        QStringList dropped;
        for (const char *op : {"create", "update", "find", "findByProfile", "findByCategory", "remove", "removeCategory"}) {
            closed << QStringLiteral("PreferencesRepository::%1() - Database not open").arg(QLatin1String(op));
            dropped << QStringLiteral("PreferencesRepository::%1() failed:").arg(QLatin1String(op));
        }
        closed << QStringLiteral("PreferencesRepository::savePreference() - Database not open");
        dropped << QStringLiteral("PreferencesRepository::savePreference() - Delete failed:");
        QTest::newRow("connection closed") << false << closed;
        QTest::newRow("table missing") << true << dropped;
    }
    void failures()
    {
        QFETCH(bool, dropTable);
        QFETCH(QStringList, expected);
        QVERIFY(repositoryfailure::breakTable(*m_db, QStringLiteral("profile_preferences"), dropTable));
        PreferencesRepository repo;
        PreferenceRecord record;
        record.profile_id = m_profile;
        MessageLog log;
        QCOMPARE(repo.create(record), qint64(-1));
        QVERIFY(!repo.update(record));
        QCOMPARE(repo.find(m_profile, QStringLiteral("cpap"), QStringLiteral("K")).id, 0);
        QVERIFY(repo.findByProfile(m_profile).isEmpty());
        QVERIFY(repo.findByCategory(m_profile, QStringLiteral("cpap")).isEmpty());
        QVERIFY(!repo.remove(m_profile));
        QVERIFY(!repo.removeCategory(m_profile, QStringLiteral("cpap")));
        QVERIFY(!repo.savePreference(m_profile, QStringLiteral("cpap"), QStringLiteral("K"), 1));
        QCOMPARE(repositoryfailure::warningTexts(log), expected);
        QCOMPARE(log.contains(QtWarningMsg, QStringLiteral("no such table: profile_preferences")), dropTable);
    }

    // --- settings groups ---

    void saveAllSettingsWritesEachGroupsKeys()
    {
        Preferences store;
        store[QStringLiteral("ComplianceHours")] = 4.0f;
        store[QStringLiteral("ClinicalMode")] = true;
        store[QStringLiteral("MaskStartDate")] = QDate(2023, 5, 1);
        store[QStringLiteral("SteadyBreathing")] = 2; // kept by the group but never persisted here
        store[QStringLiteral("OximeterType")] = 2;
        store[QStringLiteral("SPO2DropPercentage")] = 3.0;
        store[QStringLiteral("DaySplitTime")] = QTime(12, 0);
        store[QStringLiteral("IgnoreOlderSessionsDate")] = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5));
        store[QStringLiteral("ZombieMode")] = false;
        store[QStringLiteral("PrefCalcPercentile")] = 95.0;
        store[QStringLiteral("SkipTimeAlignWelcome")] = true; // likewise never persisted here
        Groups groups(&store);
        QVERIFY(groups.save(m_profile));

        const QStringList expected = {
            "appearance|ZombieMode|false|bool",
            "cpap|ClinicalMode|true|bool",
            "cpap|ComplianceHours|4|string",
            "cpap|MaskStartDate|2023-05-01|date",
            "general|PrefCalcPercentile|95|float",
            "oxi|OximeterType|2|int",
            "oxi|SPO2DropPercentage|3|float",
            "session|DaySplitTime|12:00:00.000|time",
            "session|IgnoreOlderSessionsDate|2020-01-02T03:04:05.000|datetime",
        };
        QCOMPARE(rows(m_profile), expected);

        Preferences loaded;
        Groups fresh(&loaded);
        QVERIFY(fresh.load(m_profile));
        QCOMPARE(loaded.p_preferences.size(), expected.size());
        QCOMPARE(loaded[QStringLiteral("ComplianceHours")], QVariant(QStringLiteral("4")));
        QCOMPARE(loaded[QStringLiteral("ComplianceHours")].toFloat(), 4.0f);
        QCOMPARE(loaded[QStringLiteral("ClinicalMode")], QVariant(true));
        QCOMPARE(loaded[QStringLiteral("MaskStartDate")], QVariant(QDate(2023, 5, 1)));
        QCOMPARE(loaded[QStringLiteral("OximeterType")], QVariant(qlonglong(2)));
        QCOMPARE(loaded[QStringLiteral("SPO2DropPercentage")], QVariant(3.0));
        QCOMPARE(loaded[QStringLiteral("DaySplitTime")], QVariant(QTime(12, 0)));
        QCOMPARE(loaded[QStringLiteral("IgnoreOlderSessionsDate")],
                 QVariant(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5))));
        QCOMPARE(loaded[QStringLiteral("ZombieMode")], QVariant(false));
        QCOMPARE(loaded[QStringLiteral("PrefCalcPercentile")], QVariant(95.0));
    }

    // A key the group reads under one spelling and the repository saves under another would be lost
    // between runs: every key a group plants, and every key of its list, comes back from the database
    // under its own category, and only the keys kept out of the saves stay behind.
    void everyGroupKeyRoundTrips_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("planted");
        QTest::addColumn<QStringList>("unsaved");
        QTest::newRow("cpap") << "cpap" << CPAPSettings::categoryKeys() << plantedKeys<CPAPSettings>()
                              << QStringList{"SteadyBreathing"};
        QTest::newRow("oxi") << "oxi" << OximetrySettings::categoryKeys() << plantedKeys<OximetrySettings>()
                             << QStringList();
        QTest::newRow("session") << "session" << ImportSettings::categoryKeys() << plantedKeys<ImportSettings>()
                                 << QStringList();
        QTest::newRow("appearance") << "appearance" << ViewSettings::categoryKeys() << plantedKeys<ViewSettings>()
                                    << QStringList();
        QTest::newRow("general") << "general" << GeneralProfileSettings::categoryKeys()
                                 << plantedKeys<GeneralProfileSettings>() << QStringList{"SkipTimeAlignWelcome"};
    }
    void everyGroupKeyRoundTrips()
    {
        QFETCH(QString, category);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, planted);
        QFETCH(QStringList, unsaved);
        for (const QString &key : planted)
            QVERIFY2(listed.contains(key) != unsaved.contains(key), qPrintable(key));

        Preferences store;
        Groups groups(&store, true);
        // Keys of the list that no group plants (no default) are given a value too.
        for (const QString &key : listed) {
            if (!store.p_preferences.contains(key))
                store[key] = QString();
        }
        int n = 0;
        for (auto it = store.p_preferences.begin(); it != store.p_preferences.end(); ++it) {
            it.value() = changedValue(it.value(), n++);
            QVERIFY2(it.value().isValid(), qPrintable(it.key()));
        }
        QVERIFY(groups.save(m_profile));

        QStringList stored;
        for (const PreferenceRecord &row : PreferencesRepository().findByCategory(m_profile, category))
            stored << row.key;
        stored.sort();
        QStringList expected = listed;
        expected.sort();
        QCOMPARE(stored, expected);

        Preferences loaded;
        Groups fresh(&loaded, true);
        QVERIFY(fresh.load(m_profile));
        for (const QString &key : listed)
            QCOMPARE(loaded[key].toString(), store[key].toString());
        for (const QString &key : unsaved) {
            QVERIFY(loaded.p_preferences.contains(key));
            QVERIFY(loaded[key] != store[key]);
        }
    }

    void absentKeyLeavesItsRow()
    {
        Preferences store;
        store[QStringLiteral("LinkGroups")] = true;
        Groups groups(&store);
        QVERIFY(groups.save(m_profile));
        store.p_preferences.remove(QStringLiteral("LinkGroups"));
        store[QStringLiteral("UnitSystem")] = 1;
        QVERIFY(groups.save(m_profile));
        QCOMPARE(rows(m_profile), (QStringList{"general|LinkGroups|true|bool", "general|UnitSystem|1|int"}));
    }

    void loadAppliesEveryRowOfItsCategory()
    {
        PreferencesRepository repo;
        QVERIFY(repo.savePreference(m_profile, QStringLiteral("cpap"), QStringLiteral("NotInTheList"), 7));
        // Saved later under the profile's own category: the cpap load no longer sees it.
        QVERIFY(repo.savePreference(m_profile, QStringLiteral("cpap"), QStringLiteral("LeakRedline"), 30.0));
        QVERIFY(repo.savePreference(m_profile, QStringLiteral("profile"), QStringLiteral("LeakRedline"), 28.0));

        Preferences store;
        store[QStringLiteral("LeakRedline")] = 24.0f;
        CPAPSettings cpap(&store);
        QVERIFY(repo.loadCPAPPreferences(m_profile, &cpap));
        QCOMPARE(store[QStringLiteral("NotInTheList")], QVariant(qlonglong(7)));
        QCOMPARE(store[QStringLiteral("LeakRedline")], QVariant(24.0f));
    }

    void nullGroups()
    {
        PreferencesRepository repo;
        QVERIFY(repo.saveAllSettings(m_profile, nullptr, nullptr, nullptr, nullptr, nullptr));
        QVERIFY(repo.loadAllSettings(m_profile, nullptr, nullptr, nullptr, nullptr, nullptr));
        QVERIFY(rows(m_profile).isEmpty());
        QVERIFY(!repo.saveCPAPPreferences(m_profile, nullptr));
        QVERIFY(!repo.loadOxiPreferences(m_profile, nullptr));
        QVERIFY(!repo.saveSessionPreferences(m_profile, nullptr));
        QVERIFY(!repo.loadAppearancePreferences(m_profile, nullptr));
        QVERIFY(!repo.saveGeneralPreferences(m_profile, nullptr));
    }

    // One key that cannot be stored: the rest are still stored, and the caller is told.
    void failedKeyFailsTheSave()
    {
        Preferences store;
        store[QStringLiteral("ComplianceHours")] = 4.0f;
        store[QStringLiteral("ClinicalMode")] = true;
        store[QStringLiteral("MaskType")] = 1;
        store[QStringLiteral("OximeterType")] = 2;
        Groups groups(&store);
        QVERIFY(failInsertsOf(*m_db, QStringLiteral("ClinicalMode")));
        MessageLog log;
        QVERIFY(!groups.save(m_profile));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("PreferencesRepository::savePreference() - Insert failed:")));
        QVERIFY(log.messages(QtWarningMsg).contains(QStringLiteral("Failed to save CPAP preference: ClinicalMode")));
        QCOMPARE(rows(m_profile), (QStringList{"cpap|ComplianceHours|4|string", "cpap|MaskType|1|int",
                                               "oxi|OximeterType|2|int"}));
        QVERIFY(!PreferencesRepository().saveCPAPPreferences(m_profile, &groups.cpap));
        QVERIFY(PreferencesRepository().saveOxiPreferences(m_profile, &groups.oxi));
    }

    void failedLoadKeepsStore()
    {
        QVERIFY(PreferencesRepository().savePreference(m_profile, QStringLiteral("cpap"), QStringLiteral("MaskType"), 3));
        QVERIFY(m_db->exec(QStringLiteral("DROP TABLE profile_preferences")));
        Preferences store;
        store[QStringLiteral("MaskType")] = 1;
        Groups groups(&store);
        MessageLog log;
        QVERIFY(!groups.load(m_profile));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("PreferencesRepository::findByCategory() failed:")));
        QCOMPARE(store.p_preferences.size(), 1);
        QCOMPARE(store[QStringLiteral("MaskType")], QVariant(1));
    }
};

QUILM_TEST_GUILESS_MAIN(TestPreferencesRepository)
#include "tst_preferencesRepository.moc"
