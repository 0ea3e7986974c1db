// Sefam imports of a card with a damaged file followed by the intact card.

#include "DormLib/loaders/sefam/sefamLoader.h"

#include "support/reimportTest.h"
#include "support/sefam/sefamCard.h"
#include "support/testMain.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace sefamcard;

namespace {

const QDateTime kNight(QDate(2024, 5, 1), QTime(22, 0, 0));
const qint64 kEpoch = 1714600000;
const int kMinutes = 20;
// A record file's long header, and a 10 Hz channel's records (100 samples, checksum, number).
const int kHeader = 71;
const int kRecord = 103;
// Where the archive's ring begins.
const int kRing = 65691;

// Three nights: the first with settings and events in its log, the second with events only (it
// carries the first's settings), the third without a log (settings and events from the archive),
// lastMinutes long at the pressure lastPressure.
QList<Folder> folders(int lastMinutes = kMinutes, quint8 lastPressure = 100)
{
    QList<Folder> nights;
    for (int n = 0; n < 3; ++n)
        nights << nightFolder(QStringLiteral("DATA_%1").arg(n + 1), kNight.addDays(n), kEpoch + n * 86400,
                              n == 2 ? lastMinutes : kMinutes, n == 2 ? lastPressure : 100);
    nights[0].log = logRecord(kEpoch + 5, 2, (90 << 8) | 30, settingsPayload(40, 15, 150, 50, 0, 0x01, 2))
        + logRecord(kEpoch + 600, 3, 125) + logRecord(kEpoch + 700, 5, 0);
    const qint64 second = kEpoch + 86400;
    nights[1].log = logRecord(second + 60, 7, 0) + logRecord(second + 300, 3, 100) + logRecord(second + 400, 8, 0);
    return nights;
}

// The block of the third night, minutes long.
QByteArray archive(int minutes = kMinutes)
{
    ArchiveBlock block;
    block.minutes = minutes;
    block.minTenths = 45;
    block.maxTenths = 110;
    block.events[3].obstructive = 1;
    block.totals[0] = 1;
    return archiveFile({block});
}

} // namespace

class TestSefamReimport : public ReimportTest
{
    Q_OBJECT

    std::unique_ptr<MachineLoader> makeLoader() const override { return std::make_unique<SefamLoader>(); }
    QString loaderClass() const override { return QStringLiteral("SefamLoader"); }
    void prepare() override { SefamLoader().registerChannels(); }
    bool writeIntact() const override { return writeCard(kMinutes); }
    // The last night read while the device still recorded it: its first 10 minutes, and its
    // archive block as far.
    bool writePart() const override { return writeCard(kMinutes / 2); }
    // The last night's folder holding another recording from its start, longer and at another
    // pressure (the nearest two recordings come to one id, their start in seconds).
    bool writeOtherUnderHeldId() const override { return writeCard(kMinutes + 10, 110); }
    bool writeCard(int lastMinutes, quint8 lastPressure = 100) const
    {
        // Whatever a damage left in a file's place goes first.
        for (const Folder &f : folders(lastMinutes, lastPressure)) {
            for (const char *extension : {"INI", "FLW", "PRE", "LK", "LOG"}) {
                const QString path = file(f.name, QString::fromLatin1(extension));
                QFile::remove(path);
                QDir(path).removeRecursively();
            }
            if (!writeFolder(root(), f))
                return false;
        }
        return ReimportCase::rewrite(archivePath(), archive(lastMinutes));
    }
    int importData() const override { return f().import(folder()); }
    int intactResult() const override { return 3; }
    int repeatResult() const override { return 0; }
    int cleanSessions() const override { return 3; }

