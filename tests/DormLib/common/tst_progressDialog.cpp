#include <QtTest>

#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>

#include "DormLib/common/cProgressBar.h"
#include "DormLib/common/progressDialog.h"
#include "support/testMain.h"

class TestProgressDialog : public QObject
{
    Q_OBJECT

    static QLabel *messageLabel(ProgressDialog &dialog)
    {
        for (QLabel *label : dialog.findChildren<QLabel *>())
            if (label != dialog.imageLabel)
                return label;
        return nullptr;
    }

private slots:
    void startsEmptyAndFollowsSlots()
    {
        QTest::ignoreMessage(QtDebugMsg, "Progress Dialog opened");
        ProgressDialog dialog(nullptr);
        QProgressBar *bar = dialog.findChild<QProgressBar *>();
        QVERIFY(bar);
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 100);
        QCOMPARE(messageLabel(dialog)->text(), QStringLiteral("Please Wait..."));
        // Messages name profiles and files: their markup is never drawn.
        QCOMPARE(messageLabel(dialog)->textFormat(), Qt::PlainText);
        QVERIFY(dialog.imageLabel->pixmap().isNull());
        QVERIFY(dialog.imageLabel->text().isEmpty());
        QVERIFY(!dialog.findChild<QPushButton *>());
        QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);

        QTest::ignoreMessage(QtDebugMsg, "progress msg \"Importing day 3\"");
        dialog.setMessage(QStringLiteral("Importing day 3"));
        QCOMPARE(messageLabel(dialog)->text(), QStringLiteral("Importing day 3"));
        dialog.setProgressMax(400);
        dialog.setProgressValue(150);
        QCOMPARE(bar->maximum(), 400);
        QCOMPARE(bar->value(), 150);
    }

    void abortButtonRequestsAbort()
    {
        ProgressDialog dialog(nullptr);
        dialog.addAbortButton();
        QPushButton *button = dialog.findChild<QPushButton *>();
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Abort"));
        QSignalSpy spy(&dialog, &ProgressDialog::abortClicked);
        button->click();
        QCOMPARE(spy.count(), 1);
    }

    // Closing the window, from the title bar or by Escape, must not hide a dialog whose work still runs;
    // once the work is past where an abort could stop it, nothing asks for one.
    void closeBecomesAbortRequest_data()
    {
        QTest::addColumn<bool>("withButton");
        QTest::addColumn<bool>("byEscape");
        QTest::addColumn<bool>("abortEnabled");
        QTest::newRow("close, no button") << false << false << true;
        QTest::newRow("close, with button") << true << false << true;
        QTest::newRow("escape") << true << true << true;
        QTest::newRow("close, abort over") << true << false << false;
        QTest::newRow("escape, abort over") << true << true << false;
    }
    void closeBecomesAbortRequest()
    {
        QFETCH(bool, withButton);
        QFETCH(bool, byEscape);
        QFETCH(bool, abortEnabled);
        ProgressDialog dialog(nullptr);
        if (withButton)
            dialog.addAbortButton();
        dialog.setAbortEnabled(abortEnabled);
        QSignalSpy spy(&dialog, &ProgressDialog::abortClicked);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        if (withButton) {
            QPushButton *button = dialog.findChild<QPushButton *>();
            QCOMPARE(button->isEnabled(), abortEnabled);
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(spy.count(), abortEnabled ? 1 : 0);
            spy.clear();
        }

        auto requestClose = [&] {
            if (byEscape)
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                dialog.close();
        };
        requestClose();
        QVERIFY(dialog.isVisible());
        QCOMPARE(spy.count(), abortEnabled ? 1 : 0);

        dialog.closeAllowed = true;
        requestClose();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(spy.count(), abortEnabled ? 1 : 0);
    }

    void shortLoopShowsNothing()
    {
        QWidget parent;
        {
            CProgressBar progress(QStringLiteral("Loading summaries"), &parent, 100000);
            for (int i = 0; i < 100000; ++i)
                progress.add(1);
            progress.close();
            QVERIFY(!parent.findChild<QProgressDialog *>());
        }
    }

    void longLoopShowsRemainingSteps()
    {
        QWidget parent;
        CProgressBar progress(QStringLiteral("Updating Statistics cache"), &parent, 1000);
        progress.start(300);
        for (int i = 0; i < 299; ++i)
            progress.add(1);
        QVERIFY(!parent.findChild<QProgressDialog *>());
        QTest::qWait(350);

        QTest::ignoreMessage(QtDebugMsg, "CProgressBar numDone = 1 of 700");
        progress.add(1);
        QProgressDialog *dialog = parent.findChild<QProgressDialog *>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->labelText(), QStringLiteral("Updating Statistics cache"));
        QCOMPARE(dialog->maximum(), 700);
        QCOMPARE(dialog->value(), 0);
        QVERIFY(!dialog->findChild<QPushButton *>());

        // Updated only at whole-percentage changes: 7 of 700 is the first 1 %.
        for (int i = 0; i < 5; ++i)
            progress.add(1);
        QCOMPARE(dialog->value(), 0);
        progress.add(1);
        QCOMPARE(dialog->value(), 7);
        for (int i = 0; i < 343; ++i)
            progress.add(1);
        QCOMPARE(dialog->value(), 350);

        progress.close();
        QVERIFY(!dialog->isVisible());
    }

    void delayPassingOnLastStepShowsNothing()
    {
        QWidget parent;
        CProgressBar progress(QStringLiteral("Loading summaries"), &parent, 10);
        progress.start(20);
        for (int i = 0; i < 9; ++i)
            progress.add(1);
        QTest::qWait(40);
        progress.add(1);
        progress.add(1); // more than announced
        QVERIFY(!parent.findChild<QProgressDialog *>());
        progress.close();
    }

    void dialogGoesWithTheBar()
    {
        QWidget parent;
        {
            CProgressBar progress(QStringLiteral("Loading summaries"), &parent, 100);
            progress.start(0);
            QTest::qWait(5);
            progress.add(1);
            QVERIFY(parent.findChild<QProgressDialog *>());
            progress.close();
        }
        QVERIFY(!parent.findChild<QProgressDialog *>());
    }
};

QUILM_TEST_MAIN(TestProgressDialog)
#include "tst_progressDialog.moc"
