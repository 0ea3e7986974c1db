// The Apple Health export parser: dates, units and ranges, what it refuses, the cut-off, the
// warning limit, and the choice of the sleep source.

#include "DormLib/loaders/applehealth/appleHealthLoader.h"
#include "DormLib/loaders/applehealth/appleHealthParser.h"

#include "support/applehealth/healthExport.h"
#include "support/logCapture.h"
#include "support/peakMemory.h"
#include "support/sleepstage/fileImport.h"
#include "support/testMain.h"

#include <QTemporaryDir>
#include <QtTest>

using healthexport::Record;

class TestAppleHealthParser : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    bool parse(const QByteArray &text, AppleHealthData &out, AppleHealthParser &parser)
    {
        const QString path = m_dir.filePath(QStringLiteral("export.xml"));
        if (!fileimport::writeText(path, text))
            return false;
        return parser.parse(path, out);
    }
    static QDateTime at(int day, int hour, int minute = 0)
    {
        return QDateTime(QDate(2024, 3, day), QTime(hour, minute), Qt::OffsetFromUTC, 3600);
    }

private slots:
    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expected");

        const qint64 day = QDateTime(QDate(2024, 3, 10), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        QTest::newRow("plus one hour") << "2024-03-10 23:30:00 +0100" << day + (22 * 60 + 30) * 60000LL;
        QTest::newRow("minus eight hours, next day UTC") << "2024-03-10 22:00:00 -0800" << day + 30 * 3600000LL;
        QTest::newRow("half-hour offset") << "2024-03-10 05:30:00 +0530" << day;
        QTest::newRow("ISO form with T") << "2024-03-10T23:30:00+0100" << -1LL;
        QTest::newRow("no offset") << "2024-03-10 23:30:00" << -1LL;
        QTest::newRow("not a date") << "2024-02-30 10:00:00 +0000" << -1LL;
        QTest::newRow("not a time") << "2024-03-10 24:00:00 +0000" << -1LL;
        QTest::newRow("offset of 24 hours") << "2024-03-10 10:00:00 +2400" << -1LL;
        QTest::newRow("offset minutes 60") << "2024-03-10 10:00:00 +0060" << -1LL;
        QTest::newRow("letter for a digit") << "2024-03-1x 10:00:00 +0000" << -1LL;
        QTest::newRow("other sign") << "2024-03-10 10:00:00 *0000" << -1LL;
    }
    void dates()
    {
        QFETCH(QString, text);
        QFETCH(qint64, expected);
        QCOMPARE(parseHealthDateTime(text), expected);
    }

    // One record of a type: what is kept, and the warning for what is not.
    void values_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("kept"); // -1: refused
        QTest::addColumn<QString>("warning");

        QTest::newRow("SpO2 fraction") << "OxygenSaturation"
                                       << "0.95"
                                       << "%" << 95.0 << "";
        QTest::newRow("SpO2 percent") << "OxygenSaturation"
                                      << "96"
                                      << "%" << 96.0 << "";
        QTest::newRow("SpO2 of 1 is a fraction") << "OxygenSaturation"
                                                 << "1"
                                                 << "%" << 100.0 << "";
        QTest::newRow("SpO2 0") << "OxygenSaturation"
                                << "0"
                                << "%" << -1.0 << "skipping OxygenSaturation with out-of-range value 0";
        QTest::newRow("SpO2 other unit") << "OxygenSaturation"
                                         << "95"
                                         << "count" << -1.0 << "skipping OxygenSaturation with unknown unit count";
        QTest::newRow("heart rate") << "HeartRate"
                                    << "61.7"
                                    << "count/min" << 61.7 << "";
        QTest::newRow("heart rate above range")
            << "HeartRate"
            << "3001"
            << "count/min" << -1.0 << "skipping HeartRate with out-of-range value 3001";
        QTest::newRow("heart rate not a number") << "HeartRate"
                                                 << "fast"
                                                 << "count/min" << -1.0 << "skipping HeartRate with malformed value";
        QTest::newRow("respiratory rate") << "RespiratoryRate"
                                          << "14.5"
                                          << "count/min" << 14.5 << "";
        QTest::newRow("HRV") << "HeartRateVariabilitySDNN"
                             << "42"
                             << "ms" << 42.0 << "";
        QTest::newRow("breathing disturbances 0") << "AppleSleepingBreathingDisturbances"
                                                  << "0"
                                                  << "count" << 0.0 << "";
        QTest::newRow("breathing disturbances below 0")
            << "AppleSleepingBreathingDisturbances"
            << "-1"
            << "count" << -1.0 << "skipping AppleSleepingBreathingDisturbances with out-of-range value -1";
        QTest::newRow("wrist temperature F") << "AppleSleepingWristTemperature"
                                             << "97.7"
                                             << "degF" << 36.5 << "";
        QTest::newRow("wrist temperature K") << "AppleSleepingWristTemperature"
                                             << "309.65"
                                             << "K" << 36.5 << "";
        QTest::newRow("wrist temperature C") << "AppleSleepingWristTemperature"
                                             << "36.1"
                                             << "degC" << 36.1 << "";
        QTest::newRow("wrist temperature other unit")
            << "AppleSleepingWristTemperature"
            << "36"
            << "C" << -1.0 << "skipping AppleSleepingWristTemperature with unknown unit C";
        QTest::newRow("weight lb") << "BodyMass"
                                   << "180"
                                   << "lb" << 81.6466266 << "";
        QTest::newRow("weight g") << "BodyMass"
                                  << "80500"
                                  << "g" << 80.5 << "";
        QTest::newRow("weight st") << "BodyMass"
                                   << "12"
                                   << "st" << 76.20351816 << "";
        QTest::newRow("weight oz") << "BodyMass"
                                   << "2880"
                                   << "oz" << 81.64662660 << "";
        QTest::newRow("weight above 500 kg") << "BodyMass"
                                             << "600"
                                             << "kg" << -1.0 << "skipping BodyMass with out-of-range value 600";
        QTest::newRow("weight in t") << "BodyMass"
                                     << "0.08"
                                     << "t" << -1.0 << "skipping BodyMass with unknown unit t";
        // A warning quotes at most 256 characters of what it names.
        QTest::newRow("body mass, a unit of 1,000 characters")
            << "BodyMass"
            << "80" << QString(1000, u'u') << -1.0 << "skipping BodyMass with unknown unit " + QString(256, u'u');
        QTest::newRow("heart rate, 5000 written in 1,004 digits")
            << "HeartRate" << QString(1000, u'0') + "5000"
            << "count/min" << -1.0 << "skipping HeartRate with out-of-range value " + QString(256, u'0');
    }
    void values()
    {
        QFETCH(QString, type);
        QFETCH(QString, value);
        QFETCH(QString, unit);
        QFETCH(double, kept);
        QFETCH(QString, warning);

        AppleHealthParser parser;
        AppleHealthData data;
        LogCapture log;
        QVERIFY(parse(healthexport::xml({healthexport::sample(type, at(10, 2), value, unit)}), data, parser));
        QCOMPARE(data.recordsSeen, 1);
        QList<double> values;
        for (const auto &s : data.heartRate + data.oxygenSaturation + data.respiratoryRate + data.heartRateVariability)
            values.append(s.value);
        for (const auto &s : data.breathingDisturbances + data.wristTemperature)
            values.append(s.value);
        for (const auto &s : data.bodyMass)
            values.append(s.kilograms);
        if (kept < 0) {
            QCOMPARE(values, QList<double>());
            QCOMPARE(log.texts(QtWarningMsg), QStringList{QStringLiteral("AppleHealthParser: ") + warning});
            QVERIFY(data.vitalsSources.isEmpty());
        } else {
            QCOMPARE(values.size(), 1);
            QVERIFY2(qAbs(values.first() - kept) < 1e-5, qPrintable(QString::number(values.first(), 'g', 10)));
            QCOMPARE(log.texts(QtWarningMsg), QStringList());
            // Body mass names no source.
            QCOMPARE(data.vitalsSources.size(), type == "BodyMass" ? 0 : 1);
        }
    }

    void sleepStages()
    {
        const QList<Record> records{
            healthexport::sleep("Awake", at(10, 1), at(10, 2)),
            healthexport::sleep("AsleepREM", at(10, 2), at(10, 3)),
            healthexport::sleep("AsleepCore", at(10, 3), at(10, 4)),
            healthexport::sleep("AsleepUnspecified", at(10, 4), at(10, 5)),
            healthexport::sleep("AsleepDeep", at(10, 5), at(10, 6)),
            healthexport::sleep("Asleep", at(10, 6), at(10, 7)),
            healthexport::sleep("InBed", at(10, 0), at(10, 8), healthexport::kPhone),
            healthexport::sleep("Napping", at(10, 8), at(10, 9)),
            healthexport::sleep("Napping", at(10, 9), at(10, 10)),
        };
        AppleHealthParser parser;
        AppleHealthData data;
        LogCapture log;
        QVERIFY(parse(healthexport::xml(records), data, parser));
        QList<int> stages;
        for (const HealthSleepInterval &s : data.stages)
            stages.append(s.stage);
        QCOMPARE(stages, (QList<int>{1, 2, 3, 3, 4, 3}));
        QCOMPARE(data.stages.first().start, at(10, 1).toMSecsSinceEpoch());
        QCOMPARE(data.stages.first().source, healthexport::kWatch);
        // Every record counts for its source, in bed and unknown values too.
        QCOMPARE(data.sleepSourceCounts.value(healthexport::kWatch), 8);
        QCOMPARE(data.sleepSourceCounts.value(healthexport::kPhone), 1);
        QCOMPARE(log.texts(QtWarningMsg),
                 QStringList{"AppleHealthParser: unknown SleepAnalysis value "
                             "HKCategoryValueSleepAnalysisNapping (2 records with unknown "
                             "values)"});
    }

    // Unknown sleep values are counted, not remembered: however many distinct ones (a long one
    // first), one line names the first, cut as a source name is, and the count; the known records
    // around them are kept.
    void unknownSleepValuesCountedOnce()
    {
        const QString longValue = QStringLiteral("Dozing") + QString(5000, u'z');
        QList<Record> records{healthexport::sleep(longValue, at(10, 1), at(10, 2))};
        for (int i = 0; i < 20; ++i)
            records.append(healthexport::sleep(QStringLiteral("Napping%1").arg(i), at(10, 2), at(10, 3)));
        records += {healthexport::sleep("AsleepDeep", at(10, 3), at(10, 4)),
                    healthexport::sleep("InBed", at(10, 0), at(10, 8))};
        AppleHealthParser parser;
        AppleHealthData data;
        LogCapture log;
        QVERIFY(parse(healthexport::xml(records), data, parser));
        QCOMPARE(data.stages.size(), 1);
        QCOMPARE(data.stages.first().stage, 4);
        QCOMPARE(data.sleepSourceCounts.value(healthexport::kWatch), 23);
        const QString first = (QStringLiteral("HKCategoryValueSleepAnalysis") + longValue).left(256);
        QCOMPARE(log.texts(QtWarningMsg),
                 QStringList{"AppleHealthParser: unknown SleepAnalysis value " + first
                             + " (21 records with unknown values)"});

        // Counted afresh by the next parse.
        LogCapture again;
        QVERIFY(parse(healthexport::xml(records.mid(1, 1)), data, parser));
        QCOMPARE(again.texts(QtWarningMsg),
                 QStringList{"AppleHealthParser: unknown SleepAnalysis value "
                             "HKCategoryValueSleepAnalysisNapping0"});
    }

    // A source name is kept to 256 characters, never cut inside a surrogate pair; names alike in
    // those are one source. Every record is kept, with the cut name, and one line says so.
    void longSourceNames_data()
    {
        QTest::addColumn<QString>("type"); // "SleepAnalysis" or "HeartRate"
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("kept"); // the sources as kept, in order of first appearance
        QTest::addColumn<int>("cut");          // records whose name was cut

        const QString watch = healthexport::kWatch + QString(100000, u'x');
        const QString alike = QString(300, u'a');
        const QString emoji = QStringLiteral("\U0001F634");
        for (const QString &type : {QStringLiteral("SleepAnalysis"), QStringLiteral("HeartRate")}) {
            QTest::addRow("%s: a name of 100,000 characters", qPrintable(type))
                << type << QStringList{watch, healthexport::kPhone}
                << QStringList{watch.left(256), healthexport::kPhone} << 1;
            QTest::addRow("%s: names alike in their first 256 characters", qPrintable(type))
                << type << QStringList{alike + "1", alike + "2"} << QStringList{alike.left(256)} << 2;
        }
        QTest::newRow("HeartRate: a surrogate pair across the cut")
            << "HeartRate" << QStringList{QString(255, u'b') + emoji + "tail"} << QStringList{QString(255, u'b')} << 1;
        QTest::newRow("HeartRate: a surrogate pair just before the cut")
            << "HeartRate" << QStringList{QString(254, u'b') + emoji + "tail"}
            << QStringList{QString(254, u'b') + emoji} << 1;
        QTest::newRow("SleepAnalysis: 256 characters are whole")
            << "SleepAnalysis" << QStringList{QString(256, u'n')} << QStringList{QString(256, u'n')} << 0;
    }
    void longSourceNames()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, names);
        QFETCH(QStringList, kept);
        QFETCH(int, cut);

        QList<Record> records;
        for (int i = 0; i < names.size(); ++i)
            records.append(type == "SleepAnalysis"
                               ? healthexport::sleep("AsleepCore", at(10, 1 + i), at(10, 2 + i), names.at(i))
                               : healthexport::sample(type, at(10, 1 + i), "60", "count/min", names.at(i)));
        AppleHealthParser parser;
        AppleHealthData data;
        LogCapture log;
        QVERIFY(parse(healthexport::xml(records), data, parser));
        QStringList sources;
        if (type == "SleepAnalysis") {
            QCOMPARE(data.stages.size(), names.size());
            for (const HealthSleepInterval &s : data.stages)
                if (!sources.contains(s.source))
                    sources.append(s.source);
            QCOMPARE(data.sleepSourceCounts.size(), kept.size());
            QCOMPARE(data.sleepSourceCounts.value(kept.first()), names.size() - kept.size() + 1);
        } else {
            QCOMPARE(data.heartRate.size(), names.size());
            sources = data.vitalsSources;
            QCOMPARE(data.vitalsSourceCounts.value(kept.first()), names.size() - kept.size() + 1);
        }
        QCOMPARE(sources, kept);
        const QStringList expected = cut == 0
            ? QStringList()
            : QStringList{QStringLiteral("AppleHealthParser: %1 records with a source "
                                         "name longer than 256 characters; the names "
                                         "are cut to it")
                              .arg(cut)};
        QCOMPARE(log.texts(QtWarningMsg), expected);
    }

    // An export names a handful of sources: past 4096 distinct names, the records of another
    // are skipped with one line; those of the names known go on being read.
    void manySources()
    {
        QList<Record> records;
        for (int i = 0; i < 4096; ++i)
            records.append(healthexport::sleep("AsleepCore", at(10, 1), at(10, 2), QStringLiteral("App %1").arg(i)));
        records += {healthexport::sample("HeartRate", at(10, 2), "60", "count/min", QStringLiteral("Another")),
                    healthexport::sleep("AsleepDeep", at(10, 3), at(10, 4), QStringLiteral("Yet another")),
                    healthexport::sample("HeartRate", at(10, 2), "61", "count/min", QStringLiteral("App 7")),
                    healthexport::sleep("AsleepDeep", at(10, 3), at(10, 4), QStringLiteral("App 4095"))};
        AppleHealthParser parser;
        AppleHealthData data;
        LogCapture log;
        QVERIFY(parse(healthexport::xml(records), data, parser));
        QCOMPARE(data.sleepSourceCounts.size(), 4096);
        QCOMPARE(data.sleepSourceCounts.value(QStringLiteral("App 4095")), 2);
        QCOMPARE(data.stages.size(), 4097);
        QCOMPARE(data.vitalsSources, QStringList{QStringLiteral("App 7")});
        QCOMPARE(data.heartRate.size(), 1);
        QCOMPARE(log.texts(QtWarningMsg),
                 QStringList{"AppleHealthParser: skipping 2 records of sources past the first 4096"});
    }

    // A record that repeats one read before (type, times, value, source) is kept once; the lists
    // come out by time.
    void repeatsKeptOnce()
    {
        QList<Record> records;
        for (int n = 0; n < 3; ++n)
            records += {healthexport::sleep("AsleepCore", at(10, 3), at(10, 4)),
                        healthexport::sleep("AsleepDeep", at(10, 1), at(10, 3)),
                        healthexport::sample("HeartRate", at(10, 2), "60", "count/min"),
                        healthexport::sample("HeartRate", at(10, 2), "60", "count/min", healthexport::kPhone),
                        healthexport::sample("BodyMass", at(10, 8), "80", "kg")};
        // Another value at the same time is another record.
        records.append(healthexport::sample("HeartRate", at(10, 2), "61", "count/min"));
        AppleHealthParser parser;
        AppleHealthData data;
        QVERIFY(parse(healthexport::xml(records), data, parser));
        QCOMPARE(data.recordsSeen, 16);
        QCOMPARE(data.stages.size(), 2);
        QCOMPARE(data.stages.at(0).start, at(10, 1).toMSecsSinceEpoch());
        QCOMPARE(data.stages.at(0).stage, 4);
        QCOMPARE(data.stages.at(1).stage, 3);
        QList<QPair<float, QString>> heartRate;
        for (const HealthVitalSample &sample : data.heartRate)
            heartRate.append({sample.value, data.vitalsSources.value(sample.sourceIndex)});
        QCOMPARE(heartRate, (QList<QPair<float, QString>>{
                                {60.0F, healthexport::kWatch}, {60.0F, healthexport::kPhone}, {61.0F, healthexport::kWatch}}));
        QCOMPARE(data.bodyMass.size(), 1);
    }

    // What the XML reader holds at once is bounded whatever the document holds: long runs of
    // blanks are cut, the records around them read as they are; a stretch too long to hold, or
    // elements nested too deep, refuse the document.
    void boundedDocuments_data()
    {
        QTest::addColumn<QByteArray>("insert");
        QTest::addColumn<bool>("beforeRoot");
        QTest::addColumn<QString>("error"); // empty: read whole

        const QString tooLong = QStringLiteral("the export holds a text, tag or comment longer than 1 MB");
        QTest::newRow("32 MB of blanks between records") << QByteArray(32 << 20, ' ') + '\n' << false << QString();
        QTest::newRow("blanks and line ends") << QByteArray(" \r\n\t").repeated(1 << 20) << false << QString();
        QTest::newRow("blanks inside a tag")
            << QByteArray("<Other") + QByteArray(4 << 20, ' ') + "a=\"1\"/>" << false << QString();
        QTest::newRow("a text of 2 MB") << QByteArray(2 << 20, 'x') << false << tooLong;
        QTest::newRow("a comment of 2 MB holding tags")
            << "<!--" + QByteArray("<a> ").repeated(1 << 19) + "-->" << false << tooLong;
        QTest::newRow("a tag of 2 MB") << "<Other a=\"" + QByteArray(2 << 20, 'x') + "\"/>" << false << tooLong;
        QTest::newRow("elements 40 deep") << QByteArray("<a>").repeated(40) + QByteArray("</a>").repeated(40) << false
                                          << "elements nest more than 32 deep";
        QTest::newRow("2 MB before the root") << QByteArray("<!-- a -->\n").repeated(200000) << true
                                              << "the export holds more than 1 MB before its first record";
    }
    void boundedDocuments()
    {
        QFETCH(QByteArray, insert);
        QFETCH(bool, beforeRoot);
        QFETCH(QString, error);
        QByteArray text = healthexport::xml({healthexport::sample("HeartRate", at(10, 2), "60", "count/min"),
                                             healthexport::sample("HeartRate", at(10, 3), "61", "count/min")});
        text.insert(beforeRoot ? text.indexOf("<HealthData") : text.lastIndexOf(" <Record"), insert);
        insert.clear();
        const QString path = m_dir.filePath(QStringLiteral("export.xml"));
        QVERIFY(fileimport::writeText(path, text));
        text.clear();
        text.squeeze();

        AppleHealthParser parser;
        AppleHealthData data;
        peakmemory::reset();
        const qint64 before = peakmemory::kilobytes();
        const bool read = parser.parse(path, data);
        const qint64 peak = peakmemory::kilobytes();
        QVERIFY2(peak - before < 16 * 1024, qPrintable(QString::number(peak - before)));
        if (error.isEmpty()) {
            QVERIFY2(read, qPrintable(parser.errorString()));
            QCOMPARE(data.heartRate.size(), 2);
            QCOMPARE(data.heartRate.at(1).value, 61.0F);
        } else {
            QVERIFY(!read);
            QVERIFY2(parser.errorString().contains(error), qPrintable(parser.errorString()));
        }
    }

    // An element's attributes past the first 64 are passed over with one line: the XML reader
    // checks each against all before it, so 80,000 in each of 40 records took minutes. Values may
    // hold ">", "/" and the other quote; a record whose own attributes come too late is not read.
    void crowdedElements_data()
    {
        QTest::addColumn<QByteArray>("attribute"); // %1: its number
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("kept");
        QTest::addColumn<qint64>("passed");
        QTest::newRow("80,000 after a record's own") << QByteArray(" a%1=\"v\"") << 80000 << "after" << 40
                                                     << qint64(40) * (80000 - 56);
        QTest::newRow("values holding > / and quotes") << QByteArray(" a%1='>\"/' b%1=\"'/>\"") << 500 << "after"
                                                       << 40 << qint64(40) * (1000 - 56);
        QTest::newRow("an element of their own") << QByteArray(" a%1=\"v\"") << 1000 << "own" << 40
                                                 << qint64(40) * (1000 - 64);
        QTest::newRow("before a record's own") << QByteArray(" a%1=\"v\"") << 100 << "before" << 0
                                               << qint64(40) * (100 + 8 - 64);
    }
    void crowdedElements()
    {
        QFETCH(QByteArray, attribute);
        QFETCH(int, count);
        QFETCH(QString, where);
        QFETCH(int, kept);
        QFETCH(qint64, passed);
        QList<Record> records;
        for (int n = 0; n < 40; ++n)
            records.append(healthexport::sample("HeartRate", at(10, 2).addSecs(60 * n), "60", "count/min"));
        QByteArray crowd;
        for (int n = 0; n < count; ++n)
            crowd += QByteArray(attribute).replace("%1", QByteArray::number(n));
        QByteArray text = healthexport::xml(records);
        if (where == "after")
            text.replace("\">\n  <MetadataEntry", "\"" + crowd + ">\n  <MetadataEntry");
        else if (where == "before")
            text.replace("<Record ", "<Record" + crowd + " ");
        else
            text.replace(" <Record ", " <Other" + crowd + "/>\n <Record ");
        AppleHealthParser parser;
        AppleHealthData data;
        LogCapture log;
        QVERIFY2(parse(text, data, parser), qPrintable(parser.errorString()));
        QCOMPARE(data.recordsSeen, 40);
        QCOMPARE(data.heartRate.size(), kept);
        QCOMPARE(log.texts(QtWarningMsg), QStringList(QStringLiteral("AppleHealthParser: 40 elements with more than "
                                                                     "64 attributes; %1 attributes past the first 64 "
                                                                     "were passed over")
                                                          .arg(passed)));
    }

    void documentErrors_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");

        QTest::newRow("other root") << healthexport::xml({}, "ClinicalDocument")
                                    << "Root element is ClinicalDocument, not HealthData";
        QTest::newRow("empty file") << QByteArray() << "XML contains no root element";
        QTest::newRow("cut short")
            << healthexport::xml({healthexport::sample("HeartRate", at(10, 2), "60", "count/min")}).chopped(20)
            << "XML error at line";
    }
    void documentErrors()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        AppleHealthParser parser;
        AppleHealthData data;
        QVERIFY(!parse(text, data, parser));
        QVERIFY2(parser.errorString().startsWith(error), qPrintable(parser.errorString()));
    }

    void missingFile()
    {
        AppleHealthParser parser;
        AppleHealthData data;
        QVERIFY(!parser.parse(m_dir.filePath("none.xml"), data));
        QVERIFY(parser.errorString().startsWith(QStringLiteral("Could not open ") + m_dir.filePath("none.xml")));
    }

    void tenWarningsAtMost()
    {
        QList<Record> records;
        for (int i = 0; i < 20; ++i)
            records.append(healthexport::sample("HeartRate", at(10, 2), "-5", "count/min"));
        AppleHealthParser parser;
        AppleHealthData data;
        LogCapture log;
        QVERIFY(parse(healthexport::xml(records), data, parser));
        QCOMPARE(log.texts(QtWarningMsg).size(), 10);
        QCOMPARE(data.recordsSeen, 20);
    }

    void cutoff()
    {
        // Cut-off at midnight UTC of 10 March.
        const qint64 cut = QDateTime(QDate(2024, 3, 10), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        auto utc = [](int day, int hour) { return QDateTime(QDate(2024, 3, day), QTime(hour, 0), Qt::UTC); };
        const QList<Record> records{
            healthexport::sample("HeartRate", utc(7, 10), "50", "count/min"), // prefix test
            healthexport::sample("HeartRate", utc(9, 10), "51", "count/min"), // exact test
            healthexport::sample("HeartRate", utc(10, 0), "52", "count/min"), // at the cut-off
            healthexport::sample("HeartRate", utc(11, 0), "53", "count/min"),
            // What is left out is counted: the sleep records' sources, and those with a stage.
            healthexport::sleep("AsleepDeep", utc(6, 23), utc(7, 1), QStringLiteral("Ring")),   // prefix test
            healthexport::sleep("InBed", utc(8, 22), utc(9, 7), QStringLiteral("Clock")),       // exact test
            healthexport::sleep("InBed", utc(10, 22), utc(11, 7), QStringLiteral("Pillow")),
            healthexport::sample("StepCount", utc(7, 10), "900", "count"),                       // not imported
        };
        AppleHealthParser parser;
        parser.setCutoff(cut);
        AppleHealthData data;
        LogCapture log;
        QVERIFY(parse(healthexport::xml(records), data, parser));
        QList<float> kept;
        for (const auto &s : data.heartRate)
            kept.append(s.value);
        QCOMPARE(kept, (QList<float>{52, 53}));
        QCOMPARE(data.sleepSourceCounts, (QHash<QString, int>{{QStringLiteral("Pillow"), 1}}));
        QCOMPARE(data.recordsBeforeCutoff, 4);
        QCOMPARE(data.stagesBeforeCutoff, 1);
        QCOMPARE(data.sleepSourcesBeforeCutoff, (QSet<QString>{QStringLiteral("Ring"), QStringLiteral("Clock")}));
        QCOMPARE(log.problems(), QStringList());
    }

    void progress()
    {
        QList<Record> records;
        for (int i = 0; i < 30000; ++i)
            records.append(healthexport::sample("HeartRate", at(10, 2), "60", "count/min"));
        AppleHealthParser parser;
        QList<QPair<qint64, qint64>> calls;
        parser.setProgressCallback([&calls](qint64 done, qint64 total) { calls.append({done, total}); });
        AppleHealthData data;
        QVERIFY(parse(healthexport::xml(records), data, parser));
        QVERIFY(calls.size() >= 3);
        const qint64 size = calls.first().second;
        QCOMPARE(calls.first().first, 0);
        QCOMPARE(calls.last(), qMakePair(size, size));
        for (int i = 1; i + 1 < calls.size(); ++i)
            QVERIFY(calls.at(i).first - calls.at(i - 1).first >= 2 * 1024 * 1024);
    }

    void sources()
    {
        QVERIFY(isAppleWatchSource(healthexport::kWatch));
        QVERIFY(!isAppleWatchSource(QStringLiteral("my apple watch")));
        QVERIFY(isAppleSource(healthexport::kPhone));
        QVERIFY(!isAppleSource(healthexport::kOtherApp));
        QVERIFY(acceptsVitalsSource(healthexport::kOtherApp, healthexport::kOtherApp));
        QVERIFY(!acceptsVitalsSource(healthexport::kOtherApp, healthexport::kWatch));
    }

    void defaultSleepSource_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QString>("expected");

        QTest::newRow("watch over a busier phone")
            << QStringList{healthexport::kWatch, healthexport::kPhone} << QList<int>{10, 50} << healthexport::kWatch;
        QTest::newRow("only a phone") << QStringList{healthexport::kPhone} << QList<int>{5} << healthexport::kPhone;
        QTest::newRow("phone and app, no watch")
            << QStringList{healthexport::kPhone, healthexport::kOtherApp} << QList<int>{5, 9} << QString();
        QTest::newRow("equal watches: first ignoring case")
            << QStringList{"b Apple Watch", "A Apple Watch"} << QList<int>{12, 12} << "A Apple Watch";
        QTest::newRow("equal watches: case would order them the other way")
            << QStringList{"a Apple Watch", "B Apple Watch"} << QList<int>{12, 12} << "a Apple Watch";
        QTest::newRow("lower-case words are no watch")
            << QStringList{"my apple watch", healthexport::kPhone} << QList<int>{40, 2} << QString();
    }
    void defaultSleepSource()
    {
        QFETCH(QStringList, names);
        QFETCH(QList<int>, counts);
        QFETCH(QString, expected);
        QHash<QString, int> table;
        for (int i = 0; i < names.size(); ++i)
            table.insert(names.at(i), counts.at(i));
        QCOMPARE(AppleHealthLoader::defaultSleepSource(table), expected);
    }

    // The source offered first has sleep stages whenever a source has them.
    void offeredSleepSource_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QList<int>>("stages");
        QTest::addColumn<QString>("expected");

        QTest::newRow("in-bed clock before a staged app")
            << QStringList{"Clock", "Health"} << QList<int>{3, 1} << QList<int>{0, 1} << "Health";
        QTest::newRow("in-bed watch, staged phone")
            << QStringList{healthexport::kWatch, healthexport::kPhone} << QList<int>{10, 4} << QList<int>{0, 4}
            << healthexport::kPhone;
        QTest::newRow("staged watch over a busier staged phone")
            << QStringList{healthexport::kWatch, healthexport::kPhone} << QList<int>{10, 50} << QList<int>{2, 50}
            << healthexport::kWatch;
        QTest::newRow("two staged apps: the most stage records")
            << QStringList{"Clock", "Health", healthexport::kOtherApp} << QList<int>{30, 9, 12}
            << QList<int>{0, 8, 5} << "Health";
        QTest::newRow("no stages anywhere: the default")
            << QStringList{healthexport::kWatch, "Clock"} << QList<int>{2, 3} << QList<int>{0, 0} << healthexport::kWatch;
        QTest::newRow("no stages, no watch")
            << QStringList{"Clock", "Health"} << QList<int>{3, 1} << QList<int>{0, 0} << QString();
    }
    void offeredSleepSource()
    {
        QFETCH(QStringList, names);
        QFETCH(QList<int>, counts);
        QFETCH(QList<int>, stages);
        QFETCH(QString, expected);
        QHash<QString, int> table;
        QHash<QString, int> staged;
        for (int i = 0; i < names.size(); ++i) {
            table.insert(names.at(i), counts.at(i));
            if (stages.at(i) > 0)
                staged.insert(names.at(i), stages.at(i));
        }
        QCOMPARE(AppleHealthLoader::offeredSleepSource(table, staged), expected);
    }
};

QUILM_TEST_GUILESS_MAIN(TestAppleHealthParser)
#include "tst_appleHealthParser.moc"
