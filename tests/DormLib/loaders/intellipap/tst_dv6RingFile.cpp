#include "DormLib/loaders/intellipap/dv6RingFile.h"
#include "DormLib/loaders/intellipap/intellipapLoader.h"

#include "support/intellipap/intellipapCard.h"
#include "support/logCapture.h"
#include "support/testMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtEndian>
#include <QtTest>

using namespace intellipapcard;

namespace {

// An 8-byte record whose time is the device time t.
QByteArray record(quint32 t)
{
    QByteArray r(8, '\0');
    qToLittleEndian<quint32>(t, r.data());
    return r;
}

// Device times of midday, day days into March 2024 (local time).
quint32 day(int d)
{
    return deviceTime(QDateTime(QDate(2024, 3, d), QTime(12, 0)));
}

bool write(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QList<quint32> readAll(DV6RingFile &ring)
{
    QList<quint32> times;
    while (const char *r = ring.get())
        times << qFromLittleEndian<quint32>(r);
    return times;
}

quint32 headerValue(const QString &path, int offset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray header = file.read(56);
    return header.size() == 56 ? qFromLittleEndian<quint32>(header.constData() + offset) : 0;
}

} // namespace

// The ring reader returns every record once, oldest first, and refuses files whose header
// does not fit them; the history writer keeps what the device overwrites.
class TestDV6RingFile : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    DV6Context m_context;

    QString card() const { return m_context.cardDataPath; }
    QString history() const { return m_context.historyPath; }

    // Slot i of the card's U.BIN holds the record of time i (recordIndex as given).
    bool writeSlots(int count, qint64 recordIndex, int extraBytes = 0)
    {
        QList<QByteArray> records;
        for (int i = 0; i < count; ++i)
            records << record(quint32(i));
        return write(card() + "/U.BIN", ringFile(8, records, quint32(count), recordIndex) + QByteArray(extraBytes, 'x'));
    }

    // A card U.BIN holding these days, wrapped at slot wrap.
    bool writeDays(const QList<int> &days, quint32 wrap)
    {
        QList<QByteArray> records;
        for (int d : days)
            records << record(day(d));
        return write(card() + "/U.BIN", ringFile(8, records, wrap));
    }

    QList<quint32> readCard()
    {
        DV6RingFile ring(m_context);
        if (ring.open(QStringLiteral("U.BIN")) != DV6RingFile::Opened)
            return {};
        return readAll(ring);
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_context = DV6Context();
        m_context.cardDataPath = m_dir->path() + "/DV6";
        m_context.historyPath = m_dir->path() + "/HISTORY";
        QVERIFY(QDir().mkpath(card()));
        QVERIFY(QDir().mkpath(history()));
    }

    void readsOldestFirst_data()
    {
        QTest::addColumn<qint64>("recordIndex");
        QTest::addColumn<int>("extraBytes");
        QTest::addColumn<QList<quint32>>("expected");
        QTest::newRow("wrapped") << qint64(2) << 0 << QList<quint32>{2, 3, 4, 0, 1};
        QTest::newRow("from slot 0") << qint64(0) << 0 << QList<quint32>{0, 1, 2, 3, 4};
        QTest::newRow("not yet wrapped") << qint64(5) << 0 << QList<quint32>{0, 1, 2, 3, 4};
        QTest::newRow("part of a record at the end") << qint64(4) << 5 << QList<quint32>{4, 0, 1, 2, 3};
    }
    void readsOldestFirst()
    {
        QFETCH(qint64, recordIndex);
        QFETCH(int, extraBytes);
        QVERIFY(writeSlots(5, recordIndex, extraBytes));
        QTEST(readCard(), "expected");
    }

