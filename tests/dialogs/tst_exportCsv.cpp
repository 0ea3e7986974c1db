#include <QtTest>

#include "dialogs/exportCsv.h"

#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "support/dayFixture.h"
#include "support/logCapture.h"
#include "support/modalAnswers.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

namespace {

QString dateTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'));
}

// Answers the save-file dialog with chosen (Cancel when empty) and notes what it suggested.
ModalAnswers::DialogAnswer chooseFile(const QString &chosen, QString *suggested)
{
    return [chosen, suggested](QWidget *widget) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        if (!dialog)
            return false;
        *suggested = QFileInfo(dialog->selectedFiles().value(0)).fileName();
        if (chosen.isEmpty()) {
            dialog->reject();
        } else {
            // The name as a person types it into the dialog's own line edit.
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(chosen);
            static_cast<QDialog *>(dialog)->accept();
        }
        return true;
    };
}

} // namespace

class tst_exportCsv : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DayFixture> m_fx;
    QTemporaryDir m_out;
    QStringList m_savedPaths;
    QDate m_shown;

    // 10 March: a CPAP session of 7 h 32 min 5 s from 01:00 UTC with 6 OA and 3 H, and an
    // oximetry session; 11 March: oximetry only; 12 March: a CPAP session of one hour.
    Session *m_first = nullptr;
    Session *m_second = nullptr;

    void fillDays()
    {
        Profile *profile = m_fx->profile;
        Day *day = profile->addDay(QDate(2024, 3, 10));
        m_first = m_fx->make(m_fx->cpap, DayFixture::at(1), DayFixture::at(1) + (7 * 3600 + 32 * 60 + 5) * 1000LL);
        m_first->setCount(ch::Obstructive, 6);
        m_first->setCount(ch::Hypopnea, 3);
        day->addSession(m_first);
        day->addSession(m_fx->make(m_fx->oximeter, DayFixture::at(1), DayFixture::at(8)));
        profile->addDay(QDate(2024, 3, 11))
            ->addSession(m_fx->make(m_fx->oximeter, DayFixture::at(25), DayFixture::at(30)));
        m_second = m_fx->make(m_fx->cpap, DayFixture::at(49), DayFixture::at(50));
        profile->addDay(QDate(2024, 3, 12))->addSession(m_second);
    }

    std::unique_ptr<ExportCSV> dialog()
    {
        ExportCSVHooks hooks;
        hooks.profilePath = [this](const QString &key) {
            return key == QLatin1String("LastExportCsvPath") ? m_out.path() : QString();
        };
        hooks.saveProfilePath = [this](const QString &key, const QString &path) { m_savedPaths << key + '=' + path; };
        hooks.dailyDate = [this] { return m_shown; };
        return std::make_unique<ExportCSV>(nullptr, hooks);
    }
    template <typename T> static T *child(QObject *dialog, const char *name)
    {
        return dialog->findChild<T *>(QString::fromLatin1(name));
    }
    // Runs the export of start to end (Custom range) at one resolution into out.csv.
    QStringList exportLines(ExportCSV *d, const char *resolution, const QDate &start, const QDate &end)
    {
        auto *range = child<QComboBox>(d, "quickRangeCombo");
        range->setCurrentText(QStringLiteral("Custom"));
        d->on_quickRangeCombo_activated(range->currentIndex());
        child<QDateEdit>(d, "startDate")->setDate(start);
        child<QDateEdit>(d, "endDate")->setDate(end);
        child<QRadioButton>(d, resolution)->setChecked(true);
        const QString path = m_out.filePath(QStringLiteral("out.csv"));
        child<QLineEdit>(d, "filenameEdit")->setText(path);
        d->on_exportButton_clicked();
        return fileLines(path);
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<DayFixture>();
        m_savedPaths.clear();
        m_shown = QDate();
        fillDays();
    }
    void cleanup() { m_fx.reset(); }

    void dailyRows()
    {
        auto d = dialog();
        const QStringList lines = exportLines(d.get(), "rb1_Summary", QDate(2024, 3, 10), QDate(2024, 3, 12));
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QCOMPARE(lines.size(), 4); // header, two CPAP days, the empty end after the last line feed
        const QStringList header = lines.at(0).split(',');
        QCOMPARE(header.mid(0, 8), QStringList({"Date", "Session Count", "Start", "End", "Total Time", "AHI",
                                                "CA Count", "A Count"}));
        QCOMPARE(header.size(), 6 + 18 + 3 * 7);
        QCOMPARE(header.at(6 + 18 + 7 + 1), QStringLiteral("95% Pressure Set"));

        const QStringList day = lines.at(1).split(',');
        QCOMPARE(day.size(), header.size());
        QCOMPARE(day.mid(0, 6), QStringList({"2024-03-10", "2", dateTime(m_first->first()), dateTime(m_first->last()),
                                             "07:32:05", "1.194"}));
        QCOMPARE(day.at(6 + 2), QStringLiteral("6")); // OA
        QCOMPARE(day.at(6 + 3), QStringLiteral("3")); // H
        QVERIFY(lines.at(2).startsWith(QStringLiteral("2024-03-12,1,")));
        QVERIFY(lines.at(3).isEmpty());
    }

    void sessionRows()
    {
        auto d = dialog();
        const QStringList lines = exportLines(d.get(), "rb1_Sessions", QDate(2024, 3, 10), QDate(2024, 3, 11));
        QCOMPARE(lines.at(0).section(',', 0, 5), QStringLiteral("Date,Session,Start,End,Total Time,AHI"));
        QCOMPARE(lines.size(), 3); // the oximetry session of the same day writes no line
        const QStringList row = lines.at(1).split(',');
        QCOMPARE(row.mid(0, 6), QStringList({"2024-03-10", QString::number(m_first->session()),
                                             dateTime(m_first->first()), dateTime(m_first->last()), "07:32:05",
                                             "1.194"}));
        QCOMPARE(row.at(6 + 2), QStringLiteral("6"));
    }

    void detailRows()
    {
        EventList *events = m_first->AddEventList(ch::Obstructive, EventListType::Event);
        events->AddEvent(DayFixture::at(2), 12);
        events->AddEvent(DayFixture::at(3), 7);
        EventList *second = m_second->AddEventList(ch::Hypopnea, EventListType::Event);
        second->AddEvent(DayFixture::at(49.5), 10);
        m_shown = QDate(2024, 3, 12);
        auto d = dialog();
        const QStringList lines = exportLines(d.get(), "rb1_details", QDate(2024, 3, 10), QDate(2024, 3, 12));
        const QString first = QString::number(m_first->session());
        QCOMPARE(lines, QStringList({"DateTime,Session,Event,Data/Duration",
                                     dateTime(DayFixture::at(2)) + ',' + first + ",Obstructive,12.00",
                                     dateTime(DayFixture::at(3)) + ',' + first + ",Obstructive,7.00",
                                     dateTime(DayFixture::at(49.5)) + ',' + QString::number(m_second->session()) +
                                         ",Hypopnea,10.00",
                                     ""}));
        // Only the date the Daily page shows keeps its events.
        QVERIFY(m_first->eventlist().isEmpty());
        QCOMPARE(m_second->eventlist().value(ch::Hypopnea).size(), 1);
    }

    void startAfterEndExportsTheStartDate()
    {
        auto d = dialog();
        const QStringList lines = exportLines(d.get(), "rb1_Summary", QDate(2024, 3, 12), QDate(2024, 3, 10));
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(1).startsWith(QStringLiteral("2024-03-12,")));
    }

    void percentileHeader_data()
    {
        QTest::addColumn<double>("percent");
        QTest::addColumn<QString>("expected");
        QTest::newRow("95") << 95.0 << "95% Pressure Set";
        QTest::newRow("99.5") << 99.5 << "100% Pressure Set";
    }
    void percentileHeader()
    {
        QFETCH(double, percent);
        QFETCH(QString, expected);
        m_fx->profile->general->setPrefCalcPercentile(percent);
        auto d = dialog();
        const QStringList lines = exportLines(d.get(), "rb1_Sessions", QDate(2024, 3, 11), QDate(2024, 3, 11));
        QCOMPARE(lines.at(0).split(',').at(6 + 18 + 7 + 1), expected);
    }

    void unwritableFileKeepsTheDialogOpen()
    {
        auto d = dialog();
        const QString path = m_out.filePath(QStringLiteral("missing/out.csv"));
        child<QLineEdit>(d.get(), "filenameEdit")->setText(path);
        LogCapture log;
        d->on_exportButton_clicked();
        QCOMPARE(d->result(), 0);
        QCOMPARE(log.problems().size(), 1);
        QVERIFY(log.problems().at(0).startsWith(
            QStringLiteral("ExportCSV::on_exportButton_clicked: Could not open %1 for writing, error code").arg(path)));
        QVERIFY(!QFileInfo::exists(path));
    }

    void fileChoice_data()
    {
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("stored");
        QTest::newRow("most recent day") << "Most Recent Day" << "report"
                                         << "Quilm_DayTests_Summary_2024-03-12.csv" << "report.csv";
        QTest::newRow("last week") << "Last Week" << "REPORT.CSV"
                                   << "Quilm_DayTests_Summary_2024-03-05_2024-03-12.csv" << "REPORT.CSV";
        QTest::newRow("cancel") << "Everything" << ""
                                << "Quilm_DayTests_Summary_2024-03-10_2024-03-12.csv" << "";
    }
    void fileChoice()
    {
        QFETCH(QString, range);
        QFETCH(QString, chosen);
        QFETCH(QString, suggested);
        QFETCH(QString, stored);
        auto d = dialog();
        auto *combo = child<QComboBox>(d.get(), "quickRangeCombo");
        combo->setCurrentText(range);
        d->on_quickRangeCombo_activated(combo->currentIndex());
        QVERIFY(!child<QDateEdit>(d.get(), "startDate")->isEnabled());
        QString seen;
        {
            ModalAnswers answers({}, chooseFile(chosen, &seen));
            child<QToolButton>(d.get(), "filenameBrowseButton")->click();
        }
        QCOMPARE(seen, suggested);
        auto *exportButton = child<QPushButton>(d.get(), "exportButton");
        if (stored.isEmpty()) {
            QVERIFY(!exportButton->isEnabled());
            QVERIFY(m_savedPaths.isEmpty());
            return;
        }
        QCOMPARE(child<QLineEdit>(d.get(), "filenameEdit")->text(), m_out.filePath(stored));
        QVERIFY(exportButton->isEnabled());
        QCOMPARE(m_savedPaths, QStringList({"LastExportCsvPath=" + QFileInfo(m_out.path()).absoluteFilePath()}));
    }

    void calendarMarksDaysWithData()
    {
        auto d = dialog();
        QCalendarWidget *calendar = child<QDateEdit>(d.get(), "startDate")->calendarWidget();
        d->startDate_currentPageChanged(2024, 3);
        const QTextCharFormat both = calendar->dateTextFormat(QDate(2024, 3, 10));
        QCOMPARE(both.foreground().color(), QColor(Qt::red));
        QCOMPARE(both.fontWeight(), int(QFont::Bold));
        QCOMPARE(calendar->dateTextFormat(QDate(2024, 3, 12)).foreground().color(), QColor(Qt::blue));
        const QTextCharFormat oximetry = calendar->dateTextFormat(QDate(2024, 3, 11));
        QCOMPARE(oximetry.fontWeight(), int(QFont::Bold));
        QVERIFY(!oximetry.hasProperty(QTextFormat::ForegroundBrush));
        QCOMPARE(calendar->dateTextFormat(QDate(2024, 3, 13)).fontWeight(), int(QFont::Normal));
    }

    void rendersReadably()
    {
        auto d = dialog();
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        QVERIFY(d->grab().save(testfiles::picturePath(QStringLiteral("exportCsv.png"))));
    }
};

QUILM_TEST_MAIN(tst_exportCsv)
#include "tst_exportCsv.moc"
