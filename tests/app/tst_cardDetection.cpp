#include "app/mainwindow/cardDetection.h"
#include "app/mainwindow/importDialogScan.h"
#include "app/mainwindow/mainWindow.h"
#include "app/mainwindow/platform/mountedVolumes.h"
#include "mainWindowTestSetup.h"

#include "DormLib/common/progressDialog.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"

#include "support/logCapture.h"
#include "support/modalAnswers.h"
#include "support/recordedRows.h"
#include "support/resmed/resmedCard.h"
#include "support/testFiles.h"
#include "support/yuwell/yuwellFolder.h"
#include "support/yuwell/yuwellImporter.h"
#include "support/testMain.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

namespace {

const QString kSerial = QStringLiteral("23192876543");

// Writes a ResMed card of nights nights into root.
bool writeCard(const QString &root, int nights, const QString &serial = kSerial)
{
    resmedcard::Card card;
    card.serial = serial;
    for (int i = 0; i < nights; ++i)
        card.addNight(QDateTime(QDate(2025, 3, 1 + i), QTime(22, 30)), 60);
    return resmedcard::write(root, card);
}

} // namespace

class TestCardDetection : public QObject
{
    Q_OBJECT

private:
    profilefolder::App m_app;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<FakeMountedVolumes> m_volumes;
    QTemporaryDir m_elsewhere;

    int sessions() const { return recordedrows::rowCount(*m_db, QStringLiteral("sessions")); }
    QString lastPath() const { return p_profile->value(QStringLiteral("LastCPAPPath")).toString(); }

