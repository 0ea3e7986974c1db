#include "app/startup/recentDatabases.h"

#include "support/isolatedSettings.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestRecentDatabases : public QObject
{
    Q_OBJECT

private:
    IsolatedSettings m_isolatedSettings;
    QTemporaryDir m_root;

    // A data folder holding a database file (or not).
    QString folder(const QString &name, bool withDatabase = true) const
    {
        const QString path = m_root.path() + QLatin1Char('/') + name;
        QDir().mkpath(path);
        if (withDatabase)
            testfiles::writeFile(path + QStringLiteral("/quilm.db"), "x");
        return QFileInfo(path).canonicalFilePath();
    }
    static QStringList stored() { return QSettings().value(QStringLiteral("RecentDatabases")).toStringList(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_isolatedSettings.install(QStringLiteral("tst_recentDatabases")));
        QVERIFY(m_root.isValid());
    }
    void init() { QSettings().clear(); }

    void normalizedForms_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("expected");
        QTest::newRow("dots and double slashes") << "a//b/./c/../d" << "a/b/d";
        QTest::newRow("missing folder stays cleaned") << "/no/such/./folder/" << "/no/such/folder";
    }
    void normalizedForms()
    {
        QFETCH(QString, given);
        QFETCH(QString, expected);
        QCOMPARE(normalizeDatabasePath(given), expected);
    }

    // The newest comes first, the same folder written another way is not listed twice, ten at most.
    void addKeepsOrderAndLimit()
    {
        const QString one = folder(QStringLiteral("one"));
        addRecentDatabase(one);
        for (int i = 0; i < 10; ++i)
            addRecentDatabase(folder(QStringLiteral("f%1").arg(i)));
        addRecentDatabase(one + QStringLiteral("/../one/"));
        const QStringList list = recentDatabases();
        QCOMPARE(list.size(), 10);
        QCOMPARE(list.first(), one);
        QCOMPARE(list.count(one), 1);
        QVERIFY(!list.contains(folder(QStringLiteral("f0"))));
        QCOMPARE(list.at(1), folder(QStringLiteral("f9")));
    }

    // A folder that lost its database drops out of the stored list for good.
    void foldersWithoutDatabaseDropOut()
    {
        const QString kept = folder(QStringLiteral("kept"));
        const QString lost = folder(QStringLiteral("lost"));
        addRecentDatabase(kept);
        addRecentDatabase(lost);
        QVERIFY(QFile::remove(lost + QStringLiteral("/quilm.db")));
        QCOMPARE(recentDatabases(), QStringList{kept});
        QCOMPARE(stored(), QStringList{kept});
        testfiles::writeFile(lost + QStringLiteral("/quilm.db"), "x");
        QCOMPARE(recentDatabases(), QStringList{kept});
    }

    void removeTakesEveryForm()
    {
        const QString a = folder(QStringLiteral("a"));
        const QString b = folder(QStringLiteral("b"));
        addRecentDatabase(a);
        addRecentDatabase(b);
        removeRecentDatabase(a + QStringLiteral("/."));
        QCOMPARE(recentDatabases(), QStringList{b});
    }
};

QUILM_TEST_GUILESS_MAIN(TestRecentDatabases)
#include "tst_recentDatabases.moc"
