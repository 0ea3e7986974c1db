#include <QtTest>

#include "DormLib/common/displayStrings.h"
#include "DormLib/common/backupBatch.h"
#include "DormLib/common/gzip.h"
#include "DormLib/import/edfInfo.h"
#include "DormLib/loaders/resmed/resmedChannels.h"
#include "DormLib/loaders/resmed/resmedEDFInfo.h"
#include "DormLib/loaders/resmed/resmedIdentification.h"
#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/loaders/resmed/resmedStr.h"
#include "DormLib/schema/schema.h"
#include "support/logCapture.h"
#include "support/resmed/strFileBuilder.h"
#include "support/testFiles.h"
#include "support/testMain.h"

namespace {

const QString kSerial = QStringLiteral("23192876543");
const QDate kDay(2024, 3, 1);

using Spans = QList<QPair<int, int>>;

qint64 noonOf(const QDate &day)
{
    return QDateTime(day, QTime(12, 0), EDFInfo::timeZone).toSecsSinceEpoch();
}

// Deletes the readers an STRmap holds, as the import driver does.
struct MapOwner
{
    STRmap map;
    ~MapOwner()
    {
        for (const STRFile &f : map)
            delete f.edf;
    }
};

// Writes an STR file and files it in the map under its first day.
bool addFile(STRmap &map, const QString &path, const edfwriter::File &file)
{
    if (!edfwriter::write(path, file))
        return false;
    ResMedEDFInfo *edf = openSTRFile(path, kSerial);
    if (!edf)
        return false;
    map[edf->edfHdr.startDate.date()] = STRFile(path, edf->DataRecordCount(), edf);
    return true;
}

int warningsNaming(const LogCapture &log, const QString &path)
{
    int n = 0;
    for (const QString &t : log.texts(QtWarningMsg))
        n += t.contains(path) ? 1 : 0;
    return n;
}

} // namespace

