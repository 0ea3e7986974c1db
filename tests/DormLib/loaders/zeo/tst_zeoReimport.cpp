// ZEO imports of a damaged copy of an export followed by the intact export, and exports that grew.

#include "DormLib/backup/profileBackup.h"
#include "DormLib/loaders/zeo/zeoLoader.h"

#include "support/filingProfile.h"
#include "support/logCapture.h"
#include "support/reimportTest.h"
#include "support/storedTables.h"
#include "support/testFiles.h"
#include "support/testMain.h"
#include "support/zeo/zeoExport.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include <memory>

namespace {

// Nights from 03/01/2012, one a day, each with a graph of its own.
QList<zeoexport::Night> nightsOf(int count)
{
    QList<zeoexport::Night> nights;
    for (int i = 0; i < count; ++i) {
        QStringList graph;
        for (int e = 0; e < 40; ++e)
            graph << QString::number(e % 9 == 0 ? 0 : 1 + (e + i) % 4);
        nights.append(
            {QStringLiteral("03/%1/2012 23:%2").arg(1 + i, 2, 10, QLatin1Char('0')).arg(10 + i), graph.join(u' ')});
        nights.last().zq = QString::number(60 + i);
        if (i == 1)
            nights.last().notes = QStringLiteral("woke twice, \"rested\" anyway");
    }
    return nights;
}

} // namespace

class TestZeoReimport : public ReimportTest
{
    Q_OBJECT

    std::unique_ptr<MachineLoader> makeLoader() const override { return std::make_unique<ZEOLoader>(); }
    QString loaderClass() const override { return QStringLiteral("ZEOLoader"); }
    bool writeIntact() const override { return writeExport(); }
    // The export made while the last night was still recorded: its first 40 % of epochs.
    bool writePart() const override { return writeExport(partNights()); }
    // Beside the intact export, the older one, named first when shortFirst.
    bool writeBothCopies(bool shortFirst) const override
    {
        return ReimportCase::rewrite(folder() + (shortFirst ? "/a.csv" : "/b.csv"), zeoexport::text(partNights()))
            && ReimportCase::rewrite(folder() + (shortFirst ? "/b.csv" : "/a.csv"), zeoexport::text(nightsOf(4)));
    }
    // Every export in the folder, in name order.
    int importData() const override
    {
        QStringList files;
        // A damaged export may be a folder or a link in the file's place.
        const QDir::Filters entries = QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot;
        for (const QString &name : QDir(folder()).entryList({QStringLiteral("*.csv")}, entries, QDir::Name))
            files << QDir(folder()).filePath(name);
        return f().importFiles(files);
    }
    int cleanSessions() const override { return 4; }

    QString exportPath() const { return folder() + QStringLiteral("/zeodata.csv"); }
    static QList<zeoexport::Night> partNights()
    {
        QList<zeoexport::Night> nights = nightsOf(4);
        const QStringList epochs = nights.last().graph.split(u' ');
        nights.last().graph = epochs.mid(0, epochs.size() * 2 / 5).join(u' ');
        return nights;
    }
    // The export written afresh (a new copy: a new time of change).
    bool writeExport(const QList<zeoexport::Night> &nights = nightsOf(4)) const
    {
        return ReimportCase::rewrite(exportPath(), zeoexport::text(nights));
    }

private slots:
    // A damaged copy of the export, then the intact export as a new copy: every table holds what a
    // clean import holds, and the intact export once more changes nothing. A row that cannot be
    // read whole is named with the file and the row and noted; what it holds is kept until the
    // intact row replaces it. An export that gives nothing usable is refused with a warning.
    void damagedExportThenIntact_data()
    {
        ReimportCase::addDamageColumns();
        QTest::newRow("cut inside the last row's graph")
            << "cut"
            << "03/04/2012 23:13" << qint64(60) << QByteArray() << 1 << 4 << "row 4 (line 5)";
        QTest::newRow("cut inside the last row's figures")
            << "cut"
            << "03/04/2012 23:13" << qint64(-20) << QByteArray() << 1 << 3 << "row 4 (line 5)";
        QTest::newRow("cut inside the header, 37 bytes")
            << "cut"
            << "" << qint64(37) << QByteArray() << 0 << 0 << "it ends inside its header row";
        QTest::newRow("header bytes: a column's name")
            << "bytes"
            << "ZQ," << qint64(0) << QByteArray("ZX") << 0 << 0 << "row 1 (line 2)";
        QTest::newRow("a row's bytes: a stage")
            << "bytes"
            << "03/02/2012 23:11" << qint64(60) << QByteArray("7") << 1 << 4 << "row 2 (line 3)";
        QTest::newRow("a row's bytes: a date")
            << "bytes"
            << "03/03/2012 23:12" << qint64(0) << QByteArray("00") << 1 << 3 << "row 3 (line 4)";
        QTest::newRow("a row's bytes: a figure") << "bytes"
                                                 << "03/03/2012," << qint64(11) << QByteArray("9") << 1 << 4 << "";
        ReimportCase::addWholeFileDamages(QString(), 0, 0);
    }

