#include "dialogs/driftAnalysisDialog.h"

#include "correctionFixture.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

const QDate kDay(2024, 4, 30); // the range is 2024-03-31 to 2024-04-30
constexpr double kDayMs = 86400000.0;

QString statusOf(QObject &dialog)
{
    return child<QLabel>(dialog, "driftStatusLabel")->text();
}

} // namespace

class TestDriftAnalysisDialog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CorrectionFixture> m_fx;

    // Single-day offsets of the oximeter on the days after first, one per value.
    void addOffsets(const QDate &first, const QList<int> &dayNumbers, const QList<qint64> &offsets)
    {
        for (int i = 0; i < dayNumbers.size(); ++i) {
            const QString day = first.addDays(dayNumbers.at(i)).toString(Qt::ISODate);
            QVERIFY(CorrectionFixture::addRow(m_fx->oximeter, day, day, "offset", offsets.at(i)) > 0);
        }
    }

    // The dialog on kDay with the oximeter as reference.
    std::unique_ptr<DriftAnalysisDialog> openDialog()
    {
        auto dialog = std::make_unique<DriftAnalysisDialog>(nullptr);
        dialog->setDate(kDay);
        child<QComboBox>(*dialog, "refDeviceCombo")->setCurrentIndex(1);
        return dialog;
    }

    static void click(QObject &dialog, const char *button)
    {
        auto *b = child<QPushButton>(dialog, button);
        QVERIFY2(b->isEnabled(), button);
        b->click();
    }

