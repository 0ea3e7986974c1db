#include "app/mainwindow/mainWindow.h"
#include "app/mainwindow/notifyMessageBox.h"
#include "app/mainwindow/purgeRangeDaysDialog.h"

#include "DormLib/common/appWindow.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/common/progressDialog.h"
#include "DormLib/common/prompts.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/oximetrySettings.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"
#include "pages/daily.h"
#include "pages/profileSelector.h"

#include "support/dayFixture.h"
#include "support/isolatedSettings.h"
#include "support/logCapture.h"
#include "support/modalAnswers.h"
#include "support/profileFolder.h"
#include "support/resmed/resmedCard.h"
#include "support/resmed/resmedImporter.h"
#include "support/sessionData.h"
#include "support/storedTables.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QAbstractButton>
#include <QAction>
#include <QDateEdit>
#include <QDirIterator>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

const QDate kFirstDay(2025, 3, 1);
const QDate kMiddleDay(2025, 3, 2);
const QDate kLastDay(2025, 3, 3);
const QString kOxiSerial = QStringLiteral("OX1");

// Fills the range dialog and presses Ok.
ModalAnswers::DialogAnswer chooseRange(QDate start, QDate end, const QString &kind)
{
    return [start, end, kind](QWidget *modal) {
        auto *dialog = qobject_cast<PurgeRangeDaysDialog *>(modal);
        if (!dialog)
            return false;
        const QList<QDateEdit *> edits = dialog->findChildren<QDateEdit *>();
        edits.at(0)->setDate(start);
        edits.at(1)->setDate(end);
        for (QRadioButton *button : dialog->findChildren<QRadioButton *>()) {
            if (button->text() == kind)
                button->setChecked(true);
        }
        QMetaObject::invokeMethod(dialog, &PurgeRangeDaysDialog::onOkClicked, Qt::QueuedConnection);
        return true;
    };
}