    // A ring pointer past the records, no record length or no whole header: the file is
    // refused, saying why (the import names it), and no walk begins.
    void refusesDamagedFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        QList<QByteArray> five;
        for (int i = 0; i < 5; ++i)
            five << record(quint32(i));
        QByteArray noLength = ringFile(8, five, 0);
        noLength[17] = 0;
        QTest::newRow("pointer outside the file") << ringFile(8, five, 5, 6);
        QTest::newRow("pointer far outside") << ringFile(8, five, 5, 0xFFFFFFFF);
        QTest::newRow("record length 0") << noLength;
        QTest::newRow("short header") << QByteArray(40, '\0');
    }
    void refusesDamagedFiles()
    {
        QFETCH(QByteArray, file);
        QVERIFY(write(card() + "/U.BIN", file));
        LogCapture log;
        DV6RingFile ring(m_context);
        QCOMPARE(ring.open(QStringLiteral("U.BIN")), DV6RingFile::Damaged);
        QVERIFY(!ring.problem().isEmpty());
        QCOMPARE(ring.fileName(), card() + "/U.BIN");
        QCOMPARE(log.problems(), QStringList());
        QCOMPARE(ring.get(), nullptr);

        DV6RingFile missing(m_context);
        QCOMPARE(missing.open(QStringLiteral("E.BIN")), DV6RingFile::Missing);
    }

    // The first read starts a history file named after the oldest record; later reads append
    // only newer records and keep the header's count and newest time.
    void historyKeepsOverwrittenRecords()
    {
        m_context.writeHistory = true;
        QVERIFY(writeDays({1, 2, 3}, 1));
        QCOMPARE(readCard(), (QList<quint32>{day(1), day(2), day(3)}));
        const QString first = history() + "/U_20240301.BIN";
        QCOMPARE(listHistoryFiles(history(), "U.BIN", false), QStringList{"U_20240301.BIN"});
        QCOMPARE(headerValue(first, 18), 3u);
        QCOMPARE(headerValue(first, 51), day(3));

        {
            LogCapture log;
            QCOMPARE(readCard().size(), 3);
            QCOMPARE(log.texts(QtDebugMsg).filter("DV6 rb(close) wrote 0 records.").size(), 1);
        }
        // The device overwrote day 1.
        QVERIFY(writeDays({2, 3, 4}, 2));
        QCOMPARE(readCard(), (QList<quint32>{day(2), day(3), day(4)}));
        QCOMPARE(headerValue(first, 18), 4u);
        QCOMPARE(headerValue(first, 51), day(4));
        QCOMPARE(QFileInfo(first).size(), 56 + 4 * 8);

        // History mode reads every history file, oldest first.
        DV6Context fromHistory = m_context;
        fromHistory.readFromHistory = true;
        fromHistory.writeHistory = false;
        QVERIFY(write(history() + "/U_20240310.BIN", ringFile(8, {record(day(10))}, 1)));
        DV6RingFile ring(fromHistory);
        QCOMPARE(ring.open(QStringLiteral("U.BIN")), DV6RingFile::Opened);
        QCOMPARE(readAll(ring), (QList<quint32>{day(1), day(2), day(3), day(4), day(10)}));
    }

    // A history file past its size limit is closed for good: the next begins at the date of
    // its newest record, or appending goes on when that is its own name.
    void historyStartsNewFileWhenFull_data()
    {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("new file") << "U_20240301.BIN" << QStringList{"U_20240301.BIN", "U_20240302.BIN"};
        QTest::newRow("same date") << "U_20240302.BIN" << QStringList{"U_20240302.BIN"};
    }
    void historyStartsNewFileWhenFull()
    {
        QFETCH(QString, existing);
        QByteArray full = ringFile(8, {record(day(1)), record(day(2))}, 2);
        qToLittleEndian<quint32>(day(2), full.data() + 51);
        QVERIFY(write(history() + "/" + existing, full));
        QVERIFY(writeDays({2, 3}, 0));
        m_context.writeHistory = true;
        DV6RingFile ring(m_context);
        ring.history().maxFileSize = 20;
        QCOMPARE(ring.open(QStringLiteral("U.BIN")), DV6RingFile::Opened);
        QCOMPARE(readAll(ring).size(), 2);
        ring.close();
        QTEST(listHistoryFiles(history(), "U.BIN", false), "files");
        const QString newest = history() + "/" + listHistoryFiles(history(), "U.BIN", true).first();
        QCOMPARE(headerValue(newest, 51), day(3));
    }

    // Without history writing nothing is opened or written.
    void noHistoryWhenOff()
    {
        QVERIFY(writeDays({1, 2}, 0));
        QCOMPARE(readCard().size(), 2);
        QVERIFY(QDir(history()).isEmpty());
    }
};

QUILM_TEST_GUILESS_MAIN(TestDV6RingFile)
#include "tst_dv6RingFile.moc"
