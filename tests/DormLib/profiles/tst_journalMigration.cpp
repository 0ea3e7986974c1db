#include "DormLib/common/displayStrings.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/journal.h"
#include "DormLib/profiles/journalMigration.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"

#include "support/filingProfile.h"
#include "support/legacySessionFiles.h"
#include "support/recordedRows.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QtTest>

#include <memory>

namespace {

constexpr SessionID kFirstId = 1710100800; // 2024-03-10 20:00 UTC
constexpr SessionID kSecondId = kFirstId + 86400;
constexpr SessionID kThirdId = kFirstId + 2 * 86400;

QByteArray journalFile(SessionID id, const QString &notes)
{
    legacyfiles::Summary summary;
    summary.sessionId = id;
    summary.first = qint64(id) * 1000;
    summary.last = summary.first + 3600 * 1000;
    summary.settings[ch::Journal] = notes;
    summary.settings[ch::Weight] = 82.5;
    summary.settings[ch::FeelingMeter] = 5;
    summary.settings[ch::BookmarkStart] = QVariantList{summary.first + 60000};
    summary.settings[ch::BookmarkEnd] = QVariantList{summary.first + 120000};
    summary.settings[ch::BookmarkNotes] = QStringList{QStringLiteral("mask off")};
    summary.settings[ch::LastUpdated] = QDateTime::fromSecsSinceEpoch(id);
    return legacyfiles::summaryFile(summary);
}

} // namespace

class TestJournalMigration : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ApplicationSettings> m_appSettings;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<FilingProfile> m_filing;
    Machine *m_journal = nullptr;

    Profile *profile() const { return m_filing->profile.get(); }

    int sessionRows() const { return recordedrows::rowCount(*m_db, QStringLiteral("sessions")); }

    bool writeJournalFile(const QString &name, const QByteArray &bytes) const
    {
        return testfiles::writeFile(m_journal->getSummariesPath() + name, bytes);
    }

    bool writeThreeFiles() const
    {
        return writeJournalFile(toHex8(kFirstId) + QStringLiteral(".000"), journalFile(kFirstId, QStringLiteral("one")))
            && writeJournalFile(toHex8(kSecondId) + QStringLiteral(".000"), journalFile(kSecondId, QStringLiteral("two")))
            && writeJournalFile(toHex8(kThirdId) + QStringLiteral(".000"), journalFile(kThirdId, QStringLiteral("three")));
    }

