#include "app/mainwindow/mainWindow.h"
#include "mainWindowTestSetup.h"

#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "dialogs/reportExporter.h"
#include "support/modalAnswers.h"
#include "support/profileFolder.h"
#include "support/testMain.h"

#include <QAction>
#include <QComboBox>

class tst_mainWindowReports : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<MainWindow> m_window;
    profilefolder::App m_app;

private slots:
    void initTestCase() { QVERIFY(m_app.install(QStringLiteral("tst_mainWindowReports"))); }
    void init() { QVERIFY(mainwindowtest::openWindow(m_db, m_window)); }
    void cleanup() { mainwindowtest::closeWindow(m_db, m_window); }

    // Both commands open the wizard over the window, on the open profile or none, and forget it
    // once closed.
    void commandsOpenTheWizard_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("withProfile");
        QTest::newRow("export, open profile") << "actionExport_CSV" << true;
        QTest::newRow("export, no profile") << "actionExport_CSV" << false;
        QTest::newRow("manage reports") << "actionManage_Reports" << true;
    }
    void commandsOpenTheWizard()
    {
        QFETCH(QString, action);
        QFETCH(bool, withProfile);
        QVERIFY(Profiles::Create(QStringLiteral("Alex")));
        QVERIFY(Profiles::Create(QStringLiteral("Bea")));
        p_profile = nullptr;
        if (withProfile)
            QVERIFY(m_window->OpenProfile(QStringLiteral("Bea")));
        QPointer<ReportExporter> opened;
        QString profile;
        {
            ModalAnswers answers({}, [&](QWidget *modal) {
                auto *dialog = qobject_cast<ReportExporter *>(modal);
                if (!dialog)
                    return false;
                opened = dialog;
                profile = dialog->findChild<QComboBox *>(QStringLiteral("profileCombo"))->currentText();
                QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
                return true;
            });
            QAction *command = m_window->findChild<QAction *>(action);
            QVERIFY(command);
            // Manage Reports is kept out of the menus; its slot opens the same wizard.
            if (command->isVisible()) {
                QVERIFY(command->isEnabled());
                command->trigger();
            } else {
                QCOMPARE(action, QStringLiteral("actionManage_Reports"));
                m_window->on_actionManage_Reports_triggered();
            }
            QCOMPARE(answers.titles, QStringList{"CSV Export Wizard"});
        }
        // Without a profile the list starts at its first entry.
        QCOMPARE(profile, withProfile ? QStringLiteral("Bea") : QStringLiteral("Alex"));
        QVERIFY(opened.isNull());
    }
};

QUILM_TEST_MAIN(tst_mainWindowReports)
#include "tst_mainWindowReports.moc"
