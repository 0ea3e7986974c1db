#include "dialogs/deviceTimeCorrectionDialog.h"

#include "correctionFixture.h"
#include "support/modalAnswers.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QtTest>

namespace {

const QDate kDay(2024, 3, 10);

} // namespace

class TestDeviceTimeCorrectionDialog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CorrectionFixture> m_fx;

    // The dialog on kDay, with the CPAP device selected.
    std::unique_ptr<DeviceTimeCorrectionDialog> openDialog()
    {
        auto dialog = std::make_unique<DeviceTimeCorrectionDialog>(nullptr);
        dialog->setDate(kDay);
        return dialog;
    }

private slots:
    void initTestCase() { StoredProfile::prepareProcess(); }
    void cleanupTestCase() { StoredProfile::finishProcess(); }
    void init()
    {
        m_fx = std::make_unique<CorrectionFixture>();
        QVERIFY(m_fx->open());
        CorrectionFixture::addNight(m_fx->cpap, kDay);
    }
    void cleanup() { m_fx.reset(); }

    void formatOffset_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "+0:00:00";
        QTest::newRow("negative minutes") << qint64(-90000) << "-0:01:30";
        QTest::newRow("past a day") << qint64(90000000) << "+25:00:00";
        QTest::newRow("milliseconds dropped") << qint64(1999) << "+0:00:01";
        QTest::newRow("minus a day") << qint64(-86400000) << "-24:00:00";
    }
    void formatOffset()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(DeviceTimeCorrectionDialog::formatOffset(ms), text);
    }

    // A typed offset previews on the device, is stored on Save and reaches listeners installed.
    void savedCorrectionIsStoredAndApplied_data()
    {
        QTest::addColumn<int>("typeIndex");
        QTest::addColumn<bool>("negative");
        QTest::addColumn<QTime>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<qint64>("onDay");
        QTest::addColumn<qint64>("dayAfter");
        QTest::newRow("offset covers the day")
            << 0 << false << QTime(0, 5) << "2024-03-10|2024-03-10|offset|300000" << qint64(300000) << qint64(0);
        QTest::newRow("time zone is open-ended")
            << 3 << true << QTime(1, 0) << "2024-03-10||timezone|-3600000" << qint64(-3600000) << qint64(-3600000);
    }
    void savedCorrectionIsStoredAndApplied()
    {
        QFETCH(int, typeIndex);
        QFETCH(bool, negative);
        QFETCH(QTime, typed);
        QFETCH(QString, stored);
        QFETCH(qint64, onDay);
        QFETCH(qint64, dayAfter);

        auto dialog = openDialog();
        QList<qint64> offsetsSeen;
        connect(dialog.get(), &DeviceTimeCorrectionDialog::correctionsChanged, this,
                [&]() { offsetsSeen << m_fx->cpap->clockOffsetForDate(kDay); });
        child<QComboBox>(*dialog, "correctionTypeCombo")->setCurrentIndex(typeIndex);
        child<QPushButton>(*dialog, "btnOffsetSign")->setChecked(negative);
        child<QTimeEdit>(*dialog, "offsetTimeEdit")->setTime(typed);

        // A preview only: nothing stored yet.
        QCOMPARE(m_fx->cpap->clockOffsetForDate(kDay), onDay);
        QVERIFY(CorrectionFixture::activeRows(m_fx->cpap).isEmpty());
        auto *save = child<QPushButton>(*dialog, "btnSaveCorrection");
        QVERIFY(save->isEnabled());

        save->click();
        QCOMPARE(CorrectionFixture::activeRows(m_fx->cpap), QStringList{stored});
        QVERIFY(!save->isEnabled());
        QCOMPARE(offsetsSeen.last(), onDay);
        // What was stored is what a device reloading from the database applies.
        m_fx->cpap->setClockCorrections({});
        m_fx->cpap->loadClockCorrections();
        QCOMPARE(m_fx->cpap->clockOffsetForDate(kDay), onDay);
        QCOMPARE(m_fx->cpap->clockOffsetForDate(kDay.addDays(1)), dayAfter);
        QCOMPARE(child<QTableWidget>(*dialog, "historyTable")->rowCount(), 1);
    }

    void newTimezoneTakesOverOpenOnes()
    {
        CorrectionFixture::addRow(m_fx->cpap, "2024-01-01", QString(), "timezone", 3600000);
        CorrectionFixture::addRow(m_fx->cpap, "2024-03-15", QString(), "timezone", 7200000);
        auto dialog = openDialog();
        child<QComboBox>(*dialog, "correctionTypeCombo")->setCurrentIndex(3);
        child<QTimeEdit>(*dialog, "offsetTimeEdit")->setTime(QTime(0, 30));
        child<QPushButton>(*dialog, "btnSaveCorrection")->click();

        QCOMPARE(CorrectionFixture::activeRows(m_fx->cpap),
                 QStringList({"2024-01-01|2024-03-09|timezone|3600000", "2024-03-10||timezone|1800000"}));
        QCOMPARE(m_fx->allRowCount(), 3);
        QCOMPARE(m_fx->cpap->clockOffsetForDate(QDate(2024, 3, 20)), qint64(1800000));
    }

    void zeroOffsetWithdrawsTheStoredOne()
    {
        CorrectionFixture::addRow(m_fx->cpap, "2024-03-10", "2024-03-10", "offset", 120000);
        m_fx->cpap->loadClockCorrections();
        auto dialog = openDialog();
        child<QPushButton>(*dialog, "btnResetToZero")->click();
        QCOMPARE(m_fx->cpap->clockOffsetForDate(kDay), qint64(0));
        child<QPushButton>(*dialog, "btnSaveCorrection")->click();

        QVERIFY(CorrectionFixture::activeRows(m_fx->cpap).isEmpty());
        QCOMPARE(m_fx->allRowCount(), 1);
        QCOMPARE(m_fx->cpap->clockOffsetForDate(kDay), qint64(0));
    }

    // Nudges start from the stored value of the same day and type.
    void nudgeStartsFromStoredValue()
    {
        CorrectionFixture::addRow(m_fx->cpap, "2024-03-10", "2024-03-10", "offset", 120000);
        auto dialog = openDialog();
        QVERIFY(QMetaObject::invokeMethod(dialog.get(), "onNudgePlus1m"));
        QVERIFY(QMetaObject::invokeMethod(dialog.get(), "onNudgeMinus1s"));
        QCOMPARE(m_fx->cpap->clockOffsetForDate(kDay), qint64(179000));
        QCOMPARE(child<QTimeEdit>(*dialog, "offsetTimeEdit")->time(), QTime(0, 2, 59));
    }

    // Stepping below zero carries on into the negative side, and back.
    void stepPastZeroFlipsTheSign()
    {
        auto dialog = openDialog();
        auto *edit = child<QTimeEdit>(*dialog, "offsetTimeEdit");
        auto *sign = child<QPushButton>(*dialog, "btnOffsetSign");
        edit->setTime(QTime(0, 0, 5));
        edit->setCurrentSection(QDateTimeEdit::SecondSection);
        edit->stepBy(-10);
        QCOMPARE(m_fx->cpap->clockOffsetForDate(kDay), qint64(-5000));
        QCOMPARE(sign->text(), QStringLiteral("\u2212"));
        QCOMPARE(edit->time(), QTime(0, 0, 5));
        edit->stepBy(7);
        QCOMPARE(m_fx->cpap->clockOffsetForDate(kDay), qint64(2000));
        QCOMPARE(sign->text(), QStringLiteral("+"));
    }

    // Leaving a staged value without saving puts the stored corrections back and writes nothing.
    void unsavedPreviewIsDropped_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("same day again") << "setDate";
        QTest::newRow("cancel") << "btnDiscardChanges";
        QTest::newRow("clear") << "btnClearCorrection";
        QTest::newRow("close") << "close";
    }
    void unsavedPreviewIsDropped()
    {
        QFETCH(QString, how);
        CorrectionFixture::addRow(m_fx->cpap, "2024-03-10", "2024-03-10", "offset", 120000);
        m_fx->cpap->loadClockCorrections();
        auto dialog = openDialog();
        dialog->show();
        child<QTimeEdit>(*dialog, "offsetTimeEdit")->setTime(QTime(0, 9));
        QCOMPARE(m_fx->cpap->clockOffsetForDate(kDay), qint64(540000));
        QSignalSpy changed(dialog.get(), &DeviceTimeCorrectionDialog::correctionsChanged);

        if (how == "setDate")
            dialog->setDate(kDay);
        else if (how == "close")
            dialog->close();
        else
            dialog->findChild<QPushButton *>(how)->click();

        QCOMPARE(m_fx->cpap->clockOffsetForDate(kDay), qint64(120000));
        QVERIFY(changed.count() >= 1);
        QCOMPARE(CorrectionFixture::activeRows(m_fx->cpap), QStringList{"2024-03-10|2024-03-10|offset|120000"});
        QCOMPARE(m_fx->allRowCount(), 1);
        QVERIFY(!child<QPushButton>(*dialog, "btnSaveCorrection")->isEnabled());
    }

    void deleteWithdrawsOrShortens_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("choice"); // -1: no question expected
        QTest::addColumn<QStringList>("left");
        QTest::newRow("single day") << "2024-03-10"
                                    << "2024-03-10" << -1 << QStringList();
        QTest::newRow("close in the middle") << "2024-03-05"
                                             << "2024-03-20" << 0 << QStringList{"2024-03-05|2024-03-09|offset|1000"};
        QTest::newRow("close on the first day") << "2024-03-10"
                                                << "2024-03-20" << 0 << QStringList();
        QTest::newRow("split in the middle")
            << "2024-03-05"
            << "2024-03-20" << 1
            << QStringList{"2024-03-05|2024-03-09|offset|1000", "2024-03-11|2024-03-20|offset|1000"};
        QTest::newRow("split on the first day")
            << "2024-03-10"
            << "2024-03-20" << 1 << QStringList{"2024-03-11|2024-03-20|offset|1000"};
        QTest::newRow("split on the last day") << "2024-03-05"
                                               << "2024-03-10" << 1 << QStringList{"2024-03-05|2024-03-09|offset|1000"};
        QTest::newRow("split open-ended")
            << "2024-03-05"
            << "" << 1 << QStringList{"2024-03-05|2024-03-09|offset|1000", "2024-03-11||offset|1000"};
        QTest::newRow("remove entirely") << "2024-03-05"
                                         << "2024-03-20" << 2 << QStringList();
    }
    void deleteWithdrawsOrShortens()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, choice);
        QFETCH(QStringList, left);
        CorrectionFixture::addRow(m_fx->cpap, from, to, "offset", 1000);
        m_fx->cpap->loadClockCorrections();
        auto dialog = openDialog();
        auto *table = child<QTableWidget>(*dialog, "historyTable");
        QCOMPARE(table->rowCount(), 1);
        table->selectRow(0);
        auto *remove = child<QPushButton>(*dialog, "btnDeleteRow");
        QVERIFY(remove->isEnabled());

        ModalAnswers answers({}, [choice](QWidget *modal) {
            const QList<QRadioButton *> choices = modal->findChildren<QRadioButton *>();
            if (choices.size() != 3 || choice < 0)
                return false;
            choices.at(choice)->setChecked(true);
            QMetaObject::invokeMethod(modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                                      &QAbstractButton::click, Qt::QueuedConnection);
            return true;
        });
        remove->click();

        QCOMPARE(answers.titles, choice < 0 ? QStringList() : QStringList{"Delete Correction"});
        QCOMPARE(CorrectionFixture::activeRows(m_fx->cpap), left);
        QCOMPARE(m_fx->cpap->clockOffsetForDate(kDay), qint64(0));
        QVERIFY(m_fx->allRowCount() >= 1);
    }

    void reuseCopiesTheNearestNight()
    {
        CorrectionFixture::addRow(m_fx->cpap, "2024-03-05", "2024-03-05", "offset", 9000);
        CorrectionFixture::addRow(m_fx->cpap, "2024-03-08", "2024-03-08", "offset", 5000);
        CorrectionFixture::addRow(m_fx->cpap, "2024-03-08", "2024-03-08", "dst", 3600000);
        // Not a plain offset: skipped, so the night before is not the nearest one.
        CorrectionFixture::addRow(m_fx->cpap, "2024-03-09", "2024-03-09", "offset", 7000, 0, 0.5);
        auto dialog = openDialog();
        child<QPushButton>(*dialog, "btnApplyLastNight")->click();

        const QStringList rows = CorrectionFixture::activeRows(m_fx->cpap);
        QVERIFY(rows.contains("2024-03-10|2024-03-10|offset|5000"));
        QVERIFY(rows.contains("2024-03-10|2024-03-10|dst|3600000"));
        QCOMPARE(rows.size(), 6);
        QCOMPARE(m_fx->cpap->clockOffsetForDate(kDay), qint64(3605000));
    }

    void reuseWithoutRecentNightWritesNothing()
    {
        CorrectionFixture::addRow(m_fx->cpap, "2024-03-02", "2024-03-02", "offset", 9000);
        auto dialog = openDialog();
        ModalAnswers answers;
        child<QPushButton>(*dialog, "btnApplyLastNight")->click();
        QCOMPARE(answers.texts, QStringList{"No single-night corrections found in the past 7 days."});
        QCOMPARE(m_fx->allRowCount(), 1);
    }

    // Every device's corrections on the day are listed; the sidebar holds only devices with data.
    void lookOfTheDialog()
    {
        CorrectionFixture::addRow(m_fx->cpap, "2024-03-01", QString(), "timezone", -3600000);
        CorrectionFixture::addRow(m_fx->cpap, "2024-03-10", "2024-03-10", "offset", 95000);
        CorrectionFixture::addRow(m_fx->cpap, "2024-02-01", QString(), "drift", 0, 12, 1e-7);
        CorrectionFixture::addRow(m_fx->oximeter, "2024-03-08", "2024-03-12", "travel", 1800000);
        auto dialog = openDialog();
        auto *sidebar = child<QTreeWidget>(*dialog, "deviceSidebar");
        QCOMPARE(sidebar->topLevelItem(0)->childCount(), 1);
        QCOMPARE(sidebar->topLevelItem(0)->child(0)->text(0), QStringLiteral("Acme Breather (C-1)"));
        QCOMPARE(sidebar->topLevelItem(1)->childCount(), 0);
        auto *table = child<QTableWidget>(*dialog, "historyTable");
        QCOMPARE(table->rowCount(), 4);
        QStringList shown;
        for (int row = 0; row < table->rowCount(); ++row)
            shown << table->item(row, 0)->text() + "|" + table->item(row, 1)->text() + "|"
                    + table->item(row, 3)->text();
        QCOMPARE(shown,
                 QStringList({"Acme Breather|2024-02-01 \u2013 open|drift model",
                              "Acme Breather|2024-03-01 \u2013 open|-1:00:00", "Acme Breather|2024-03-10|+0:01:35",
                              "TestOxi|2024-03-08 \u2013 2024-03-12|+0:30:00"}));
        QCOMPARE(table->item(0, 4)->text(), QDate::currentDate().toString(Qt::ISODate));

        // A drift row cannot be edited or deleted here.
        table->selectRow(0);
        QVERIFY(!child<QPushButton>(*dialog, "btnDeleteRow")->isEnabled());
        QCOMPARE(child<QLabel>(*dialog, "modeLabel")->text(),
                 QStringLiteral("Drift model \u2014 use Drift Analysis dialog to edit"));

        table->selectRow(2);
        QCOMPARE(child<QLabel>(*dialog, "modeLabel")->text(),
                 QStringLiteral("Editing: offset  2024-03-10 \u2013 2024-03-10"));
        child<QTimeEdit>(*dialog, "offsetTimeEdit")->setTime(QTime(0, 20));
        QCOMPARE(child<QLabel>(*dialog, "largeDriftWarning")->text(),
                 QStringLiteral("Large offset \u2014 consider using a different correction type."));

        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QVERIFY(dialog->grab().save(testfiles::picturePath(QStringLiteral("deviceTimeCorrectionDialog.png"))));
    }
};

QUILM_TEST_MAIN(TestDeviceTimeCorrectionDialog)
#include "tst_deviceTimeCorrectionDialog.moc"
