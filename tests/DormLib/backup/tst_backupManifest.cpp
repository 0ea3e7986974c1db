#include <QtTest>

#include "DormLib/backup/backupManifest.h"
#include "support/testMain.h"

namespace {

QJsonObject completeManifest()
{
    BackupManifest manifest;
    manifest.setFormatVersion(QStringLiteral("2.0"));
    manifest.setAppVersion(QStringLiteral("1.2.3"));
    manifest.setSchemaVersion(19);
    manifest.setProfileInfo(QStringLiteral("Ann"), 7, QStringLiteral("/p/Ann"), QStringLiteral("active"));
    return manifest.toJson();
}

} // namespace

class TestBackupManifest : public QObject
{
    Q_OBJECT

private slots:
    // Written keys come back through the accessors after a save and a load.
    void roundTrip()
    {
        BackupManifest manifest;
        QVERIFY(QDateTime::fromString(manifest.exportDate(), Qt::ISODate).isValid());
        QVERIFY(manifest.exportDate().endsWith(QLatin1Char('Z')));
        manifest.setFormatVersion(QStringLiteral("2.0"));
        manifest.setAppVersion(QStringLiteral("1.2.3"));
        manifest.setSchemaVersion(19);
        manifest.setProfileInfo(QStringLiteral("Zoë O'Neil"), Q_INT64_C(1) << 40, QStringLiteral("/d"),
                                QStringLiteral("active"));
        manifest.setStatistics(2, 30, 90, QStringLiteral("2024-01-01"), QStringLiteral("2024-02-01"), 12345);
        manifest.setExportOptions(false, true, true, QDate(2024, 1, 1), QDate(), true, false);
        manifest.setPackageType(QStringLiteral("share"));
        manifest.addExportedTable(QStringLiteral("a"));
        manifest.addExportedTable(QStringLiteral("b"));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("manifest.json"));
        QVERIFY(manifest.saveToFile(path));
        BackupManifest read;
        QVERIFY(read.loadFromFile(path));
        QVERIFY(read.lastError().isNull());
        QCOMPARE(read.formatVersion(), QStringLiteral("2.0"));
        QCOMPARE(read.appVersion(), QStringLiteral("1.2.3"));
        QCOMPARE(read.toJson().value("exported_by").toString(), QStringLiteral("Quilm Profile Backup v1.2.3"));
        QCOMPARE(read.schemaVersion(), 19);
        QCOMPARE(read.exportDate(), manifest.exportDate());
        QCOMPARE(read.profileUsername(), QStringLiteral("Zoë O'Neil"));
        QCOMPARE(read.originalProfileId(), Q_INT64_C(1) << 40);
        QCOMPARE(read.machinesCount(), 2);
        QCOMPARE(read.sessionsCount(), 30);
        QCOMPARE(read.eventListsCount(), 90);
        QCOMPARE(read.packageType(), QStringLiteral("share"));
        QVERIFY(read.isPartial());
        QVERIFY(read.privacyApplied());
        QVERIFY(!read.includesSdData());
        QCOMPARE(read.startDate(), QDate(2024, 1, 1));
        QVERIFY(read.endDate().isNull());
        const QJsonObject options = read.toJson().value("export_options").toObject();
        QVERIFY(options.value("date_range").toObject().value("end_date").isNull());
        QCOMPARE(options.value("database_only").toBool(), true);
        QCOMPARE(options.value("include_disabled_sessions").toBool(), false);
        QCOMPARE(options.value("compress_package").toBool(), true);
        QCOMPARE(read.toJson().value("tables_exported").toArray(), QJsonArray({"a", "b"}));
        QCOMPARE(read.toJson().value("statistics").toObject().value("database_size_bytes").toInteger(), 12345);

