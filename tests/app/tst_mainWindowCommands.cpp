#include "app/mainwindow/mainWindow.h"
#include "mainWindowTestSetup.h"

#include "DormLib/database/deviceTimeCorrectionRepository.h"
#include "DormLib/database/profileRepository.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "DormLib/profiles/userInfo.h"
#include "DormLib/schema/schema.h"
#include "dialogs/backupDialog.h"
#include "dialogs/deviceTimeCorrectionDialog.h"
#include "dialogs/exportCsv.h"
#include "dialogs/journalNotesDialog.h"
#include "pages/daily.h"
#include "pages/overview.h"

#include "support/legacyProfileFolder.h"
#include "support/modalAnswers.h"
#include "support/resmed/resmedCard.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QToolButton>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QStandardPaths>
#include <QTextEdit>
#include <QtTest>

namespace {

const QDate kFirstNight(2025, 3, 1);
const QDate kLastNight(2025, 3, 2);
const QString kOxiSerial = QStringLiteral("OX1");
const QString kJournalKey = QStringLiteral("LastJouralPath");

// Records the file a dialog offers (the folder it starts in when it offers none), then types name,
// or cancels when name is empty.
ModalAnswers::DialogAnswer answerFileDialog(const QString &name, QString *offered)
{
    return [name, offered](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return false;
        if (offered)
            *offered = dialog->selectedFiles().value(0, dialog->directory().absolutePath());
        if (name.isEmpty()) {
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
            return true;
        }
        if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            edit->setText(name);
        QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
        return true;
    };
}

} // namespace

class TestMainWindowCommands : public QObject
{
    Q_OBJECT

private:
    profilefolder::App m_app;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<MainWindow> m_window;
    QTemporaryDir m_out;

    Machine *cpap() const { return p_profile->GetMachines(MT_CPAP).value(0); }
    Machine *oximeter() const { return p_profile->lookupMachine(kOxiSerial, QStringLiteral("TestOxi")); }
    Machine *journal() const { return p_profile->GetMachines(MT_JOURNAL).value(0); }
    int activeCorrections(Machine *machine) const
    {
        return int(DeviceTimeCorrectionRepository().findActive(machine->m_databaseId).size());
    }
    QString out(const QString &name) const { return m_out.filePath(name); }

    // Alex's profile with two nights of a ResMed card, the daily page on the last one.
    void makeProfile()
    {
        QVERIFY(Profiles::Create(QStringLiteral("Alex")));
        p_profile = nullptr;
        QVERIFY(m_window->OpenProfile(QStringLiteral("Alex")));
        QCoreApplication::processEvents();
        resmedcard::Card card;
        for (const QDate &day : {kFirstNight, kLastNight})
            card.addNight(QDateTime(day, QTime(22, 30)), 60);
        const QString path = out(QStringLiteral("card"));
        QVERIFY(resmedcard::write(path, card));
        QVERIFY(m_window->importCPAPFromPath(path, true));
        QVERIFY(cpap());
        m_window->daily()->LoadDate(kLastNight);
        QTRY_COMPARE(m_window->daily()->shownDate(), kLastNight);
    }

