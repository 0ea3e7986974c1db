#include "app/startup/terminationSignals.h"

#include "DormLib/common/progressDialog.h"

#include "support/testMain.h"

#include <QMessageBox>
#include <QtTest>

#include <signal.h>

class TestTerminationSignals : public QObject
{
    Q_OBJECT

private slots:
    // The window closes only when nothing is in its way: work in progress (here flagged busy, then
    // a progress window) is waited for, a question nobody answers is cancelled. A second signal
    // would end the process at once.
    void closesOnceIdle()
    {
        QWidget window;
        window.show();
        bool busy = true;
        TerminationSignals termination(&window, [&busy] { return busy; });
        QVERIFY(termination.install());

        QCOMPARE(::raise(SIGTERM), 0);
        QTest::qWait(300);
        QVERIFY(window.isVisible());
        struct sigaction current = {};
        QCOMPARE(::sigaction(SIGTERM, nullptr, &current), 0);
        QVERIFY(current.sa_handler == SIG_DFL);

        auto *progress = new ProgressDialog(&window);
        progress->setWindowModality(Qt::ApplicationModal);
        progress->show();
        busy = false;
        QTest::qWait(300);
        QVERIFY(progress->isVisible());
        QVERIFY(window.isVisible());
        progress->closeAllowed = true;
        progress->close();
        delete progress;

        QMessageBox question(QMessageBox::Question, QStringLiteral("Question"), QStringLiteral("Go on?"),
                             QMessageBox::Ok | QMessageBox::Cancel, &window);
        question.setWindowModality(Qt::ApplicationModal);
        question.show();
        QTRY_VERIFY(!question.isVisible());
        QCOMPARE(question.result(), int(QDialog::Rejected));
        QTRY_VERIFY(!window.isVisible());
    }

    // In start-up, before there is a window or a run: a signal is seen at the next step without an
    // event loop, and cancels a question that waits for an answer. Nothing else is closed.
    void endsStartUp()
    {
        {
            TerminationSignals termination;
            QVERIFY(termination.install());
            QCOMPARE(termination.poll(), 0);
            QCOMPARE(::raise(SIGINT), 0);
            QCOMPARE(termination.poll(), int(SIGINT));
            QCOMPARE(termination.received(), int(SIGINT));
            struct sigaction current = {};
            QCOMPARE(::sigaction(SIGINT, nullptr, &current), 0);
            QVERIFY(current.sa_handler == SIG_DFL);
        }
        TerminationSignals termination;
        QVERIFY(termination.install());
        QWidget other;
        other.show();
        QMessageBox question(QMessageBox::Question, QStringLiteral("Question"), QStringLiteral("Go on?"),
                             QMessageBox::Ok | QMessageBox::Cancel);
        QTimer::singleShot(0, [] { ::raise(SIGTERM); });
        // Should the signal not cancel it, the question is answered rather than left waiting.
        QTimer::singleShot(10000, &question, &QDialog::accept);
        question.exec();
        QCOMPARE(question.result(), int(QDialog::Rejected));
        QCOMPARE(termination.poll(), int(SIGTERM));
        QTest::qWait(300);
        QVERIFY(other.isVisible());
    }

    // Without a window the run is stopped instead, once, with the signal's number.
    void stopsARun()
    {
        QList<int> stops;
        TerminationSignals termination([&stops](int number) { stops.append(number); });
        QVERIFY(termination.install());
        QCOMPARE(termination.received(), 0);
        QCOMPARE(::raise(SIGHUP), 0);
        QTRY_COMPARE(stops, QList<int>{SIGHUP});
        QCOMPARE(termination.received(), int(SIGHUP));
        QCOMPARE(TerminationSignals::name(SIGHUP), QStringLiteral("SIGHUP"));
        struct sigaction current = {};
        QCOMPARE(::sigaction(SIGHUP, nullptr, &current), 0);
        QVERIFY(current.sa_handler == SIG_DFL);
    }
};

QUILM_TEST_MAIN(TestTerminationSignals)

#include "tst_terminationSignals.moc"
