#include "app/mainwindow/mainWindow.h"
#include "mainWindowTestSetup.h"

#include "DormLib/backup/profileBackup.h"
#include "DormLib/database/profileRepository.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "dialogs/restoreDialog.h"
#include "pages/profileSelector.h"

#include "support/modalAnswers.h"
#include "support/testMain.h"

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

class tst_mainWindowRestore : public QObject
{
    Q_OBJECT

private:
    profilefolder::App m_app;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<MainWindow> m_window;
    QTemporaryDir m_out;

    QStringList shownNames() const
    {
        auto *view = m_window->profileSelector()->findChild<QTableView *>(QStringLiteral("profileView"));
        QStringList names;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            names << view->model()->index(row, 0).data().toString();
        return names;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_app.install(QStringLiteral("tst_mainWindowRestore")));
        QVERIFY(m_out.isValid());
    }
    void init() { QVERIFY(mainwindowtest::openWindow(m_db, m_window)); }
    void cleanup() { mainwindowtest::closeWindow(m_db, m_window); }

    // Restore Profile runs its dialog over the window; once it closes the selector lists the
    // restored profile and is the page shown.
    void restoreCommand()
    {
        QVERIFY(Profiles::Create(QStringLiteral("Alex")));
        p_profile = nullptr;
        const qint64 alex = ProfileRepository().findByUsername(QStringLiteral("Alex")).id;
        ProfileBackup backup(alex);
        backup.setOutputPath(m_out.path());
        backup.setOutputFileName(QStringLiteral("alex.quilm"));
        QVERIFY2(backup.createBackup(), qPrintable(backup.lastError()));
        m_window->refreshProfileSelector();
        auto *tabs = m_window->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        QVERIFY(tabs);
        tabs->setCurrentIndex(tabs->count() - 1);
        QVERIFY(tabs->currentWidget() != m_window->profileSelector());
        QVERIFY(!shownNames().join(',').contains(QLatin1String("Blake")));

        QPointer<RestoreDialog> opened;
        QStringList titles;
        {
            // Browses to the package, validates it, names it Blake and restores; the boxes get OK.
            const QString package = m_out.filePath("alex.quilm");
            ModalAnswers answers({}, [&opened, package](QWidget *modal) {
                if (auto *files = qobject_cast<QFileDialog *>(modal))
                    return mainwindowtest::typeIntoFileDialogs({package})(files);
                auto *dialog = qobject_cast<RestoreDialog *>(modal);
                // Once: the dialog is the active modal again after each box it shows.
                if (!dialog || opened)
                    return false;
                opened = dialog;
                QMetaObject::invokeMethod(dialog->findChild<QPushButton *>(QStringLiteral("browseButton")),
                                          &QAbstractButton::click, Qt::QueuedConnection);
                auto *poll = new QTimer(dialog);
                connect(poll, &QTimer::timeout, dialog, [dialog, poll] {
                    auto *validate = dialog->findChild<QPushButton *>(QStringLiteral("validateButton"));
                    if (dialog->findChild<QGroupBox *>(QStringLiteral("nameGroup"))->isHidden()) {
                        if (validate->isEnabled() && validate->property("pressed").isNull()) {
                            validate->setProperty("pressed", true);
                            validate->click();
                        }
                        return;
                    }
                    poll->stop();
                    dialog->findChild<QLineEdit *>(QStringLiteral("profileNameEdit"))->setText(QStringLiteral("Blake"));
                    QMetaObject::invokeMethod(dialog->findChild<QPushButton *>(QStringLiteral("restoreButton")),
                                              &QAbstractButton::click, Qt::QueuedConnection);
                });
                poll->start(20);
                return true;
            });
            QAction *action = m_window->findChild<QAction *>(QStringLiteral("actionRestore_Profile"));
            QVERIFY(action && action->isEnabled());
            action->trigger();
            titles = answers.titles;
        }
        QCOMPARE(titles, QStringList({"Restore Profile", "Open Backup Package", "Restore Complete"}));
        QVERIFY(opened.isNull());
        QVERIFY(ProfileRepository().findByUsername(QStringLiteral("Blake")).id > 0);
        QVERIFY(Profiles::Get(QStringLiteral("Blake")));
        QVERIFY2(shownNames().join(',').contains(QLatin1String("Blake")), qPrintable(shownNames().join(',')));
        QCOMPARE(tabs->currentWidget(), m_window->profileSelector());
    }
};

QUILM_TEST_MAIN(tst_mainWindowRestore)
#include "tst_mainWindowRestore.moc"
