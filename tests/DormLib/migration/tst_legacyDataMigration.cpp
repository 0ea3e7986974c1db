#include "DormLib/common/displayStrings.h"
#include "DormLib/migration/legacyDataMigration.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/schema/schema.h"

#include "support/importTarget.h"
#include "support/legacyProfileFolder.h"
#include "support/legacySessionFiles.h"
#include "support/logCapture.h"
#include "support/recordedRows.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

constexpr MachineID kCpapId = 0x00C0FFEE;
constexpr SessionID kSession = 1700000000;

QByteArray summary()
{
    legacyfiles::Summary s;
    s.machineId = kCpapId;
    s.sessionId = kSession;
    s.first = qint64(kSession) * 1000;
    s.last = s.first + 3600 * 1000;
    s.settings = {{0x1200, 1}};
    return legacyfiles::summaryFile(s);
}

} // namespace

class TestLegacyDataMigration : public QObject
{
    Q_OBJECT

private:
    ImportTarget m_target;
    TestDatabase *m_db = nullptr;
    std::unique_ptr<QTemporaryDir> m_old;

    QString old() const { return m_old->path(); }

    // A 1.x profile with one CPAP machine and one session; a broken one has no usable machine list.
    bool addProfile(const QString &name, bool broken = false) const
    {
        const QString folder = old() + QStringLiteral("/Profiles/") + name;
        const QByteArray machines = broken ? QByteArray("<machines>")
                                           : legacyprofile::machinesXml({legacyprofile::MachineEntry{
                                                 kCpapId, 1, QStringLiteral("L"), QStringLiteral("B"),
                                                 QStringLiteral("M"), QStringLiteral("S1")}});
        return testfiles::writeFile(folder + QStringLiteral("/machines.xml"), machines)
            && testfiles::writeFile(folder + QStringLiteral("/B_S1/Summaries/") + toHex8(kSession)
                                        + QStringLiteral(".000"),
                                    summary());
    }

    QStringList storedProfiles() const
    {
        return m_db->scalar(QStringLiteral("SELECT group_concat(username, ',') FROM (SELECT username FROM profiles "
                                           "ORDER BY id)"))
            .toString()
            .split(QLatin1Char(','), Qt::SkipEmptyParts);
    }

    // Answers the chooser with the folders in turn, then cancels; records where it opened.
    LegacyFolderChooser chooser(QStringList answers, QStringList *starts) const
    {
        return [answers, starts](const QString &, const QString &start) mutable {
            starts->append(start);
            return answers.isEmpty() ? QString() : answers.takeFirst();
        };
    }

    // Whether the text was logged; the seconds a run took may differ on a slow machine.
    static bool logged(const LogCapture &log, const QString &text)
    {
        const QRegularExpression seconds(QStringLiteral("in \\d+ seconds"));
        const QString expected = QString(text).replace(seconds, QStringLiteral("in N seconds"));
        for (const LogCapture::Line &line : log.lines()) {
            if (QString(line.text).replace(seconds, QStringLiteral("in N seconds")) == expected)
                return true;
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_target.install(QStringLiteral("tst_legacyDataMigration")));
    }

    void init()
    {
        QVERIFY(m_target.open());
        m_db = &m_target.db();
        m_old = std::make_unique<QTemporaryDir>();
        QVERIFY(testfiles::writeFile(old() + QStringLiteral("/Preferences.xml"),
                                     legacyprofile::settingsXml(QStringLiteral("Preferences"), {})));
    }

    void cleanup()
    {
        m_target.close();
        m_old.reset();
    }

    void emptyDataFolderShowsNothing()
    {
        QStringList starts;
        QVERIFY(!migrateLegacyData(QString(), chooser({old()}, &starts)));
        QVERIFY(starts.isEmpty());
    }

    // Folders that are no 1.x data folder, or hold no profile, are refused and the chooser opens
    // again at the same start folder until the user cancels.
    void refusedFoldersAskAgain()
    {
        QTemporaryDir current;
        QVERIFY(testfiles::writeFile(current.path() + QStringLiteral("/Preferences.xml"), "x"));
        QVERIFY(QDir().mkpath(current.path() + QStringLiteral("/Profiles/alice")));
        QVERIFY(testfiles::writeFile(current.path() + QStringLiteral("/Profiles/alice/machines.xml"), "x"));
        QVERIFY(testfiles::writeFile(current.path() + QStringLiteral("/quilm.db"), "x"));
        QVERIFY(QDir().mkpath(old() + QStringLiteral("/Profiles/empty")));
        QCOMPARE(findLegacyProfiles(current.path()), QStringList());

        LogCapture log;
        QStringList starts;
        QVERIFY(!migrateLegacyData(m_db->dir(), chooser({current.path(), old()}, &starts)));
        QCOMPARE(starts.size(), 3);
        QCOMPARE(starts.at(1), starts.at(0));
        QCOMPARE(starts.at(2), starts.at(0));
        const QStringList warnings = log.texts(QtWarningMsg).filter(QStringLiteral("You cannot migrate"));
        QCOMPARE(warnings.size(), 2);
        QVERIFY(warnings.at(0).contains(QStringLiteral("does not contain valid Quilm 1.x data.")));
        QVERIFY(warnings.at(1).contains(QStringLiteral("does not contain any Quilm profiles.")));
        QVERIFY(storedProfiles().isEmpty());
    }

