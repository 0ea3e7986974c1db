// The window's imports of sleep-stage, position and Apple Health files: the menu commands with
// their file dialogs, the Apple Health sleep-source chooser and summary, and the import by loader
// name of the loaders built on demand.

#include "app/mainwindow/mainWindow.h"
#include "app/mainwindow/notifyMessageBox.h"
#include "app/startup/onDemandLoaders.h"
#include "mainWindowTestSetup.h"

#include "DormLib/import/fileLoaders.h"
#include "DormLib/import/importStore.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/import/healthExportLoader.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"

#include "support/applehealth/healthExport.h"
#include "support/dreem/dreemExport.h"
#include "support/logCapture.h"
#include "support/modalAnswers.h"
#include "support/recordedRows.h"
#include "support/somnopose/somnoposeExport.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"
#include "support/zeo/zeoExport.h"

#include <QAction>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QtTest>

#include <memory>

namespace {

QStringList startingWith(const QStringList &lines, const QString &head)
{
    QStringList found;
    for (const QString &line : lines) {
        if (line.startsWith(head))
            found.append(line);
    }
    return found;
}

} // namespace

class TestMainWindowSleepImport : public QObject
{
    Q_OBJECT

private:
    profilefolder::App m_app;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<QTemporaryDir> m_files;

    int sessions() const { return recordedrows::rowCount(*m_db, QStringLiteral("sessions")); }
    QString machineLoaders() const
    {
        return m_db
            ->scalar(QStringLiteral("SELECT group_concat(loader_name, ',') FROM (SELECT loader_name FROM "
                                    "machines WHERE loader_name != 'Journal' ORDER BY loader_name)"))
            .toString();
    }
    // Writes a file of the kind ("zeo", "dreem", "somnopose", "health", "bad") and gives its path.
    QString file(const QString &name, const QString &kind)
    {
        const QString path = m_files->filePath(name);
        bool written = false;
        if (kind == QLatin1String("zeo"))
            written = zeoexport::write(path, {{QStringLiteral("03/01/2012 23:00"), QStringLiteral("1 2 3 4")}});
        else if (kind == QLatin1String("dreem"))
            written = dreemexport::write(path, {{"2021-05-01T23:10:00", "2021-05-02T06:00:00", "[WAKE,Light]"}});
        else if (kind == QLatin1String("somnopose"))
            written = somnoposeexport::write(path, {"timestamp", "orientation"}, {{"10", "90"}, {"20", "45"}});
        else if (kind == QLatin1String("health"))
            written = healthexport::writeXml(path, healthNight());
        else
            written = testfiles::writeFile(path, QByteArray());
        return written || kind == QLatin1String("bad") ? path : QString();
    }
    static QList<healthexport::Record> healthNight()
    {
        const QDateTime start(QDate(2024, 3, 10), QTime(23, 0));
        return {healthexport::sleep("AsleepCore", start, start.addSecs(3600)),
                healthexport::sleep("AsleepDeep", start.addSecs(3600), start.addSecs(7200)),
                healthexport::sleep("AsleepCore", start.addSecs(600), start.addSecs(4000), healthexport::kOtherApp),
                healthexport::sample("HeartRate", start.addSecs(60), "60", "count/min"),
                healthexport::sample("HeartRate", start.addSecs(300), "58", "count/min"),
                healthexport::sample("BodyMass", start.addSecs(-3600), "80", "kg", healthexport::kPhone)};
    }
    // Answers the file dialog with the files of the test folder, as a person types them.
    ModalAnswers::DialogAnswer chooseFiles(const QStringList &names, QStringList *filters = nullptr)
    {
        const QString folder = QFileInfo(m_files->path()).absoluteFilePath();
        return [=](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            if (!dialog)
                return false;
            if (filters)
                *filters = dialog->nameFilters();
            dialog->setDirectory(folder);
            QStringList quoted;
            for (const QString &name : names)
                quoted.append(u'"' + name + u'"');
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(quoted.join(u' '));
            QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
            return true;
        };
    }
    QAction *action(const QString &name) const { return m_window->findChild<QAction *>(name); }
    // The texts of the notifications shown, read from the box each becomes once its timer ticks.
    QStringList notifications() const
    {
        QStringList said;
        for (NotifyMessageBox *note : m_window->findChildren<NotifyMessageBox *>()) {
            note->onTimeout();
            if (!note->box())
                return {QStringLiteral("a notification without its box")};
            said.append(note->box()->text());
            note->onTerminate();
        }
        return said;
    }

private slots:
    void initTestCase() { QVERIFY(m_app.install(QStringLiteral("tst_mainWindowSleepImport"))); }

