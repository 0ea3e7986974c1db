#include <QtTest>

#include "DormLib/backup/profileBackup.h"
#include "DormLib/common/dataFolder.h"
#include "DormLib/common/unzipFile.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profile.h"
#include "support/recordedRows.h"
#include "support/sqlScript.h"
#include "support/testDatabase.h"
#include "support/testMain.h"
#include "support/zipListing.h"

using namespace recordedrows;

namespace {

const QString kUser = QStringLiteral("Ann O'Neil; x");

qint64 noon(const QDate &day)
{
    return QDateTime(day, QTime(12, 0)).toMSecsSinceEpoch();
}

const QStringList &scriptNames()
{
    static const QStringList names = {
        "channel_options", "channels",         "daily_summaries",        "device_time_corrections",
        "doctor_info",     "event_data",       "event_lists",            "graph_layouts",
        "imported_files",  "machines",        "profile_preferences", "profiles",            "respiratory_events",
        "session_channel_values", "session_channels", "session_settings", "session_slices",
        "session_summaries", "sessions",       "user_info"};
    return names;
}

// A finished package unpacked, its manifest and scripts read.
struct Package
{
    QTemporaryDir dir;
    QJsonObject manifest;
    QMap<QString, QList<sqlscript::Row>> scripts;

    bool load(const QString &path)
    {
        UnzipFile unzip;
        if (!unzip.Open(path) || !unzip.ExtractAll(dir.path()))
            return false;
        QFile file(dir.filePath(QStringLiteral("manifest.json")));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        manifest = QJsonDocument::fromJson(file.readAll()).object();
        for (const QString &name : scriptNames()) {
            QList<sqlscript::Row> rows;
            QString error;
            if (!sqlscript::read(dir.filePath(QStringLiteral("database/%1.sql").arg(name)), rows, &error)) {
                qWarning() << error;
                return false;
            }
            scripts.insert(name, rows);
        }
        return true;
    }
    QStringList column(const QString &table, const QString &name) const
    {
        QStringList out;
        for (const sqlscript::Row &row : scripts.value(table))
            out << row.values.value(name).toString();
        return out;
    }
    QVariantMap first(const QString &table) const { return scripts.value(table).value(0).values; }
};

} // namespace