private slots:
    void initTestCase()
    {
        schema::init();
        initializeStrings();
        m_appSettings = std::make_unique<ApplicationSettings>(nullptr);
        appSettings = m_appSettings.get();
    }

    void cleanupTestCase() { appSettings = nullptr; }

    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->open());
        m_filing = std::make_unique<FilingProfile>();
        const qint64 row = recordedrows::addProfile(*m_db, QStringLiteral("tester"));
        QVERIFY(row > 0);
        profile()->setDatabaseId(row);
        m_journal = m_filing->addMachine<Machine>();
        m_journal->setInfo(MachineInfo(MT_JOURNAL, 0, QStringLiteral("Journal"), QStringLiteral("Journal"), QString(),
                                       QString(), m_journal->hexID(), QString()));
        m_journal->m_type = MT_JOURNAL;
    }

    void cleanup()
    {
        m_filing.reset();
        m_db.reset();
    }

    // Nothing to offer: no row for the machine yet, no folder, no files, or rows already there.
    void notOffered()
    {
        QVERIFY(!Journal::NeedsMigration(nullptr));
        QVERIFY(writeThreeFiles());
        QVERIFY(!Journal::NeedsMigration(profile()));
        QVERIFY(m_journal->SaveToDatabase());
        QVERIFY(Journal::NeedsMigration(profile()));
        QVERIFY(recordedrows::addSession(*m_db, m_journal->m_databaseId, profile()->databaseId(), 7) > 0);
        QVERIFY(!Journal::NeedsMigration(profile()));
    }

    // Every file becomes a session row of the journal machine holding the file's times and entries.
    void migratesEveryFile()
    {
        QVERIFY(m_journal->SaveToDatabase());
        QVERIFY(writeThreeFiles());
        QVERIFY(Journal::NeedsMigration(profile()));
        QVERIFY(Journal::MigrateToDatabase(profile()));
        QCOMPARE(sessionRows(), 3);
        QVERIFY(!Journal::NeedsMigration(profile()));

        Session s(m_journal, kSecondId);
        QVERIFY(s.LoadFromDatabase());
        QCOMPARE(s.realFirst(), qint64(kSecondId) * 1000);
        QCOMPARE(s.realLast(), qint64(kSecondId) * 1000 + 3600 * 1000);
        QCOMPARE(s.settings().value(ch::Journal).toString(), QStringLiteral("two"));
        QCOMPARE(s.settings().value(ch::Weight).toDouble(), 82.5);
        QCOMPARE(s.settings().value(ch::FeelingMeter).toInt(), 5);
        QCOMPARE(s.settings().value(ch::BookmarkStart).toList().value(0).toLongLong(), qint64(kSecondId) * 1000 + 60000);
        QCOMPARE(s.settings().value(ch::BookmarkEnd).toList().value(0).toLongLong(), qint64(kSecondId) * 1000 + 120000);
        QCOMPARE(s.settings().value(ch::BookmarkNotes).toStringList(), QStringList{QStringLiteral("mask off")});
    }

    void failedStepStoresNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("callerTransaction");
        QTest::newRow("file name not hexadecimal") << "name" << false;
        QTest::newRow("truncated file") << "truncated" << false;
        QTest::newRow("store refused") << "trigger" << false;
        QTest::newRow("store refused in the caller's transaction") << "trigger" << true;
    }

    // One failing file leaves no rows behind, so the whole migration is offered again and, once
    // the fault is gone, moves every file.
    void failedStepStoresNothing()
    {
        QFETCH(QString, fault);
        QFETCH(bool, callerTransaction);
        QVERIFY(m_journal->SaveToDatabase());
        QVERIFY(writeThreeFiles());
        const QString badName = m_journal->getSummariesPath() + QStringLiteral("notes.000");
        const QString lastFile = m_journal->getSummariesPath() + toHex8(kThirdId) + QStringLiteral(".000");
        if (fault == QLatin1String("name"))
            QVERIFY(testfiles::writeFile(badName, journalFile(kThirdId + 86400, QStringLiteral("four"))));
        else if (fault == QLatin1String("truncated"))
            QVERIFY(testfiles::writeFile(lastFile, testfiles::readFile(lastFile).left(60)));
        else
            QVERIFY(m_db->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON sessions WHEN NEW.session_id = %1 "
                                              "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                   .arg(kSecondId)));

        DatabaseManager &manager = DatabaseManager::instance();
        if (callerTransaction)
            QVERIFY(manager.transaction());
        QVERIFY(!Journal::MigrateToDatabase(profile()));
        if (callerTransaction) {
            QVERIFY2(manager.isInTransaction(), "the caller's transaction is the caller's to end");
            QVERIFY(manager.rollback());
        }
        QVERIFY(!manager.isInTransaction());
        QCOMPARE(sessionRows(), 0);
        QVERIFY(Journal::NeedsMigration(profile()));

        if (fault == QLatin1String("name"))
            QVERIFY(QFile::remove(badName));
        else if (fault == QLatin1String("truncated"))
            QVERIFY(writeJournalFile(toHex8(kThirdId) + QStringLiteral(".000"), journalFile(kThirdId, QStringLiteral("3"))));
        else
            QVERIFY(m_db->exec(QStringLiteral("DROP TRIGGER refuse")));
        QVERIFY(Journal::MigrateToDatabase(profile()));
        QCOMPARE(sessionRows(), 3);
    }
};

QUILM_TEST_MAIN(TestJournalMigration)
#include "tst_journalMigration.moc"