class TestResmedStr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initializeStrings();
        schema::init();
        registerResmedChannels();
    }

    // Mask times of one record: minutes after noon; expected as seconds after noon, -1 for none.
    void maskTimes_data()
    {
        QTest::addColumn<QVector<double>>("on");
        QTest::addColumn<QVector<double>>("off");
        QTest::addColumn<QList<qint64>>("expectedOn");
        QTest::addColumn<QList<qint64>>("expectedOff");
        QTest::addColumn<int>("rangeWarnings");

        QTest::newRow("evening") << QVector<double>{ 120 } << QVector<double>{ 600 } << QList<qint64>{ 7200 }
                                 << QList<qint64>{ 36000 } << 0;
        QTest::newRow("into the morning") << QVector<double>{ 120 } << QVector<double>{ 1380 }
                                          << QList<qint64>{ 7200 } << QList<qint64>{ 82800 } << 0;
        QTest::newRow("running at noon") << QVector<double>{ 0, 300 } << QVector<double>{ 60, 400 }
                                         << QList<qint64>{ 0, 18000 } << QList<qint64>{ 3600, 24000 } << 0;
        QTest::newRow("running at next noon") << QVector<double>{ 60, 300 } << QVector<double>{ 120, 0 }
                                              << QList<qint64>{ 3600, 18000 } << QList<qint64>{ 7200, 86399 } << 0;
        QTest::newRow("out of range pair") << QVector<double>{ 2000, 60 } << QVector<double>{ 2100, 120 }
                                           << QList<qint64>{ -1, 3600 } << QList<qint64>{ -1, 7200 } << 1;
    }

    void maskTimes()
    {
        QFETCH(QVector<double>, on);
        QFETCH(QVector<double>, off);
        QFETCH(QList<qint64>, expectedOn);
        QFETCH(QList<qint64>, expectedOff);
        QFETCH(int, rangeWarnings);

        QTemporaryDir dir;
        const int n = int(on.size());
        const edfwriter::File f = strfile::file(
            kDay, 1, kSerial,
            { strfile::signal("MaskOn", on, 1, n), strfile::signal("MaskOff", off, 1, n),
              strfile::signal("MaskEvents", { 2.0 * n }) });
        MapOwner owner;
        QVERIFY(addFile(owner.map, dir.filePath(QStringLiteral("STR.edf")), f));

        ResmedLoader loader;
        LogCapture log;
        QVERIFY(loader.ProcessSTRfiles(nullptr, owner.map, QDate()));
        QVERIFY(loader.resdayList.contains(kDay));
        const STRRecord &r = loader.resdayList[kDay].str;
        QCOMPARE(r.date, kDay);

        const qint64 noon = noonOf(kDay);
        const auto absolute = [noon](const QList<qint64> &offsets) {
            QList<quint32> out;
            for (qint64 o : offsets)
                out << (o < 0 ? 0 : quint32(noon + o));
            return out;
        };
        QCOMPARE(r.maskon, absolute(expectedOn));
        QCOMPARE(r.maskoff, absolute(expectedOff));
        QCOMPARE(log.count(QtWarningMsg, QStringLiteral(
                     "Mask times are out of range. Possible SDcard corruption date QDate(\"2024-03-01\") on 2000 off 2100")),
                 rangeWarnings);
    }

    // The mask time a record counts but does not list: pairs and recorded spans (sessions built
    // from files) in minutes, pieces in seconds after noon.
    void unlistedMaskTime_data()
    {
        QTest::addColumn<Spans>("pairs");
        QTest::addColumn<int>("events");
        QTest::addColumn<double>("duration");
        QTest::addColumn<Spans>("pieces");
        QTest::addColumn<int>("periods");
        QTest::addColumn<Spans>("recorded");

        Spans ten;
        for (int i = 0; i < 10; ++i)
            ten.append({600 + 5 * i, 603 + 5 * i});
        QTest::newRow("after the last listed period")
            << ten << 40 << 263.0 << Spans{{648 * 60, 881 * 60}} << 10 << Spans();
        QTest::newRow("an odd count") << ten << 41 << 263.0 << Spans{{648 * 60, 881 * 60}} << 11 << Spans();
        // The periods that fit are listed.
        QTest::newRow("every period listed") << ten << 20 << 263.0 << Spans() << 0 << Spans();
        QTest::newRow("listed periods hold the duration") << ten << 40 << 30.5 << Spans() << 10 << Spans();
        // Too long for the rest of the day, which ends a second before the next noon: the gaps
        // before the periods take the rest.
        Spans late;
        for (int i = 0; i < 10; ++i)
            late.append({1300 + 10 * i, 1305 + 10 * i});
        QTest::newRow("into the gaps") << late << 30 << 695.0
                                       << Spans{{0, 36001}, {1395 * 60, 86399}} << 5 << Spans();
        // Recordings of unlisted periods hold part of their time: the rest follows them.
        QTest::newRow("recorded unlisted periods") << ten << 40 << 263.0 << Spans{{800 * 60, 933 * 60}} << 10
                                                   << Spans{{700, 800}};
        QTest::newRow("recordings hold the rest") << ten << 40 << 263.0 << Spans() << 10 << Spans{{650, 900}};
    }

    void unlistedMaskTime()
    {
        QFETCH(Spans, pairs);
        QFETCH(int, events);
        QFETCH(double, duration);
        QFETCH(Spans, pieces);
        QFETCH(int, periods);
        QFETCH(Spans, recorded);

        const qint64 noon = noonOf(kDay);
        STRRecord r;
        r.date = kDay;
        for (const auto &pair : pairs) {
            r.maskon.append(quint32(noon + 60 * pair.first));
            r.maskoff.append(quint32(noon + 60 * pair.second));
        }
        r.maskevents = float(events);
        r.maskdur = float(duration);
        QList<QPair<quint32, quint32>> expected;
        for (const auto &piece : pieces)
            expected.append({quint32(noon + piece.first), quint32(noon + piece.second)});
        QList<QPair<quint32, quint32>> sessions;
        for (const auto &span : recorded)
            sessions.append({quint32(noon + 60 * span.first), quint32(noon + 60 * span.second)});
        QCOMPARE(strUnlistedMaskTime(r, sessions), expected);
        QCOMPARE(strUnlistedPeriodCount(r), periods);
    }

    void usableDay_data()
    {
        QTest::addColumn<double>("on");
        QTest::addColumn<double>("off");
        QTest::addColumn<bool>("usable");

        QTest::newRow("no use") << 0.0 << 0.0 << false;
        QTest::newRow("no values") << -1.0 << -1.0 << false;
        QTest::newRow("on without off value") << 300.0 << -1.0 << false;
        QTest::newRow("on, off at zero") << 300.0 << 0.0 << true;
        QTest::newRow("off only") << 0.0 << 60.0 << true;
    }

    void usableDay()
    {
        QFETCH(double, on);
        QFETCH(double, off);
        QFETCH(bool, usable);

        QTemporaryDir dir;
        MapOwner owner;
        QVERIFY(addFile(owner.map, dir.filePath(QStringLiteral("STR.edf")),
                        strfile::maskFile(kDay, { on }, { off }, kSerial)));
        ResmedLoader loader;
        LogCapture log;
        QVERIFY(loader.ProcessSTRfiles(nullptr, owner.map, QDate()));
        QCOMPARE(loader.resdayList.contains(kDay), usable);
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Skipped 1 days with no mask events")), usable ? 0 : 1);
    }

    void dayValuesAndSettings()
    {
        QTemporaryDir dir;
        const edfwriter::File f = strfile::file(
            kDay, 1, kSerial,
            { strfile::signal("Mask On", { 60 }), strfile::signal("Mask Off", { 480 }),
              strfile::signal("Mask Events", { 4 }), strfile::signal("Mask Dur", { 420 }),
              strfile::signal("Leak.50", { 0.5 }, 0.02), strfile::signal("TidVol.50", { 0.45 }, 0.001),
              strfile::signal("RR Med", { 15 }, 0.2), strfile::signal("AHI", { 2.5 }, 0.1),
              strfile::signal("I:E Max", { 0.5 }, 0.01), strfile::signal("Mode", { 1 }) });
        MapOwner owner;
        QVERIFY(addFile(owner.map, dir.filePath(QStringLiteral("STR.edf")), f));
        ResmedLoader loader;
        QVERIFY(loader.ProcessSTRfiles(nullptr, owner.map, QDate()));
        const STRRecord &r = loader.resdayList[kDay].str;
        QCOMPARE(r.maskevents, 4.0F);
        QCOMPARE(r.maskdur, 420.0F);
        QCOMPARE(r.leakmed, 30.0F);
        QCOMPARE(r.tv50, 450.0F);
        QCOMPARE(r.rr50, 15.0F);
        QCOMPARE(r.ahi, 2.5F);
        QCOMPARE(r.iemax, 0.5F);
        QCOMPARE(r.leak95, -1.0F);
        QCOMPARE(r.mode, 2.0F);
        QCOMPARE(r.rms9_mode, 1.0F);
    }

    void laterFileWins()
    {
        QTemporaryDir dir;
        MapOwner owner;
        QVERIFY(addFile(owner.map, dir.filePath(QStringLiteral("a.edf")),
                        strfile::maskFile(kDay.addDays(-1), { 60, 60, 60 }, { 120, 120, 120 }, kSerial)));
        QVERIFY(addFile(owner.map, dir.filePath(QStringLiteral("b.edf")),
                        strfile::maskFile(kDay, { 240, 240 }, { 300, 300 }, kSerial)));
        ResmedLoader loader;
        QVERIFY(loader.ProcessSTRfiles(nullptr, owner.map, QDate()));
        QCOMPARE(loader.resdayList.keys(), (QList<QDate>{ kDay.addDays(-1), kDay, kDay.addDays(1) }));
        QCOMPARE(loader.resdayList[kDay.addDays(-1)].str.maskon.value(0), quint32(noonOf(kDay.addDays(-1)) + 3600));
        QCOMPARE(loader.resdayList[kDay].str.maskon.value(0), quint32(noonOf(kDay) + 240 * 60));
    }

    void firstDayCutOff()
    {
        QTemporaryDir dir;
        MapOwner owner;
        QVERIFY(addFile(owner.map, dir.filePath(QStringLiteral("old.edf")),
                        strfile::maskFile(kDay.addDays(-10), { 60, 60 }, { 120, 120 }, kSerial)));
        QVERIFY(addFile(owner.map, dir.filePath(QStringLiteral("new.edf")),
                        strfile::maskFile(kDay.addDays(-2), { 60, 60, 60, 60 }, { 120, 120, 120, 120 }, kSerial)));
        ResmedLoader loader;
        QSignalSpy max(&loader, &ResmedLoader::setProgressMax);
        QSignalSpy progress(&loader, &ResmedLoader::setProgressValue);
        QVERIFY(loader.ProcessSTRfiles(nullptr, owner.map, kDay));

        QCOMPARE(max.size(), 1);
        QCOMPARE(max.at(0).at(0).toInt(), 6);
        QList<int> values;
        for (const auto &call : progress)
            values << call.at(0).toInt();
        QCOMPARE(values, (QList<int>{ 1, 2, 3, 4 }));
        QCOMPARE(loader.resdayList.keys(), (QList<QDate>{ kDay, kDay.addDays(1) }));

        // Earlier days asked for are read too, also from a file that ends before the first day.
        ResmedLoader asking;
        QVERIFY(asking.ProcessSTRfiles(nullptr, owner.map, kDay, { kDay.addDays(-9), kDay.addDays(-1) }));
        QCOMPARE(asking.resdayList.keys(), (QList<QDate>{ kDay.addDays(-9), kDay.addDays(-1), kDay, kDay.addDays(1) }));
        QCOMPARE(asking.resdayList.value(kDay.addDays(-9)).str.date, kDay.addDays(-9));
    }

    // A file without the mask signals is named; the card's current file stops the import, an
    // old backup in STR_Backup is skipped and the later files still count.
    void missingMaskSignals_data()
    {
        QTest::addColumn<QString>("badName");
        QTest::addColumn<bool>("processed");
        QTest::newRow("card's current file") << QStringLiteral("STR.edf") << false;
        QTest::newRow("dated backup") << QStringLiteral("STR_Backup/STR-20240301.edf") << true;
    }

    void missingMaskSignals()
    {
        QFETCH(QString, badName);
        QFETCH(bool, processed);
        QTemporaryDir dir;
        MapOwner owner;
        QVERIFY(addFile(owner.map, dir.filePath(QStringLiteral("STR_Backup/good.edf")),
                        strfile::maskFile(kDay.addDays(-5), { 60 }, { 120 }, kSerial)));
        const QString bad = dir.filePath(badName);
        QVERIFY(addFile(owner.map, bad,
                        strfile::file(kDay, 1, kSerial,
                                      { strfile::signal("MaskOn", { 60 }), strfile::signal("MaskOff", { 120 }) })));
        QVERIFY(addFile(owner.map, dir.filePath(QStringLiteral("STR_Backup/later.edf")),
                        strfile::maskFile(kDay.addDays(3), { 60 }, { 120 }, kSerial)));
        ResmedLoader loader;
        LogCapture log;
        QCOMPARE(loader.ProcessSTRfiles(nullptr, owner.map, QDate()), processed);
        const QString line = QStringLiteral("Corrupt or untranslated STR.edf file \"%1\"").arg(bad);
        QCOMPARE(log.count(QtCriticalMsg, line), processed ? 0 : 1);
        QCOMPARE(log.count(QtWarningMsg, line + QStringLiteral(" - skipped")), processed ? 1 : 0);
        QCOMPARE(loader.resdayList.keys(), processed ? (QList<QDate>{ kDay.addDays(-5), kDay.addDays(3) })
                                                     : (QList<QDate>{ kDay.addDays(-5) }));
    }

    // A statistic without a sample per record is absent on every day and reported once.
    void signalWithoutSamplesIsReportedOnce()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("STR.edf"));
        MapOwner owner;
        QVERIFY(addFile(owner.map, path,
                        strfile::maskFile(kDay, { 60, 60 }, { 120, 120 }, kSerial,
                                          { strfile::signal("AHI", {}, 0.1, 0),
                                            strfile::signal("S.RampTime", {}, 1, 0) })));
        ResmedLoader loader;
        LogCapture log;
        QVERIFY(loader.ProcessSTRfiles(nullptr, owner.map, QDate()));
        QCOMPARE(loader.resdayList.size(), 2);
        QCOMPARE(loader.resdayList[kDay.addDays(1)].str.ahi, -1.0F);
        QCOMPARE(loader.resdayList[kDay.addDays(1)].str.ramp_time, -1.0F);
        QCOMPARE(warningsNaming(log, path), 1);
    }

    // The mask-off signal with fewer samples per record is read at its own record positions.
    void shorterMaskOffSignal()
    {
        QTemporaryDir dir;
        MapOwner owner;
        const edfwriter::File f = strfile::file(
            kDay, 2, kSerial,
            { strfile::signal("MaskOn", { 60, 300, 90, 0 }, 1, 2), strfile::signal("MaskOff", { 120, 150 }, 1, 1),
              strfile::signal("MaskEvents", { 4, 2 }) });
        QVERIFY(addFile(owner.map, dir.filePath(QStringLiteral("STR.edf")), f));
        ResmedLoader loader;
        QVERIFY(loader.ProcessSTRfiles(nullptr, owner.map, QDate()));

        const STRRecord &first = loader.resdayList[kDay].str;
        QCOMPARE(first.maskon.size(), first.maskoff.size());
        QCOMPARE(first.maskon, (QList<quint32>{ quint32(noonOf(kDay) + 3600), quint32(noonOf(kDay) + 18000) }));
        // The second period has no mask-off value: it runs to the end of the STR day.
        QCOMPARE(first.maskoff,
                 (QList<quint32>{ quint32(noonOf(kDay) + 7200), quint32(noonOf(kDay.addDays(1)) - 1) }));
        const STRRecord &second = loader.resdayList[kDay.addDays(1)].str;
        QCOMPARE(second.maskon.value(0), quint32(noonOf(kDay.addDays(1)) + 5400));
        QCOMPARE(second.maskoff.value(0), quint32(noonOf(kDay.addDays(1)) + 9000));
    }

    // Samples missing for the later records (a damaged reader) are never read.
    void truncatedMaskSignal()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("STR.edf"));
        MapOwner owner;
        QVERIFY(addFile(owner.map, path, strfile::maskFile(kDay, { 60, 60, 60 }, { 120, 120, 120 }, kSerial)));
        for (EDFSignalInfo &sig : owner.map.first().edf->edfSignals)
            sig.dataArray.resize(1);
        ResmedLoader loader;
        LogCapture log;
        QVERIFY(loader.ProcessSTRfiles(nullptr, owner.map, QDate()));
        QCOMPARE(loader.resdayList.keys(), (QList<QDate>{ kDay }));
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Skipped 2 days with no mask events")), 1);
        QCOMPARE(warningsNaming(log, path), 1);
    }

    // A record duration read from the header that no file could have is refused, naming the file.
    void impossibleRecordDuration_data()
    {
        QTest::addColumn<QByteArray>("duration");
        QTest::addColumn<bool>("parsed");
        QTest::newRow("a day") << QByteArray("86400") << true;
        QTest::newRow("past a day") << QByteArray("86401") << false;
        QTest::newRow("negative") << QByteArray("-60") << false;
        QTest::newRow("not a number") << QByteArray("nan") << false;
        QTest::newRow("infinite") << QByteArray("inf") << false;
        QTest::newRow("huge") << QByteArray("1e300") << false;
    }

    void impossibleRecordDuration()
    {
        QFETCH(QByteArray, duration);
        QFETCH(bool, parsed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("STR.edf"));
        edfwriter::File f = strfile::maskFile(kDay, { 60 }, { 120 }, kSerial);
        f.recordDuration = duration;
        QVERIFY(edfwriter::write(path, f));
        ResMedEDFInfo edf;
        QVERIFY(edf.Open(path));
        LogCapture log;
        QCOMPARE(edf.Parse(), parsed);
        if (parsed)
            QCOMPARE(edf.enddate - edf.startdate, qint64(86400000));
        else
            QCOMPARE(warningsNaming(log, path), 1);
    }

    void backupKeepsLongest()
    {
        QTemporaryDir dir;
        const QString card = dir.filePath(QStringLiteral("card/"));
        const QString backup = dir.filePath(QStringLiteral("backup/"));
        const QString store = card + QStringLiteral("STR_Backup/");
        QVERIFY(edfwriter::write(store + QStringLiteral("STR-a.edf"), strfile::maskFile(kDay, { 10, 10, 10 },
                                                                                         { 20, 20, 20 }, kSerial)));
        QVERIFY(edfwriter::write(store + QStringLiteral("STR-b.edf"),
                                 strfile::maskFile(kDay, { 60, 60, 60, 60, 60 }, { 90, 90, 90, 90, 90 }, kSerial)));
        QVERIFY(edfwriter::write(store + QStringLiteral("STR-c.edf"),
                                 strfile::maskFile(kDay, { 70, 70, 70, 70, 70 }, { 90, 90, 90, 90, 90 }, kSerial)));
        QVERIFY(edfwriter::write(store + QStringLiteral("STR-d.edf"),
                                 strfile::maskFile(kDay, { 70, 70, 70, 70, 70, 70, 70 }, { 90, 90, 90, 90, 90, 90, 90 },
                                                   QStringLiteral("99999999999"))));
        QVERIFY(testfiles::writeFile(store + QStringLiteral("notes.txt"), "x"));

        MapOwner owner;
        BackupBatch batch;
        backupSTRfiles(card, backup, MachineInfo(MT_CPAP, 0, {}, {}, {}, {}, kSerial, {}), owner.map, batch,
                       false);
        QVERIFY(batch.commit());

        QCOMPARE(owner.map.keys(), (QList<QDate>{ kDay }));
        const STRFile &entry = owner.map.first();
        QCOMPARE(entry.days, 5);
        QCOMPARE(entry.filename, backup + QStringLiteral("STR_Backup/STR-20240301.edf"));
        QCOMPARE(entry.edf->FindSignal(QStringLiteral("MaskOn"))->dataArray.value(0), qint16(60));
        QCOMPARE(testfiles::readFile(entry.filename), testfiles::readFile(store + QStringLiteral("STR-b.edf")));
        QCOMPARE(QDir(backup + QStringLiteral("STR_Backup")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{ QStringLiteral("STR-20240301.edf") });
    }

    void backupForms_data()
    {
        QTest::addColumn<QString>("candidateName");
        QTest::addColumn<bool>("compress");

        QTest::newRow("plain kept plain") << QStringLiteral("backup/STR.edf") << false;
        QTest::newRow("plain gzipped") << QStringLiteral("backup/STR.edf") << true;
        QTest::newRow("gzip unpacked") << QStringLiteral("card/STR_Backup/STR.edf.gz") << false;
        QTest::newRow("gzip kept gzip") << QStringLiteral("card/STR_Backup/STR.edf.gz") << true;
        // What an import with CompressBackupData on leaves as the card's copy.
        QTest::newRow("backup's gzip copy") << QStringLiteral("backup/STR.edf.gz") << true;
        QTest::newRow("backup's gzip copy unpacked") << QStringLiteral("backup/STR.edf.gz") << false;
    }

    void backupForms()
    {
        QFETCH(QString, candidateName);
        QFETCH(bool, compress);

        QTemporaryDir dir;
        const QString card = dir.filePath(QStringLiteral("card/"));
        const QString backup = dir.filePath(QStringLiteral("backup/"));
        const edfwriter::File f = strfile::maskFile(kDay, { 60, 60 }, { 120, 120 }, kSerial);
        const QByteArray content = edfwriter::build(f);
        const QString candidate = dir.filePath(candidateName);
        QVERIFY(edfwriter::write(candidate, f, candidate.endsWith(QStringLiteral(".gz"))));
        const QString plain = backup + QStringLiteral("STR_Backup/STR-20240301.edf");
        const QString gz = plain + QStringLiteral(".gz");
        // The other form of an earlier import, to be removed.
        QVERIFY(testfiles::writeFile(compress ? plain : gz, "old"));

        MapOwner owner;
        BackupBatch batch;
        backupSTRfiles(card, backup, MachineInfo(MT_CPAP, 0, {}, {}, {}, {}, kSerial, {}), owner.map, batch,
                       compress);
        QCOMPARE(testfiles::readFile(compress ? plain : gz), QByteArray("old"));
        QVERIFY(batch.commit());

        const QString target = compress ? gz : plain;
        QCOMPARE(owner.map.value(kDay).filename, target);
        QCOMPARE(owner.map.value(kDay).days, 2);
        const QByteArray stored = testfiles::readFile(target);
        QCOMPARE(compress ? gUncompress(stored) : stored, content);
        QVERIFY(!QFileInfo::exists(compress ? plain : gz));
        QCOMPARE(QDir(backup + QStringLiteral("STR_Backup")).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    // A copy that cannot be made leaves what is in the target's place and points the entry at
    // the file read.
    void failedBackupKeepsOldCopy()
    {
        QTemporaryDir dir;
        const QString card = dir.filePath(QStringLiteral("card/"));
        const QString backup = dir.filePath(QStringLiteral("backup/"));
        const QString candidate = backup + QStringLiteral("STR.edf");
        QVERIFY(edfwriter::write(candidate, strfile::maskFile(kDay, { 60, 60 }, { 120, 120 }, kSerial)));
        const QString target = backup + QStringLiteral("STR_Backup/STR-20240301.edf");
        // A folder in the way of the copy.
        QVERIFY(testfiles::writeFile(target + QStringLiteral("/old"), "old backup"));

        MapOwner owner;
        LogCapture log;
        BackupBatch batch;
        backupSTRfiles(card, backup, MachineInfo(MT_CPAP, 0, {}, {}, {}, {}, kSerial, {}), owner.map, batch,
                       false);
        QVERIFY(batch.commit());

        QCOMPARE(owner.map.value(kDay).filename, candidate);
        QVERIFY(owner.map.value(kDay).edf);
        QCOMPARE(testfiles::readFile(target + QStringLiteral("/old")), QByteArray("old backup"));
        QCOMPARE(log.count(QtWarningMsg, QStringLiteral("Failed to copy \"%1\" to \"%2\"").arg(candidate, target)), 1);
        QCOMPARE(QDir(backup + QStringLiteral("STR_Backup")).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A dated backup holding at least the candidate's days (either form) is neither replaced
    // nor removed; it stands for the day in the map.
    void longerBackupIsKept_data()
    {
        QTest::addColumn<bool>("existingGz");
        QTest::addColumn<bool>("compress");
        QTest::addColumn<int>("existingDays");
        QTest::newRow("longer, same form") << false << false << 5;
        QTest::newRow("longer, other form") << true << false << 5;
        QTest::newRow("as long, gzip") << true << true << 3;
    }

    void longerBackupIsKept()
    {
        QFETCH(bool, existingGz);
        QFETCH(bool, compress);
        QFETCH(int, existingDays);

        QTemporaryDir dir;
        const QString card = dir.filePath(QStringLiteral("card/"));
        const QString backup = dir.filePath(QStringLiteral("backup/"));
        QVERIFY(edfwriter::write(card + QStringLiteral("STR_Backup/STR-240301.edf"),
                                 strfile::maskFile(kDay, { 10, 10, 10 }, { 20, 20, 20 }, kSerial)));
        const QString existing = backup + QStringLiteral("STR_Backup/STR-20240301.edf")
                                 + (existingGz ? QStringLiteral(".gz") : QString());
        const QVector<double> on(existingDays, 60);
        const QVector<double> off(existingDays, 90);
        QVERIFY(edfwriter::write(existing, strfile::maskFile(kDay, on, off, kSerial), existingGz));
        const QByteArray before = testfiles::readFile(existing);

        MapOwner owner;
        BackupBatch batch;
        backupSTRfiles(card, backup, MachineInfo(MT_CPAP, 0, {}, {}, {}, {}, kSerial, {}), owner.map, batch,
                       compress);
        QVERIFY(batch.commit());

        QCOMPARE(testfiles::readFile(existing), before);
        QCOMPARE(QDir(backup + QStringLiteral("STR_Backup")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{ QFileInfo(existing).fileName() });
        QCOMPARE(owner.map.value(kDay).filename, existing);
        QCOMPARE(owner.map.value(kDay).days, existingDays);
        QCOMPARE(owner.map.value(kDay).edf->FindSignal(QStringLiteral("MaskOn"))->dataArray.value(0), qint16(60));
    }
};

QUILM_TEST_GUILESS_MAIN(TestResmedStr)
#include "tst_resmedStr.moc"
