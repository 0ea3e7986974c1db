#include "app/mainwindow/mainWindow.h"
#include "mainWindowTestSetup.h"

#include "DormLib/common/machineInfo.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "pages/daily.h"
#include "pages/welcome.h"

#include "support/filingProfile.h"
#include "support/profileFolder.h"
#include "support/testMain.h"

#include <QPointer>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QtTest>

#include <memory>

class TestMainWindowWelcome : public QObject
{
    Q_OBJECT

private:
    profilefolder::App m_app;
    ProfileFolder m_folder;
    std::unique_ptr<MainWindow> m_window;

    QTabWidget *tabs() const { return m_window->tabWidget(); }
    Welcome *welcome() const { return m_window->findChild<Welcome *>(); }

    // alice with a CPAP device, stored and opened again by the window.
    void openProfile()
    {
        QVERIFY(Profiles::Create(QStringLiteral("alice")));
        Machine *cpap = p_profile->CreateMachine(MachineInfo(MT_CPAP, 0, QStringLiteral("ResMed"),
                                                             QStringLiteral("ResMed"), QStringLiteral("One"), QString(),
                                                             QStringLiteral("S1"), QString()));
        QVERIFY(cpap);
        QVERIFY(cpap->SaveToDatabase());
        p_profile->UnloadMachineData();
        p_profile = nullptr;
        QVERIFY(m_window->OpenProfile(QStringLiteral("alice")));
    }

private slots:
    void initTestCase() { QVERIFY(m_app.install(QStringLiteral("tst_mainWindowWelcome"))); }

    void init()
    {
        QVERIFY(m_folder.open());
        mainwindowtest::openBatchWindow(m_window);
    }
    void cleanup()
    {
        mainwindowtest::closeBatchWindow(m_window);
        m_folder.close();
    }

    // Opening makes the page the tab after the profile selector, before the Daily page; closing
    // deletes it.
    void pageComesAndGoesWithProfile()
    {
        QVERIFY(!welcome());
        openProfile();
        QPointer<Welcome> page = welcome();
        QVERIFY(page);
        const int index = tabs()->indexOf(page);
        QCOMPARE(index, 1);
        QCOMPARE(tabs()->tabText(index), QStringLiteral("Welcome"));
        QVERIFY(m_window->daily());
        QCOMPARE(tabs()->indexOf(m_window->daily()), index + 1);
        QVERIFY(page->findChild<QToolButton *>(QStringLiteral("dailyButton"))->isEnabled());

        m_window->closeCurrentProfile();
        QVERIFY(!page);
        QVERIFY(!welcome());
        QVERIFY(m_window->OpenProfile(QStringLiteral("alice")));
        QCOMPARE(tabs()->indexOf(welcome()), 1);
    }

    // A data change the window makes is shown without reopening the profile.
    void rebuiltAfterDataChange()
    {
        openProfile();
        auto *summary = welcome()->findChild<QTextBrowser *>(QStringLiteral("cpapInfo"));
        QVERIFY(summary->toPlainText().contains(QStringLiteral("First import can take a few minutes.")));
        Machine *cpap = p_profile->GetMachines(MT_CPAP).first();
        const QDate night = QDate::currentDate().addDays(-1);
        Session *s = FilingProfile::session(cpap, QDateTime(night, QTime(22, 0)).toMSecsSinceEpoch(), 360);
        s->UpdateSummaries();
        QVERIFY(cpap->AddSession(s));
        m_window->startOximetryImport();
        QVERIFY2(summary->toPlainText().contains(QStringLiteral("The last time you used your ResMed One...")),
                 qPrintable(summary->toPlainText()));
    }

    void buttonsSwitchPages_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("page"); // object name of the tab's widget
        QTest::newRow("daily") << "dailyButton" << "Daily";
        QTest::newRow("statistics") << "statisticsButton" << "statisticsTab";
    }
    void buttonsSwitchPages()
    {
        QFETCH(QString, button);
        QFETCH(QString, page);
        openProfile();
        tabs()->setCurrentWidget(welcome());
        welcome()->findChild<QToolButton *>(button)->click();
        QTRY_COMPARE(tabs()->currentWidget()->objectName(), page);
    }
};

QUILM_TEST_MAIN(TestMainWindowWelcome)
#include "tst_mainWindowWelcome.moc"
