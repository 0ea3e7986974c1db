// Somnopose imports of a damaged copy of an export followed by the intact export, and an export
// that grew.

#include "DormLib/loaders/somnopose/somnoposeLoader.h"

#include "support/logCapture.h"
#include "support/reimportTest.h"
#include "support/somnopose/somnoposeExport.h"
#include "support/storedTables.h"
#include "support/testMain.h"

#include <QDir>
#include <QtTest>

namespace {

const QStringList kHeader{"model=SP-2", "serial=77", "timestamp", "orientation", "inclination", "movement"};

// Sessions of 40 rows, a separator between them; each session starts a day after the one before.
QList<QStringList> sessionsOf(int count)
{
    QList<QStringList> rows;
    for (int n = 0; n < count; ++n) {
        if (n > 0)
            rows.append({"", "", "-", "", "", ""});
        for (int i = 0; i < 40; ++i)
            rows.append({"", "", QString::number(700000000 + n * 86400 + i * 15),
                         QString::number((i * 7 + n) % 180 - 90), QString::number((i + n) % 45),
                         QString::number(i % 3)});
    }
    return rows;
}

} // namespace

class TestSomnoposeReimport : public ReimportTest
{
    Q_OBJECT

    std::unique_ptr<MachineLoader> makeLoader() const override { return std::make_unique<SomnoposeLoader>(); }
    QString loaderClass() const override { return QStringLiteral("SomnoposeLoader"); }
    bool writeIntact() const override { return writeExport(); }
    int importData() const override { return f().importFiles({exportPath()}); }
    int cleanSessions() const override { return 3; }

    QString exportPath() const { return folder() + QStringLiteral("/positions.csv"); }
    // The export written afresh (a new copy: a new time of change).
    bool writeExport(int sessions = 3) const
    {
        return ReimportCase::rewrite(exportPath(), somnoposeexport::text(kHeader, sessionsOf(sessions)));
    }

private slots:
    // A damaged copy of the export, then the intact export: every table holds what a clean import
    // holds, and the intact export once more changes nothing. A session with a line that cannot
    // be read is named with the file and its first line and noted; what it holds is kept until
    // the intact export replaces it.
    void damagedExportThenIntact_data()
    {
        ReimportCase::addDamageColumns();
        // The last line of the last session cut inside its fields.
        QTest::newRow("cut inside the last line") << "cut" << QString::number(700000000 + 2 * 86400 + 39 * 15)
                                                  << qint64(12) << QByteArray() << 1 << 3 << "session from line 84";
        QTest::newRow("cut inside the header")
            << "cut" << QString() << qint64(20) << QByteArray() << 0 << 0 << "it ends inside its header row";
        QTest::newRow("header bytes: a column's name")
            << "bytes"
            << "timestamp" << qint64(0) << QByteArray("tine") << 0 << 0 << "its header names no timestamp column";
        QTest::newRow("a line's bytes: a time stamp")
            << "bytes" << QString::number(700000000 + 86400 + 15 * 15) << qint64(3) << QByteArray("x") << 1 << 3
            << "session from line 43";
        QTest::newRow("a line's bytes: a value")
            << "bytes" << QString::number(700000000 + 86400 + 15 * 15) << qint64(10) << QByteArray("4") << 1 << 3 << "";
        ReimportCase::addWholeFileDamages(QString(), 0, 0);
    }

    void damagedExportThenIntact() { damagedThenIntact(exportPath()); }

    // Sessions appended to the export are read; those before them are not read again.
    void grownExportReadsOnlyWhatIsNew()
    {
        grownReadsOnlyWhatIsNew([this] { return writeExport(2); }, 2, [this] { return writeExport(4); }, 4);
    }
};

QUILM_TEST_GUILESS_MAIN(TestSomnoposeReimport)
#include "tst_somnoposeReimport.moc"
