#include "DormLib/loaders/sleepstyle/sleepStyleEDFInfo.h"

#include "support/edfWriter.h"
#include "support/testMain.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

namespace {

edfwriter::File recordingFile()
{
    edfwriter::File file;
    file.recording = "Startdate 01-FEB-2003 X X X X SS1234 extra";
    file.recordCount = "3600";
    file.recordDuration = "1";
    file.signalList << edfwriter::dataSignal("Flow", 1, QVector<qint16>(3600, 5));
    return file;
}

} // namespace

class TestSleepStyleEDFInfo : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    bool parse(const edfwriter::File &file, SleepStyleEDFInfo &edf)
    {
        const QString path = m_dir.filePath(QStringLiteral("HRD.EDF"));
        return edfwriter::write(path, file) && edf.Open(path) && edf.Parse();
    }

private slots:
    // The start is UTC whatever zone the program's other EDF readers use, and reading it leaves
    // that zone as it was.
    void readsStartAsUtc_data()
    {
        QTest::addColumn<QTimeZone>("shared");
        QTest::addColumn<QByteArray>("date");
        QTest::addColumn<QByteArray>("time");
        QTest::addColumn<QDateTime>("utc");
        const QDateTime plain(QDate(2003, 2, 1), QTime(4, 5, 6), QTimeZone::utc());
        QTest::newRow("shared zone UTC") << QTimeZone::utc() << QByteArray("01.02.03") << QByteArray("04.05.06")
                                         << plain;
        QTest::newRow("shared zone UTC+2") << QTimeZone(7200) << QByteArray("01.02.03") << QByteArray("04.05.06")
                                           << plain;
        QTest::newRow("shared zone UTC-5") << QTimeZone(-18000) << QByteArray("01.02.03") << QByteArray("04.05.06")
                                           << plain;
        // An hour the user's clock skips is no hour of UTC's.
        QTest::newRow("Berlin's skipped hour") << QTimeZone("Europe/Berlin") << QByteArray("30.03.25")
                                               << QByteArray("02.30.00")
                                               << QDateTime(QDate(2025, 3, 30), QTime(2, 30), QTimeZone::utc());
    }
    void readsStartAsUtc()
    {
        QFETCH(QTimeZone, shared);
        QFETCH(QByteArray, date);
        QFETCH(QByteArray, time);
        QFETCH(QDateTime, utc);
        const QTimeZone before = EDFInfo::timeZone;
        EDFInfo::timeZone = shared;
        edfwriter::File file = recordingFile();
        file.startDate = date;
        file.startTime = time;
        SleepStyleEDFInfo edf;
        const bool parsed = parse(file, edf);
        const QTimeZone after = EDFInfo::timeZone;
        EDFInfo::timeZone = before;
        QVERIFY(parsed);
        QCOMPARE(after, shared);
        const qint64 start = utc.toMSecsSinceEpoch();
        QCOMPARE(edf.startTime, start);
        QCOMPARE(edf.recordDurationMs, qint64(1000));
        QCOMPARE(edf.endTime, start + 3600000);
    }

    void readsRecordLength_data()
    {
        QTest::addColumn<QByteArray>("duration");
        QTest::addColumn<qint64>("ms");
        QTest::newRow("half a second") << QByteArray("0.5") << qint64(500);
        QTest::newRow("truncated, not rounded") << QByteArray("0.0333") << qint64(33);
    }
    void readsRecordLength()
    {
        QFETCH(QByteArray, duration);
        QFETCH(qint64, ms);
        edfwriter::File file = recordingFile();
        file.recordDuration = duration;
        SleepStyleEDFInfo edf;
        QVERIFY(parse(file, edf));
        QCOMPARE(edf.RecordDurationMs(), ms);
        QCOMPARE(edf.endTime, edf.startTime + ms * 3600);
    }

    // The seventh word of the recording field, blanks counting one by one.
    void readsSerialNumber_data()
    {
        QTest::addColumn<QByteArray>("recording");
        QTest::addColumn<QString>("serial");
        QTest::newRow("eight words") << QByteArray("Startdate 01-FEB-2003 X X X X SS1234 extra") << "SS1234";
        QTest::newRow("double blank") << QByteArray("Startdate  01-FEB-2003 X X X SS99 extra") << "SS99";
        QTest::newRow("too few words") << QByteArray("Startdate X X") << QString();
    }
    void readsSerialNumber()
    {
        QFETCH(QByteArray, recording);
        QFETCH(QString, serial);
        edfwriter::File file = recordingFile();
        file.recording = recording;
        SleepStyleEDFInfo edf;
        QVERIFY(parse(file, edf));
        QCOMPARE(edf.serialNumber, serial);
    }

    void readsTwoDigitYears()
    {
        edfwriter::File file = recordingFile();
        file.startDate = "31.12.99";
        SleepStyleEDFInfo edf;
        QVERIFY(parse(file, edf));
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(edf.startTime, QTimeZone::utc()).date(), QDate(2099, 12, 31));
    }

    void rejectsUnusableFiles_data()
    {
        QTest::addColumn<QByteArray>("startDate");
        QTest::addColumn<QByteArray>("startTime");
        QTest::addColumn<QByteArray>("records");
        QTest::addColumn<QByteArray>("duration");
        QTest::newRow("no date") << QByteArray("xx.02.03") << QByteArray("04.05.06") << QByteArray("3600")
                                 << QByteArray("1");
        QTest::newRow("record count beyond the data") << QByteArray("01.02.03") << QByteArray("04.05.06")
                                                      << QByteArray("9000") << QByteArray("1");
        QTest::newRow("records of no length") << QByteArray("01.02.03") << QByteArray("04.05.06") << QByteArray("3600")
                                              << QByteArray("0");
        QTest::newRow("records longer than a day") << QByteArray("01.02.03") << QByteArray("04.05.06")
                                                   << QByteArray("3600") << QByteArray("1e300");
    }
    void rejectsUnusableFiles()
    {
        QFETCH(QByteArray, startDate);
        QFETCH(QByteArray, startTime);
        QFETCH(QByteArray, records);
        QFETCH(QByteArray, duration);
        edfwriter::File file = recordingFile();
        file.recordDuration = duration;
        file.startDate = startDate;
        file.startTime = startTime;
        const QByteArray bytes = edfwriter::build(file);
        QByteArray patched = bytes;
        edfwriter::patch(patched, 236, 8, records);
        SleepStyleEDFInfo edf;
        QVERIFY(edf.Open(patched));
        QVERIFY(!edf.Parse());
    }
};

QUILM_TEST_GUILESS_MAIN(TestSleepStyleEDFInfo)

#include "tst_sleepStyleEDFInfo.moc"