// Files below path, relative to it, sorted.
QStringList filesBelow(const QString &path)
{
    QStringList files;
    QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(path).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

class TestMainWindowMaintenance : public QObject
{
    Q_OBJECT

private:
    profilefolder::App m_app;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<MainWindow> m_window;
    QTemporaryDir m_cards;
    QString m_cardSerial;

    int scalar(const QString &sql, const QVariantList &values = {}) const { return m_db->scalar(sql, values).toInt(); }
    // Stored sessions of the machine type.
    int sessionRows(MachineType type) const
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM sessions s JOIN machines m ON m.id = s.machine_id "
                                     "WHERE m.machine_type = ?"),
                      {int(type)});
    }
    int eventListRows(MachineType type) const
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM event_lists e JOIN sessions s ON s.id = e.session_id "
                                     "JOIN machines m ON m.id = s.machine_id WHERE m.machine_type = ?"),
                      {int(type)});
    }
    int machineRows(MachineType type) const
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM machines WHERE machine_type = ?"), {int(type)});
    }
    QStringList summaryDates() const
    {
        QStringList dates;
        QSqlQuery query(DatabaseManager::instance().database());
        query.exec(QStringLiteral("SELECT date FROM daily_summaries ORDER BY date"));
        while (query.next())
            dates << query.value(0).toString();
        return dates;
    }
    Machine *cpap() const { return p_profile->lookupMachine(m_cardSerial, QStringLiteral("ResMed")); }
    // The ventilator brand the profile list shows for alice.
    QString listedBrand() const
    {
        const auto *view = m_window->profileSelector()->findChild<QTableView *>(QStringLiteral("profileView"));
        const QAbstractItemModel *model = view ? view->model() : nullptr;
        for (int row = 0; model && row < model->rowCount(); ++row) {
            if (model->index(row, 0).data().toString() == QLatin1String("alice"))
                return model->index(row, 1).data().toString();
        }
        return QStringLiteral("(not listed)");
    }
    Machine *oximeter() const { return p_profile->lookupMachine(kOxiSerial, QStringLiteral("TestOxi")); }

    // A ResMed card with one night on each of the three days, imported into alice's profile, an
    // oximetry recording on the middle day and a journal note on it, the page showing that day.
    void makeProfile()
    {
        QVERIFY(Profiles::Create(QStringLiteral("alice")));
        p_profile = nullptr;
        QVERIFY(m_window->OpenProfile(QStringLiteral("alice")));
        // The oximetry notice the opening queued finds no device yet.
        QCoreApplication::processEvents();
        resmedcard::Card card;
        for (const QDate &day : {kFirstDay, kMiddleDay, kLastDay})
            card.addNight(QDateTime(day, QTime(22, 30)), 60);
        m_cardSerial = card.serial;
        const QString path = m_cards.path() + QStringLiteral("/card");
        QVERIFY(resmedcard::write(path, card));
        QVERIFY(m_window->importCPAPFromPath(path, true));
        QVERIFY(cpap());
        QCOMPARE(sessionRows(MT_CPAP), 3);

        Machine *oxi = p_profile->CreateMachine(MachineInfo(MT_OXIMETER, 0, QStringLiteral("TestOxi"),
                                                            QStringLiteral("Oxi"), QStringLiteral("One"), QString(),
                                                            kOxiSerial, QString()));
        QVERIFY(oxi);
        const qint64 start = QDateTime(kMiddleDay, QTime(22, 40)).toMSecsSinceEpoch();
        auto *session = new Session(oxi, SessionID(start / 1000));
        session->set_first(start);
        session->s_last = start + 30 * kMinute;
        QList<TimedValue> spo2;
        for (int i = 0; i < 30; ++i)
            spo2.append({start + i * kMinute, qint16(95)});
        addEvents(*session, ch::SPO2, spo2);
        // A recording of one minute: the cleanup drops it.
        addEvents(*session, ch::Pulse, {{start, 60}, {start + kMinute, 61}});
        session->setChanged(true);
        QVERIFY(oxi->AddSession(session));
        QVERIFY(oxi->Save());

        Daily *daily = m_window->daily();
        QVERIFY(daily);
        showDay(kMiddleDay);
        daily->findChild<QTextEdit *>(QStringLiteral("JournalNotes"))->setPlainText(QStringLiteral("slept well"));
        daily->Unload(kMiddleDay);
        showDay(kMiddleDay);
        p_profile->calculateDailySummaries();
        QCOMPARE(sessionRows(MT_OXIMETER), 1);
        QCOMPARE(sessionRows(MT_JOURNAL), 1);
        QCOMPARE(summaryDates(), QStringList({"2025-03-01", "2025-03-02", "2025-03-03"}));
    }

    // Takes the session files of the middle night out of the device's backup.
    bool removeMiddleNightFromBackup() const
    {
        const QString datalog = cpap()->getBackupPath() + QStringLiteral("DATALOG/2025/");
        const QStringList files = QDir(datalog).entryList({QStringLiteral("20250302_*")}, QDir::Files);
        return !files.isEmpty()
            && std::all_of(files.cbegin(), files.cend(), [&](const QString &name) { return QFile::remove(datalog + name); });
    }

    // Changes one byte in the middle of the flow file of a night in the device's backup.
    bool changeNightInBackup(QDate night) const
    {
        const QString datalog = cpap()->getBackupPath() + QStringLiteral("DATALOG/%1/").arg(night.year());
        const QStringList files = QDir(datalog).entryList(
            {night.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("_*_BRP.edf")}, QDir::Files);
        QFile file(datalog + files.value(0));
        if (files.size() != 1 || !file.open(QIODevice::ReadWrite))
            return false;
        QByteArray bytes = file.readAll();
        const qsizetype at = bytes.size() / 2;
        bytes[at] = char(bytes.at(at) ^ 0x5a);
        return file.seek(0) && file.write(bytes) == bytes.size();
    }

    // Presses the progress dialog's Abort once, as someone watching would, the first time ready()
    // holds while it is shown; pressed says whether it was. Watches while the timer lives.
    std::unique_ptr<QTimer> pressAbortWhen(std::function<bool()> ready, bool &pressed)
    {
        auto watch = std::make_unique<QTimer>();
        watch->setInterval(0);
        connect(watch.get(), &QTimer::timeout, this, [ready, &pressed]() {
            auto *progress = qobject_cast<ProgressDialog *>(QApplication::activeModalWidget());
            if (pressed || !progress || !ready())
                return;
            for (QPushButton *button : progress->findChildren<QPushButton *>()) {
                if (button->text() == QStringLiteral("Abort")) {
                    pressed = true;
                    button->click();
                }
            }
        });
        watch->start();
        return watch;
    }

    static QString keptMiddleNightLine()
    {
        return QStringLiteral("1 night(s) were kept as they were, not rebuilt: Quilm's backup of the device lacks their "
                              "recordings (%1).")
            .arg(QLocale().toString(kMiddleDay, QLocale::ShortFormat));
    }

    // The page loads the day from the event loop.
    void showDay(QDate date)
    {
        m_window->daily()->LoadDate(date);
        QTRY_COMPARE(m_window->daily()->shownDate(), date);
    }

    // The menu entry of a device as the machine menus make it.
    static std::unique_ptr<QAction> entryFor(Machine *machine)
    {
        auto action = std::make_unique<QAction>();
        action->setData(machine->loaderName() + QLatin1Char(':') + machine->serial());
        return action;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_app.install(QStringLiteral("tst_mainWindowMaintenance")));
        QVERIFY(m_cards.isValid());
    }

    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(profilefolder::open(*m_db));
        registerLoader(resmedcard::importer().release());
        m_window = std::make_unique<MainWindow>();
        mainwin = m_window.get();
        m_window->SetupGUI(false);
        appSettings->setAutoOpenLastUsed(false);
        makeProfile();
    }
    void cleanup()
    {
        m_window->closeCurrentProfile();
        m_window.reset();
        profilefolder::close();
        m_db.reset();
        QDir(m_cards.path()).removeRecursively();
        QDir().mkpath(m_cards.path());
    }

    void currentDayPurge_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("answer"); // empty: nobody there to answer
        QTest::addColumn<int>("cpapLeft");
        QTest::addColumn<int>("oximetryLeft");
        QTest::addColumn<int>("journalLeft");
        QTest::addColumn<bool>("filesKept"); // statistics cache and the CPAP machine's summaries file

        QTest::newRow("CPAP, yes") << "on_actionPurge_Current_Day_triggered" << "Yes" << 2 << 1 << 1 << false;
        QTest::newRow("CPAP, no") << "on_actionPurge_Current_Day_triggered" << "No" << 3 << 1 << 1 << true;
        QTest::newRow("CPAP, nobody") << "on_actionPurge_Current_Day_triggered" << "" << 3 << 1 << 1 << true;
        QTest::newRow("oximetry") << "on_actionPurgeCurrentDayOximetry_triggered" << "Yes" << 3 << 0 << 1 << true;
        QTest::newRow("sleep stage: none there") << "on_actionPurgeCurrentDaySleepStage_triggered" << "Yes" << 3 << 1
                                                 << 1 << true;
        QTest::newRow("all except notes") << "on_actionPurgeCurrentDayAllExceptNotes_triggered" << "Yes" << 2 << 0 << 1
                                          << false;
        QTest::newRow("all including notes") << "on_actionPurgeCurrentDayAll_triggered" << "Yes" << 2 << 0 << 0
                                             << false;
        QTest::newRow("all including notes, no") << "on_actionPurgeCurrentDayAll_triggered" << "No" << 3 << 1 << 1
                                                 << true;
    }
    void currentDayPurge()
    {
        QFETCH(QString, command);
        QFETCH(QString, answer);
        QFETCH(int, cpapLeft);
        QFETCH(int, oximetryLeft);
        QFETCH(int, journalLeft);
        QFETCH(bool, filesKept);

        const QString cache = p_profile->Expand(QStringLiteral("{DataFolder}/RXChanges.cache"));
        const QString summaries = cpap()->getDataPath() + QStringLiteral("Summaries.xml.gz");
        // A real cache, as the statistics write it.
        m_window->GenerateStatistics();
        const QByteArray cached = testfiles::readFile(cache);
        QVERIFY(!cached.isEmpty());
        testfiles::writeFile(summaries, "summaries");
        const QStringList backup = filesBelow(cpap()->getBackupPath());
        QVERIFY(!backup.isEmpty());
        const int cpapLists = eventListRows(MT_CPAP);

        LogCapture log;
        QStringList titles;
        if (answer.isEmpty()) {
            QVERIFY(QMetaObject::invokeMethod(m_window.get(), command.toLatin1().constData()));
        } else {
            ModalAnswers answers({answer});
            QVERIFY(QMetaObject::invokeMethod(m_window.get(), command.toLatin1().constData()));
            titles = answers.titles;
        }
        // Always asked first, whether there is anything of the kind or not.
        QCOMPARE(titles, answer.isEmpty() ? QStringList() : QStringList{"Confirm Purge"});
        QCOMPARE(sessionRows(MT_CPAP), cpapLeft);
        QCOMPARE(sessionRows(MT_OXIMETER), oximetryLeft);
        QCOMPARE(sessionRows(MT_JOURNAL), journalLeft);
        QCOMPARE(eventListRows(MT_CPAP) < cpapLists, cpapLeft < 3);
        // A purge drops the statistics cache; the statistics that follow write it afresh.
        QCOMPARE(testfiles::readFile(cache) == cached, filesKept);
        QCOMPARE(QFile::exists(summaries), filesKept);
        QCOMPARE(filesBelow(cpap()->getBackupPath()), backup);
        // The other days are never touched; the day's summary row goes with its last session.
        const bool dayLeft = cpapLeft == 3 || oximetryLeft == 1;
        QCOMPARE(summaryDates().contains(QStringLiteral("2025-03-02")), dayLeft);
        QVERIFY(summaryDates().contains(QStringLiteral("2025-03-01")));
        QVERIFY(summaryDates().contains(QStringLiteral("2025-03-03")));
        QCOMPARE(cpap()->m_info.purgedate, cpapLeft < 3 ? kMiddleDay : QDate());
        if (answer.isEmpty()) {
            const auto asked = std::any_of(log.lines().cbegin(), log.lines().cend(), [](const LogCapture::Line &line) {
                return line.text.startsWith(QStringLiteral("Prompt (no user): \"Confirm Purge\""))
                    && line.text.endsWith(QStringLiteral("-> No"));
            });
            QVERIFY(asked);
        }
    }

    void purgeDateOnlyMovesEarlier()
    {
        cpap()->m_info.purgedate = kFirstDay;
        QVERIFY(m_window->purgeDaySessions(kLastDay, MT_CPAP));
        QCOMPARE(cpap()->m_info.purgedate, kFirstDay);
        QVERIFY(m_window->purgeDaySessions(kMiddleDay, MT_CPAP));
        QCOMPARE(cpap()->m_info.purgedate, kFirstDay);
        cpap()->m_info.purgedate = QDate(2025, 3, 31);
        QVERIFY(m_window->purgeDaySessions(kFirstDay, MT_CPAP));
        QCOMPARE(cpap()->m_info.purgedate, kFirstDay);
        QVERIFY(!m_window->purgeDaySessions(kFirstDay, MT_CPAP));
    }

    // A session whose row stays in the database does not make its day count as purged.
    void sessionThatStaysIsNotCounted()
    {
        QVERIFY(m_db->exec(QStringLiteral("CREATE TRIGGER keep_sessions BEFORE DELETE ON sessions "
                                          "BEGIN SELECT RAISE(ABORT, 'kept'); END")));
        LogCapture log;
        QVERIFY(!m_window->purgeDaySessions(kMiddleDay, MT_CPAP));
        QCOMPARE(sessionRows(MT_CPAP), 3);
        QCOMPARE(cpap()->m_info.purgedate, QDate());
        QVERIFY(!log.problems().isEmpty());

        // In a range such a day is not listed as purged either.
        ModalAnswers answers({"Yes", "OK"}, chooseRange(kFirstDay, kLastDay, QStringLiteral("CPAP")));
        m_window->on_actionPurgeRangeOfDays_triggered();
        QCOMPARE(answers.titles, QStringList({"Purge Range of Days", "Confirm Purge", "Purge Range of Days"}));
        QCOMPARE(answers.texts.last(), QStringLiteral("No data was found in the selected date range."));
        QCOMPARE(summaryDates().size(), 3);
    }

    void rangePurge_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("days"); // in the question
        QTest::addColumn<int>("cpapLeft");
        QTest::addColumn<int>("oximetryLeft");
        QTest::addColumn<QStringList>("summaries");

        const QStringList all{"2025-03-01", "2025-03-02", "2025-03-03"};
        QTest::newRow("two days of CPAP") << kFirstDay << kMiddleDay << "CPAP" << "Yes" << "2" << 1 << 1
                                          << QStringList{"2025-03-02", "2025-03-03"};
        QTest::newRow("declined") << kFirstDay << kMiddleDay << "CPAP" << "No" << "2" << 3 << 1 << all;
        QTest::newRow("one day") << kLastDay << kLastDay << "All except Notes" << "Yes" << "1" << 2 << 1
                                 << QStringList{"2025-03-01", "2025-03-02"};
        QTest::newRow("whole range, oximetry") << kFirstDay << kLastDay << "Oximetry" << "Yes" << "3" << 3 << 0 << all;
    }
    void rangePurge()
    {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QString, kind);
        QFETCH(QString, answer);
        QFETCH(QString, days);
        QFETCH(int, cpapLeft);
        QFETCH(int, oximetryLeft);
        QFETCH(QStringList, summaries);

        ModalAnswers answers({answer}, chooseRange(start, end, kind));
        m_window->on_actionPurgeRangeOfDays_triggered();
        QCOMPARE(answers.titles, QStringList({"Purge Range of Days", "Confirm Purge"}));
        QVERIFY2(answers.texts.value(1).contains(QStringLiteral("(%1 day(s))").arg(days)),
                 qPrintable(answers.texts.value(1)));
        QVERIFY(answers.texts.value(1).contains(QStringLiteral("<b>%1</b>").arg(kind)));
        QCOMPARE(sessionRows(MT_CPAP), cpapLeft);
        QCOMPARE(sessionRows(MT_OXIMETER), oximetryLeft);
        QCOMPARE(sessionRows(MT_JOURNAL), 1);
        QCOMPARE(summaryDates(), summaries);
        QCOMPARE(m_window->daily()->shownDate(), kMiddleDay);
    }

    void rangeWithoutData()
    {
        ModalAnswers answers({"Yes", "OK"}, chooseRange(QDate(2025, 4, 1), QDate(2025, 4, 9), QStringLiteral("CPAP")));
        m_window->on_actionPurgeRangeOfDays_triggered();
        QCOMPARE(answers.titles, QStringList({"Purge Range of Days", "Confirm Purge", "Purge Range of Days"}));
        QCOMPARE(answers.texts.last(), QStringLiteral("No data was found in the selected date range."));
        QCOMPARE(sessionRows(MT_CPAP), 3);
    }

    void rangeDialogRefusesEndBeforeStart()
    {
        PurgeRangeDaysDialog dialog(kMiddleDay, nullptr);
        QCOMPARE(dialog.rangeStart(), kMiddleDay);
        QCOMPARE(dialog.chosenKind(), 1);
        QLabel *error = nullptr;
        for (QLabel *label : dialog.findChildren<QLabel *>()) {
            if (label->styleSheet() == QLatin1String("color: red;"))
                error = label;
        }
        QVERIFY(error);
        QVERIFY(error->isHidden());
        dialog.findChildren<QDateEdit *>().at(1)->setDate(kFirstDay);
        dialog.onOkClicked();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(error->text(), QStringLiteral("End date must be on or after start date."));
        QVERIFY(!error->isHidden());
        dialog.adjustSize();
        QVERIFY(dialog.grab().save(testfiles::picturePath(QStringLiteral("purgeRangeDaysDialog.png"))));
        dialog.findChildren<QDateEdit *>().at(1)->setDate(kMiddleDay);
        dialog.onOkClicked();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void oximetryDayPurge_data()
    {
        QTest::addColumn<QDate>("shown");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("oximetryLeft");

        QTest::newRow("yes") << kMiddleDay << "Yes" << "Warning" << 0;
        QTest::newRow("no") << kMiddleDay << "No" << "Warning" << 1;
        QTest::newRow("day without oximetry") << kFirstDay << "OK" << "Information" << 1;
    }
    void oximetryDayPurge()
    {
        QFETCH(QDate, shown);
        QFETCH(QString, answer);
        QFETCH(QString, title);
        QFETCH(int, oximetryLeft);

        showDay(shown);
        ModalAnswers answers({answer});
        m_window->on_actionPurgeCurrentDaysOximetry_triggered();
        QCOMPARE(answers.titles, QStringList{title});
        QCOMPARE(sessionRows(MT_OXIMETER), oximetryLeft);
        QCOMPARE(sessionRows(MT_CPAP), 3);
        QCOMPARE(sessionRows(MT_JOURNAL), 1);
        QCOMPARE(summaryDates().size(), 3);
    }

    void devicePurge_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("purged");

        QTest::newRow("yes") << "Yes" << true;
        QTest::newRow("no") << "No" << false;
        QTest::newRow("nobody") << "" << false;
    }
    void devicePurge()
    {
        QFETCH(QString, answer);
        QFETCH(bool, purged);

        const QString backupPath = cpap()->getBackupPath();
        const QStringList backup = filesBelow(backupPath);
        const std::unique_ptr<QAction> entry = entryFor(cpap());
        QStringList texts;
        if (answer.isEmpty()) {
            m_window->on_actionPurgeMachine(entry.get());
        } else {
            ModalAnswers answers({answer});
            m_window->on_actionPurgeMachine(entry.get());
            texts = answers.texts;
        }
        if (!answer.isEmpty()) {
            QCOMPARE(texts.size(), 1);
            QVERIFY(texts.first().contains(QStringLiteral("<font size=+2>ResMed AirSense 10 AutoSet")));
            QVERIFY(texts.first().contains(QStringLiteral("the backup folder will be left in place")));
        }
        QCOMPARE(cpap() == nullptr, purged);
        QCOMPARE(sessionRows(MT_CPAP), purged ? 0 : 3);
        QCOMPARE(eventListRows(MT_CPAP) == 0, purged);
        QCOMPARE(machineRows(MT_CPAP), purged ? 0 : 1);
        // What the other devices hold stays, and so does the backup.
        QCOMPARE(sessionRows(MT_OXIMETER), 1);
        QCOMPARE(sessionRows(MT_JOURNAL), 1);
        QCOMPARE(filesBelow(backupPath), backup);
        QCOMPARE(summaryDates(),
                 purged ? QStringList{"2025-03-02"} : QStringList({"2025-03-01", "2025-03-02", "2025-03-03"}));
    }

    void rebuild_data()
    {
        QTest::addColumn<QString>("backup"); // "card", "subfolder", "junk" or "empty"
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("title"); // of the first question
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("cpapAfter"); // sessions; -1: the device is gone

        QTest::newRow("backup") << "card" << QStringList{"Yes"} << "Question" << true << 3;
        QTest::newRow("backup, declined") << "card" << QStringList{"No"} << "Question" << false << 3;
        QTest::newRow("backup, nobody") << "card" << QStringList() << "" << false << 3;
        QTest::newRow("backup in a subfolder") << "subfolder" << QStringList{"Yes"} << "Question" << true << 3;
        QTest::newRow("unrecognised backup") << "junk" << QStringList{"Yes"} << "Warning" << true << -1;
        QTest::newRow("unrecognised backup, declined") << "junk" << QStringList{"No"} << "Warning" << false << 3;
        QTest::newRow("no backup, declined") << "empty" << QStringList{"No"} << "Warning" << false << 3;
        QTest::newRow("no backup, no import") << "empty" << QStringList{"Yes", "No"} << "Warning" << true << -1;
    }
    void rebuild()
    {
        QFETCH(QString, backup);
        QFETCH(QStringList, answers);
        QFETCH(QString, title);
        QFETCH(bool, result);
        QFETCH(int, cpapAfter);

        const QString backupPath = cpap()->getBackupPath();
        QDir dir(backupPath);
        if (backup == QLatin1String("subfolder")) {
            QVERIFY(dir.mkdir(QStringLiteral("card")));
            for (const QString &name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
                if (name != QLatin1String("card"))
                    QVERIFY(dir.rename(name, QStringLiteral("card/") + name));
            }
        } else if (backup != QLatin1String("card")) {
            QVERIFY(dir.removeRecursively());
            QVERIFY(dir.mkpath(backupPath));
            if (backup == QLatin1String("junk"))
                testfiles::writeFile(backupPath + QStringLiteral("notes.txt"), "nothing a loader reads");
        }
        const QStringList files = filesBelow(backupPath);
        (*p_profile)[QStringLiteral("ResMedOximetryRebuildPending")] = QStringLiteral(",A1,,%1,B2,").arg(m_cardSerial);

        QStringList titles;
        bool rebuilt = false;
        LogCapture log;
        if (answers.isEmpty()) {
            rebuilt = m_window->rebuildDeviceData(cpap());
        } else {
            ModalAnswers script(answers);
            rebuilt = m_window->rebuildDeviceData(cpap());
            titles = script.titles;
        }
        QCOMPARE(rebuilt, result);
        QCOMPARE(titles.value(0), title);
        // The device folder stays for the backup inside it: the ordinary outcome, not a warning.
        if (rebuilt && backup != QLatin1String("empty"))
            QCOMPARE(log.texts(QtWarningMsg).filter(QStringLiteral("Could not remove device directory")), QStringList());
        QCOMPARE(cpap() != nullptr, cpapAfter >= 0);
        QCOMPARE(sessionRows(MT_CPAP), qMax(cpapAfter, 0));
        QCOMPARE(machineRows(MT_CPAP), cpapAfter >= 0 ? 1 : 0);
        QCOMPARE(sessionRows(MT_OXIMETER), 1);
        QCOMPARE(sessionRows(MT_JOURNAL), 1);
        // A rebuild reads the backup where it is found: nothing of it goes and nothing is copied
        // into it again, the card of a subfolder included.
        QCOMPARE(filesBelow(backupPath), files);
        QCOMPARE(p_profile->value(QStringLiteral("ResMedOximetryRebuildPending")).toString(),
                 result ? QStringLiteral("A1,B2") : QStringLiteral(",A1,,%1,B2,").arg(m_cardSerial));
        if (cpapAfter > 0)
            QCOMPARE(summaryDates(), QStringList({"2025-03-01", "2025-03-02", "2025-03-03"}));
    }

    // Abort pressed while the rebuild reads: it says so, and every session is there as before.
    void abortedRebuildSaysSo()
    {
        const QStringList before = storedtables::importedContent();
        const int lastRow = scalar(QStringLiteral("SELECT MAX(id) FROM sessions"));
        bool pressed = false;
        const auto watch = pressAbortWhen(
            [&] { return scalar(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE id > ?"), {lastRow}) > 0; },
            pressed);
        QStringList titles;
        QStringList texts;
        QList<QImage> pictures;
        {
            ModalAnswers answers({"Yes"});
            QVERIFY(m_window->rebuildDeviceData(cpap()));
            titles = answers.titles;
            texts = answers.texts;
            pictures = answers.pictures;
        }
        watch->stop();
        if (!pressed)
            QSKIP("the rebuild stored nothing before it ended");
        // The nights kept are said until the message is closed.
        QVERIFY(m_window->findChildren<NotifyMessageBox *>().isEmpty());
        QCOMPARE(titles, QStringList({"Question", "Rebuild Aborted"}));
        const QString text = texts.last();
        QVERIFY2(text.contains(QStringLiteral("The rebuild from the backup was aborted."))
                     && text.contains(QStringLiteral("that the rebuild had not read again were kept as they were")),
                 qPrintable(text));
        QVERIFY(pictures.last().save(testfiles::picturePath(QStringLiteral("rebuildAborted.png"))));
        QCOMPARE(storedtables::importedContent(), before);
        QCOMPARE(cpap()->sessionList().size(), 3);
    }

    // Once a rebuild of many nights has read its backup, the window goes on answering while the
    // stored sessions give way and the days are summarised again: the progress moves, and Abort,
    // which could stop nothing any more, is greyed; closing the window then aborts nothing.
    void rebuildAnswersWhileFinishing()
    {
        constexpr int kNights = 40;
        resmedcard::Card card;
        card.serial = m_cardSerial;
        for (int n = 0; n < kNights; ++n)
            card.addNight(QDateTime(kFirstDay.addDays(n), QTime(22, 30)), 60);
        const QString path = m_cards.path() + QStringLiteral("/year");
        QVERIFY(resmedcard::write(path, card));
        QVERIFY(m_window->importCPAPFromPath(path, true));
        QCOMPARE(sessionRows(MT_CPAP), kNights);
        const int lastRow = scalar(QStringLiteral("SELECT MAX(id) FROM sessions"));

        int turns = 0;
        int abortable = 0;
        int shownMax = 0;
        int shownLast = -1;
        QTimer watch;
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, this, [&]() {
            auto *progress = qobject_cast<ProgressDialog *>(QApplication::activeModalWidget());
            if (!progress)
                return;
            QStringList labels;
            for (const QLabel *label : progress->findChildren<QLabel *>())
                labels << label->text();
            if (!labels.contains(QStringLiteral("Finishing up...")))
                return;
            ++turns;
            const QPushButton *abort = progress->findChild<QPushButton *>();
            abortable += abort && abort->isEnabled();
            const QProgressBar *bar = progress->findChild<QProgressBar *>();
            shownMax = bar->maximum();
            shownLast = bar->value();
            if (turns == kNights / 2) {
                progress->grab().save(testfiles::picturePath(QStringLiteral("rebuildFinishing.png")));
                progress->close();
            }
        });
        watch.start();
        QStringList titles;
        {
            ModalAnswers answers({"Yes"});
            QVERIFY(m_window->rebuildDeviceData(cpap()));
            titles = answers.titles;
        }
        watch.stop();
        // A turn for each stored session that gave way, at least, and none with Abort to press.
        QVERIFY2(turns >= kNights, qPrintable(QString::number(turns)));
        QCOMPARE(abortable, 0);
        QVERIFY(shownMax >= kNights);
        QCOMPARE(shownLast, shownMax);
        // Closing the window while it finished aborted nothing: every session was read again.
        QCOMPARE(titles, QStringList{"Question"});
        QCOMPARE(sessionRows(MT_CPAP), kNights);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE id <= ? AND machine_id = ?"),
                        {lastRow, cpap()->m_databaseId}),
                 0);
    }

    // A rebuild keeps the night whose files the backup lacks or holds changed with its recordings
    // and rebuilds the others, which leaves what the import stored; the log and the message name
    // the night, and the message says of each night whether the backup lacks or changed it.
    void rebuildKeepsNightTheBackupLacks_data()
    {
        QTest::addColumn<bool>("removed"); // the middle night's files
        QTest::addColumn<bool>("changed"); // the first night's flow file
        QTest::addColumn<QString>("line");
        const QString middle = QLocale().toString(kMiddleDay, QLocale::ShortFormat);
        const QString first = QLocale().toString(kFirstDay, QLocale::ShortFormat);
        QTest::newRow("files removed") << true << false << keptMiddleNightLine();
        QTest::newRow("a file changed")
            << false << true
            << QStringLiteral(
                   "1 night(s) were kept as they were, not rebuilt: Quilm's backup of the device holds their "
                   "recordings changed since they were read (%1).")
                   .arg(first);
        QTest::newRow("files removed and a file changed")
            << true << true
            << QStringLiteral(
                   "2 night(s) were kept as they were, not rebuilt: Quilm's backup of the device lacks the "
                   "recordings of some (%1) and holds those of the others changed since they were read (%2).")
                   .arg(middle, first);
    }
    void rebuildKeepsNightTheBackupLacks()
    {
        QFETCH(bool, removed);
        QFETCH(bool, changed);
        QFETCH(QString, line);
        if (removed)
            QVERIFY(removeMiddleNightFromBackup());
        if (changed)
            QVERIFY(changeNightInBackup(kFirstDay));
        const QStringList before = storedtables::importedContent();

        LogCapture log;
        QString said;
        {
            ModalAnswers answers({"Yes"});
            QVERIFY(m_window->rebuildDeviceData(cpap()));
            // Said until the message is closed, as no success.
            QCOMPARE(answers.titles, QStringList({"Question", "Rebuild Incomplete"}));
            said = answers.texts.last();
            QVERIFY(answers.pictures.last().save(
                testfiles::picturePath(QStringLiteral("rebuildKeptNight-%1.png")
                                           .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')))));
        }
        QVERIFY2(
            said.contains(line + QStringLiteral(" Import the SD card they came from to keep its files in the backup.")),
            qPrintable(said));
        QVERIFY(m_window->findChildren<NotifyMessageBox *>().isEmpty());
        QCOMPARE(storedtables::importedContent(), before);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE summary_only = 0 AND machine_id = ?"),
                        {cpap()->m_databaseId}),
                 3);
        const QStringList kept = log.containing(
            QStringLiteral("MainWindow::rebuildDeviceData: kept %1 session(s) as they "
                           "were, not rebuilt from the backup: ")
                .arg(int(removed) + int(changed)));
        QCOMPARE(kept.size(), 1);
        // The log says why of each.
        if (removed)
            QVERIFY2(kept.first().contains(QStringLiteral(" (2025-03-02): the backup does not hold ")),
                     qPrintable(kept.first()));
        if (changed)
            QVERIFY2(kept.first().contains(QStringLiteral(" (2025-03-01): the backup does not hold ")),
                     qPrintable(kept.first()));
    }

    // Sessions stored before their sources were noted (an earlier build's, a package without the
    // notes): a night that reading the backup does not give back is kept, and said as what the
    // reading did, never as files the backup lacks or changed, which nothing here knows of.
    void rebuildKeepsNightNothingGaveBack()
    {
        QVERIFY(removeMiddleNightFromBackup());
        QVERIFY(m_db->exec(QStringLiteral("DELETE FROM imported_files")));
        ModalAnswers answers({"Yes"});
        QVERIFY(m_window->rebuildDeviceData(cpap()));
        QCOMPARE(answers.titles, QStringList({"Question", "Rebuild Incomplete"}));
        QVERIFY(answers.pictures.last().save(testfiles::picturePath(QStringLiteral("rebuildKeptNothingGaveBack.png"))));
        const QString said = answers.texts.last();
        QVERIFY2(said.contains(QStringLiteral("1 night(s) were kept as they were, not rebuilt: reading Quilm's backup "
                                              "of the device gave back nothing that is their sessions (%1).")
                                   .arg(QLocale().toString(kMiddleDay, QLocale::ShortFormat))),
                 qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("lacks")) && !said.contains(QStringLiteral("changed")), qPrintable(said));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE summary_only = 0 AND machine_id = ?"),
                        {cpap()->m_databaseId}),
                 3);
    }

    // The upgrade of a device's stored data rebuilds it as the menu's rebuild does: a night whose
    // files the backup lacks keeps its sessions and is named, the others come back from the
    // backup, which leaves what the import stored. A rebuild that fails leaves every night as it
    // was, once each.
    void upgradeKeepsNightTheBackupLacks_data()
    {
        QTest::addColumn<bool>("lacking");
        QTest::addColumn<bool>("fails");
        QTest::newRow("whole backup") << false << false;
        QTest::newRow("backup lacks a night") << true << false;
        QTest::newRow("backup lacks a night, the rebuild fails") << true << true;
    }
    void upgradeKeepsNightTheBackupLacks()
    {
        QFETCH(bool, lacking);
        QFETCH(bool, fails);
        const QString backup = cpap()->getBackupPath();
        if (lacking)
            QVERIFY(removeMiddleNightFromBackup());
        // Without its identification file the backup cannot be read.
        if (fails)
            QVERIFY(QFile::remove(backup + QStringLiteral("Identification.tgt")));
        const QStringList before = storedtables::importedContent();
        const int version = loaderForMachine(cpap())->loaderVersion();
        // Stored by an older loader: the profile's close writes it so.
        cpap()->m_info.dataversion = version - 1;
        m_window->closeCurrentProfile();
        const QStringList closed = storedtables::importedContent();

        LogCapture log;
        Prompts::setInteractive(true);
        setAppMainWindow(m_window.get());
        QStringList titles;
        QStringList texts;
        QList<QImage> pictures;
        bool opened = false;
        {
            ModalAnswers answers({"Yes"});
            opened = m_window->OpenProfile(QStringLiteral("alice"));
            titles = answers.titles;
            texts = answers.texts;
            pictures = answers.pictures;
        }
        setAppMainWindow(nullptr);
        Prompts::resetInteractive();
        QVERIFY(opened);
        // The night kept is said until the message is closed.
        QCOMPARE(titles, fails ? QStringList({"Device Database Changes", "Error"})
                               : (lacking ? QStringList({"Device Database Changes", "Upgrade Incomplete"})
                                          : QStringList{"Device Database Changes"}));
        QCOMPARE(cpap()->m_info.dataversion, fails ? version - 1 : version);
        QCOMPARE(storedtables::importedContent(), fails ? closed : before);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE summary_only = 0 AND machine_id = ?"),
                        {cpap()->m_databaseId}),
                 3);
        QCOMPARE(cpap()->sessionList().size(), 3);
        // Its CPAP, oximetry and journal sessions, each once.
        QCOMPARE(p_profile->GetDay(kMiddleDay, MT_CPAP)->sessions().size(), 3);
        QVERIFY2(log.texts(QtCriticalMsg).filter(QStringLiteral("duplicate session")).isEmpty(),
                 qPrintable(log.texts(QtCriticalMsg).join(QLatin1Char('\n'))));
        const QStringList kept = log.containing(
            QStringLiteral("Profile::DataFormatError: kept 1 session(s) as they were, not rebuilt from the backup: "));
        QCOMPARE(kept.size(), lacking && !fails ? 1 : 0);
        if (!kept.isEmpty())
            QVERIFY2(kept.first().contains(QStringLiteral(" (2025-03-02): ")), qPrintable(kept.first()));
        if (fails)
            return;
        if (lacking) {
            QVERIFY2(texts.last().contains(keptMiddleNightLine()), qPrintable(texts.last()));
            QVERIFY(pictures.last().save(testfiles::picturePath(QStringLiteral("upgradeKeptNight.png"))));
            QVERIFY(m_window->findChildren<NotifyMessageBox *>().isEmpty());
            return;
        }
        const auto notes = m_window->findChildren<NotifyMessageBox *>();
        QCOMPARE(notes.size(), 1);
        notes.first()->onTimeout();
        QVERIFY(notes.first()->box());
        QVERIFY2(!notes.first()->box()->text().contains(QStringLiteral("kept as they were")),
                 qPrintable(notes.first()->box()->text()));
        notes.first()->onTerminate();
    }

    // An upgrade aborted while it reads keeps the older data version in the device's row: the
    // profile opened again from the database asks again, and the upgrade then completes. The
    // abort is said once, with the upgrade's advice.
    void abortedUpgradeIsOfferedAgain()
    {
        const int version = loaderForMachine(cpap())->loaderVersion();
        cpap()->m_info.dataversion = version - 1;
        m_window->closeCurrentProfile();
        QStringList texts;
        QList<QImage> pictures;
        const auto open = [&](bool abort) {
            bool pressed = false;
            const auto watch = pressAbortWhen([abort] { return abort; }, pressed);
            Prompts::setInteractive(true);
            setAppMainWindow(m_window.get());
            QStringList titles;
            {
                ModalAnswers answers({"Yes"});
                if (!m_window->OpenProfile(QStringLiteral("alice")))
                    titles << QStringLiteral("not opened");
                titles += answers.titles;
                texts = answers.shown;
                pictures = answers.pictures;
            }
            setAppMainWindow(nullptr);
            Prompts::resetInteractive();
            return titles;
        };
        const QStringList aborted = open(true);
        if (!aborted.contains(QStringLiteral("Warning")))
            QSKIP("the upgrade ended before Abort was pressed");
        QCOMPARE(aborted, QStringList({"Device Database Changes", "Warning"}));
        QVERIFY2(texts.last().contains(QStringLiteral("was aborted"))
                     && texts.last().contains(QStringLiteral("Quilm will offer the upgrade again"))
                     && !texts.last().contains(QStringLiteral("Rebuild again")),
                 qPrintable(texts.last()));
        QVERIFY(pictures.last().save(testfiles::picturePath(QStringLiteral("upgradeAborted.png"))));
        QCOMPARE(scalar(QStringLiteral("SELECT data_version FROM machines WHERE id = ?"), {cpap()->m_databaseId}),
                 version - 1);
        QCOMPARE(cpap()->m_info.dataversion, version - 1);
        QVERIFY(scalar(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE machine_id = ?"), {cpap()->m_databaseId}) > 0);

        // The next start, from the database.
        m_window->closeCurrentProfile();
        QCOMPARE(open(false).first(), QStringLiteral("Device Database Changes"));
        QCOMPARE(scalar(QStringLiteral("SELECT data_version FROM machines WHERE id = ?"), {cpap()->m_databaseId}), version);
        QCOMPARE(cpap()->sessionList().size(), 3);
    }

    // Purge and rebuild show their progress before anything is deleted, and the profile list then
    // names the device only while the profile holds it; its refresh button reads it again.
    void purgeShowsProgressFirst_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("purge") << "purge";
        QTest::newRow("rebuild") << "rebuild";
    }
    void purgeShowsProgressFirst()
    {
        QFETCH(QString, command);
        m_window->refreshProfileSelector();
        QCOMPARE(listedBrand(), QStringLiteral("ResMed"));

        // What a person sees each time the window answers.
        int rowsWhenShown = -1;
        QString title;
        QStringList labels;
        QTimer watch;
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, this, [&]() {
            auto *progress = qobject_cast<ProgressDialog *>(QApplication::activeModalWidget());
            if (!progress || rowsWhenShown >= 0 || !progress->isVisible())
                return;
            rowsWhenShown = sessionRows(MT_CPAP);
            title = progress->windowTitle();
            for (const QLabel *label : progress->findChildren<QLabel *>())
                labels << label->text();
            progress->grab().save(testfiles::picturePath(QStringLiteral("purgeProgress-%1.png").arg(command)));
        });
        watch.start();
        {
            ModalAnswers answers({"Yes"});
            if (command == QLatin1String("purge")) {
                const std::unique_ptr<QAction> entry = entryFor(cpap());
                m_window->on_actionPurgeMachine(entry.get());
            } else {
                QVERIFY(m_window->rebuildDeviceData(cpap()));
            }
        }
        watch.stop();
        QCOMPARE(rowsWhenShown, 3);
        // A rebuild purges nothing first: what it reads takes the place of what is stored.
        if (command == QLatin1String("purge"))
            QVERIFY2(labels.contains(QStringLiteral("Purging device data...")), qPrintable(labels.join(", ")));
        else
            QCOMPARE(title, QStringLiteral("Importing CPAP data"));
        QCOMPARE(listedBrand(), command == QLatin1String("purge") ? QString() : QStringLiteral("ResMed"));

        if (command == QLatin1String("purge")) {
            // Imported again behind the list's back: the refresh button shows it.
            QVERIFY(m_window->importCPAPFromPath(m_cards.path() + QStringLiteral("/card"), true));
            QCOMPARE(listedBrand(), QString());
            auto *refresh = m_window->profileSelector()->findChild<QToolButton *>(QStringLiteral("resetFilterButton"));
            QVERIFY(refresh);
            refresh->click();
            QCOMPARE(listedBrand(), QStringLiteral("ResMed"));
        }
    }

    // A device folder that leads outside the profile: the rebuild reads its backup there and
    // deletes nothing; every session stays.
    void rebuildDeletesNothingOutsideTheProfile()
    {
        const QString dataPath = cpap()->getDataPath();
        const QString moved = m_cards.path() + QStringLiteral("/moved");
        QVERIFY(QDir().rename(dataPath, moved));
        QVERIFY(QFile::link(moved, dataPath.chopped(1)));
        const QStringList before = storedtables::importedContent();
        const int backupFiles = int(QDir(moved + QStringLiteral("/Backup")).entryList(QDir::Files).size());

        ModalAnswers answers({"Yes"});
        QVERIFY(m_window->rebuildDeviceData(cpap()));
        QCOMPARE(answers.titles, QStringList{"Question"});
        QCOMPARE(storedtables::importedContent(), before);
        QCOMPARE(machineRows(MT_CPAP), 1);
        QCOMPARE(int(QDir(moved + QStringLiteral("/Backup")).entryList(QDir::Files).size()), backupFiles);
    }

    void menuEntrySelectsItsMachine()
    {
        QAction entry;
        entry.setData(QStringLiteral("ResMed:") + m_cardSerial + QStringLiteral(":x"));
        m_window->on_actionPurgeMachine(&entry);
        entry.setData(QStringLiteral("resmed:") + m_cardSerial);
        m_window->on_actionRebuildCPAP(&entry);
        QVERIFY(cpap());

        // Only the first ":" separates: a serial holding one still names its machine.
        Machine *machine = cpap();
        machine->m_info.serial = m_cardSerial + QStringLiteral(":x");
        entry.setData(QStringLiteral("ResMed:") + m_cardSerial + QStringLiteral(":x"));
        ModalAnswers answers({"No"});
        m_window->on_actionRebuildCPAP(&entry);
        QCOMPARE(answers.titles, QStringList{"Warning"});
        QVERIFY(answers.texts.value(0).contains(QStringLiteral("(%1:x)</p>").arg(m_cardSerial)));
        QCOMPARE(sessionRows(MT_CPAP), 3);
    }

    // The sessions live in the database: a device whose data folder is missing is purged all the same.
    void devicePurgeWithoutDataFolder()
    {
        const QString dataPath = cpap()->getDataPath();
        QVERIFY(QDir(dataPath).removeRecursively());
        ModalAnswers answers({"Yes", "OK"});
        const std::unique_ptr<QAction> entry = entryFor(cpap());
        m_window->on_actionPurgeMachine(entry.get());
        QCOMPARE(answers.titles, QStringList({"Warning"}));
        QVERIFY(!cpap());
        QCOMPARE(sessionRows(MT_CPAP), 0);
        QCOMPARE(machineRows(MT_CPAP), 0);
    }

    // A device whose model holds markup is named in every box as it stands.
    void deviceWordsStayText_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("title");
        QTest::newRow("oximetry notice") << "oximetry"
                                         << "ResMed Oximetry Data";
        QTest::newRow("purge") << "purge"
                               << "Warning";
        QTest::newRow("rebuild") << "card"
                                 << "Question";
        QTest::newRow("rebuild, unrecognised backup") << "junk"
                                                      << "Warning";
        QTest::newRow("rebuild, no backup") << "empty"
                                            << "Warning";
    }
    void deviceWordsStayText()
    {
        QFETCH(QString, box);
        QFETCH(QString, title);
        const QString model = QString::fromLatin1(kMarkupWords);
        cpap()->m_info.model = model;
        const QString backupPath = cpap()->getBackupPath();
        if (box == QLatin1String("junk") || box == QLatin1String("empty")) {
            QVERIFY(QDir(backupPath).removeRecursively());
            QVERIFY(QDir().mkpath(backupPath));
            if (box == QLatin1String("junk"))
                testfiles::writeFile(backupPath + QStringLiteral("notes.txt"), "nothing a loader reads");
        }
        (*p_profile)[QStringLiteral("ResMedOximetryRebuildPending")] = m_cardSerial;
        ModalAnswers answers(
            {box == QLatin1String("oximetry") ? QStringLiteral("Remind Me Later") : QStringLiteral("No")});
        const std::unique_ptr<QAction> entry = entryFor(cpap());
        if (box == QLatin1String("oximetry"))
            m_window->promptResMedOximetryRebuild();
        else if (box == QLatin1String("purge"))
            m_window->on_actionPurgeMachine(entry.get());
        else
            QVERIFY(!m_window->rebuildDeviceData(cpap()));
        QCOMPARE(answers.titles, QStringList{title});
        QVERIFY2(answers.shown.first().contains(model), qPrintable(answers.shown.first()));
        QCOMPARE(sessionRows(MT_CPAP), 3);
    }

    void oximetryNotice_data()
    {
        QTest::addColumn<QString>("answer"); // empty: nobody there
        QTest::addColumn<QString>("pending");
        QTest::addColumn<int>("cpapRows"); // -1: a rebuild was asked for and declined

        QTest::newRow("nobody") << "" << "%1" << 3;
        QTest::newRow("later") << "Remind Me Later" << "%1" << 3;
        QTest::newRow("never") << "Don't Remind Me" << "" << 3;
        QTest::newRow("rebuild, declined") << "Rebuild Now" << "%1" << -1;
    }
    void oximetryNotice()
    {
        QFETCH(QString, answer);
        QFETCH(QString, pending);
        QFETCH(int, cpapRows);

        const QString key = QStringLiteral("ResMedOximetryRebuildPending");
        p_profile->Erase(key);
        QStringList titles;
        if (answer.isEmpty()) {
            m_window->promptResMedOximetryRebuild();
        } else {
            ModalAnswers answers({answer, "No"});
            m_window->promptResMedOximetryRebuild();
            titles = answers.titles;
        }
        QCOMPARE(p_profile->value(key).toString(), pending.arg(m_cardSerial));
        if (!answer.isEmpty())
            QCOMPARE(titles.value(0), QStringLiteral("ResMed Oximetry Data"));
        if (cpapRows < 0)
            QCOMPARE(titles.value(1), QStringLiteral("Question"));
        QCOMPARE(sessionRows(MT_CPAP), 3);
    }

    void openingQueuesOximetryNotice_data()
    {
        QTest::addColumn<bool>("batch");
        QTest::newRow("window") << false;
        QTest::newRow("batch") << true;
    }
    void openingQueuesOximetryNotice()
    {
        QFETCH(bool, batch);

        const QString key = QStringLiteral("ResMedOximetryRebuildPending");
        p_profile->Erase(key);
        m_window->closeCurrentProfile();
        m_window->SetupGUI(batch);
        QVERIFY(m_window->OpenProfile(QStringLiteral("alice")));
        QVERIFY(!p_profile->contains(key));
        QCoreApplication::processEvents();
        QCOMPARE(p_profile->contains(key), !batch);
        if (!batch)
            QCOMPARE(p_profile->value(key).toString(), m_cardSerial);
    }

    void oximetryCleanup_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<bool>("pulseKept");

        QTest::newRow("no") << "No" << 300.0 << true;
        QTest::newRow("below the threshold") << "Yes" << 300.0 << false;
        QTest::newRow("span equal to the threshold") << "Yes" << 60.0 << true;
        QTest::newRow("under a second") << "Yes" << 0.5 << true;
    }
    void oximetryCleanup()
    {
        QFETCH(QString, answer);
        QFETCH(double, threshold);
        QFETCH(bool, pulseKept);

        p_profile->oxi->setOxiDiscardThreshold(threshold);
        const auto pulseRows = [this]() {
            return scalar(QStringLiteral("SELECT COUNT(*) FROM event_lists e JOIN sessions s ON s.id = e.session_id "
                                         "JOIN machines m ON m.id = s.machine_id "
                                         "WHERE m.machine_type = ? AND e.channel_id = ?"),
                          {int(MT_OXIMETER), ch::Pulse});
        };
        QCOMPARE(pulseRows(), 1);
        {
            ModalAnswers answers({answer});
            m_window->on_action_Rebuild_Oximetry_Index_triggered();
            QCOMPARE(answers.titles, QStringList{"Automatic Oximetry Cleanup"});
        }
        QCOMPARE(pulseRows(), pulseKept ? 1 : 0);
        QCOMPARE(eventListRows(MT_OXIMETER), pulseKept ? 2 : 1);
        QCOMPARE(sessionRows(MT_OXIMETER), 1);
    }

    // A session whose events cannot be read back is left as stored, not stored without them.
    void rewriteSkipsUnreadableSession_data()
    {
        QTest::addColumn<QString>("job");
        QTest::newRow("recompress") << "doRecompressEvents";
        QTest::newRow("reprocess") << "doReprocessEvents";
    }
    void rewriteSkipsUnreadableSession()
    {
        QFETCH(QString, job);

        Session *broken = p_profile->GetDay(kFirstDay, MT_CPAP)->firstSession(MT_CPAP);
        QVERIFY(broken);
        for (Machine *machine : p_profile->GetMachines())
            for (Session *session : machine->sessionList())
                session->FreeEvents();
        const QVariantList brokenRow{broken->databaseId()};
        const int brokenLists =
            scalar(QStringLiteral("SELECT COUNT(*) FROM event_lists WHERE session_id = ?"), brokenRow);
        QVERIFY(brokenLists > 1);
        QVERIFY(m_db->exec(QStringLiteral("DELETE FROM event_data WHERE eventlist_id = (SELECT MIN(id) FROM "
                                          "event_lists WHERE session_id = ?)"),
                           brokenRow));
        const QString otherLists = QStringLiteral("SELECT COUNT(*) FROM event_lists e JOIN sessions s ON s.id = "
                                                  "e.session_id JOIN machines m ON m.id = s.machine_id "
                                                  "WHERE m.machine_type = 1 AND s.id <> ?");
        QVERIFY(scalar(otherLists, brokenRow) > 0);

        LogCapture log;
        QVERIFY(QMetaObject::invokeMethod(m_window.get(), job.toLatin1().constData()));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM event_lists WHERE session_id = ?"), brokenRow),
                 brokenLists);
        // The others were stored again with their events.
        QVERIFY(scalar(otherLists, brokenRow) > 0);
        QCOMPARE(sessionRows(MT_CPAP), 3);
        const QString warning = QStringLiteral("MainWindow::%1: events of session %2 of ResMed %3 could not be loaded "
                                               "from the database; the session is left as stored")
                                    .arg(job, QString::number(broken->session()), m_cardSerial);
        QCOMPARE(log.count(QtWarningMsg, warning), 1);
        QVERIFY(!broken->eventsLoaded());
        QVERIFY(m_window->daily());
    }

    // A reprocess takes the leak channel from the sessions of a device whose loader computes it
    // again (from the total leak), and only the large-leak spans from the others.
    void reprocessDropsLeakOrSpans_data()
    {
        QTest::addColumn<bool>("recalculated");
        QTest::newRow("leak computed again") << true;
        QTest::newRow("leak as recorded") << false;
    }
    void reprocessDropsLeakOrSpans()
    {
        QFETCH(bool, recalculated);
        auto *loader = new TestCPAPLoader(QStringLiteral("LeakTest"));
        loader->leakRecalculated = recalculated;
        registerLoader(loader);
        cpap()->m_info.loadername = loader->loaderName();
        const QString leakLists = QStringLiteral("SELECT COUNT(*) FROM event_lists WHERE channel_id = ?");
        const int before = scalar(leakLists, {int(ch::Leak)});
        QVERIFY(before > 0);

        QVERIFY(QMetaObject::invokeMethod(m_window.get(), "doReprocessEvents"));
        QCOMPARE(scalar(leakLists, {int(ch::Leak)}), recalculated ? 0 : before);
    }

    void jobsWithoutProfile()
    {
        m_window->closeCurrentProfile();
        m_window->doRecompressEvents();
        m_window->doReprocessEvents();
        QVERIFY(!m_window->daily());
        QVERIFY(!QApplication::activeModalWidget());
    }
};

QUILM_TEST_MAIN(TestMainWindowMaintenance)
#include "tst_mainWindowMaintenance.moc"
