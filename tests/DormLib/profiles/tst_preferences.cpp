#include "DormLib/common/dataFolder.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/database/appPreferencesRepository.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/profiles/preferences.h"

#include "support/logCapture.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"

#include <QColor>
#include <QtTest>

#include <memory>

namespace {

// A legacy settings file of the store "Preferences" holding the given value elements.
QByteArray legacyFile(const QByteArray &values, const QByteArray &root = "Quilm",
                      const QByteArray &store = "Preferences")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE Preferences>\n<" + root + ">\n <" + store + ">\n"
        + values + "\n </" + store + ">\n</" + root + ">\n";
}

// Statements run inside a transaction succeed, but its commit fails: each new row leaves a
// dangling reference that foreign keys check only at commit.
const QStringList kFailingCommit = {
    QStringLiteral("CREATE TABLE parent_rows (id INTEGER PRIMARY KEY)"),
    QStringLiteral("CREATE TABLE dangling (parent INTEGER REFERENCES parent_rows(id) DEFERRABLE INITIALLY DEFERRED)"),
    QStringLiteral("CREATE TRIGGER dangle AFTER INSERT ON app_preferences BEGIN INSERT INTO dangling VALUES (42); END"),
};

// Every write of the key "Broken" fails.
const QString kFailingWrite = QStringLiteral(
    "CREATE TRIGGER refuse BEFORE INSERT ON app_preferences WHEN NEW.key = 'Broken' "
    "BEGIN SELECT RAISE(ABORT, 'refused'); END");

bool anyStartsWith(const QStringList &lines, const QString &text)
{
    for (const QString &line : lines) {
        if (line.startsWith(text))
            return true;
    }
    return false;
}

} // namespace

