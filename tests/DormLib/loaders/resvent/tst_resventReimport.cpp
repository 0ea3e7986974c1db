// Resvent imports of a card with a damaged file followed by the intact card.

#include "DormLib/loaders/resvent/resventLoader.h"

#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/logCapture.h"
#include "support/reimportTest.h"
#include "support/resvent/resventCard.h"
#include "support/sourceDamage.h"
#include "support/testMain.h"

#include <QFile>
#include <QtTest>

namespace {

const QString kSerial = QStringLiteral("RV22A0001");
// 2023-11-14 22:13:20 on the device's clock.
const qint64 kStart = 1700000000;
const QDate kDay(2023, 11, 14);

typedef QList<QPair<QDate, resventcard::Session>> CardSessions;

// Two sessions on the first record day (the first with three events), one on the second; the
// last night lastMinutes long (read while the device still recorded it: fewer than 3).
CardSessions sessions(int lastMinutes = 3)
{
    return {{kDay, resventcard::night(QStringLiteral("01"), kStart, 25)},
            {kDay, resventcard::night(QStringLiteral("02"), kStart + 1800, 3)},
            {kDay.addDays(1), resventcard::night(QStringLiteral("01"), kStart + 86400, lastMinutes)}};
}

// The signal files' layout as the builder writes them: W, two channels of 25 samples a block;
// P, three channels of one.
const qint64 kWaveformData = 36 + 2 * 32;
const qint64 kWaveformBlock = 2 * 25 * 2;
const qint64 kParameterData = 36 + 3 * 32;
const qint64 kParameterBlock = 3 * 2;

} // namespace

class TestResventReimport : public ReimportTest
{
    Q_OBJECT

    std::unique_ptr<MachineLoader> makeLoader() const override { return std::make_unique<ResventLoader>(); }
    QString loaderClass() const override { return QStringLiteral("ResventLoader"); }
    void prepare() override { ResventLoader().registerChannels(); }
    bool writeIntact() const override { return writeCard(sessions()); }
    bool writePart() const override { return writeCard(sessions(2)); }
    // A card swapped or formatted: the first record day's STAT01 another recording, from 23:30 for
    // 40 minutes, and two new nights.
    bool writeOtherUnderHeldId() const override
    {
        CardSessions other = sessions();
        other[0].second = resventcard::night(QStringLiteral("01"), kStart + 4600, 40);
        for (int day = 2; day <= 3; ++day)
            other.append({kDay.addDays(day), resventcard::night(QStringLiteral("01"), kStart + day * 86400, 3)});
        return writeCard(other);
    }
    int otherDataAddsSessions() const override { return 2; }
    int importData() const override { return f().import(card()); }
    int intactResult() const override { return 3; }
    int repeatResult() const override { return 0; }
    int cleanSessions() const override { return 3; }

    QString card() const { return folder() + QStringLiteral("/card"); }
    bool writeCard(const CardSessions &nights) const
    {
        if (!resventcard::writeConfig(card(), resventcard::cpapConfig(kSerial)))
            return false;
        // Every file anew: what a damage left in its place goes.
        for (const auto &[day, session] : nights) {
            const QMap<QString, QByteArray> files = resventcard::sessionFiles(session);
            for (auto it = files.cbegin(); it != files.cend(); ++it) {
                if (!ReimportCase::rewrite(resventcard::dayFolder(card(), day) + QLatin1Char('/') + it.key(),
                                           it.value()))
                    return false;
            }
        }
        return true;
    }

private slots:
    // A card with a damaged file of its first session, then the intact card: every table holds
    // what a clean import holds, and the intact card once more adds nothing. A STAT file that
    // cannot be read leaves its session out; a signal or event file that cannot be read whole is
    // named and the session keeps what was read, until the intact card replaces it.
    void damagedCardThenIntact_data()
    {
        QTest::addColumn<QString>("file");
        ReimportCase::addDamageColumns();
        const QString noLength = "it holds no valid start and length";
        QTest::newRow("STAT cut before its length")
            << "STAT01" << "cut" << "secUsed" << qint64(0) << QByteArray() << 2 << 2 << noLength;
        QTest::newRow("STAT bytes: its start")
            << "STAT01" << "bytes" << "secStart=" << qint64(9 + 8) << QByteArray("9") << 3 << 3 << "";
        for (const char *kind : {"emptied", "folder", "link"})
            QTest::addRow("STAT %s", kind) << "STAT01" << kind << QString() << qint64(0) << QByteArray() << 2 << 2
                                           << "could not be read";

        QTest::newRow("EV cut inside its first line")
            << "EV01" << "cut" << "Duration" << qint64(0) << QByteArray() << 3 << 3 << "line 1 is no event line";
        QTest::newRow("EV bytes: an event's type")
            << "EV01" << "bytes" << "EventType=17" << qint64(11) << QByteArray("9") << 3 << 3 << "";

        QTest::newRow("W cut inside a block")
            << "W01_000" << "cut" << QString() << kWaveformData + 50 * kWaveformBlock + 30 << QByteArray() << 3 << 3
            << "it ends inside block 51";
        QTest::newRow("W header bytes: the block's length")
            << "W01_000" << "bytes" << QString() << qint64(16) << QByteArray("\0", 1) << 3 << 3
            << "its block duration is 0";
        QTest::newRow("W a block's bytes: a flow sample")
            << "W01_000" << "bytes" << QString() << kWaveformData + 7 * kWaveformBlock + 10 << QByteArray("\x7f", 1)
            << 3 << 3 << "";
        for (const char *kind : {"emptied", "folder", "link"})
            QTest::addRow("W %s", kind) << "W01_000" << kind << QString() << qint64(0) << QByteArray() << 3 << 3
                                        << "could not be read";

        QTest::newRow("P cut inside a block")
            << "P01_000" << "cut" << QString() << kParameterData + 10 * kParameterBlock + 3 << QByteArray() << 3 << 3
            << "it ends inside block 11";
        QTest::newRow("P header bytes: a channel's samples per block")
            << "P01_000" << "bytes" << QString() << qint64(36 + 32 + 30) << QByteArray("\0", 1) << 3 << 3
            << "its channel 1 has no samples per block";
    }

