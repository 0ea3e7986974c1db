#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include "DormLib/backup/profileBackup.h"
#include "DormLib/backup/profileRestore.h"
#include "DormLib/common/constants.h"
#include "DormLib/common/dataFolder.h"
#include "DormLib/common/leftoverFolders.h"
#include "DormLib/common/unzipFile.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "DormLib/profiles/userInfo.h"
#include "support/backupPackage.h"
#include "support/messageLog.h"
#include "support/peakMemory.h"
#include "support/rawZip.h"
#include "support/testFiles.h"
#include "support/recordedRows.h"
#include "support/testDatabase.h"
#include "support/testMain.h"
#include "support/zipListing.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace recordedrows;

Q_DECLARE_METATYPE(rawzip::Entry)

namespace {

const QString kAnn = QStringLiteral("Ann O'Neil");

// Which rows of a table belong to profile :p.
const QList<QPair<QString, QString>> &ownership()
{
    static const QString machines = QStringLiteral("(SELECT id FROM machines WHERE profile_id = :p)");
    static const QString sessions = QStringLiteral("(SELECT id FROM sessions WHERE machine_id IN %1)").arg(machines);
    static const QList<QPair<QString, QString>> tables = {
        {"profiles", "id = :p"},
        {"user_info", "profile_id = :p"},
        {"doctor_info", "profile_id = :p"},
        {"profile_preferences", "profile_id = :p"},
        {"channels", "profile_id = :p"},
        {"machines", "profile_id = :p"},
        {"device_time_corrections", "machine_id IN " + machines},
        {"imported_files", "machine_id IN " + machines},
        {"sessions", "machine_id IN " + machines},
        {"session_settings", "session_id IN " + sessions + " AND profile_id = :p"},
        {"session_channels", "session_id IN " + sessions + " AND profile_id = :p"},
        {"session_channel_values",
         "session_channel_id IN (SELECT id FROM session_channels WHERE session_id IN " + sessions + ")"},
        {"respiratory_events", "session_id IN " + sessions + " AND profile_id = :p"},
        {"session_summaries", "session_id IN " + sessions + " AND profile_id = :p"},
        {"session_slices", "session_id IN " + sessions},
        {"event_lists", "session_id IN " + sessions + " AND profile_id = :p"},
        {"event_data", "eventlist_id IN (SELECT id FROM event_lists WHERE session_id IN " + sessions + ")"},
        {"daily_summaries", "profile_id = :p"}};
    return tables;
}

// The unpacking folders of restores in folder.
QStringList extractionFolders(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".quilm_restore_*"), QStringLiteral("quilm_restore_*")},
                                  QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::CaseSensitive);
}

void editJson(const QString &dir, const std::function<void(QJsonObject &)> &edit)
{
    QVERIFY(backuppackage::editManifest(dir, edit));
}

void appendLine(const QString &dir, const QString &script, const QString &line)
{
    QFile file(dir + QStringLiteral("/database/") + script);
    QVERIFY(file.open(QIODevice::Append));
    file.write(line.toUtf8() + '\n');
}

using backuppackage::dropChecksum;
using backuppackage::repack;

} // namespace

