#include "app/mainwindow/mainWindow.h"
#include "app/mainwindow/platform/mountedVolumes.h"
#include "mainWindowTestSetup.h"

#include "DormLib/common/logger.h"
#include "DormLib/common/progressDialog.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"

#include "support/modalAnswers.h"
#include "support/resmed/resmedCard.h"
#include "support/testFiles.h"
#include "support/testMain.h"
#include "support/zipListing.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Presses Abort on the archive's progress window as soon as it has one.
class ArchiveAborter : public QObject
{
public:
    ArchiveAborter()
    {
        connect(&m_timer, &QTimer::timeout, this, [this]() {
            for (ProgressDialog *progress : mainwin->findChildren<ProgressDialog *>()) {
                auto *abort = progress->findChild<QPushButton *>();
                if (!pressed && abort && progress->isVisible()) {
                    pressed = true;
                    progress->onAbortClicked();
                }
            }
        });
        m_timer.start(0);
    }
    bool pressed = false;

private:
    QTimer m_timer;
};

} // namespace

class TestSupportArchive : public QObject
{
    Q_OBJECT

private:
    profilefolder::App m_app;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<FakeMountedVolumes> m_volumes;
    QTemporaryDir m_out;

    QString dataFolder() const { return QFileInfo(DatabaseManager::instance().databasePath()).absolutePath(); }
    QString out(const QString &name) const { return m_out.path() + QLatin1Char('/') + name; }

private slots:
    void initTestCase()
    {
        QVERIFY(m_app.install(QStringLiteral("tst_supportArchive")));
        QVERIFY(m_out.isValid());
    }

    void init()
    {
        QVERIFY(mainwindowtest::openCardWindow(m_db, m_window, m_volumes));
        for (const QString &name : QDir(m_out.path()).entryList(QDir::Files))
            QFile::remove(out(name));
    }
    void cleanup()
    {
        mainwindowtest::closeCardWindow(m_db, m_window, m_volumes);
    }