    void damagedExportThenIntact() { damagedThenIntact(exportPath()); }

    // Nights appended to the export are read; the nights before them are not read again (their
    // sessions keep their rows), and only a night whose row changed is.
    void grownExportReadsOnlyWhatIsNew()
    {
        QVERIFY(writeExport(nightsOf(3)));
        QCOMPARE(f().importFiles({exportPath()}), 1);
        const QStringList before = storedtables::rows("SELECT id, session_id FROM sessions ORDER BY session_id");
        QCOMPARE(before.size(), 3);

        QList<zeoexport::Night> grown = nightsOf(6);
        QVERIFY(writeExport(grown));
        LogCapture log;
        QCOMPARE(f().importFiles({exportPath()}), 1);
        QCOMPARE(storedtables::rows("SELECT id, session_id FROM sessions ORDER BY session_id").mid(0, 3), before);
        QCOMPARE(f().scalar("SELECT COUNT(*) FROM sessions"), 6);
        QVERIFY(log.texts(QtDebugMsg).filter("is read again").isEmpty());

        // The second night's row edited: that night alone is read again.
        grown[1].zq = QStringLiteral("88");
        QVERIFY(writeExport(grown));
        QCOMPARE(f().importFiles({exportPath()}), 1);
        const QStringList after = storedtables::rows("SELECT id, session_id FROM sessions ORDER BY session_id");
        QCOMPARE(after.size(), 6);
        QCOMPARE(after.at(0), before.at(0));
        QVERIFY(after.at(1) != before.at(1));
        QCOMPARE(after.at(2), before.at(2));
        QCOMPARE(f().scalar("SELECT value FROM session_settings WHERE channel_id = 8201 AND session_id = "
                            "(SELECT id FROM sessions ORDER BY session_id LIMIT 1 OFFSET 1)"),
                 88);
    }

    // A night that crosses the day's split time is stored as its session and the piece cut off
    // it, a day apart. A package whose days hold either takes the night whole; restored in
    // place, the export imported again gives back what the package lacked, doubling nothing.
    void nightCutByDaySplitInPartPackage_data()
    {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<int>("held");
        QTest::newRow("ends on the session's day") << QDate(2012, 3, 3) << QDate(2012, 3, 5) << 4;
        QTest::newRow("starts on the piece's day") << QDate(2012, 3, 6) << QDate() << 2;
    }

    void nightCutByDaySplitInPartPackage()
    {
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(int, held);
        f().filing().setSplitNonCPAPSessions(true);
        QList<zeoexport::Night> nights = nightsOf(4);
        // Twenty minutes from 11:50: cut at noon.
        nights.append(nightsOf(5).last());
        nights.last().start = QStringLiteral("03/06/2012 11:50");
        QVERIFY(writeExport(nights));
        QCOMPARE(importData(), 1);
        QCOMPARE(f().scalar("SELECT COUNT(*) FROM sessions"), 6);
        backedUpAndRestored({});
        if (QTest::currentTestFailed())
            return;
        partRestoredThenSameData(first, last, storedtables::imported(), held);
    }

    // A real export imported, a package of January and February 2013 restored in its place: the
    // export imported again stores every night the package lacked, and none twice.
    void realExportAfterPackageOfSomeDays()
    {
        const QString real = testfiles::realDataDir() + QStringLiteral("/zeo-myzeo-export/zeodata.csv");
        if (!QFileInfo::exists(real))
            QSKIP("the recorded ZEO export is not there");
        QCOMPARE(f().importFiles({real}), 1);
        const QString sessions = QStringLiteral("SELECT session_id, start_time FROM sessions ORDER BY session_id");
        const QStringList clean = storedtables::rows(sessions);
        backedUpAndRestored(
            [](ProfileBackup &backup) { backup.setDateRange(QDate(2013, 1, 1), QDate(2013, 2, 28)); });
        if (QTest::currentTestFailed())
            return;
        QVERIFY(f().scalar("SELECT COUNT(*) FROM sessions") < clean.size());
        QCOMPARE(f().importFiles({real}), 1);
        QCOMPARE(storedtables::rows(sessions), clean);
    }
};

QUILM_TEST_GUILESS_MAIN(TestZeoReimport)
#include "tst_zeoReimport.moc"