    // A clock correction of a minute from the first night on, in force for the machine.
    void correct(Machine *machine)
    {
        DeviceTimeCorrection correction;
        correction.machine_id = machine->m_databaseId;
        correction.date_from = kFirstNight.toString(Qt::ISODate);
        correction.type = QStringLiteral("offset");
        correction.offset_ms = 60000;
        QVERIFY(DeviceTimeCorrectionRepository().create(correction) > 0);
        machine->loadClockCorrections();
        QCOMPARE(machine->clockOffset(kLastNight), qint64(60000));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_app.install(QStringLiteral("tst_mainWindowCommands")));
        QVERIFY(m_out.isValid());
    }
    void init()
    {
        QVERIFY(mainwindowtest::openWindow(m_db, m_window, []() { registerLoader(resmedcard::importer().release()); }));
    }
    void cleanup()
    {
        mainwindowtest::closeWindow(m_db, m_window, []() { deleteLoaders(); });
        QDir(m_out.path()).removeRecursively();
        QDir().mkpath(m_out.path());
    }

    void purgeTimeCorrections_data()
    {
        QTest::addColumn<QString>("answer"); // empty: nobody there to answer
        QTest::addColumn<bool>("purged");
        QTest::newRow("yes") << "Yes" << true;
        QTest::newRow("cancel") << "Cancel" << false;
        QTest::newRow("nobody") << "" << false;
    }
    void purgeTimeCorrections()
    {
        QFETCH(QString, answer);
        QFETCH(bool, purged);
        makeProfile();
        Machine *oxi = p_profile->CreateMachine(MachineInfo(MT_OXIMETER, 0, QStringLiteral("TestOxi"),
                                                            QStringLiteral("Oxi"), QStringLiteral("One"), QString(),
                                                            kOxiSerial, QString()));
        QVERIFY(oxi && oxi->SaveToDatabase());
        for (Machine *machine : {cpap(), oxi, journal()})
            correct(machine);
        const int journalSessions = int(journal()->sessionList().size());
        const QVariant rows = m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM device_time_corrections"));

        QStringList boxes;
        if (answer.isEmpty()) {
            m_window->on_actionPurgeAllTimeCorrections_triggered();
        } else {
            ModalAnswers answers({answer});
            m_window->on_actionPurgeAllTimeCorrections_triggered();
            boxes = answers.titles;
            QCOMPARE(answers.texts,
                     QStringList{"This will permanently delete all time corrections for every device "
                                 "in this profile.\n\nAre you sure?"});
        }
        QCOMPARE(boxes, answer.isEmpty() ? QStringList() : QStringList{"Purge All Time Corrections"});
        for (Machine *machine : {cpap(), oxi}) {
            QCOMPARE(activeCorrections(machine), purged ? 0 : 1);
            QCOMPARE(machine->clockOffset(kLastNight), purged ? qint64(0) : qint64(60000));
        }
        // The journal is no device; the history stays in the table.
        QCOMPARE(activeCorrections(journal()), 1);
        QCOMPARE(int(journal()->sessionList().size()), journalSessions);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM device_time_corrections")), rows);
    }

    // A correction that cannot be withdrawn stays in force in memory as in the database.
    void purgeThatFailsKeepsCorrection()
    {
        makeProfile();
        correct(cpap());
        QVERIFY(
            m_db->exec(QStringLiteral("CREATE TRIGGER keep_corrections BEFORE UPDATE ON device_time_corrections "
                                      "BEGIN SELECT RAISE(ABORT, 'kept'); END")));
        ModalAnswers answers({"Yes"});
        m_window->on_actionPurgeAllTimeCorrections_triggered();
        QCOMPARE(activeCorrections(cpap()), 1);
        QCOMPARE(cpap()->clockOffset(kLastNight), qint64(60000));
    }

    // One clock-correction dialog at a time, on the day the daily page shows; the instructions
    // come first unless the profile skips them, and closing them opens nothing.
    void timeCorrectionsDialog_data()
    {
        QTest::addColumn<bool>("skipInstructions");
        QTest::addColumn<QString>("instructions"); // how the instructions are left; empty: nobody there
        QTest::addColumn<bool>("opened");
        QTest::newRow("instructions skipped") << true << "" << true;
        QTest::newRow("instructions accepted") << false << "accept" << true;
        QTest::newRow("instructions closed") << false << "reject" << false;
        QTest::newRow("nobody to read them") << false << "" << false;
    }
    void timeCorrectionsDialog()
    {
        QFETCH(bool, skipInstructions);
        QFETCH(QString, instructions);
        QFETCH(bool, opened);
        makeProfile();
        p_profile->general->setSkipTimeAlignWelcome(skipInstructions);
        const auto shownDay = [this]() {
            return m_window->timeCorrectionDialog()->findChild<QLabel *>(QStringLiteral("activeDateLabel"))->text();
        };
        if (instructions.isEmpty()) {
            m_window->on_actionTime_Corrections_triggered();
        } else {
            ModalAnswers answers({}, [&](QWidget *dialog) {
                auto *shown = qobject_cast<QDialog *>(dialog);
                if (!shown)
                    return false;
                instructions == QLatin1String("accept") ? shown->accept() : shown->reject();
                return true;
            });
            m_window->on_actionTime_Corrections_triggered();
        }
        QCOMPARE(m_window->timeCorrectionDialog() != nullptr, opened);
        if (!opened)
            return;
        QPointer<QDialog> first = m_window->timeCorrectionDialog();
        QVERIFY(first->isVisible());
        QVERIFY(shownDay().contains(kLastNight.toString(Qt::ISODate)));

        // The daily page moves it along; the command brings the same dialog back.
        m_window->daily()->LoadDate(kFirstNight);
        QTRY_VERIFY(shownDay().contains(kFirstNight.toString(Qt::ISODate)));
        p_profile->general->setSkipTimeAlignWelcome(true);
        m_window->on_actionTime_Corrections_triggered();
        QCOMPARE(m_window->timeCorrectionDialog(), first.data());

        // It holds the profile's devices: it goes with the profile.
        m_window->closeCurrentProfile();
        QVERIFY(first.isNull());
        QVERIFY(!m_window->timeCorrectionDialog());
    }

    // A 1.x profile folder becomes a profile of its own, with its source noted; the open profile
    // stays open. A folder that is none fails with the importer's words.
    void importLegacyProfile_data()
    {
        QTest::addColumn<bool>("withMachineList");
        QTest::addColumn<QString>("title");
        QTest::newRow("1.x profile") << true << "Import Complete";
        QTest::newRow("not a profile folder") << false << "Import Failed";
    }
    void importLegacyProfile()
    {
        QFETCH(bool, withMachineList);
        QFETCH(QString, title);
        makeProfile();
        Profile *open = p_profile;
        const QString source = out(QStringLiteral("old/Profiles/sam"));
        QVERIFY(QDir().mkpath(source));
        if (withMachineList) {
            legacyprofile::MachineEntry cpap{0x1234, 1, QStringLiteral("ResMed"), QStringLiteral("ResMed"),
                                             QStringLiteral("AirSense 10"), QStringLiteral("23111111111")};
            QVERIFY(testfiles::writeFile(source + QStringLiteral("/machines.xml"), legacyprofile::machinesXml({cpap})));
            QVERIFY(QDir().mkpath(source + QStringLiteral("/ResMed_23111111111/Summaries")));
        }

        ModalAnswers answers;
        QCOMPARE(m_window->importLegacyProfile(source, QStringLiteral("Sam")), withMachineList);
        QCOMPARE(answers.titles, QStringList{title});
        QCOMPARE(p_profile, open);
        const ProfileRecord row = ProfileRepository().findByUsername(QStringLiteral("Sam"));
        QCOMPARE(row.id > 0, withMachineList);
        if (withMachineList) {
            QCOMPARE(m_db->scalar(QStringLiteral("SELECT value FROM profile_preferences WHERE profile_id = ? AND "
                                                 "category = 'profile' AND key = 'Source'"),
                                  {row.id})
                         .toString(),
                     QStringLiteral("Import"));
            QCOMPARE(Profiles::Get(QStringLiteral("Alex")), open);
            QVERIFY(Profiles::Get(QStringLiteral("Sam")));
            QCOMPARE(m_window->tabWidget()->currentIndex(), 0);
        } else {
            QVERIFY(answers.texts.value(0).startsWith(QStringLiteral("Failed to import profile:\n")));
        }
    }

    void exportJournal_data()
    {
        QTest::addColumn<QString>("remembered"); // "out", "gone" or "" (never exported)
        QTest::addColumn<bool>("documents");
        QTest::newRow("remembered folder") << "out" << false;
        QTest::newRow("folder gone") << "gone" << true;
        QTest::newRow("first export") << "" << true;
    }
    void exportJournal()
    {
        QFETCH(QString, remembered);
        QFETCH(bool, documents);
        makeProfile();
        if (remembered == QLatin1String("out")) {
            (*p_profile)[kJournalKey] = m_out.path();
        } else if (remembered == QLatin1String("gone")) {
            QVERIFY(QDir().mkpath(out(QStringLiteral("gone"))));
            (*p_profile)[kJournalKey] = out(QStringLiteral("gone"));
            QVERIFY(QDir(out(QStringLiteral("gone"))).removeRecursively());
        }
        const QString start = documents ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                        : m_out.path();
        QVERIFY(QDir().mkpath(start));

        QString offered;
        const QString file = out(QStringLiteral("saved/journal.xml"));
        QVERIFY(QDir().mkpath(out(QStringLiteral("saved"))));
        ModalAnswers answers({}, answerFileDialog(file, &offered));
        m_window->on_actionExport_Journal_triggered();
        QCOMPARE(answers.titles, QStringList({"Choose where to save the journal", "Information"}));
        QCOMPARE(QDir::cleanPath(offered), QDir::cleanPath(start + QStringLiteral("/Alex's Journal.xml")));
        QVERIFY(QFile::exists(file));
        QCOMPARE(p_profile->value(kJournalKey).toString(), out(QStringLiteral("saved")));
    }

    void importJournal_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::newRow("imported") << true;
        QTest::newRow("cancelled") << false;
    }
    void importJournal()
    {
        QFETCH(bool, chosen);
        makeProfile();
        (*p_profile)[kJournalKey] = m_out.path();
        const QString file = out(QStringLiteral("in/journal.xml"));
        testfiles::writeFile(file,
                             QStringLiteral("<Quilm><Journal username=\"Alex\"><day date=\"%1\"><note>"
                                            "<text>from the file</text></note></day></Journal></Quilm>")
                                 .arg(kLastNight.toString(Qt::ISODate))
                                 .toUtf8());

        QString offered;
        ModalAnswers answers({}, answerFileDialog(chosen ? file : QString(), &offered));
        m_window->on_actionImport_Journal_triggered();
        QCOMPARE(answers.titles, QStringList{"Choose where to read journal"});
        QCOMPARE(offered, m_out.path());
        QCOMPARE(p_profile->value(kJournalKey).toString(), chosen ? out(QStringLiteral("in")) : m_out.path());

        Daily *daily = m_window->daily();
        auto *notes = daily->findChild<QTextEdit *>(QStringLiteral("JournalNotes"));
        QCOMPARE(notes->toPlainText().contains(QStringLiteral("from the file")), chosen);
        // Leaving the day writes the page's notes back: the imported note survives it.
        daily->LoadDate(kFirstNight);
        QTRY_COMPARE(daily->shownDate(), kFirstNight);
        Day *day = p_profile->GetDay(kLastNight, MT_JOURNAL);
        Session *session = day ? day->firstSession(MT_JOURNAL) : nullptr;
        const QString stored = session ? session->settings().value(ch::Journal).toString() : QString();
        QCOMPARE(stored.contains(QStringLiteral("from the file")), chosen);
    }

    void commandsNeedingProfile_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("import journal") << "on_actionImport_Journal_triggered"
                                        << "Import Journal"
                                        << "No profile is currently open.";
        QTest::newRow("export journal") << "on_actionExport_Journal_triggered"
                                        << "Export Journal"
                                        << "No profile is currently open.";
        QTest::newRow("export review") << "on_actionExport_Review_triggered"
                                       << "Information"
                                       << "Export review is not yet implemented";
        QTest::newRow("report a bug") << "on_actionReport_a_Bug_triggered"
                                      << "Error"
                                      << "Reporting issues is not yet implemented";
    }
    // Without a profile: one box and nothing else (no file dialog follows).
    void commandsNeedingProfile()
    {
        QFETCH(QString, command);
        QFETCH(QString, title);
        QFETCH(QString, text);
        ModalAnswers answers;
        QVERIFY(QMetaObject::invokeMethod(m_window.get(), command.toLatin1().constData()));
        QCOMPARE(answers.titles, QStringList{title});
        QCOMPARE(answers.texts, QStringList{text});
    }

    void reloadKeepsTab()
    {
        makeProfile();
        QTabWidget *tabs = m_window->tabWidget();
        Daily *before = m_window->daily();
        const int index = tabs->indexOf(before);
        QVERIFY(index > 0);
        tabs->setCurrentIndex(index);
        m_window->reloadProfile();
        QVERIFY(p_profile);
        QCOMPARE(p_profile->user->userName(), QStringLiteral("Alex"));
        QVERIFY(m_window->daily());
        QCOMPARE(tabs->currentIndex(), index);
        QCOMPARE(tabs->currentWidget(), static_cast<QWidget *>(m_window->daily()));

        m_window->closeCurrentProfile();
        m_window->reloadProfile();
        QVERIFY(!p_profile);
    }

    void printShownTab_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("fileName"); // empty: nothing printed
        QTest::newRow("daily page") << "daily" << QStringLiteral("Daily_Alex_2025-03-02.pdf");
        // The overview's report is dated the day it is printed.
        QTest::newRow("overview page") << "overview"
                                       << QStringLiteral("Overview_Alex_%1.pdf")
                                              .arg(QDate::currentDate().toString(Qt::ISODate));
        QTest::newRow("profile selector") << "selector" << QString();
    }
    void printShownTab()
    {
        QFETCH(QString, shown);
        QFETCH(QString, fileName);
        makeProfile();
        QTabWidget *tabs = m_window->tabWidget();
        QWidget *page = shown == QLatin1String("daily")      ? static_cast<QWidget *>(m_window->daily())
                        : shown == QLatin1String("overview") ? static_cast<QWidget *>(m_window->overview())
                                                             : tabs->widget(0);
        QVERIFY(page);
        tabs->setCurrentWidget(page);
        const QString pdf = out(QStringLiteral("report.pdf"));
        QString offered;
        m_window->setPrinterSetup([&offered, pdf](QPrinter &printer) {
            offered = printer.outputFileName();
            printer.setOutputFileName(pdf);
            return true;
        });
        m_window->on_actionPrint_Report_triggered();
        QCOMPARE(QFile::exists(pdf), !fileName.isEmpty());
        QCOMPARE(QFileInfo(offered).fileName(), fileName);
    }

    // Backup opens its dialog over the window on the open profile and forgets it once closed.
    void backupCommand()
    {
        QVERIFY(Profiles::Create(QStringLiteral("Alex")));
        p_profile = nullptr;
        QVERIFY(m_window->OpenProfile(QStringLiteral("Alex")));
        QPointer<BackupDialog> opened;
        QString profile;
        {
            ModalAnswers answers({}, [&](QWidget *modal) {
                auto *dialog = qobject_cast<BackupDialog *>(modal);
                if (!dialog)
                    return false;
                opened = dialog;
                profile = dialog->findChild<QComboBox *>(QStringLiteral("profileCombo"))->currentText();
                QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
                return true;
            });
            QAction *action = m_window->findChild<QAction *>(QStringLiteral("actionBackup_Profile"));
            QVERIFY(action && action->isEnabled());
            action->trigger();
            QCOMPARE(answers.titles, QStringList{"Backup Profile"});
        }
        QCOMPARE(profile, QStringLiteral("Alex"));
        QVERIFY(opened.isNull());
    }

    // The export commands work on the open profile: the journal notes preselect it, and the older
    // CSV export starts in the remembered folder, remembers the new one and writes the nights.
    void exportCommands()
    {
        makeProfile();
        QString journalProfile;
        {
            ModalAnswers answers({}, [&](QWidget *modal) {
                auto *dialog = qobject_cast<JournalNotesDialog *>(modal);
                if (!dialog)
                    return false;
                journalProfile = dialog->findChild<QComboBox *>(QStringLiteral("profileCombo"))->currentText();
                QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
                return true;
            });
            m_window->on_actionExport_Journal_Notes_triggered();
        }
        QCOMPARE(journalProfile, QStringLiteral("Alex"));

        const QString key = QStringLiteral("LastExportCsvPath");
        (*p_profile)[key] = m_out.path();
        QVERIFY(QDir().mkpath(out(QStringLiteral("saved"))));
        const QString file = out(QStringLiteral("saved/nights.csv"));
        QString offered;
        const ModalAnswers::DialogAnswer chooseFile = answerFileDialog(file, &offered);
        // The export dialog is modal again once the file chooser closes: it is driven once only.
        bool driven = false;
        {
            ModalAnswers answers({}, [&](QWidget *modal) {
                if (chooseFile(modal))
                    return true;
                auto *dialog = qobject_cast<ExportCSV *>(modal);
                if (!dialog || driven)
                    return false;
                driven = true;
                dialog->findChild<QComboBox *>(QStringLiteral("quickRangeCombo"))->setCurrentText(QStringLiteral("Everything"));
                dialog->on_quickRangeCombo_activated(6);
                // The file choice runs its own modal dialog before the export.
                QTimer::singleShot(0, dialog, [dialog] {
                    dialog->findChild<QToolButton *>(QStringLiteral("filenameBrowseButton"))->click();
                    dialog->findChild<QPushButton *>(QStringLiteral("exportButton"))->click();
                });
                return true;
            });
            m_window->on_actionExport_V1_CSV_triggered();
        }
        QCOMPARE(QFileInfo(offered).absolutePath(), m_out.path());
        QCOMPARE(p_profile->value(key).toString(), out(QStringLiteral("saved")));
        QFile csv(file);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromLatin1(csv.readAll()).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines.at(1).startsWith(kFirstNight.toString(Qt::ISODate) + QLatin1Char(',')));
        QVERIFY(lines.at(2).startsWith(kLastNight.toString(Qt::ISODate) + QLatin1Char(',')));
    }
};

QUILM_TEST_MAIN(TestMainWindowCommands)
#include "tst_mainWindowCommands.moc"
