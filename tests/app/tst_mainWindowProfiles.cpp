#include "app/mainwindow/mainWindow.h"

#include "DormLib/database/machineRepository.h"
#include "DormLib/database/profileRepository.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "DormLib/profiles/userInfo.h"
#include "DormLib/schema/schema.h"
#include "dialogs/newProfile.h"
#include "pages/daily.h"
#include "pages/profileSelector.h"

#include "support/modalAnswers.h"
#include "support/profileFolder.h"
#include "support/testMain.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

const QDate kNight(2025, 11, 26);

// Edit Profile, the height's units set to index on the personal page, Finish and Yes.
QStringList editUnits(QAction *edit, int index)
{
    ModalAnswers answers({QStringLiteral("Yes")}, [index](QWidget *modal) {
        auto *wizard = qobject_cast<NewProfile *>(modal);
        if (!wizard)
            return false;
        wizard->findChild<QComboBox *>(QStringLiteral("heightCombo"))->setCurrentIndex(index);
        auto *next = wizard->findChild<QPushButton *>(QStringLiteral("nextButton"));
        while (next->text() != QLatin1String("Finish"))
            next->click();
        // Finish asks first: from the event loop, where the question is answered.
        QMetaObject::invokeMethod(next, &QPushButton::click, Qt::QueuedConnection);
        return true;
    });
    edit->trigger();
    return answers.texts;
}

} // namespace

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

    // A change of units changes how the weight is shown, never the stored weight, the height or
    // the BMI: a round trip through the wizard keeps them to the gram and the millimetre, and
    // leaving the weight box as it shows the weight in pounds keeps it too.
    void unitsRoundTrip_data()
    {
        QTest::addColumn<int>("units"); // 1 metric, 2 English
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("kg");
        QTest::addColumn<bool>("typed"); // entered in the weight box, else stored as an import stores it
        QTest::newRow("metric, typed") << 1 << 180.0 << 82.5 << true;
        QTest::newRow("metric, grams") << 1 << 172.7 << 82.537 << false;
        QTest::newRow("English first, grams") << 2 << 165.1 << 61.235 << false;
    }
    void unitsRoundTrip()
    {
        QFETCH(int, units);
        QFETCH(double, height);
        QFETCH(double, kg);
        QFETCH(bool, typed);
        makeProfile(QStringLiteral("amy"));
        openWindow();
        QVERIFY(m_window->OpenProfile(QStringLiteral("amy")));
        p_profile->general->setUnitSystem(units);
        p_profile->user->setHeight(height);
        Daily *daily = m_window->daily();
        daily->LoadDate(kNight);
        QTRY_COMPARE(daily->shownDate(), kNight);
        auto *box = daily->findChild<QDoubleSpinBox *>(QStringLiteral("weightSpinBox"));
        auto *bmiLabel = daily->findChild<QLabel *>(QStringLiteral("BMIlabel"));
        if (typed) {
            box->setValue(kg);
        } else {
            daily->set_JournalWeight(kNight, kg);
            daily->updateWeight();
        }
        const double bmi = kg / std::pow(height / 100.0, 2);
        const QString bmiText = QStringLiteral("B.M.I   %1").arg(bmi, 0, 'f', 2);
        QCOMPARE(bmiLabel->text(), bmiText);

        QAction *edit = m_window->findChild<QAction *>(QStringLiteral("action_Edit_Profile"));
        for (const int next : {units == 1 ? 2 : 1, units}) {
            // The wizard, then its question.
            QCOMPARE(editUnits(edit, next - 1),
                     (QStringList{QString(), QStringLiteral("Accept and save this information?")}));
            QCOMPARE(p_profile->general->unitSystem(), next);
            for (const bool leftBox : {false, true}) {
                // Leaving the box as it stands is an edit of nothing.
                if (leftBox)
                    emit box->editingFinished();
                const Session *journal = daily->GetJournalSession(kNight, false);
                QVERIFY(journal);
                QVERIFY2(std::fabs(journal->settings().value(ch::Weight).toDouble() - kg) < 0.0005,
                         qPrintable(journal->settings().value(ch::Weight).toString()));
                QVERIFY(std::fabs(journal->settings().value(ch::BMI).toDouble() - bmi) < 1e-9);
                QVERIFY(std::fabs(p_profile->user->height() - height) < 0.05);
                QCOMPARE(box->suffix(), next == 1 ? QStringLiteral(" kg") : QStringLiteral(" lb"));
                QCOMPARE(box->value(), std::round(kg * (next == 1 ? 10.0 : 22.04622507095337)) / 10.0);
                QCOMPARE(bmiLabel->text(), bmiText);
            }
        }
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