    // Every profile in name order ignoring case; failures do not stop the others.
    void migratesProfiles_data()
    {
        QTest::addColumn<QString>("broken");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("summary");
        QTest::newRow("all") << QString() << true
                             << QStringList{QStringLiteral("alice"), QStringLiteral("Bob"), QStringLiteral("carol")}
                             << QStringLiteral("Successfully migrated 3 profile(s) in 0 seconds.\n\nImported "
                                               "profiles:\nalice\nBob\ncarol");
        QTest::newRow("one fails") << QStringLiteral("Bob") << true
                                   << QStringList{QStringLiteral("alice"), QStringLiteral("carol")}
                                   << QStringLiteral("Migrated 2 profile(s) successfully, but 1 profile(s) failed in 0 "
                                                     "seconds.\n\nImported profiles:\nalice\ncarol\n\nFailed "
                                                     "profiles:\nBob");
        QTest::newRow("all fail") << QStringLiteral("alice,Bob,carol") << false << QStringList()
                                  << QStringLiteral("Failed to migrate any profiles. All 3 profile(s) failed.");
    }

    void migratesProfiles()
    {
        QFETCH(QString, broken);
        QFETCH(bool, result);
        QFETCH(QStringList, stored);
        QFETCH(QString, summary);
        for (const QString &name : {QStringLiteral("carol"), QStringLiteral("alice"), QStringLiteral("Bob")})
            QVERIFY(addProfile(name, broken.split(QLatin1Char(',')).contains(name)));
        QVERIFY(QDir().mkpath(old() + QStringLiteral("/Profiles/notes")));
        LogCapture log;
        QStringList starts;
        QCOMPARE(migrateLegacyData(m_db->dir(), chooser({old()}, &starts)), result);
        QCOMPARE(storedProfiles(), stored);
        QVERIFY2(logged(log, summary), qPrintable(log.texts(QtDebugMsg).join(QLatin1Char('\n')).right(600)));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM sessions")).toInt(), stored.size());
    }

    // Cancel stops the running import, which undoes itself, and starts no further profile.
    void cancelStopsTheRun_data()
    {
        QTest::addColumn<int>("during");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("summary");
        QTest::newRow("second") << 2 << true << QStringList{QStringLiteral("alice")}
                                << QStringLiteral("Migration cancelled.\n\nThe following profile(s) were fully "
                                                  "imported before cancellation:\nalice");
        QTest::newRow("first") << 1 << false << QStringList()
                               << QStringLiteral("Migration cancelled.\n\nNo profiles were imported.");
    }

    void cancelStopsTheRun()
    {
        QFETCH(int, during);
        QFETCH(bool, result);
        QFETCH(QStringList, stored);
        QFETCH(QString, summary);
        for (const QString &name : {QStringLiteral("alice"), QStringLiteral("Bob"), QStringLiteral("carol")})
            QVERIFY(addProfile(name));
        // Presses the window's Cancel button once the importer of the chosen profile reports.
        const QString marker = QStringLiteral("(%1 of 3)\n\nValidating").arg(during);
        QTimer presser;
        presser.setInterval(0);
        connect(&presser, &QTimer::timeout, this, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *window = qobject_cast<QProgressDialog *>(w);
                if (window && window->labelText().contains(marker)) {
                    presser.stop();
                    window->findChild<QPushButton *>()->click();
                }
            }
        });
        presser.start();
        LogCapture log;
        QStringList starts;
        QCOMPARE(migrateLegacyData(m_db->dir(), chooser({old()}, &starts)), result);
        QCOMPARE(storedProfiles(), stored);
        QVERIFY(logged(log, summary));
        QVERIFY(!QFileInfo::exists(m_db->dir() + QStringLiteral("/Profiles/Bob")));
        QVERIFY(!QFileInfo::exists(m_db->dir() + QStringLiteral("/Profiles/carol")));
    }
};

QUILM_TEST_MAIN(TestLegacyDataMigration)
#include "tst_legacyDataMigration.moc"
