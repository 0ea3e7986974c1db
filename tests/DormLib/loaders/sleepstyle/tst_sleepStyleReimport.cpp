// SleepStyle imports of a card with a damaged file followed by the intact card.

#include "DormLib/loaders/sleepstyle/sleepStyleLoader.h"

#include "support/reimportTest.h"
#include "support/sleepstyle/sleepStyleCard.h"
#include "support/testMain.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace sleepstylecard;

namespace {

const int kHeader = 512;
const int kRecord = 40;
// Where a detail file's records begin: after its header and its index block.
const int kDetailData = 512 + 2048;
// Detail records a night of an hour has (one per 6 minutes) and their size.
const int kNightRecords = 10;
const int kDetailRecord = 21;
// An EDF header of three signals.
const int kRecordingHeader = 256 * 4;

// Three nights of an hour, each with detail records and a recording of two minutes (the last night
// as last says); the first night's summary record in one file, the other two in a second.
Card threeNights(const Night &last = {})
{
    Card card = nightlyCard(QDate(2024, 3, 1), {Night(), Night(), last});
    const QByteArray summaries = card.files.take(QStringLiteral("SUM0001.FPH"));
    const QByteArray head = summaries.left(kHeader);
    card.files.insert(QStringLiteral("SUM0001.FPH"), head + summaries.mid(kHeader, kRecord));
    card.files.insert(QStringLiteral("SUM0002.FPH"), head + summaries.mid(kHeader + kRecord));
    return card;
}

} // namespace

class TestSleepStyleReimport : public ReimportTest
{
    Q_OBJECT

    std::unique_ptr<MachineLoader> makeLoader() const override { return std::make_unique<SleepStyleLoader>(); }
    QString loaderClass() const override { return QStringLiteral("SleepStyleLoader"); }
    void prepare() override { SleepStyleLoader().registerChannels(); }
    bool writeIntact() const override { return writeCard(threeNights()); }
    // The last night read while the device still recorded it: its first half hour, a minute of it
    // recorded.
    bool writePart() const override { return writeCard(threeNights({30, 1, 0})); }
    // The last night's start holds a longer recording of other pressures and flow.
    bool writeOtherUnderHeldId() const override { return writeCard(threeNights({90, 3, 7})); }
    // Writes the card's files, each anew.
    bool writeCard(const Card &card) const
    {
        // Whatever a damage left in a file's place goes first.
        const QString machine = machineFolder(folder(), card);
        QStringList paths;
        for (const QString &name : card.files.keys())
            paths << machine + QLatin1Char('/') + name;
        for (const QString &name : card.realtime.keys())
            paths << machine + QStringLiteral("/REALTIME/") + name;
        for (const QString &path : std::as_const(paths)) {
            QFile::remove(path);
            QDir(path).removeRecursively();
        }
        return write(folder(), card);
    }
    int importData() const override { return f().import(folder()); }
    int intactResult() const override { return 3; }
    int repeatResult() const override { return 0; }
    int cleanSessions() const override { return 3; }

    QString file(const QString &name) const { return machineFolder(folder(), threeNights()) + QLatin1Char('/') + name; }

private slots:
    // A card with a damaged file, then the intact card: every table holds what a clean import
    // holds, and the intact card once more adds nothing. A summary file that cannot be read loses
    // its sessions until the intact card gives them; a detail file or a recording that cannot be
    // read leaves its sessions without their events or waveforms until then. Each is named.
    void damagedCardThenIntact_data()
    {
        QTest::addColumn<QString>("name");
        ReimportCase::addDamageColumns();
        const QString second = QStringLiteral("SUM0002.FPH");
        const QString detail = QStringLiteral("DET0001.FPH");
        const QString recording = QStringLiteral("REALTIME/HRD00001.EDF");
        QTest::newRow("summary cut inside its last record")
            << second << "cut" << QString() << qint64(kHeader + kRecord + 20) << QByteArray() << 3 << 3
            << "it ends inside record 2";
        QTest::newRow("summary header bytes: the model number")
            << second << "bytes" << "SPSCAA" << qint64(3) << QByteArray("A") << 3 << 3 << "";
        QTest::newRow("a summary record's bytes: a pressure")
            << second << "bytes" << QString() << qint64(kHeader + 29) << QByteArray("\x30", 1) << 3 << 3 << "";
        QTest::newRow("a summary record's bytes: its day")
            << second << "bytes" << QString() << qint64(kHeader + kRecord) << QByteArray("\x00", 1) << 2 << 2
            << "record 2 holds no valid start";
        for (const char *kind : {"emptied", "folder", "link"})
            QTest::addRow("summary %s", kind) << second << kind << QString() << qint64(0) << QByteArray() << 1 << 1
                                              << "could not be read";
        QTest::newRow("detail cut inside the last night")
            << detail << "cut" << QString() << qint64(kDetailData + (2 * kNightRecords + 5) * kDetailRecord)
            << QByteArray() << 3 << 3 << "the records of entry 3 run past its end";
        QTest::newRow("detail header bytes: its terminator")
            << detail << "bytes" << QString() << qint64(kHeader - 1) << QByteArray(" ") << 3 << 3
            << "its header lacks the ';' terminator";
        QTest::newRow("a detail record's bytes: its flags")
            << detail << "bytes" << QString() << qint64(kDetailData + kNightRecords * kDetailRecord + 2)
            << QByteArray("\x3f", 1) << 3 << 3 << "";
        for (const char *kind : {"emptied", "folder", "link"})
            QTest::addRow("detail %s", kind) << detail << kind << QString() << qint64(0) << QByteArray() << 3 << 3
                                             << "could not be read";
        QTest::newRow("recording cut") << recording << "cut" << QString() << qint64(kRecordingHeader + 1000)
                                       << QByteArray() << 3 << 3 << "it is no EDF recording that can be read whole";
        QTest::newRow("recording header bytes: its start date")
            << recording << "bytes" << QString() << qint64(168) << QByteArray("xx") << 3 << 3
            << "it is no EDF recording that can be read whole";
        QTest::newRow("a recording's bytes: a flow sample")
            << recording << "bytes" << QString() << qint64(kRecordingHeader + 100) << QByteArray("\x11\x22", 2) << 3
            << 3 << "";
        for (const char *kind : {"emptied", "folder", "link"})
            QTest::addRow("recording %s", kind) << recording << kind << QString() << qint64(0) << QByteArray() << 3
                                                << 3 << "could not be read";
    }

    void damagedCardThenIntact()
    {
        QFETCH(QString, name);
        damagedThenIntact(file(name));
    }
};

QUILM_TEST_GUILESS_MAIN(TestSleepStyleReimport)
#include "tst_sleepStyleReimport.moc"
