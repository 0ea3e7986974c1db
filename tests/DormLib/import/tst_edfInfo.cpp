#include <QtTest>

#include "DormLib/common/gzip.h"
#include "DormLib/import/edfInfo.h"
#include "support/edfWriter.h"
#include "support/messageLog.h"
#include "support/testFiles.h"
#include "support/testMain.h"

using namespace edfwriter;

namespace {

// Two flow signals with the same label and a pressure signal, two records.
File twoRecordFile()
{
    File f;
    f.recordCount = "2";
    f.recordDuration = "60";
    f.signalList = {
        dataSignal("Flow", 3, {1, -2, 3, 400, -32768, 32767}, "L/s"),
        dataSignal("Press", 1, {10, 20}, "cmH2O"),
        dataSignal("Flow", 2, {7, 8, 9, 10}),
    };
    f.signalList[1].physicalMinimum = "0";
    f.signalList[1].physicalMaximum = "20";
    f.signalList[1].digitalMinimum = "0";
    f.signalList[1].digitalMaximum = "400";
    return f;
}

QStringList describe(const QList<Annotation> &list)
{
    QStringList out;
    for (const auto &a : list)
        out << QStringLiteral("%1|%2|%3").arg(a.onset).arg(a.duration).arg(a.text);
    return out;
}


} // namespace