class TestProfileRestore : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_out;
    qint64 m_ann = 0;
    qint64 m_bob = 0;
    QString m_package;

    QString profilesDir() const { return p_pref->Expand(QStringLiteral("{home}/Profiles")); }

    QMap<QString, int> rowsOf(qint64 profile) const
    {
        QMap<QString, int> rows;
        for (const auto &table : ownership())
            rows.insert(table.first,
                        m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2")
                                         .arg(table.first, QString(table.second).replace(":p", QString::number(profile))))
                            .toInt());
        return rows;
    }
    QMap<QString, int> allRows() const
    {
        QMap<QString, int> rows;
        for (const auto &table : ownership())
            rows.insert(table.first, rowCount(*m_db, table.first));
        return rows;
    }
    qint64 profileId(const QString &name) const
    {
        const QVariant id = m_db->scalar(QStringLiteral("SELECT id FROM profiles WHERE username = ?"), {name});
        return id.isValid() ? id.toLongLong() : -1;
    }
    QString backup(bool sdData = false)
    {
        ProfileBackup writer(m_ann);
        writer.setOutputPath(m_out->path());
        writer.setIncludeSdData(sdData);
        writer.setOutputFileName(sdData ? QStringLiteral("sd.quilm") : QStringLiteral("ann.quilm"));
        if (!writer.createBackup())
            qWarning() << writer.lastError();
        return writer.backupFilePath();
    }
    // A copy of the package with the given changes.
    QString altered(const std::function<void(const QString &dir)> &change, const QList<rawzip::Entry> &extra = {})
    {
        const QString out = m_out->filePath(QStringLiteral("altered.quilm"));
        QFile::remove(out);
        if (!repack(m_package, out, change, extra))
            return QString();
        return out;
    }
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A data folder shared with other users of the machine.
    static void letOthersWrite(const QString &folder)
    {
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                  | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                                  | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
        QVERIFY(writableByOthers(folder));
    }
    // Restores m_package as name, stopping where told as a killed process would.
    void restoreUntil(const QString &name, ProfileRestore::ConflictStrategy strategy, ProfileRestore::Stop stop)
    {
        ProfileRestore restore(m_package);
        QVERIFY(restore.validatePackage());
        restore.setNewUserName(name);
        restore.setConflictStrategy(strategy);
        restore.setStopForTest(stop);
        QCOMPARE(restore.restoreProfile(), stop == ProfileRestore::Stop::Never);
    }
    // Backs Ann up, with her card data when asked, then changes her card file: a restore of the
    // package brings back "card".
    void backUpAnnThenChange(bool cardData)
    {
        writeFile(profilesDir() + "/" + kAnn + "/M1/Backup/card.bin", "card");
        m_package = backup(cardData);
        QVERIFY(!m_package.isEmpty());
        writeFile(profilesDir() + "/" + kAnn + "/M1/Backup/card.bin", "changed");
    }
    // Whether the profiles scan lists name, with its row active.
    bool listedActive(const QString &name) const
    {
        Profiles::Scan();
        const auto closed = qScopeGuard([] {
            qDeleteAll(profileList);
            profileList.clear();
        });
        return Profiles::Get(name) != nullptr
            && m_db->scalar("SELECT status FROM profiles WHERE username = ?", {name}).toString() == "active";
    }
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Every file below folder, hidden ones too, with what it holds, by its path inside; links as
    // their target's name.
    static QMap<QString, QByteArray> filesBelow(const QString &folder)
    {
        QMap<QString, QByteArray> files;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo entry = it.nextFileInfo();
            const QString name = QDir(folder).relativeFilePath(entry.filePath());
            files.insert(name, entry.isSymLink() ? "-> " + entry.symLinkTarget().toUtf8()
                               : entry.isDir()   ? QByteArray("/")
                                                 : readFile(entry.filePath()));
        }
        return files;
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->open());
        m_out = std::make_unique<QTemporaryDir>();
        p_pref = new Preferences(QStringLiteral("Preferences"), QString());
        SetAppData(m_db->dir(), false);

        m_ann = addProfile(*m_db, kAnn);
        m_bob = addProfile(*m_db, QStringLiteral("Bob"));
        QVERIFY(m_db->exec(QStringLiteral("UPDATE profiles SET data_folder = ? WHERE id = ?"),
                           {QStringLiteral("%PROFDIR%//%1/").arg(kAnn), m_ann}));
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO user_info (profile_id, first_name, address) VALUES (?, 'Ann', ?)"),
                           {m_ann, QStringLiteral("1 Road\nTown, 'IE'")}));
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO profile_preferences (profile_id, category, key, value) "
                                          "VALUES (?, 'misc', 'Note', 'ann'), (?, 'misc', 'Note', 'bob')"),
                           {m_ann, m_bob}));
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO channels (profile_id, channel_id, channel_code) VALUES (?, 4352, 'P')"),
                           {m_ann}));
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO channel_options (channel_id, option_key, option_value) "
                                          "VALUES (4352, 1, 'x')")));
        const qint64 cpap = addMachine(*m_db, m_ann, 7);
        const qint64 bobs = addMachine(*m_db, m_bob, 7);
        for (int n = 1; n <= 3; ++n)
            QVERIFY(addSession(*m_db, cpap, m_ann, 100 + n) > 0);
        QVERIFY(addSession(*m_db, bobs, m_bob, 100) > 0);
        // What each session and night was read from: a later import finds them by it in any zone.
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO imported_files (machine_id, night, file_name, size, modified_at, "
                                          "content_hash) VALUES (?, '101', 'DATALOG/20240310/20240310_221500_BRP.edf', "
                                          "10, 5, 'aa'), (?, '2024-03-10', 'STR.edf#20240310', 20, -1, 'bb'), "
                                          "(?, '100', 'x.edf', 1, 1, 'cc')"),
                           {cpap, cpap, bobs}));
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO daily_summaries (profile_id, date) VALUES (?, '2024-03-10')"),
                           {m_ann}));
        m_package = backup();
        QVERIFY(!m_package.isEmpty());
    }
    void cleanup()
    {
        delete p_pref;
        p_pref = nullptr;
        m_out.reset();
        m_db.reset();
    }

    // Restored rows equal the source profile's, with new ids that point at the restored rows only;
    // the other profile is untouched.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("strategy");
        QTest::addColumn<bool>("dropSource");
        QTest::addColumn<QString>("expectedName");
        QTest::newRow("same name, source gone") << QString() << int(ProfileRestore::Abort) << true << kAnn;
        QTest::newRow("new name") << QStringLiteral("Ann 2") << int(ProfileRestore::Abort) << false
                                  << QStringLiteral("Ann 2");
        QTest::newRow("replace") << kAnn << int(ProfileRestore::Replace) << false << kAnn;
        QTest::newRow("rename") << kAnn << int(ProfileRestore::Rename) << false << kAnn + "_restored_";
    }
    void roundTrip()
    {
        QFETCH(QString, name);
        QFETCH(int, strategy);
        QFETCH(bool, dropSource);
        QFETCH(QString, expectedName);
        const QMap<QString, int> annRows = rowsOf(m_ann);
        const QMap<QString, int> bobRows = rowsOf(m_bob);
        const QMap<QString, int> before = allRows();
        QCOMPARE(annRows.value("sessions"), 3);
        QCOMPARE(annRows.value("event_data"), 3);
        if (dropSource)
            QVERIFY(m_db->exec(QStringLiteral("DELETE FROM profiles WHERE id = ?"), {m_ann}));

        ProfileRestore restore(m_package);
        QVERIFY2(restore.validatePackage(), qPrintable(restore.lastError()));
        QVERIFY2(restore.checkCompatibility(), qPrintable(restore.lastError()));
        QCOMPARE(restore.hasNameConflict(QString()), !dropSource);
        restore.setNewUserName(name);
        restore.setConflictStrategy(ProfileRestore::ConflictStrategy(strategy));
        QSignalSpy progress(&restore, &ProfileRestore::progressChanged);
        QSignalSpy completed(&restore, &ProfileRestore::restoreCompleted);
        QVERIFY2(restore.restoreProfile(), qPrintable(restore.lastError()));
        QCOMPARE(completed.count(), 1);

        const qint64 id = restore.restoredProfileId();
        QCOMPARE(completed.at(0).at(0).toLongLong(), id);
        QVERIFY(restore.newUserName().startsWith(expectedName));
        QCOMPARE(completed.at(0).at(1).toString(), restore.newUserName());
        QCOMPARE(profileId(restore.newUserName()), id);
        QVERIFY(id != m_ann && id != m_bob);
        QCOMPARE(rowsOf(id), annRows);
        QCOMPARE(rowsOf(m_bob), bobRows);
        // Replace and the dropped source take the old profile's rows away; the others add a copy.
        QMap<QString, int> expected = before;
        if (!dropSource && strategy != ProfileRestore::Replace) {
            for (auto it = annRows.cbegin(); it != annRows.cend(); ++it)
                expected[it.key()] += it.value();
        }
        QCOMPARE(allRows(), expected);
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM channel_options").toInt(), 1);

        // Values survive; device numbers stay while row references follow the new rows.
        QCOMPARE(m_db->scalar("SELECT address FROM user_info WHERE profile_id = ?", {id}).toString(),
                 QStringLiteral("1 Road\nTown, 'IE'"));
        QCOMPARE(m_db->scalar("SELECT machine_id FROM machines WHERE profile_id = ?", {id}).toInt(), 7);
        QCOMPARE(m_db->scalar("SELECT group_concat(session_id) FROM (SELECT session_id FROM sessions WHERE machine_id IN "
                              "(SELECT id FROM machines WHERE profile_id = ?) ORDER BY session_id)",
                              {id})
                     .toString(),
                 QStringLiteral("101,102,103"));
        QCOMPARE(m_db->scalar("SELECT group_concat(night || ' ' || file_name || ' ' || size || ' ' || modified_at || ' ' "
                              "|| content_hash, ';') FROM (SELECT * FROM imported_files WHERE machine_id IN "
                              "(SELECT id FROM machines WHERE profile_id = ?) ORDER BY night)",
                              {id})
                     .toString(),
                 QStringLiteral("101 DATALOG/20240310/20240310_221500_BRP.edf 10 5 aa;2024-03-10 STR.edf#20240310 20 -1 bb"));
        const QString data = m_db->scalar("SELECT data_folder FROM profiles WHERE id = ?", {id}).toString();
        QCOMPARE(data, QStringLiteral("%PROFDIR%/") + restore.newUserName());
        QVERIFY(QFileInfo(profilesDir() + "/" + restore.newUserName()).isDir());

        QList<int> percents;
        for (const QList<QVariant> &args : progress)
            percents << args.at(0).toInt();
        QCOMPARE(percents, QList<int>({0, 10, 23, 26, 29, 32, 35, 38, 41, 44, 47, 50, 53, 56, 59, 62, 65, 68, 71, 74,
                                       77, 80, 85, 100}));
    }

    // Every name New Profile takes gives a default package name that fits one path component,
    // cut at a whole character, and the package restores under the full name.
    void longProfileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("partial");
        const QList<QPair<const char *, QString>> names{
            {"ascii", QString(255, QLatin1Char('a'))},
            {"two-byte letters", QString(127, QChar(0x00e9)) + QLatin1Char('a')},
            {"three-byte letters", QString(85, QChar(0x65e5))}};
        for (const auto &name : names) {
            QTest::newRow(name.first) << name.second << false;
            QTest::newRow(qPrintable(QLatin1String(name.first) + QLatin1String(", dated"))) << name.second << true;
        }
    }
    void longProfileNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, partial);
        QVERIFY(Profiles::nameRefusal(name).isEmpty());
        QCOMPARE(name.toUtf8().size(), 255);
        QVERIFY(m_db->exec(QStringLiteral("UPDATE profiles SET username = ? WHERE id = ?"), {name, m_ann}));

        ProfileBackup writer(m_ann);
        writer.setOutputPath(m_out->path());
        if (partial)
            writer.setDateRange(QDate(2024, 3, 10), QDate(2024, 3, 11));
        QVERIFY2(writer.createBackup(), qPrintable(writer.lastError()));
        const QString file = QFileInfo(writer.backupFilePath()).fileName();
        const QByteArray bytes = file.toUtf8();
        QVERIFY2(bytes.size() <= 255 && bytes.size() > 252, bytes.constData());
        QCOMPARE(QString::fromUtf8(bytes), file);
        const QString kept = file.mid(QStringLiteral("profile_backup_").size()).section(QLatin1Char('_'), 0, 0);
        QVERIFY(!kept.isEmpty() && name.startsWith(kept));

        QVERIFY(m_db->exec(QStringLiteral("DELETE FROM profiles WHERE id = ?"), {m_ann}));
        ProfileRestore restore(writer.backupFilePath());
        QVERIFY2(restore.validatePackage(), qPrintable(restore.lastError()));
        QVERIFY2(restore.checkCompatibility(), qPrintable(restore.lastError()));
        QVERIFY2(restore.restoreProfile(), qPrintable(restore.lastError()));
        QCOMPARE(restore.newUserName(), name);
        if (!partial)
            QCOMPARE(rowsOf(restore.restoredProfileId()).value("sessions"), 3);
        QVERIFY(QFileInfo(profilesDir() + "/" + name).isDir());
    }

    // A package of an earlier build, without the notes of what the sessions were read from: the
    // rest restores, and the profile has no notes (the next import writes them).
    // The longest names: the replaced card data moves aside under a name that still fits, and the
    // restored card data takes its place.
    void longProfileNameReplacedWithCardData_data() { longProfileNames_data(); }
    void longProfileNameReplacedWithCardData()
    {
        QFETCH(QString, name);
        QFETCH(bool, partial);
        QVERIFY(m_db->exec(QStringLiteral("UPDATE profiles SET username = ? WHERE id = ?"), {name, m_ann}));
        const QString folder = profilesDir() + "/" + name;
        writeFile(folder + "/M1/Backup/card.bin", "card");
        ProfileBackup writer(m_ann);
        writer.setOutputPath(m_out->path());
        writer.setIncludeSdData(true);
        if (partial)
            writer.setDateRange(QDate(2024, 3, 10), QDate(2024, 3, 11));
        QVERIFY2(writer.createBackup(), qPrintable(writer.lastError()));
        writeFile(folder + "/M1/Backup/card.bin", "changed");

        ProfileRestore restore(writer.backupFilePath());
        QVERIFY2(restore.validatePackage(), qPrintable(restore.lastError()));
        restore.setConflictStrategy(ProfileRestore::Replace);
        QVERIFY2(restore.restoreProfile(), qPrintable(restore.lastError()));
        QCOMPARE(restore.newUserName(), name);
        QCOMPARE(readFile(folder + "/M1/Backup/card.bin"), QByteArray("card"));
        QCOMPARE(QDir(profilesDir()).entryList(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({name}));
    }

    void packageWithoutSourceNotes()
    {
        const QString path = altered([](const QString &dir) {
            QVERIFY(QFile::remove(dir + "/database/imported_files.sql"));
            editJson(dir, [](QJsonObject &json) {
                QJsonArray tables = json.value("tables_exported").toArray();
                for (int i = tables.size() - 1; i >= 0; --i) {
                    if (tables.at(i).toString() == "imported_files")
                        tables.removeAt(i);
                }
                json.insert("tables_exported", tables);
                dropChecksum(json);
            });
        });
        QMap<QString, int> expected = rowsOf(m_ann);
        QCOMPARE(expected.value("imported_files"), 2);
        expected["imported_files"] = 0;
        ProfileRestore restore(path);
        QVERIFY2(restore.validatePackage(), qPrintable(restore.lastError()));
        restore.setNewUserName("Copy");
        QVERIFY2(restore.restoreProfile(), qPrintable(restore.lastError()));
        QCOMPARE(rowsOf(restore.restoredProfileId()), expected);
    }

    // A restored note of a file read through stays only with every unit the file gave, to every
    // device, restored, and a note of it on each device it gave one to; a device's notes stay only
    // where one of its files gave a unit restored. A package that carries the note of a file
    // without all it gave (made by hand, or by an earlier build) would hide the rest from the next
    // import. Rows: device (0 or 1), unit ("" for the note), file name.
    void readThroughNotesChecked_data()
    {
        QTest::addColumn<QList<QVariantList>>("rows");
        QTest::addColumn<QStringList>("kept");
        using Rows = QList<QVariantList>;
        QTest::newRow("every unit held") << Rows{{0, "", "a.csv"}, {0, "101", "a.csv"}, {0, "102", "a.csv#2"}}
                                         << QStringList{"0 a.csv"};
        QTest::newRow("a unit not held") << Rows{{0, "", "a.csv"}, {0, "101", "a.csv"}, {0, "104", "a.csv@5+1"}}
                                         << QStringList();
        QTest::newRow("a unit of another file not held")
            << Rows{{0, "", "a.csv"}, {0, "101", "a.csv"}, {0, "104", "a.csvx"}} << QStringList{"0 a.csv"};
        QTest::newRow("held on both devices")
            << Rows{{0, "", "a.csv"}, {1, "", "a.csv"}, {0, "101", "a.csv"}, {1, "201", "a.csv"}}
            << QStringList{"0 a.csv", "1 a.csv"};
        QTest::newRow("a unit the other device lacks")
            << Rows{{0, "", "a.csv"}, {1, "", "a.csv"}, {0, "101", "a.csv"}, {1, "202", "a.csv"}} << QStringList();
        QTest::newRow("the other device without a note")
            << Rows{{0, "", "a.csv"}, {0, "101", "a.csv"}, {1, "201", "a.csv"}} << QStringList();
        QTest::newRow("a note without its sessions") << Rows{{0, "", "a.csv"}} << QStringList();
        QTest::newRow("a file that gave nothing beside one that did")
            << Rows{{0, "", "a.csv"}, {0, "101", "a.csv"}, {0, "", "set.bin"}} << QStringList{"0 a.csv", "0 set.bin"};
    }
    void readThroughNotesChecked()
    {
        QFETCH(QList<QVariantList>, rows);
        QFETCH(QStringList, kept);
        const qint64 cpap = m_db->scalar("SELECT id FROM machines WHERE profile_id = ?", {m_ann}).toLongLong();
        const qint64 other = addMachine(*m_db, m_ann, 8);
        QVERIFY(other > 0 && addSession(*m_db, other, m_ann, 201) > 0);
        for (const QVariantList &row : rows)
            QVERIFY(m_db->exec(QStringLiteral("INSERT INTO imported_files (machine_id, night, file_name, size, "
                                              "modified_at, content_hash) VALUES (?, ?, ?, 1, 1, 'h')"),
                               {row.at(0).toInt() == 0 ? cpap : other, row.at(1), row.at(2)}));
        ProfileRestore restore(backup());
        QVERIFY2(restore.validatePackage(), qPrintable(restore.lastError()));
        restore.setNewUserName("Copy");
        QVERIFY2(restore.restoreProfile(), qPrintable(restore.lastError()));
        const QString notes = m_db->scalar("SELECT group_concat(number || ' ' || file_name, ';') FROM (SELECT "
                                           "m.machine_id - 7 AS number, f.file_name FROM imported_files f JOIN "
                                           "machines m ON m.id = f.machine_id WHERE m.profile_id = ? AND f.night = '' "
                                           "ORDER BY 1, 2)",
                                           {restore.restoredProfileId()})
                                  .toString();
        QCOMPARE(notes, kept.join(';'));
        // The rest of the profile comes whole.
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM imported_files f JOIN machines m ON m.id = f.machine_id WHERE "
                              "m.profile_id = ? AND f.night <> ''",
                              {restore.restoredProfileId()})
                     .toInt(),
                 2 + int(rows.size()) - int(std::count_if(rows.cbegin(), rows.cend(), [](const QVariantList &row) {
                     return row.at(1).toString().isEmpty();
                 })));
    }

    void abortOnTakenName()
    {
        const QMap<QString, int> before = allRows();
        ProfileRestore restore(m_package);
        QVERIFY(restore.validatePackage());
        QSignalSpy failed(&restore, &ProfileRestore::restoreFailed);
        QVERIFY(!restore.restoreProfile());
        const QString text = QStringLiteral("A profile named '%1' already exists. Set a conflict resolution strategy "
                                            "(Rename or Replace) and retry.")
                                 .arg(kAnn);
        QCOMPARE(restore.lastError(), text);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), text);
        QCOMPARE(allRows(), before);
        // A folder left on disk without a row takes the name as well.
        QVERIFY(QDir().mkpath(profilesDir() + "/Ghost"));
        QVERIFY(restore.hasNameConflict("Ghost"));
        QVERIFY(!restore.hasNameConflict("Nobody"));
    }

    // The open profile keeps its rows and folder: Replace of its name is refused, Rename goes ahead.
    void openProfileNotReplaced()
    {
        Profile open(kAnn);
        p_profile = &open;
        const auto closed = qScopeGuard([] { p_profile = nullptr; });
        writeFile(profilesDir() + "/" + kAnn + "/keep.txt", "kept");
        const QMap<QString, int> before = allRows();
        ProfileRestore restore(m_package);
        QVERIFY(restore.validatePackage());
        restore.setConflictStrategy(ProfileRestore::Replace);
        QSignalSpy failed(&restore, &ProfileRestore::restoreFailed);
        QVERIFY(!restore.restoreProfile());
        const QString text = QStringLiteral("The profile '%1' is open. Close it before replacing it.").arg(kAnn);
        QCOMPARE(restore.lastError(), text);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), text);
        QCOMPARE(allRows(), before);
        QCOMPARE(profileId(kAnn), m_ann);
        QCOMPARE(readFile(profilesDir() + "/" + kAnn + "/keep.txt"), QByteArray("kept"));

        restore.setConflictStrategy(ProfileRestore::Rename);
        QVERIFY2(restore.restoreProfile(), qPrintable(restore.lastError()));
        QVERIFY(restore.newUserName().startsWith(kAnn + "_restored_"));
        QCOMPARE(profileId(kAnn), m_ann);
    }

    // The name becomes a folder below the profiles folder: names that would leave it, or that no
    // folder can take, are refused as a new profile's name is, before anything is written. Under
    // Rename the name with its suffix is held to the same rule.
    void unsafeNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("taken"); // a folder of that name exists; the restore renames
        QTest::newRow("parent") << ".." << false;
        QTest::newRow("slash") << "../evil" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("braces") << "{home}" << false;
        QTest::newRow("300 letters") << QString(300, u'n') << false;
        QTest::newRow("128 letters of two bytes") << QString(128, QChar(0xe9)) << false;
        QTest::newRow("235 letters and the rename suffix") << QString(235, u'n') << true;
    }
    void unsafeNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, taken);
        if (taken)
            QVERIFY(QDir().mkpath(profilesDir() + "/" + name));
        const QMap<QString, int> before = allRows();
        const QStringList folders =
            QDir(profilesDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        ProfileRestore restore(m_package);
        QVERIFY(restore.validatePackage());
        const QString extraction = restore.extractionFolder();
        restore.setNewUserName(name);
        restore.setConflictStrategy(ProfileRestore::Rename);
        QSignalSpy failed(&restore, &ProfileRestore::restoreFailed);
        QVERIFY(!restore.restoreProfile());
        if (taken) {
            QVERIFY2(restore.lastError().startsWith(QStringLiteral("The profile name \"%1").arg(name.left(60))),
                     qPrintable(restore.lastError()));
            QVERIFY2(restore.lastError().endsWith(QStringLiteral("may take at most 255 bytes; this one takes 260.")),
                     qPrintable(restore.lastError()));
        } else {
            QCOMPARE(restore.lastError(), Profiles::nameRefusal(name));
        }
        QCOMPARE(failed.count(), 1);
        QCOMPARE(allRows(), before);
        QCOMPARE(QDir(profilesDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), folders);
        QVERIFY(!QFileInfo::exists(profilesDir() + "/../evil"));
        QVERIFY(!QFileInfo::exists(extraction));
    }

    // Packages that must be refused at validation, by the first failing check.
    void refusedPackages_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing file") << "missing" << "ProfileRestore::validatePackage Backup file not found: ";
        QTest::newRow("no zip") << "garbage" << "Cannot open backup package: ";
        QTest::newRow("no manifest") << "no manifest" << "Cannot load manifest.json: Cannot open manifest file";
        QTest::newRow("manifest without profile") << "no profile" << "Cannot load manifest.json: Manifest is missing "
                                                                      "required field: 'profile'";
        QTest::newRow("altered script") << "altered" << "Backup integrity check failed: database export checksum "
                                                        "mismatch. The file may be corrupted or tampered with.";
        QTest::newRow("upper-case digest") << "upper" << "Backup integrity check failed: database export checksum "
                                                         "mismatch.";
        QTest::newRow("parent folder entry") << "../evil.txt" << "The backup package contains an unsafe file name";
        QTest::newRow("deep parent entry") << "database/../../evil.txt" << "The backup package contains an unsafe";
        QTest::newRow("absolute entry") << "/tmp/evil.txt" << "The backup package contains an unsafe file name";
        QTest::newRow("backslash entry") << "..\\evil.txt" << "The backup package contains an unsafe file name";
        QTest::newRow("link entry") << "link" << "The backup package contains an unsafe file name (sddata/passwd)";
        QTest::newRow("name of 256 bytes") << "sddata/" + QString(256, u'n') << "The backup package contains an unsafe file name";
        QTest::newRow("too large") << "large" << "The backup package would unpack to more than 0 MB and is refused";
        QTest::newRow("too many entries") << "many" << "The backup package holds 22 files, more than the 5";
        QTest::newRow("too many folders") << "folders" << "The backup package holds 11 files, more than the 5";
        // Forty files of 100 MiB from one deflated one: 4 GB from a package of a few hundred KB.
        QTest::newRow("files sharing their data")
            << "shared" << "The backup package is refused: its entries sddata/big.bin and sddata/copy-1.bin share their data: ";
        // Refused from the end records, before 19.5 million records would be read.
        QTest::newRow("19.5 million entries declared")
            << "declared" << "The backup package holds 19500000 files, more than the 500000 a backup can hold: ";
    }
    void refusedPackages()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        QString path = m_package;
        if (kind == "missing") {
            path = m_out->filePath("none.quilm");
        } else if (kind == "garbage") {
            path = m_out->filePath("garbage.quilm");
            writeFile(path, "PK not really");
        } else if (kind == "no manifest") {
            path = altered([](const QString &dir) { QFile::remove(dir + "/manifest.json"); });
        } else if (kind == "no profile") {
            path = altered([](const QString &dir) { editJson(dir, [](QJsonObject &j) { j.remove("profile"); }); });
        } else if (kind == "altered") {
            path = altered([](const QString &dir) { appendLine(dir, "sessions.sql", "-- one more line"); });
        } else if (kind == "upper") {
            path = altered([](const QString &dir) {
                editJson(dir, [](QJsonObject &j) {
                    QJsonObject sums = j.value("checksums").toObject();
                    sums.insert("database_export", sums.value("database_export").toString().toUpper());
                    j.insert("checksums", sums);
                });
            });
        } else if (kind == "large" || kind == "many") {
            // Checked on the real package with tight limits below.
        } else {
            path = m_out->filePath("evil.quilm");
            QList<rawzip::Entry> entries = {{"manifest.json", "{}"}};
            if (kind == "link") {
                entries.append({"sddata/passwd", "/etc/passwd", true});
            } else if (kind == "folders") {
                for (int n = 0; n < 10; ++n)
                    entries.append({QStringLiteral("sddata/d%1/").arg(n), QByteArray()});
            } else if (kind == "shared") {
                entries.append({"sddata/big.bin", {}, false, qint64(100) << 20, 'x', 1});
                for (int n = 1; n < 40; ++n)
                    entries.append({QStringLiteral("sddata/copy-%1.bin").arg(n), {}, false, 0, 0, 9,
                                    rawzip::Entry::NoZip64, 0, 1});
            } else if (kind != "declared") {
                entries.append({kind, "x"});
            }
            QVERIFY(rawzip::write(path, entries, kind == "declared" ? 19500000 : -1));
        }
        peakmemory::reset();
        ProfileRestore restore(path);
        if (kind == "large")
            restore.setUnpackLimits(1000, 1000);
        if (kind == "many" || kind == "folders")
            restore.setUnpackLimits(qint64(1) << 30, 5);
        QVERIFY(!restore.validatePackage());
        QVERIFY2(restore.lastError().startsWith(error), qPrintable(restore.lastError()));
        const qint64 peak = peakmemory::kilobytes();
        QVERIFY2(peak > 0 && peak < 200 * 1024, qPrintable(QString::number(peak)));
        QVERIFY(restore.manifest().isEmpty());
        QVERIFY(!restore.checkCompatibility());
        QCOMPARE(restore.lastError(),
                 QStringLiteral("validatePackage() must be called successfully before checkCompatibility()."));
        QVERIFY(!restore.restoreProfile());
        QCOMPARE(restore.lastError(),
                 QStringLiteral("validatePackage() must be called successfully before restoreProfile()."));
        // Nothing was unpacked next to the extraction folder.
        QVERIFY(!QFileInfo::exists(QDir::tempPath() + "/evil.txt"));
        QVERIFY(!QFileInfo::exists("/tmp/evil.txt"));
    }

    void versions_data()
    {
        QTest::addColumn<QJsonValue>("schema");
        QTest::addColumn<QJsonValue>("format");
        QTest::addColumn<QString>("error");
        QTest::newRow("oldest") << QJsonValue(12) << QJsonValue("2.0") << QString();
        QTest::newRow("current") << QJsonValue(19) << QJsonValue("2.0") << QString();
        // Earlier builds stamped the database's version on the same tables.
        QTest::newRow("earlier builds' 20") << QJsonValue(20) << QJsonValue("2.0") << QString();
        QTest::newRow("next") << QJsonValue(21) << QJsonValue("2.0")
                              << "This backup was created with a newer version of Quilm (schema v21) than the one "
                                 "currently installed (schema v19).  Please upgrade Quilm before restoring this backup.";
        QTest::newRow("newer") << QJsonValue(25) << QJsonValue("1.0")
                               << "This backup was created with a newer version of Quilm (schema v25) than the one "
                                  "currently installed (schema v19).  Please upgrade Quilm before restoring this backup.";
        QTest::newRow("too old") << QJsonValue(11) << QJsonValue("2.0")
                                 << "This backup was created with schema v11, which is too old to restore directly "
                                    "(minimum supported version is v12).  Please use an older version of Quilm to "
                                    "restore this backup, then re-export your data.";
        QTest::newRow("format 2.1") << QJsonValue(20) << QJsonValue("2.1")
                                    << "Unsupported backup format version '2.1' (expected '2.0').  This backup may "
                                       "have been created by a different version of Quilm.";
        QTest::newRow("format 2") << QJsonValue(19) << QJsonValue(2)
                                  << "Unsupported backup format version '2' (expected '2.0').  This backup may have "
                                     "been created by a different version of Quilm.";
    }
    void versions()
    {
        QFETCH(QJsonValue, schema);
        QFETCH(QJsonValue, format);
        QFETCH(QString, error);
        const QString path = altered([&](const QString &dir) {
            editJson(dir, [&](QJsonObject &j) {
                j.insert("schema_version", schema);
                j.insert("format_version", format);
            });
        });
        ProfileRestore restore(path);
        QVERIFY2(restore.validatePackage(), qPrintable(restore.lastError()));
        QCOMPARE(restore.checkCompatibility(), error.isEmpty());
        QCOMPARE(restore.lastError(), error);
    }

    // Statements the writer never produces: refused, or made harmless, and nothing of the database
    // outside the restored profile changes.
    void hostileScripts_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("error");
        QTest::newRow("drop") << "sessions.sql" << "DROP TABLE profiles;" << "Unexpected statement in";
        QTest::newRow("update") << "user_info.sql" << "UPDATE profiles SET username = 'x';" << "Unexpected statement in";
        QTest::newRow("attach") << "profiles.sql" << "ATTACH DATABASE '/tmp/x.db' AS x;" << "Unexpected statement in";
        QTest::newRow("pragma") << "machines.sql" << "PRAGMA foreign_keys = OFF;" << "Unexpected statement in";
        QTest::newRow("other table") << "user_info.sql"
                                     << "INSERT INTO app_preferences (category, key, value) VALUES ('a', 'b', 'c');"
                                     << "Unexpected statement in";
        QTest::newRow("lower-case into") << "user_info.sql" << "INSERT into user_info (profile_id) VALUES (1);"
                                         << "Unexpected statement in";
        QTest::newRow("two statements") << "daily_summaries.sql"
                                        << "INSERT INTO daily_summaries (profile_id, date) VALUES (@PROFILE_ID@, "
                                           "'2024-01-01'); DELETE FROM sessions;"
                                        << "Unexpected statement in";
        QTest::newRow("several rows") << "daily_summaries.sql"
                                      << "INSERT INTO daily_summaries (profile_id, date) VALUES (@PROFILE_ID@, "
                                         "'2024-01-01'), (@PROFILE_ID@, '2024-01-02');"
                                      << "Unexpected statement in";
        QTest::newRow("foreign machine") << "sessions.sql"
                                         << "INSERT INTO sessions (id, session_id, machine_id) VALUES (900, 9, 999);"
                                         << "No ID mapping found for machine_id = 999 in table sessions.";
        QTest::newRow("real reference") << "session_slices.sql"
                                        << "INSERT INTO session_slices (session_id) VALUES (1.0);"
                                        << "Invalid reference session_id = 1.0 in table session_slices.";
        QTest::newRow("text reference") << "event_data.sql" << "INSERT INTO event_data (eventlist_id) VALUES ('1');"
                                        << "Invalid reference eventlist_id = '1' in table event_data.";
        QTest::newRow("global layout") << "graph_layouts.sql"
                                       << "INSERT INTO graph_layouts (profile_id, view_name, slot_index, is_current, "
                                          "format_version, data) VALUES (NULL, 'daily', 0, 0, 1, X'00');"
                                       << "Unexpected statement in";
        QTest::newRow("option of a foreign channel") << "channel_options.sql"
                                                     << "INSERT INTO channel_options (id, channel_id, option_key, "
                                                        "option_value) VALUES (5, 9999, 1, 'y');"
                                                     << "Unexpected statement in";
        QTest::newRow("unknown script") << "app_preferences.sql"
                                        << "INSERT INTO app_preferences (category, key, value) VALUES ('a', 'b', 'c');"
                                        << QString();
    }
    void hostileScripts()
    {
        QFETCH(QString, script);
        QFETCH(QString, line);
        QFETCH(QString, error);
        const QMap<QString, int> before = allRows();
        const int appPrefs = rowCount(*m_db, "app_preferences");
        const QString path = altered([&](const QString &dir) {
            appendLine(dir, script, line);
            editJson(dir, dropChecksum);
        });
        ProfileRestore restore(path);
        QVERIFY(restore.validatePackage());
        restore.setNewUserName("Copy");
        const bool ok = restore.restoreProfile();
        QCOMPARE(ok, error.isEmpty());
        if (!ok) {
            QVERIFY2(restore.lastError().startsWith(error), qPrintable(restore.lastError()));
            QCOMPARE(allRows(), before);
            QCOMPARE(profileId("Copy"), -1);
        }
        QCOMPARE(rowCount(*m_db, "app_preferences"), appPrefs);
        QCOMPARE(m_db->scalar("SELECT username FROM profiles WHERE id = ?", {m_bob}).toString(), QStringLiteral("Bob"));
    }

    // A row that names another profile's id, or none, lands in the restored profile all the same;
    // option texts of the profile's own channels, shared by every profile, are left as they are.
    void profileIdAlwaysTheNewOne()
    {
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO graph_layouts (profile_id, view_name, format_version, data) "
                                          "VALUES (NULL, 'daily', 1, X'01')")));
        const QString path = altered([&](const QString &dir) {
            appendLine(dir, "profile_preferences.sql",
                       QStringLiteral("INSERT INTO profile_preferences (id, profile_id, category, key, value) "
                                      "VALUES (77, %1, 'misc', 'Extra', 'evil');")
                           .arg(m_bob));
            appendLine(dir, "graph_layouts.sql",
                       "INSERT INTO graph_layouts (view_name, slot_index, format_version, data) "
                       "VALUES ('overview', 1, 1, X'02');");
            appendLine(dir, "channel_options.sql",
                       "INSERT INTO channel_options (channel_id, option_key, option_value) VALUES (4352, 2, 'z');");
            appendLine(dir, "channel_options.sql",
                       "INSERT INTO channel_options (channel_id, option_key, option_value) VALUES (4352, 1, 'changed');");
            editJson(dir, dropChecksum);
        });
        ProfileRestore restore(path);
        QVERIFY(restore.validatePackage());
        restore.setNewUserName("Copy");
        QVERIFY2(restore.restoreProfile(), qPrintable(restore.lastError()));
        const qint64 id = restore.restoredProfileId();
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM profile_preferences WHERE profile_id = ?", {m_bob}).toInt(), 1);
        QCOMPARE(m_db->scalar("SELECT profile_id FROM profile_preferences WHERE key = 'Extra'").toLongLong(), id);
        QCOMPARE(m_db->scalar("SELECT group_concat(hex(data)) FROM graph_layouts WHERE profile_id IS NULL").toString(),
                 QStringLiteral("01"));
        QCOMPARE(m_db->scalar("SELECT profile_id FROM graph_layouts WHERE view_name = 'overview'").toLongLong(), id);
        QCOMPARE(m_db->scalar("SELECT group_concat(option_key || '=' || option_value) FROM "
                              "(SELECT * FROM channel_options ORDER BY option_key)")
                     .toString(),
                 QStringLiteral("1=x"));
    }

    // Failures after the scripts ran, and cancel, leave the database and the profiles folder as
    // they were.
    void rollsBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("error");
        QTest::newRow("cancel") << "cancel" << "Operation cancelled.";
        QTest::newRow("session count") << "count" << "Session count mismatch after restore: expected 4, found 3.";
        QTest::newRow("event list count") << "lists" << "Event list count mismatch after restore: expected 9, found 3.";
    }
    void rollsBack()
    {
        QFETCH(QString, how);
        QFETCH(QString, error);
        writeFile(profilesDir() + "/" + kAnn + "/M1/Backup/card.bin", "card");
        m_package = backup(true);
        QVERIFY(!m_package.isEmpty());
        QString path = m_package;
        if (how != "cancel") {
            path = altered([&](const QString &dir) {
                editJson(dir, [&](QJsonObject &j) {
                    QJsonObject stats = j.value("statistics").toObject();
                    if (how == "count")
                        stats.insert("sessions_count", 4);
                    else
                        stats.insert("event_lists_count", 9);
                    j.insert("statistics", stats);
                });
            });
        }
        const QMap<QString, int> before = allRows();
        const QStringList folders = QDir(profilesDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        ProfileRestore restore(path);
        QVERIFY(restore.validatePackage());
        restore.setNewUserName("Copy");
        if (how == "cancel") {
            connect(&restore, &ProfileRestore::progressChanged, &restore, [&restore](int, const QString &message) {
                if (message == QLatin1String("Restoring sessions..."))
                    QTimer::singleShot(0, &restore, &ProfileRestore::cancel);
            });
        }
        QSignalSpy failed(&restore, &ProfileRestore::restoreFailed);
        QVERIFY(!restore.restoreProfile());
        QCOMPARE(restore.lastError(), error);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(allRows(), before);
        QCOMPARE(profileId("Copy"), -1);
        QCOMPARE(QDir(profilesDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), folders);

        // The same object restores once the cause is gone.
        if (how == "cancel") {
            disconnect(&restore, &ProfileRestore::progressChanged, &restore, nullptr);
            QVERIFY2(restore.restoreProfile(), qPrintable(restore.lastError()));
            QCOMPARE(readFile(profilesDir() + "/Copy/M1/Backup/card.bin"), QByteArray("card"));
        }
    }

    // A table script of ten million empty lines is replayed a line at a time without a large
    // buffer for each, while the window goes on answering; Cancel clicked inside it stops the
    // restore there and takes back every row, those of the scripts before it too.
    void longScript_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("replayed") << false;
        QTest::newRow("cancelled inside") << true;
    }
    void longScript()
    {
        QFETCH(bool, cancel);
        const QString path = altered([](const QString &dir) { editJson(dir, dropChecksum); },
                                     {{"database/doctor_info.sql", QByteArray(10000000, '\n')}});
        QVERIFY(!path.isEmpty());
        const QMap<QString, int> before = allRows();
        ProfileRestore restore(path);
        QVERIFY2(restore.validatePackage(), qPrintable(restore.lastError()));
        restore.setNewUserName("Copy");

        // A timer that fires whenever the window's events run; counted while the script replays.
        int ticks = 0;
        QStringList messages;
        QTimer window;
        window.setInterval(0);
        connect(&window, &QTimer::timeout, &restore, [&] {
            if (++ticks == 3 && cancel)
                restore.cancel();
        });
        connect(&restore, &ProfileRestore::progressChanged, &restore, [&](int, const QString &message) {
            messages << message;
            if (message == QLatin1String("Restoring doctor_info..."))
                window.start();
            else
                window.stop();
        });
        const bool restored = restore.restoreProfile();
        if (!cancel) {
            QVERIFY2(restored, qPrintable(restore.lastError()));
            QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
            QCOMPARE(rowsOf(restore.restoredProfileId()), rowsOf(m_ann));
            return;
        }
        QVERIFY(!restored);
        QCOMPARE(restore.lastError(), QStringLiteral("Operation cancelled."));
        QCOMPARE(messages.last(), QStringLiteral("Restoring doctor_info..."));
        QVERIFY(messages.contains(QStringLiteral("Restoring user_info...")));
        QCOMPARE(allRows(), before);
        QCOMPARE(profileId("Copy"), -1);
        QCOMPARE(extractionFolders(m_db->dir()), QStringList());
    }

    // Removing the unpacked folder of a package of many small files leaves the window answering:
    // a timer goes on firing while it goes, and the folder is gone before the end is announced.
    void cleanUpAnswers()
    {
        // Enough files that their removal takes several turns of the event loop.
        QList<rawzip::Entry> files;
        for (int n = 0; n < 2000; ++n)
            files.append({QStringLiteral("extra/%1/%2").arg(n / 500).arg(n), QByteArray("x")});
        const QString path = altered([](const QString &dir) { editJson(dir, dropChecksum); }, files);
        QVERIFY(!path.isEmpty());
        ProfileRestore restore(path);
        QVERIFY2(restore.validatePackage(), qPrintable(restore.lastError()));
        const QString folder = restore.extractionFolder();
        restore.setNewUserName("Copy");

        int ticks = 0;
        bool goneAtTheEnd = false;
        QTimer window;
        window.setInterval(0);
        connect(&window, &QTimer::timeout, &restore, [&ticks] { ++ticks; });
        connect(&restore, &ProfileRestore::progressChanged, &restore, [&window](int percent, const QString &) {
            if (percent == 100)
                window.start();
        });
        connect(&restore, &ProfileRestore::restoreCompleted, &restore, [&] {
            window.stop();
            goneAtTheEnd = !QFileInfo::exists(folder);
        });
        QVERIFY2(restore.restoreProfile(), qPrintable(restore.lastError()));
        QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
        QVERIFY(goneAtTheEnd);
    }

    // Card data comes back under the new name; Replace swaps the old folder for the packaged one.
    // The lock file an older package carries (the host it was made on) does not come back.
    void cardData()
    {
        writeFile(profilesDir() + "/" + kAnn + "/M1/Backup/card.bin", "card");
        writeFile(profilesDir() + "/" + kAnn + "/M1/.hidden", "h");
        m_package = backup(true);
        QVERIFY(!m_package.isEmpty());
        writeFile(profilesDir() + "/" + kAnn + "/only-old.txt", "old");
        writeFile(profilesDir() + "/" + kAnn + "/M1/Backup/card.bin", "changed");

        ProfileRestore copy(m_package);
        QVERIFY(copy.validatePackage());
        copy.setNewUserName("Copy");
        QVERIFY2(copy.restoreProfile(), qPrintable(copy.lastError()));
        QCOMPARE(readFile(profilesDir() + "/Copy/M1/Backup/card.bin"), QByteArray("card"));
        QCOMPARE(readFile(profilesDir() + "/Copy/M1/.hidden"), QByteArray("h"));
        QVERIFY(!QFileInfo::exists(profilesDir() + "/Copy/only-old.txt"));

        ProfileRestore replace(m_package);
        QVERIFY(replace.validatePackage());
        replace.setConflictStrategy(ProfileRestore::Replace);
        QVERIFY2(replace.restoreProfile(), qPrintable(replace.lastError()));
        QCOMPARE(readFile(profilesDir() + "/" + kAnn + "/M1/Backup/card.bin"), QByteArray("card"));
        QVERIFY(!QFileInfo::exists(profilesDir() + "/" + kAnn + "/only-old.txt"));
        QCOMPARE(QDir(profilesDir()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({kAnn, "Copy"}));

        const QString older = altered(
            [](const QString &dir) { writeFile(dir + "/sddata/" + Profile::lockFileName(), "otherhost"); });
        QVERIFY(!older.isEmpty());
        QVERIFY(testzip::entryNames(older).contains("sddata/" + Profile::lockFileName()));
        ProfileRestore fromOlder(older);
        QVERIFY(fromOlder.validatePackage());
        fromOlder.setNewUserName("Older");
        QVERIFY2(fromOlder.restoreProfile(), qPrintable(fromOlder.lastError()));
        QCOMPARE(readFile(profilesDir() + "/Older/M1/Backup/card.bin"), QByteArray("card"));
        QVERIFY(!QFileInfo::exists(profilesDir() + "/Older/" + Profile::lockFileName()));
    }

    // In a data folder others may write to, someone renames a folder the restore made (or the old
    // profile folder Replace set aside, or the profiles folder above the card data being copied)
    // while the restore runs and puts a link to the user's own folder under its name, or a folder
    // of theirs. The package's card files have the names of the user's files. At a progress step,
    // or from a thread of the other user's the moment the folder appears, while the package is
    // unpacked and while the card data is copied: nothing is written into, or read from, what was
    // put there, the user's folder keeps its files and gains nothing; a swap up to the end of the
    // copy stops the restore with nothing restored, and its clean-up removes the name at most,
    // never what the link leads to.
    void linkSwappedInDuringRestore_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("when"); // a progress message, or made / unpacking / copying for the thread
        QTest::addColumn<QString>("error"); // what the error starts with (a pattern); empty: restored
        const QString mismatch = QStringLiteral("Session count mismatch after restore");
        const QString replaced = QStringLiteral("The folder .* that the restore made was replaced while it ran");
        const QString copyFailed = QStringLiteral("Failed to copy SD card data to profile directory");
        QTest::newRow("unpacked package, the moment it is made")
            << "unpacked" << "made" << "(" + replaced + "|Failed to create temporary directory for extraction)";
        QTest::newRow("unpacked package, a folder of theirs the moment it is made")
            << "theirs" << "made" << "(" + replaced + "|Failed to create temporary directory for extraction)";
        QTest::newRow("unpacked package, while unpacking") << "unpacked" << "unpacking" << replaced;
        QTest::newRow("unpacked package, before the scripts") << "unpacked" << "Restoring database..." << replaced;
        QTest::newRow("rollback, unpacked package") << "unpacked" << "Validating restore..." << mismatch;
        QTest::newRow("rollback, card data") << "staging" << "Validating restore..." << mismatch;
        QTest::newRow("rollback, unpacked package before the copy")
            << "unpacked" << "Restoring SD card data (may take several minutes)..." << copyFailed;
        QTest::newRow("profiles folder before the copy")
            << "profiles" << "Restoring SD card data (may take several minutes)..." << copyFailed;
        QTest::newRow("profiles folder a link before the copy")
            << "profiles link" << "Restoring SD card data (may take several minutes)..." << copyFailed;
        QTest::newRow("profiles folder during the copy") << "profiles" << "copying" << replaced;
        QTest::newRow("rollback, profiles folder during the copy") << "profiles" << "copying" << replaced;
        QTest::newRow("cancel, profiles folder during the copy") << "profiles" << "copying" << "Operation cancelled.";
        QTest::newRow("cancel, unpacked package") << "unpacked" << "Restoring sessions..." << "Operation cancelled.";
        QTest::newRow("success, unpacked package") << "unpacked" << "Validating restore..." << QString();
        QTest::newRow("success, card data") << "staging" << "Validating restore..." << QString();
        QTest::newRow("success, replaced folder") << "old" << "Removing the replaced card data..." << QString();
    }
    void linkSwappedInDuringRestore()
    {
        QFETCH(QString, folder);
        QFETCH(QString, when);
        QFETCH(QString, error);
        const bool restored = error.isEmpty();
        const bool rollback = QString(QTest::currentDataTag()).startsWith("rollback");
        const bool cancel = error == "Operation cancelled.";
        const QString data = m_db->dir();
        const QString profiles = profilesDir();
        letOthersWrite(data);
        const QString mine = m_out->filePath("mine");
        const auto mineName = [](int n) { return QStringLiteral("%1file%2").arg(n < 30 ? "" : "sub/").arg(n); };
        for (int n = 0; n < 40; ++n)
            writeFile(mine + "/" + mineName(n), QByteArray::number(n));
        const QMap<QString, QByteArray> myFiles = filesBelow(mine);
        writeFile(profiles + "/" + kAnn + "/M1/Backup/card.bin", "card");
        m_package = backup(true);
        QVERIFY(!m_package.isEmpty());
        // Card files under the names of the user's, and enough of them that unpacking and copying take a while.
        QList<rawzip::Entry> cards;
        for (int n = 0; n < 40; ++n)
            cards.append({"sddata/" + mineName(n), "package"});
        for (int n = 0; n < 2000; ++n)
            cards.append({QStringLiteral("sddata/M1/Backup/DATALOG/%1/%2.edf").arg(n / 500).arg(n), "x"});
        const QString path = altered(
            [rollback](const QString &dir) {
                if (!rollback)
                    return;
                editJson(dir, [](QJsonObject &j) {
                    QJsonObject stats = j.value("statistics").toObject();
                    stats.insert("sessions_count", 4);
                    j.insert("statistics", stats);
                });
            },
            cards);
        QVERIFY(!path.isEmpty());
        const QMap<QString, int> before = allRows();
        // A folder of the other user's, with tables of theirs.
        const QString theirs = m_out->filePath("theirs");
        writeFile(theirs + "/manifest.json", "{}");
        writeFile(theirs + "/database/profiles.sql", "INSERT INTO profiles (id, username) VALUES (1, 'theirs');\n");
        const bool root = ::geteuid() == 0;
        if (root)
            QCOMPARE(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
        const QMap<QString, QByteArray> theirFiles = filesBelow(theirs);

        ProfileRestore restore(path);
        QString swapped;
        QString moved; // where the folder the restore made went
        QStringList stagingLinks;
        // Renames the folder at target and puts the link (or their folder) under its name.
        const auto swap = [&](const QString &target) {
            moved = target + ".taken";
            if (!QDir().rename(target, moved))
                return;
            swapped = target;
            if (folder == "theirs")
                QDir().rename(theirs, target);
            else
                QFile::link(mine, target);
        };
        // The profiles folder renamed, a new one made, and a link put under the staging folder's name.
        const auto swapProfiles = [&](const QString &stagingName) {
            moved = profiles + ".taken";
            if (!QDir().rename(profiles, moved) || !QDir().mkdir(profiles))
                return;
            swapped = profiles;
            if (!stagingName.isEmpty()) {
                stagingLinks << profiles + "/" + stagingName;
            } else {
                // The name is not known in advance: links under every name the next seconds give.
                const qint64 now = QDateTime::currentMSecsSinceEpoch();
                for (qint64 ms = now - 100; ms < now + 3000; ++ms)
                    stagingLinks << profiles + "/.quilm_restoring_" + QString::number(ms);
            }
            for (const QString &link : std::as_const(stagingLinks))
                QFile::link(mine, link);
        };

        // The other user's thread, watching for the folder to appear.
        std::atomic<bool> stop{false};
        std::unique_ptr<QThread> watcher;
        if (when == "made" || when == "unpacking" || when == "copying") {
            watcher.reset(QThread::create([&] {
                QElapsedTimer clock;
                clock.start();
                const bool unpack = when != "copying";
                const QString where = unpack ? data : profiles;
                const QString pattern = unpack ? ".quilm_restore_*" : ".quilm_restoring_*";
                while (!stop && clock.elapsed() < 20000) {
                    const QStringList found = QDir(where).entryList({pattern}, QDir::Dirs | QDir::Hidden);
                    if (found.isEmpty())
                        continue;
                    const QString made = where + "/" + found.first();
                    if (when == "unpacking" && !QFileInfo::exists(made + "/sddata"))
                        continue;
                    if (when == "copying" && QDir(made).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size() < 2)
                        continue;
                    if (when == "copying")
                        swapProfiles(found.first());
                    else
                        swap(made);
                    if (cancel)
                        restore.cancel();
                    return;
                }
            }));
            watcher->start();
        }
        const auto stopWatching = qScopeGuard([&] {
            stop = true;
            if (watcher)
                watcher->wait();
        });

        MessageLog log;
        const bool validated = restore.validatePackage();
        if (validated) {
            const QString unpacked = restore.extractionFolder();
            if (folder == "old")
                restore.setConflictStrategy(ProfileRestore::Replace);
            else
                restore.setNewUserName("Copy");
            connect(&restore, &ProfileRestore::progressChanged, &restore, [&](int, const QString &message) {
                if (message != when || !swapped.isEmpty())
                    return;
                if (folder == "unpacked") {
                    swap(unpacked);
                } else if (folder == "profiles link") {
                    swap(profiles);
                } else if (folder == "profiles") {
                    swapProfiles(QString());
                } else {
                    const QString prefix = folder == "old" ? QStringLiteral(".quilm_old_*") : QStringLiteral(".quilm_restoring_*");
                    const QStringList found = QDir(profiles).entryList({prefix}, QDir::Dirs | QDir::Hidden);
                    QCOMPARE(found.size(), 1);
                    swap(profiles + "/" + found.first());
                }
                if (cancel)
                    restore.cancel();
            });
            QCOMPARE(restore.restoreProfile(), restored);
        } else {
            QVERIFY(!restored);
        }
        stop = true;
        if (watcher)
            QVERIFY(watcher->wait(30000));
        QVERIFY(!swapped.isEmpty());

        // Every file of the user's is there as it was, nothing more, and the other user's folder is
        // as they left it.
        QCOMPARE(filesBelow(mine), myFiles);
        if (folder == "theirs")
            QCOMPARE(filesBelow(swapped), theirFiles);
        else if (folder == "profiles")
            for (const QString &link : std::as_const(stagingLinks))
                QVERIFY(QFileInfo(link).isSymLink());
        else
            QVERIFY(QFileInfo(swapped).isSymLink());
        if (!restored) {
            QVERIFY2(QRegularExpression("^" + error).match(restore.lastError()).hasMatch(), qPrintable(restore.lastError()));
            QCOMPARE(allRows(), before);
            QCOMPARE(profileId("Copy"), -1);
            // Nothing of the package stays readable where its folders went.
            if (folder == "unpacked" || folder == "theirs")
                QCOMPARE(filesBelow(moved), (QMap<QString, QByteArray>()));
            if (folder.startsWith("profiles"))
                QCOMPARE(QDir(moved).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                         QStringList({kAnn}));
            if (!restore.lastError().startsWith("Failed"))
                QVERIFY2(restore.lastError().contains(swapped) || !log.messages(QtWarningMsg).filter(swapped).isEmpty(),
                         qPrintable(log.messages(QtWarningMsg).join('\n')));
            return;
        }
        QVERIFY2(!log.messages(QtWarningMsg).filter(swapped).isEmpty(), qPrintable(log.messages(QtWarningMsg).join('\n')));
        const QString name = folder == "old" ? kAnn : QStringLiteral("Copy");
        QCOMPARE(rowsOf(profileId(name)), rowsOf(restore.restoredProfileId()));
        // Card data copied to a folder that was then replaced is never put in the profile's place.
        QVERIFY(!QFileInfo(profiles + "/" + name).isSymLink());
        if (folder != "staging") {
            QCOMPARE(readFile(profiles + "/" + name + "/M1/Backup/card.bin"), QByteArray("card"));
            QCOMPARE(readFile(profiles + "/" + name + "/sub/file39"), QByteArray("package"));
        }
    }

    // The card data of a package of many small files is copied while the window goes on answering
    // (a timer of the window ticks during the copy; how long it may stand still is bench_profileRestore's
    // figure), with progress; Cancel pressed in the middle of the copy undoes the restore, and the
    // profile it was to replace is as it was.
    void manyCardFiles_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("restored") << false;
        QTest::newRow("cancelled mid-copy") << true;
    }
    void manyCardFiles()
    {
        QFETCH(bool, cancel);
        const QString profiles = profilesDir();
        writeFile(profiles + "/" + kAnn + "/M1/Backup/card.bin", "card");
        m_package = backup(true);
        QVERIFY(!m_package.isEmpty());
        constexpr int kFiles = 20000;
        QList<rawzip::Entry> files;
        for (int n = 0; n < kFiles; ++n)
            files.append({QStringLiteral("sddata/M1/Backup/DATALOG/%1/%2.edf").arg(n / 1000).arg(n),
                          QByteArray::number(n)});
        const QString path = altered([](const QString &) {}, files);
        QVERIFY(!path.isEmpty());
        writeFile(profiles + "/" + kAnn + "/only-old.txt", "old");
        const QMap<QString, int> before = allRows();
        const QStringList folders = QDir(profiles).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        ProfileRestore restore(path);
        QVERIFY2(restore.validatePackage(), qPrintable(restore.lastError()));
        restore.setConflictStrategy(ProfileRestore::Replace);
        QStringList copying;
        // A tick before the first file is copied may come first on a busy machine; none after Cancel.
        int cancelledAt = -1;
        // From the step that copies the card data until the next step.
        bool copyingCard = false;
        connect(&restore, &ProfileRestore::progressChanged, &restore, [&](int percent, const QString &message) {
            copyingCard = message.startsWith(QStringLiteral("Restoring SD card data"));
            static const QRegularExpression progress(QStringLiteral("^Restoring SD card data: (\\d+) of (\\d+) files...$"));
            const QRegularExpressionMatch match = progress.match(message);
            if (!match.hasMatch())
                return;
            QVERIFY(percent >= 80 && percent <= 85);
            QCOMPARE(match.captured(2).toInt(), kFiles + 1);
            copying << message;
            if (cancel && cancelledAt < 0 && match.captured(1).toInt() > 0) {
                cancelledAt = copying.size();
                restore.cancel();
            }
        });

        // A copy progress tick comes from the window's events after the copy ran 100 ms, by when this
        // 10 ms timer is due: it ticks during the copy on any machine unless the copy holds the window.
        int ticksWhileCopying = 0;
        QTimer window;
        window.setInterval(10);
        connect(&window, &QTimer::timeout, &restore, [&] { ticksWhileCopying += copyingCard ? 1 : 0; });
        window.start();
        const bool restored = restore.restoreProfile();
        window.stop();
        QVERIFY(!copying.isEmpty());
        QVERIFY(ticksWhileCopying > 0);
        QCOMPARE(extractionFolders(m_db->dir()), QStringList());
        if (cancel) {
            QVERIFY(!restored);
            QCOMPARE(restore.lastError(), QStringLiteral("Operation cancelled."));
            QVERIFY2(copying.size() == cancelledAt, qPrintable(copying.join('\n')));
            QCOMPARE(allRows(), before);
            QCOMPARE(profileId(kAnn), m_ann);
            QCOMPARE(QDir(profiles).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), folders);
            QCOMPARE(readFile(profiles + "/" + kAnn + "/only-old.txt"), QByteArray("old"));
            QCOMPARE(readFile(profiles + "/" + kAnn + "/M1/Backup/card.bin"), QByteArray("card"));
            QVERIFY(!QFileInfo::exists(profiles + "/" + kAnn + "/M1/Backup/DATALOG"));
            return;
        }
        QVERIFY2(restored, qPrintable(restore.lastError()));
        int copied = 0;
        QDirIterator it(profiles + "/" + kAnn + "/M1/Backup/DATALOG", QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++copied;
        }
        QCOMPARE(copied, kFiles);
        QCOMPARE(readFile(profiles + "/" + kAnn + "/M1/Backup/DATALOG/19/19999.edf"), QByteArray("19999"));
        QVERIFY(!QFileInfo::exists(profiles + "/" + kAnn + "/only-old.txt"));
        QCOMPARE(QDir(profiles).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), folders);
    }

    // The profiles folder fills up after the package was validated (a small file system mounted
    // there): with no room even for the marker of the folder the card data is copied to, or no room
    // for the card data. The restore fails and takes back every row, and nothing of it stays behind
    // for later starts to warn about.
    void fullDisk_data()
    {
        QTest::addColumn<qint64>("room"); // bytes left free
        QTest::newRow("no room for the marker") << qint64(0);
        QTest::newRow("no room for the card data") << qint64(64 * 1024);
    }
    void fullDisk()
    {
        QFETCH(qint64, room);
        const QString data = m_db->dir();
        const QString profiles = profilesDir();
        // Card data that does not pack down, larger than the room left.
        QByteArray card(256 * 1024, Qt::Uninitialized);
        for (qsizetype n = 0; n < card.size(); ++n)
            card[n] = char((n * 7919 + (n >> 8) * 104729) & 0xff);
        writeFile(profiles + "/" + kAnn + "/M1/Backup/card.bin", card);
        m_package = backup(true);
        QVERIFY(!m_package.isEmpty());
        ProfileRestore restore(m_package);
        QVERIFY2(restore.validatePackage(), qPrintable(restore.lastError()));
        restore.setNewUserName("Copy");
        const QMap<QString, int> before = allRows();

        if (::mount("tmpfs", QFile::encodeName(profiles).constData(), "tmpfs", 0, "size=1m") != 0)
            QSKIP("cannot mount a small file system here");
        const auto unmount = qScopeGuard([&profiles] { ::umount2(QFile::encodeName(profiles).constData(), MNT_DETACH); });
        {
            QFile filler(profiles + "/filler");
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
            filler.close();
            QVERIFY(filler.resize(qMax<qint64>(0, filler.size() - room)));
        }
        QVERIFY(QStorageInfo(profiles).bytesAvailable() <= room + 4096);

        MessageLog log;
        QVERIFY(!restore.restoreProfile());
        QVERIFY2(restore.lastError().startsWith("Failed to copy SD card data to profile directory"),
                 qPrintable(restore.lastError()));
        QCOMPARE(allRows(), before);
        QCOMPARE(profileId("Copy"), -1);
        QCOMPARE(QDir(profiles).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList({"filler"}));
        QCOMPARE(extractionFolders(data), QStringList());
        log.clear();
        ProfileRestore::removeLeftoverFolders(data);
        QCOMPARE(log.messages(QtWarningMsg), QStringList());
    }

    // A data folder another user owns and lets this one write to (made for a household, say), its
    // profiles folder too when another user of it made that first: the package is unpacked, the
    // card data copied and put in place as in a folder of the user's own, and nothing is left.
    void dataFolderOfAnotherUser_data()
    {
        QTest::addColumn<bool>("profilesToo");
        QTest::addColumn<bool>("replace");
        QTest::newRow("the data folder") << false << false;
        QTest::newRow("the data folder and its profiles folder") << true << false;
        QTest::newRow("both, replacing the profile") << true << true;
    }
    void dataFolderOfAnotherUser()
    {
        QFETCH(bool, profilesToo);
        QFETCH(bool, replace);
        const QString data = m_db->dir();
        const QString profiles = profilesDir();
        writeFile(profiles + "/" + kAnn + "/M1/Backup/card.bin", "card");
        m_package = backup(true);
        QVERIFY(!m_package.isEmpty());
        writeFile(profiles + "/" + kAnn + "/only-old.txt", "old");
        QStringList theirs{data};
        if (profilesToo)
            theirs << profiles;
        for (const QString &folder : std::as_const(theirs)) {
            if (::chown(QFile::encodeName(folder).constData(), 65534, 65534) != 0)
                QSKIP("cannot give a folder to another user here");
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
        }
        const QString name = replace ? kAnn : QStringLiteral("Copy");
        const QMap<QString, int> annRows = rowsOf(m_ann);

        ProfileRestore restore(m_package);
        QVERIFY2(restore.validatePackage(), qPrintable(restore.lastError()));
        if (replace)
            restore.setConflictStrategy(ProfileRestore::Replace);
        else
            restore.setNewUserName(name);
        MessageLog log;
        QVERIFY2(restore.restoreProfile(), qPrintable(restore.lastError()));
        QCOMPARE(rowsOf(profileId(name)), annRows);
        QCOMPARE(filesBelow(profiles + "/" + name),
                 (QMap<QString, QByteArray>{{"M1", "/"}, {"M1/Backup", "/"}, {"M1/Backup/card.bin", "card"}}));
        QCOMPARE(log.messages(QtWarningMsg), QStringList());
        QCOMPARE(extractionFolders(data), QStringList());
        QCOMPARE(QDir(profiles).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 replace ? QStringList{kAnn} : QStringList({kAnn, "Copy"}));
        QCOMPARE(QFileInfo(data).ownerId(), uint(65534));
        ProfileRestore::removeLeftoverFolders(data);
        QCOMPARE(log.messages(QtWarningMsg), QStringList());
    }

    // Folders nested deeper than the removal of a leftover folder reaches: the backup writes no
    // such package and says which folder holds them; a package that holds them anyway (an older
    // build's) is refused before anything is unpacked. As deep as the removal reaches, the card
    // data is backed up and restored, and every folder the restore made goes again.
    void cardDataDepth_data()
    {
        QTest::addColumn<int>("depth");     // folders the deepest card file lies in, in the package
        QTest::addColumn<bool>("backedUp"); // in the backup's own package, else added to a package
        QTest::addColumn<QString>("error"); // of the backup, else of the restore; empty: restored
        const QString backupError = QStringLiteral(
            "The folder @CARD@/deep holds folders nested %1 deep, more than "
            "the 254 a backup can hold. No backup was made.");
        const QString restoreError = QStringLiteral(
            "The backup package holds folders nested %1 deep, more than the "
            "256 a restore can unpack: @PACKAGE@");
        QTest::newRow("as deep as a restore unpacks") << 256 << true << QString();
        QTest::newRow("one deeper, backed up") << 257 << true << backupError.arg(255);
        QTest::newRow("300 deep, backed up") << 300 << true << backupError.arg(298);
        QTest::newRow("300 deep, a package that holds them") << 300 << false << restoreError.arg(300);
    }
    void cardDataDepth()
    {
        QFETCH(int, depth);
        QFETCH(bool, backedUp);
        QFETCH(QString, error);
        const QString data = m_db->dir();
        const QString card = profilesDir() + "/" + kAnn;
        // sddata/deep/d/d/.../card.edf
        const QString deepFile = "deep/" + QString("d/").repeated(depth - 2) + "card.edf";
        writeFile(card + "/M1/Backup/card.bin", "card");
        if (backedUp)
            writeFile(card + "/" + deepFile, "deep card");
        const QMap<QString, QByteArray> cardFiles = filesBelow(card);
        ProfileBackup writer(m_ann);
        writer.setOutputPath(m_out->path());
        writer.setIncludeSdData(true);
        writer.setOutputFileName(QStringLiteral("deep.quilm"));
        const bool written = writer.createBackup();
        if (backedUp && !error.isEmpty()) {
            QVERIFY(!written);
            QCOMPARE(writer.lastError(), QString(error).replace("@CARD@", card));
            QVERIFY(!QFileInfo::exists(m_out->filePath("deep.quilm")));
            return;
        }
        QVERIFY2(written, qPrintable(writer.lastError()));
        m_package = writer.backupFilePath();
        QString path = m_package;
        if (!backedUp) {
            path = altered([](const QString &) {}, {rawzip::Entry{"sddata/" + deepFile, "deep card"}});
            QVERIFY(!path.isEmpty());
        }
        const QStringList dataEntries = QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const QMap<QString, int> before = allRows();

        MessageLog log;
        ProfileRestore restore(path);
        const bool validated = restore.validatePackage();
        if (!error.isEmpty()) {
            QVERIFY(!validated);
            QCOMPARE(restore.lastError(), QString(error).replace("@PACKAGE@", path));
            QCOMPARE(allRows(), before);
        } else {
            QVERIFY2(validated, qPrintable(restore.lastError()));
            restore.setNewUserName("Copy");
            QVERIFY2(restore.restoreProfile(), qPrintable(restore.lastError()));
            QCOMPARE(filesBelow(profilesDir() + "/Copy"), cardFiles);
        }
        QCOMPARE(QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), dataEntries);
        QCOMPARE(QDir(profilesDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 error.isEmpty() ? QStringList({kAnn, "Copy"}) : QStringList{kAnn});
        QCOMPARE(log.messages(QtWarningMsg).filter("cannot remove"), QStringList());
    }

    // Card files named as a card's own file system cannot name them, but a card folder copied
    // elsewhere can, and names that take nearly all the bytes a name may take or that decoding
    // alone would change: a name the restore unpacks is carried and comes back with its very
    // bytes; one it would refuse, or one that is no UTF-8 text, is named, and no package is made.
    void cardFileNames_data()
    {
        QTest::addColumn<QByteArrayList>("names"); // below M1, as the file system holds them; "/" ends a folder
        QTest::addColumn<QString>("error");        // of the backup; empty: restored whole
        const QString unsafe = QStringLiteral(
            "The name of @CARD@/M1/%1 holds a character that a backup cannot "
            "carry: a control character, \"\\\" or \":\". No backup was made.");
        const QString notText = QStringLiteral(
            "The name of @CARD@/M1/%1 is not UTF-8 text, which a backup cannot "
            "carry. No backup was made.");
        const QByteArray twoBytes = QString(127, QChar(0xe9)).toUtf8();
        QTest::newRow("control character") << QByteArrayList{"a\x01z"} << unsafe.arg("a\\x01z");
        QTest::newRow("tab") << QByteArrayList{"a\tz"} << unsafe.arg("a\\x09z");
        QTest::newRow("newline") << QByteArrayList{"a\nz"} << unsafe.arg("a\\x0Az");
        QTest::newRow("backslash") << QByteArrayList{"a\\z"} << unsafe.arg("a\\z");
        QTest::newRow("colon") << QByteArrayList{"C:colon"} << unsafe.arg("C:colon");
        QTest::newRow("not UTF-8") << QByteArrayList{"\xff\xfe_latin1_invalid"}
                                   << notText.arg(QString(2, QChar::ReplacementCharacter) + "_latin1_invalid");
        QTest::newRow("not UTF-8, one byte") << QByteArrayList{"\xff"} << notText.arg(QString(QChar::ReplacementCharacter));
        QTest::newRow("not UTF-8 beside its replacement text")
            << QByteArrayList{"\xff", "\xEF\xBF\xBD"} << notText.arg(QString(QChar::ReplacementCharacter));
        QTest::newRow("delete") << QByteArrayList{"a\x7fz"} << QString();
        QTest::newRow("right-to-left override") << QByteArrayList{QStringLiteral("\u202Etxt.edf").toUtf8()} << QString();
        for (const int bytes : {248, 249, 255}) {
            QTest::addRow("%d bytes", bytes) << QByteArrayList{QByteArray(bytes, 'n')} << QString();
            QTest::addRow("%d bytes, two-byte letters", bytes)
                << QByteArrayList{twoBytes.left(bytes - bytes % 2) + QByteArray(bytes % 2, 'n')} << QString();
        }
        QTest::newRow("file beginning with U+FEFF") << QByteArrayList{"\xEF\xBB\xBF" "card.edf"} << QString();
        QTest::newRow("folder beginning with U+FEFF")
            << QByteArrayList{"\xEF\xBB\xBF" "DATALOG/", "\xEF\xBB\xBF" "DATALOG/card.edf"} << QString();
    }
    void cardFileNames()
    {
        QFETCH(QByteArrayList, names);
        QFETCH(QString, error);
        const QString card = profilesDir() + "/" + kAnn;
        writeFile(card + "/M1/Backup/card.bin", "card");
        QByteArrayList made;
        // The temporary folder's own removal cannot reach a name that is no text.
        const auto removeMade = qScopeGuard([&made] {
            for (auto it = made.crbegin(); it != made.crend(); ++it)
                QVERIFY(it->endsWith('/') ? ::rmdir(it->constData()) == 0 : ::unlink(it->constData()) == 0);
        });
        for (const QByteArray &name : std::as_const(names)) {
            const QByteArray odd = QFile::encodeName(card + "/M1/") + name;
            made << odd;
            if (name.endsWith('/')) {
                QCOMPARE(::mkdir(odd.constData(), 0700), 0);
                continue;
            }
            const int fd = ::open(odd.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, name.constData(), size_t(name.size())), ssize_t(name.size()));
            ::close(fd);
        }
        const QStringList outFiles = QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden);

        ProfileBackup writer(m_ann);
        writer.setOutputPath(m_out->path());
        writer.setIncludeSdData(true);
        writer.setOutputFileName(QStringLiteral("names.quilm"));
        QSignalSpy completed(&writer, &ProfileBackup::backupCompleted);
        QSignalSpy failed(&writer, &ProfileBackup::backupFailed);
        const bool written = writer.createBackup();
        if (!error.isEmpty()) {
            QVERIFY(!written);
            QCOMPARE(writer.lastError(), QString(error).replace("@CARD@", card));
            QCOMPARE(failed.size(), 1);
            QCOMPARE(completed.size(), 0);
            QCOMPARE(QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden), outFiles);
            return;
        }
        QVERIFY2(written, qPrintable(writer.lastError()));
        const QMap<QByteArray, QByteArray> cardFiles = testfiles::filesBelowAsBytes(card);
        for (const QByteArray &name : std::as_const(names)) {
            if (name.endsWith('/'))
                QCOMPARE(cardFiles.value("M1/" + name.chopped(1)), QByteArray("/"));
            else
                QCOMPARE(cardFiles.value("M1/" + name), name);
        }
        ProfileRestore restore(writer.backupFilePath());
        QVERIFY2(restore.validatePackage(), qPrintable(restore.lastError()));
        restore.setNewUserName("Copy");
        QVERIFY2(restore.restoreProfile(), qPrintable(restore.lastError()));
        QCOMPARE(testfiles::filesBelowAsBytes(profilesDir() + "/Copy"), cardFiles);
    }

    // Card data of more files than a plain end record can count: the package holds the ZIP64 end
    // records, and the restore brings every file back, however deep it lies.
    void cardOfManyFiles_data()
    {
        QTest::addColumn<int>("files");
        // Folders nested in each other: one file in each below the top one, the rest in that.
        QTest::addColumn<int>("depth");
        QTest::newRow("70,000 files in one folder") << 70000 << 1;
        QTest::newRow("100,000 files, folders 200 deep") << 100000 << 200;
    }
    void cardOfManyFiles()
    {
        QFETCH(int, files);
        QFETCH(int, depth);
        const QString card = profilesDir() + "/" + kAnn;
        QString folder = card + "/M1/Backup/DATALOG";
        bool written = true;
        for (int level = 0, n = 0; level < depth && written; ++level, folder += "/d") {
            written = QDir().mkpath(folder);
            for (const int last = level == 0 ? files - depth + 1 : n + 1; n < last && written; ++n) {
                QFile file(QStringLiteral("%1/%2.edf").arg(folder).arg(n));
                written = file.open(QIODevice::WriteOnly) && file.write(QByteArray::number(n)) > 0;
            }
        }
        QVERIFY(written);
        const QMap<QString, QByteArray> cardFiles = filesBelow(card);
        QCOMPARE(cardFiles.size(), files + depth + 2);

        m_package = backup(true);
        QVERIFY(!m_package.isEmpty());
        const testzip::EndRecords end = testzip::endRecords(m_package);
        QVERIFY(end.zip64);
        QCOMPARE(end.endEntries, qint64(0xFFFF));
        QVERIFY(end.entries > cardFiles.size());
        QCOMPARE(testzip::centralDirectory(m_package).size(), end.entries);

        ProfileRestore restore(m_package);
        QVERIFY2(restore.validatePackage(), qPrintable(restore.lastError()));
        restore.setNewUserName("Copy");
        QVERIFY2(restore.restoreProfile(), qPrintable(restore.lastError()));
        QCOMPARE(rowsOf(restore.restoredProfileId()), rowsOf(m_ann));
        QCOMPARE(filesBelow(profilesDir() + "/Copy"), cardFiles);
    }

    // The package is unpacked into a new folder in the data folder that only its user may enter. A
    // second validation replaces the first extraction folder; the destructor has the last removed
    // (on a thread of its own, so that the window goes on meanwhile).
    void extractionFolder()
    {
        QString first;
        QString second;
        {
            ProfileRestore restore(m_package);
            QVERIFY(restore.validatePackage());
            first = restore.extractionFolder();
            QVERIFY(QFileInfo::exists(first + "/manifest.json"));
            QCOMPARE(QFileInfo(first).absolutePath(), QFileInfo(m_db->dir()).absoluteFilePath());
            QCOMPARE(QFileInfo(first).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QVERIFY(restore.validatePackage());
            second = restore.extractionFolder();
            QVERIFY(first != second);
            QVERIFY(!QFileInfo::exists(first));
            QVERIFY(QFileInfo::exists(second));
        }
        QTRY_VERIFY(!QFileInfo::exists(second));
        QCOMPARE(extractionFolders(m_db->dir()), QStringList());
    }

    // What a crashed restore left is swept at the next start, the unpacked package and the card
    // data being copied, each carrying the marker the restore wrote into it; nothing else in the
    // data folder is, nor what is not the user's own.
    void leftoversOfACrash()
    {
        const QString data = m_db->dir();
        const QString profiles = profilesDir();
        const QString outside = m_out->filePath("target");
        const auto leftover = [](const QString &folder, const QString &file) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(markLeftoverFolder(folder));
            writeFile(folder + "/" + file, "x");
        };
        writeFile(outside + "/keep", "k");
        leftover(data + "/.quilm_restore_a1B2c3", "database/profiles.sql");
        leftover(data + "/.quilm_restore_d4E5f6", "sddata/M1/Backup/DATALOG/20240310/a.edf");
        QVERIFY(QFile::link(outside, data + "/.quilm_restore_d4E5f6/sddata/out"));
        leftover(data + "/.quilm_restore_1234567", "keep");
        writeFile(data + "/quilm_restore_123456/keep", "k");
        writeFile(data + "/.Quilm_restore_abcdef/keep", "k");
        QVERIFY(QFile::link(outside, data + "/.quilm_restore_linked"));
        leftover(profiles + "/.quilm_restoring_1710000000000", "M1/Backup/card.bin");
        leftover(profiles + "/.quilm_restoring_x", "keep");
        writeFile(profiles + "/" + kAnn + "/keep", "k");
        QVERIFY(QFile::link(outside, profiles + "/.quilm_restoring_1710000000001"));
        // Another user's folder stays (only root can make one here).
        const bool root = ::geteuid() == 0;
        if (root) {
            leftover(data + "/.quilm_restore_nobody", "keep");
            QCOMPARE(::chown(QFile::encodeName(data + "/.quilm_restore_nobody").constData(), 65534, 65534), 0);
        }

        ProfileRestore::removeLeftoverFolders(data);
        QStringList kept = {".quilm_restore_1234567", ".quilm_restore_linked", "quilm_restore_123456"};
        if (root)
            kept.insert(2, ".quilm_restore_nobody");
        QCOMPARE(extractionFolders(data), kept);
        QVERIFY(QFileInfo::exists(data + "/.Quilm_restore_abcdef/keep"));
        QVERIFY(QFileInfo::exists(outside + "/keep"));
        QCOMPARE(QDir(profiles).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({".quilm_restoring_1710000000001", ".quilm_restoring_x", kAnn}));
        QVERIFY(QFileInfo::exists(profiles + "/" + kAnn + "/keep"));
        if (root)
            QVERIFY(QFileInfo::exists(data + "/.quilm_restore_nobody/keep"));
    }

    // In a data folder anyone may write to, someone else gives the user's own folders the names a
    // restore's leftovers have: without the marker the restore wrote into that very folder, the
    // sweep leaves them and says so. The folder a restore really left still goes.
    void sweepTakesOnlyMarkedFolders_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("removed");
        QTest::newRow("profiles folder renamed") << "profiles" << false;
        QTest::newRow("profile renamed to a staging name") << "profile" << false;
        QTest::newRow("marked folder renamed") << "renamed" << false;
        QTest::newRow("marker moved into another folder") << "moved" << false;
        QTest::newRow("marker is a link") << "link" << false;
        QTest::newRow("marker damaged") << "damaged" << false;
        QTest::newRow("left by a restore") << "restore" << true;
        QTest::newRow("marked staging folder") << "staging" << true;
    }
    void sweepTakesOnlyMarkedFolders()
    {
        QFETCH(QString, how);
        QFETCH(bool, removed);
        const QString data = m_db->dir();
        const QString profiles = profilesDir();
        letOthersWrite(data);
        writeFile(profiles + "/" + kAnn + "/M1/Backup/card.bin", "card");
        const QString name = QStringLiteral(".quilm_restore_AAAAAA");
        QString folder = data + "/" + name;
        std::unique_ptr<ProfileRestore> restore;
        if (how == "profiles") {
            QVERIFY(QDir().rename(profiles, folder));
        } else if (how == "profile" || how == "staging") {
            folder = profiles + "/.quilm_restoring_1710000000000";
            QVERIFY(QDir().rename(profiles + "/" + kAnn, folder));
            if (how == "staging")
                QVERIFY(markLeftoverFolder(folder));
        } else if (how == "renamed") {
            writeFile(data + "/.quilm_restore_BBBBBB/keep", "k");
            QVERIFY(markLeftoverFolder(data + "/.quilm_restore_BBBBBB"));
            QVERIFY(QDir().rename(data + "/.quilm_restore_BBBBBB", folder));
        } else if (how == "moved") {
            // A real marker of a folder of that name, put into another folder given the name.
            QVERIFY(QDir().mkdir(folder));
            QVERIFY(markLeftoverFolder(folder));
            QVERIFY(QFile::rename(folder + "/" + kLeftoverMarkerName, m_out->filePath("marker")));
            QVERIFY(QDir().rmdir(folder));
            QVERIFY(QDir().rename(profiles, folder));
            QVERIFY(QFile::rename(m_out->filePath("marker"), folder + "/" + kLeftoverMarkerName));
        } else if (how == "link" || how == "damaged") {
            QVERIFY(QDir().rename(profiles, folder));
            QVERIFY(markLeftoverFolder(folder));
            const QString marker = folder + "/" + kLeftoverMarkerName;
            if (how == "link") {
                QVERIFY(QFile::rename(marker, m_out->filePath("marker")));
                QVERIFY(QFile::link(m_out->filePath("marker"), marker));
            } else {
                QFile file(marker);
                QVERIFY(file.open(QIODevice::Append));
                file.write("more\n");
            }
        } else {
            restore = std::make_unique<ProfileRestore>(m_package);
            QVERIFY(restore->validatePackage());
            folder = restore->extractionFolder();
        }
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QVERIFY(!before.isEmpty());

        MessageLog log;
        ProfileRestore::removeLeftoverFolders(data);
        QCOMPARE(!QFileInfo::exists(folder), removed);
        if (!removed) {
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
            QVERIFY(log.contains(QtWarningMsg, "ProfileRestore: unfinished restore: leaving " + folder
                                                   + " alone: it carries no marker of its own"));
        }
        if (how == "profiles" || how == "moved")
            QCOMPARE(readFile(folder + "/" + kAnn + "/M1/Backup/card.bin"), QByteArray("card"));
    }

    // A restore stopped after any of its steps, as a killed process stops, with the database closed
    // as such a process leaves it. The next start finishes what the commit made the profile's, or
    // undoes what came before it: the profile is then whole (its rows, its card data in its folder,
    // listed and not missing) or not there at all, a replaced one as it was; nothing of the restore
    // is left, the same restore runs again under the same name, and a later start says nothing.
    void stoppedRestore_data()
    {
        using Stop = ProfileRestore::Stop;
        QTest::addColumn<int>("stop");
        QTest::addColumn<bool>("cardData");
        QTest::addColumn<bool>("replace");
        const QList<QPair<const char *, Stop>> stops{{"before the commit", Stop::BeforeCommit},
                                                     {"after the commit", Stop::Committed},
                                                     {"old folder moved out", Stop::OldMovedOut},
                                                     {"card data renamed in", Stop::StagingRenamedIn},
                                                     {"folder in place", Stop::FolderInPlace},
                                                     {"token dropped", Stop::TokenDropped}};
        for (const bool replace : {false, true}) {
            for (const bool cardData : {false, true}) {
                for (const auto &stop : stops) {
                    if (!cardData && (stop.second == Stop::OldMovedOut || stop.second == Stop::StagingRenamedIn))
                        continue;
                    QTest::addRow("%s, %s, %s", replace ? "replace" : "new",
                                  cardData ? "card data" : "no card data", stop.first)
                        << int(stop.second) << cardData << replace;
                }
            }
        }
    }
    void stoppedRestore()
    {
        QFETCH(int, stop);
        QFETCH(bool, cardData);
        QFETCH(bool, replace);
        const QString data = m_db->dir();
        const QString profiles = profilesDir();
        const QString name = replace ? kAnn : QStringLiteral("Victim");
        const QString own = profiles + "/" + name;
        backUpAnnThenChange(cardData);
        writeFile(profiles + "/" + kAnn + "/only-old.txt", "old");
        const QMap<QString, QByteArray> oldFiles = filesBelow(profiles + "/" + kAnn);
        const QMap<QString, int> annRows = rowsOf(m_ann);
        const QStringList folders = QDir(profiles).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const auto restoredWhole = [&] {
            const qint64 id = profileId(name);
            QVERIFY(id > 0 && id != m_ann);
            QCOMPARE(rowsOf(id), annRows);
            QVERIFY(QFileInfo(own).isDir());
            if (cardData) {
                QCOMPARE(readFile(own + "/M1/Backup/card.bin"), QByteArray("card"));
                QVERIFY(!QFileInfo::exists(own + "/only-old.txt"));
            } else if (replace) {
                // Without card data in the package, the replaced profile's folder stays as it was.
                QCOMPARE(filesBelow(own), oldFiles);
            }
        };

        restoreUntil(name, replace ? ProfileRestore::Replace : ProfileRestore::Abort, ProfileRestore::Stop(stop));
        m_db->close();
        MessageLog log;
        ProfileRestore::removeLeftoverFolders(data);
        QVERIFY(m_db->open());
        ProfileRestore::finishInterruptedRestores(data);
        QVERIFY2(log.messages(QtWarningMsg).isEmpty(), qPrintable(log.messages(QtWarningMsg).join('\n')));
        QVERIFY(log.contains(QtDebugMsg, "ProfileRestore: interrupted restore: removed the journal"));

        const bool committed = stop != int(ProfileRestore::Stop::BeforeCommit);
        if (committed) {
            restoredWhole();
        } else if (replace) {
            QCOMPARE(profileId(kAnn), m_ann);
            QCOMPARE(rowsOf(m_ann), annRows);
            QCOMPARE(filesBelow(own), oldFiles);
        } else {
            QCOMPARE(profileId(name), -1);
        }
        QStringList expected = folders;
        if (committed && !replace)
            expected << name;
        expected.sort();
        QCOMPARE(QDir(profiles).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 expected);
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM profile_preferences WHERE category = 'restore'").toInt(), 0);
        QVERIFY(!QFileInfo::exists(own + "/.quilm_restore_marker"));
        QCOMPARE(listedActive(name), committed || replace);

        restoreUntil(name, committed || replace ? ProfileRestore::Replace : ProfileRestore::Abort,
                     ProfileRestore::Stop::Never);
        restoredWhole();
        log.clear();
        ProfileRestore::removeLeftoverFolders(data);
        ProfileRestore::finishInterruptedRestores(data);
        QCOMPARE(log.messages(QtDebugMsg) + log.messages(QtWarningMsg), QStringList());
    }

    // A journal that the next start cannot trust (naming anything outside the profiles folder, a
    // link put in place of the card data, or itself a link) is refused and stays, with nothing
    // followed; one whose restore never reached its commit goes, even with its card data gone.
    void journalsRefused_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("committed");
        QTest::addColumn<bool>("kept");
        QTest::newRow("token absent, card data gone") << "gone" << false << false;
        QTest::newRow("token absent, card data swapped for a link") << "link" << false << false;
        QTest::newRow("card data swapped for a link") << "link" << true << true;
        QTest::newRow("card data named outside") << "staging" << true << true;
        QTest::newRow("profile folder named outside") << "folder" << true << true;
        QTest::newRow("journal is a link") << "journal" << true << true;
    }
    void journalsRefused()
    {
        QFETCH(QString, how);
        QFETCH(bool, committed);
        QFETCH(bool, kept);
        const QString data = m_db->dir();
        const QString profiles = profilesDir();
        const QString outside = m_out->filePath("outside");
        writeFile(outside + "/keep", "k");
        writeFile(profiles + "/" + kAnn + "/M1/Backup/card.bin", "card");
        m_package = backup(true);
        QVERIFY(!m_package.isEmpty());
        restoreUntil("Victim", ProfileRestore::Abort,
                     committed ? ProfileRestore::Stop::Committed : ProfileRestore::Stop::BeforeCommit);
        m_db->close();
        const QStringList journals = QDir(profiles).entryList({".quilm_restore_journal_*"}, QDir::Files | QDir::Hidden);
        QCOMPARE(journals.size(), 1);
        const QString journal = profiles + "/" + journals.first();
        QJsonObject json = QJsonDocument::fromJson(readFile(journal)).object();
        const QString staging = profiles + "/" + json.value("staging").toString();
        QVERIFY(QFileInfo(staging).isDir());
        if (how == "gone") {
            QVERIFY(QDir(staging).removeRecursively());
        } else if (how == "link") {
            QVERIFY(QDir().rename(staging, m_out->filePath("moved")));
            QVERIFY(QFile::link(outside, staging));
        } else if (how == "staging" || how == "folder") {
            json.insert(how, QDir(profiles).relativeFilePath(outside));
            QFile::remove(journal);
            writeFile(journal, QJsonDocument(json).toJson());
        } else {
            QVERIFY(QFile::rename(journal, outside + "/journal"));
            QVERIFY(QFile::link(outside + "/journal", journal));
        }
        const QMap<QString, QByteArray> before = filesBelow(outside);

        MessageLog log;
        ProfileRestore::removeLeftoverFolders(data);
        QVERIFY(m_db->open());
        ProfileRestore::finishInterruptedRestores(data);
        QCOMPARE(QFileInfo(journal).isFile(), kept);
        QCOMPARE(filesBelow(outside), before);
        QVERIFY(!QFileInfo(profiles + "/Victim").isSymLink());
        if (kept)
            QVERIFY(log.contains(QtWarningMsg, "ProfileRestore: interrupted restore: leaving "));
        else
            QCOMPARE(log.messages(QtWarningMsg), QStringList());
    }

    // A restore stopped after its commit, its journal then damaged (cut short, overwritten, emptied)
    // or gone, or whole, its copy of the card data there or gone: the next start finishes it from what it
    // finds and deletes no card data. The profile is listed whole, or with one warning that names
    // what is missing (a replaced profile keeping the card data it had); the same restore runs
    // again under the same name, and a later start says nothing.
    void damagedJournal_data()
    {
        using Stop = ProfileRestore::Stop;
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("stop");
        QTest::addColumn<bool>("cardData");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<bool>("copyGone");
        struct Case
        {
            const char *what;
            Stop stop;
            bool cardData, replace, copyGone;
        };
        const QList<Case> cases{{"new, after the commit", Stop::Committed, true, false, false},
                                {"new, after the commit, copy gone", Stop::Committed, true, false, true},
                                {"new without card data", Stop::Committed, false, false, false},
                                {"replace, after the commit, copy gone", Stop::Committed, true, true, true},
                                {"replace, old folder moved out", Stop::OldMovedOut, true, true, false},
                                {"replace, old folder moved out, copy gone", Stop::OldMovedOut, true, true, true},
                                {"replace, card data renamed in", Stop::StagingRenamedIn, true, true, false}};
        // A whole journal whose copy is gone says so too.
        for (const char *damage : {"whole", "truncated", "garbage", "empty", "gone"}) {
            for (const Case &c : cases) {
                if (damage != QLatin1String("whole") || c.copyGone)
                    QTest::addRow("%s, %s", damage, c.what)
                        << QString::fromLatin1(damage) << int(c.stop) << c.cardData << c.replace << c.copyGone;
            }
        }
    }
    void damagedJournal()
    {
        QFETCH(QString, damage);
        QFETCH(int, stop);
        QFETCH(bool, cardData);
        QFETCH(bool, replace);
        QFETCH(bool, copyGone);
        const QString data = m_db->dir();
        const QString profiles = profilesDir();
        const QString name = replace ? kAnn : QStringLiteral("Victim");
        const QString own = profiles + "/" + name;
        backUpAnnThenChange(cardData);
        const QMap<QString, QByteArray> oldFiles = filesBelow(profiles + "/" + kAnn);
        const QMap<QString, int> annRows = rowsOf(m_ann);
        QStringList folders = QDir(profiles).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        restoreUntil(name, replace ? ProfileRestore::Replace : ProfileRestore::Abort, ProfileRestore::Stop(stop));
        m_db->close();
        const QStringList journals = QDir(profiles).entryList({".quilm_restore_journal_*"}, QDir::Files | QDir::Hidden);
        QCOMPARE(journals.size(), 1);
        const QString journal = profiles + "/" + journals.first();
        const QByteArray text = readFile(journal);
        const QString copy = QJsonDocument::fromJson(text).object().value("staging").toString();
        QCOMPARE(copy.isEmpty(), !cardData);
        const QString staging = profiles + "/" + copy;
        QCOMPARE(cardData && QFileInfo(staging).isDir(), cardData && stop != int(ProfileRestore::Stop::StagingRenamedIn));
        if (damage == "gone")
            QVERIFY(QFile::remove(journal));
        else if (damage != "whole")
            writeFile(journal, damage == "truncated" ? text.left(text.size() / 2)
                               : damage == "garbage" ? QByteArray("\x7f" "ELF\0\0\1", 7)
                                                     : QByteArray());
        if (copyGone)
            QVERIFY(QDir(staging).removeRecursively());

        MessageLog log;
        ProfileRestore::removeLeftoverFolders(data);
        QVERIFY(m_db->open());
        ProfileRestore::finishInterruptedRestores(data);
        const QString missing = "ProfileRestore: interrupted restore: the card data restored into " + own + " is missing";
        QCOMPARE(log.messages(QtWarningMsg).size(), copyGone ? 1 : 0);
        QCOMPARE(log.contains(QtWarningMsg, missing), copyGone);

        const qint64 id = profileId(name);
        QVERIFY(id > 0 && id != m_ann);
        QCOMPARE(rowsOf(id), annRows);
        QVERIFY(QFileInfo(own).isDir());
        if (!copyGone && cardData) {
            QCOMPARE(readFile(own + "/M1/Backup/card.bin"), QByteArray("card"));
            QVERIFY(!QFileInfo::exists(own + "/.quilm_restore_marker"));
            QVERIFY(!QFileInfo::exists(own + "/" + kLeftoverMarkerName));
        } else if (replace) {
            QCOMPARE(filesBelow(own), oldFiles);
        } else {
            QCOMPARE(filesBelow(own), (QMap<QString, QByteArray>()));
        }
        if (!replace)
            folders << name;
        folders.sort();
        QCOMPARE(QDir(profiles).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 folders);
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM profile_preferences WHERE category = 'restore'").toInt(), 0);
        QVERIFY(listedActive(name));
        log.clear();
        ProfileRestore::removeLeftoverFolders(data);
        ProfileRestore::finishInterruptedRestores(data);
        QCOMPARE(log.messages(QtDebugMsg) + log.messages(QtWarningMsg), QStringList());

        restoreUntil(name, ProfileRestore::Replace, ProfileRestore::Stop::Never);
        QCOMPARE(rowsOf(profileId(name)), annRows);
        if (cardData)
            QCOMPARE(readFile(own + "/M1/Backup/card.bin"), QByteArray("card"));
    }

    // A restore whose journal is damaged and whose steps cannot be done (a file stands under the
    // profile's folder name): its card data is kept beside it under a name of its own and said
    // once, the profile's rows stay, and a later start says nothing.
    void unfinishableRestoreSettled()
    {
        const QString data = m_db->dir();
        const QString profiles = profilesDir();
        writeFile(profiles + "/" + kAnn + "/M1/Backup/card.bin", "card");
        m_package = backup(true);
        QVERIFY(!m_package.isEmpty());
        restoreUntil("Victim", ProfileRestore::Abort, ProfileRestore::Stop::Committed);
        m_db->close();
        const QStringList journals = QDir(profiles).entryList({".quilm_restore_journal_*"}, QDir::Files | QDir::Hidden);
        QCOMPARE(journals.size(), 1);
        writeFile(profiles + "/" + journals.first(), "{\"token\":");
        writeFile(profiles + "/Victim", "a file of the user's");

        MessageLog log;
        ProfileRestore::removeLeftoverFolders(data);
        QVERIFY(m_db->open());
        ProfileRestore::finishInterruptedRestores(data);
        const QStringList kept = QDir(profiles).entryList({"Victim.restored_*"}, QDir::Dirs | QDir::Hidden);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(readFile(profiles + "/" + kept.first() + "/M1/Backup/card.bin"), QByteArray("card"));
        QCOMPARE(log.messages(QtWarningMsg).size(), 2);
        QVERIFY(log.contains(QtWarningMsg, "ProfileRestore: interrupted restore: the card data restored for " + profiles
                                               + "/Victim stays in " + profiles + "/" + kept.first()));
        QCOMPARE(readFile(profiles + "/Victim"), QByteArray("a file of the user's"));
        QVERIFY(profileId("Victim") > 0);
        QCOMPARE(QDir(profiles).entryList({".quilm_*"}, QDir::AllEntries | QDir::Hidden), QStringList());

        log.clear();
        ProfileRestore::removeLeftoverFolders(data);
        ProfileRestore::finishInterruptedRestores(data);
        QCOMPARE(log.messages(QtDebugMsg) + log.messages(QtWarningMsg), QStringList());
    }

    // Someone who can write to the data folder swaps a leftover folder for a link to the user's own
    // files, again and again, while the sweep runs: it removes the folder when it finds one, and
    // never anything the link leads to.
    void sweepWhileALinkIsSwappedIn()
    {
#ifndef Q_OS_LINUX
        QSKIP("swaps a folder and a link in one step, which needs Linux");
#else
        const QString data = m_db->dir();
        const QString outside = m_out->filePath("target");
        for (int n = 0; n < 200; ++n)
            writeFile(outside + QStringLiteral("/file%1").arg(n), "mine");
        const QByteArray candidate = QFile::encodeName(data + "/.quilm_restore_abcdef");
        const QByteArray spare = QFile::encodeName(data + "/spare");
        const auto makeFolder = [&candidate] {
            ::mkdir(candidate.constData(), 0700);
            markLeftoverFolder(QFile::decodeName(candidate));
            QFile file(QFile::decodeName(candidate) + "/a");
            return file.open(QIODevice::WriteOnly);
        };
        QVERIFY(makeFolder());
        QVERIFY(QFile::link(outside, QFile::decodeName(spare)));

        std::atomic<bool> stop{false};
        std::atomic<int> swaps{0};
        std::unique_ptr<QThread> swapper(QThread::create([&] {
            while (!stop) {
                if (::renameat2(AT_FDCWD, candidate.constData(), AT_FDCWD, spare.constData(), RENAME_EXCHANGE) == 0)
                    ++swaps;
                else
                    makeFolder(); // the sweep took the folder: another one takes its place
                // A folder the sweep emptied but could not remove (swapped away meanwhile) is marked
                // again, as a restore would have left it.
                markLeftoverFolder(QFile::decodeName(candidate));
            }
        }));
        swapper->start();
        MessageLog log;
        // Until the sweep has met the folder a number of times; a loaded machine meets it less often.
        int found = 0;
        for (int round = 0; round < 100000 && found < 100; ++round) {
            ProfileRestore::removeLeftoverFolders(data);
            if (round % 100 == 99)
                found = int(log.messages(QtDebugMsg).filter(QStringLiteral("unfinished restore: removing")).size());
        }
        stop = true;
        QVERIFY(swapper->wait(10000));
        QVERIFY(swaps > 100);
        QVERIFY2(found >= 10, qPrintable(QString::number(found)));
        QCOMPARE(QDir(outside).entryList(QDir::Files).size(), 200);
#endif
    }

    // Folders made under the names an extraction used to take are never used.
    void folderMadeInAdvance()
    {
        QTemporaryDir shared;
        const QByteArray oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(shared.path()));
        const auto restoreTmp = qScopeGuard([&oldTmp] { qputenv("TMPDIR", oldTmp); });
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (qint64 ms = now; ms < now + 1000; ++ms) {
            const QString folder = shared.path() + QStringLiteral("/quilm_restore_") + QString::number(ms);
            QVERIFY(QDir().mkdir(folder));
            writeFile(folder + "/planted", "theirs");
        }
        ProfileRestore restore(m_package);
        QVERIFY2(restore.validatePackage(), qPrintable(restore.lastError()));
        QVERIFY(!QFileInfo::exists(restore.extractionFolder() + "/planted"));
        QVERIFY(!restore.extractionFolder().startsWith(shared.path()));
    }

    // The unpacked files go once a restore ends, whatever its outcome; a later restore unpacks
    // the package again.
    void extractionFolderGoes_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("success") << "success";
        QTest::newRow("failure") << "failure";
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("name taken") << "taken";
    }
    void extractionFolderGoes()
    {
        QFETCH(QString, how);
        ProfileRestore restore(m_package);
        QVERIFY(restore.validatePackage());
        const QString folder = restore.extractionFolder();
        QVERIFY(QFileInfo::exists(folder));
        if (how != "taken")
            restore.setNewUserName("Copy");
        if (how == "failure")
            QVERIFY(m_db->exec("CREATE TRIGGER no_days BEFORE INSERT ON daily_summaries BEGIN "
                               "SELECT RAISE(ABORT, 'refused'); END"));
        if (how == "cancel") {
            connect(&restore, &ProfileRestore::progressChanged, &restore, [&restore](int, const QString &message) {
                if (message == QLatin1String("Restoring sessions..."))
                    restore.cancel();
            });
        }
        QCOMPARE(restore.restoreProfile(), how == "success");
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(restore.extractionFolder().isEmpty());
        QCOMPARE(extractionFolders(m_db->dir()), QStringList());

        if (how != "success") {
            disconnect(&restore, &ProfileRestore::progressChanged, &restore, nullptr);
            m_db->exec("DROP TRIGGER IF EXISTS no_days");
            restore.setNewUserName("Copy 2");
            QVERIFY2(restore.restoreProfile(), qPrintable(restore.lastError()));
            QCOMPARE(rowsOf(restore.restoredProfileId()), rowsOf(m_ann));
            QCOMPARE(extractionFolders(m_db->dir()), QStringList());
        }
    }

    // A script that differs from what was validated is not replayed: edited, removed or added in
    // the unpacked folder, or the package file replaced before a second restore.
    void changedAfterValidation_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("error");
        const QString changed = QStringLiteral("Backup integrity check failed: %1 changed after the package was "
                                               "validated.");
        QTest::newRow("edited") << "edited" << changed.arg("profile_preferences.sql");
        QTest::newRow("removed") << "removed" << changed.arg("sessions.sql");
        QTest::newRow("package replaced") << "replaced" << changed.arg("profile_preferences.sql");
    }
    void changedAfterValidation()
    {
        QFETCH(QString, how);
        QFETCH(QString, error);
        const QString evil = QStringLiteral("INSERT INTO profile_preferences (id, profile_id, category, key, value) "
                                            "VALUES (77, @PROFILE_ID@, 'misc', 'Extra', 'evil');");
        // The package's own checksum is left out, so only the check of the replayed scripts stands.
        QString path = altered([](const QString &dir) { editJson(dir, dropChecksum); });
        const QMap<QString, int> before = allRows();
        ProfileRestore restore(path);
        QVERIFY(restore.validatePackage());
        const QString scripts = restore.extractionFolder() + "/database";
        restore.setNewUserName("Copy");
        if (how == "edited") {
            appendLine(restore.extractionFolder(), "profile_preferences.sql", evil);
        } else if (how == "removed") {
            QVERIFY(QFile::remove(scripts + "/sessions.sql"));
        } else {
            restore.setNewUserName(kAnn);
            QVERIFY(!restore.restoreProfile()); // the name is taken
            const QString swapped = m_out->filePath("swapped.quilm");
            QVERIFY(repack(path, swapped, [&](const QString &dir) { appendLine(dir, "profile_preferences.sql", evil); }));
            QVERIFY(QFile::remove(path) && QFile::rename(swapped, path));
            restore.setNewUserName("Copy");
        }
        QVERIFY(!restore.restoreProfile());
        QCOMPARE(restore.lastError(), error);
        QCOMPARE(allRows(), before);
        QCOMPARE(profileId("Copy"), -1);
    }

    // A package whose profile names a data folder of its own choosing is restored into the
    // profile's folder below the profiles folder: opening it reads and writes nothing outside.
    void outsideDataFolder_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("absolute") << "@OUT@/Mallory";
        QTest::newRow("marker, then out") << "%PROFDIR%/../../@OUT@/Mallory";
        QTest::newRow("another profile's folder") << "%PROFDIR%/Bob";
        QTest::newRow("the profiles folder") << "%PROFDIR%";
    }
    void outsideDataFolder()
    {
        QFETCH(QString, stored);
        const QString outside = m_out->filePath("Mallory");
        writeFile(outside + "/Profile.xml", "<Profile/>");
        stored.replace("@OUT@", m_out->path());
        QVERIFY(m_db->exec(QStringLiteral("UPDATE profiles SET data_folder = ? WHERE id = ?"), {stored, m_ann}));
        m_package = backup();
        QVERIFY(m_db->exec(QStringLiteral("DELETE FROM profiles WHERE id = ?"), {m_ann}));

        ProfileRestore restore(m_package);
        QVERIFY(restore.validatePackage());
        MessageLog log;
        QVERIFY2(restore.restoreProfile(), qPrintable(restore.lastError()));
        const QString own = QStringLiteral("%PROFDIR%/") + kAnn;
        QCOMPARE(m_db->scalar("SELECT data_folder FROM profiles WHERE username = ?", {kAnn}).toString(), own);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("ProfileRestore: the package's data folder \"%1\"").arg(stored)));

        Profiles::Scan();
        const auto closed = qScopeGuard([] {
            qDeleteAll(profileList);
            profileList.clear();
        });
        Profile *profile = Profiles::Get(kAnn);
        QVERIFY(profile);
        profile->LoadMachineData(nullptr);
        const QString folder = profile->Expand(QStringLiteral("{") + kKeyDataFolder + QStringLiteral("}"));
        QCOMPARE(QDir::cleanPath(folder), QDir::cleanPath(profilesDir() + "/" + kAnn));
        QVERIFY(QFileInfo::exists(folder + "/lockfile"));
        QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"Profile.xml"}));
        QCOMPARE(QDir(profilesDir() + "/Bob").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // A preference that would move the profile's folder (its own DataFolder, or a user name that
    // leads out), in any category, is neither restored from a package nor followed when it is
    // already stored: the profile stays in its folder and nothing is written outside.
    void folderPreferences_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("key");
        const QStringList ways = {"restored", "stored"};
        for (const QString &how : ways) {
            for (const char *category : {"profile", "general"}) {
                for (const char *key : {"DataFolder", "UserName"})
                    QTest::addRow("%s, %s %s", qPrintable(how), category, key) << how << category << key;
            }
        }
    }
    void folderPreferences()
    {
        QFETCH(QString, how);
        QFETCH(QString, category);
        QFETCH(QString, key);
        const QString outside = m_out->filePath("x");
        QVERIFY(QDir().mkpath(outside));
        // A user name is placed below the profiles folder; enough ".." lead out of it from anywhere.
        const QString value = key == "DataFolder" ? outside : QString("../").repeated(40) + outside;
        QString name = kAnn;
        if (how == "restored") {
            const QString path = altered([&](const QString &dir) {
                appendLine(dir, "profile_preferences.sql",
                           QStringLiteral("INSERT INTO profile_preferences (id, profile_id, category, key, value) "
                                          "VALUES (90, @PROFILE_ID@, '%1', '%2', '%3');")
                               .arg(category, key, value));
                editJson(dir, dropChecksum);
            });
            ProfileRestore restore(path);
            QVERIFY(restore.validatePackage());
            name = QStringLiteral("Copy");
            restore.setNewUserName(name);
            MessageLog log;
            QVERIFY2(restore.restoreProfile(), qPrintable(restore.lastError()));
            // The package's own folder is left out; a name is the restored profile's.
            QCOMPARE(m_db->scalar("SELECT group_concat(value) FROM profile_preferences WHERE profile_id = ? AND key = ?",
                                  {restore.restoredProfileId(), key})
                         .toString(),
                     key == "UserName" ? name : QString());
            QVERIFY(log.contains(QtWarningMsg, "the package's preference " + key));
        } else {
            QVERIFY(QDir().mkpath(profilesDir() + "/" + kAnn));
            QVERIFY(m_db->exec(QStringLiteral("INSERT INTO profile_preferences (profile_id, category, key, value) "
                                              "VALUES (?, ?, ?, ?)"),
                               {m_ann, category, key, value}));
        }

        Profiles::Scan();
        const auto closed = qScopeGuard([] {
            qDeleteAll(profileList);
            profileList.clear();
        });
        Profile *profile = Profiles::Get(name);
        QVERIFY(profile);
        const QString own = QDir::cleanPath(profilesDir() + "/" + name);
        QCOMPARE(profile->user->userName(), name);
        QCOMPARE(QDir::cleanPath(profile->Expand(QStringLiteral("{DataFolder}"))), own);
        QCOMPARE(QDir::cleanPath(statisticsCachePath(profile)), own + "/RXChanges.cache");
        profile->LoadMachineData(nullptr);
        QVERIFY(profile->Save());
        QVERIFY(QFileInfo::exists(own + "/lockfile"));
        QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // Oversized packages are refused before their bulk is read into memory or left on disk.
    void oversizedPackages_data()
    {
        constexpr qint64 gigabyte = qint64(1) << 30;
        QTest::addColumn<rawzip::Entry>("entry");
        QTest::addColumn<QString>("error");
        QTest::newRow("1 GB entry") << rawzip::Entry{"sddata/big.bin", {}, false, gigabyte, 0, 9}
                                    << "The backup package contains a file that would inflate more than 1000 times "
                                       "(sddata/big.bin) and is refused: ";
        QTest::newRow("1 GB line") << rawzip::Entry{"database/event_data.sql", {}, false, gigabyte, 'a', 1}
                                   << "A line of event_data.sql in the backup package is longer than 64 MB; the "
                                      "package is refused.";
        QTest::newRow("1 GB manifest") << rawzip::Entry{"manifest.json", {}, false, gigabyte, ' ', 1}
                                       << "Cannot load manifest.json: Manifest file is larger than 1024 KiB and is "
                                          "refused.";
        // Its sizes are read from the ZIP64 field, so the ratio of the real ones refuses it.
        QTest::newRow("4 GB entry, ZIP64 sizes")
            << rawzip::Entry{"sddata/big.bin", {}, false, 4 * gigabyte, 0, 9, rawzip::Entry::Zip64Sizes}
            << "The backup package contains a file that would inflate more than 1000 times (sddata/big.bin) and is "
               "refused: ";
    }
    void oversizedPackages()
    {
        QFETCH(rawzip::Entry, entry);
        QFETCH(QString, error);
        const QString path = altered([](const QString &dir) { editJson(dir, dropChecksum); }, {entry});
        QVERIFY(!path.isEmpty());
        QVERIFY(QFileInfo(path).size() < 8 * 1024 * 1024);
        const QStringList dataFolder = QDir(m_db->dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const QStringList temporary = extractionFolders(QDir::tempPath());

        peakmemory::reset();
        ProfileRestore restore(path);
        QVERIFY(!restore.validatePackage());
        QVERIFY2(restore.lastError().startsWith(error), qPrintable(restore.lastError()));
        const qint64 peak = peakmemory::kilobytes();
        QVERIFY2(peak > 0 && peak < 200 * 1024, qPrintable(QString::number(peak)));
        QVERIFY(restore.extractionFolder().isEmpty());
        QVERIFY(!restore.restoreProfile());
        QCOMPARE(QDir(m_db->dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), dataFolder);
        QCOMPARE(extractionFolders(QDir::tempPath()), temporary);
    }

    // Sizes and positions kept in ZIP64 fields are read as such: the file unpacks whole.
    void zip64Fields_data()
    {
        QTest::addColumn<rawzip::Entry::Zip64>("form");
        QTest::newRow("sizes") << rawzip::Entry::Zip64Sizes;
        QTest::newRow("position") << rawzip::Entry::Zip64Position;
    }
    void zip64Fields()
    {
        QFETCH(rawzip::Entry::Zip64, form);
        const QString path = altered([](const QString &) {}, {rawzip::Entry{"sddata/wide.bin", "abc", false, 0, 0, 9, form}});
        QVERIFY(!path.isEmpty());
        ProfileRestore restore(path);
        QVERIFY2(restore.validatePackage(), qPrintable(restore.lastError()));
        QCOMPARE(readFile(restore.extractionFolder() + "/sddata/wide.bin"), QByteArray("abc"));
    }

    // A card file past 4 GiB (sparse: no disk until it is unpacked) goes into a package in the
    // ZIP64 form and comes back whole, as does the file after it; markers at its start, across the
    // 4 GiB line and at its end show where a size or position cut to 32 bits would go wrong.
    void cardFilePast4GB()
    {
        constexpr qint64 size = qint64(4400) * 1000 * 1000;
        constexpr qint64 mark4GiB = (qint64(1) << 32) - 2;
        const QString source = profilesDir() + "/" + kAnn + "/M1/Backup/DATALOG/night.edf";
        QVERIFY(QDir().mkpath(QFileInfo(source).path()));
        {
            QFile big(source);
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.resize(size));
            for (const qint64 at : {qint64(0), mark4GiB, size - 4}) {
                QVERIFY(big.seek(at));
                QCOMPARE(big.write("mark", 4), qint64(4));
            }
        }
        writeFile(profilesDir() + "/" + kAnn + "/M1/Backup/STR.edf", "after the big one");
        const QStorageInfo disk(m_db->dir());
        // Unpacked once, then copied into the profile.
        if (disk.bytesAvailable() < 3 * size)
            QSKIP("not enough free disk space for two copies of a 4.4 GB file");
        // The SHA-1 of what the file holds (zeros and the three markers), worked out once: hashing
        // 4.4 GB costs seconds, and reading a sparse file is slow.
        const QByteArray expected("969df2749165a63bbd187fa5455d79d8fc1fabbd");

        m_package = backup(true);
        QVERIFY(!m_package.isEmpty());
        UnzipFile zip;
        QVERIFY(zip.Open(m_package));
        const std::optional<UnzipFile::EntryInfo> entry = zip.FindEntry("sddata/M1/Backup/DATALOG/night.edf");
        QVERIFY(entry);
        QCOMPARE(entry->size, size);
        zip.Close();

        ProfileRestore restore(m_package);
        QVERIFY2(restore.validatePackage(), qPrintable(restore.lastError()));
        restore.setNewUserName("Copy");
        QVERIFY2(restore.restoreProfile(), qPrintable(restore.lastError()));
        const QString restored = profilesDir() + "/Copy/M1/Backup/DATALOG/night.edf";
        QCOMPARE(QFileInfo(restored).size(), size);
        QFile file(restored);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
        QCryptographicHash hash(QCryptographicHash::Sha1);
        for (qint64 got; (got = file.read(block.data(), block.size())) > 0;)
            hash.addData(QByteArrayView(block.constData(), got));
        QCOMPARE(file.error(), QFileDevice::NoError);
        QCOMPARE(hash.result().toHex(), expected);
        QCOMPARE(readFile(profilesDir() + "/Copy/M1/Backup/STR.edf"), QByteArray("after the big one"));
        QFile::remove(restored);
    }

    void splitValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("tokens");
        QTest::newRow("plain") << "1, NULL,1.5 ,word" << QStringList({"1", "NULL", "1.5", "word"});
        QTest::newRow("quoted") << "'a, (b) ''c''', 2" << QStringList({"'a, (b) ''c'''", "2"});
        QTest::newRow("blob") << "X'0A0B', x'FF'" << QStringList({"X'0A0B'", "x'FF'"});
        QTest::newRow("escapes kept") << "'a\\nb'" << QStringList({"'a\\nb'"});
        QTest::newRow("unclosed") << "1, 'abc" << QStringList({"1", "'abc"});
        QTest::newRow("empty") << " , ," << QStringList();
    }
    void splitValues()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, tokens);
        QCOMPARE(ProfileRestore::splitSqlValues(text), tokens);
    }
};

QUILM_TEST_GUILESS_MAIN(TestProfileRestore)
#include "tst_profileRestore.moc"