class TestPreferences : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;

    QString legacyPath() const { return GetAppData() + QStringLiteral("/Preferences.xml"); }

    QVariant storedValue(const QString &key, QString *type = nullptr) const
    {
        for (const AppPreferenceRecord &row : AppPreferencesRepository().loadByCategory(QStringLiteral("general"))) {
            if (row.key == key) {
                if (type)
                    *type = row.data_type;
                return row.value;
            }
        }
        return QVariant();
    }

    int rowCount() const { return m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM app_preferences")).toInt(); }

    bool arrange(const QStringList &statements) const
    {
        for (const QString &sql : statements) {
            if (!m_db->exec(sql))
                return false;
        }
        return true;
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->open());
        SetAppData(m_db->dir(), false);
        QVERIFY(AppPreferencesRepository().removeAll());
    }
    void cleanup()
    {
        if (DatabaseManager::instance().isInTransaction())
            DatabaseManager::instance().rollback();
        m_db.reset();
    }

    void construction_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("storeName");
        QTest::addColumn<QString>("path"); // "~" stands for the data folder

        QTest::newRow("name with ending") << "Preferences.xml" << "" << "Preferences" << "~/Preferences.xml";
        QTest::newRow("bare file name") << "Profile" << "Other" << "Profile" << "~/Other.xml";
        QTest::newRow("folder, no ending") << "Profile" << "/tmp/jo/Profile" << "Profile" << "/tmp/jo/Profile.xml";
        QTest::newRow("ending kept") << "Profile" << "/tmp/jo/p.xml" << "Profile" << "/tmp/jo/p.xml";
        QTest::newRow("ending case-sensitive") << "Store.XML" << "" << "Store.XML" << "~/Store.XML.xml";
    }
    void construction()
    {
        QFETCH(QString, name);
        QFETCH(QString, filename);
        QFETCH(QString, storeName);
        QFETCH(QString, path);

        const Preferences store(name, filename);
        QCOMPARE(store.p_name, storeName);
        QCOMPARE(store.p_filename, path.replace(QLatin1Char('~'), GetAppData()));
        QVERIFY(store.p_path.isEmpty());
        QVERIFY(store.p_preferences.isEmpty());

        const Preferences app;
        QCOMPARE(app.p_name, QStringLiteral("Preferences"));
        QCOMPARE(app.p_path, GetAppData());
    }

    // Rows in the table win over a legacy file, whatever their category; blobs stay out.
    void openReadsTable()
    {
        AppPreferencesRepository repository;
        QVERIFY(repository.save(QStringLiteral("general"), QStringLiteral("GraphHeight"), 200));
        QVERIFY(repository.save(QStringLiteral("BackupDialog"), QStringLiteral("LastFolder"), QStringLiteral("/b")));
        QVERIFY(repository.saveBlob(QStringLiteral("general"), QStringLiteral("Geometry"), QByteArray("\x01\x02")));
        QVERIFY(testfiles::writeFile(legacyPath(), legacyFile("<GraphHeight type=\"int\">99</GraphHeight>")));

        Preferences store(QStringLiteral("Preferences"), QString());
        store[QStringLiteral("Stale")] = 1;
        QVERIFY(store.Open());
        QCOMPARE(store.value(QStringLiteral("GraphHeight")), QVariant(qlonglong(200)));
        QCOMPARE(store.value(QStringLiteral("LastFolder")), QVariant(QStringLiteral("/b")));
        QVERIFY(!store.contains(QStringLiteral("Geometry")));
        QVERIFY(!store.contains(QStringLiteral("Stale")));
        QVERIFY(QFile::exists(legacyPath()));

        // Loaded from another category, written back under "general".
        QVERIFY(store.Save());
        QCOMPARE(storedValue(QStringLiteral("LastFolder")), QVariant(QStringLiteral("/b")));
    }

    void migratesLegacyFile()
    {
        QVERIFY(testfiles::writeFile(legacyPath(),
                                     legacyFile("  <GraphHeight type=\"int\">220</GraphHeight>\n"
                                                "  <Language type=\"QString\">de_DE</Language>\n"
                                                "  <UseAntiAliasing type=\"bool\">false</UseAntiAliasing>")));
        Preferences store(QStringLiteral("Preferences"), QString());
        QVERIFY(store.Open());
        QCOMPARE(store.value(QStringLiteral("GraphHeight")), QVariant(220));
        QCOMPARE(store.value(QStringLiteral("UseAntiAliasing")), QVariant(false));
        QVERIFY(!QFile::exists(legacyPath()));

        QString type;
        QCOMPARE(storedValue(QStringLiteral("GraphHeight"), &type), QVariant(QStringLiteral("220")));
        QCOMPARE(type, QStringLiteral("int"));
        QCOMPARE(storedValue(QStringLiteral("Language")), QVariant(QStringLiteral("de_DE")));
        QCOMPARE(rowCount(), 3);

        // The next start reads the table.
        Preferences next(QStringLiteral("Preferences"), QString());
        QVERIFY(next.Open());
        QCOMPARE(next.value(QStringLiteral("Language")), QVariant(QStringLiteral("de_DE")));
        QCOMPARE(next.value(QStringLiteral("GraphHeight")).toInt(), 220);
    }

    // The file is the only copy of the values until the table holds them for good.
    void migrationKeepsFileUnlessCommitted_data()
    {
        QTest::addColumn<QStringList>("breakage");
        QTest::addColumn<QString>("value");
        QTest::newRow("write fails") << QStringList{kFailingWrite} << "Broken";
        QTest::newRow("commit fails") << kFailingCommit << "GraphHeight";
    }
    void migrationKeepsFileUnlessCommitted()
    {
        QFETCH(QStringList, breakage);
        QFETCH(QString, value);
        QVERIFY(arrange(breakage));
        const QByteArray file = legacyFile("<" + value.toUtf8() + " type=\"int\">7</" + value.toUtf8() + ">\n"
                                           "<Other type=\"int\">8</Other>");
        QVERIFY(testfiles::writeFile(legacyPath(), file));

        LogCapture log;
        Preferences store(QStringLiteral("Preferences"), QString());
        QVERIFY(store.Open());
        QCOMPARE(store.value(value), QVariant(7));
        QCOMPARE(store.value(QStringLiteral("Other")), QVariant(8));
        QCOMPARE(testfiles::readFile(legacyPath()), file);
        QCOMPARE(rowCount(), 0);
        QVERIFY(m_db->exec(QStringLiteral("BEGIN"))); // no transaction was left open
        QVERIFY(m_db->exec(QStringLiteral("ROLLBACK")));
        QVERIFY(anyStartsWith(log.texts(QtWarningMsg),
                              "Preferences::Open(): Failed to seed app_preferences table from XML; keeping XML file"));
    }

    // Inside an import's transaction the rows are written there, and the file waits for a later start.
    void migrationInsideOpenTransaction()
    {
        QVERIFY(testfiles::writeFile(legacyPath(), legacyFile("<GraphHeight type=\"int\">5</GraphHeight>")));
        QVERIFY(DatabaseManager::instance().transaction());
        Preferences store(QStringLiteral("Preferences"), QString());
        QVERIFY(store.Open());
        QVERIFY(DatabaseManager::instance().isInTransaction());
        QCOMPARE(rowCount(), 1);
        QVERIFY(QFile::exists(legacyPath()));
        QVERIFY(DatabaseManager::instance().rollback());
        QCOMPARE(rowCount(), 0);
    }

    void legacyValues_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<QVariant>("expected"); // invalid: the key is left out

        QTest::newRow("double") << QByteArray("<K type=\"double\">2.5</K>") << QVariant(2.5);
        QTest::newRow("qlonglong") << QByteArray("<K type=\"qlonglong\">-5000000000</K>")
                                   << QVariant(qlonglong(-5000000000LL));
        QTest::newRow("int") << QByteArray("<K type=\"int\">-12</K>") << QVariant(-12);
        QTest::newRow("int too wide") << QByteArray("<K type=\"int\">5000000000</K>") << QVariant();
        QTest::newRow("int not a number") << QByteArray("<K type=\"int\">twelve</K>") << QVariant();
        QTest::newRow("type in capitals") << QByteArray("<K type=\"INT\">3</K>") << QVariant(3);
        QTest::newRow("bool yes") << QByteArray("<K type=\"bool\">Yes</K>") << QVariant(true);
        QTest::newRow("bool off") << QByteArray("<K type=\"bool\">off</K>") << QVariant(false);
        QTest::newRow("bool 1") << QByteArray("<K type=\"bool\">1</K>") << QVariant(true);
        QTest::newRow("bool 0") << QByteArray("<K type=\"bool\">0</K>") << QVariant(false);
        QTest::newRow("bool neither") << QByteArray("<K type=\"bool\">maybe</K>") << QVariant();
        QTest::newRow("date-time") << QByteArray("<K type=\"QDateTime\">2024-03-01 12:30:15</K>")
                                   << QVariant(QDateTime(QDate(2024, 3, 1), QTime(12, 30, 15)));
        QTest::newRow("date-time bad") << QByteArray("<K type=\"QDateTime\">2024-13-01 12:30:15</K>") << QVariant();
        QTest::newRow("time") << QByteArray("<K type=\"QTime\">06:05:04</K>") << QVariant(QTime(6, 5, 4));
        QTest::newRow("time bad") << QByteArray("<K type=\"QTime\">6 o'clock</K>") << QVariant();
        QTest::newRow("date as string") << QByteArray("<K type=\"QDate\">2024-03-01</K>")
                                        << QVariant(QStringLiteral("2024-03-01"));
        QTest::newRow("no type") << QByteArray("<K>plain</K>") << QVariant(QStringLiteral("plain"));
    }
    void legacyValues()
    {
        QFETCH(QByteArray, element);
        QFETCH(QVariant, expected);
        // Not the application store, so the file is only read.
        const QString path = GetAppData() + QStringLiteral("/legacy/Other.xml");
        QVERIFY(testfiles::writeFile(path, legacyFile(element + "\n<Next type=\"int\">1</Next>", "Quilm", "Other")));

        Preferences store(QStringLiteral("Other"), path);
        QVERIFY(store.Open());
        QCOMPARE(store.contains(QStringLiteral("K")), expected.isValid());
        if (expected.isValid())
            QCOMPARE(store.value(QStringLiteral("K")), expected);
        QCOMPARE(store.value(QStringLiteral("Next")), QVariant(1));
        QVERIFY(QFile::exists(path));
    }

    void legacyRefusals_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<QString>("warning");

        QTest::newRow("missing") << QByteArray() << QString();
        QTest::newRow("malformed") << QByteArray("<Quilm><Preferences>")
                                   << "Preferences::Open(): Invalid XML Content in";
        QTest::newRow("wrong root") << legacyFile("<A>1</A>", "Other") << QString();
        QTest::newRow("wrong store") << legacyFile("<A>1</A>", "Quilm", "Profile") << QString();
    }
    void legacyRefusals()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, warning);
        if (!content.isNull())
            QVERIFY(testfiles::writeFile(legacyPath(), content));

        LogCapture log;
        Preferences store(QStringLiteral("Preferences"), QString());
        store[QStringLiteral("Kept")] = 1;
        QVERIFY(!store.Open());
        QCOMPARE(store.value(QStringLiteral("Kept")), QVariant(1));
        QCOMPARE(store.p_preferences.size(), 1);
        if (warning.isEmpty())
            QVERIFY(log.problems().isEmpty());
        else
            QVERIFY(anyStartsWith(log.texts(QtWarningMsg), warning));
        QCOMPARE(QFile::exists(legacyPath()), !content.isNull());
    }

    // The predecessor's settings file cannot be read: the user is told to migrate it, and the program ends.
    // That ends the process, so it runs in a child of this test, offscreen, where no one answers the box.
    void predecessorFileEndsProgram()
    {
        QTemporaryDir home;
        const QString path = home.path() + QStringLiteral("/old/Preferences.xml");
        QVERIFY(testfiles::writeFile(path, legacyFile("<Language>en_US</Language>", "Drowsel")));

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUILM_PREFERENCES_PROBE"), path);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));

        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        const QString err = QString::fromUtf8(child.readAllStandardError());
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 1);
        QVERIFY2(!out.contains(QStringLiteral("returned")), qPrintable(out));
        const QString prompt = QStringLiteral("Prompt (no user): \"Error\": \"Using ") + path
            + QStringLiteral(", found Drowsel -\\nYou must run the Quilm Migration Tool\" -> Ok");
        QVERIFY2(err.contains(prompt), qPrintable(err));
        QVERIFY(QFile::exists(path));
    }

    // What the table holds for each kind of value, and what a later start reads back.
    void databaseRoundTrip_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariant>("readBack");

        QTest::newRow("bool") << QVariant(true) << "true" << "bool" << QVariant(true);
        QTest::newRow("int") << QVariant(180) << "180" << "int" << QVariant(qlonglong(180));
        QTest::newRow("double") << QVariant(1.25) << "1.25" << "float" << QVariant(1.25);
        QTest::newRow("date") << QVariant(QDate(2023, 2, 28)) << "2023-02-28" << "date" << QVariant(QDate(2023, 2, 28));
        QTest::newRow("time") << QVariant(QTime(12, 0)) << "12:00:00" << "time" << QVariant(QTime(12, 0));
        const QDateTime moment(QDate(2024, 6, 1), QTime(22, 15, 3));
        QTest::newRow("date-time") << QVariant(moment) << "2024-06-01T22:15:03" << "datetime" << QVariant(moment);
        QTest::newRow("string") << QVariant(QStringLiteral("en_US")) << "en_US" << "string"
                                << QVariant(QStringLiteral("en_US"));
        QTest::newRow("colour") << QVariant(QColor(0x12, 0x34, 0xab)) << "#1234ab" << "string"
                                << QVariant(QStringLiteral("#1234ab"));
    }
    void databaseRoundTrip()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QFETCH(QString, type);
        QFETCH(QVariant, readBack);

        Preferences store(QStringLiteral("Preferences"), QString());
        store[QStringLiteral("Value")] = value;
        store[QStringLiteral("Unset")]; // present without a value: never stored
        QVERIFY(store.Save());

        QString storedType;
        QCOMPARE(storedValue(QStringLiteral("Value"), &storedType), QVariant(text));
        QCOMPARE(storedType, type);
        QCOMPARE(rowCount(), 1);

        Preferences next(QStringLiteral("Preferences"), QString());
        QVERIFY(next.Open());
        QCOMPARE(next.value(QStringLiteral("Value")), readBack);
        if (value.typeId() == QMetaType::QColor)
            QCOMPARE(QColor(next.value(QStringLiteral("Value")).toString()), value.value<QColor>());
    }

    // A removed key disappears from the table at the next save.
    void saveReplacesCategory()
    {
        Preferences store(QStringLiteral("Preferences"), QString());
        store[QStringLiteral("A")] = 1;
        store[QStringLiteral("B")] = 2;
        QVERIFY(store.Save());
        store.p_preferences.remove(QStringLiteral("A"));
        QVERIFY(store.Save());
        QVERIFY(!storedValue(QStringLiteral("A")).isValid());
        QCOMPARE(storedValue(QStringLiteral("B")), QVariant(QStringLiteral("2")));
    }

    void saveRefusals_data()
    {
        QTest::addColumn<QStringList>("breakage");
        QTest::addColumn<bool>("joined");
        QTest::addColumn<QString>("warning");

        QTest::newRow("write fails") << QStringList{kFailingWrite} << false
                                     << "Preferences::Save(): DB save failed, rolled back";
        QTest::newRow("commit fails") << kFailingCommit << false
                                      << "Preferences::Save(): Failed to commit, rolled back:";
        QTest::newRow("write fails, joined") << QStringList{kFailingWrite} << true
                                             << "Preferences::Save(): DB save failed inside an open transaction";
    }
    void saveRefusals()
    {
        QFETCH(QStringList, breakage);
        QFETCH(bool, joined);
        QFETCH(QString, warning);

        Preferences store(QStringLiteral("Preferences"), QString());
        store[QStringLiteral("Old")] = 1;
        QVERIFY(store.Save());
        QVERIFY(arrange(breakage));

        store.p_preferences.remove(QStringLiteral("Old"));
        store[QStringLiteral("Broken")] = 2;
        store[QStringLiteral("GraphHeight")] = 3;
        if (joined)
            QVERIFY(DatabaseManager::instance().transaction());
        LogCapture log;
        QVERIFY(!store.Save());
        QVERIFY(anyStartsWith(log.texts(QtWarningMsg), warning));
        // The owner of an open transaction decides; it is still open for it to roll back.
        QCOMPARE(DatabaseManager::instance().isInTransaction(), joined);
        if (joined)
            QVERIFY(DatabaseManager::instance().rollback());
        QCOMPARE(storedValue(QStringLiteral("Old")), QVariant(QStringLiteral("1")));
        QCOMPARE(rowCount(), 1);
    }

    void saveOutsideDataFolder()
    {
        Preferences store(QStringLiteral("Preferences"), QString());
        store[QStringLiteral("A")] = 1;
        SetAppData(m_db->dir() + QStringLiteral("-moved"), false);
        LogCapture log;
        QVERIFY(!store.Save());
        QVERIFY(anyStartsWith(log.texts(QtWarningMsg), "Preferences::Save(): p_filename"));
        QVERIFY(log.texts(QtWarningMsg).constFirst().contains(QStringLiteral("does not match AppData")));
        QCOMPARE(rowCount(), 0);

        // A sibling folder whose name only starts like the data folder's is not inside it.
        SetAppData(m_db->dir(), false);
        store.p_filename = m_db->dir() + QStringLiteral("-old/Preferences.xml");
        QVERIFY(!store.Save());

        m_db->close();
        SetAppData(m_db->dir(), false);
        store.p_filename = legacyPath();
        QVERIFY(!store.Save());
        QVERIFY(log.texts(QtWarningMsg)
                    .contains(QStringLiteral("Preferences::Save(): database not open, skipping save")));
    }

    // Any store but the application's keeps its values in its XML file.
    void xmlFileRoundTrip()
    {
        const QString path = GetAppData() + QStringLiteral("/jo/Profile.xml");
        QVERIFY(QDir().mkpath(GetAppData() + QStringLiteral("/jo")));
        Preferences store(QStringLiteral("Profile"), path);
        store[QStringLiteral("Count")] = 3;
        store[QStringLiteral("Big")] = qlonglong(1) << 40;
        store[QStringLiteral("On")] = true;
        store[QStringLiteral("Ratio")] = 0.75;
        store[QStringLiteral("When")] = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5));
        store[QStringLiteral("Split")] = QTime(12, 0);
        store[QStringLiteral("Born")] = QDate(1970, 1, 1);
        store[QStringLiteral("Name")] = QStringLiteral("Jo");
        store[QStringLiteral("Unset")];
        QVERIFY(store.Save());

        const QByteArray written = testfiles::readFile(path);
        QVERIFY(written.startsWith("\xEF\xBB\xBF"));
        QVERIFY(written.contains("<When type=\"QDateTime\">2024-01-02 03:04:05</When>"));
        QVERIFY(!written.contains("Unset"));

        Preferences back(QStringLiteral("Profile"), path);
        QVERIFY(back.Open());
        QCOMPARE(back.p_preferences.size(), 8);
        QCOMPARE(back.value(QStringLiteral("Count")), QVariant(3));
        QCOMPARE(back.value(QStringLiteral("Big")), QVariant(qlonglong(1) << 40));
        QCOMPARE(back.value(QStringLiteral("On")), QVariant(true));
        QCOMPARE(back.value(QStringLiteral("Ratio")), QVariant(0.75));
        QCOMPARE(back.value(QStringLiteral("When")), store.value(QStringLiteral("When")));
        QCOMPARE(back.value(QStringLiteral("Split")), QVariant(QTime(12, 0)));
        QCOMPARE(back.value(QStringLiteral("Born")), QVariant(QStringLiteral("1970-01-01")));
        QCOMPARE(back.value(QStringLiteral("Name")), QVariant(QStringLiteral("Jo")));
        QCOMPARE(rowCount(), 0);

        LogCapture log;
        Preferences nowhere(QStringLiteral("Profile"), GetAppData() + QStringLiteral("/missing/dir/Profile.xml"));
        nowhere[QStringLiteral("A")] = 1;
        QVERIFY(!nowhere.Save());
        QVERIFY(anyStartsWith(log.texts(QtWarningMsg), "Preferences::Save(): Could not open"));
    }

    // An old profile file carries its machine list beside the values; it moves to machines.xml once.
    void profileMachinesList()
    {
        const QString folder = GetAppData() + QStringLiteral("/Profiles/jo");
        const QString path = folder + QStringLiteral("/Profile.xml");
        QVERIFY(testfiles::writeFile(path, "<Quilm><Profile><A type=\"int\">1</A></Profile>"
                                           "<Machines><Machine id=\"7\"/></Machines></Quilm>"));
        Preferences store(QStringLiteral("Profile"), path);
        store.p_path = folder;
        QVERIFY(store.Open());
        QCOMPARE(store.value(QStringLiteral("A")), QVariant(1));
        const QByteArray machines = testfiles::readFile(folder + QStringLiteral("/machines.xml"));
        QVERIFY(machines.contains("<Machines>"));
        QVERIFY(machines.contains("<Machine id=\"7\"/>"));
    }

    void expand_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected"); // "~" stands for the data folder, "@" for the user

        QTest::newRow("home") << "{home}" << "~";
        QTest::newRow("home any case") << "{HOME}/Profiles" << "~/Profiles";
        QTest::newRow("user") << "{user}" << "@";
        QTest::newRow("sep") << "a{sep}b" << "a/b";
        QTest::newRow("stored key") << "DataFolder" << "~/Profiles/jo";
        QTest::newRow("nested keys") << "{DataFolder}{sep}cache" << "~/Profiles/jo/cache";
        QTest::newRow("doubled braces") << "{{word}}" << "{word}";
        QTest::newRow("no such key") << "{nothing}" << "nothing";
        QTest::newRow("number unexpanded") << "Count" << "12";
        QTest::newRow("number in text") << "n={Count}" << "n=12";
        QTest::newRow("refers to itself") << "Self" << "x{Self}";
        QTest::newRow("cycle") << "{Ping}" << "ping-pong-{Ping}";
        QTest::newRow("unclosed") << "a{sep" << "a/";
    }
    void expand()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);

        Preferences store;
        store[QStringLiteral("DataFolder")] = QStringLiteral("{home}/Profiles/{UserName}");
        store[QStringLiteral("UserName")] = QStringLiteral("jo");
        store[QStringLiteral("Count")] = 12;
        store[QStringLiteral("Self")] = QStringLiteral("x{Self}");
        store[QStringLiteral("Ping")] = QStringLiteral("ping-{Pong}");
        store[QStringLiteral("Pong")] = QStringLiteral("pong-{Ping}");
        expected.replace(QLatin1Char('~'), GetAppData()).replace(QLatin1Char('@'), GetUserName());
        QCOMPARE(store.Expand(key), expected);
    }
};

// In probe mode the process opens the given settings file as the application store, as start-up does.
static int runProbe(int argc, char *argv[])
{
    QApplication app(argc, argv);
    initializeStrings();
    Preferences store(QStringLiteral("Preferences"), qEnvironmentVariable("QUILM_PREFERENCES_PROBE"));
    const bool opened = store.Open();
    QTextStream(stdout) << "returned " << int(opened) << '\n';
    return 0;
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet("QUILM_PREFERENCES_PROBE"))
        return runProbe(argc, argv);
    QCoreApplication app(argc, argv);
    TestPreferences test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_preferences.moc"