    QString root() const { return folder() + QStringLiteral("/1200R/0001"); }
    QString file(const QString &night, const QString &extension) const
    {
        return root() + QLatin1Char('/') + night + QLatin1Char('/') + night + QLatin1Char('.') + extension;
    }
    QString archivePath() const { return root() + QStringLiteral("/0001.RAM"); }

private slots:
    // A card with a damaged file, then the intact card: every table holds what a clean import
    // holds, and the intact card once more adds nothing. A record file or log that cannot be read
    // whole is named and its session keeps what could be read; a folder without its channel list
    // is named and its session waits for the intact card; an archive that cannot be read is named
    // and the session that needs it takes carried settings and no events.
    void damagedCardThenIntact_data()
    {
        QTest::addColumn<QString>("night");
        QTest::addColumn<QString>("extension");
        ReimportCase::addDamageColumns();
        QTest::newRow("flow cut inside a record")
            << "DATA_2"
            << "FLW"
            << "cut" << QString() << qint64(kHeader + 50 * kRecord + 40) << QByteArray() << 3 << 3
            << "is not a multiple of record size 103";
        QTest::newRow("flow header bytes: its mark")
            << "DATA_2"
            << "FLW"
            << "bytes" << QString() << qint64(0) << QByteArray("x") << 3 << 3 << "bad or missing #03/ header";
        QTest::newRow("a flow record's bytes: a sample")
            << "DATA_2"
            << "FLW"
            << "bytes" << QString() << qint64(kHeader + 10 * kRecord + 5) << QByteArray("\x20", 1) << 3 << 3
            << "it stops at record 10 of 120 (checksum mismatch)";
        QTest::newRow("a flow record's bytes: two samples, the same sum")
            << "DATA_2"
            << "FLW"
            << "bytes" << QString() << qint64(kHeader + 10 * kRecord + 5) << QByteArray("\x80\x7e", 2) << 3 << 3
            << "";
        for (const char *kind : {"emptied", "folder", "link"})
            QTest::addRow("flow %s", kind) << "DATA_2"
                                           << "FLW" << kind << QString() << qint64(0) << QByteArray() << 3 << 3
                                           << "could not be read";
        QTest::newRow("log cut inside a record")
            << "DATA_2"
            << "LOG"
            << "cut" << QString() << qint64(kHeader + 49 + 20) << QByteArray() << 3 << 3 << "it ends inside record 2";
        QTest::newRow("a log record's bytes: an event's kind")
            << "DATA_2"
            << "LOG"
            << "bytes" << QString() << qint64(kHeader + 8) << QByteArray("\x03", 1) << 3 << 3 << "";
        QTest::newRow("the settings record's bytes: the ramp, carried to the next night")
            << "DATA_1"
            << "LOG"
            << "bytes" << QString() << qint64(kHeader + 11) << QByteArray("\x30", 1) << 3 << 3 << "";
        QTest::newRow("channel list emptied") << "DATA_2"
                                              << "INI"
                                              << "emptied" << QString() << qint64(0) << QByteArray() << 2 << 2
                                              << "it is empty";
        QTest::newRow("an archive block's bytes: a minute's events")
            << QString() << "RAM"
            << "bytes" << QString() << qint64(kRing + 88 + 6 * 5 + 2) << QByteArray("\x01", 1) << 3 << 3 << "";
        for (const char *kind : {"emptied", "folder", "link"})
            QTest::addRow("archive %s", kind) << QString() << "RAM" << kind << QString() << qint64(0) << QByteArray()
                                              << 3 << 3 << "could not be read";
    }

    void damagedCardThenIntact()
    {
        QFETCH(QString, night);
        QFETCH(QString, extension);
        damagedThenIntact(night.isEmpty() ? archivePath() : file(night, extension));
    }

    // Each file of a stored night changed, the recording it holds the same (its start and length),
    // then put back: the night is read again each time, never refused for the id it is held under.
    void changedThenPutBack_data()
    {
        QTest::addColumn<QString>("night");
        QTest::addColumn<QString>("extension");
        addChangeColumns();
        const qint64 tenthRecord = kHeader + 10 * kRecord + 5;
        QTest::newRow("channel list: its version") << "DATA_1" << "INI" << "Version=1." << qint64(10) << QByteArray("3");
        QTest::newRow("flow: two samples, the same sum")
            << "DATA_1" << "FLW" << QString() << tenthRecord << QByteArray("\x80\x7e", 2);
        QTest::newRow("pressure: two samples, the same sum")
            << "DATA_1" << "PRE" << QString() << tenthRecord << QByteArray("\x65\x63", 2);
        QTest::newRow("leak: two samples, the same sum")
            << "DATA_1" << "LK" << QString() << qint64(kHeader + 10 * 13 + 5) << QByteArray("\x0b\x09", 2);
        QTest::newRow("log: the settings' ramp")
            << "DATA_1" << "LOG" << QString() << qint64(kHeader + 11) << QByteArray("\x30", 1);
        QTest::newRow("archive: a minute's events")
            << QString() << "RAM" << QString() << qint64(kRing + 88 + 6 * 5 + 2) << QByteArray("\x01", 1);
    }
    void changedThenPutBack()
    {
        QFETCH(QString, night);
        QFETCH(QString, extension);
        changedFileThenPutBack(night.isEmpty() ? archivePath() : file(night, extension));
    }
};

QUILM_TEST_GUILESS_MAIN(TestSefamReimport)
#include "tst_sefamReimport.moc"
