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
        QTest::newRow("milliseconds") << 20 << 60 << R"(^SpeedCheck: "step" - Elapsed: \d+ ms \(over: 20 ms\)$)";
        QTest::newRow("no budget") << 0 << 5 << R"(^SpeedCheck: "step" - Elapsed: \d+ ms$)";
        QTest::newRow("one second") << 1000 << 1100 << R"(^SpeedCheck: "step" - Elapsed: 1\.\d+ sec$)";
        QTest::newRow("whole seconds") << 2000 << 2100
                                       << R"(^SpeedCheck: "step" - Elapsed: 2\.\d+ sec \(over: 2 sec\)$)";
        QTest::newRow("not whole seconds") << 1500 << 1600
                                           << R"(^SpeedCheck: "step" - Elapsed: 1\d\d\d ms \(over: 1500 ms\)$)";
    }

    void reportForm()
    {
        QFETCH(int, threshold);
        QFETCH(int, stepMs);
        QFETCH(QString, pattern);

        MessageLog log;
        SpeedCheck check(threshold, "step");
        QThread::msleep(stepMs);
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
    }

    void reportsAreCapped()
    {
        MessageLog log;
        SpeedCheck check(0, "slow");
        for (int i = 0; i < 12; ++i) {
            QThread::msleep(2);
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
        SpeedCheck check(0, "first");
        QThread::msleep(3);
        check.checkAs("second");
        check.next(10000, "third");
        check.check();
        QCOMPARE(log.messages(QtDebugMsg).size(), 1);
        QVERIFY(log.messages(QtDebugMsg).first().startsWith("SpeedCheck: \"second\" - Elapsed:"));
    }
};

QUILM_TEST_GUILESS_MAIN(TestSpeedCheck)
#include "tst_speedCheck.moc"
