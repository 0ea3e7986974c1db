#include <QtTest>

#include "DormLib/database/appPreferencesRepository.h"
#include "DormLib/reports/reportTreeRepository.h"
#include "dialogs/reportExporter.h"
#include "DormLib/common/logger.h"
#include "dialogs/reportTreeModel.h"
#include "dialogs/sqlEditor.h"
#include "support/modalAnswers.h"
#include "support/screenChild.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeView>

#include <memory>

class tst_reportExporter : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;
    QTemporaryDir m_out;

    template <typename T> static T *child(QObject *dialog, const char *name)
    {
        return dialog->findChild<T *>(QString::fromLatin1(name));
    }
    static ReportTreeModel *model(ReportExporter *d)
    {
        return static_cast<ReportTreeModel *>(child<QTreeView>(d, "treeView")->model());
    }
    // The item at a path of display texts from the top ("User/Mine/r").
    static QStandardItem *item(ReportExporter *d, const QString &path)
    {
        QStandardItem *at = model(d)->invisibleRootItem();
        for (const QString &part : path.split(QLatin1Char('/'))) {
            QStandardItem *found = nullptr;
            for (int row = 0; at && row < at->rowCount(); ++row) {
                if (at->child(row)->text() == part)
                    found = at->child(row);
            }
            at = found;
        }
        return at;
    }
    static void select(ReportExporter *d, const QString &path)
    {
        QStandardItem *target = item(d, path);
        QVERIFY2(target, qPrintable(path));
        child<QTreeView>(d, "treeView")->setCurrentIndex(target->index());
    }
    static void invoke(ReportExporter *d, const char *slot)
    {
        QVERIFY(QMetaObject::invokeMethod(d, slot));
    }
    qint64 userRootId() const
    {
        return ReportTreeRepository().findRootId(QStringLiteral("User"));
    }
    qint64 addUserReport(qint64 parent, const QString &name, const QString &query, const QString &description = QString())
    {
        ReportTreeNode node;
        node.parentId = parent;
        node.name = name;
        node.nodeType = query.isNull() ? QStringLiteral("folder") : QStringLiteral("report");
        node.source = QStringLiteral("user");
        node.query = query;
        node.description = description;
        return ReportTreeRepository().create(node);
    }
    QString stored(const char *key) const
    {
        return m_db->scalar(QStringLiteral("SELECT value FROM app_preferences WHERE category = 'ReportExporter' AND key = ?"),
                            {QString::fromLatin1(key)})
            .toString();
    }
    void addProfile(const QString &name, const QStringList &days)
    {
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO profiles (username, data_folder) VALUES (?, 'x')"), {name}));
        const QVariant id = m_db->scalar(QStringLiteral("SELECT id FROM profiles WHERE username = ?"), {name});
        for (const QString &day : days)
            QVERIFY(m_db->exec(QStringLiteral("INSERT INTO daily_summaries (profile_id, date, ahi) VALUES (?, ?, 1.5)"),
                               {id, day}));
    }
    // Answers input dialogs with text and file dialogs with file; message boxes as ModalAnswers does.
    static ModalAnswers::DialogAnswer typing(const QString &text)
    {
        return [text](QWidget *modal) {
            if (auto *input = qobject_cast<QInputDialog *>(modal)) {
                input->setTextValue(text);
                QMetaObject::invokeMethod(input, &QDialog::accept, Qt::QueuedConnection);
                return true;
            }
            if (auto *chooser = qobject_cast<QFileDialog *>(modal)) {
                chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(text);
                QMetaObject::invokeMethod(chooser, &QDialog::accept, Qt::QueuedConnection);
                return true;
            }
            return false;
        };
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->open());
    }
    void cleanup() { m_db.reset(); }

    void withoutProfiles()
    {
        ReportExporter d;
        QCOMPARE(d.windowTitle(), QStringLiteral("CSV Export Wizard"));
        auto *profiles = child<QComboBox>(&d, "profileCombo");
        QCOMPARE(profiles->count(), 1);
        QCOMPARE(profiles->currentText(), QStringLiteral("(No profiles)"));
        QCOMPARE(child<QDateEdit>(&d, "startDateEdit")->date(), QDate::currentDate());
        QCOMPARE(child<QDateEdit>(&d, "endDateEdit")->date(), QDate::currentDate());
        // The roots open, nothing selected.
        auto *view = child<QTreeView>(&d, "treeView");
        QVERIFY(view->isExpanded(item(&d, "System")->index()));
        QVERIFY(!view->isExpanded(item(&d, "System/Other")->index()));
        QVERIFY(!child<QPushButton>(&d, "exportButton")->isEnabled());

        select(&d, "System/Daily Summaries/by Day");
        QVERIFY(child<QPushButton>(&d, "exportButton")->isEnabled());
        QCOMPARE(child<QPushButton>(&d, "editSqlButton")->text(), QStringLiteral("View SQL"));
        QCOMPARE(child<QLabel>(&d, "infoLabel")->text(),
                 QStringLiteral("Report: System / Daily Summaries / by Day (System) \u2014 right-click for options"));
        QCOMPARE(child<QLineEdit>(&d, "fileNameEdit")->text(),
                 QDir::homePath() + QStringLiteral("/Quilm_System_by_Day_%1.csv")
                                        .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
        QCOMPARE(d.substituteMacros(QStringLiteral("#PROFILE_ID")), QStringLiteral("0"));
        select(&d, "System/Daily Summaries");
        QVERIFY(child<QLineEdit>(&d, "fileNameEdit")->text().isEmpty());
        QCOMPARE(child<QLabel>(&d, "infoLabel")->text(), QStringLiteral("Folder: Daily Summaries \u2014 right-click for options"));
    }

    void quickRanges_data()
    {
        QTest::addColumn<int>("preset");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QDate>("start");
        QTest::newRow("most recent day") << 0 << "2024-03-31" << QDate(2024, 3, 31);
        QTest::newRow("last week") << 1 << "2024-03-31" << QDate(2024, 3, 25);
        QTest::newRow("last fortnight") << 2 << "2024-03-31" << QDate(2024, 3, 18);
        QTest::newRow("last month, leap year") << 3 << "2024-03-31" << QDate(2024, 2, 29);
        QTest::newRow("last month") << 3 << "2023-03-31" << QDate(2023, 2, 28);
        QTest::newRow("last 6 months") << 4 << "2024-03-31" << QDate(2023, 9, 30);
        QTest::newRow("last year") << 5 << "2024-03-31" << QDate(2023, 3, 31);
        QTest::newRow("everything") << 6 << "2024-03-31" << QDate(2020, 5, 1);
    }
    void quickRanges()
    {
        QFETCH(int, preset);
        QFETCH(QString, last);
        QFETCH(QDate, start);
        addProfile(QStringLiteral("ann"), {QStringLiteral("2020-05-01"), last});
        ReportExporter d(nullptr, QStringLiteral("ann"));
        auto *range = child<QComboBox>(&d, "quickRangeCombo");
        range->setCurrentIndex(7);
        QVERIFY(child<QDateEdit>(&d, "startDateEdit")->isEnabled());
        range->setCurrentIndex(preset);
        QVERIFY(!child<QDateEdit>(&d, "startDateEdit")->isEnabled());
        QCOMPARE(child<QDateEdit>(&d, "startDateEdit")->date(), start);
        QCOMPARE(child<QDateEdit>(&d, "endDateEdit")->date(), QDate::fromString(last, Qt::ISODate));
        select(&d, "System/Daily Summaries/by Day");
        const QString name = QFileInfo(child<QLineEdit>(&d, "fileNameEdit")->text()).fileName();
        QCOMPARE(name, preset == 0 ? QStringLiteral("Quilm_ann_by_Day_%1.csv").arg(last)
                                   : QStringLiteral("Quilm_ann_by_Day_%1_%2.csv").arg(start.toString(Qt::ISODate), last));
    }

    void settingsAndTreeStateSurvive()
    {
        addProfile(QStringLiteral("ann"), {QStringLiteral("2024-03-01")});
        addProfile(QStringLiteral("bob"), {});
        const qint64 folder = addUserReport(userRootId(), QStringLiteral("Mine"), QString());
        const qint64 report = addUserReport(folder, QStringLiteral("r"), QStringLiteral("SELECT 1"));
        {
            ReportExporter d(nullptr, QStringLiteral("bob"));
            QCOMPARE(child<QComboBox>(&d, "profileCombo")->currentText(), QStringLiteral("bob"));
            child<QCheckBox>(&d, "openAfterExportCheck")->setChecked(true);
            child<QComboBox>(&d, "programCombo")->setCurrentIndex(2);
            child<QComboBox>(&d, "quickRangeCombo")->setCurrentIndex(5);
            child<QComboBox>(&d, "profileCombo")->setCurrentText(QStringLiteral("ann"));
            auto *view = child<QTreeView>(&d, "treeView");
            view->collapse(item(&d, "System")->index());
            view->expand(item(&d, "User/Mine")->index());
            select(&d, "User/Mine/r");
            d.close();
        }
        QCOMPARE(stored("openAfterExport"), QStringLiteral("true"));
        QCOMPARE(stored("openProgram"), QStringLiteral("2"));
        QCOMPARE(stored("quickRange"), QStringLiteral("5"));
        QCOMPARE(stored("lastProfile"), QStringLiteral("ann"));
        QCOMPARE(stored("expandedNodes"), QStringLiteral("%1,%2").arg(userRootId()).arg(folder));
        QCOMPARE(stored("selectedNode"), QString::number(report));

        ReportExporter d;
        QCOMPARE(child<QComboBox>(&d, "profileCombo")->currentText(), QStringLiteral("ann"));
        QVERIFY(child<QCheckBox>(&d, "openAfterExportCheck")->isChecked());
        QCOMPARE(child<QComboBox>(&d, "programCombo")->currentIndex(), 2);
        QCOMPARE(child<QComboBox>(&d, "quickRangeCombo")->currentIndex(), 5);
        auto *view = child<QTreeView>(&d, "treeView");
        QVERIFY(!view->isExpanded(item(&d, "System")->index()));
        QVERIFY(view->isExpanded(item(&d, "User/Mine")->index()));
        QCOMPARE(view->currentIndex(), item(&d, "User/Mine/r")->index());
        QCOMPARE(child<QPushButton>(&d, "editSqlButton")->text(), QStringLiteral("Edit SQL"));
    }

    void exportWritesTheReport()
    {
        addProfile(QStringLiteral("ann"), {QStringLiteral("2024-03-01"), QStringLiteral("2024-03-02")});
        addProfile(QStringLiteral("bob"), {QStringLiteral("2024-03-01")});
        addUserReport(userRootId(), QStringLiteral("mine"),
                      QStringLiteral("SELECT p.username AS who, d.date, d.ahi FROM daily_summaries d JOIN profiles p "
                                     "ON p.id = d.profile_id WHERE d.profile_id = #PROFILE_ID AND d.date >= #START_DATE "
                                     "AND d.date <= #END_DATE ORDER BY d.date"));
        addUserReport(userRootId(), QStringLiteral("wipe"), QStringLiteral("DELETE FROM daily_summaries"));
        ReportExporter d(nullptr, QStringLiteral("ann"));
        child<QComboBox>(&d, "quickRangeCombo")->setCurrentIndex(6);
        select(&d, "User/mine");
        const QString path = m_out.filePath(QStringLiteral("mine.csv"));
        child<QLineEdit>(&d, "fileNameEdit")->setText(QStringLiteral("  ") + path + QStringLiteral(" "));
        {
            ModalAnswers answers;
            child<QPushButton>(&d, "exportButton")->click();
            QCOMPARE(answers.texts, QStringList{QStringLiteral("Exported 2 rows to:\n") + path});
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("who,date,ahi\nann,2024-03-01,1.5\nann,2024-03-02,1.5\n"));
        QCOMPARE(stored("quickRange"), QStringLiteral("6"));
        QCOMPARE(child<QProgressBar>(&d, "progressBar")->value(), 100);

        // A report that would change the database is refused, and the file stays as it was.
        select(&d, "User/wipe");
        child<QLineEdit>(&d, "fileNameEdit")->setText(path);
        {
            ModalAnswers answers;
            QVERIFY(!d.runExport());
            QCOMPARE(answers.texts, QStringList{QStringLiteral("Query failed:\nOnly statements that read the database can "
                                                               "run as a report.")});
        }
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM daily_summaries")).toInt(), 3);
        QVERIFY(QFileInfo(path).size() > 20);

        child<QLineEdit>(&d, "fileNameEdit")->setText(m_out.filePath(QStringLiteral("no/such/x.csv")));
        select(&d, "User/mine");
        child<QLineEdit>(&d, "fileNameEdit")->setText(m_out.filePath(QStringLiteral("no/such/x.csv")));
        {
            ModalAnswers answers;
            QVERIFY(!d.runExport());
            QCOMPARE(answers.texts, QStringList{QStringLiteral("Cannot write file:\n") + m_out.filePath("no/such/x.csv")});
        }
        // No name: the file chooser is asked, and a name without extension gets ".csv".
        child<QLineEdit>(&d, "fileNameEdit")->clear();
        {
            ModalAnswers answers({}, typing(m_out.filePath(QStringLiteral("chosen"))));
            child<QPushButton>(&d, "exportButton")->click();
            QCOMPARE(answers.texts.last(), QStringLiteral("Exported 2 rows to:\n") + m_out.filePath("chosen.csv"));
        }
        QVERIFY(QFile::exists(m_out.filePath(QStringLiteral("chosen.csv"))));
        QCOMPARE(stored("lastExportFolder"), QFileInfo(m_out.filePath(QStringLiteral("chosen.csv"))).absolutePath());
    }

    // Reports that would run for good end at the time limit, or at once when the user presses Cancel
    // in the progress window, which keeps the events flowing meanwhile; the file stays as it was.
    void longReportsStop_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("cancel"); // pressed; else the time limit (1 s) stops it
        QTest::addColumn<QString>("message");
        const QString endless = QStringLiteral("WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r) ");
        const QString limit = QStringLiteral(
            "Query failed:\nThe report was stopped: it ran longer than the time limit of 1 seconds.");
        const QString cancelled = QStringLiteral("Query failed:\nThe report was cancelled.");
        QTest::newRow("endless count, time limit") << endless + "SELECT count(*) FROM r" << false << limit;
        QTest::newRow("randomblob flood, time limit")
            << endless + "SELECT hex(randomblob(2000)) FROM r" << false << limit;
        QTest::newRow("endless count, cancelled") << endless + "SELECT count(*) FROM r" << true << cancelled;
        QTest::newRow("randomblob flood, cancelled")
            << endless + "SELECT hex(randomblob(2000)) FROM r" << true << cancelled;
    }
    void longReportsStop()
    {
        QFETCH(QString, sql);
        QFETCH(bool, cancel);
        QFETCH(QString, message);
        QVERIFY(AppPreferencesRepository().save(QStringLiteral("ReportExporter"), QStringLiteral("timeLimit"),
                                                cancel ? 600 : 1));
        addUserReport(userRootId(), QStringLiteral("endless"), sql);
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("endless.csv"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old\n");
        }
        ReportExporter d;
        select(&d, "User/endless");
        child<QLineEdit>(&d, "fileNameEdit")->setText(path);

        int ticks = 0;
        QTimer user;
        connect(&user, &QTimer::timeout, &d, [&]() {
            auto *progress = child<QProgressDialog>(&d, "reportProgress");
            if (!progress || !progress->isVisible())
                return;
            // The window answers while the report runs.
            if (++ticks == 10 && cancel)
                QTest::mouseClick(progress->findChild<QPushButton *>(), Qt::LeftButton);
        });
        user.start(20);
        ModalAnswers answers;
        QVERIFY(!d.runExport());
        // Cancel is pressed at the tenth tick; the time limit's run ticks as often as the machine lets it.
        QVERIFY(ticks >= (cancel ? 10 : 1));
        // The message says what stopped the run: Cancel, not the ten minutes' limit of that case.
        QCOMPARE(answers.texts, QStringList{message});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("old\n"));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("endless.csv")});
    }

    void contextMenus_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("system report") << "System/Other/Profiles"
                                       << QStringList{"View Query", "Duplicate to User", "Show Description"};
        QTest::newRow("system folder") << "System/Other"
                                       << QStringList{"Duplicate to User", "", "Expand All", "Collapse All"};
        QTest::newRow("user report without description")
            << "User/r" << QStringList{"Edit Query", "View Query (Substituted)", "", "Rename", "Duplicate", "Delete", "",
                                       "Edit Description"};
        QTest::newRow("user root") << "User"
                                   << QStringList{"New Report", "New Folder", "", "Import Reports...",
                                                  "Export All User Reports...", "", "Expand All", "Collapse All"};
    }
    void contextMenus()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, entries);
        addUserReport(userRootId(), QStringLiteral("r"), QStringLiteral("SELECT 1"));
        ReportExporter d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        auto *view = child<QTreeView>(&d, "treeView");
        view->expandAll();
        const QRect rect = view->visualRect(item(&d, path)->index());
        QStringList shown;
        QTimer::singleShot(50, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (QAction *action : menu->actions())
                    shown << action->text();
                menu->close();
            }
        });
        emit view->customContextMenuRequested(rect.center());
        QCOMPARE(shown, entries);
        QCOMPARE(view->currentIndex(), item(&d, path)->index());
    }

    void editingUserReports()
    {
        const qint64 report = addUserReport(userRootId(), QStringLiteral("r"), QStringLiteral("SELECT 1"), QStringLiteral("d"));
        ReportExporter d;
        select(&d, "User/r");
        // New report beside the current one, with the template query.
        {
            ModalAnswers answers({}, typing(QStringLiteral("  fresh  ")));
            invoke(&d, "onNewReport");
        }
        QStandardItem *fresh = item(&d, "User/fresh");
        QVERIFY(fresh);
        QCOMPARE(child<QTreeView>(&d, "treeView")->currentIndex(), fresh->index());
        QVERIFY(fresh->data(ReportTreeModel::QueryRole).toString().startsWith(QLatin1String("-- New Report: fresh\n")));
        {
            ModalAnswers answers({}, typing(QStringLiteral("fresh")));
            invoke(&d, "onNewReport");
            QCOMPARE(answers.texts.last(), QStringLiteral("Failed to create report. A report with that name may already exist."));
        }
        // Edit the query through the editor.
        select(&d, "User/r");
        {
            ModalAnswers answers({}, [](QWidget *modal) {
                auto *editor = qobject_cast<SQLEditor *>(modal);
                if (!editor)
                    return false;
                editor->findChild<QPlainTextEdit *>(QStringLiteral("queryEdit"))->setPlainText(QStringLiteral("SELECT 2 "));
                QMetaObject::invokeMethod(editor, &QDialog::accept, Qt::QueuedConnection);
                return true;
            });
            child<QPushButton>(&d, "editSqlButton")->click();
            QCOMPARE(answers.titles, QStringList{QStringLiteral("Edit SQL \u2014 r")});
        }
        QCOMPARE(ReportTreeRepository().findById(report).query, QStringLiteral("SELECT 2 "));
        // Duplicate, twice: the second finds the name taken.
        {
            ModalAnswers answers;
            invoke(&d, "onDuplicateItem");
            QVERIFY(item(&d, "User/r (Copy)"));
            select(&d, "User/r");
            invoke(&d, "onDuplicateItem");
            QCOMPARE(answers.texts, QStringList{QStringLiteral("Failed to duplicate item.")});
        }
        QCOMPARE(ReportTreeRepository().findById(model(&d)->nodeId(item(&d, "User/r (Copy)"))).query,
                 QStringLiteral("SELECT 2 "));
        // Delete asks first; No keeps it.
        select(&d, "User/r");
        {
            ModalAnswers answers({QStringLiteral("No"), QStringLiteral("Yes")});
            invoke(&d, "onDeleteItem");
            QVERIFY(item(&d, "User/r"));
            invoke(&d, "onDeleteItem");
            QCOMPARE(answers.texts, (QStringList{"Delete report \"r\"?", "Delete report \"r\"?"}));
        }
        QVERIFY(!item(&d, "User/r"));
        QCOMPARE(ReportTreeRepository().findById(report).id, 0);
    }

    void duplicateSystemFolderToUser()
    {
        ReportExporter d;
        select(&d, "System/Daily Summaries");
        {
            ModalAnswers answers;
            invoke(&d, "onDuplicateToUser");
            QStandardItem *copy = item(&d, "User/Daily Summaries");
            QVERIFY(copy);
            QCOMPARE(copy->rowCount(), 3);
            QVERIFY(model(&d)->isUserNode(copy->child(0)));
            QVERIFY(child<QTreeView>(&d, "treeView")->isExpanded(item(&d, "User")->index()));
            select(&d, "System/Daily Summaries");
            invoke(&d, "onDuplicateToUser");
            QCOMPARE(answers.texts, QStringList{QStringLiteral("Failed to copy item to User branch.")});
        }
        // A user folder with children names them in its question.
        select(&d, "User/Daily Summaries");
        ModalAnswers no({QStringLiteral("No")});
        invoke(&d, "onDeleteItem");
        QCOMPARE(no.texts, QStringList{QStringLiteral("Delete folder \"Daily Summaries\" and all 3 item(s) inside it?")});
        QVERIFY(item(&d, "User/Daily Summaries"));
    }

    void reportFilesInAndOut()
    {
        const qint64 mine = addUserReport(userRootId(), QStringLiteral("Mine"), QString());
        addUserReport(mine, QStringLiteral("a"), QStringLiteral("SELECT 1"), QStringLiteral("first"));
        ReportExporter d;
        const QString path = m_out.filePath(QStringLiteral("user.qrf"));
        select(&d, "User");
        {
            ModalAnswers answers({}, typing(path));
            invoke(&d, "onExportSelected");
            QCOMPARE(answers.texts.last(), QStringLiteral("Exported 2 report(s) to:\n") + path);
        }
        // Back into the folder that already holds it: skipped; into a new folder: created.
        select(&d, "User");
        {
            ModalAnswers answers({}, typing(path));
            invoke(&d, "onImportReports");
            QCOMPARE(answers.texts.last(), QStringLiteral("Imported 0 report(s) from:\n") + path);
        }
        const qint64 other = addUserReport(userRootId(), QStringLiteral("Other"), QString());
        Q_UNUSED(other);
        model(&d)->loadTree();
        select(&d, "User/Other");
        {
            ModalAnswers answers({}, typing(path));
            invoke(&d, "onImportReports");
            QCOMPARE(answers.texts.last(), QStringLiteral("Imported 1 report(s) from:\n") + path);
        }
        QCOMPARE(item(&d, "User/Other/Mine/a")->data(ReportTreeModel::DescriptionRole).toString(), QStringLiteral("first"));
        auto *view = child<QTreeView>(&d, "treeView");
        QVERIFY(view->isExpanded(item(&d, "User")->index()));
        QVERIFY(!view->isExpanded(item(&d, "User/Other")->index()));

        const QString bad = m_out.filePath(QStringLiteral("bad.qrf"));
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("=== Report: r ===\nQuery: <<SQL\nSELECT 1\n");
        file.close();
        select(&d, "User");
        ModalAnswers answers({}, typing(bad));
        invoke(&d, "onImportReports");
        QCOMPARE(answers.texts.last(), QStringLiteral("Failed to parse file:\nUnexpected end of file: unterminated SQL heredoc block"));
    }

    // A report file from someone else describes itself: its words are shown as written, markup as
    // text (no picture of it is loaded), controls escaped.
    void reportFileWordsStayText()
    {
        const QString words = QString::fromLatin1(kMarkupWords) + QStringLiteral("\x1b[2J");
        const QString path = m_out.filePath(QStringLiteral("theirs.qrf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("=== Report: theirs ===\nDescription: " + words.toUtf8() + "\nQuery: <<SQL\nSELECT 1\nSQL\n");
        file.close();
        ReportExporter d;
        select(&d, "User");
        {
            ModalAnswers answers({}, typing(path));
            invoke(&d, "onImportReports");
            QVERIFY2(answers.texts.last().startsWith(QStringLiteral("Imported 1 report(s)")),
                     qPrintable(answers.texts.last()));
        }
        select(&d, QStringLiteral("User/theirs"));
        ModalAnswers answers;
        invoke(&d, "onShowDescription");
        QCOMPARE(answers.titles, QStringList{QStringLiteral("Description: theirs")});
        QCOMPARE(answers.texts, QStringList{terminalSafe(words)});
        QCOMPARE(answers.shown, answers.texts);
    }

    // On a laptop's screen (less its panel) the wizard opens within the screen's free area, frame
    // included, with its buttons in view; on a screen too short for the options they scroll up and
    // down.
    void fitsTheScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("1366x728") << QSize(1366, 728) << false;
        QTest::newRow("1024x300") << QSize(1024, 300) << true;
    }
    void fitsTheScreen()
    {
        QFETCH(QSize, screen);
        QFETCH(bool, scrolls);
        if (testfiles::screenOfChild().isEmpty()) {
            const QString failure = testfiles::failureOnScreen(QStringLiteral("tst_reportExporter"),
                                                               QStringLiteral("tst_reportExporter"),
                                                               QStringLiteral("fitsTheScreen"), screen);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            return;
        }
        addProfile(QStringLiteral("ann"), {QStringLiteral("2024-03-01")});
        // Opened from the framed main window: the frame the wizard will get is left room for from
        // its first show on.
        QWidget mainWindow;
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
        const QMargins frame = mainWindow.windowHandle()->frameMargins();
        QVERIFY(!frame.isNull());
        ReportExporter d(&mainWindow, QStringLiteral("ann"));
        QVERIFY2(d.height() + frame.top() + frame.bottom() <= screen.height(), qPrintable(QString::number(d.height())));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCoreApplication::processEvents();
        const QRect available = d.screen()->availableGeometry();
        QCOMPARE(available.size(), screen);
        QTRY_VERIFY2(available.contains(d.frameGeometry()),
                     qPrintable(QStringLiteral("%1 px high on %2").arg(d.frameGeometry().height()).arg(available.height())));
        for (const char *name : {"exportButton", "editSqlButton", "closeButton"}) {
            auto *button = child<QPushButton>(&d, name);
            const QRect rect(button->mapToGlobal(QPoint(0, 0)), button->size());
            QVERIFY2(button->isVisible() && available.contains(rect), name);
        }
        auto *options = child<QScrollArea>(&d, "optionsScroll");
        QVERIFY(!options->horizontalScrollBar()->isVisible());
        QCOMPARE(options->verticalScrollBar()->isVisible(), scrolls);
        QVERIFY(d.grab().save(testfiles::picturePath(
            QStringLiteral("reportExporter-%1x%2.png").arg(screen.width()).arg(screen.height()))));
    }

    void rendersReadably()
    {
        addProfile(QStringLiteral("ann"), {QStringLiteral("2024-03-01")});
        ReportExporter d(nullptr, QStringLiteral("ann"));
        child<QTreeView>(&d, "treeView")->expand(item(&d, "System/Daily Summaries")->index());
        select(&d, "System/Daily Summaries/by Week");
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QVERIFY(d.grab().save(testfiles::picturePath(QStringLiteral("reportExporter.png"))));
    }
};

QUILM_TEST_MAIN(tst_reportExporter)
#include "tst_reportExporter.moc"
