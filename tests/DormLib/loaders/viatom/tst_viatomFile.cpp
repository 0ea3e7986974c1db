#include "DormLib/loaders/viatom/o2RingS.h"
#include "DormLib/loaders/viatom/viatomFile.h"
#include "DormLib/loaders/viatom/viatomPOD2File.h"

#include "support/logCapture.h"
#include "support/testMain.h"
#include "support/viatom/viatomFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace viatomfiles;

Q_DECLARE_METATYPE(viatomfiles::Sample)

namespace {

const QDateTime kStart(QDate(2024, 3, 5), QTime(22, 15, 30));

// n samples where each pair repeats one sample when doubled.
QList<Sample> samples(int n, bool doubled)
{
    QList<Sample> out = night(n);
    if (doubled) {
        for (int i = 1; i < n; i += 2)
            out[i] = out[i - 1];
    }
    return out;
}

QStringList sortedMessages()
{
    QStringList list = viatomUnexpectedMessages.values();
    list.sort();
    return list;
}

} // namespace

class TestViatomFile : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;

    QString write(const QString &name, const QByteArray &data)
    {
        const QString path = m_dir->filePath(name);
        if (!writeFile(path, data))
            return QString();
        return path;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        viatomUnexpectedMessages.clear();
    }

    // Formats 3, 5 and 6 at their rates: the records kept, the checks that speak up, and the
    // damage a length or records that do not fit the format's rate show.
    void headerFormats_data()
    {
        QTest::addColumn<int>("sig");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("duration");
        QTest::addColumn<bool>("doubled");
        QTest::addColumn<bool>("halfSize");
        QTest::addColumn<int>("records");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("damage");

        QTest::newRow("format 5 at 4 s") << 5 << 10 << 40 << false << false << 10 << QStringList() << "";
        QTest::newRow("format 6 at 1 s") << 6 << 10 << 10 << false << false << 10 << QStringList() << "";
        QTest::newRow("format 3 doubled at 2 s") << 3 << 10 << 20 << true << true << 5 << QStringList() << "";
        QTest::newRow("format 5 doubled at 2 s")
            << 5 << 10 << 20 << true << false << 5 << QStringList{"ReadData:764: all_are_duplicated = 1 != 0"} << "";
        QTest::newRow("format 3 at 2 s with an unequal pair")
            << 3 << 10 << 20 << false << true << 10 << QStringList()
            << "its records are not the pairs this format writes (ReadData:768: all_are_duplicated = 0 != 1)";
        QTest::newRow("format 5 at 3 s")
            << 5 << 10 << 30 << false << false << 10 << QStringList()
            << "its header does not fit its records (ParseHeader:691: m_resolution = 3000 != 2000 or 4000)";
        QTest::newRow("format 5 with a length of 41 s")
            << 5 << 10 << 41 << false << false << 10 << QStringList()
            << "its header does not fit its records (ParseHeader:695: m_duration % m_record_count = 1 != 0)";
        QTest::newRow("format 6 at 2 s")
            << 6 << 10 << 20 << false << false << 10 << QStringList()
            << "its header does not fit its records (ParseHeader:689: m_resolution = 2000 != 1000)";
    }

    void headerFormats()
    {
        QFETCH(int, sig);
        QFETCH(int, count);
        QFETCH(int, duration);
        QFETCH(bool, doubled);
        QFETCH(bool, halfSize);
        QFETCH(int, records);
        QFETCH(QStringList, messages);
        QFETCH(QString, damage);

        HeaderFile recording;
        recording.sig = sig;
        recording.start = kStart;
        recording.duration = duration;
        recording.samples = samples(count, doubled);
        const int recordSize = sig == 6 ? 3 : 5;
        if (halfSize)
            recording.declaredSize = count * recordSize / 2 + 40;
        QFile file(write(timedName(kStart, "O2Ring ", ".dat"), recording.data()));
        QVERIFY(file.open(QIODevice::ReadOnly));

        ViatomFile reader(file);
        QVERIFY(reader.ParseHeader());
        QCOMPARE(reader.timestamp(), kStart.toMSecsSinceEpoch());
        QCOMPARE(reader.sessionid(), SessionID(kStart.toSecsSinceEpoch()));
        QCOMPARE(reader.duration(), duration);
        const QList<ViatomFile::Record> read = reader.ReadData();
        QCOMPARE(read.size(), records);
        const int step = doubled && records < count ? 2 : 1;
        for (int i = 0; i < records; ++i) {
            QCOMPARE(read[i].spo2, recording.samples[i * step].spo2);
            QCOMPARE(read[i].hr, recording.samples[i * step].hr);
            QCOMPARE(read[i].motion, recording.samples[i * step].motion);
        }
        QCOMPARE(sortedMessages(), messages);
        QCOMPARE(reader.damage(), damage);
    }

    // The header's summary, reserved bytes, a wrong declared size and bad records: read, never
    // refused. Reserved bytes are unexpected data; the size is the damage named first.
    void headerFiguresAndChecks()
    {
        HeaderFile recording;
        recording.start = kStart;
        recording.duration = 12;
        recording.summary = Summary{85, 12, 7, 300, 25000, 4321};
        recording.samples = night(3);
        recording.samples[1] = Sample{0xFF, 0xFF, 0xFF, 3, 0x10};
        recording.samples[2] = Sample{95, 70, 0x7F, 0, 0x13};
        recording.declaredSize = 100;
        recording.bytes = {{12, 1}, {33, 2}};
        QFile file(write(timedName(kStart, "", ""), recording.data()));
        QVERIFY(file.open(QIODevice::ReadOnly));

        ViatomFile reader(file);
        QVERIFY(reader.ParseHeader());
        const ViatomFile::Summary &s = reader.summary();
        QVERIFY(s.isSet());
        QCOMPARE(s.o2_score, 85);
        QCOMPARE(s.drops_3, 12);
        QCOMPARE(s.drops_4, 7);
        QCOMPARE(s.time_below_90, 300);
        QCOMPARE(s.asleep_time, 25000);
        QCOMPARE(s.steps, 4321U);
        const QList<ViatomFile::Record> read = reader.ReadData();
        QCOMPARE(read.size(), 3);
        QCOMPARE(read[1].oximetry_invalid, quint8(0xFF));
        QCOMPARE(read[1].vibration, quint8(0x10));
        QCOMPARE(sortedMessages(),
                 (QStringList{"ParseHeader:647: header[12] = 1 != 0", "ParseHeader:665: header[33] = 2 != 0"}));
        QCOMPARE(reader.damage(), QStringLiteral("it holds 55 bytes where its header gives 100"));
    }

    // A record whose flag or marks the format does not have is damage, named by its number; it is
    // no unexpected data.
    void damagedRecord_data()
    {
        QTest::addColumn<int>("sig");
        QTest::addColumn<Sample>("sample");
        QTest::addColumn<QString>("damage");
        QTest::newRow("flag 91") << 5 << Sample{95, 70, 91, 0, 0}
                                 << "its record 3 is not what the device writes "
                                    "(ReadData:721: rec.oximetry_invalid = 91 != 0 or 0xFF)";
        QTest::newRow("vibration in the low bits")
            << 5 << Sample{95, 70, 0, 0, 0x13}
            << "its record 3 is not what the device writes (ReadData:727: rec.vibration = 19 != flags in bits 4-7 only)";
        QTest::newRow("invalid with an SpO2")
            << 5 << Sample{95, 0xFF, 0xFF, 0, 0}
            << "its record 3 is not what the device writes (ReadData:732: rec.spo2 = 95 != 255)";
        QTest::newRow("invalid with a pulse")
            << 3 << Sample{0xFF, 70, 0xFF, 0, 0}
            << "its record 3 is not what the device writes (ReadData:733: rec.hr = 70 != 255)";
        QTest::newRow("invalid, marked") << 5 << Sample{0xFF, 0xFF, 0xFF, 0, 0x10} << "";
        QTest::newRow("format 6 has no flag byte") << 6 << Sample{0xFF, 70, 91, 0, 0x13} << "";
    }

    void damagedRecord()
    {
        QFETCH(int, sig);
        QFETCH(Sample, sample);
        QFETCH(QString, damage);
        HeaderFile recording;
        recording.sig = sig;
        recording.start = kStart;
        recording.samples = night(4);
        recording.samples[2] = sample;
        recording.duration = (sig == 6 ? 1 : 4) * 4;
        QFile file(write(timedName(kStart), recording.data()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        ViatomFile reader(file);
        QVERIFY(reader.ParseHeader());
        QCOMPARE(reader.ReadData().size(), 4);
        QCOMPARE(reader.damage(), damage);
        QVERIFY(viatomUnexpectedMessages.isEmpty());
    }

    // What makes a header file unusable.
    void headerRefusals_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("reason");

        HeaderFile good;
        good.start = kStart;
        good.duration = 8;
        good.samples = night(2);
        const QByteArray ok = good.data();

        QTest::newRow("39 bytes") << ok.left(39) << "too short for a Viatom data file";
        HeaderFile other = good;
        other.sig = 4;
        QTest::newRow("format 4") << other.data() << "Unrecognized DB version number in Viatom data file 4";
        for (const auto &bad : {std::pair<int, int>{4, 13}, {5, 0}, {6, 24}, {7, 60}, {8, 60}}) {
            HeaderFile t = good;
            t.bytes = {{bad.first, quint8(bad.second)}};
            QTest::addRow("header byte %d = %d", bad.first, bad.second)
                << t.data() << "invalid timestamp in Viatom data file";
        }
        HeaderFile early = good;
        early.start = QDateTime(QDate(2014, 12, 31), QTime(23, 0));
        QTest::newRow("year 2014") << early.data() << "invalid timestamp in Viatom data file";
        HeaderFile april = good;
        april.bytes = {{4, 4}, {5, 31}};
        QTest::newRow("31 April") << april.data() << "invalid timestamp in Viatom data file";
        QTest::newRow("no record") << ok.left(44) << "no data records in Viatom data file";
    }

    void headerRefusals()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, reason);
        const QString path = write("bad.dat", data);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        LogCapture log;
        ViatomFile reader(file);
        QVERIFY(!reader.ParseHeader());
        QCOMPARE(log.count(QtDebugMsg, path + " " + reason), 1);
    }

    // A valid time in the name wins over the header's; without one the header's is used, with a warning.
    void startFromNameOrHeader_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<int>("warnings");
        const QDateTime other(QDate(2024, 3, 6), QTime(1, 2, 3));
        QTest::newRow("name differs") << timedName(other, "O2Ring 2345_", ".dat") << other << 0;
        QTest::newRow("name agrees") << timedName(kStart) << kStart << 0;
        QTest::newRow("no digits") << "recording.dat" << kStart << 1;
        QTest::newRow("14 digits, no date") << "20241399000000" << kStart << 1;
    }

    void startFromNameOrHeader()
    {
        QFETCH(QString, name);
        QFETCH(QDateTime, start);
        QFETCH(int, warnings);
        HeaderFile recording;
        recording.start = kStart;
        recording.duration = 8;
        recording.samples = night(2);
        const QString path = write(name, recording.data());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        LogCapture log;
        ViatomFile reader(file);
        QVERIFY(reader.ParseHeader());
        QCOMPARE(reader.timestamp(), start.toMSecsSinceEpoch());
        QCOMPARE(log.count(QtWarningMsg, path + " invalid timestamp in Viatom filename"), warnings);
    }

    // O2Ring S: the trailer's figures, its start, its checks and its refusals.
    void o2RingS_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QDateTime>("trailerTime");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("recordCount");
        QTest::addColumn<QByteArray>("gap");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<int>("duration");
        QTest::addColumn<QString>("damage");

        const QDateTime named(QDate(2024, 3, 5), QTime(23, 0));
        QTest::newRow("trailer time") << "ring.dat" << kStart << 4 << -1 << QByteArray() << true << kStart << 24
                                      << "";
        QTest::newRow("name wins") << timedName(named) << kStart << 2 << -1 << QByteArray() << true << named << 12
                                   << "";
        QTest::newRow("interval 0") << "ring.dat" << kStart << 0 << -1 << QByteArray() << true << kStart << 6
                                    << "its trailer does not fit its records (ParseHeader:854: m_interval = 0 != nonzero)";
        QTest::newRow("bytes before the trailer")
            << "ring.dat" << kStart << 4 << -1 << QByteArray(2, '\x11') << true << kStart << 24
            << "its trailer does not fit its records (ParseHeader:851: (qint64) m_record_count * 3 = 18 != 20)";
        QTest::newRow("no time anywhere") << "ring.dat" << QDateTime() << 4 << -1 << QByteArray() << false
                                          << QDateTime() << 0 << "";
        QTest::newRow("record count 0") << "ring.dat" << kStart << 4 << 0 << QByteArray() << false << QDateTime()
                                        << 0 << "";
        QTest::newRow("more records than bytes") << "ring.dat" << kStart << 4 << 7 << QByteArray() << false
                                                 << QDateTime() << 0 << "";
    }

    void o2RingS()
    {
        QFETCH(QString, name);
        QFETCH(QDateTime, trailerTime);
        QFETCH(int, interval);
        QFETCH(int, recordCount);
        QFETCH(QByteArray, gap);
        QFETCH(bool, parsed);
        QFETCH(QDateTime, start);
        QFETCH(int, duration);
        QFETCH(QString, damage);

        O2RingSFile recording;
        recording.start = trailerTime;
        recording.interval = interval;
        recording.recordCount = recordCount;
        recording.gap = gap;
        recording.summary = Summary{90, 4, 2, 60, 20000, 17};
        recording.samples = night(6);
        recording.samples[2] = Sample{95, 0xFF, 0, 10, 0xC0};
        QFile file(write(name, recording.data()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        O2RingS reader(file);
        QCOMPARE(reader.ParseHeader(), parsed);
        if (!parsed)
            return;
        QCOMPARE(reader.timestamp(), start.toMSecsSinceEpoch());
        QCOMPARE(reader.duration(), duration);
        QCOMPARE(reader.summary().o2_score, 90);
        QCOMPARE(reader.summary().time_below_90, 60);
        QCOMPARE(reader.summary().steps, 17U);
        const QList<ViatomFile::Record> read = reader.ReadData();
        QCOMPARE(read.size(), 6);
        QCOMPARE(read[0].spo2, recording.samples[0].spo2);
        QCOMPARE(read[0].oximetry_invalid, quint8(0));
        // 0xC5 in the third byte: movement 5 halved, both vibration flags.
        QCOMPARE(read[2].motion, quint8(10));
        QCOMPARE(read[2].vibration, quint8(0xC0));
        QCOMPARE(read[2].oximetry_invalid, quint8(0xFF));
        QVERIFY(viatomUnexpectedMessages.isEmpty());
        QCOMPARE(reader.damage(), damage);
    }

    void o2RingSTooShort()
    {
        QFile file(write("ring.dat", QByteArray(57, '\x01')));
        QVERIFY(file.open(QIODevice::ReadOnly));
        O2RingS reader(file);
        QVERIFY(!reader.ParseHeader());
    }

    // POD 2: records of 6 bytes, the start in the name; a name without one is refused.
    void pod2_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<int>("records");
        QTest::newRow("three records") << "1709673330000.dat" << 18 << true << 3;
        QTest::newRow("shorter than a record") << "1709673330000.dat" << 4 << true << 1;
        QTest::newRow("empty") << "1709673330000.dat" << 0 << true << 1;
        QTest::newRow("name not a number") << "recording.dat" << 18 << false << 0;
        QTest::newRow("name zero") << "0000000000000.dat" << 18 << false << 0;
        QTest::newRow("name past the ids") << "9999999999999999.dat" << 18 << false << 0;
    }

    void pod2()
    {
        QFETCH(QString, name);
        QFETCH(int, bytes);
        QFETCH(bool, parsed);
        QFETCH(int, records);
        const QByteArray data = pod2Data({{96, 61, 27, 100}, {95, 62, 240, 90}, {94, 63, 241, 50}}).left(bytes);
        const QString path = write(name, data);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        LogCapture log;
        ViatomPOD2File reader(file);
        QCOMPARE(reader.ParseHeader(), parsed);
        if (!parsed) {
            QCOMPARE(log.count(QtWarningMsg, path + " no start time in the name of the POD 2 file"), 1);
            return;
        }
        QCOMPARE(reader.timestamp(), Q_INT64_C(1709673330000));
        QCOMPARE(reader.sessionid(), SessionID(1709673330));
        const QList<ViatomPOD2File::Record> read = reader.ReadData();
        QCOMPARE(read.size(), records);
        QCOMPARE(read[0].spo2, bytes >= 1 ? quint8(96) : quint8(0));
        QCOMPARE(read[0].pi, bytes >= 4 ? quint8(27) : quint8(0));
        QCOMPARE(read[0].battery, bytes >= 6 ? quint8(100) : quint8(0));
        if (records == 3) {
            QCOMPARE(read[2].hr, quint8(63));
            QCOMPARE(read[2].pi, quint8(241));
            QCOMPARE(read[2].battery, quint8(50));
        }
    }
};

QUILM_TEST_GUILESS_MAIN(TestViatomFile)
#include "tst_viatomFile.moc"
