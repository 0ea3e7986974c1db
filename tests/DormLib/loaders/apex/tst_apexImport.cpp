#include "DormLib/loaders/apex/apexLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "support/apex/apexCard.h"
#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testDatabase.h"
#include "support/testMain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace apexcard;

namespace {

QDateTime at(int day, int hour, int minute)
{
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute));
}

qint64 id(const QDateTime &t)
{
    return t.toSecsSinceEpoch();
}

bool startsAny(const QStringList &lines, const QString &text)
{
    return std::any_of(lines.begin(), lines.end(), [&text](const QString &l) { return l.startsWith(text); });
}

} // namespace

// Apex cards imported as the application imports them.
class TestApexImport : public QObject
{
    Q_OBJECT

    std::unique_ptr<LoaderImportFixture> m_import;
    std::unique_ptr<QTemporaryDir> m_card;

    QString card() const { return m_card->path(); }
    QString rows(const QString &sql) const { return storedtables::rows(sql).join('\n'); }
    int eventCount(const QDateTime &start, ChannelID channel) const { return m_import->eventCount(id(start), int(channel)); }
    QVariant setting(const QDateTime &start, ChannelID channel) const
    {
        return m_import->db().scalar(QStringLiteral("SELECT st.value FROM session_settings st JOIN sessions s ON "
                                                    "s.id = st.session_id WHERE s.session_id = %1 AND st.channel_id = %2")
                                         .arg(id(start))
                                         .arg(channel));
    }