        // Indented, keys in order.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("\n    \"checksums\"") || text.contains("\n    \"export_date\""));
        QVERIFY(text.indexOf("\"export_date\"") < text.indexOf("\"format_version\""));
    }

    void statistics()
    {
        BackupManifest manifest;
        manifest.setStatistics(0, 0, 0, QString(), QString(), 0);
        QJsonObject stats = manifest.toJson().value("statistics").toObject();
        QVERIFY(stats.value("date_range").toObject().value("first_session").isNull());
        QVERIFY(stats.value("date_range").toObject().value("last_session").isNull());
        QCOMPARE(stats.value("compressed_size_bytes").toInteger(), 0);

        manifest.setCompressedSize(4096);
        manifest.setStatistics(1, 2, 3, QStringLiteral("2024-01-01"), QString(), 10);
        stats = manifest.toJson().value("statistics").toObject();
        QCOMPARE(stats.value("compressed_size_bytes").toInteger(), 4096);
        QCOMPARE(stats.value("date_range").toObject().value("first_session").toString(), QStringLiteral("2024-01-01"));

        manifest.setExportOptions(true, true, false, QDate(), QDate(), false, true);
        QCOMPARE(manifest.toJson().value("export_options").toObject().value("database_only").toBool(), false);
        QVERIFY(manifest.includesSdData());
        QVERIFY(manifest.startDate().isNull());
    }

    // The first missing key in fixed order is named; a bad profile block has its own message.
    void fromJsonErrors_data()
    {
        QTest::addColumn<QStringList>("remove");
        QTest::addColumn<QJsonValue>("profile");
        QTest::addColumn<QString>("error");
        QTest::newRow("version and profile") << QStringList{"quilm_version", "profile"} << QJsonValue()
                                             << "Manifest is missing required field: 'quilm_version'";
        QTest::newRow("export date") << QStringList{"export_date"} << QJsonValue()
                                     << "Manifest is missing required field: 'export_date'";
        QTest::newRow("profile a string") << QStringList() << QJsonValue("Ann")
                                          << "Manifest profile block is missing 'username' or 'original_profile_id'.";
        QTest::newRow("profile without id") << QStringList() << QJsonValue(QJsonObject{{"username", "Ann"}})
                                            << "Manifest profile block is missing 'username' or 'original_profile_id'.";
    }
    void fromJsonErrors()
    {
        QFETCH(QStringList, remove);
        QFETCH(QJsonValue, profile);
        QFETCH(QString, error);
        QJsonObject json = completeManifest();
        for (const QString &key : remove)
            json.remove(key);
        if (!profile.isNull())
            json.insert("profile", profile);
        BackupManifest manifest;
        manifest.setPackageType(QStringLiteral("kept"));
        QVERIFY(!manifest.fromJson(json));
        QCOMPARE(manifest.lastError(), error);
        QCOMPARE(manifest.packageType(), QStringLiteral("kept"));
        QVERIFY(!BackupManifest::isValidManifest(json));
    }

    void schemaVersionAsText()
    {
        QJsonObject json = completeManifest();
        QVERIFY(BackupManifest::isValidManifest(json));
        json.insert("schema_version", "19");
        BackupManifest manifest;
        QVERIFY(manifest.fromJson(json));
        QVERIFY(!BackupManifest::isValidManifest(json));
        QCOMPARE(manifest.schemaVersion(), 0);
    }

    void loadErrors_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        QTest::newRow("array") << QByteArray("[1, 2]") << "Manifest file does not contain a JSON object.";
        QTest::newRow("empty") << QByteArray() << "Manifest JSON parse error at offset 0: ";
        QTest::newRow("broken") << QByteArray("{\"a\": }") << "Manifest JSON parse error at offset 7: ";
    }
    void loadErrors()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("manifest.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        BackupManifest manifest;
        QVERIFY(!manifest.loadFromFile(path));
        QVERIFY2(manifest.lastError().startsWith(error), qPrintable(manifest.lastError()));

        const QString missing = dir.filePath(QStringLiteral("none.json"));
        QVERIFY(!manifest.loadFromFile(missing));
        QCOMPARE(manifest.lastError(), QStringLiteral("Cannot open manifest file for reading: %1").arg(missing));
        const QString unwritable = dir.filePath(QStringLiteral("no/such/manifest.json"));
        QVERIFY(!manifest.saveToFile(unwritable));
        QCOMPARE(manifest.lastError(), QStringLiteral("Cannot open manifest file for writing: %1").arg(unwritable));
    }
};

QUILM_TEST_GUILESS_MAIN(TestBackupManifest)
#include "tst_backupManifest.moc"
