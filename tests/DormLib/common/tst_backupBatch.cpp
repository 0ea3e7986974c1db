#include <QtTest>

#include "DormLib/common/backupBatch.h"
#include "DormLib/common/gzip.h"
#include "support/logCapture.h"
#include "support/testFiles.h"
#include "support/testMain.h"

using testfiles::readFile;
using testfiles::writeFile;

namespace {

// The names in folder, hidden ones (the staged copies) included.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Names starting with the temporary prefix.
QStringList temporaries(const QString &folder)
{
    return entries(folder).filter(
        QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(BackupBatch::temporaryPrefix())));
}

} // namespace

class TestBackupBatch : public QObject
{
    Q_OBJECT

private slots:
    // A staged copy changes nothing visible under the target's name until commit; then the
    // target holds the source's data in the form asked for and the files it replaces are gone.
    void stageThenCommit_data()
    {
        QTest::addColumn<bool>("sourceGz");
        QTest::addColumn<bool>("targetGz");
        QTest::addColumn<bool>("oldTarget");
        QTest::newRow("first copy") << false << false << false;
        QTest::newRow("replaces an older copy") << false << false << true;
        QTest::newRow("packed") << false << true << true;
        QTest::newRow("unpacked") << true << false << false;
        QTest::newRow("gzip kept gzip") << true << true << true;
    }

    void stageThenCommit()
    {
        QFETCH(bool, sourceGz);
        QFETCH(bool, targetGz);
        QFETCH(bool, oldTarget);
        QTemporaryDir dir;
        const QByteArray data(3 * 1024 * 1024 + 17, 'n');
        const QString from = dir.path() + "/card/STR.edf" + (sourceGz ? ".gz" : "");
        const QString backup = dir.path() + "/backup";
        const QString to = backup + "/STR.edf" + (targetGz ? ".gz" : "");
        const QString otherForm = backup + "/STR.edf" + (targetGz ? "" : ".gz");
        QVERIFY(writeFile(from, sourceGz ? gCompress(data) : data));
        QVERIFY(writeFile(otherForm, "other form"));
        if (oldTarget)
            QVERIFY(writeFile(to, "old backup"));

        BackupBatch batch;
        QVERIFY(batch.stage(from, to, targetGz, sourceGz, {otherForm}));
        QVERIFY(batch.isStaged(to));
        QCOMPARE(batch.size(), 1);
        QCOMPARE(temporaries(backup).size(), 1);
        if (oldTarget)
            QCOMPARE(readFile(to), QByteArray("old backup"));
        else
            QVERIFY(!QFileInfo::exists(to));
        QCOMPARE(readFile(otherForm), QByteArray("other form"));

        QVERIFY(batch.commit());
        QCOMPARE(batch.size(), 0);
        QVERIFY(batch.failedTargets().isEmpty());
        const QByteArray now = readFile(to);
        QCOMPARE(targetGz ? gUncompress(now) : now, data);
        QCOMPARE(entries(backup), QStringList{QFileInfo(to).fileName()});
    }

    // Discarding, by call or with the batch, leaves the folder as it was.
    void discardLeavesFolderAsItWas_data()
    {
        QTest::addColumn<bool>("byDestructor");
        QTest::newRow("discard()") << false;
        QTest::newRow("destructor") << true;
    }

    void discardLeavesFolderAsItWas()
    {
        QFETCH(bool, byDestructor);
        QTemporaryDir dir;
        const QString backup = dir.path() + "/backup";
        QVERIFY(writeFile(dir.path() + "/a.edf", "new a"));
        QVERIFY(writeFile(dir.path() + "/b.edf", "new b"));
        QVERIFY(writeFile(backup + "/a.edf", "old a"));
        QVERIFY(writeFile(backup + "/a.edf.gz", "old packed a"));
        {
            BackupBatch batch;
            QVERIFY(batch.stage(dir.path() + "/a.edf", backup + "/a.edf", false, false, {backup + "/a.edf.gz"}));
            QVERIFY(batch.stage(dir.path() + "/b.edf", backup + "/b.edf"));
            QCOMPARE(temporaries(backup).size(), 2);
            if (!byDestructor) {
                batch.discard();
                QCOMPARE(batch.size(), 0);
                QVERIFY(batch.commit());
            }
        }
        QCOMPARE(entries(backup), (QStringList{"a.edf", "a.edf.gz"}));
        QCOMPARE(readFile(backup + "/a.edf"), QByteArray("old a"));
        QCOMPARE(readFile(backup + "/a.edf.gz"), QByteArray("old packed a"));
    }

