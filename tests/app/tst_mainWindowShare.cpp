#include "app/mainwindow/mainWindow.h"
#include "mainWindowTestSetup.h"

#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "dialogs/shareDialog.h"

#include "support/modalAnswers.h"
#include "support/testMain.h"

#include <QAction>
#include <QComboBox>
#include <QPointer>
#include <QtTest>

class tst_mainWindowShare : public QObject
{
    Q_OBJECT

private:
    profilefolder::App m_app;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<MainWindow> m_window;

private slots:
    void initTestCase() { QVERIFY(m_app.install(QStringLiteral("tst_mainWindowShare"))); }
    void init() { QVERIFY(mainwindowtest::openWindow(m_db, m_window)); }
    void cleanup() { mainwindowtest::closeWindow(m_db, m_window); }

    // Share Profile opens its dialog modally over the window on the open profile and deletes it once closed.
    void shareCommand()
    {
        QVERIFY(Profiles::Create(QStringLiteral("Alex")));
        p_profile = nullptr;
        QVERIFY(m_window->OpenProfile(QStringLiteral("Alex")));
        QPointer<ShareDialog> opened;
        QString profile;
        bool overWindow = false;
        {
            ModalAnswers answers({}, [&](QWidget *modal) {
                auto *dialog = qobject_cast<ShareDialog *>(modal);
                if (!dialog)
                    return false;
                opened = dialog;
                overWindow = dialog->parentWidget() == m_window.get() && dialog->isModal();
                profile = dialog->findChild<QComboBox *>(QStringLiteral("profileCombo"))->currentText();
                QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
                return true;
            });
            QAction *action = m_window->findChild<QAction *>(QStringLiteral("actionShare_Profile"));
            QVERIFY(action && action->isEnabled());
            action->trigger();
            QCOMPARE(answers.titles, QStringList{"Share Profile Data"});
        }
        QVERIFY(overWindow);
        QCOMPARE(profile, QStringLiteral("Alex"));
        QVERIFY(opened.isNull());
    }
};

QUILM_TEST_MAIN(tst_mainWindowShare)
#include "tst_mainWindowShare.moc"
