#include <QtTest>

#include "DormLib/common/dataFolder.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/database/graphLayoutsRepository.h"
#include "DormLib/migration/legacyLayoutImport.h"
#include "support/messageLog.h"
#include "support/recordedRows.h"
#include "support/testMain.h"
#include "support/twoProfileDatabase.h"

#include <memory>

namespace {

// A layout file as Quilm 1.x wrote it: magic, little-endian format version, then settings.
QByteArray layoutBlob(quint16 version, char tag)
{
    QByteArray blob("\x28\x67\x75\x41", 4);
    blob.append(char(version & 0xff));
    blob.append(char(version >> 8));
    return blob + QByteArray(16, tag);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Aborts inserts into graph_layouts that match condition (on the NEW row), as a full disk would.
bool refuseLayoutRows(TestDatabase &db, const QString &condition)
{
    return db.exec(QStringLiteral("CREATE TRIGGER refuse_layout BEFORE INSERT ON graph_layouts WHEN %1 "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                       .arg(condition));
}

} // namespace

class TestLegacyLayoutImport : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TwoProfileDatabase> m_db;

    QString settingsDir() const { return m_db->dir() + QStringLiteral("/layoutSettings/"); }
    QString profileDir(const QString &name) const { return m_db->dir() + QStringLiteral("/Profiles/") + name + '/'; }

    QStringList settingsFiles() const { return QDir(settingsDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    static QMap<int, GraphLayoutRecord> namedLayouts(const QString &view)
    {
        QMap<int, GraphLayoutRecord> bySlot;
        for (const GraphLayoutRecord &record : GraphLayoutsRepository().loadAllNamedLayouts(view))
            bySlot.insert(record.slot_index, record);
        return bySlot;
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TwoProfileDatabase>();
        QVERIFY(m_db->open());
        SetAppData(m_db->dir(), false);
    }
    void cleanup() { m_db.reset(); }

    void namedLayoutsStoredAndFilesDeleted()
    {
        QVERIFY(writeFile(settingsDir() + "daily.layout1.dzg", layoutBlob(5, 'a')));
        QVERIFY(writeFile(settingsDir() + "daily.layout12.dzg", layoutBlob(3, 'b')));
        QVERIFY(writeFile(settingsDir() + "daily.layout2.dzg", layoutBlob(5, 'c')));
        // Two names for slot 7: the later name in code-point order leaves its data.
        QVERIFY(writeFile(settingsDir() + "daily.layout07.dzg", layoutBlob(5, 'd')));
        QVERIFY(writeFile(settingsDir() + "daily.layout7.dzg", layoutBlob(5, 'e')));
        QVERIFY(writeFile(settingsDir() + "daily.layout99999999999.dzg", layoutBlob(5, 'f')));
        QVERIFY(writeFile(settingsDir() + "daily.descriptions.txt",
                          "layout12:Early\r\nlayout12:Night view\r\nlayout2:Flow: detail\n\nno colon\n:layout1\n"));
        QVERIFY(writeFile(settingsDir() + "overview.layout57.dzg", layoutBlob(4, 'g')));
        // Not layout files of any view: they stay.
        QVERIFY(writeFile(settingsDir() + "Daily.layout3.dzg", layoutBlob(5, 'x')));
        QVERIFY(writeFile(settingsDir() + "daily.layout4.dzg.bak", layoutBlob(5, 'x')));
        QVERIFY(writeFile(settingsDir() + "daily.layoutA.dzg", layoutBlob(5, 'x')));

        MessageLog log;
        importLegacyNamedLayouts();
        QCOMPARE(log.messages(QtWarningMsg), QStringList());

        const QMap<int, GraphLayoutRecord> daily = namedLayouts(QStringLiteral("daily"));
        QCOMPARE(daily.keys(), QList<int>({0, 1, 2, 7, 12}));
        QCOMPARE(daily[0].description, QStringLiteral("layout99999999999"));
        QCOMPARE(daily[1].description, QStringLiteral("layout1"));
        QCOMPARE(daily[1].data, layoutBlob(5, 'a'));
        QCOMPARE(daily[2].description, QStringLiteral("Flow: detail"));
        QCOMPARE(daily[7].data, layoutBlob(5, 'e'));
        QCOMPARE(daily[12].description, QStringLiteral("Night view"));
        QCOMPARE(daily[12].format_version, 3);
        QCOMPARE(daily[12].data, layoutBlob(3, 'b'));
        const QMap<int, GraphLayoutRecord> overview = namedLayouts(QStringLiteral("overview"));
        QCOMPARE(overview.keys(), QList<int>({57}));
        QCOMPARE(overview[57].format_version, 4);
        QCOMPARE(overview[57].description, QStringLiteral("layout57"));

        QCOMPARE(settingsFiles(), QStringList({"Daily.layout3.dzg", "daily.layout4.dzg.bak", "daily.layoutA.dzg"}));

        // What is stored is gone from the folder, so a second run changes nothing.
        importLegacyNamedLayouts();
        QCOMPARE(recordedrows::rowCount(*m_db, QStringLiteral("graph_layouts")), 6);
    }

    void occupiedSlotKeepsItsDescription()
    {
        QVERIFY(GraphLayoutsRepository().saveNamedLayout(QStringLiteral("overview"), 2, QStringLiteral("Mine"), 5,
                                                         layoutBlob(5, 'a')));
        QVERIFY(writeFile(settingsDir() + "overview.layout2.dzg", layoutBlob(4, 'b')));
        QVERIFY(writeFile(settingsDir() + "overview.descriptions.txt", "layout2:Theirs\n"));

        importLegacyNamedLayouts();

        const GraphLayoutRecord slot = namedLayouts(QStringLiteral("overview")).value(2);
        QCOMPARE(slot.description, QStringLiteral("Mine"));
        QCOMPARE(slot.format_version, 4);
        QCOMPARE(slot.data, layoutBlob(4, 'b'));
        QVERIFY(!QDir(settingsDir()).exists());
    }

    void unusableNamedFileStays_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<qint64>("size"); // grown sparse to this size when above the contents
        QTest::addColumn<QString>("warning");

        const QString corrupt = QStringLiteral("importLegacyNamedLayouts: skipping corrupt/undersized file");
        QTest::newRow("five bytes") << QByteArray("\x28\x67\x75\x41\x05", 5) << qint64(0) << corrupt;
        QTest::newRow("empty") << QByteArray() << qint64(0) << corrupt;
        QTest::newRow("version 0") << layoutBlob(0, 'a') << qint64(0) << corrupt;
        QTest::newRow("far too large") << layoutBlob(5, 'a') << qint64(64) * 1024 * 1024
                                       << QStringLiteral("importLegacyNamedLayouts: skipping oversized file");
    }
    void unusableNamedFileStays()
    {
        QFETCH(QByteArray, contents);
        QFETCH(qint64, size);
        QFETCH(QString, warning);
        const QString bad = settingsDir() + QStringLiteral("daily.layout3.dzg");
        QVERIFY(writeFile(bad, contents));
        if (size > 0)
            QVERIFY(QFile(bad).resize(size));
        QVERIFY(writeFile(settingsDir() + "daily.layout4.dzg", layoutBlob(5, 'a')));

        MessageLog log;
        importLegacyNamedLayouts();

        QCOMPARE(log.messages(QtWarningMsg), QStringList({QStringLiteral("%1 \"%2\"").arg(warning, bad)}));
        QCOMPARE(namedLayouts(QStringLiteral("daily")).keys(), QList<int>({4}));
        QCOMPARE(settingsFiles(), QStringList({"daily.layout3.dzg"}));
    }

    void emptiedFolderRemoved_data()
    {
        QTest::addColumn<bool>("hiddenFile");
        QTest::newRow("only descriptions") << false;
        QTest::newRow("and a hidden file") << true;
    }
    void emptiedFolderRemoved()
    {
        QFETCH(bool, hiddenFile);
        QVERIFY(writeFile(settingsDir() + "daily.descriptions.txt", "layout1:Night\n"));
        if (hiddenFile)
            QVERIFY(writeFile(settingsDir() + ".hidden", "x"));

        MessageLog log;
        importLegacyNamedLayouts();

        QCOMPARE(log.messages(QtWarningMsg), QStringList());
        QCOMPARE(QDir(settingsDir()).exists(), hiddenFile);
        if (hiddenFile)
            QCOMPARE(settingsFiles(), QStringList({".hidden"}));
    }

    void failedNamedStoreKeepsThatViewsFiles()
    {
        QVERIFY(writeFile(settingsDir() + "daily.layout1.dzg", layoutBlob(5, 'a')));
        QVERIFY(writeFile(settingsDir() + "daily.layout2.dzg", layoutBlob(5, 'b')));
        QVERIFY(writeFile(settingsDir() + "daily.descriptions.txt", "layout1:Night\n"));
        QVERIFY(writeFile(settingsDir() + "overview.layout1.dzg", layoutBlob(5, 'c')));
        QVERIFY(refuseLayoutRows(*m_db, QStringLiteral("NEW.view_name = 'daily' AND NEW.slot_index = 2")));

        MessageLog log;
        importLegacyNamedLayouts();

        QVERIFY(log.contains(QtWarningMsg,
                             QStringLiteral("importLegacyNamedLayouts: failed to import \"%1\"")
                                 .arg(settingsDir() + "daily.layout2.dzg")));
        // Slot 1 was stored before slot 2 failed and is undone with it.
        QVERIFY(namedLayouts(QStringLiteral("daily")).isEmpty());
        QCOMPARE(namedLayouts(QStringLiteral("overview")).keys(), QList<int>({1}));
        QCOMPARE(settingsFiles(), QStringList({"daily.descriptions.txt", "daily.layout1.dzg", "daily.layout2.dzg"}));
        QVERIFY(!DatabaseManager::instance().isInTransaction());
    }

    void profileLayoutsStoredAndFilesDeleted()
    {
        QVERIFY(writeFile(profileDir("Jo") + "daily.dzg", layoutBlob(5, 'a')));
        QVERIFY(writeFile(profileDir("Jo") + "overview.dzg", QByteArray("\x28\x67\x75\x41\x05", 5)));
        QVERIFY(writeFile(profileDir("Sam") + "overview.dzg", layoutBlob(3, 'b')));
        // A folder of no profile row, and a name that differs only in case.
        QVERIFY(writeFile(profileDir("Nobody") + "daily.dzg", layoutBlob(5, 'x')));
        QVERIFY(writeFile(profileDir("Sam") + "Daily.dzg", layoutBlob(5, 'x')));

        MessageLog log;
        importLegacyProfileLayouts();
        QCOMPARE(log.messages(QtWarningMsg), QStringList());

        GraphLayoutsRepository repository;
        GraphLayoutRecord record;
        QVERIFY(repository.loadCurrentLayout(m_db->jo(), QStringLiteral("daily"), record));
        QCOMPARE(record.format_version, 5);
        QCOMPARE(record.data, layoutBlob(5, 'a'));
        // Too short to hold a version: stored all the same, as version 0.
        QVERIFY(repository.loadCurrentLayout(m_db->jo(), QStringLiteral("overview"), record));
        QCOMPARE(record.format_version, 0);
        QCOMPARE(record.data, QByteArray("\x28\x67\x75\x41\x05", 5));
        QVERIFY(repository.loadCurrentLayout(m_db->sam(), QStringLiteral("overview"), record));
        QCOMPARE(record.data, layoutBlob(3, 'b'));
        QVERIFY(!repository.loadCurrentLayout(m_db->sam(), QStringLiteral("daily"), record));

        QCOMPARE(QDir(profileDir("Jo")).entryList(QDir::Files), QStringList());
        QCOMPARE(QDir(profileDir("Sam")).entryList(QDir::Files), QStringList({"Daily.dzg"}));
        QVERIFY(QFile::exists(profileDir("Nobody") + "daily.dzg"));
    }

    // A file met again after its import (it could not be deleted) does not overwrite the layout
    // saved since; a file with other contents at that place is imported.
    void importedFileNotImportedAgain()
    {
        const QString daily = profileDir("Jo") + "daily.dzg";
        QVERIFY(writeFile(daily, layoutBlob(5, 'a')));
        importLegacyProfileLayouts();
        QVERIFY(!QFile::exists(daily));

        GraphLayoutsRepository repository;
        QVERIFY(repository.saveCurrentLayout(m_db->jo(), QStringLiteral("daily"), 5, layoutBlob(5, 's')));
        QVERIFY(writeFile(daily, layoutBlob(5, 'a')));
        MessageLog log;
        importLegacyProfileLayouts();
        QCOMPARE(log.messages(QtWarningMsg), QStringList());
        GraphLayoutRecord record;
        QVERIFY(repository.loadCurrentLayout(m_db->jo(), QStringLiteral("daily"), record));
        QCOMPARE(record.data, layoutBlob(5, 's'));
        QVERIFY(!QFile::exists(daily));

        QVERIFY(writeFile(daily, layoutBlob(5, 'n')));
        importLegacyProfileLayouts();
        QVERIFY(repository.loadCurrentLayout(m_db->jo(), QStringLiteral("daily"), record));
        QCOMPARE(record.data, layoutBlob(5, 'n'));
    }

    void failedProfileStoreKeepsAllFiles()
    {
        QVERIFY(writeFile(profileDir("Jo") + "daily.dzg", layoutBlob(5, 'a')));
        QVERIFY(writeFile(profileDir("Sam") + "daily.dzg", layoutBlob(5, 'b')));
        QVERIFY(refuseLayoutRows(*m_db, QStringLiteral("NEW.profile_id = %1").arg(m_db->sam())));

        MessageLog log;
        importLegacyProfileLayouts();

        QVERIFY(log.contains(QtWarningMsg,
                             QStringLiteral("importLegacyProfileLayouts: failed to import \"%1\"")
                                 .arg(profileDir("Sam") + "daily.dzg")));
        QCOMPARE(recordedrows::rowCount(*m_db, QStringLiteral("graph_layouts")), 0);
        QVERIFY(QFile::exists(profileDir("Jo") + "daily.dzg"));
        QVERIFY(QFile::exists(profileDir("Sam") + "daily.dzg"));
    }

    // A user name stored by other means could lead out of the profiles folder; its files are not
    // read, let alone deleted.
    void unusableUserNameSkipped()
    {
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO profiles (username, data_folder) VALUES ('..', '')")));
        QVERIFY(writeFile(m_db->dir() + "/daily.dzg", layoutBlob(5, 'a')));

        MessageLog log;
        importLegacyProfileLayouts();

        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("importLegacyProfileLayouts: skipping profile")));
        QCOMPARE(recordedrows::rowCount(*m_db, QStringLiteral("graph_layouts")), 0);
        QVERIFY(QFile::exists(m_db->dir() + "/daily.dzg"));
    }

    // Both wait for a database of their own, and never end a transaction someone else began.
    void filesKeptWithoutADatabaseOfTheirOwn()
    {
        QVERIFY(writeFile(settingsDir() + "daily.layout1.dzg", layoutBlob(5, 'a')));
        QVERIFY(writeFile(profileDir("Jo") + "daily.dzg", layoutBlob(5, 'b')));

        DatabaseManager &manager = DatabaseManager::instance();
        QVERIFY(manager.transaction());
        importLegacyNamedLayouts();
        importLegacyProfileLayouts();
        QVERIFY(manager.isInTransaction());
        QVERIFY(manager.rollback());

        m_db->close();
        importLegacyNamedLayouts();
        importLegacyProfileLayouts();

        QVERIFY(QFile::exists(settingsDir() + "daily.layout1.dzg"));
        QVERIFY(QFile::exists(profileDir("Jo") + "daily.dzg"));
    }
};

QUILM_TEST_GUILESS_MAIN(TestLegacyLayoutImport)
#include "tst_legacyLayoutImport.moc"