class TestProfileBackup : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->open());
        m_out = std::make_unique<QTemporaryDir>();
        QVERIFY(m_out->isValid());
        buildProfiles();
    }
    void cleanup()
    {
        delete p_pref;
        p_pref = nullptr;
        m_out.reset();
        m_db.reset();
    }

    // The whole profile: entries, manifest, checksum, and every script read back.
    void wholeProfile()
    {
        ProfileBackup backup(m_ann);
        backup.setOutputPath(m_out->path());
        QSignalSpy completed(&backup, &ProfileBackup::backupCompleted);
        QSignalSpy failed(&backup, &ProfileBackup::backupFailed);
        QSignalSpy progress(&backup, &ProfileBackup::progressChanged);
        QVERIFY2(backup.createBackup(), qPrintable(backup.lastError()));
        QCOMPARE(failed.count(), 0);
        QCOMPARE(completed.count(), 1);
        const QString path = completed.at(0).at(0).toString();
        QCOMPARE(path, backup.backupFilePath());
        QVERIFY(QRegularExpression(QStringLiteral("/profile_backup_Ann_O_Neil__x_\\d{8}_\\d{6}\\.quilm$"))
                    .match(path).hasMatch());
        QCOMPARE(QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});
        QCOMPARE(backup.compressedSize(), QFileInfo(path).size());
        QList<int> percents;
        for (const QList<QVariant> &args : progress)
            percents << args.at(0).toInt();
        QCOMPARE(percents, QList<int>({5, 10, 15, 40, 70, 80, 90, 100}));

        QStringList expected = {QStringLiteral("manifest.json"), QStringLiteral("database/")};
        for (const QString &name : scriptNames())
            expected << QStringLiteral("database/%1.sql").arg(name);
        QCOMPARE(testzip::entryNames(path), expected);

        Package package;
        QVERIFY(package.load(path));
        const QJsonObject &m = package.manifest;
        QCOMPARE(m.value("format_version").toString(), QStringLiteral("2.0"));
        // The version of the packaged tables, not the database's own.
        QCOMPARE(m.value("schema_version").toInt(), 19);
        QCOMPARE(m.value("package_type").toString(), QStringLiteral("backup"));
        QCOMPARE(m.value("profile").toObject().value("username").toString(), kUser);
        QCOMPARE(m.value("profile").toObject().value("original_profile_id").toInteger(), m_ann);
        const QJsonObject stats = m.value("statistics").toObject();
        QCOMPARE(stats.value("machines_count").toInt(), 2);
        QCOMPARE(stats.value("sessions_count").toInt(), 5);
        QCOMPARE(stats.value("event_lists_count").toInt(), 5);
        QCOMPARE(stats.value("date_range").toObject().value("first_session").toString(),
                 QDateTime::fromMSecsSinceEpoch(noon(QDate(2024, 3, 10)), Qt::UTC).date().toString(Qt::ISODate));
        QCOMPARE(stats.value("date_range").toObject().value("last_session").toString(),
                 QDateTime::fromMSecsSinceEpoch(noon(QDate(2024, 3, 12)) + 3600000, Qt::UTC).date().toString(Qt::ISODate));
        QCOMPARE(stats.value("database_size_bytes").toInteger(), backup.uncompressedSize());
        QCOMPARE(stats.value("compressed_size_bytes").toInteger(), 0);
        QVERIFY(!m.value("export_options").toObject().value("is_partial").toBool());
        QStringList tables;
        for (const QJsonValue &v : m.value("tables_exported").toArray())
            tables << v.toString();
        QCOMPARE(tables, scriptNames());

        // The digest over the scripts' bytes in name order, nothing between them.
        QCryptographicHash hash(QCryptographicHash::Sha256);
        qint64 size = 0;
        for (const QString &name : scriptNames()) {
            QFile file(package.dir.filePath(QStringLiteral("database/%1.sql").arg(name)));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            hash.addData(bytes);
            size += bytes.size();
        }
        QCOMPARE(m.value("checksums").toObject().value("database_export").toString(),
                 QString::fromLatin1(hash.result().toHex()));
        QCOMPARE(backup.uncompressedSize(), size);

        // Rows of Ann only; every profile_id is the bare placeholder.
        const QMap<QString, int> rows = {
            {"profiles", 1},         {"user_info", 1},         {"doctor_info", 1},          {"profile_preferences", 4},
            {"graph_layouts", 0},    {"channels", 1},          {"channel_options", 1},      {"machines", 2},
            {"device_time_corrections", 0}, {"imported_files", 7}, {"sessions", 5},   {"session_settings", 5},     {"session_channels", 5},
            {"session_channel_values", 10}, {"respiratory_events", 5}, {"session_summaries", 5}, {"session_slices", 5},
            {"event_lists", 5},      {"event_data", 5},        {"daily_summaries", 3}};
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            QCOMPARE(package.scripts.value(it.key()).size(), it.value());
            for (const sqlscript::Row &row : package.scripts.value(it.key())) {
                QCOMPARE(row.table, it.key());
                if (row.columns.contains(QStringLiteral("profile_id")))
                    QCOMPARE(row.raw.value("profile_id"), QStringLiteral("@PROFILE_ID@"));
            }
        }
        QCOMPARE(package.first("profiles").value("id").toLongLong(), m_ann);
        QCOMPARE(package.first("profiles").value("username").toString(), kUser);
        QCOMPARE(package.first("event_data").value("data_blob").toByteArray(), QByteArray(8, '\x01'));
        QCOMPARE(package.scripts.value("event_data").first().raw.value("data_blob"), QStringLiteral("X'0101010101010101'"));
        QCOMPARE(package.first("user_info").value("address").toString(), QStringLiteral("1 Long Road\nSmalltown"));
        QCOMPARE(package.first("user_info").value("last_name").toString(), QStringLiteral("O'Brien"));
    }

    // Sessions from noon of the first day to noon after the last; summaries by date.
    void dateRanges_data()
    {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<QStringList>("sessions");
        QTest::addColumn<QStringList>("days");
        QTest::addColumn<QString>("nameRange");
        const QDate d10(2024, 3, 10), d11(2024, 3, 11), d12(2024, 3, 12);
        QTest::newRow("one day") << d10 << d10 << true << QStringList{"1", "2", "5"} << QStringList{"2024-03-10"}
                                 << "_20240310_20240310_";
        QTest::newRow("next day") << d11 << d11 << true << QStringList{"3"} << QStringList{"2024-03-11"}
                                  << "_20240311_20240311_";
        QTest::newRow("open end") << d11 << QDate() << true << QStringList{"3", "4"}
                                  << QStringList{"2024-03-11", "2024-03-12"} << "_20240311_now_";
        QTest::newRow("open start") << QDate() << d10 << true << QStringList{"1", "2", "5"}
                                    << QStringList{"2024-03-10"} << "_begin_20240310_";
        QTest::newRow("enabled only") << QDate() << QDate() << false << QStringList{"1", "2", "4", "5"}
                                      << QStringList{"2024-03-10", "2024-03-11", "2024-03-12"} << "_Ann_O_Neil__x_2";
    }
    void dateRanges()
    {
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(bool, disabled);
        QFETCH(QStringList, sessions);
        QFETCH(QStringList, days);
        QFETCH(QString, nameRange);
        ProfileBackup backup(m_ann);
        backup.setOutputPath(m_out->path());
        backup.setDateRange(first, last);
        backup.setIncludeDisabledSessions(disabled);
        QVERIFY2(backup.createBackup(), qPrintable(backup.lastError()));
        QVERIFY2(QFileInfo(backup.backupFilePath()).fileName().contains(nameRange), qPrintable(backup.backupFilePath()));

        Package package;
        QVERIFY(package.load(backup.backupFilePath()));
        QStringList exported = package.column("sessions", "session_id");
        exported.sort();
        QCOMPARE(exported, sessions);
        QStringList exportedDays = package.column("daily_summaries", "date");
        exportedDays.sort();
        QCOMPARE(exportedDays, days);
        for (const QString &table : sessionTables()) {
            if (table != QLatin1String("sessions") && table != QLatin1String("session_channel_values")
                && table != QLatin1String("event_data"))
                QCOMPARE(package.scripts.value(table).size(), sessions.size());
        }
        QCOMPARE(package.scripts.value("event_data").size(), sessions.size());
        // The notes of the sessions it holds and of the file read through; a night's only when the
        // package is whole.
        QStringList notes = package.column("imported_files", "night");
        notes.sort();
        QStringList expectedNotes = sessions;
        expectedNotes.prepend(QString());
        if (!first.isValid() && !last.isValid() && disabled)
            expectedNotes.append(QStringLiteral("2024-03-10"));
        expectedNotes.sort();
        QCOMPARE(notes, expectedNotes);
        QCOMPARE(package.scripts.value("machines").size(), 2);
        QCOMPARE(package.scripts.value("profile_preferences").size(), 4);
        const QJsonObject stats = package.manifest.value("statistics").toObject();
        QCOMPARE(stats.value("sessions_count").toInt(), sessions.size());
        QCOMPARE(stats.value("event_lists_count").toInt(), sessions.size());
        const QJsonObject options = package.manifest.value("export_options").toObject();
        QCOMPARE(options.value("is_partial").toBool(), first.isValid() || last.isValid());
        QCOMPARE(options.value("include_disabled_sessions").toBool(), disabled);
        QCOMPARE(options.value("date_range").toObject().value("start_date").toString(), first.toString(Qt::ISODate));
    }

    // A part of the profile carries the notes of a file read through only with every unit the file
    // gave (a part of it, an entry or a recording of it, or the whole of it), to every device, and
    // only where each device it gave a unit to has its own note of it: else an import of the
    // unchanged file would pass over the sessions the package lacks. A file's notes go together.
    void readThroughNotes_data()
    {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<QStringList>("files");
        const QDate d10(2024, 3, 10), d11(2024, 3, 11);
        QTest::newRow("one day") << d10 << d10 << true
                                 << QStringList{"pair.csv", "pair.csv", "ten.csv", "whole.dat"};
        QTest::newRow("from the next day") << d11 << QDate() << true << QStringList{"off.csv", "whole.dat"};
        QTest::newRow("enabled only") << QDate() << QDate() << false
                                      << QStringList{"both.csv", "cut.csv", "cut.csv", "pair.csv", "pair.csv",
                                                     "ten.csv", "whole.dat"};
        QTest::newRow("whole") << QDate() << QDate() << true
                               << QStringList{"both.csv", "cut.csv", "cut.csv", "lone.csv", "off.csv", "pair.csv",
                                              "pair.csv", "ten.csv", "whole.dat"};
    }
    void readThroughNotes()
    {
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(bool, disabled);
        QFETCH(QStringList, files);
        const qint64 cpap = m_db->scalar(QStringLiteral("SELECT machine_id FROM sessions WHERE session_id = 1")).toLongLong();
        const qint64 journal =
            m_db->scalar(QStringLiteral("SELECT machine_id FROM sessions WHERE session_id = 5")).toLongLong();
        // Units by session number: ten.csv gave 1 and 2 (the tenth), both.csv 1 and 4 (the
        // twelfth), off.csv the disabled 3 (the eleventh); ten.csvx, another file, gave 4. Noted
        // on both devices: pair.csv gave 2 and the journal's 5 (the tenth), cut.csv 4 and the
        // journal's 5; lone.csv, noted with the journal only, gave its 5 and the device's 1.
        const QList<QVariantList> rows = {
            {cpap, "", "ten.csv", 9},       {cpap, "", "both.csv", 9},       {cpap, "", "off.csv", 9},
            {cpap, "1", "ten.csv", -1},     {cpap, "2", "ten.csv#2", -1},    {cpap, "1", "both.csv", 9},
            {cpap, "4", "both.csv@1710252000+3600", -1},                     {cpap, "3", "off.csv", -1},
            {cpap, "4", "ten.csvx", -1},
            {cpap, "", "pair.csv", 9},      {journal, "", "pair.csv", 9},    {cpap, "2", "pair.csv", -1},
            {journal, "5", "pair.csv", -1}, {cpap, "", "cut.csv", 9},        {journal, "", "cut.csv", 9},
            {cpap, "4", "cut.csv", -1},     {journal, "5", "cut.csv#5", -1}, {journal, "", "lone.csv", 9},
            {journal, "5", "lone.csv", -1}, {cpap, "1", "lone.csv", -1}};
        for (const QVariantList &row : rows)
            QVERIFY(m_db->exec(QStringLiteral("INSERT INTO imported_files (machine_id, night, file_name, size, "
                                              "modified_at, content_hash) VALUES (?, ?, ?, 1, ?, 'h')"),
                               row));
        ProfileBackup backup(m_ann);
        backup.setOutputPath(m_out->path());
        backup.setDateRange(first, last);
        backup.setIncludeDisabledSessions(disabled);
        QVERIFY2(backup.createBackup(), qPrintable(backup.lastError()));
        Package package;
        QVERIFY(package.load(backup.backupFilePath()));
        QStringList carried;
        for (const sqlscript::Row &row : package.scripts.value("imported_files")) {
            if (row.values.value("night").toString().isEmpty())
                carried << row.values.value("file_name").toString();
        }
        carried.sort();
        QCOMPARE(carried, files);
    }

    // Personal values blanked, the rest copied; texts still come back unchanged.
    void deIdentified()
    {
        ProfileBackup backup(m_ann);
        backup.setOutputPath(m_out->path());
        backup.setOutputFileName(QStringLiteral("share.quilm"));
        backup.setPackageType(QStringLiteral("share"));
        backup.setPrivacyMode(true);
        QVERIFY2(backup.createBackup(), qPrintable(backup.lastError()));
        QCOMPARE(backup.backupFilePath(), m_out->filePath(QStringLiteral("share.quilm")));

        Package package;
        QVERIFY(package.load(backup.backupFilePath()));
        QVERIFY(package.manifest.value("export_options").toObject().value("privacy_applied").toBool());
        QCOMPARE(package.manifest.value("package_type").toString(), QStringLiteral("share"));
        QCOMPARE(package.manifest.value("profile").toObject().value("username").toString(), kUser);
        QCOMPARE(package.first("profiles").value("username").toString(), kUser);

        const QVariantMap user = package.first("user_info");
        for (const char *column : {"dob", "first_name", "last_name", "address", "phone", "email", "country", "height", "gender"})
            QVERIFY2(user.value(column).isNull(), column);
        QCOMPARE(user.value("timezone").toString(), QStringLiteral("Europe/Dublin"));
        QCOMPARE(user.value("password_hash").toString(), QStringLiteral("h'a\\sh"));
        QCOMPARE(package.scripts.value("user_info").first().raw.value("profile_id"), QStringLiteral("@PROFILE_ID@"));
        const QVariantMap doctor = package.first("doctor_info");
        for (const char *column : {"name", "phone", "email", "practice_name", "address", "patient_id"})
            QVERIFY2(doctor.value(column).isNull(), column);

        QMap<QString, QVariant> prefs;
        for (const sqlscript::Row &row : package.scripts.value("profile_preferences")) {
            QCOMPARE(row.raw.value("profile_id"), QStringLiteral("@PROFILE_ID@"));
            prefs.insert(row.values.value("key").toString(), row.values.value("value"));
        }
        QVERIFY(prefs.value("FirstName").isNull());
        QVERIFY(prefs.value("Phone").isNull());
        QCOMPARE(prefs.value("firstname").toString(), QStringLiteral("keep"));
        QCOMPARE(prefs.value("Note").toString(), QStringLiteral("it's\nok; \\n'); --"));

        // The de-identified scripts are statements only.
        QFile file(package.dir.filePath(QStringLiteral("database/user_info.sql")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("INSERT INTO user_info ("));
    }

    // Card data: the profile's data folder as sddata/, or a note and no folder when it is missing.
    // The profile's lock file, which names the host that has it open, stays out.
    void cardData()
    {
        p_pref = new Preferences(QStringLiteral("Preferences"), QString());
        SetAppData(m_db->dir(), false);
        const QString folder = m_db->dir() + QStringLiteral("/Profiles/") + kUser;
        ProfileBackup missing(m_ann);
        missing.setOutputPath(m_out->path());
        missing.setOutputFileName(QStringLiteral("a.quilm"));
        missing.setIncludeSdData(true);
        QVERIFY2(missing.createBackup(), qPrintable(missing.lastError()));
        QVERIFY(!testzip::entryNames(missing.backupFilePath()).contains(QStringLiteral("sddata/")));

        QVERIFY(QDir().mkpath(folder + QStringLiteral("/SN1")));
        QFile card(folder + QStringLiteral("/SN1/STR.edf"));
        QVERIFY(card.open(QIODevice::WriteOnly));
        card.write("card bytes");
        card.close();
        QFile lock(folder + QLatin1Char('/') + Profile::lockFileName());
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write("thishost");
        lock.close();
        ProfileBackup backup(m_ann);
        backup.setOutputPath(m_out->path());
        backup.setOutputFileName(QStringLiteral("b.quilm"));
        backup.setIncludeSdData(true);
        QVERIFY2(backup.createBackup(), qPrintable(backup.lastError()));
        const QStringList names = testzip::entryNames(backup.backupFilePath());
        QCOMPARE(names.mid(22), QStringList({"sddata/", "sddata/SN1/", "sddata/SN1/STR.edf"}));
        Package package;
        QVERIFY(package.load(backup.backupFilePath()));
        QVERIFY(package.manifest.value("export_options").toObject().value("includes_sd_data").toBool());
        QFile copy(package.dir.filePath(QStringLiteral("sddata/SN1/STR.edf")));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("card bytes"));
    }

    // Refused runs say why once, and leave the output folder as it was.
    void failures_data()
    {
        QTest::addColumn<qint64>("profile");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("error");
        QTest::newRow("no profile") << qint64(999) << "" << "" << "Profile 999 not found in database";
        QTest::newRow("no folder") << qint64(0) << "missing" << "" << "Output directory does not exist: %1";
        QTest::newRow("name with a folder") << qint64(0) << "" << "../x.quilm" << "Invalid backup file name: ../x.quilm";
    }
    void failures()
    {
        QFETCH(qint64, profile);
        QFETCH(QString, folder);
        QFETCH(QString, fileName);
        QFETCH(QString, error);
        const QString output = folder.isEmpty() ? m_out->path() : m_out->filePath(folder);
        ProfileBackup backup(profile ? profile : m_ann);
        backup.setOutputPath(output);
        backup.setOutputFileName(fileName);
        QSignalSpy failed(&backup, &ProfileBackup::backupFailed);
        QVERIFY(!backup.createBackup());
        const QString expected = error.contains(QLatin1String("%1")) ? error.arg(output) : error;
        QCOMPARE(backup.lastError(), expected);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), expected);
        QVERIFY(backup.backupFilePath().isEmpty());
        QCOMPARE(QDir(m_out->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // A cancel during the exports ends the run with no package; one before the run is forgotten,
    // and an older package of the same name survives a cancelled run.
    void cancel()
    {
        const QString target = m_out->filePath(QStringLiteral("p.quilm"));
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older package");
        old.close();

        ProfileBackup backup(m_ann);
        backup.setOutputPath(m_out->path());
        backup.setOutputFileName(QStringLiteral("p.quilm"));
        connect(&backup, &ProfileBackup::progressChanged, &backup, [&backup](int percent) {
            if (percent == 40)
                backup.cancel();
        });
        QSignalSpy failed(&backup, &ProfileBackup::backupFailed);
        QVERIFY(!backup.createBackup());
        QCOMPARE(backup.lastError(), QStringLiteral("Operation cancelled."));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"p.quilm"});
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("older package"));
        old.close();

        ProfileBackup again(m_ann);
        again.setOutputPath(m_out->path());
        again.setOutputFileName(QStringLiteral("p.quilm"));
        again.cancel();
        QVERIFY2(again.createBackup(), qPrintable(again.lastError()));
        QCOMPARE(testzip::entryNames(target).value(0), QStringLiteral("manifest.json"));
    }

