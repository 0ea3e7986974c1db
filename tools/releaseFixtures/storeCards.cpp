// Stores the release cards with the build of the commit this file is compiled in, as a user of
// that release stored them: each card imported into a fresh data folder with card backups on, one
// session marked disabled where the card has sessions to mark, the database closed, and the data
// folder (quilm.db beside Profiles/) copied out. The ResMed and Viatom profiles are also backed up with their card
// data by that build's own backup.
//
// make.sh copies this file into a worktree of the commit as
// tests/DormLib/loaders/tst_releaseStoreCards.cpp (its own executable, built against that commit's
// test harness) and runs it in Europe/Berlin with RELEASE_CARDS naming the cards and RELEASE_OUT
// the folder to fill.

#include "DormLib/backup/profileBackup.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/loaders/viatom/viatomLoader.h"
#include "DormLib/loaders/yuwell/yuwellLoader.h"
#include "DormLib/loaders/zeo/zeoLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profile.h"

#include "support/filingProfile.h"
#include "support/loaderImportFixture.h"
#include "support/storedProfile.h"
#include "support/testDatabase.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QString cards()
{
    return qEnvironmentVariable("RELEASE_CARDS");
}

QString out()
{
    return qEnvironmentVariable("RELEASE_OUT");
}

std::unique_ptr<MachineLoader> loaderOf(const QString &card)
{
    if (card.startsWith(QLatin1String("resmed")))
        return std::make_unique<ResmedLoader>();
    if (card.startsWith(QLatin1String("yuwell-")))
        return std::make_unique<YuwellLoader>();
    if (card == QLatin1String("viatom"))
        return std::make_unique<ViatomLoader>();
    return std::make_unique<ZEOLoader>();
}

// The session the user marks disabled, by its start on the device's clock (a winter night, where
// every build of the zone puts it at the same time): the second of a night with the mask taken off.
QString disabledStart(const QString &card)
{
    if (card.endsWith(QLatin1String("-spring")))
        return QString();
    if (card == QLatin1String("resmed"))
        return QStringLiteral("20250110_231500");
    if (card.startsWith(QLatin1String("yuwell-")))
        return QStringLiteral("20250115_031000");
    return QString();
}

bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(path, target))
            return false;
    }
    return true;
}

} // namespace

class ReleaseStoreCards : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!cards().isEmpty() && !out().isEmpty(), "RELEASE_CARDS and RELEASE_OUT name no folders");
        QCOMPARE(QTimeZone::systemTimeZone().id(), QByteArray("Europe/Berlin"));
        StoredProfile::prepareProcess();
    }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }

    void store_data()
    {
        QTest::addColumn<QString>("card");
        for (const QString &card : QDir(cards()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            QTest::newRow(qPrintable(card)) << card;
    }
    void store()
    {
        QFETCH(QString, card);
        const QString source = cards() + QLatin1Char('/') + card;
        const QString target = out() + QLatin1Char('/') + card;
        QVERIFY(QDir(target).removeRecursively());

        LoaderImportFixture import;
        QVERIFY(import.open(loaderOf(card)));
        registerLoader(loaderOf(card).release());
        import.profile()->session->setBackupCardData(true);
        import.profile()->session->setCompressBackupData(false);
        // A loader of files is given the export's files, as the window's file import gives them.
        QStringList files;
        QDirIterator found(source, {QStringLiteral("*.csv"), QStringLiteral("O2Ring_*")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (found.hasNext())
            files << QDir(source).relativeFilePath(found.next());
        files.sort();
        int stored = 0;
        if (files.isEmpty()) {
            stored = import.import(source);
        } else {
            QStringList paths;
            for (const QString &name : files)
                paths << source + QLatin1Char('/') + name;
            stored = import.importFiles(paths);
        }
        QVERIFY2(stored > 0, qPrintable(QStringLiteral("stored %1").arg(stored)));
        QVERIFY(import.reopen());

        // As the Daily page toggles a session: its flag set and written to its row.
        const QString start = disabledStart(card);
        if (!start.isEmpty()) {
            Session *marked = nullptr;
            QStringList starts;
            for (Machine *m : import.profile()->GetMachines()) {
                for (Session *s : m->sessionList()) {
                    const QString local =
                        QDateTime::fromMSecsSinceEpoch(s->realFirst()).toString(QStringLiteral("yyyyMMdd_HHmmss"));
                    starts << local;
                    if (local == start)
                        marked = s;
                }
            }
            QVERIFY2(marked, qPrintable(start + QStringLiteral(" is none of ") + starts.join(QLatin1Char(' '))));
            marked->setEnabled(false);
            QCOMPARE(import.scalar(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE enabled = 0")), 1);
        }

        if (card == QLatin1String("resmed") || card == QLatin1String("viatom")) {
            // The backup finds the profile's folder through the data folder's preferences.
            Preferences preferences(QStringLiteral("Preferences"), QString());
            p_pref = &preferences;
            QTemporaryDir packageDir;
            ProfileBackup backup(import.profile()->databaseId());
            backup.setOutputPath(packageDir.path());
            backup.setOutputFileName(card + QStringLiteral("-package.quilm"));
            backup.setPackageType(QStringLiteral("backup"));
            backup.setIncludeSdData(true);
            const bool made = backup.createBackup();
            p_pref = nullptr;
            QVERIFY2(made, qPrintable(backup.lastError()));
            const QString package = out() + QLatin1Char('/') + card + QStringLiteral("-package.quilm");
            QFile::remove(package);
            QVERIFY(QFile::copy(backup.backupFilePath(), package));
        }

        // Closed as the program closes it (pending writes checkpointed into the file), then the
        // data folder copied as it lies.
        import.db().close();
        QVERIFY(QDir().mkpath(target));
        QVERIFY(QFile::copy(import.db().path(), target + QStringLiteral("/quilm.db")));
        QVERIFY(copyTree(import.filing().home(), target));
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ReleaseStoreCards store;
    return QTest::qExec(&store, argc, argv);
}

#include "tst_releaseStoreCards.moc"