    // A copy that cannot be made stages nothing and leaves no file behind.
    void stageFailure_data()
    {
        QTest::addColumn<QString>("source"); // relative to the test folder
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("gzip");
        QTest::addColumn<bool>("fromGzip");
        QTest::newRow("missing source") << "none.edf"
                                        << "backup/a.edf" << false << false;
        QTest::newRow("missing source, packed") << "none.edf"
                                                << "backup/a.edf.gz" << true << false;
        QTest::newRow("damaged gzip") << "bad.edf.gz"
                                      << "backup/a.edf" << false << true;
        QTest::newRow("missing folder") << "a.edf"
                                        << "none/a.edf" << false << false;
        QTest::newRow("a folder in the target's place") << "a.edf"
                                                        << "backup/folder" << false << false;
    }

    void stageFailure()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(bool, gzip);
        QFETCH(bool, fromGzip);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.path() + "/a.edf", "new a"));
        QVERIFY(writeFile(dir.path() + "/bad.edf.gz", QByteArray("\x1f\x8b\x08\x00garbage", 12)));
        QVERIFY(writeFile(dir.path() + "/backup/folder/inside", "kept"));
        QVERIFY(writeFile(dir.path() + "/backup/a.edf", "old a"));
        const QStringList before = entries(dir.path() + "/backup");

        BackupBatch batch;
        QVERIFY(!batch.stage(dir.path() + '/' + source, dir.path() + '/' + target, gzip, fromGzip));
        QCOMPARE(batch.size(), 0);
        QCOMPARE(entries(dir.path() + "/backup"), before);
        QVERIFY(!QFileInfo::exists(dir.path() + "/none"));
        QCOMPARE(readFile(dir.path() + "/backup/a.edf"), QByteArray("old a"));
    }

    // Staging a target again keeps only the newer copy; a failed second try keeps the first.
    void stageAgain()
    {
        QTemporaryDir dir;
        const QString backup = dir.path() + "/backup";
        QVERIFY(writeFile(dir.path() + "/first.edf", "first"));
        QVERIFY(writeFile(dir.path() + "/second.edf", "second"));
        QVERIFY(QDir().mkpath(backup));
        BackupBatch batch;
        QVERIFY(batch.stage(dir.path() + "/first.edf", backup + "/STR.edf"));
        QVERIFY(batch.stage(dir.path() + "/second.edf", backup + "/STR.edf"));
        QVERIFY(!batch.stage(dir.path() + "/none.edf", backup + "/STR.edf"));
        QCOMPARE(batch.size(), 1);
        QCOMPARE(temporaries(backup).size(), 1);
        QVERIFY(batch.commit());
        QCOMPARE(readFile(backup + "/STR.edf"), QByteArray("second"));
        QCOMPARE(entries(backup), QStringList{"STR.edf"});
    }

    // A copy that cannot be put in place (here a folder took the target's name after staging)
    // is dropped with a warning naming it; its target and what it would replace stay, the
    // other copies go in, and no temporary file is left.
    void commitFailureKeepsOlderCopy()
    {
        QTemporaryDir dir;
        const QString backup = dir.path() + "/backup";
        QVERIFY(writeFile(dir.path() + "/a.edf", "new a"));
        QVERIFY(writeFile(dir.path() + "/b.edf", "new b"));
        QVERIFY(writeFile(backup + "/b.edf.gz", "old packed b"));
        QVERIFY(writeFile(backup + "/c.edf", "old c"));
        BackupBatch batch;
        QVERIFY(batch.stage(dir.path() + "/a.edf", backup + "/a.edf"));
        QVERIFY(batch.stage(dir.path() + "/b.edf", backup + "/b.edf", false, false, {backup + "/b.edf.gz"}));
        QVERIFY(writeFile(backup + "/b.edf/inside", "in the way"));

        LogCapture log;
        QVERIFY(!batch.commit());
        const QString b = QFileInfo(backup + "/b.edf").absoluteFilePath();
        QCOMPARE(batch.failedTargets(), QStringList{b});
        QCOMPARE(log.count(QtWarningMsg,
                           QStringLiteral("BackupBatch::commit: The backup copy %1 could not be renamed "
                                          "into place - the older copy is kept")
                               .arg(b)),
                 1);
        QCOMPARE(readFile(backup + "/a.edf"), QByteArray("new a"));
        QCOMPARE(readFile(backup + "/b.edf/inside"), QByteArray("in the way"));
        QCOMPARE(readFile(backup + "/b.edf.gz"), QByteArray("old packed b"));
        QCOMPARE(entries(backup), (QStringList{"a.edf", "b.edf", "b.edf.gz", "c.edf"}));
        QCOMPARE(batch.size(), 0);
    }

    // A replaced file keeps its permissions, as an overwritten one would.
    void replacementKeepsPermissions()
    {
        QTemporaryDir dir;
        const QString to = dir.path() + "/backup/a.edf";
        QVERIFY(writeFile(dir.path() + "/a.edf", "new a"));
        QVERIFY(writeFile(to, "old a"));
        const QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser
            | QFile::WriteUser;
        QVERIFY(QFile::setPermissions(to, permissions));
        BackupBatch batch;
        QVERIFY(batch.stage(dir.path() + "/a.edf", to));
        QVERIFY(batch.commit());
        QCOMPARE(readFile(to), QByteArray("new a"));
        QCOMPARE(QFile::permissions(to), permissions);
    }

    // Copies an earlier process left unfinished (it crashed before commit or discard) go when the
    // next batch stages into their folder; a copy made since this process began staging stays.
    void unfinishedCopiesOfEarlierProcessesRemoved()
    {
        QTemporaryDir dir;
        const QString backup = dir.path() + "/backup";
        const QString other = dir.path() + "/other";
        QVERIFY(writeFile(dir.path() + "/a.edf", "new a"));
        QVERIFY(writeFile(other + "/x.edf", "x"));
        {
            // Staging began before the leftovers below were made.
            BackupBatch first;
            QVERIFY(first.stage(dir.path() + "/a.edf", other + "/a.edf"));
        }
        const QString stale = backup + "/" + BackupBatch::temporaryPrefix() + "a.edf.k3j2";
        const QString current = backup + "/" + BackupBatch::temporaryPrefix() + "b.edf.z9";
        QVERIFY(writeFile(stale, "half a copy"));
        QVERIFY(writeFile(current, "a copy in the making"));
        QVERIFY(writeFile(backup + "/c.edf", "old c"));
        QFile staleFile(stale);
        QVERIFY(staleFile.open(QIODevice::ReadWrite));
        QVERIFY(staleFile.setFileTime(QDateTime::currentDateTimeUtc().addDays(-3), QFileDevice::FileModificationTime));
        staleFile.close();

        BackupBatch batch;
        QVERIFY(batch.stage(dir.path() + "/a.edf", backup + "/a.edf"));
        QVERIFY(!QFile::exists(stale));
        QVERIFY(QFile::exists(current));
        QVERIFY(batch.commit());
        QCOMPARE(entries(backup), (QStringList{BackupBatch::temporaryPrefix() + "b.edf.z9", "a.edf", "c.edf"}));
        QCOMPARE(entries(other), (QStringList{"x.edf"}));
    }
};

QUILM_TEST_GUILESS_MAIN(TestBackupBatch)
#include "tst_backupBatch.moc"