private slots:
    void initTestCase() { StoredProfile::prepareProcess(); }
    void cleanupTestCase() { StoredProfile::finishProcess(); }
    void init()
    {
        m_fx = std::make_unique<CorrectionFixture>();
        QVERIFY(m_fx->open());
    }
    void cleanup() { m_fx.reset(); }

    // Offsets growing 100 ms a day: the model stored moves the CPAP data against them, and the
    // offsets inside the range are withdrawn.
    void fittedModelIsStoredAndApplied()
    {
        const QDate first(2024, 4, 1);
        addOffsets(first, {0, 7, 14, 21, 29, 30}, {40, 740, 1440, 2140, 2940, 3040});
        auto dialog = openDialog();
        QCOMPARE(child<QComboBox>(*dialog, "dutDeviceCombo")->currentText(), QStringLiteral("Acme Breather (C-1)"));
        QCOMPARE(child<QDateEdit>(*dialog, "driftStartDate")->date(), QDate(2024, 3, 31));

        click(*dialog, "btnLoadDrift");
        QCOMPARE(statusOf(*dialog),
                 QStringLiteral("5 TestOxi offset entries loaded. Click Fit Model to compute drift rate."));
        click(*dialog, "btnFitDrift");
        QCOMPARE(statusOf(*dialog), QStringLiteral("R\u00b2=1.000, drift rate=100.0 ms/day"));

        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QVERIFY(dialog->grab().save(testfiles::picturePath(QStringLiteral("driftAnalysisDialog.png"))));

        const QDate probe(2024, 4, 15);
        QList<qint64> offsetsSeen;
        connect(dialog.get(), &DriftAnalysisDialog::correctionsChanged, this,
                [&]() { offsetsSeen << m_fx->cpap->clockOffsetForDate(probe); });
        click(*dialog, "btnUseDrift");

        const QList<DeviceTimeCorrection> models = DeviceTimeCorrectionRepository().findActive(
            m_fx->cpap->m_databaseId);
        QCOMPARE(models.size(), 1);
        const DeviceTimeCorrection &model = models.first();
        QCOMPARE(model.type, QStringLiteral("drift"));
        QCOMPARE(model.date_from, QStringLiteral("2024-03-31"));
        QVERIFY(model.date_to.isEmpty());
        QCOMPARE(model.offset_ms, qint64(0));
        QCOMPARE(model.reason, QStringLiteral("Fitted drift model"));
        QVERIFY(qAbs(model.c1 * kDayMs - 100.0) < 1e-6);
        // The line is offset = slope × t + c0 with t in ms since the epoch.
        const double t = driftTimeForDate(probe);
        QVERIFY(qAbs(model.c1 * t + model.c0_ms - 1440) < 2);

        QCOMPARE(CorrectionFixture::activeRows(m_fx->oximeter), QStringList{"2024-05-01|2024-05-01|offset|3040"});
        QCOMPARE(m_fx->allRowCount(), 7);
        QVERIFY(qAbs(m_fx->cpap->clockOffsetForDate(probe) + 1440) <= 2);
        QCOMPARE(offsetsSeen, QList<qint64>{m_fx->cpap->clockOffsetForDate(probe)});
        QCOMPARE(statusOf(*dialog),
                 QStringLiteral("CPAP drift model committed. Reference device entries in fit range replaced."));
        QCOMPARE(child<QLabel>(*dialog, "currentModelLabel")->text(),
                 QStringLiteral("Active drift model: 100.0 ms/day, active from 2024-03-31"));
        QVERIFY(!child<QPushButton>(*dialog, "btnUseDrift")->isEnabled());
    }

    // Against a model in force the offsets are residuals; the new model replaces the old one
    // from the range start on.
    void newFitReplacesTheModelInForce()
    {
        const double slope = 50.0 / kDayMs;
        const qint64 oldModel = CorrectionFixture::addRow(m_fx->cpap, "2024-03-01", QString(), "drift", 0, 0,
                                                          1.0 + slope);
        addOffsets(QDate(2024, 4, 1), {0, 10, 20}, {10, 10, 10});
        auto dialog = openDialog();
        child<QDateEdit>(*dialog, "driftStartDate")->setDate(QDate(2024, 4, 1));
        click(*dialog, "btnLoadDrift");
        QCOMPARE(
            statusOf(*dialog),
            QStringLiteral("Drift model active since 2024-03-01. Showing total TestOxi corrections (existing model "
                           "+ residuals). 3 points loaded. New fit replaces the existing model from 2024-04-01 "
                           "onward."));
        click(*dialog, "btnFitDrift");
        QVERIFY(statusOf(*dialog).endsWith(QStringLiteral(" \u2014 will replace model active since 2024-03-01")));
        click(*dialog, "btnUseDrift");

        const QList<DeviceTimeCorrection> rows = DeviceTimeCorrectionRepository().findActive(m_fx->cpap->m_databaseId);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).id, oldModel);
        QCOMPARE(rows.at(0).date_to, QStringLiteral("2024-03-31"));
        QCOMPARE(rows.at(1).date_from, QStringLiteral("2024-04-01"));
        QVERIFY(rows.at(1).date_to.isEmpty());
        // Same drift as before, the residual now in the constant term.
        QVERIFY(qAbs(rows.at(1).c1 - slope) < 1e-12);
        QVERIFY(qAbs(rows.at(1).c0_ms - 10) <= 1);
        QCOMPARE(statusOf(*dialog),
                 QStringLiteral("CPAP drift model refined. Prior model closed 2024-03-31; new model "
                                "active from 2024-04-01 onward."));
        const QDate probe(2024, 4, 10);
        // The CPAP data moves by the old model plus the residual the reference device had.
        const double expected = -(slope * driftTimeForDate(probe) + 10);
        QVERIFY(qAbs(m_fx->cpap->clockOffsetForDate(probe) - expected) <= 2);
    }

    void loadRefusals_data()
    {
        QTest::addColumn<bool>("withReference");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QString>("status");
        QTest::newRow("no reference") << false << QDate(2024, 4, 1)
                                      << "Select a reference device to measure CPAP drift against.";
        QTest::newRow("empty range") << true << kDay << "Invalid date range.";
        QTest::newRow("reversed range") << true << kDay.addDays(1) << "Invalid date range.";
    }
    void loadRefusals()
    {
        QFETCH(bool, withReference);
        QFETCH(QDate, start);
        QFETCH(QString, status);
        addOffsets(QDate(2024, 4, 1), {0, 1, 2}, {1, 2, 3});
        auto dialog = openDialog();
        if (!withReference)
            child<QComboBox>(*dialog, "refDeviceCombo")->setCurrentIndex(0);
        child<QDateEdit>(*dialog, "driftStartDate")->setDate(start);
        click(*dialog, "btnLoadDrift");
        QCOMPARE(statusOf(*dialog), status);
        QVERIFY(!child<QPushButton>(*dialog, "btnFitDrift")->isEnabled());
    }

    // Two points are too few; three on one date give no line.
    void fitRefusals_data()
    {
        QTest::addColumn<QList<int>>("days");
        QTest::addColumn<bool>("fitEnabled");
        QTest::addColumn<QString>("status");
        QTest::newRow("two points") << QList<int>{0, 5} << false
                                    << "2 TestOxi offset entries loaded. Click Fit Model to compute drift rate.";
        QTest::newRow("one date") << QList<int>{3, 3, 3} << true
                                  << "Cannot fit: all observations fall on the same date.";
    }
    void fitRefusals()
    {
        QFETCH(QList<int>, days);
        QFETCH(bool, fitEnabled);
        QFETCH(QString, status);
        QList<qint64> offsets;
        for (int i = 0; i < days.size(); ++i)
            offsets << 100 * (i + 1);
        addOffsets(QDate(2024, 4, 1), days, offsets);
        auto dialog = openDialog();
        click(*dialog, "btnLoadDrift");
        QCOMPARE(child<QPushButton>(*dialog, "btnFitDrift")->isEnabled(), fitEnabled);
        if (fitEnabled)
            click(*dialog, "btnFitDrift");
        QCOMPARE(statusOf(*dialog), status);
        QVERIFY(!child<QPushButton>(*dialog, "btnUseDrift")->isEnabled());
    }

    void fitRating_data()
    {
        QTest::addColumn<QList<qint64>>("offsets"); // on four consecutive days
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("usable");
        QTest::newRow("exact line") << QList<qint64>{0, 10, 20, 30} << "R\u00b2=1.000, drift rate=10.0 ms/day" << true;
        QTest::newRow("constant") << QList<qint64>{7, 7, 7, 7} << "R\u00b2=1.000, drift rate=0.0 ms/day" << true;
        QTest::newRow("moderate") << QList<qint64>{0, 1000, 500, 1500}
                                  << "R\u00b2=0.640, drift rate=400.0 ms/day \u2014 moderate fit" << true;
        QTest::newRow("poor") << QList<qint64>{0, 1000, 0, 1000}
                              << "R\u00b2=0.200, drift rate=200.0 ms/day \u2014 poor fit, Use Model disabled" << false;
    }
    void fitRating()
    {
        QFETCH(QList<qint64>, offsets);
        QFETCH(QString, status);
        QFETCH(bool, usable);
        addOffsets(QDate(2024, 4, 10), {0, 1, 2, 3}, offsets);
        auto dialog = openDialog();
        click(*dialog, "btnLoadDrift");
        click(*dialog, "btnFitDrift");
        QCOMPARE(statusOf(*dialog), status);
        QCOMPARE(child<QPushButton>(*dialog, "btnUseDrift")->isEnabled(), usable);
    }

    void modelInForceLabel_data()
    {
        QTest::addColumn<double>("c1");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("warned");
        QTest::newRow("stored as a rate")
            << 1.0000001 << "Active drift model: 8.6 ms/day, active from 2024-04-02" << false;
        QTest::newRow("at the limit") << -5000.0 / kDayMs
                                      << "Active drift model: -5000.0 ms/day, active from 2024-04-02" << false;
        QTest::newRow("past the limit") << -5000.1 / kDayMs
                                        << "Active drift model: -5000.1 ms/day, active from 2024-04-02" << true;
    }
    void modelInForceLabel()
    {
        QFETCH(double, c1);
        QFETCH(QString, label);
        QFETCH(bool, warned);
        // The latest start wins, whatever the rows' ends.
        CorrectionFixture::addRow(m_fx->cpap, "2024-01-01", QString(), "drift", 0, 0, 1e-9);
        CorrectionFixture::addRow(m_fx->cpap, "2024-04-02", "2024-04-03", "drift", 0, 0, c1);
        auto dialog = openDialog();
        dialog->show();
        QCOMPARE(child<QLabel>(*dialog, "currentModelLabel")->text(), label);
        QCOMPARE(child<QLabel>(*dialog, "driftWarningLabel")->isVisible(), warned);
    }
};

QUILM_TEST_MAIN(TestDriftAnalysisDialog)
#include "tst_driftAnalysisDialog.moc"
