#include "DormLib/loaders/resmed/resmedEDFInfo.h"
#include "DormLib/loaders/resmed/resmedIdentification.h"
#include "DormLib/loaders/resmed/resmedLoader.h"

#include "support/edfWriter.h"
#include "support/logCapture.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

const QByteArray kJsonCard = R"({"FlowGenerator":{"IdentificationProfiles":{"Product":{
    "SerialNumber":"23243190001","ProductCode":"39001","ProductName":"AirSense 11 AutoSet"}}}})";
const QByteArray kTgtCard = "#IMF 0001\n#SRN 23192457894\n#PNA AirSense_10_AutoSet\n#PCD 37028\n";

// An STR-like recording of `records` one-minute records whose recording field is given.
edfwriter::File strFile(const QByteArray &recording, int records = 3)
{
    edfwriter::File file;
    file.recording = recording;
    file.startDate = "01.03.24";
    file.startTime = "12.00.00";
    file.recordCount = QByteArray::number(records);
    file.recordDuration = "60";
    file.signalList.append(edfwriter::dataSignal("Mask Dur", 1, QVector<qint16>(records, 7)));
    return file;
}

QByteArray strRecording(const QString &serial)
{
    return "Startdate 01-MAR-2024 SRN=" + serial.toLatin1() + " MID=36 VID=39";
}

} // namespace

