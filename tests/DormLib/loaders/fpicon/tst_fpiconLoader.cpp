#include "DormLib/loaders/fpicon/fpiconLoader.h"

#include "support/fpicon/fpiconCard.h"
#include "support/testMain.h"
#include "support/testZone.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtEndian>
#include <QtTest>

using namespace fpiconcard;

// Icon card recognition, device times and file headers.
class TestFPIconLoader : public QObject
{
    Q_OBJECT

private slots:
    // The card root or its FPHCARE folder, with either separator, leads to FPHCARE/ICON.
    void checkPathFindsIconFolder_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("root") << "" << true;
        QTest::newRow("root, trailing separator") << "/" << true;
        QTest::newRow("FPHCARE") << "/FPHCARE" << true;
        QTest::newRow("FPHCARE, trailing separator") << "/FPHCARE/" << true;
        QTest::newRow("backslashes") << "\\FPHCARE\\" << true;
        QTest::newRow("ICON itself") << "/FPHCARE/ICON" << false;
        QTest::newRow("missing folder") << "/nothing" << false;
    }

    void checkPathFindsIconFolder()
    {
        QFETCH(QString, suffix);
        QFETCH(bool, accepted);
        QTemporaryDir card;
        QVERIFY(QDir().mkpath(card.filePath("FPHCARE/ICON")));
        const QString result = FPIconLoader::checkPath(card.path() + suffix);
        QCOMPARE(result, accepted ? card.path() + "/FPHCARE/ICON" : QString());
    }

    // A device folder counts when its first summary file's fifth carriage-return line is ICON.
    void findSerialsReadsFifthLine_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        const QStringList base{"FPH", "SUM", "0001", "SRN=1234"};
        QTest::newRow("ICON") << base + QStringList{"ICON", "Auto"} << "SUM0001.FPH" << true;
        QTest::newRow("lower case, lower-case name") << base + QStringList{"icon", "Auto"} << "sum1.fph" << true;
        QTest::newRow("SleepStyle") << base + QStringList{"SLEEPSTYLE", "Auto"} << "SUM0001.FPH" << false;
        QTest::newRow("blank next to the word") << base + QStringList{"ICON ", "Auto"} << "SUM0001.FPH" << false;
        QTest::newRow("line feed next to the word") << base + QStringList{"\nICON", "Auto"} << "SUM0001.FPH" << false;
        QTest::newRow("four lines only") << base << "SUM0001.FPH" << false;
        QTest::newRow("no summary file") << base + QStringList{"ICON", "Auto"} << "DET0001.FPH" << false;
    }

    void findSerialsReadsFifthLine()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, name);
        QFETCH(bool, found);
        QTemporaryDir card;
        const QString folder = deviceFolder(card.path(), "1234");
        QVERIFY(QDir().mkpath(folder));
        QByteArray file = header(Kind::Summary, "1234", lines);
        if (lines.size() < 5) // no fifth carriage return anywhere
            file.fill('x', 600);
        QVERIFY(writeFile(folder + "/" + name, file));
        QCOMPARE(FPIconLoader::findSerials(card.path() + "/FPHCARE/ICON"), found ? QStringList{"1234"} : QStringList());
        QCOMPARE(FPIconLoader().Detect(card.path()), found);
    }

    // Device folders in name order.
    void findSerialsInNameOrder()
    {
        QTemporaryDir card;
        Device b;
        b.serial = "B200";
        Device a;
        a.serial = "A100";
        QVERIFY(writeDevice(card.path(), b));
        QVERIFY(writeDevice(card.path(), a));
        QVERIFY(QDir().mkpath(card.filePath("FPHCARE/ICON/C300")));
        QCOMPARE(FPIconLoader::findSerials(card.path() + "/FPHCARE/ICON"), (QStringList{"A100", "B200"}));
    }

    void convertTime_data()
    {
        QTest::addColumn<quint32>("packed");
        QTest::addColumn<qint64>("summary");
        QTest::addColumn<qint64>("flow");
        // 2019-03-10 22:05:30 UTC, less 54 s.
        QTest::newRow("valid") << quint32(2964268650u) << qint64(1552255476) << qint64(1552255476);
        QTest::newRow("builder's packing") << packTime(QDateTime(QDate(2019, 3, 10), QTime(22, 5, 30), QTimeZone::utc()))
                                           << qint64(1552255476) << qint64(1552255476);
        // Day 0 is no date: flow files fall back to 2010-01-01 00:00:00 UTC.
        QTest::newRow("day 0") << quint32(0x00002660u) << qint64(-1) << qint64(1262303946);
        QTest::newRow("hour 31") << (quint32(2964268650u) | 0xF8000000u) << qint64(-1) << qint64(1262303946);
    }

    void convertTime()
    {
        QFETCH(quint32, packed);
        QFETCH(qint64, summary);
        QFETCH(qint64, flow);
        QCOMPARE(FPIconLoader::convertTime(packed), summary);
        QCOMPARE(FPIconLoader::convertFLWTime(packed), flow);
    }

    // A flow file's start that is no time is none in any zone; a valid one is read as packed.
    void flowStartInZones_data()
    {
        QTest::addColumn<QByteArray>("zone");
        for (const char *zone : {"UTC", "Asia/Kolkata", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe"})
            QTest::newRow(zone) << QByteArray(zone);
    }
    void flowStartInZones()
    {
        QFETCH(QByteArray, zone);
        const TestZone in(zone);
        const auto startOf = [](quint32 word) {
            QByteArray data(4, '\0');
            qToLittleEndian(word, data.data());
            return FPIconLoader::flowStart(data);
        };
        QCOMPARE(startOf(0x00002660u), qint64(-1));
        QCOMPARE(startOf(2964268650u | 0xF8000000u), qint64(-1));
        QCOMPARE(startOf(2964268650u), qint64(1552255476));
    }

    // Each kind has its own rule; the byte compares unsigned.
    void headerChecksum_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("body"); // bytes 0..510, zero-filled
        QTest::addColumn<int>("checksum");
        QTest::addColumn<bool>("matches");
        const QByteArray zeroSum("\x80\x80", 2); // sums to 0x00 mod 256
        QTest::newRow("summary starts at 0xFF") << int(FPIconLoader::FileKind::Summary) << zeroSum << 0xFF << true;
        QTest::newRow("detail starts at 0") << int(FPIconLoader::FileKind::Detail) << zeroSum << 0x00 << true;
        QTest::newRow("summary with the detail sum") << int(FPIconLoader::FileKind::Summary) << zeroSum << 0x00 << false;
        QTest::newRow("flow exclusive or") << int(FPIconLoader::FileKind::Flow) << QByteArray("\x0f\xf0\x01", 3) << 0xFE
                                           << true;
        QTest::newRow("detail byte above 0x7f") << int(FPIconLoader::FileKind::Detail) << QByteArray("\x90", 1) << 0x90
                                                << true;
    }

    void headerChecksum()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, body);
        QFETCH(int, checksum);
        QFETCH(bool, matches);
        QByteArray h = body;
        h.append(QByteArray(511 - h.size(), '\0'));
        h.append(char(checksum));
        QCOMPARE(FPIconLoader::headerChecksumMatches(h, FPIconLoader::FileKind(kind)), matches);
    }

    void headerWords()
    {
        const QByteArray h = header(Kind::Flow, "1234");
        QCOMPARE(FPIconLoader::headerWords(h), (QStringList{"FPH", "FLW", "0001", "SRN=1234", "ICON", "Auto"}));
        QCOMPARE(FPIconLoader::headerWords(header(Kind::Flow, "1234", {"A", "B"})),
                 (QStringList{"A", "B", "", "", "", ""}));
    }
};

QUILM_TEST_GUILESS_MAIN(TestFPIconLoader)
#include "tst_fpiconLoader.moc"
