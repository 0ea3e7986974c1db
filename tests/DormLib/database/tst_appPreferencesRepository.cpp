#include <QtTest>

#include "DormLib/database/appPreferencesRepository.h"
#include "support/messageLog.h"
#include "support/repositoryFailure.h"
#include "support/testDatabase.h"
#include "support/testMain.h"

#include <memory>

class TestAppPreferencesRepository : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;
    const QString kCategory = QStringLiteral("BackupDialog");

    // The one row of (category, key); a default record when there is none.
    AppPreferenceRecord row(const QString &category, const QString &key) const
    {
        for (const AppPreferenceRecord &r : AppPreferencesRepository().loadByCategory(category)) {
            if (r.key == key)
                return r;
        }
        return AppPreferenceRecord();
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->open());
        // Start from an empty table, whatever the database set up for itself.
        QVERIFY(AppPreferencesRepository().removeAll());
    }
    void cleanup()
    {
        m_db.reset();
    }

    void valueRoundTrip_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text"); // null: stored as SQL NULL
        QTest::addColumn<QString>("typeName");
        QTest::addColumn<QVariant>("readBack");

        QTest::newRow("bool") << QVariant(false) << "false" << "bool" << QVariant(false);
        QTest::newRow("int") << QVariant(42) << "42" << "int" << QVariant(qlonglong(42));
        QTest::newRow("unsigned") << QVariant(4000000000u) << "4000000000" << "int" << QVariant(qlonglong(4000000000LL));
        QTest::newRow("64-bit") << QVariant(qlonglong(-5)) << "-5" << "int" << QVariant(qlonglong(-5));
        QTest::newRow("unsigned 64-bit") << QVariant(qulonglong(123456789012ULL)) << "123456789012" << "int"
                                         << QVariant(qlonglong(123456789012LL));
        QTest::newRow("double") << QVariant(2.5) << "2.5" << "float" << QVariant(2.5);
        QTest::newRow("single float") << QVariant(0.5f) << "0.5" << "float" << QVariant(0.5);
        QTest::newRow("date") << QVariant(QDate(2025, 12, 31)) << "2025-12-31" << "date" << QVariant(QDate(2025, 12, 31));
        QTest::newRow("time drops ms") << QVariant(QTime(12, 0, 0, 500)) << "12:00:00" << "time"
                                       << QVariant(QTime(12, 0));
        QTest::newRow("datetime") << QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))) << "2024-01-02T03:04:05"
                                  << "datetime" << QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
        QTest::newRow("string") << QVariant(QStringLiteral("/home/jo/backups")) << "/home/jo/backups" << "string"
                                << QVariant(QStringLiteral("/home/jo/backups"));
        QTest::newRow("bytes as text") << QVariant(QByteArray("abc")) << "abc" << "string"
                                       << QVariant(QStringLiteral("abc"));
        QTest::newRow("invalid is NULL") << QVariant() << QString() << "string" << QVariant(QString());
    }
    void valueRoundTrip()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QFETCH(QString, typeName);
        QFETCH(QVariant, readBack);

        QVERIFY(AppPreferencesRepository().save(kCategory, QStringLiteral("k"), value));
        const AppPreferenceRecord r = row(kCategory, QStringLiteral("k"));
        QVERIFY(r.id > 0);
        QCOMPARE(r.category, kCategory);
        QCOMPARE(r.value, text);
        QCOMPARE(r.value.isNull(), text.isNull());
        QVERIFY(r.blob_value.isNull());
        QCOMPARE(r.data_type, typeName);
        const QVariant back = AppPreferencesRepository::stringToVariant(r.value, r.data_type);
        QCOMPARE(back.typeId(), readBack.typeId());
        QCOMPARE(back, readBack);
    }

    void saveAgainKeepsTheRow()
    {
        AppPreferencesRepository repo;
        QVERIFY(repo.save(kCategory, QStringLiteral("lastOutputDir"), QStringLiteral("/a")));
        QVERIFY(m_db->exec(QStringLiteral("UPDATE app_preferences SET created_at = '2001-01-01 00:00:00'")));
        const AppPreferenceRecord first = row(kCategory, QStringLiteral("lastOutputDir"));
        QVERIFY(repo.save(kCategory, QStringLiteral("lastOutputDir"), 3));
        const AppPreferenceRecord second = row(kCategory, QStringLiteral("lastOutputDir"));
        QCOMPARE(second.id, first.id);
        QCOMPARE(second.value, QStringLiteral("3"));
        QCOMPARE(second.data_type, QStringLiteral("int"));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM app_preferences")).toInt(), 1);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT created_at FROM app_preferences")).toString(),
                 QStringLiteral("2001-01-01 00:00:00"));
    }

    void blobAndTextReplaceEachOther()
    {
        AppPreferencesRepository repo;
        const QByteArray bytes("\x00\x01\xff geometry", 12);
        QVERIFY(repo.save(kCategory, QStringLiteral("geometry"), QStringLiteral("text")));
        QVERIFY(repo.saveBlob(kCategory, QStringLiteral("geometry"), bytes));
        AppPreferenceRecord r = row(kCategory, QStringLiteral("geometry"));
        QCOMPARE(r.blob_value, bytes);
        QVERIFY(r.value.isNull());
        QCOMPARE(r.data_type, QStringLiteral("blob"));

        QVERIFY(repo.save(kCategory, QStringLiteral("geometry"), true));
        r = row(kCategory, QStringLiteral("geometry"));
        QVERIFY(r.blob_value.isNull());
        QCOMPARE(r.value, QStringLiteral("true"));
        QCOMPARE(r.data_type, QStringLiteral("bool"));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM app_preferences")).toInt(), 1);
    }

    void listsAndRemovals()
    {
        AppPreferencesRepository repo;
        MessageLog log;
        QVERIFY(!repo.hasPreferences());
        QVERIFY(repo.loadByCategory(QStringLiteral("Reports")).isEmpty());
        QVERIFY(repo.remove(kCategory, QStringLiteral("none")));
        QVERIFY(repo.removeCategory(QStringLiteral("none")));
        QVERIFY(log.messages(QtWarningMsg).isEmpty());

        QVERIFY(repo.save(QStringLiteral("general"), QStringLiteral("Language"), QStringLiteral("en_US")));
        QVERIFY(repo.save(kCategory, QStringLiteral("a"), 1));
        QVERIFY(repo.save(kCategory, QStringLiteral("b"), 2));
        QVERIFY(repo.hasPreferences());
        QCOMPARE(repo.loadAll().size(), 3);
        QCOMPARE(repo.loadByCategory(kCategory).size(), 2);

        QVERIFY(repo.remove(kCategory, QStringLiteral("a")));
        QCOMPARE(repo.loadByCategory(kCategory).size(), 1);
        QVERIFY(repo.removeCategory(kCategory));
        QVERIFY(repo.loadByCategory(kCategory).isEmpty());
        QCOMPARE(repo.loadAll().size(), 1);
        QVERIFY(repo.removeAll());
        QVERIFY(!repo.hasPreferences());
    }

    // With the connection closed only the saves say so; a failed statement logs its text with
    // the driver's reason, except hasPreferences, which is only a question.
    void failures_data()
    {
        QTest::addColumn<bool>("dropTable");
        QTest::addColumn<QStringList>("expected");
        QStringList dropped;
        for (const char *op : {"save", "saveBlob", "loadByCategory", "loadAll", "remove", "removeCategory", "removeAll"})
            dropped << QStringLiteral("AppPreferencesRepository::%1() failed:").arg(QLatin1String(op));
        QTest::newRow("connection closed") << false
                                           << QStringList{"AppPreferencesRepository::save() - Database not open",
                                                          "AppPreferencesRepository::saveBlob() - Database not open"};
        QTest::newRow("table missing") << true << dropped;
    }
    void failures()
    {
        QFETCH(bool, dropTable);
        QFETCH(QStringList, expected);
        QVERIFY(AppPreferencesRepository().save(kCategory, QStringLiteral("a"), 1));
        QVERIFY(repositoryfailure::breakTable(*m_db, QStringLiteral("app_preferences"), dropTable));
        AppPreferencesRepository repo;
        MessageLog log;
        QVERIFY(!repo.save(kCategory, QStringLiteral("a"), 1));
        QVERIFY(!repo.saveBlob(kCategory, QStringLiteral("a"), QByteArray("x")));
        QVERIFY(repo.loadByCategory(kCategory).isEmpty());
        QVERIFY(repo.loadAll().isEmpty());
        QVERIFY(!repo.remove(kCategory, QStringLiteral("a")));
        QVERIFY(!repo.removeCategory(kCategory));
        QVERIFY(!repo.removeAll());
        QVERIFY(!repo.hasPreferences());
        QCOMPARE(repositoryfailure::warningTexts(log), expected);
        QCOMPARE(log.contains(QtWarningMsg, QStringLiteral("no such table: app_preferences")), dropTable);
    }
};

QUILM_TEST_GUILESS_MAIN(TestAppPreferencesRepository)
#include "tst_appPreferencesRepository.moc"