class TestEDFInfo : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void headerAndSignals_data()
    {
        QTest::addColumn<QByteArray>("reserved");
        QTest::addColumn<QByteArray>("dateField");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("gzip");

        QTest::newRow("EDF") << QByteArray() << QByteArray("01.02.03") << QDate(2003, 2, 1) << false;
        QTest::newRow("EDF+C gzip") << QByteArray("EDF+C") << QByteArray("01.02.03") << QDate(2003, 2, 1) << true;
        QTest::newRow("year 99 is 2099") << QByteArray() << QByteArray("31.12.99") << QDate(2099, 12, 31) << false;
        QTest::newRow("year 85 is 2085") << QByteArray("EDF+C") << QByteArray("15.06.85") << QDate(2085, 6, 15) << true;
    }
    void headerAndSignals()
    {
        QFETCH(QByteArray, reserved);
        QFETCH(QByteArray, dateField);
        QFETCH(QDate, date);
        QFETCH(bool, gzip);

        File f = twoRecordFile();
        f.reserved = reserved;
        f.startDate = dateField;
        const QString file = path(QStringLiteral("h_%1.edf%2").arg(QTest::currentDataTag())
                                  .arg(gzip ? ".gz" : "").replace(' ', '_'));
        QVERIFY(write(file, f, gzip));

        EDFInfo edf;
        QVERIFY(edf.Open(file));
        QCOMPARE(edf.filename, file);
        QVERIFY(edf.Parse());
        QCOMPARE(edf.edfHdr.reserved, QString::fromLatin1(reserved));
        QCOMPARE(edf.edfHdr.startDate, QDateTime(date, QTime(4, 5, 6), EDFInfo::timeZone));
        QCOMPARE(edf.edfHdr.numHeaderBytes, qint64(256 * 4));
        QCOMPARE(edf.PatientIdent(), QStringLiteral("X X X X"));
        QCOMPARE(edf.SignalCount(), 3);
        QCOMPARE(edf.DataRecordCount(), qint64(2));
        QCOMPARE(edf.RecordDuration(), 60.0);
        QCOMPARE(edf.signalLabels, QList<QString>({"Flow", "Press", "Flow"}));

        EDFSignalInfo *flow = edf.FindSignal(QStringLiteral("Flow"));
        QVERIFY(flow);
        QCOMPARE(flow->physicalDimension, QStringLiteral("L/s"));
        QCOMPARE(flow->dataArray, QVector<qint16>({1, -2, 3, 400, -32768, 32767}));
        EDFSignalInfo *second = edf.FindSignal(QStringLiteral("Flow"), 1);
        QVERIFY(second && second != flow);
        QCOMPARE(second->dataArray, QVector<qint16>({7, 8, 9, 10}));
        QVERIFY(!edf.FindSignal(QStringLiteral("Flow"), 2));
        QVERIFY(!edf.FindSignal(QStringLiteral("flow")));

        EDFSignalInfo *press = edf.FindSignal(QStringLiteral("Press"));
        QVERIFY(press);
        QCOMPARE(press->gain, 0.05f);
        QCOMPARE(press->offset, 0.0f);
        QCOMPARE(press->dataArray.at(1) * press->gain, 1.0f);
        QVERIFY(edf.annotations.isEmpty());
    }

    // The TALs of each record, and the records whose block cannot be read whole (a changed
    // byte): what could be read of them is kept, the rest is counted, never silently dropped.
    void annotations_data()
    {
        QTest::addColumn<QByteArray>("reserved");
        QTest::addColumn<QByteArray>("duration");
        QTest::addColumn<QList<QByteArray>>("blocks");
        QTest::addColumn<QList<QStringList>>("expected");
        QTest::addColumn<int>("firstDamaged");   // record index, -1: every block whole
        QTest::addColumn<int>("damaged");

        const QByteArray tk0 = timeKeepingTal("+0");
        QTest::newRow("time-keeping only") << QByteArray("EDF+C") << QByteArray("1")
            << QList<QByteArray>{tk0} << QList<QStringList>{{}} << -1 << 0;
        QTest::newRow("onset, duration and text") << QByteArray("EDF+C") << QByteArray("1")
            << QList<QByteArray>{tk0 + tal("+12.5", "3", {"Hypopnea"})}
            << QList<QStringList>{{"12.5|3|Hypopnea"}} << -1 << 0;
        QTest::newRow("several texts, no duration") << QByteArray("EDF+C") << QByteArray("1")
            << QList<QByteArray>{tal("+1", "", {"one", "two"})}
            << QList<QStringList>{{"1|-1|one", "1|-1|two"}} << -1 << 0;
        QTest::newRow("negative onset") << QByteArray("EDF+C") << QByteArray("1")
            << QList<QByteArray>{tal("-2", "", {"before"})}
            << QList<QStringList>{{"-2|-1|before"}} << -1 << 0;
        QTest::newRow("discontinuous, record duration 0") << QByteArray("EDF+D") << QByteArray("0")
            << QList<QByteArray>{timeKeepingTal("+0") + tal("+0", "", {"Recording starts"}),
                                 timeKeepingTal("+95") + tal("+95", "10", {"Central Apnea"}),
                                 timeKeepingTal("+3600.25")}
            << QList<QStringList>{{"0|-1|Recording starts"}, {"95|10|Central Apnea"}, {}} << -1 << 0;
        QTest::newRow("UTF-8 text") << QByteArray("EDF+C") << QByteArray("1")
            << QList<QByteArray>{tal("+5", "", {QStringLiteral("Temp 37 °C")})}
            << QList<QStringList>{{QStringLiteral("5|-1|Temp 37 °C")}} << -1 << 0;
        QTest::newRow("unreadable onset ends the block") << QByteArray("EDF+C") << QByteArray("1")
            << QList<QByteArray>{tal("+1", "", {"kept"}) + tal("+x", "", {"lost"})}
            << QList<QStringList>{{"1|-1|kept"}} << 0 << 1;
        QTest::newRow("missing terminator ends the block") << QByteArray("EDF+C") << QByteArray("1")
            << QList<QByteArray>{tal("+1", "", {"kept"}) + QByteArray("+2")}
            << QList<QStringList>{{"1|-1|kept"}} << 0 << 1;
        // Texts after the time-keeping TAL's empty one belong to it.
        QTest::newRow("texts in the time-keeping TAL") << QByteArray("EDF+D") << QByteArray("0")
            << QList<QByteArray>{QByteArray("+0\x14\x14" "Recording starts\x14") + '\0'}
            << QList<QStringList>{{"0|-1|Recording starts"}} << -1 << 0;
        const QList<QByteArray> events{tk0 + tal("+0", "0", {"Recording starts"}), tk0 + tal("+60", "11", {"Hypopnea"}),
                                       tk0 + tal("+90", "12", {"Obstructive Apnea"})};
        QList<QByteArray> notText = events;
        notText[1].replace("Hypopnea", QByteArray("Hyp\xffpnea"));
        QTest::newRow("a text that is no UTF-8") << QByteArray("EDF+D") << QByteArray("0") << notText
            << QList<QStringList>{{"0|0|Recording starts"}, {}, {"90|12|Obstructive Apnea"}} << 1 << 1;
        QList<QByteArray> control = events;
        control[2].replace("Obstructive", QByteArray("Obstr\x07") + "ctive");
        QTest::newRow("a control character in a text") << QByteArray("EDF+D") << QByteArray("0") << control
            << QList<QStringList>{{"0|0|Recording starts"}, {"60|11|Hypopnea"}, {}} << 2 << 1;
        QList<QByteArray> separator = events;
        separator[1].replace('\x15', 'x');
        separator[2].replace('\x15', 'x');
        QTest::newRow("a separator changed in two records") << QByteArray("EDF+D") << QByteArray("0") << separator
            << QList<QStringList>{{"0|0|Recording starts"}, {}, {}} << 1 << 2;
        QList<QByteArray> trailing = events;
        trailing[0] += "\x01";
        QTest::newRow("a byte after the last TAL") << QByteArray("EDF+D") << QByteArray("0") << trailing
            << QList<QStringList>{{"0|0|Recording starts"}, {"60|11|Hypopnea"}, {"90|12|Obstructive Apnea"}} << 0 << 1;
    }
    void annotations()
    {
        QFETCH(QByteArray, reserved);
        QFETCH(QByteArray, duration);
        QFETCH(QList<QByteArray>, blocks);
        QFETCH(QList<QStringList>, expected);
        QFETCH(int, firstDamaged);
        QFETCH(int, damaged);

        File f;
        f.reserved = reserved;
        f.recordDuration = duration;
        f.recordCount = QByteArray::number(blocks.size());
        QVector<qint16> crc(blocks.size(), 0x1234);
        f.signalList = {annotationSignal(30, blocks), dataSignal("Crc16", 1, crc)};

        EDFInfo edf;
        QVERIFY(edf.Open(build(f)));
        QVERIFY(edf.Parse());
        QCOMPARE(edf.annotations.size(), expected.size());
        for (int r = 0; r < expected.size(); ++r)
            QCOMPARE(describe(edf.annotations.at(r)), expected.at(r));
        QCOMPARE(edf.FindSignal(QStringLiteral("Crc16"))->dataArray, crc);
        QCOMPARE(edf.firstDamagedAnnotationRecord, qint64(firstDamaged));
        QCOMPARE(edf.damagedAnnotationRecords, qint64(damaged));
    }

    // Header values a damaged or hostile file may hold: each is refused with a warning naming
    // the file and the field, before any sample array is made. What is read despite a warning
    // (a skipped signal, bytes after the counted records) holds exactly what was written.
    void badHeaders_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("width");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("sizeChange");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<int>("emptySignal");   // the signal read without samples, -1 none

        const int spr1 = signalFieldOffset(3, 8, 1);
        const int spr2 = signalFieldOffset(3, 8, 2);
        const int pmin0 = signalFieldOffset(3, 3, 0);
        const int pmax1 = signalFieldOffset(3, 4, 1);
        const int dmin2 = signalFieldOffset(3, 5, 2);
        const int dmax1 = signalFieldOffset(3, 6, 1);
        const int cut = int(build(twoRecordFile()).size()) - 300;
        const int recordBytes = (3 + 1 + 2) * 2;
        const QString fixed = QStringLiteral("EDFInfo::ReadFixedHeader(): %1 ");
        const QString parse = QStringLiteral("EDFInfo::Parse(): %1 ");
        const QString unreadable = parse + "has an unreadable %2 field in signal \"%3\"";
        QTest::newRow("no signals") << 252 << 4 << QByteArray("0") << 0 << false << fixed + "has 0 signals" << -1;
        QTest::newRow("257 signals") << 252 << 4 << QByteArray("257") << 0 << false << fixed + "has 257 signals"
                                     << -1;
        QTest::newRow("unreadable version") << 0 << 8 << QByteArray("abc") << 0 << false
                                            << fixed + "has an unreadable version field" << -1;
        QTest::newRow("unreadable duration") << 244 << 8 << QByteArray("x") << 0 << false
                                             << fixed + "has an unreadable record duration field" << -1;
        QTest::newRow("duration nan") << 244 << 8 << QByteArray("nan") << 0 << false
                                      << fixed + "has an unreadable record duration field" << -1;
        QTest::newRow("signal count 2x") << 252 << 4 << QByteArray("2x") << 0 << false
                                         << fixed + "has an unreadable signal count field" << -1;
        QTest::newRow("record count blank") << 236 << 8 << QByteArray() << 0 << false
                                            << fixed + "has an unreadable record count field" << -1;
        QTest::newRow("record count 1e3") << 236 << 8 << QByteArray("1e3") << 0 << false
                                          << fixed + "has an unreadable record count field" << -1;
        QTest::newRow("start time 24.00.00") << 176 << 8 << QByteArray("24.00.00") << 0 << false
                                             << fixed + "has an unreadable start time field" << -1;
        QTest::newRow("start time blank") << 176 << 8 << QByteArray() << 0 << false
                                          << fixed + "has an unreadable start time field" << -1;
        QTest::newRow("start date 99.99.99") << 168 << 8 << QByteArray("99.99.99") << 0 << false
                                             << fixed + "has an unreadable start date field" << -1;
        QTest::newRow("cut in the signal headers") << 0 << 0 << QByteArray() << -cut << false
                                                   << "EDFInfo::Parse() Early end of file %1" << -1;
        QTest::newRow("samples per record 3O") << spr1 << 8 << QByteArray("3O") << 0 << false
                                               << unreadable.arg("%1", "samples per record", "Press") << -1;
        QTest::newRow("samples per record blank") << spr2 << 8 << QByteArray() << 0 << false
                                                  << unreadable.arg("%1", "samples per record", "Flow") << -1;
        QTest::newRow("samples per record abc") << spr1 << 8 << QByteArray("abc") << 0 << false
                                                << unreadable.arg("%1", "samples per record", "Press") << -1;
        QTest::newRow("physical minimum blank") << pmin0 << 8 << QByteArray() << 0 << false
                                                << unreadable.arg("%1", "physical minimum", "Flow") << -1;
        QTest::newRow("physical maximum abc") << pmax1 << 8 << QByteArray("abc") << 0 << false
                                              << unreadable.arg("%1", "physical maximum", "Press") << -1;
        QTest::newRow("digital minimum abc") << dmin2 << 8 << QByteArray("abc") << 0 << false
                                             << unreadable.arg("%1", "digital minimum", "Flow") << -1;
        QTest::newRow("digital maximum blank") << dmax1 << 8 << QByteArray() << 0 << false
                                               << unreadable.arg("%1", "digital maximum", "Press") << -1;
        QTest::newRow("digital maximum inf") << dmax1 << 8 << QByteArray("inf") << 0 << false
                                             << unreadable.arg("%1", "digital maximum", "Press") << -1;
        QTest::newRow("negative sample count") << spr1 << 8 << QByteArray("-4") << 0 << false
                                               << parse + "has a negative sample count in signal \"Press\"" << -1;
        QTest::newRow("absurd sample count") << spr1 << 8 << QByteArray("99999999") << 0 << false
                                             << parse + "has an absurd sample count 99999999 in signal \"Press\""
                                             << -1;
        QTest::newRow("zero digital range skips the signal")
            << dmax1 << 8 << QByteArray("0") << 0 << true
            << parse + "has a zero digital range in signal \"Press\" - its samples are skipped" << 1;
        QTest::newRow("negative record count") << 236 << 8 << QByteArray("-5") << 0 << false
                                               << parse + "has a negative record count -5" << -1;
        QTest::newRow("absurd record count") << 236 << 8 << QByteArray("99999999") << 0 << false
                                             << parse + "is too short!" << -1;
        QTest::newRow("one byte short") << 0 << 0 << QByteArray() << -1 << false << parse + "is too short!" << -1;
        QTest::newRow("one byte long") << 0 << 0 << QByteArray() << 1 << true << QString() << -1;
        QTest::newRow("a record byte short of one more") << 0 << 0 << QByteArray() << recordBytes - 1 << true
                                                         << QString() << -1;
        QTest::newRow("one record long") << 0 << 0 << QByteArray() << recordBytes << true
                                         << parse + "holds 12 bytes after the 2 records its header counts; they "
                                                    "are not read"
                                         << -1;
        QTest::newRow("padded numbers") << spr1 << 8 << QByteArray("   1") << 0 << true << QString() << -1;
        QTest::newRow("decimal physical minimum") << pmin0 << 8 << QByteArray("-3276.8") << 0 << true << QString()
                                                  << -1;
        QTest::newRow("record count -1 reads no records") << 236 << 8 << QByteArray("-1") << 0 << true
                                                         << QString() << -1;
        QTest::newRow("record count 0") << 236 << 8 << QByteArray("0") << 0 << true << QString() << -1;
    }
    void badHeaders()
    {
        QFETCH(int, offset);
        QFETCH(int, width);
        QFETCH(QByteArray, value);
        QFETCH(int, sizeChange);
        QFETCH(bool, parses);
        QFETCH(QString, warning);
        QFETCH(int, emptySignal);

        QByteArray bytes = build(twoRecordFile());
        if (width > 0)
            patch(bytes, offset, width, value);
        if (sizeChange < 0)
            bytes.chop(-sizeChange);
        else
            bytes.append(QByteArray(sizeChange, '\0'));
        const QString file = path(QStringLiteral("bad.edf"));
        QFile::remove(file);
        QVERIFY(testfiles::writeFile(file, bytes));

        MessageLog log;
        EDFInfo edf;
        QVERIFY(edf.Open(file));
        QCOMPARE(edf.Parse(), parses);
        const QStringList warnings = log.messages(QtWarningMsg);
        QCOMPARE(warnings, warning.isEmpty() ? QStringList() : QStringList{warning.arg(file)});
        if (parses) {
            // Each signal read from its own place in the records.
            const File written = twoRecordFile();
            for (int i = 0; i < edf.edfSignals.size(); ++i) {
                const bool read = edf.DataRecordCount() > 0 && i != emptySignal;
                QCOMPARE(edf.edfSignals.at(i).dataArray, read ? written.signalList.at(i).samples : QVector<qint16>());
            }
            return;
        }
        for (const auto &sig : edf.edfSignals)
            QVERIFY(sig.dataArray.isEmpty());
        // The data is gone: a second parse has nothing to read.
        QVERIFY(!edf.Parse());
    }

    // A signal without a digital range is skipped alone, whichever way the records are read
    // (straight from a plain file in batches, or from memory), and the signals after it keep
    // their places.
    void zeroRangeSignal_data()
    {
        QTest::addColumn<bool>("gzip");
        QTest::newRow("plain") << false;
        QTest::newRow("gzip") << true;
    }
    void zeroRangeSignal()
    {
        QFETCH(bool, gzip);
        // Enough records that a plain file is read in several batches.
        const int records = 700;
        QVector<qint16> flow, placeholder, press;
        for (int i = 0; i < records * 4; ++i)
            flow.append(qint16(i * 3 - 5000));
        for (int i = 0; i < records * 2; ++i) {
            placeholder.append(qint16(7));
            press.append(qint16(-i));
        }
        File f;
        f.recordCount = QByteArray::number(records);
        f.signalList = {dataSignal("Flow", 4, flow), dataSignal("Spare", 2, placeholder),
                        dataSignal("Press", 2, press)};
        f.signalList[1].digitalMinimum = "0";
        f.signalList[1].digitalMaximum = "0";
        const QString file = path(gzip ? "zero-range.edf.gz" : "zero-range.edf");
        QVERIFY(write(file, f, gzip));

        MessageLog log;
        EDFInfo edf;
        QVERIFY(edf.Open(file));
        QVERIFY(edf.Parse());
        QCOMPARE(log.messages(QtWarningMsg),
                 QStringList{QStringLiteral("EDFInfo::Parse(): %1 has a zero digital range in signal \"Spare\" - its "
                                            "samples are skipped").arg(file)});
        QVERIFY(edf.FindSignal(QStringLiteral("Spare"))->dataArray.isEmpty());
        QCOMPARE(edf.FindSignal(QStringLiteral("Flow"))->dataArray, flow);
        QCOMPARE(edf.FindSignal(QStringLiteral("Press"))->dataArray, press);
    }

    void openRefusals()
    {
        const QByteArray bytes = build(twoRecordFile());
        {
            MessageLog log;
            EDFInfo edf;
            QVERIFY(!edf.Open(bytes.left(256)));
            QVERIFY(log.contains(QtDebugMsg, QStringLiteral("EDFInfo::Open() buffer too short")));
            QVERIFY(!edf.Parse());
            QVERIFY(log.contains(QtWarningMsg, QStringLiteral("EDFInfo::Parse() called without valid EDF data")));
            QVERIFY(edf.Open(bytes.left(257)));
            QCOMPARE(edf.filename, QStringLiteral("bytearray"));
        }
        const QString shortFile = path(QStringLiteral("short.edf"));
        QVERIFY(testfiles::writeFile(shortFile, bytes.left(256)));
        const QString brokenGz = path(QStringLiteral("broken.edf.gz"));
        QVERIFY(testfiles::writeFile(brokenGz, QByteArray("not gzip at all, not gzip at all")));
        const QString cutGz = path(QStringLiteral("cut.edf.gz"));
        const QByteArray gz = gCompress(bytes);
        QVERIFY(testfiles::writeFile(cutGz, gz.left(gz.size() - 10)));
        for (const QString &file : {shortFile, brokenGz, cutGz}) {
            MessageLog log;
            EDFInfo edf;
            QVERIFY(!edf.Open(file));
            QVERIFY2(log.contains(QtDebugMsg, QStringLiteral("EDFInfo::Open() File too short ") + file),
                     qPrintable(file));
        }
        {
            MessageLog log;
            EDFInfo edf;
            QVERIFY(!edf.Open(path(QStringLiteral("missing.edf"))));
            QVERIFY(log.contains(QtDebugMsg, QStringLiteral("EDFInfo::Open() Couldn't open file")));
        }
        const QString good = path(QStringLiteral("good.edf"));
        QVERIFY(testfiles::writeFile(good, bytes));
        MessageLog log;
        EDFInfo edf;
        QVERIFY(edf.Open(good));
        QVERIFY(edf.Parse());
        QVERIFY(!edf.Open(good));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("EDFInfo::Open() called with file already open ") + good));
    }

    // A file still being written (record count -1) may hold its headers only: it reads as
    // having no records, whatever its signals' record sizes.
    void headersOnly()
    {
        File f;
        f.recordCount = "-1";
        f.signalList = {dataSignal("Flow.40ms", 1500, {}), dataSignal("Press.40ms", 1500, {})};
        const QString file = path(QStringLiteral("headers-only.edf"));
        QVERIFY(write(file, f));
        MessageLog log;
        EDFInfo edf;
        QVERIFY(edf.Open(file));
        QVERIFY(edf.Parse());
        QVERIFY(log.messages(QtWarningMsg).isEmpty());
        QCOMPARE(edf.SignalCount(), 2);
        QVERIFY(edf.FindSignal(QStringLiteral("Flow.40ms"))->dataArray.isEmpty());
    }

    // Plain files are read record by record straight into the signal arrays: more records than
    // one read batch holds, and a file that shrinks between Open and Parse.
    void longRecordings()
    {
        File f;
        const int records = 1500;
        f.recordCount = QByteArray::number(records);
        QVector<qint16> flow, press;
        for (int i = 0; i < records * 5; ++i)
            flow.append(qint16(i * 7 - 20000));
        for (int i = 0; i < records * 2; ++i)
            press.append(qint16(-i));
        f.signalList = {dataSignal("Flow", 5, flow), dataSignal("Empty", 0, {}), dataSignal("Press", 2, press)};
        const QString plain = path(QStringLiteral("long.edf"));
        const QString gz = path(QStringLiteral("long.edf.gz"));
        QVERIFY(write(plain, f) && write(gz, f, true));
        for (const QString &file : {plain, gz}) {
            EDFInfo edf;
            QVERIFY(edf.Open(file) && edf.Parse());
            QCOMPARE(edf.FindSignal(QStringLiteral("Flow"))->dataArray, flow);
            QCOMPARE(edf.FindSignal(QStringLiteral("Press"))->dataArray, press);
            QVERIFY(edf.FindSignal(QStringLiteral("Empty"))->dataArray.isEmpty());
        }

        const QString cut = path(QStringLiteral("cut.edf"));
        QVERIFY(write(cut, f));
        MessageLog log;
        EDFInfo edf;
        QVERIFY(edf.Open(cut));
        QFile shrink(cut);
        QVERIFY(shrink.resize(shrink.size() - 100));
        QVERIFY(!edf.Parse());
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("EDFInfo::Parse(): ") + cut + QStringLiteral(" is too short!")));
    }

    void peekHeader_data()
    {
        QTest::addColumn<bool>("gzip");
        QTest::newRow("plain") << false;
        QTest::newRow("gzip") << true;
    }
    void peekHeader()
    {
        QFETCH(bool, gzip);
        File f = twoRecordFile();
        f.patient = "Peeked";
        // Enough samples that the compressed file is far larger than what a peek reads.
        QVector<qint16> noise(200000);
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = qint16((i * 7919) ^ (i >> 3));
        f.signalList = {dataSignal("Flow", 100000, noise)};
        f.recordCount = "2";
        const QString file = path(gzip ? "peek.edf.gz" : "peek.edf");
        QVERIFY(write(file, f, gzip));

        EDFInfo edf;
        const EDFHeaderInfo *hdr = edf.PeekHeader(file);
        QVERIFY(hdr);
        QCOMPARE(hdr->patientIdent, QStringLiteral("Peeked"));
        QCOMPARE(hdr->numDataRecords, qint64(2));
        QCOMPARE(hdr->startDate.date(), QDate(2003, 2, 1));
        QVERIFY(edf.edfSignals.isEmpty());
        {
            MessageLog log;
            QVERIFY(!edf.Open(file));
            QVERIFY(log.contains(QtWarningMsg, QStringLiteral("EDFInfo::Open() called with file already open")));
        }

        EDFInfo missing;
        MessageLog log;
        QVERIFY(!missing.PeekHeader(path(QStringLiteral("nothing.edf"))));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("EDFInfo::Open() Couldn't open file")));

        const QString tiny = path(QStringLiteral("tiny.edf"));
        QVERIFY(testfiles::writeFile(tiny, build(f).left(200)));
        EDFInfo shortOne;
        QVERIFY(!shortOne.PeekHeader(tiny));
    }

    void realFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("records");
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("annotationCount");

        const QString root = testfiles::realDataDir() + QStringLiteral("/resmed-airsense10-card/");
        const QString day = root + QStringLiteral("DATALOG/20251126/");
        QTest::newRow("STR") << root + "STR.edf" << qint64(367) << 86400.0 << 0;
        QTest::newRow("BRP") << day + "20251127_004016_BRP.edf" << qint64(441) << 60.0 << 0;
        QTest::newRow("PLD") << day + "20251127_004016_PLD.edf" << qint64(441) << 60.0 << 0;
        QTest::newRow("SAD") << day + "20251127_004016_SAD.edf" << qint64(441) << 60.0 << 0;
        QTest::newRow("EVE") << day + "20251127_004009_EVE.edf" << qint64(81) << 0.0 << 81;
        QTest::newRow("CSL") << day + "20251127_004009_CSL.edf" << qint64(1) << 0.0 << 1;
    }
    void realFiles()
    {
        QFETCH(QString, file);
        QFETCH(qint64, records);
        QFETCH(double, duration);
        QFETCH(int, annotationCount);
        if (!QFileInfo::exists(testfiles::realDataDir()))
            QSKIP("no real device recordings here");

        MessageLog log;
        EDFInfo edf;
        QVERIFY(edf.Open(file));
        QVERIFY(edf.Parse());
        QVERIFY(log.messages(QtWarningMsg).isEmpty());
        QCOMPARE(edf.DataRecordCount(), records);
        QCOMPARE(edf.RecordDuration(), duration);
        QVERIFY(edf.PatientIdent().startsWith(QStringLiteral("X X X X")));
        QCOMPARE(edf.edfHdr.startDate.date().year(), file.contains("STR") ? 2024 : 2025);

        int annotations = 0;
        for (const auto &list : edf.annotations) {
            for (const auto &a : list) {
                QVERIFY(a.onset >= 0);
                QVERIFY(!a.text.isEmpty());
                ++annotations;
            }
        }
        QCOMPARE(annotations, annotationCount);
        QCOMPARE(edf.damagedAnnotationRecords, qint64(0));
        for (const auto &sig : edf.edfSignals) {
            if (sig.label.contains(QStringLiteral("Annotations")))
                continue;
            QCOMPARE(sig.dataArray.size(), records * sig.sampleCount);
            QVERIFY(std::isfinite(sig.gain));
        }
        if (file.endsWith(QStringLiteral("STR.edf"))) {
            QCOMPARE(edf.SignalCount(), 81);
            EDFSignalInfo *temp = edf.FindSignal(QStringLiteral("S.Temp"));
            QVERIFY(temp);
            QCOMPARE(temp->physicalDimension, QStringLiteral("°C"));
        }
        if (file.endsWith(QStringLiteral("BRP.edf"))) {
            EDFSignalInfo *flow = edf.FindSignal(QStringLiteral("Flow.40ms"));
            QVERIFY(flow);
            QCOMPARE(flow->sampleCount, qint64(1500));   // 25 Hz over 60 s records
        }
    }

    // Header times are read in the user's zone with its offset at that time, not the offset of
    // the day the program started; at a change the offset before it holds.
    void startsInTheUsersZone_data()
    {
        QTest::addColumn<QByteArray>("date");
        QTest::addColumn<QByteArray>("time");
        QTest::addColumn<QString>("utc");
        QTest::newRow("winter") << QByteArray("10.01.25") << QByteArray("22.00.00") << "2025-01-10T21:00:00Z";
        QTest::newRow("summer") << QByteArray("20.06.25") << QByteArray("02.48.00") << "2025-06-20T00:48:00Z";
        QTest::newRow("skipped hour") << QByteArray("30.03.25") << QByteArray("02.30.00") << "2025-03-30T01:30:00Z";
        QTest::newRow("repeated hour") << QByteArray("26.10.25") << QByteArray("02.30.00") << "2025-10-26T00:30:00Z";
        QTest::newRow("two-digit year 99") << QByteArray("20.06.99") << QByteArray("02.48.00")
                                           << "2099-06-20T00:48:00Z";
    }
    void startsInTheUsersZone()
    {
        QFETCH(QByteArray, date);
        QFETCH(QByteArray, time);
        QFETCH(QString, utc);
        QCOMPARE(EDFInfo::timeZone, QTimeZone::systemTimeZone());
        const QTimeZone before = EDFInfo::timeZone;
        EDFInfo::timeZone = QTimeZone("Europe/Berlin");
        File f = twoRecordFile();
        f.startDate = date;
        f.startTime = time;
        EDFInfo edf;
        const bool parsed = edf.Open(build(f)) && edf.Parse();
        EDFInfo::timeZone = before;
        QVERIFY(parsed);
        QCOMPARE(edf.edfHdr.startDate.toUTC().toString(Qt::ISODate), utc);
        QCOMPARE(edf.edfHdr.startDate.timeZone(), QTimeZone("Europe/Berlin"));
    }

    // Last: there is no way back to the local zone.
    void utcTimes()
    {
        EDFInfo::UseUtcTimes();
        EDFInfo edf;
        QVERIFY(edf.Open(build(twoRecordFile())));
        QVERIFY(edf.Parse());
        QCOMPARE(edf.edfHdr.startDate.offsetFromUtc(), 0);
        QCOMPARE(edf.edfHdr.startDate, QDateTime(QDate(2003, 2, 1), QTime(4, 5, 6), Qt::UTC));
    }
};

QUILM_TEST_GUILESS_MAIN(TestEDFInfo)
#include "tst_edfInfo.moc"
