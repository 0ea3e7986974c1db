#include "support/resmed/resmedCard.h"
#include "support/testFiles.h"

#include "DormLib/import/edfInfo.h"
#include "support/testMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The card builder writes files that the EDF reader reads back with the values given.
class TestResmedCard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void strRecordsHoldMaskPairsAndValues();
    void nightFilesHoldSignalsAndAnnotations_data();
    void nightFilesHoldSignalsAndAnnotations();
    void identificationFiles();

private:
    static resmedcard::Card twoNights();
};

void TestResmedCard::initTestCase()
{
    EDFInfo::UseUtcTimes();
}

resmedcard::Card TestResmedCard::twoNights()
{
    resmedcard::Card card;
    auto &n1 = card.addNight(QDateTime(QDate(2025, 3, 1), QTime(22, 30), EDFInfo::timeZone), 90);
    n1.events = {{"Obstructive Apnea", 600, 12}, {"Hypopnea", 1200.5, 20}, {"Central Apnea", 3000, 11}};
    n1.csr = {{100, 160}};
    auto &n2 = card.addNight(QDateTime(QDate(2025, 3, 3), QTime(1, 15), EDFInfo::timeZone), 30);
    n2.datalog = false;
    n2.strValues["AHI"] = 7.5;
    return card;
}

void TestResmedCard::strRecordsHoldMaskPairsAndValues()
{
    QTemporaryDir dir;
    QVERIFY(resmedcard::write(dir.path(), twoNights()));

    EDFInfo str;
    QVERIFY(str.Open(dir.path() + "/STR.edf"));
    QVERIFY(str.Parse());
    QCOMPARE(str.edfHdr.startDate, QDateTime(QDate(2025, 3, 1), QTime(12, 0), EDFInfo::timeZone));
    QCOMPARE(str.edfHdr.numDataRecords, 3);   // 1 and 2 March (nights), 3 March (unused)
    QCOMPARE(str.edfHdr.recordDuration, 86400.0);
    QVERIFY(str.edfHdr.recordingIdent.contains("SRN=23192876543  MID=36"));

    EDFSignalInfo *on = str.FindSignal("MaskOn");
    EDFSignalInfo *off = str.FindSignal("MaskOff");
    QVERIFY(on && off);
    QCOMPARE(on->sampleCount, 10);
    QCOMPARE(on->dataArray.at(0), qint16(630));            // 22:30 is 630 min after noon
    QCOMPARE(off->dataArray.at(0), qint16(720));
    QCOMPARE(on->dataArray.at(1), qint16(-1));
    QCOMPARE(on->dataArray.at(10), qint16(795));           // 01:15 next morning
    QCOMPARE(off->dataArray.at(10), qint16(825));
    QCOMPARE(on->dataArray.at(20), qint16(-1));
    QCOMPARE(str.FindSignal("MaskEvents")->dataArray, QVector<qint16>({2, 2, -1}));
    QCOMPARE(str.FindSignal("Duration")->dataArray, QVector<qint16>({90, 30, -1}));

    EDFSignalInfo *ahi = str.FindSignal("AHI");
    QVERIFY(ahi);
    QCOMPARE(ahi->dataArray.at(0) * ahi->gain, 2.5f);
    QCOMPARE(ahi->dataArray.at(1) * ahi->gain, 7.5f);
    EDFSignalInfo *maxPress = str.FindSignal("S.AS.MaxPress");
    QVERIFY(maxPress);
    QCOMPARE(maxPress->physicalDimension, QString("cmH2O"));
    QCOMPARE(qRound(maxPress->dataArray.at(0) * maxPress->gain * 100), 1500);
    QCOMPARE(str.FindSignal("Mode")->dataArray.at(0), qint16(1));
}

void TestResmedCard::nightFilesHoldSignalsAndAnnotations_data()
{
    QTest::addColumn<bool>("gzip");
    QTest::newRow("plain") << false;
    QTest::newRow("gzip") << true;
}

