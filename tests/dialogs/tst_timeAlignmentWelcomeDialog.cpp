#include "dialogs/timeAlignmentWelcomeDialog.h"

#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "support/storedProfile.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QtTest>

class TestTimeAlignmentWelcomeDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { StoredProfile::prepareProcess(); }
    void cleanupTestCase() { StoredProfile::finishProcess(); }

    // The choice is kept at once, also when the window is then closed without Continue.
    void dontShowAgainIsKeptAtOnce()
    {
        StoredProfile stored;
        QVERIFY(stored.open());
        QVERIFY(!p_profile->general->skipTimeAlignWelcome());
        {
            TimeAlignmentWelcomeDialog dialog(nullptr);
            auto *box = dialog.findChild<QCheckBox *>();
            QVERIFY(!box->isChecked());
            box->setChecked(true);
            QVERIFY(p_profile->general->skipTimeAlignWelcome());
            dialog.reject();
        }
        TimeAlignmentWelcomeDialog again(nullptr);
        auto *box = again.findChild<QCheckBox *>();
        QVERIFY(box->isChecked());
        box->setChecked(false);
        QVERIFY(!p_profile->general->skipTimeAlignWelcome());
        again.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(again.result(), int(QDialog::Accepted));
    }

    void withoutProfileNothingIsKept()
    {
        p_profile = nullptr;
        TimeAlignmentWelcomeDialog dialog(nullptr);
        auto *box = dialog.findChild<QCheckBox *>();
        QVERIFY(!box->isChecked());
        box->setChecked(true);
        QVERIFY(!p_profile);
    }

    void lookOfTheDialog()
    {
        p_profile = nullptr;
        TimeAlignmentWelcomeDialog dialog(nullptr);
        QCOMPARE(dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->text(),
                 QStringLiteral("Continue"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.grab().save(testfiles::picturePath(QStringLiteral("timeAlignmentWelcomeDialog.png"))));
    }
};

QUILM_TEST_MAIN(TestTimeAlignmentWelcomeDialog)
#include "tst_timeAlignmentWelcomeDialog.moc"
