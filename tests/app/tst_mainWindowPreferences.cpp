#include <QtTest>

#include <QCheckBox>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include "app/mainwindow/mainWindow.h"
#include "mainWindowTestSetup.h"
#include "pages/daily.h"

#include "DormLib/common/prompts.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "DormLib/profiles/userInfo.h"

#include "support/modalAnswers.h"
#include "support/profileFolder.h"
#include "support/testMain.h"

class tst_mainWindowPreferences : public QObject
{
    Q_OBJECT

private:
    profilefolder::App m_app;
    ProfileFolder m_folder;
    std::unique_ptr<MainWindow> m_window;

    void openProfile()
    {
        QVERIFY(Profiles::Create(QStringLiteral("alice")));
        QVERIFY(p_profile->CreateMachine(MachineInfo(MT_CPAP, 0, QStringLiteral("ResMed"), QStringLiteral("ResMed"),
                                                     QStringLiteral("One"), QString(), QStringLiteral("S1"),
                                                     QString())));
        p_profile->StoreMachines();
        p_profile->UnloadMachineData();
        p_profile = nullptr;
        QVERIFY(m_window->OpenProfile(QStringLiteral("alice")));
    }

private slots:
    void initTestCase() { QVERIFY(m_app.install(QStringLiteral("tst_mainWindowPreferences"))); }

    void init()
    {
        QVERIFY(m_folder.open());
        mainwindowtest::openBatchWindow(m_window);
    }

    void cleanup()
    {
        Prompts::resetInteractive();
        mainwindowtest::closeBatchWindow(m_window);
        m_folder.close();
    }

    void needsAProfile()
    {
        QTest::ignoreMessage(QtWarningMsg,
                             "Prompt (no user): \"Preferences\": \"Please open or create a profile first.\" -> Ok");
        m_window->on_action_Preferences_triggered();
    }

    // Ok with another operating mode reloads the profile; the database menu follows its setting.
    void acceptedAppliesToTheWindow()
    {
        openProfile();
        // A profile without CPAP days is put into clinical mode at its first opening.
        const bool clinical = p_profile->cpap->clinicalMode();
        QVERIFY(clinical);
        QVERIFY(!appSettings->showDatabaseMenu());
        const int tab = m_window->tabWidget()->currentIndex();
        const QPointer<QWidget> daily(m_window->daily());
        Prompts::setInteractive(true);
        ModalAnswers answers({}, [clinical](QWidget *dialog) {
            if (dialog->objectName() != QLatin1String("PreferencesDialog"))
                return false;
            dialog->findChild<QCheckBox *>(QStringLiteral("showDatabaseMenuCheckbox"))->setChecked(true);
            dialog->findChild<QRadioButton *>(clinical ? QStringLiteral("permissiveMode") : QStringLiteral("clinicalMode"))
                ->setChecked(true);
            QMetaObject::invokeMethod(dialog->findChild<QPushButton *>(QStringLiteral("okButton")),
                                      &QPushButton::click, Qt::QueuedConnection);
            return true;
        });
        m_window->on_action_Preferences_triggered();
        QVERIFY(p_profile);
        QCOMPARE(p_profile->user->userName(), QStringLiteral("alice"));
        // Reopened: a new Daily page, and the user's choice of mode stays, though there are still no CPAP days.
        QVERIFY(daily.isNull());
        QVERIFY(m_window->daily());
        QCOMPARE(p_profile->cpap->clinicalMode(), false);
        QVERIFY(appSettings->showDatabaseMenu());
        QVERIFY(m_window->findChild<QMenu *>(QStringLiteral("menuDatabase"))->menuAction()->isVisible());
        QCOMPARE(m_window->tabWidget()->currentIndex(), tab);

        m_window->closeCurrentProfile();
        QVERIFY(m_window->OpenProfile(QStringLiteral("alice")));
        QCOMPARE(p_profile->cpap->clinicalMode(), false);
    }
};

QUILM_TEST_MAIN(tst_mainWindowPreferences)
#include "tst_mainWindowPreferences.moc"