    void init()
    {
        m_files = std::make_unique<QTemporaryDir>();
        QVERIFY(m_files->isValid());
        QVERIFY(mainwindowtest::openWindow(m_db, m_window, []() {
            registerOnDemandLoaders();
            // As start-up registers it.
            registerLoader(buildFileLoader(QStringLiteral("AppleHealth")).release());
        }));
        QVERIFY(Profiles::Create(QStringLiteral("alice")));
        p_profile = nullptr;
        QVERIFY(m_window->OpenProfile(QStringLiteral("alice")));
    }
    void cleanup()
    {
        mainwindowtest::closeWindow(m_db, m_window, []() { deleteLoaders(); });
        m_files.reset();
    }

    // The three plain commands: the loader's filter in the dialog, the chosen files imported and
    // the folder remembered under the command's key.
    void plainCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("loader");

        QTest::newRow("ZEO") << "actionImport_ZEO_Data"
                             << "zeo"
                             << "Zeo CSV File (*.csv)"
                             << "LastOximetryPath"
                             << "ZEO";
        QTest::newRow("Dreem") << "actionImport_Dreem_Data"
                               << "dreem"
                               << "Dreem CSV File (*.csv)"
                               << "LastDreemPath"
                               << "Dreem";
        QTest::newRow("Somnopose") << "actionImport_Somnopose_Data"
                                   << "somnopose"
                                   << "Somnopose CSV File (*.csv)"
                                   << "LastOximetryPath"
                                   << "Somnopose";
    }
    void plainCommands()
    {
        QFETCH(QString, command);
        QFETCH(QString, kind);
        QFETCH(QString, filter);
        QFETCH(QString, key);
        QFETCH(QString, loader);

        QVERIFY(!file(QStringLiteral("export.csv"), kind).isEmpty());
        QAction *act = action(command);
        QVERIFY(act);
        QVERIFY(act->isEnabled());
        QStringList filters;
        {
            ModalAnswers answers({}, chooseFiles({QStringLiteral("export.csv")}, &filters));
            act->trigger();
        }
        QCOMPARE(filters, QStringList{filter});
        QCOMPARE(sessions(), 1);
        QCOMPARE(machineLoaders(), loader);
        QCOMPARE(p_profile->value(key).toString(), QFileInfo(m_files->path()).absoluteFilePath());
    }

    // Apple Health without CPAP data: no history question; the chooser offers the sources sorted,
    // the watch preselected; the summary follows.
    void appleHealthCommand()
    {
        QVERIFY(!file(QStringLiteral("export.xml"), QStringLiteral("health")).isEmpty());
        QStringList offered;
        int preselected = -1;
        auto fileAnswer = chooseFiles({QStringLiteral("export.xml")});
        {
            ModalAnswers answers({}, [&](QWidget *modal) {
                if (auto *input = qobject_cast<QInputDialog *>(modal)) {
                    offered = input->comboBoxItems();
                    preselected = int(offered.indexOf(input->textValue()));
                    input->setTextValue(offered.value(preselected));
                    QMetaObject::invokeMethod(input, &QDialog::accept, Qt::QueuedConnection);
                    return true;
                }
                return fileAnswer(modal);
            });
            action(QStringLiteral("actionImport_AppleHealth_Data"))->trigger();
            QVERIFY(!answers.titles.contains(QStringLiteral("Apple Health Import")));
            QVERIFY(answers.titles.contains(QStringLiteral("Apple Health Sleep Source")));
        }
        // The watch's night with its vitals, and the weight's journal day.
        QCOMPARE(sessions(), 3);
        QCOMPARE(offered,
                 (QStringList{QStringLiteral("%1 (2 records)").arg(healthexport::kWatch),
                              QStringLiteral("%1 (1 records)").arg(healthexport::kOtherApp)}));
        QCOMPARE(preselected, 0);
        QCOMPARE(p_profile->value(QStringLiteral("LastAppleHealthPath")).toString(),
                 QFileInfo(m_files->path()).absoluteFilePath());
    }

    // Sources that hold only times in bed give no night. Beside a source with sleep stages (an
    // export whose first source by name is such a one): the chooser lists and offers first the
    // source with stages; chosen anyway, the source without any is refused with a word on what it
    // lacks (its times in bed are sleep records too) and the chooser comes again, and the night of
    // the other is imported. Alone, one or two of them: no chooser, as nothing could be chosen,
    // and the export is refused with the same word, naming the sources of its times in bed.
    void sleepSourceWithoutSleepStages_data()
    {
        QTest::addColumn<QStringList>("inBed"); // sources with three nights in bed each
        QTest::addColumn<bool>("staged");       // and "Health" with one night of sleep stages
        QTest::addColumn<bool>("clockFirst");   // Clock chosen at first
        QTest::addColumn<int>("choosers");
        QTest::addColumn<QString>("word"); // the word on what the export lacks; empty: none
        QTest::addColumn<int>("sessions");
        const QString lacks = QStringLiteral("\"%1\" holds no sleep stages, so no night can be imported from it.");
        QTest::newRow("offered source taken") << QStringList{"Clock"} << true << false << 1 << QString() << 1;
        QTest::newRow("in-bed source chosen first")
            << QStringList{"Clock"} << true << true << 2
            << lacks.arg("Clock") + "\n\nChoose a source that has sleep stages." << 1;
        QTest::newRow("one source, times in bed only")
            << QStringList{"Clock"} << false << false << 0
            << lacks.arg("export.xml") + "\n\nIts sleep records are times in bed only (Clock)." << 0;
        QTest::newRow("two sources, times in bed only")
            << QStringList{"Pillow", "Clock"} << false << false << 0
            << lacks.arg("export.xml") + "\n\nIts sleep records are times in bed only (Clock, Pillow)." << 0;
    }
    void sleepSourceWithoutSleepStages()
    {
        QFETCH(QStringList, inBed);
        QFETCH(bool, staged);
        QFETCH(bool, clockFirst);
        QFETCH(int, choosers);
        QFETCH(QString, word);
        QFETCH(int, sessions);
        const QDateTime bed(QDate(2024, 3, 10), QTime(22, 30));
        QList<healthexport::Record> records;
        for (const QString &source : std::as_const(inBed)) {
            for (int night = 0; night < 3; ++night)
                records.append(
                    healthexport::sleep("InBed", bed.addDays(night), bed.addDays(night).addSecs(8 * 3600), source));
        }
        if (staged)
            records.append(healthexport::sleep("AsleepUnspecified", bed.addSecs(1800), bed.addSecs(7 * 3600),
                                               QStringLiteral("Health")));
        QVERIFY(healthexport::writeXml(m_files->filePath(QStringLiteral("export.xml")), records));

        QList<QStringList> offered;
        QStringList preselected;
        auto fileAnswer = chooseFiles({QStringLiteral("export.xml")});
        QStringList titles;
        QStringList texts;
        {
            ModalAnswers answers({}, [&](QWidget *modal) {
                if (auto *input = qobject_cast<QInputDialog *>(modal)) {
                    offered.append(input->comboBoxItems());
                    preselected.append(input->textValue());
                    if (clockFirst && offered.size() == 1)
                        input->setTextValue(QStringLiteral("Clock (3 records)"));
                    QMetaObject::invokeMethod(input, &QDialog::accept, Qt::QueuedConnection);
                    return true;
                }
                return fileAnswer(modal);
            });
            action(QStringLiteral("actionImport_AppleHealth_Data"))->trigger();
            titles = answers.titles;
            texts = answers.texts;
        }
        const QStringList listed{QStringLiteral("Health (1 records)"), QStringLiteral("Clock (3 records)")};
        QCOMPARE(offered, QList<QStringList>(choosers, listed));
        QCOMPARE(preselected, QStringList(choosers, listed.first()));
        // After the file dialog: the chooser, else the chooser, the word on Clock and the chooser again.
        QCOMPARE(titles.mid(1),
                 QStringList(choosers + (clockFirst ? 1 : 0), QStringLiteral("Apple Health Sleep Source")));
        // Said in a box, or in a notification.
        const QStringList said = texts + notifications();
        QCOMPARE(said.filter(QStringLiteral("holds no sleep stages")),
                 word.isEmpty() ? QStringList() : QStringList{word});
        for (const QString &text : std::as_const(said))
            QVERIFY2(!text.contains(QStringLiteral("There was a problem")), qPrintable(text));
        // Health's night, where there is one.
        QCOMPARE(this->sessions(), sessions);
        QCOMPARE(machineLoaders(), sessions > 0 ? QStringLiteral("AppleHealth") : QString());
    }

    // With CPAP data the command first asks how much history to import; Cancel ends it there. An
    // export of times in bed stores nothing and says why, in the same words whatever the answer:
    // a failure, with neither "Import complete" nor a summary of nothing.
    void historyQuestion_data()
    {
        QTest::addColumn<QString>("kind"); // "health": a night of sleep stages; "in bed": times in bed only
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("sessions");
        QTest::addColumn<QString>("said"); // the one notification after the import; empty: not checked
        QTest::newRow("cancel") << "health" << "Cancel" << 1 << QString();
        QTest::newRow("full history") << "health"
                                      << "Full history" << 4 << QString();
        const QString noStages = QStringLiteral("\"export.xml\" holds no sleep stages, so no night can be "
                                                "imported from it.\n\nIts sleep records are times in bed only "
                                                "(Clock).");
        QTest::newRow("in bed only, overlapping")
            << "in bed" << "Overlapping CPAP history (recommended)" << 1 << noStages;
        QTest::newRow("in bed only, full history") << "in bed" << "Full history" << 1 << noStages;
    }
    void historyQuestion()
    {
        QFETCH(QString, kind);
        QFETCH(QString, answer);
        QFETCH(int, sessions);
        QFETCH(QString, said);
        Machine *cpap = ImportStore::findOrCreateMachine(p_profile,
                                                         MachineInfo(MT_CPAP, 0, QStringLiteral("TestCPAP"),
                                                                     QStringLiteral("Test"), QStringLiteral("CPAP"),
                                                                     QString(), QStringLiteral("C1"), QString()));
        QVERIFY(cpap && cpap->SaveToDatabase());
        const QDateTime night(QDate(2024, 6, 1), QTime(23, 0));
        auto *therapy = new Session(cpap, SessionID(night.toSecsSinceEpoch()));
        therapy->set_first(night.toMSecsSinceEpoch());
        therapy->set_last(night.addSecs(7 * 3600).toMSecsSinceEpoch());
        therapy->setEventsLoaded(true);
        ImportStore store(QStringLiteral("test"));
        const QList<Session *> parts = store.file(therapy);
        QVERIFY(!parts.isEmpty() && store.store(parts));
        if (kind == QLatin1String("health")) {
            QVERIFY(!file(QStringLiteral("export.xml"), QStringLiteral("health")).isEmpty());
        } else {
            const QDateTime bed(QDate(2024, 3, 10), QTime(22, 30));
            QVERIFY(healthexport::writeXml(m_files->filePath(QStringLiteral("export.xml")),
                                           {healthexport::sleep("InBed", bed, bed.addSecs(8 * 3600),
                                                                QStringLiteral("Clock"))}));
        }

        auto fileAnswer = chooseFiles({QStringLiteral("export.xml")});
        QStringList titles;
        {
            ModalAnswers answers({answer}, [&](QWidget *modal) {
                if (auto *input = qobject_cast<QInputDialog *>(modal)) {
                    QMetaObject::invokeMethod(input, &QDialog::accept, Qt::QueuedConnection);
                    return true;
                }
                return fileAnswer(modal);
            });
            action(QStringLiteral("actionImport_AppleHealth_Data"))->trigger();
            titles = answers.titles;
        }
        QCOMPARE(titles.value(0), QStringLiteral("Apple Health Import"));
        // Cancelled: not even the file dialog comes up.
        QCOMPARE(titles.size() > 1, answer != QLatin1String("Cancel"));
        // The export's March night lies months before the CPAP data: only the full history has it.
        QCOMPARE(this->sessions(), sessions);
        if (!said.isEmpty())
            QCOMPARE(notifications(), QStringList{said});
    }

    void summaryText()
    {
        AppleHealthImportSummary summary;
        summary.ready = true;
        summary.sleepSessions = 2;
        summary.skippedNights = 1;
        summary.vitalsSources = {QStringLiteral("b phone"), QStringLiteral("A watch")};
        summary.ignoredVitalsSourceCounts = {{QStringLiteral("zz"), 4}, {QStringLiteral("Aa"), 1}};
        QCOMPARE(MainWindow::appleHealthSummaryText(summary),
                 QStringLiteral("Imported 2 sleep session(s) and 0 vitals session(s).\nSkipped 1 already-imported "
                                "night(s).\nSleep source: No matching Apple Watch source\nVitals sources: A watch, b "
                                "phone\nIgnored vitals from: Aa (1 records), zz (4 records)"));
        summary.vitalsSources.clear();
        QVERIFY(MainWindow::appleHealthSummaryText(summary).contains(QStringLiteral("\nVitals sources: none\n")));
    }

    // `quilm --import <name> <path>` with the loaders built on demand.
    void importFromPath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("entries"); // "name=kind" in the test folder
        QTest::addColumn<QString>("target");      // the entry given as the path; empty for the folder
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("sessions");

        QTest::newRow("Zeo file") << "Zeo" << QStringList{"z.csv=zeo"} << "z.csv" << true << 1;
        QTest::newRow("Dreem, any case") << "DREEM" << QStringList{"d.csv=dreem"} << "d.csv" << true << 1;
        QTest::newRow("Somnopose folder")
            << "somnopose" << QStringList{"a.csv=somnopose", "notes.txt=bad"} << "" << true << 1;
        QTest::newRow("Zeo file refused") << "Zeo" << QStringList{"z.csv=bad"} << "z.csv" << false << 0;
        QTest::newRow("Apple Health by alias") << "apple-health" << QStringList{"e.xml=health"} << "e.xml" << true << 3;
    }
    void importFromPath()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, entries);
        QFETCH(QString, target);
        QFETCH(bool, ok);
        QFETCH(int, sessions);
        for (const QString &entry : entries)
            QVERIFY(!file(entry.section(u'=', 0, 0), entry.section(u'=', 1)).isEmpty());
        const QString path = target.isEmpty() ? m_files->path() : m_files->filePath(target);
        LogCapture log;
        QCOMPARE(m_window->importFromPath(name, path, true), ok);
        QCOMPARE(this->sessions(), sessions);
        QVERIFY(startingWith(log.texts(QtWarningMsg), QStringLiteral("MainWindow::importFromPath")).isEmpty());
    }

    void unknownLoaderNamesTheOnDemandOnes()
    {
        LogCapture log;
        QVERIFY(!m_window->importFromPath(QStringLiteral("Fitbit"), m_files->path(), true));
        QCOMPARE(startingWith(log.texts(QtWarningMsg), QStringLiteral("MainWindow::importFromPath")),
                 QStringList{QStringLiteral("MainWindow::importFromPath: Loader 'Fitbit' not recognized. Available "
                                            "loaders: CPAP, AppleHealth, Zeo, Somnopose, Dreem")});
    }
};

QUILM_TEST_MAIN(TestMainWindowSleepImport)
#include "tst_mainWindowSleepImport.moc"
