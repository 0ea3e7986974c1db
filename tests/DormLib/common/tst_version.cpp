#include <QtTest>

#include "DormLib/common/version.h"
#include "support/testMain.h"

class TestVersion : public QObject
{
    Q_OBJECT

private slots:
    void validity_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("display");

        QTest::newRow("release") << "2.1.1" << true << "2.1.1";
        QTest::newRow("build metadata hidden") << "2.1.1+build.5" << true << "2.1.1";
        QTest::newRow("pre-release shown whole") << "2.1.1-rc.1+build.5" << true << "2.1.1-rc.1+build.5";
        QTest::newRow("testing kept in text") << "2.0.0-testing.3" << true << "2.0.0-testing.3";
        QTest::newRow("two numbers") << "2.1" << false << "2.1";
        QTest::newRow("four numbers") << "2.1.1.1" << false << "2.1.1.1";
        QTest::newRow("leading zero") << "02.1.1" << false << "02.1.1";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("too large for int") << "99999999999.0.0" << false << "99999999999.0.0";
    }
    void validity()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, display);
        const Version v(text);
        QCOMPARE(v.IsValid(), valid);
        QCOMPARE(v.toString(), text);
        QCOMPARE(v.displayString(), display);
        if (!valid) {
            QVERIFY(v.mPrerelease.isEmpty());
            QVERIFY(v.mBuild.isEmpty());
        }
    }

    void ordering()
    {
        const QStringList ascending = {
            "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
            "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.1.0", "2.0.0",
        };
        for (int i = 0; i < ascending.size(); ++i) {
            for (int j = 0; j < ascending.size(); ++j) {
                const int c = Version(ascending[i]).compare(Version(ascending[j]));
                const int expected = i < j ? -1 : (i > j ? 1 : 0);
                QVERIFY2((c > 0) - (c < 0) == expected,
                         qPrintable(ascending[i] + " vs " + ascending[j]));
            }
        }
    }

    void equalPrecedence_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("testing orders as alpha") << "2.0.0-testing.3" << "2.0.0-alpha.3" << 0;
        QTest::newRow("build metadata ignored") << "2.1.1+x" << "2.1.1" << 0;
        QTest::newRow("more pieces is newer") << "1.0.0-rc.1" << "1.0.0-rc.1.0" << -1;
    }
    void equalPrecedence()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        const int c = Version(a).compare(Version(b));
        QCOMPARE((c > 0) - (c < 0), sign);
    }

    void programVersion()
    {
        QVERIFY(getVersion().IsValid());
        QCOMPARE(getVersion().toString(), QStringLiteral("2.1.1"));
        QVERIFY(!getBuildDateTime().isEmpty());
    }
};

QUILM_TEST_GUILESS_MAIN(TestVersion)
#include "tst_version.moc"