    // Runs work once the wait window is up; false from the window's point of view when none came.
    static void whenWaiting(const std::function<void(ImportDialogScan *)> &work, int afterMs = 100)
    {
        QTimer::singleShot(afterMs, [work]() {
            if (auto *scan = mainwin->findChild<ImportDialogScan *>())
                work(scan);
        });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_app.install(QStringLiteral("tst_cardDetection")));
        QVERIFY(m_elsewhere.isValid());
    }

    void init()
    {
        QVERIFY(mainwindowtest::openCardWindow(m_db, m_window, m_volumes));
        QVERIFY(Profiles::Create(QStringLiteral("alice")));
        p_profile = nullptr;
        QVERIFY(m_window->OpenProfile(QStringLiteral("alice")));
        m_window->setCardWaitLimit(5000);
        appSettings->setHasSDCardImport(false);
    }
    void cleanup()
    {
        mainwindowtest::closeCardWindow(m_db, m_window, m_volumes);
    }

    // Only FAT volumes that are ready count as card volumes.
    void cardVolumes_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("logged");
        QTest::newRow("vfat") << QByteArray("vfat") << true << true << "Adding \"CARD\" on \"/media/card\" to drivelist";
        QTest::newRow("exfat") << QByteArray("exfat") << true << true << "Adding \"CARD\" on \"/media/card\" to drivelist";
        QTest::newRow("msdosfs") << QByteArray("msdosfs") << true << true
                                 << "Adding \"CARD\" on \"/media/card\" to drivelist";
        QTest::newRow("not ready") << QByteArray("vfat") << false << false << QString();
        QTest::newRow("ext4") << QByteArray("ext4") << true << false << QString();
        QTest::newRow("shared folder") << QByteArray("9p") << true << false << "Crostini filesystem 9p found";
    }
    void cardVolumes()
    {
        QFETCH(QByteArray, type);
        QFETCH(bool, ready);
        QFETCH(bool, listed);
        QFETCH(QString, logged);
        m_volumes->list = {MountedVolume{QStringLiteral("/media/card"), QStringLiteral("CARD"), type, true, ready}};
        LogCapture log;
        QCOMPARE(listCardVolumes(), listed ? QStringList{QStringLiteral("/media/card")} : QStringList());
        QCOMPARE(log.texts(QtDebugMsg), logged.isEmpty() ? QStringList() : QStringList{logged});
    }

    void deviceText_data()
    {
        QTest::addColumn<QString>("brand");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("text");
        QTest::newRow("all known") << "ResMed" << "AirSense 10" << "S10" << "ResMed AirSense 10 (S1)";
        QTest::newRow("no model") << "ResMed" << "" << "S10" << "ResMed S10 (S1)";
        QTest::newRow("nothing but the loader") << "" << "" << "" << "Loader Loader (S1)";
    }
    void deviceText()
    {
        QFETCH(QString, brand);
        QFETCH(QString, model);
        QFETCH(QString, series);
        QFETCH(QString, text);
        const MachineInfo info(MT_CPAP, 0, QStringLiteral("Loader"), brand, model, QString(), QStringLiteral("S1"),
                               series);
        QCOMPARE(describeDevice(info), text);
    }

    // A card on a FAT volume is found, confirmed and imported; where it came from is remembered.
    void importCommandImportsCard_data()
    {
        QTest::addColumn<bool>("autoImport");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("confirmed") << false << QStringList{"CPAP Data Located"};
        QTest::newRow("automatic") << true << QStringList();
    }
    void importCommandImportsCard()
    {
        QFETCH(bool, autoImport);
        QFETCH(QStringList, boxes);
        QVERIFY(writeCard(m_volumes->cardPath(), 2));
        p_profile->cpap->setAutoImport(autoImport);
        ModalAnswers answers({QStringLiteral("Yes")});
        m_window->on_action_Import_Data_triggered();
        QCOMPARE(answers.titles, boxes);
        if (!autoImport)
            QVERIFY2(answers.texts.first().contains(m_volumes->cardPath()), qPrintable(answers.texts.first()));
        QCOMPARE(sessions(), 2);
        QCOMPARE(lastPath(), m_volumes->cardPath());
        QCOMPARE(p_profile->cpap->lastSDCardSerial(), kSerial);
        QCOMPARE(p_profile->cpap->lastSDCardLoader(), QStringLiteral("ResMed"));
        QVERIFY(appSettings->hasSDCardImport());
        QCOMPARE(m_window->importsInProgress(), 0);
        QCOMPARE(m_window->findChild<ImportDialogScan *>(), nullptr);
    }

    // The last import location is taken at once, without the wait window; a folder off the card
    // volumes does not become the card the next one is compared with.
    void lastLocationWithoutWaiting()
    {
        const QString copy = m_elsewhere.path() + QStringLiteral("/copy");
        QVERIFY(writeCard(copy, 1));
        (*p_profile)[QStringLiteral("LastCPAPPath")] = copy;
        p_profile->cpap->setAutoImport(true);
        LogCapture log;
        m_window->on_action_Import_Data_triggered();
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Found existing \"ResMed\" datacard at \"%1\"").arg(copy)), 1);
        for (const QString &line : log.texts(QtDebugMsg))
            QVERIFY2(!line.startsWith(QStringLiteral("Drive list size:")), qPrintable(line));
        QCOMPARE(sessions(), 1);
        QCOMPARE(lastPath(), copy);
        QVERIFY(p_profile->cpap->lastSDCardSerial().isEmpty());
        QVERIFY(!appSettings->hasSDCardImport());
    }

    // A card that appears while the window waits is found on the next look; the bar shows the
    // time spent waiting.
    void cardInsertedWhileWaiting()
    {
        p_profile->cpap->setAutoImport(true);
        int progressSeen = -1;
        const QString card = m_volumes->cardPath();
        whenWaiting([card](ImportDialogScan *) { QVERIFY(writeCard(card, 1)); }, 1500);
        whenWaiting([&progressSeen](ImportDialogScan *scan) {
            progressSeen = scan->findChild<QProgressBar *>()->value();
        }, 2900);
        QElapsedTimer time;
        time.start();
        LogCapture log;
        m_window->on_action_Import_Data_triggered();
        QVERIFY(time.elapsed() >= 2000);
        QVERIFY(progressSeen >= 1000);
        QCOMPARE(sessions(), 1);
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Found \"ResMed\" datacard at \"%1\"").arg(card)), 1);
    }

    // Cancel on the wait window ends the command: no question, no folder dialog, nothing imported.
    void waitCancelled()
    {
        ModalAnswers answers;
        bool drawn = false;
        whenWaiting([&drawn](ImportDialogScan *scan) {
            drawn = scan->grab().save(testfiles::picturePath(QStringLiteral("cardWait.png")));
            scan->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
        });
        LogCapture log;
        m_window->on_action_Import_Data_triggered();
        // The wait ends at its next look for a card, not at its limit: a look before Cancel at most.
        const QStringList looks = log.containing(QStringLiteral("Drive list size:"));
        QVERIFY2(looks.size() <= 2, qPrintable(looks.join('\n')));
        QVERIFY(drawn);
        QVERIFY(m_window->cardScanCancelled);
        QCOMPARE(answers.titles, QStringList());
        QCOMPARE(sessions(), 0);
        QCOMPARE(m_window->importsInProgress(), 0);
    }

    // "Choose a folder" on the wait window, or "Specify" on the question, leads to the folder
    // dialog; the folder chosen there is imported.
    void folderChosenByHand_data()
    {
        QTest::addColumn<bool>("cardPresent");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("choose a folder") << false << QStringList{"Find your CPAP data card"};
        QTest::newRow("specify") << true << QStringList{"CPAP Data Located", "Find your CPAP data card"};
    }
    void folderChosenByHand()
    {
        QFETCH(bool, cardPresent);
        QFETCH(QStringList, titles);
        if (cardPresent)
            QVERIFY(writeCard(m_volumes->cardPath(), 1));
        const QString copy = m_elsewhere.path() + QStringLiteral("/chosen");
        QVERIFY(writeCard(copy, 2));
        ModalAnswers answers({QStringLiteral("Specify")}, mainwindowtest::typeIntoFileDialogs({copy}));
        if (!cardPresent)
            whenWaiting([](ImportDialogScan *scan) {
                scan->findChild<QPushButton *>(QStringLiteral("chooseFolderButton"))->click();
            });
        m_window->on_action_Import_Data_triggered();
        QCOMPARE(answers.titles, titles);
        QCOMPARE(sessions(), 2);
        QCOMPARE(lastPath(), copy);
    }

    // A card of another device than the last one: the user is asked and may refuse.
    void differentCard_data()
    {
        QTest::addColumn<QString>("lastSerial");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<int>("imported");
        QTest::newRow("same device") << kSerial << "" << QStringList{"CPAP Data Located"} << 1;
        QTest::newRow("no device before") << "" << "" << QStringList{"CPAP Data Located"} << 1;
        QTest::newRow("other, refused") << "111" << "Cancel" << QStringList{"Different CPAP Machine Detected"} << 0;
        QTest::newRow("other, continued")
            << "111" << "Continue" << QStringList{"Different CPAP Machine Detected", "CPAP Data Located"} << 1;
    }
    void differentCard()
    {
        QFETCH(QString, lastSerial);
        QFETCH(QString, answer);
        QFETCH(QStringList, titles);
        QFETCH(int, imported);
        QVERIFY(writeCard(m_volumes->cardPath(), 1));
        p_profile->cpap->setWarnOnDifferentSDCard(true);
        p_profile->cpap->setLastSDCardSerial(lastSerial);
        p_profile->cpap->setLastSDCardLoader(QStringLiteral("ResMed"));
        QStringList buttons;
        if (!answer.isEmpty())
            buttons << answer;
        buttons << QStringLiteral("Yes");
        ModalAnswers answers(buttons);
        m_window->on_action_Import_Data_triggered();
        QCOMPARE(answers.titles, titles);
        if (!answer.isEmpty())
            QVERIFY2(answers.texts.first().contains(QStringLiteral("Last imported: ResMed (111)\nThis card: ResMed ")
                                                    + QStringLiteral("AirSense")),
                     qPrintable(answers.texts.first()));
        QCOMPARE(sessions(), imported);
        QCOMPARE(p_profile->cpap->lastSDCardSerial(), imported ? kSerial : lastSerial);
    }

    // A card whose device names itself with markup is named in both boxes as it stands.
    void deviceWordsStayText()
    {
        const QString words = QString::fromLatin1(kMarkupWords);
        resmedcard::Card card;
        card.serial = kSerial;
        card.productName = QString(words).replace(QLatin1Char(' '), QLatin1Char('_'));
        card.addNight(QDateTime(QDate(2025, 3, 1), QTime(22, 30)), 60);
        QVERIFY(resmedcard::write(m_volumes->cardPath(), card));
        p_profile->cpap->setWarnOnDifferentSDCard(true);
        p_profile->cpap->setLastSDCardSerial(QStringLiteral("111"));
        p_profile->cpap->setLastSDCardLoader(QStringLiteral("ResMed"));
        ModalAnswers answers({QStringLiteral("Continue"), QStringLiteral("Cancel")});
        m_window->on_action_Import_Data_triggered();
        QCOMPARE(answers.titles, (QStringList{"Different CPAP Machine Detected", "CPAP Data Located"}));
        for (const QString &shown : std::as_const(answers.shown))
            QVERIFY2(shown.contains(words), qPrintable(shown));
        QCOMPARE(sessions(), 0);
    }

    // A Yuwell folder, whose files name no device series, shows the Yuwell picture in the box
    // that asks and in the import's progress window, as the Welcome page does.
    void loaderPictureInImportWindows()
    {
        registerLoader(yuwellfolder::importer().release());
        MachineLoader *yuwell = findLoader(QStringLiteral("Yuwell"));
        QVERIFY(yuwell);
        const QString root = m_volumes->cardPath();
        const QDateTime start(QDate(2025, 3, 1), QTime(22, 0));
        QVERIFY(yuwellfolder::writeFile(root + "/RunLog.bys", "log"));
        QVERIFY(yuwellfolder::writeFile(root + "/s1/01s.bys",
                                        yuwellfolder::sessionFileE(start, start.addSecs(3600), "YH0000000000000E")));
        QVERIFY(yuwellfolder::writeFile(root + "/s1/01m.bys", yuwellfolder::minuteFileE({{}, {}})));
        const QImage picture = QPixmap(QStringLiteral(":/icons/yuwell.png"))
                                   .scaled(64, 64, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                   .toImage();
        QImage progressPicture;
        const auto seen = connect(yuwell, &MachineLoader::updateMessage, m_window.get(), [&progressPicture]() {
            for (ProgressDialog *progress : mainwin->findChildren<ProgressDialog *>()) {
                if (progress->isVisible() && progress->imageLabel)
                    progressPicture = progress->imageLabel->pixmap().toImage();
            }
        });
        ModalAnswers answers({QStringLiteral("Yes")});
        m_window->on_action_Import_Data_triggered();
        disconnect(seen);
        QCOMPARE(answers.titles, QStringList{"CPAP Data Located"});
        QVERIFY(!picture.isNull());
        QVERIFY(answers.icons.first() == picture);
        QVERIFY(progressPicture == picture);
        QCOMPARE(sessions(), 1);
    }

    // Abort on the import's progress window stores nothing, and the command can run again.
    void importAborted()
    {
        QVERIFY(writeCard(m_volumes->cardPath(), 3));
        p_profile->cpap->setAutoImport(true);
        // Pressed as soon as the loader first reports its progress, inside the import.
        bool aborted = false;
        MachineLoader *loader = loadersOfType(MT_CPAP).first();
        const auto pressed = connect(loader, &MachineLoader::setProgressMax, m_window.get(), [&aborted]() {
            for (ProgressDialog *progress : mainwin->findChildren<ProgressDialog *>()) {
                if (!aborted && progress->isVisible()) {
                    aborted = true;
                    progress->onAbortClicked();
                }
            }
        });
        m_window->on_action_Import_Data_triggered();
        disconnect(pressed);
        QVERIFY(aborted);
        QCOMPARE(sessions(), 0);
        QCOMPARE(m_window->importsInProgress(), 0);
    }
};

QUILM_TEST_MAIN(TestCardDetection)
#include "tst_cardDetection.moc"