private:
    void buildProfiles()
    {
        m_ann = addProfile(*m_db, kUser);
        const qint64 bob = addProfile(*m_db, QStringLiteral("Bob"));
        QVERIFY(m_ann > 0 && bob > 0);
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO user_info (profile_id, dob, first_name, last_name, address, phone, "
                                          "email, country, height, gender, timezone, password_hash) "
                                          "VALUES (?, '1970-05-17', 'Ann', 'O''Brien', ?, '555', 'a@b.c', 'IE', 172.5, 2, "
                                          "'Europe/Dublin', ?)"),
                           {m_ann, QStringLiteral("1 Long Road\nSmalltown"), QStringLiteral("h'a\\sh")}));
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO user_info (profile_id, first_name) VALUES (?, 'Bob')"), {bob}));
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO doctor_info (profile_id, name, phone, email, practice_name, address, "
                                          "patient_id) VALUES (?, 'Dr Who', '1', 'w@c', 'Clinic', 'Street', 'P-42')"),
                           {m_ann}));
        const QList<QVariantList> prefs = {{"UserInfo", "FirstName", "Ann"},
                                           {"misc", "firstname", "keep"},
                                           {"misc", "Note", QStringLiteral("it's\nok; \\n'); --")},
                                           {"UserInfo", "Phone", QVariant()}};
        for (const QVariantList &p : prefs)
            QVERIFY(m_db->exec(QStringLiteral("INSERT INTO profile_preferences (profile_id, category, key, value) "
                                              "VALUES (?, ?, ?, ?)"),
                               {m_ann, p.at(0), p.at(1), p.at(2)}));
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO profile_preferences (profile_id, category, key, value) "
                                          "VALUES (?, 'misc', 'Note', 'bob')"), {bob}));
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO channels (profile_id, channel_id, channel_code) VALUES (?, 4352, 'P')"),
                           {m_ann}));
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO channel_options (channel_id, option_key, option_value) "
                                          "VALUES (4352, 1, 'x'), (9999, 1, 'other')")));

        const qint64 cpap = addMachine(*m_db, m_ann, 1);
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO machines (profile_id, machine_id, loader_name, machine_type) "
                                          "VALUES (?, 2, 'Journal', 4)"), {m_ann}));
        const qint64 journal = m_db->scalar(QStringLiteral("SELECT id FROM machines WHERE loader_name = 'Journal'")).toLongLong();
        const qint64 bobs = addMachine(*m_db, bob, 3);
        // Session number -> machine, start, enabled.
        struct Start { qint64 number; qint64 machine; qint64 start; bool enabled; };
        const QDate d10(2024, 3, 10), d11(2024, 3, 11), d12(2024, 3, 12);
        const QList<Start> starts = {{1, cpap, noon(d10), true},          {2, cpap, noon(d11) - 1, true},
                                     {3, cpap, noon(d11), false},         {4, cpap, noon(d12) + 3600000, true},
                                     {5, journal, noon(d10) + 7200000, true}, {6, bobs, noon(d10) + 3600000, true}};
        for (const Start &s : starts) {
            const qint64 row = addSession(*m_db, s.machine, s.machine == bobs ? bob : m_ann, s.number);
            QVERIFY(row > 0);
            QVERIFY(m_db->exec(QStringLiteral("UPDATE sessions SET start_time = ?, enabled = ? WHERE id = ?"),
                               {s.start, s.enabled ? 1 : 0, row}));
        }
        // What each session and night was read from (units of sessions by number, of nights by
        // date), and a file read through (the empty unit).
        for (const Start &s : starts) {
            QVERIFY(m_db->exec(QStringLiteral("INSERT INTO imported_files (machine_id, night, file_name, size, "
                                              "modified_at, content_hash) VALUES (?, ?, ?, 1, 1, 'h')"),
                               {s.machine, QString::number(s.number), QStringLiteral("s%1.dat").arg(s.number)}));
        }
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO imported_files (machine_id, night, file_name, size, modified_at, "
                                          "content_hash) VALUES (?, '2024-03-10', 'night.dat', 1, 1, 'h'), "
                                          "(?, '', 'whole.dat', 1, 1, 'h')"),
                           {cpap, cpap}));
        for (const char *day : {"2024-03-10", "2024-03-11", "2024-03-12"})
            QVERIFY(m_db->exec(QStringLiteral("INSERT INTO daily_summaries (profile_id, date) VALUES (?, ?)"),
                               {m_ann, QString::fromLatin1(day)}));
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO daily_summaries (profile_id, date) VALUES (?, '2024-03-10')"), {bob}));
    }

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_out;
    qint64 m_ann = -1;
};

QUILM_TEST_GUILESS_MAIN(TestProfileBackup)
#include "tst_profileBackup.moc"