    // The chosen name keeps a ".zip" ending in any case and gets one otherwise.
    void zipName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("no ending") << "support" << "support.zip";
        QTest::newRow("lower case") << "support.zip" << "support.zip";
        QTest::newRow("mixed case") << "Support.ZiP" << "Support.ZiP";
        QTest::newRow("other ending") << "support.txt" << "support.txt.zip";
    }
    void zipName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        ModalAnswers answers(QStringList(), mainwindowtest::typeIntoFileDialogs({out(typed)}));
        m_window->on_actionCreate_Log_zip_triggered();
        QCOMPARE(answers.titles, QStringList{"Choose where to save zip"});
        QCOMPARE(QDir(m_out.path()).entryList(QDir::Files), QStringList{written});
    }

    // The logs go under "logs", the log being written last of all.
    void logZip()
    {
        const QString logs = logDirectory();
        testfiles::writeFile(logs + QStringLiteral("/a-old.txt"), "old run\n");
        testfiles::writeFile(logs + QStringLiteral("/z/nested.txt"), "nested\n");
        LogThread thread;
        QVERIFY(thread.logToFile());
        logger = &thread;
        ModalAnswers answers(QStringList(), mainwindowtest::typeIntoFileDialogs({out(QStringLiteral("logs.zip"))}));
        m_window->on_actionCreate_Log_zip_triggered();
        logger = nullptr;
        const QStringList names = testzip::entryNames(out(QStringLiteral("logs.zip")));
        QVERIFY2(names.contains(QStringLiteral("logs/a-old.txt")), qPrintable(names.join(' ')));
        QVERIFY2(names.contains(QStringLiteral("logs/z/nested.txt")), qPrintable(names.join(' ')));
        QCOMPARE(names.last(), QStringLiteral("logs/") + QFileInfo(thread.logFileName()).fileName());
        QCOMPARE(answers.titles, QStringList{"Choose where to save zip"});
    }

    // The database and the logs, and of the profile folders only their names.
    void dataFolderZip_data()
    {
        QTest::addColumn<bool>("profiles");
        QTest::newRow("with profile folders") << true;
        QTest::newRow("without") << false;
    }
    void dataFolderZip()
    {
        QFETCH(bool, profiles);
        const QString data = dataFolder();
        QDir(data + QStringLiteral("/Profiles")).removeRecursively();
        if (profiles) {
            testfiles::writeFile(data + QStringLiteral("/Profiles/alice/Summaries.xml.gz"), "private\n");
            testfiles::writeFile(data + QStringLiteral("/Profiles/.hidden/x"), "private\n");
            QVERIFY(QDir().mkpath(data + QStringLiteral("/Profiles/Bob")));
        }
        testfiles::writeFile(logDirectory() + QStringLiteral("/debug.txt"), "log\n");
        ModalAnswers answers(QStringList(), mainwindowtest::typeIntoFileDialogs({out(QStringLiteral("data"))}));
        m_window->on_actionCreate_Quilm_Data_zip_triggered();
        QCOMPARE(answers.titles, QStringList{"Choose where to save zip"});
        const QStringList names = testzip::entryNames(out(QStringLiteral("data.zip")));
        QStringList expected{QFileInfo(DatabaseManager::instance().databasePath()).fileName()};
        for (const QString &name : names) {
            if (name.startsWith(QStringLiteral("logs/")))
                expected << name;
        }
        QVERIFY(expected.contains(QStringLiteral("logs/debug.txt")));
        if (profiles)
            expected << "Profiles/" << "Profiles/.hidden/" << "Profiles/alice/" << "Profiles/Bob/";
        QCOMPARE(names, expected);
        QDir(data + QStringLiteral("/Profiles")).removeRecursively();
    }

    // A card's archive holds its files under a folder named after the device; a place on the card
    // itself is refused until another is chosen.
    void cardZip()
    {
        QVERIFY(Profiles::Create(QStringLiteral("alice")));
        p_profile = nullptr;
        QVERIFY(m_window->OpenProfile(QStringLiteral("alice")));
        resmedcard::Card card;
        card.addNight(QDateTime(QDate(2025, 3, 1), QTime(22, 30)), 60);
        QVERIFY(resmedcard::write(m_volumes->cardPath(), card));
        p_profile->cpap->setAutoImport(true);
        ModalAnswers answers({QStringLiteral("Yes"), QStringLiteral("OK")},
                             mainwindowtest::typeIntoFileDialogs({m_volumes->cardPath() + QStringLiteral("/card.zip"), out("card")}));
        m_window->on_actionCreate_Card_zip_triggered();
        QCOMPARE(answers.titles, (QStringList{"CPAP Data Located", "Choose where to save zip", "Error",
                                              "Choose where to save zip"}));
        QCOMPARE(answers.texts.at(2), QStringLiteral("Please select a location for your zip other than the data card "
                                                     "itself!"));
        QVERIFY(!QFile::exists(m_volumes->cardPath() + QStringLiteral("/card.zip")));
        const QStringList names = testzip::entryNames(out(QStringLiteral("card.zip")));
        const QString prefix = QStringLiteral("ResMed-%1-%2/").arg(card.productCode, card.serial);
        QVERIFY2(names.contains(prefix + QStringLiteral("STR.edf")), qPrintable(names.join(' ')));
        for (const QString &name : names)
            QVERIFY2(name.startsWith(prefix), qPrintable(name));
        QCOMPARE(m_window->importsInProgress(), 0);
    }

    // Abort while the archive is written leaves no archive and no message.
    void abortedArchive()
    {
        testfiles::writeFile(logDirectory() + QStringLiteral("/big.txt"), QByteArray(4 << 20, 'x'));
        ModalAnswers answers(QStringList(), mainwindowtest::typeIntoFileDialogs({out(QStringLiteral("aborted.zip"))}));
        ArchiveAborter aborter;
        m_window->on_actionCreate_Quilm_Data_zip_triggered();
        QVERIFY(aborter.pressed);
        QCOMPARE(answers.titles.join('|') + answers.texts.join('|'), QStringLiteral("Choose where to save zip"));
        QCOMPARE(QDir(m_out.path()).entryList(QDir::Files), QStringList());
        QFile::remove(logDirectory() + QStringLiteral("/big.txt"));
    }

    // A fresh home has no Documents folder yet: the archive goes where it is offered, the folder
    // made for it, with no word of failure.
    void freshHomeGetsDocuments_data()
    {
        QTest::addColumn<bool>("dataFolder");
        QTest::newRow("logs") << false;
        QTest::newRow("data folder") << true;
    }
    void freshHomeGetsDocuments()
    {
        QFETCH(bool, dataFolder);
        const QString name =
            dataFolder ? QFileInfo(this->dataFolder()).fileName() + QStringLiteral(".zip") : QStringLiteral("Quilm-logs.zip");
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", home.filePath(".config").toLocal8Bit());
        QString offered;
        QStringList titles;
        {
            // The offered file taken as it stands.
            ModalAnswers answers(QStringList(), [&offered](QWidget *modal) {
                auto *dialog = qobject_cast<QFileDialog *>(modal);
                if (!dialog)
                    return false;
                offered = dialog->selectedFiles().value(0);
                dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(offered);
                QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
                return true;
            });
            if (dataFolder)
                m_window->on_actionCreate_Quilm_Data_zip_triggered();
            else
                m_window->on_actionCreate_Log_zip_triggered();
            titles = answers.titles;
        }
        qputenv("HOME", oldHome);
        qputenv("XDG_CONFIG_HOME", oldConfig);
        QCOMPARE(titles, QStringList{"Choose where to save zip"});
        QCOMPARE(offered, home.filePath(QStringLiteral("Documents/") + name));
        QVERIFY(!testzip::entryNames(offered).isEmpty());
    }

    // Nobody to choose a file: nothing is written.
    void nobodyToAsk()
    {
        m_window->on_actionCreate_Log_zip_triggered();
        m_window->on_actionCreate_Quilm_Data_zip_triggered();
        QCOMPARE(QDir(m_out.path()).entryList(QDir::Files), QStringList());
    }
};

QUILM_TEST_MAIN(TestSupportArchive)
#include "tst_supportArchive.moc"
