// Dreem imports of a damaged copy of an export followed by the intact export.

#include "DormLib/loaders/dreem/dreemLoader.h"

#include "support/dreem/dreemExport.h"
#include "support/reimportTest.h"
#include "support/testMain.h"

#include <QDir>
#include <QtTest>

namespace {

// Nights from 2021-05-01, one a day, each with a hypnogram of its own.
QList<dreemexport::Night> nightsOf(int count)
{
    static const QStringList stages{"WAKE", "Light", "Deep", "REM", "NA"};
    QList<dreemexport::Night> nights;
    for (int i = 0; i < count; ++i) {
        const QDateTime start(QDate(2021, 5, 1 + i), QTime(23, 10 + i, 5), QTimeZone::utc());
        QStringList epochs;
        for (int e = 0; e < 60; ++e)
            epochs << stages.at((e / 3 + i) % stages.size());
        nights.append({start.toString(Qt::ISODate), start.addSecs(60 * 30).toString(Qt::ISODate),
                       QLatin1Char('[') + epochs.join(u',') + QLatin1Char(']')});
        nights.last().awakenings = QString::number(2 + i);
    }
    return nights;
}

} // namespace

class TestDreemReimport : public ReimportTest
{
    Q_OBJECT

    std::unique_ptr<MachineLoader> makeLoader() const override { return std::make_unique<DreemLoader>(); }
    QString loaderClass() const override { return QStringLiteral("DreemLoader"); }
    bool writeIntact() const override { return writeExport(); }
    int importData() const override { return f().importFiles({exportPath()}); }
    int cleanSessions() const override { return 4; }

    QString exportPath() const { return folder() + QStringLiteral("/dreem.csv"); }
    // The export written afresh (a new copy: a new time of change).
    bool writeExport() const { return ReimportCase::rewrite(exportPath(), dreemexport::text(nightsOf(4))); }

private slots:
    // A damaged copy of the export, then the intact export: every table holds what a clean import
    // holds, and the intact export once more changes nothing. A row that cannot be read whole is
    // named with the file and the row and noted; an export that gives nothing is refused.
    void damagedExportThenIntact_data()
    {
        ReimportCase::addDamageColumns();
        QTest::newRow("cut inside the last row's hypnogram")
            << "cut"
            << "2021-05-04T23:13:05" << qint64(200) << QByteArray() << 1 << 4 << "row 4 (line 7)";
        QTest::newRow("cut inside the last row's figures")
            << "cut"
            << "2021-05-04T23:13:05" << qint64(60) << QByteArray() << 1 << 3 << "row 4 (line 7)";
        QTest::newRow("cut inside the comments") << "cut"
                                                 << "" << qint64(10) << QByteArray() << 0 << 0 << "no header row";
        QTest::newRow("header bytes: a column's name")
            << "bytes"
            << "Stop Time" << qint64(0) << QByteArray("Stip") << 0 << 0 << "row 1 (line 4)";
        QTest::newRow("a row's bytes: a stage")
            << "bytes"
            << "2021-05-02T23:11:05" << qint64(150) << QByteArray("x") << 1 << 4 << "row 2 (line 5)";
        QTest::newRow("a row's bytes: a time")
            << "bytes"
            << "2021-05-03T23:12:05" << qint64(0) << QByteArray("x") << 1 << 3 << "row 3 (line 6)";
        QTest::newRow("a row's bytes: a figure")
            << "bytes"
            << "2021-05-03T23:12:05" << qint64(82) << QByteArray("9") << 1 << 4 << "";
        ReimportCase::addWholeFileDamages(QString(), 0, 0);
    }

    void damagedExportThenIntact() { damagedThenIntact(exportPath()); }
};

QUILM_TEST_GUILESS_MAIN(TestDreemReimport)
#include "tst_dreemReimport.moc"
