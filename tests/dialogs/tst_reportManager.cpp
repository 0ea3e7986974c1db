#include <QtTest>

#include "DormLib/reports/reportContentsRepository.h"
#include "DormLib/reports/reportRepository.h"
#include "dialogs/reportManager.h"
#include "dialogs/reportVarietyEditor.h"
#include "support/legacyReportTables.h"
#include "support/modalAnswers.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

#include <memory>

class tst_reportManager : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;
    QTemporaryDir m_out;

    template <typename T> static T *child(QObject *dialog, const char *name)
    {
        return dialog->findChild<T *>(QString::fromLatin1(name));
    }
    static void click(QObject *dialog, const char *name) { child<QPushButton>(dialog, name)->click(); }
    static ModalAnswers::DialogAnswer typing(QStringList texts)
    {
        return [texts](QWidget *modal) mutable {
            auto *input = qobject_cast<QInputDialog *>(modal);
            if (!input || texts.isEmpty())
                return false;
            // A null text takes the offered default.
            const QString text = texts.takeFirst();
            if (!text.isNull())
                input->setTextValue(text);
            QMetaObject::invokeMethod(input, &QDialog::accept, Qt::QueuedConnection);
            return true;
        };
    }
    qint64 addReport(const QString &name, bool system, int order)
    {
        ReportRecord r;
        r.name = name;
        r.description = name + QStringLiteral(" description");
        r.is_system = system;
        r.display_order = order;
        return ReportRepository().create(r);
    }
    qint64 addVariety(qint64 report, const QString &variety, bool system, int order)
    {
        ReportContentRecord c;
        c.report_id = report;
        c.variety = variety;
        c.query = QStringLiteral("SELECT #PROFILE_ID, #START_DATE, #END_DATE");
        c.is_system = system;
        c.display_order = order;
        return ReportContentsRepository().create(c);
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->open());
    }
    void cleanup() { m_db.reset(); }

    // A database made by the report tree has no such tables: an empty list, and New Report fails.
    void withoutTables()
    {
        ReportManager d;
        QCOMPARE(child<QListView>(&d, "reportList")->model()->rowCount(), 0);
        for (const char *name : {"copyReportButton", "deleteReportButton", "newVarietyButton", "viewQueryButton",
                                 "copyVarietyButton"})
            QVERIFY2(!child<QPushButton>(&d, name)->isEnabled(), name);
        QVERIFY(child<QPushButton>(&d, "newReportButton")->isEnabled());
        ModalAnswers answers({}, typing({QStringLiteral("r"), QString()}));
        click(&d, "newReportButton");
        QCOMPARE(answers.texts.last(), QStringLiteral("Failed to create report."));
    }

    void reportsAndVarieties()
    {
        QVERIFY(createLegacyReportTables(*m_db));
        const qint64 usage = addReport(QStringLiteral("Usage"), true, 1);
        addVariety(usage, QStringLiteral("Days"), true, 0);
        const qint64 mine = addReport(QStringLiteral("Mine"), false, 0);
        addVariety(mine, QStringLiteral("b"), false, 1);
        addVariety(mine, QStringLiteral("a"), false, 0);
        ReportManager d;
        // Unordered reports last: Usage first and current.
        QCOMPARE(child<QLabel>(&d, "reportNameLabel")->text(), QStringLiteral("Usage"));
        QCOMPARE(child<QLabel>(&d, "reportTypeLabel")->text(), QStringLiteral("System Report (Read-Only)"));
        QVERIFY(!child<QPushButton>(&d, "deleteReportButton")->isEnabled());
        QCOMPARE(child<QPushButton>(&d, "viewQueryButton")->text(), QStringLiteral("View Query"));

        // A copy of a System report is custom, with its varieties.
        {
            ModalAnswers answers({}, typing({QString()}));
            click(&d, "copyReportButton");
            QCOMPARE(answers.texts.last(), QStringLiteral("Report copied successfully.\n1 varieties copied."));
        }
        const ReportRecord copy = ReportRepository().findByName(QStringLiteral("Usage (Copy)"));
        QVERIFY(copy.id != 0 && !copy.is_system);
        QVERIFY(!ReportContentsRepository().findByReportIdOrdered(copy.id).first().is_system);
        QCOMPARE(child<QLabel>(&d, "reportNameLabel")->text(), QStringLiteral("Usage (Copy)"));

        auto *list = child<QListView>(&d, "reportList");
        // Mine (no order) sorts before Usage (Copy) by name.
        list->setCurrentIndex(list->model()->index(1, 0));
        QCOMPARE(child<QLabel>(&d, "reportNameLabel")->text(), QStringLiteral("Mine"));
        auto *varieties = child<QTableView>(&d, "varietyTable")->model();
        QCOMPARE(varieties->index(0, 0).data().toString(), QStringLiteral("a"));
        QCOMPARE(child<QPushButton>(&d, "viewQueryButton")->text(), QStringLiteral("Edit Query"));
        {
            ModalAnswers answers({QStringLiteral("No")});
            click(&d, "deleteReportButton");
            QCOMPARE(answers.texts, QStringList{"Delete report 'Mine'?\n\nThis will also delete 2 report varieties."});
        }
        QVERIFY(ReportRepository().exists(QStringLiteral("Mine")));
        {
            ModalAnswers answers({QStringLiteral("Yes")});
            click(&d, "deleteReportButton");
        }
        QVERIFY(!ReportRepository().exists(QStringLiteral("Mine")));
        QCOMPARE(list->model()->rowCount(), 2);
    }

    void varietyEditor()
    {
        QVERIFY(createLegacyReportTables(*m_db));
        const qint64 usage = addReport(QStringLiteral("Usage"), false, 0);
        const qint64 days = addVariety(usage, QStringLiteral("Days"), false, 0);
        for (int i = 1; i < 4; ++i)
            addVariety(usage, QStringLiteral("v%1").arg(i), false, i);
        {
            ReportVarietyEditor copy(days);
            QCOMPARE(copy.windowTitle(), QStringLiteral("Copy Report Variety"));
            QCOMPARE(child<QLineEdit>(&copy, "reportNameEdit")->text(), QStringLiteral("Usage (Copy)"));
            QCOMPARE(child<QLineEdit>(&copy, "varietyNameEdit")->text(), QStringLiteral("Days"));
            QCOMPARE(child<QLabel>(&copy, "infoLabel")->text(), QStringLiteral("Copying variety 'Days' from report 'Usage'"));
        }
        ReportVarietyEditor d;
        QCOMPARE(child<QLineEdit>(&d, "reportNameEdit")->text(), QStringLiteral("Usage"));
        auto *save = child<QPushButton>(&d, "saveButton");
        QVERIFY(!save->isEnabled());
        child<QLineEdit>(&d, "varietyNameEdit")->setText(QStringLiteral("  "));
        child<QPlainTextEdit>(&d, "queryEdit")->setPlainText(QStringLiteral("SELECT #PROFILE_ID, #START_DATE, #END_DATE"));
        QVERIFY(!save->isEnabled());
        child<QLineEdit>(&d, "varietyNameEdit")->setText(QStringLiteral("DAYS"));
        QVERIFY(save->isEnabled());
        {
            ModalAnswers answers;
            save->click();
            QCOMPARE(answers.texts, QStringList{"A variety named 'DAYS' already exists in report 'Usage'.\n\n"
                                                "Please choose a different variety name."});
        }
        child<QLineEdit>(&d, "varietyNameEdit")->setText(QStringLiteral("Weeks"));
        {
            ModalAnswers answers;
            save->click();
            QCOMPARE(answers.texts, QStringList{"Variety 'Weeks' saved successfully to report 'Usage'."});
        }
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(ReportContentsRepository().findByReportIdAndVariety(usage, QStringLiteral("Weeks")).display_order, 4);

        // No open profile: the test query has nothing to run on.
        ModalAnswers answers;
        click(&d, "testQueryButton");
        QCOMPARE(answers.texts, QStringList{"Could not find profile in database."});
    }

    void rendersReadably()
    {
        QVERIFY(createLegacyReportTables(*m_db));
        const qint64 usage = addReport(QStringLiteral("Usage"), false, 0);
        addVariety(usage, QStringLiteral("Days"), false, 0);
        ReportManager d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QVERIFY(d.grab().save(testfiles::picturePath(QStringLiteral("reportManager.png"))));
        ReportVarietyEditor editor;
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QVERIFY(editor.grab().save(testfiles::picturePath(QStringLiteral("reportVarietyEditor.png"))));
    }
};

QUILM_TEST_MAIN(tst_reportManager)
#include "tst_reportManager.moc"