void TestResmedCard::nightFilesHoldSignalsAndAnnotations()
{
    QFETCH(bool, gzip);
    QTemporaryDir dir;
    resmedcard::Card card = twoNights();
    card.datalogGzip = gzip;
    QVERIFY(resmedcard::write(dir.path(), card));

    const resmedcard::Night &night = card.nights.first();
    QCOMPARE(night.day(), QDate(2025, 3, 1));
    const QString ext = gzip ? ".gz" : "";
    const QString folder = dir.path() + "/DATALOG/20250301/";
    QVERIFY(QFile::exists(folder + "20250301_223000_BRP.edf" + ext));
    QVERIFY(QFile::exists(folder + "20250301_223000_BRP.crc"));
    QCOMPARE(QDir(dir.path() + "/DATALOG").entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{"20250301"});   // the STR-only night has no files

    EDFInfo brp;
    QVERIFY(brp.Open(folder + "20250301_223000_BRP.edf" + ext));
    QVERIFY(brp.Parse());
    QCOMPARE(brp.edfHdr.startDate, night.start);
    QCOMPARE(brp.edfHdr.numDataRecords, 90);
    QCOMPARE(brp.edfHdr.recordDuration, 60.0);
    EDFSignalInfo *flow = brp.FindSignal("Flow.40ms");
    QVERIFY(flow);
    QCOMPARE(flow->dataArray.size(), resmedcard::brpSamples(night));
    QCOMPARE(flow->gain, 0.002f);
    QVERIFY(brp.FindSignal("Press.40ms"));

    EDFInfo pld;
    QVERIFY(pld.Open(folder + "20250301_223000_PLD.edf" + ext));
    QVERIFY(pld.Parse());
    for (const char *label : {"MaskPress.2s", "Press.2s", "Leak.2s", "RespRate.2s", "TidVol.2s",
                              "MinVent.2s", "Snore.2s", "FlowLim.2s"}) {
        EDFSignalInfo *s = pld.FindSignal(label);
        QVERIFY2(s, label);
        QCOMPARE(s->dataArray.size(), resmedcard::pldSamples(night));
    }

    EDFInfo sad;
    QVERIFY(sad.Open(folder + "20250301_223000_SAD.edf" + ext));
    QVERIFY(sad.Parse());
    QCOMPARE(sad.FindSignal("SpO2.1s")->dataArray.size(), resmedcard::sadSamples(night));
    QCOMPARE(sad.FindSignal("Pulse.1s")->dataArray.at(3), qint16(63));

    EDFInfo eve;
    QVERIFY(eve.Open(folder + "20250301_223000_EVE.edf" + ext));
    QVERIFY(eve.Parse());
    QCOMPARE(eve.edfHdr.reserved, QString("EDF+D"));
    QList<Annotation> all;
    for (const auto &list : eve.annotations)
        all += list;
    QStringList texts;
    for (const auto &a : all)
        if (!a.text.isEmpty())
            texts << a.text;
    QCOMPARE(texts, QStringList({"Recording starts", "Obstructive Apnea", "Hypopnea", "Central Apnea"}));
    bool foundHypopnea = false;
    for (const auto &a : all)
        if (a.text == "Hypopnea") {
            foundHypopnea = true;
            QCOMPARE(a.onset, 1200.5);
            QCOMPARE(a.duration, 20.0);
        }
    QVERIFY(foundHypopnea);

    EDFInfo csl;
    QVERIFY(csl.Open(folder + "20250301_223000_CSL.edf" + ext));
    QVERIFY(csl.Parse());
    texts.clear();
    for (const auto &list : csl.annotations)
        for (const auto &a : list)
            if (!a.text.isEmpty())
                texts << a.text + "@" + QString::number(a.onset);
    QCOMPARE(texts, QStringList({"Recording starts@0", "CSR Start@100", "CSR End@160"}));
}

void TestResmedCard::identificationFiles()
{
    QTemporaryDir dir;
    resmedcard::Card card = twoNights();
    QVERIFY(resmedcard::write(dir.path() + "/tgt", card));
    const QByteArray tgt = testfiles::readFile(dir.path() + "/tgt/Identification.tgt");
    QVERIFY(tgt.contains("#SRN 23192876543\n"));
    QVERIFY(tgt.contains("#PNA AirSense_10_AutoSet\n"));
    QVERIFY(tgt.contains("#PCD 37028\n"));
    QVERIFY(QFile::exists(dir.path() + "/tgt/Identification.crc"));

    card.json = true;
    card.strGzip = true;
    card.s9Labels = true;
    QVERIFY(resmedcard::write(dir.path() + "/json", card));
    QVERIFY(!QFile::exists(dir.path() + "/json/Identification.tgt"));
    const QByteArray json = testfiles::readFile(dir.path() + "/json/Identification.json");
    QVERIFY(json.contains("\"ProductName\": \"AirSense 10 AutoSet\""));
    EDFInfo str;
    QVERIFY(str.Open(dir.path() + "/json/STR.edf.gz"));
    QVERIFY(str.Parse());
    QVERIFY(str.FindSignal("Mask On") && str.FindSignal("Mask Off") && str.FindSignal("Mask Events")
            && str.FindSignal("Mask Dur"));
}

QUILM_TEST_GUILESS_MAIN(TestResmedCard)
#include "tst_resmedCard.moc"
