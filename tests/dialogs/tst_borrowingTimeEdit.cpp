#include "dialogs/borrowingTimeEdit.h"
#include "support/testMain.h"

#include <QSignalSpy>
#include <QtTest>

class TestBorrowingTimeEdit : public QObject
{
    Q_OBJECT

private slots:
    void steps_data()
    {
        QTest::addColumn<bool>("negative");
        QTest::addColumn<QTime>("shown");
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QTime>("expected");
        QTest::addColumn<int>("overshoot"); // -1: no step past zero

        QTest::newRow("down to zero") << false << QTime(0, 0, 1) << 2 << -1 << QTime(0, 0) << -1;
        QTest::newRow("past zero by one") << false << QTime(0, 0, 0) << 2 << -1 << QTime(0, 0) << 1;
        QTest::newRow("ten down from five") << false << QTime(0, 0, 5) << 2 << -10 << QTime(0, 0) << 5;
        QTest::newRow("negative down grows") << true << QTime(0, 0, 5) << 2 << -1 << QTime(0, 0, 6) << -1;
        QTest::newRow("negative up shrinks") << true << QTime(0, 0, 5) << 2 << 1 << QTime(0, 0, 4) << -1;
        QTest::newRow("negative hour up borrows") << true << QTime(0, 30) << 0 << 1 << QTime(0, 0) << 1800;
        QTest::newRow("minutes") << false << QTime(1, 59, 30) << 1 << 1 << QTime(2, 0, 30) << -1;
        QTest::newRow("clamped at the top") << false << QTime(23, 30) << 0 << 1 << QTime(23, 59, 59) << -1;
        QTest::newRow("milliseconds dropped") << false << QTime(0, 0, 5, 500) << 2 << 1 << QTime(0, 0, 6) << -1;
    }
    void steps()
    {
        QFETCH(bool, negative);
        QFETCH(QTime, shown);
        QFETCH(int, section);
        QFETCH(int, steps);
        QFETCH(QTime, expected);
        QFETCH(int, overshoot);

        BorrowingTimeEdit edit(nullptr);
        edit.setDisplayFormat(QStringLiteral("HH:mm:ss"));
        edit.setTime(shown);
        edit.negative = negative;
        edit.setCurrentSectionIndex(section);
        QStringList events;
        connect(&edit, &QTimeEdit::timeChanged, this, [&](const QTime &t) {
            events << QStringLiteral("time ") + t.toString(QStringLiteral("HH:mm:ss.zzz"));
        });
        connect(&edit, &BorrowingTimeEdit::steppedPastZero, this,
                [&](int secs) { events << QStringLiteral("past %1").arg(secs); });

        edit.stepBy(steps);

        QCOMPARE(edit.time(), expected);
        if (overshoot >= 0)
            QCOMPARE(events.last(), QStringLiteral("past %1").arg(overshoot));
        else
            QVERIFY(!events.join(QLatin1Char(',')).contains(QStringLiteral("past")));
        // The zero time comes before the report, so the owner sees them in that order.
        if (overshoot >= 0 && shown != QTime(0, 0))
            QCOMPARE(events,
                     QStringList({QStringLiteral("time 00:00:00.000"), QStringLiteral("past %1").arg(overshoot)}));
    }

    void bothDirectionsAlwaysEnabled()
    {
        BorrowingTimeEdit edit(nullptr);
        edit.setDisplayFormat(QStringLiteral("HH:mm:ss"));
        for (const QTime &t : {QTime(0, 0), QTime(23, 59, 59)}) {
            edit.setTime(t);
            edit.setCurrentSectionIndex(2);
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QSignalSpy past(&edit, &BorrowingTimeEdit::steppedPastZero);
            QApplication::sendEvent(&edit, &down);
            if (t == QTime(0, 0))
                QCOMPARE(past.count(), 1);
            else
                QCOMPARE(edit.time(), QTime(23, 59, 58));
        }
    }
};

QUILM_TEST_MAIN(TestBorrowingTimeEdit)
#include "tst_borrowingTimeEdit.moc"
