#include "app/mainwindow/mainWindow.h"

#include "DormLib/database/machineRepository.h"
#include "DormLib/database/profileRepository.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "DormLib/profiles/userInfo.h"
#include "dialogs/newProfile.h"
#include "pages/profileSelector.h"

#include "support/modalAnswers.h"
#include "support/profileFolder.h"
#include "support/testMain.h"

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include <memory>

class tst_mainWindowProfiles : public QObject
{
    Q_OBJECT

private:
    profilefolder::App m_app;
    ProfileFolder m_folder;
    std::unique_ptr<MainWindow> m_window;

    ProfileSelector *page() const { return m_window->findChild<ProfileSelector *>(QStringLiteral("profileSelector")); }
    QTableView *view() const { return page()->findChild<QTableView *>(QStringLiteral("profileView")); }
    QStringList shownNames() const
    {
        QStringList names;
        for (int row = 0; row < view()->model()->rowCount(); ++row)
            names << view()->model()->index(row, 0).data().toString();
        return names;
    }
    static void makeProfile(const QString &name)
    {
        QVERIFY(Profiles::Create(name));
        p_profile = nullptr;
    }
    void openWindow()
    {
        m_window = std::make_unique<MainWindow>();
        mainwin = m_window.get();
        // Left hidden: a shown window gets no daily page where OpenGL is missing.
        m_window->SetupGUI(true);
    }

private slots:
    void initTestCase() { QVERIFY(m_app.install(QStringLiteral("tst_mainWindowProfiles"))); }
    void init() { QVERIFY(m_folder.open()); }
    void cleanup()
    {
        if (m_window)
            m_window->closeCurrentProfile();
        m_window.reset();
        mainwin = nullptr;
        m_folder.close();
    }

    void selectorIsTheFirstTab()
    {
        makeProfile(QStringLiteral("amy"));
        makeProfile(QStringLiteral("bob"));
        openWindow();
        QTabWidget *tabs = m_window->tabWidget();
        QCOMPARE(tabs->widget(0), page());
        QCOMPARE(tabs->tabText(0), QStringLiteral("Profile"));
        QCOMPARE(shownNames(), QStringList({"amy", "bob"}));
        QCOMPARE(m_window->selectedProfileName(), QString());
        view()->setCurrentIndex(view()->model()->index(1, 0));
        QCOMPARE(m_window->selectedProfileName(), QStringLiteral("bob"));
    }

    // Opening marks the profile's row; an import refreshes the list with its device.
    void openingAndImportUpdateTheList()
    {
        makeProfile(QStringLiteral("amy"));
        makeProfile(QStringLiteral("bob"));
        openWindow();
        QVERIFY(m_window->OpenProfile(QStringLiteral("bob")));
        QCOMPARE(page()->findChild<QGroupBox *>(QStringLiteral("profileInfoGroupBox"))->title(),
                 QStringLiteral("Profile: bob"));
        QVERIFY(view()->model()->index(1, 0).data(Qt::FontRole).value<QFont>().bold());

        MachineRecord machine;
        machine.profile_id = ProfileRepository().findByUsername(QStringLiteral("bob")).id;
        machine.machine_id = 7;
        machine.loader_name = QStringLiteral("Test");
        machine.machine_type = 1;
        machine.brand = QStringLiteral("ResMed");
        machine.model = QStringLiteral("AirSense 10");
        machine.last_imported = QStringLiteral("2025-11-26T08:00:00");
        QVERIFY(MachineRepository().create(machine) > 0);
        m_window->finishCPAPImport();
        QCOMPARE(view()->model()->index(1, 1).data().toString(), QStringLiteral("ResMed"));
        // Still marked after the refresh.
        QVERIFY(view()->model()->index(1, 0).data(Qt::FontRole).value<QFont>().bold());
    }

    // Edit Profile opens the wizard on the open profile, else on the selected one, else not at all.
    void editProfileCommand()
    {
        makeProfile(QStringLiteral("amy"));
        makeProfile(QStringLiteral("bob"));
        openWindow();
        QStringList shown;
        auto cancelWizard = [&shown](QWidget *modal) {
            auto *wizard = qobject_cast<NewProfile *>(modal);
            if (!wizard)
                return false;
            shown << wizard->findChild<QLineEdit *>(QStringLiteral("userNameEdit"))->text();
            QMetaObject::invokeMethod(wizard, &QDialog::reject, Qt::QueuedConnection);
            return true;
        };
        QAction *edit = m_window->findChild<QAction *>(QStringLiteral("action_Edit_Profile"));
        {
            ModalAnswers answers({}, cancelWizard);
            edit->trigger();
            view()->setCurrentIndex(view()->model()->index(1, 0));
            edit->trigger();
        }
        QCOMPARE(shown, QStringList{QStringLiteral("bob")});
        QVERIFY(m_window->OpenProfile(QStringLiteral("amy")));
        {
            ModalAnswers answers({}, cancelWizard);
            edit->trigger();
        }
        QCOMPARE(shown, QStringList({QStringLiteral("bob"), QStringLiteral("amy")}));
    }

    // The first run: New Profile on an empty database, the wizard filled in and finished, and the
    // new profile open with its pages.
    void newProfileFromThePage()
    {
        openWindow();
        QCOMPARE(shownNames(), QStringList());
        auto fillIn = [](QWidget *modal) {
            auto *wizard = qobject_cast<NewProfile *>(modal);
            if (!wizard)
                return false;
            wizard->findChild<QLineEdit *>(QStringLiteral("userNameEdit"))->setText(QStringLiteral("carol"));
            wizard->findChild<QLineEdit *>(QStringLiteral("firstNameEdit"))->setText(QStringLiteral("Carol"));
            QPushButton *next = wizard->findChild<QPushButton *>(QStringLiteral("nextButton"));
            for (int i = 0; i < 4; ++i)
                QMetaObject::invokeMethod(next, &QPushButton::click, Qt::QueuedConnection);
            return true;
        };
        ModalAnswers answers({QStringLiteral("Yes")}, fillIn);
        page()->findChild<QPushButton *>(QStringLiteral("buttonNewProfile"))->click();
        QCOMPARE(answers.texts.value(1), QStringLiteral("Accept and save this information?"));
        QVERIFY(p_profile);
        QCOMPARE(p_profile->user->userName(), QStringLiteral("carol"));
        QCOMPARE(p_profile->user->firstName(), QStringLiteral("Carol"));
        QCOMPARE(p_profile->value(QStringLiteral("Source")).toString(), QStringLiteral("Local"));
        QVERIFY(m_window->daily());
        QCOMPARE(shownNames(), QStringList{QStringLiteral("carol")});
        QVERIFY(view()->model()->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
    }
};

QUILM_TEST_MAIN(tst_mainWindowProfiles)
#include "tst_mainWindowProfiles.moc"