    void damagedCardThenIntact()
    {
        QFETCH(QString, file);
        damagedThenIntact(resventcard::dayFolder(card(), kDay) + QLatin1Char('/') + file);
    }

    // The intact card, then the card with a file gone, unreadable or changed where the session
    // cannot be read again: what was stored stays. Ids follow the place of a STAT file in its
    // day, so the session after a STAT file that left the card is not read over the one before.
    void storedSessionsStay_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind"); // "removed" or a sourcedamage kind
        QTest::addColumn<qint64>("at");
        QTest::addColumn<bool>("cutOff");  // the sessions before the second day are not imported
        QTest::addColumn<QString>("named");
        // The header and "secStart=1700000000\n": the STAT file cut before "secUsed".
        const qint64 statLength = 4 + 20;
        QTest::newRow("STAT removed") << "STAT01" << "removed" << qint64(0) << false << "";
        QTest::newRow("W removed") << "W01_000" << "removed" << qint64(0) << false << "";
        QTest::newRow("W emptied") << "W01_000" << "emptied" << qint64(0) << false << "it is empty";
        QTest::newRow("STAT a folder") << "STAT01" << "folder" << qint64(0) << false << "it is a folder, not a file";
        QTest::newRow("STAT without its length")
            << "STAT01" << "cut" << statLength << false << "it holds no valid start and length";
        QTest::newRow("W changed, older than the cut-off")
            << "W01_000" << "cut" << kWaveformData + 10 * kWaveformBlock << true << "";
    }
    void storedSessionsStay()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        QFETCH(qint64, at);
        QFETCH(bool, cutOff);
        QFETCH(QString, named);
        QVERIFY(writeIntact());
        QCOMPARE(importData(), 3);
        const QString path = resventcard::dayFolder(card(), kDay) + QLatin1Char('/') + file;
        if (kind == "removed") {
            QVERIFY(QFile::remove(path));
        } else {
            QVERIFY(sourcedamage::apply(path, kind, at));
        }
        if (cutOff) {
            f().profile()->session->setIgnoreOlderSessions(true);
            f().profile()->session->setIgnoreOlderSessionsDate(kDay.addDays(1));
        }
        LogCapture log;
        QCOMPARE(importData(), 0);
        const QString diff = m_case.differenceFromClean();
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        QVERIFY(log.texts(QtDebugMsg).filter(QStringLiteral("is read again")).isEmpty());
        if (named.isEmpty()) {
            QCOMPARE(log.problems(), QStringList());
        } else {
            QVERIFY2(ReimportCase::warnsAbout(log, loaderClass(), path)
                         && !log.problems().filter(path).filter(named).isEmpty(),
                     qPrintable(log.problems().join('\n')));
            QCOMPARE(f().skippedFiles().size(), 1);
        }
    }
};

QUILM_TEST_GUILESS_MAIN(TestResventReimport)
#include "tst_resventReimport.moc"
