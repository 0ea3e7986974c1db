#include "DormLib/common/speedCheck.h"

#include "support/messageLog.h"
#include "support/testMain.h"

#include <QRegularExpression>
#include <QThread>
#include <QtTest>

class TestSpeedCheck : public QObject
{
    Q_OBJECT

private slots:
    void reportForm_data()
    {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("stepMs");
        QTest::addColumn<QString>("pattern"); // empty: nothing logged

        QTest::newRow("within budget") << 5000 << 0 << QString();
        QTest::newRow("exactly the budget") << 500 << 500 << QString();
        QTest::newRow("milliseconds") << 20 << 60 << R"(^SpeedCheck: "step" - Elapsed: 60 ms \(over: 20 ms\)$)";
        QTest::newRow("no budget") << 0 << 5 << R"(^SpeedCheck: "step" - Elapsed: 5 ms$)";
        QTest::newRow("one second") << 1000 << 1100 << R"(^SpeedCheck: "step" - Elapsed: 1\.1 sec$)";
        QTest::newRow("whole seconds") << 2000 << 2100 << R"(^SpeedCheck: "step" - Elapsed: 2\.1 sec \(over: 2 sec\)$)";
        QTest::newRow("not whole seconds")
            << 1500 << 1600 << R"(^SpeedCheck: "step" - Elapsed: 1600 ms \(over: 1500 ms\)$)";
    }

    void reportForm()
    {
        QFETCH(int, threshold);
        QFETCH(int, stepMs);
        QFETCH(QString, pattern);

        MessageLog log;
        qint64 now = 1000; // moved by hand, so a slow step takes no real time
        SpeedCheck check(threshold, "step", [&now] { return now; });
        now += stepMs;
        const qint64 left = check.check();
        const QStringList lines = log.messages(QtDebugMsg);
        if (pattern.isEmpty()) {
            QVERIFY(lines.isEmpty());
            QVERIFY(left >= 0);
        } else {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(QRegularExpression(pattern).match(lines.first()).hasMatch(), qPrintable(lines.first()));
            QVERIFY(left < 0);
        }
        QCOMPARE(left, qint64(threshold - stepMs));
    }

    void reportsAreCapped()
    {
        MessageLog log;
        qint64 now = 1000;
        SpeedCheck check(0, "slow", [&now] { return now; });
        for (int i = 0; i < 12; ++i) {
            now += 2;
            check.check();
        }
        const QStringList lines = log.messages(QtDebugMsg);
        QCOMPARE(lines.size(), 11);
        QCOMPARE(lines.last(), QStringLiteral("SpeedCheck: No more exceptions will be reported for: \"slow\""));
        QVERIFY(lines.at(9).startsWith("SpeedCheck: \"slow\" - Elapsed:"));
    }

    void checkAsNamesTheStepJudged()
    {
        MessageLog log;
        qint64 now = 1000;
        SpeedCheck check(0, "first", [&now] { return now; });
        now += 3;
        check.checkAs("second");
        check.next(10000, "third");
        now += 9999;
        check.check();
        QCOMPARE(log.messages(QtDebugMsg).size(), 1);
        QVERIFY(log.messages(QtDebugMsg).first().startsWith("SpeedCheck: \"second\" - Elapsed:"));
    }

    // Without a clock of its own the stopwatch times real steps.
    void realTimerByDefault()
    {
        MessageLog log;
        SpeedCheck check(0, "real");
        QThread::msleep(2);
        QVERIFY(check.check() <= -2);
        QCOMPARE(log.messages(QtDebugMsg).size(), 1);
    }
};

QUILM_TEST_GUILESS_MAIN(TestSpeedCheck)
#include "tst_speedCheck.moc"
