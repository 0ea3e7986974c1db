#include "app/mainwindow/mainWindow.h"
#include "mainWindowTestSetup.h"

#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "dialogs/oximeterImport.h"

#include "support/modalAnswers.h"
#include "support/testMain.h"

#include <QAction>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

class tst_mainWindowOximetry : public QObject
{
    Q_OBJECT

private:
    profilefolder::App m_app;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<MainWindow> m_window;

private slots:
    void initTestCase() { QVERIFY(m_app.install(QStringLiteral("tst_mainWindowOximetry"))); }
    void init() { QVERIFY(mainwindowtest::openWindow(m_db, m_window)); }
    void cleanup() { mainwindowtest::closeWindow(m_db, m_window); }

    // The Oximetry button and View > Oximetry run the wizard modally over the window.
    void opensTheWizard_data()
    {
        QTest::addColumn<bool>("menu");
        QTest::newRow("button") << false;
        QTest::newRow("menu") << true;
    }
    void opensTheWizard()
    {
        QFETCH(bool, menu);
        QVERIFY(Profiles::Create(QStringLiteral("Alex")));
        p_profile = nullptr;
        QVERIFY(m_window->OpenProfile(QStringLiteral("Alex")));
        QPointer<OximeterImport> opened;
        bool overWindow = false;
        int page = -1;
        {
            ModalAnswers answers({}, [&](QWidget *modal) {
                auto *wizard = qobject_cast<OximeterImport *>(modal);
                if (!wizard)
                    return false;
                opened = wizard;
                overWindow = wizard->parentWidget() == m_window.get() && wizard->isModal();
                page = wizard->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->currentIndex();
                QMetaObject::invokeMethod(wizard, &QDialog::reject, Qt::QueuedConnection);
                return true;
            });
            if (menu)
                m_window->findChild<QAction *>(QStringLiteral("actionView_Oximetry"))->trigger();
            else
                m_window->findChild<QToolButton *>(QStringLiteral("oximetryButton"))->click();
            QCOMPARE(answers.titles, QStringList{"Oximeter Import Wizard"});
        }
        QVERIFY(overWindow);
        QCOMPARE(page, 0); // the welcome page of a new profile
        QVERIFY(opened.isNull());
    }
};

QUILM_TEST_MAIN(tst_mainWindowOximetry)
#include "tst_mainWindowOximetry.moc"