    // Nights of 1 March (APAP, 300 minutes of detail but a summary of 200), 2 March (CPAP,
    // summary only) and 3 March (start equals end).
    QList<Summary> nights() const
    {
        return {{at(1, 22, 0), at(2, 1, 20), 8, 24, 95, 20},
                {at(2, 22, 0), at(3, 6, 0), 20, 20, 100, 12},
                {at(3, 22, 0), at(3, 22, 0), 8, 24, 95, 20}};
    }
    QList<Detail> detail() const
    {
        QList<Minute> minutes(300, Minute{85, 0, 0, 0, 0});
        minutes[10] = Minute{120, 0, 3, 1, 2};
        minutes[11] = Minute{120, 60, 3, 1, 2}; // not counted
        return {{at(1, 22, 0), minutes}};
    }

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        ApexLoader::Register();
    }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }
    void init()
    {
        m_import = std::make_unique<LoaderImportFixture>();
        QVERIFY(m_import->open(std::make_unique<ApexLoader>()));
        m_card = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        m_import.reset();
        m_card.reset();
    }

    // Sessions, settings, waveform and events; the card is backed up; a second import after a
    // restart adds nothing.
    void cardImports()
    {
        m_import->profile()->session->setBackupCardData(true);
        const QList<Detail> minutes = detail();
        QVERIFY(writeCard(card() + QStringLiteral("/APAPDATA/00000000"), nights(), &minutes));
        LogCapture log;
        QCOMPARE(m_import->import(card()), 2);
        QVERIFY(startsAny(log.texts(QtWarningMsg), QStringLiteral("ApexLoader: skipping session with non-positive duration")));

        QCOMPARE(rows("SELECT loader_name, serial_number, brand, model, model_number FROM machines"),
                 QStringLiteral("ApexLoader||Apex Medical|XT Auto|XT Auto"));
        const QDateTime detailed = at(1, 22, 0);
        const QDateTime summary = at(2, 22, 0);
        // The waveform's 300 minutes outlast the summary's end.
        QCOMPARE(rows("SELECT session_id, start_time, end_time FROM sessions ORDER BY 1"),
                 QStringLiteral("%1|%2|%3\n%4|%5|%6")
                     .arg(id(detailed))
                     .arg(detailed.toMSecsSinceEpoch())
                     .arg(detailed.addSecs(300 * 60).toMSecsSinceEpoch())
                     .arg(id(summary))
                     .arg(summary.toMSecsSinceEpoch())
                     .arg(at(3, 6, 0).toMSecsSinceEpoch()));
        QCOMPARE(eventCount(detailed, ch::Pressure), 300);
        QCOMPARE(eventCount(detailed, ch::LeakTotal), 2);
        QCOMPARE(eventCount(detailed, ch::Apnea), 3);
        QCOMPARE(eventCount(detailed, ch::Hypopnea), 1);
        QCOMPARE(eventCount(detailed, ch::VSnore), 2);
        QCOMPARE(setting(detailed, ch::PAPMode).toInt(), 2);
        QCOMPARE(setting(detailed, ch::PressureMin).toDouble(), 4.0);
        QCOMPARE(setting(detailed, ch::PressureMax).toDouble(), 12.0);
        QCOMPARE(eventCount(summary, ch::Pressure), 2);
        QCOMPARE(eventCount(summary, ch::LeakTotal), 2);
        QCOMPARE(eventCount(summary, ch::Apnea), 0);
        QCOMPARE(setting(summary, ch::PAPMode).toInt(), 1);
        QCOMPARE(setting(summary, ch::Pressure).toDouble(), 10.0);

        // The leak list of the detailed night ends at the summary's end.
        Machine *machine = m_import->machine(QString());
        QVERIFY(machine);
        const QString backup = machine->getBackupPath() + QStringLiteral("APAPDATA/00000000/");
        QVERIFY(QFile::exists(backup + QStringLiteral("00000000.APF")));
        QVERIFY(QFile::exists(backup + QStringLiteral("00000000.APE")));
        Session *s = machine->SessionExists(SessionID(id(detailed)));
        QVERIFY(s && s->OpenEvents());
        const EventList *leak = s->eventlist().value(ch::LeakTotal).value(0);
        QVERIFY(leak);
        QCOMPARE(leak->time(1), at(2, 1, 20).toMSecsSinceEpoch());

        QVERIFY(m_import->reopen());
        const auto before = m_import->snapshot();
        QCOMPARE(m_import->import(card()), 0);
        QCOMPARE(m_import->snapshot(), before);
        // The backup itself imports as a card, without a copy of itself inside.
        QCOMPARE(m_import->import(m_import->machine(QString())->getBackupPath()), 0);
        QVERIFY(!QFile::exists(backup + QStringLiteral("APAPDATA")));
    }

    // Where the summary file may lie, and what is not a card.
    void recognised_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("detected");
        QTest::newRow("card root") << QString() << QStringLiteral("00000000.APF") << 21250 << true;
        QTest::newRow("00000000 folder") << QStringLiteral("00000000") << QStringLiteral("00000000.APF") << 21250 << true;
        QTest::newRow("lower-case apapdata") << QStringLiteral("apapdata/00000000") << QStringLiteral("00000000.APF") << 21250 << true;
        QTest::newRow("two levels elsewhere") << QStringLiteral("x/00000000") << QStringLiteral("00000000.APF") << 21250 << false;
        QTest::newRow("lower-case file name") << QString() << QStringLiteral("00000000.apf") << 21250 << false;
        QTest::newRow("one byte short") << QString() << QStringLiteral("00000000.APF") << 21249 << false;
        QTest::newRow("first record empty") << QString() << QStringLiteral("00000000.APF") << 0 << false;
    }
    void recognised()
    {
        QFETCH(QString, folder);
        QFETCH(QString, fileName);
        QFETCH(int, size);
        QFETCH(bool, detected);
        const QString dir = folder.isEmpty() ? card() : card() + QLatin1Char('/') + folder;
        QVERIFY(QDir().mkpath(dir));
        QByteArray data = summaryFile(size == 0 ? QList<Summary>() : nights());
        data.truncate(qMax(size, 0) == 0 ? data.size() : size);
        QFile file(dir + QLatin1Char('/') + fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
        file.close();
        ApexLoader loader;
        QCOMPARE(loader.Detect(card()), detected);
        if (!detected) {
            QCOMPARE(m_import->import(card()), -1);
            QCOMPARE(m_import->scalar(QStringLiteral("SELECT COUNT(*) FROM machines")), 0);
        }
    }

    // A missing or damaged detail file leaves summary-only sessions, with a warning; a damaged one
    // is named and noted for the run's summary.
    void detailUnavailable_data()
    {
        QTest::addColumn<QByteArray>("detailBytes"); // empty: no file
        QTest::addColumn<QString>("warning");
        QTest::newRow("missing") << QByteArray() << "ApexLoader: .APE detail unavailable; importing summaries only";
        QTest::newRow("wrong size") << QByteArray(1000, '\0')
                                    << "ApexLoader::Open: %1/00000000.APE could not be read: it is no detail file of "
                                       "20482 bytes; the sessions are imported from their summaries";
    }
    void detailUnavailable()
    {
        QFETCH(QByteArray, detailBytes);
        QFETCH(QString, warning);
        m_import->profile()->session->setBackupCardData(false);
        QVERIFY(writeCard(card(), nights(), nullptr));
        if (!detailBytes.isEmpty()) {
            QFile file(card() + QStringLiteral("/00000000.APE"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(detailBytes);
        }
        LogCapture log;
        QCOMPARE(m_import->import(card()), 2);
        QCOMPARE(log.count(QtWarningMsg, warning.arg(card())), 1);
        QCOMPARE(m_import->skippedFiles().size(), detailBytes.isEmpty() ? 0 : 1);
        QCOMPARE(eventCount(at(1, 22, 0), ch::Pressure), 2);
        // With backups off the card is not copied.
        QVERIFY(!QDir(m_import->machine(QString())->getBackupPath()).exists(QStringLiteral("APAPDATA")));
    }
};

QUILM_TEST_GUILESS_MAIN(TestApexImport)
#include "tst_apexImport.moc"