class TestResmedIdentification : public QObject
{
    Q_OBJECT

private slots:
    void tgtLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("modelNumber");
        QTest::addColumn<QString>("series");
        // serial, model and number start empty, the series at "S9" (the default info).
        QTest::newRow("serial") << "#SRN 23192457894" << "SRN" << "23192457894" << "23192457894" << ""
                                << "" << "S9";
        QTest::newRow("product code") << "#PCD 37028" << "PCD" << "37028" << "" << "" << "37028" << "S9";
        QTest::newRow("AirSense 10") << "#PNA AirSense_10_AutoSet" << "PNA" << "AirSense 10 AutoSet" << ""
                                     << "AirSense 10 AutoSet" << "" << "AirSense 10";
        QTest::newRow("AirCurve 11 without blank") << "#PNA AirCurve11_VAuto" << "PNA" << "AirCurve11 VAuto" << ""
                                                   << "AirCurve11 VAuto" << "" << "AirCurve 11";
        QTest::newRow("Sleepmate") << "#PNA Sleepmate_10" << "PNA" << "Sleepmate 10" << "" << "Sleepmate 10" << ""
                                   << "Sleepmate 10";
        QTest::newRow("Lumis") << "#PNA Lumis_150_VPAP_ST" << "PNA" << "Lumis 150 VPAP ST" << ""
                               << "Lumis 150 VPAP ST" << "" << "Lumis";
        QTest::newRow("S9 first") << "#PNA S9_AutoSet" << "PNA" << "S9 AutoSet" << "" << "S9 AutoSet" << ""
                                  << "S9";
        QTest::newRow("S9 in brackets") << "#PNA AutoSet_(S9)" << "PNA" << "S9 AutoSet  " << "" << "S9 AutoSet"
                                        << "" << "S9";
        QTest::newRow("unknown name") << "#PNA Elite" << "PNA" << "S9 Elite" << "" << "S9 Elite" << "" << "S9";
        QTest::newRow("other key, inner blanks") << "#FGT 12 34  56" << "FGT" << "12 34  56" << "" << "" << ""
                                                 << "S9";
        QTest::newRow("tag without #") << "SRN 23192457894" << "" << "23192457894" << "" << "" << "" << "S9";
        QTest::newRow("key without value") << "#SRN" << "SRN" << "" << "" << "" << "" << "S9";
    }

    void tgtLines()
    {
        QFETCH(QString, line);
        QFETCH(QString, key);
        QFETCH(QString, value);
        ResmedLoader loader;
        MachineInfo info = loader.defaultInfo();
        const QHash<QString, QString> entry = parseIdentificationLine(line, info);
        QCOMPARE(entry.size(), 1);
        QCOMPARE(entry.constBegin().key(), key);
        QCOMPARE(entry.constBegin().value(), value);
        QTEST(info.serial, "serial");
        QTEST(info.model, "model");
        QTEST(info.modelnumber, "modelNumber");
        QTEST(info.series, "series");
    }

    void emptyTgtLine()
    {
        MachineInfo info;
        QVERIFY(parseIdentificationLine(QString(), info).isEmpty());
    }

    void jsonProduct_data()
    {
        QTest::addColumn<QByteArray>("product");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("series");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("AirSense 11") << QByteArray(R"({"SerialNumber":"23243190001","ProductName":"AirSense 11 AutoSet"})")
                                     << "23243190001" << "AirSense 11 AutoSet" << "AirSense 11"
                                     << QStringList{"ProductName", "SerialNumber"};
        QTest::newRow("AirCurve10 joined") << QByteArray(R"({"ProductName":"AirCurve10 VAuto"})") << ""
                                           << "AirCurve10 VAuto" << "AirCurve 10" << QStringList{"ProductName"};
        QTest::newRow("Lumis keeps S9") << QByteArray(R"({"ProductName":"Lumis 150 VPAP ST"})") << ""
                                        << "Lumis 150 VPAP ST" << "S9" << QStringList{"ProductName"};
        QTest::newRow("serial as a number") << QByteArray(R"({"SerialNumber":23243190001})") << "" << "" << "S9"
                                            << QStringList{"SerialNumber"};
        QTest::newRow("no members") << QByteArray("{}") << "" << "" << "S9" << QStringList();
    }

    void jsonProduct()
    {
        QFETCH(QByteArray, product);
        QFETCH(QStringList, keys);
        ResmedLoader loader;
        MachineInfo info = loader.defaultInfo();
        QHash<QString, QString> values;
        parseIdentificationJson(QJsonDocument::fromJson(product).object(), info, &values);
        QTEST(info.serial, "serial");
        QTEST(info.model, "model");
        QTEST(info.series, "series");
        QStringList found = values.keys();
        found.sort();
        QCOMPARE(found, keys);

        // Without a values hash only the info changes.
        MachineInfo again = loader.defaultInfo();
        parseIdentificationJson(QJsonDocument::fromJson(product).object(), again, nullptr);
        QCOMPARE(again.serial, info.serial);
    }

    void identificationFile_data()
    {
        QTest::addColumn<QByteArray>("tgt");   // null: no file
        QTest::addColumn<QByteArray>("json");  // null: no file
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("series");
        QTest::newRow("tgt") << kTgtCard << QByteArray() << true << "23192457894" << "AirSense 10";
        QTest::newRow("json wins") << kTgtCard << kJsonCard << true << "23243190001" << "AirSense 11";
        QTest::newRow("broken json, no fallback") << kTgtCard << QByteArray("{not json") << false << "" << "S9";
        QTest::newRow("json without product")
            << kTgtCard << QByteArray(R"({"FlowGenerator":{"IdentificationProfiles":{"Product":"x"}}})") << false
            << "" << "S9";
        QTest::newRow("tgt without serial") << QByteArray("#PNA AirSense_10_AutoSet\n") << QByteArray() << true << ""
                                            << "AirSense 10";
        QTest::newRow("none") << QByteArray() << QByteArray() << false << "" << "S9";
        // A line that is not text: left out, unless it is one the device's identity rests on.
        QTest::newRow("tgt, another line damaged")
            << QByteArray("#IMF 00\xc3\x01\n#SRN 23192457894\n#PNA AirSense_10_AutoSet\n") << QByteArray() << true
            << "23192457894" << "AirSense 10";
        QTest::newRow("tgt, product name damaged")
            << QByteArray("#SRN 23192457894\n#PNA AirSense_10\x02" "AutoSet\n") << QByteArray() << false
            << "23192457894" << "S9";
    }

    void identificationFile()
    {
        QFETCH(QByteArray, tgt);
        QFETCH(QByteArray, json);
        QTemporaryDir dir;
        const QString root = dir.path() + QLatin1Char('/');
        if (!tgt.isNull())
            QVERIFY(testfiles::writeFile(root + "Identification.tgt", tgt));
        if (!json.isNull())
            QVERIFY(testfiles::writeFile(root + "Identification.json", json));
        ResmedLoader loader;
        MachineInfo info = loader.defaultInfo();
        QHash<QString, QString> values;
        QTEST(parseIdentificationFile(root, info, values), "parsed");
        QTEST(info.serial, "serial");
        QTEST(info.series, "series");
    }

    void tgtValuesKeepEveryLine()
    {
        QTemporaryDir dir;
        const QString root = dir.path() + QLatin1Char('/');
        QVERIFY(testfiles::writeFile(root + "Identification.tgt", "  #IMF 0001  \r\n#SRN 111\n\n#SRN 222\n"));
        MachineInfo info;
        QHash<QString, QString> values;
        QVERIFY(parseIdentificationFile(root, info, values));
        QCOMPARE(values.value("IMF"), QString("0001"));
        // A later line overwrites an earlier one with the same key.
        QCOMPARE(values.value("SRN"), QString("222"));
        QCOMPARE(info.serial, QString("222"));
        QVERIFY(values.contains(QString()) == false);
    }

    void peekInfo_data()
    {
        QTest::addColumn<bool>("datalog");
        QTest::addColumn<QByteArray>("tgt");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("serial");   // empty with type 0: the empty info
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("logged");   // a debug line expected, or empty
        QTest::newRow("tgt card") << true << kTgtCard << QByteArray() << "23192457894" << "AirSense 10" << "";
        QTest::newRow("both files") << true << kTgtCard << kJsonCard << "23243190001" << "AirSense 11"
                                    << "Old Ident.tgt file is ignored";
        QTest::newRow("no DATALOG") << false << kTgtCard << kJsonCard << "" << "" << "";
        QTest::newRow("no FlowGenerator") << true << kTgtCard << QByteArray("{}") << "" << ""
                                          << "No FlowGenerator in Identification.json";
        QTest::newRow("no profiles") << true << QByteArray() << QByteArray(R"({"FlowGenerator":{}})") << "" << ""
                                     << "No IdentificationProfiles in FlowGenerator";
        QTest::newRow("no product") << true << QByteArray()
                                    << QByteArray(R"({"FlowGenerator":{"IdentificationProfiles":{}}})") << "" << ""
                                    << "No Product in Profiles";
        QTest::newRow("no identification") << true << QByteArray() << QByteArray() << "" << "" << "";
    }

    void peekInfo()
    {
        QFETCH(bool, datalog);
        QFETCH(QByteArray, tgt);
        QFETCH(QByteArray, json);
        QFETCH(QString, serial);
        QFETCH(QString, series);
        QFETCH(QString, logged);
        QTemporaryDir dir;
        const QString root = dir.path();
        QVERIFY(testfiles::writeFile(root + "/STR.edf", "x"));
        if (datalog)
            QVERIFY(QDir(root).mkdir("DATALOG"));
        if (!tgt.isNull())
            QVERIFY(testfiles::writeFile(root + "/Identification.tgt", tgt));
        if (!json.isNull())
            QVERIFY(testfiles::writeFile(root + "/Identification.json", json));

        LogCapture log;
        ResmedLoader loader;
        const MachineInfo info = loader.PeekInfo(root);
        QCOMPARE(info.serial, serial);
        QCOMPARE(info.series, series);
        if (series.isEmpty()) {
            QCOMPARE(info.type, MT_UNKNOWN);
            QVERIFY(info.loadername.isEmpty());
            QCOMPARE(info.dataversion, 0);
        } else {
            QCOMPARE(info.type, MT_CPAP);
            QCOMPARE(info.loadername, QStringLiteral("ResMed"));
            QCOMPARE(info.dataversion, ResmedLoader().loaderVersion());
        }
        if (!logged.isEmpty())
            QCOMPARE(log.count(QtDebugMsg, logged), 1);
    }

    void strSerialCheck_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("gzip");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("same serial") << "23192457894" << false << true;
        QTest::newRow("same serial, gzip") << "23192457894" << true << true;
        QTest::newRow("other serial") << "23192457895" << false << false;
        QTest::newRow("serial of other case") << "ab123" << false << false;
    }

    void strSerialCheck()
    {
        QFETCH(QString, written);
        QFETCH(bool, gzip);
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        const QString path = dir.path() + (gzip ? "/STR.edf.gz" : "/STR.edf");
        QVERIFY(edfwriter::write(path, strFile(strRecording(written)), gzip));
        const QString expected = written == "ab123" ? QStringLiteral("AB123") : QStringLiteral("23192457894");

        LogCapture log;
        std::unique_ptr<ResMedEDFInfo> edf(openSTRFile(path, expected));
        QCOMPARE(bool(edf), accepted);
        if (accepted) {
            QCOMPARE(edf->serialnumber, expected);
            QCOMPARE(edf->edfHdr.numDataRecords, 3);
            QCOMPARE(edf->edfHdr.startDate.date(), QDate(2024, 3, 1));
        } else {
            QCOMPARE(log.count(QtDebugMsg, "Identification.tgt Serial number doesn't match \"" + path + "\""), 1);
        }
    }

    void strOpenFailures()
    {
        QTemporaryDir dir;
        const QString missing = dir.path() + "/STR.edf";
        const QString faulty = dir.path() + "/faulty.edf";
        QVERIFY(testfiles::writeFile(faulty, QByteArray(300, ' ')));
        LogCapture log;
        QVERIFY(!openSTRFile(missing, "1"));
        QVERIFY(log.texts(QtWarningMsg).contains("Failed to open \"" + missing + "\""));
        QVERIFY(!openSTRFile(faulty, "1"));
        QVERIFY(log.texts(QtDebugMsg).contains("Faulty STR file \"" + faulty + "\""));
    }

    void parseSerialAndTimes_data()
    {
        QTest::addColumn<QByteArray>("recording");
        QTest::addColumn<QByteArray>("duration");
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<qint64>("durationMs");
        QTest::newRow("serial before more text") << QByteArray("Startdate 01-MAR-2024 SRN=23192457894 MID=36 X")
                                                 << QByteArray("60") << 10 << "23192457894" << qint64(60000);
        QTest::newRow("serial ends the field") << QByteArray("Startdate 01-MAR-2024 X X SRN=23192457894")
                                               << QByteArray("60") << 10 << "23192457894" << qint64(60000);
        QTest::newRow("no marker") << QByteArray("Startdate 01-MAR-2024 X X X") << QByteArray("1") << 2 << ""
                                   << qint64(1000);
        QTest::newRow("lower-case marker") << QByteArray("Startdate srn=123 X") << QByteArray("1") << 2 << ""
                                           << qint64(1000);
        QTest::newRow("fraction truncated") << QByteArray("SRN=7") << QByteArray("0.0015") << 4 << "7" << qint64(1);
        QTest::newRow("unknown record count") << QByteArray("SRN=7") << QByteArray("60") << -1 << "7"
                                              << qint64(60000);
    }

    void parseSerialAndTimes()
    {
        QFETCH(QByteArray, recording);
        QFETCH(QByteArray, duration);
        QFETCH(int, records);
        QFETCH(qint64, durationMs);
        edfwriter::File file = strFile(recording, qMax(records, 0));
        file.recordCount = QByteArray::number(records);
        file.recordDuration = duration;
        ResMedEDFInfo edf;
        QVERIFY(edf.Open(edfwriter::build(file)));
        QVERIFY(edf.Parse());
        QTEST(edf.serialnumber, "serial");
        QCOMPARE(edf.RecordDurationMs(), durationMs);
        const QDateTime start(QDate(2024, 3, 1), QTime(12, 0), EDFInfo::timeZone);
        QCOMPARE(edf.startdate, start.toMSecsSinceEpoch());
        QCOMPARE(edf.enddate, edf.startdate + durationMs * qMax(records, 0));
    }

    void parseRefusesInvalidStart()
    {
        edfwriter::File file = strFile("Startdate SRN=555 X");
        file.startDate = "31.02.24";
        ResMedEDFInfo edf;
        QVERIFY(edf.Open(edfwriter::build(file)));
        LogCapture log;
        QVERIFY(!edf.Parse());
        // The EDF reader refuses the header itself, at warning level.
        QCOMPARE(log.texts(QtWarningMsg),
                 QStringList{"EDFInfo::ReadFixedHeader(): bytearray has an unreadable start date field"});
        QCOMPARE(edf.startdate, qint64(0));
    }
};

QUILM_TEST_GUILESS_MAIN(TestResmedIdentification)
#include "tst_resmedIdentification.moc"
