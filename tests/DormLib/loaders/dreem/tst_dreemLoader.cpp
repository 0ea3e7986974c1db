// Dreem exports imported as the window's file import runs them: nights, the hypnogram's epochs
// on the 30-second grid, figures, refused files and imports that must add nothing.

#include "DormLib/common/prompts.h"
#include "DormLib/loaders/dreem/dreemLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"

#include "support/dreem/dreemExport.h"
#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/sleepstage/fileImport.h"
#include "support/sleepstage/fileLoaderHarness.h"
#include "support/storedProfile.h"
#include "support/testMain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const int kSleepStage = 0x2000;

} // namespace

class TestDreemLoader : public QObject
{
    Q_OBJECT

    fileimport::Harness<DreemLoader> m_h;

    QString write(const QList<dreemexport::Night> &nights)
    {
        const QString path = m_h.dir->filePath(QStringLiteral("dreem.csv"));
        return dreemexport::write(path, nights) ? path : QString();
    }
    int import(const QString &path) { return m_h.import({path}); }
    Session *session(const QDateTime &start) const
    {
        Machine *m = m_h.fixture->machine(QString());
        return m ? m->SessionExists(SessionID(start.toSecsSinceEpoch())) : nullptr;
    }
    int nights() const { return m_h.fixture->scalar(QStringLiteral("SELECT COUNT(*) FROM sessions")); }

private slots:
    void initTestCase() { StoredProfile::prepareProcess(); }
    void cleanupTestCase() { StoredProfile::finishProcess(); }

    void init() { QVERIFY(m_h.open()); }
    void cleanup() { m_h.close(); }

    void nightWithFigures()
    {
        QCOMPARE(import(write({{"2021-05-01T23:10:05+02:00", "2021-05-02T06:40:05+02:00", "[WAKE,Light,NA,Deep]"}})),
                 1);
        QCOMPARE(m_h.loader->results, QList<int>{1});
        const QDateTime start = QDateTime::fromString(QStringLiteral("2021-05-01T23:10:05+02:00"), Qt::ISODate);
        Session *s = session(start);
        QVERIFY(s);
        QCOMPARE(s->machine()->loaderName(), QStringLiteral("Dreem"));
        QCOMPARE(s->first(), start.toMSecsSinceEpoch());
        QCOMPARE(s->last(), start.toMSecsSinceEpoch() + 7 * 3600 * 1000 + 30 * 60 * 1000);
        const QHash<ChannelID, QVariant> &set = s->settings();
        QCOMPARE(set.value(ch::TimeToZ).toInt(), 7);
        QCOMPARE(set.value(ch::TimeInLight).toInt(), 200);
        QCOMPARE(set.value(ch::TimeInDeep).toInt(), 70);
        QCOMPARE(set.value(ch::TimeInREM).toInt(), 90);
        QCOMPARE(set.value(ch::TimeInWake).toInt(), 25);
        QCOMPARE(set.value(ch::Awakenings).toInt(), 4);
        QCOMPARE(set.value(ch::ZeoZQ).toInt(), 93);
        // Epoch 1 on the grid's next line (+25 s), then 30 s apart; NA ends a run, the stop the last.
        QCOMPARE(fileimport::runs(s, kSleepStage, start.toMSecsSinceEpoch()),
                 (QStringList{"0:-1 25:-3 55:-3", "85:-4 27000:-4"}));
    }

    // Where the epochs fall: (start, stop, hypnogram, runs in seconds after the start, warnings).
    void epochs_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("hypnogram");
        QTest::addColumn<QStringList>("runs");
        QTest::addColumn<int>("warnings");

        QTest::newRow("start off the grid") << "2021-05-01T23:10:05"
                                            << "2021-05-01T23:30:00"
                                            << "[WAKE,REM,Light]" << QStringList{"0:-1 25:-2 55:-3 1195:-3"} << 0;
        // A start on the grid gives epoch 1 its own 30 seconds, not the start's time again.
        QTest::newRow("start on the grid") << "2021-05-01T23:10:00"
                                           << "2021-05-01T23:30:00"
                                           << "[WAKE,REM,Light]" << QStringList{"0:-1 30:-2 60:-3 1200:-3"} << 0;
        QTest::newRow("epochs outlast the stop")
            << "2021-05-01T23:10:00"
            << "2021-05-01T23:11:00"
            << "[WAKE,REM,Light,Deep,Deep]" << QStringList{"0:-1 30:-2 60:-3 60:-4 60:-4 60:-4"} << 1;
        // One warning names the row and its first unknown epoch.
        QTest::newRow("unknown texts store nothing, time passes")
            << "2021-05-01T23:10:00"
            << "2021-05-01T23:30:00"
            << "[WAKE,wake, Light,Light]" << QStringList{"0:-1 90:-3 1200:-3"} << 1;
        QTest::newRow("empty hypnogram") << "2021-05-01T23:10:00"
                                         << "2021-05-01T23:30:00"
                                         << "" << QStringList{} << 1;
    }
    void epochs()
    {
        QFETCH(QString, start);
        QFETCH(QString, stop);
        QFETCH(QString, hypnogram);
        QFETCH(QStringList, runs);
        QFETCH(int, warnings);

        LogCapture log;
        QCOMPARE(import(write({{start, stop, hypnogram}})), 1);
        QCOMPARE(fileimport::warningsNaming(log, {"Dreem", "columns"}).size(), warnings);
        const QDateTime begin = QDateTime::fromString(start, Qt::ISODate);
        Session *s = session(begin);
        QVERIFY(s);
        QCOMPARE(s->last(), QDateTime::fromString(stop, Qt::ISODate).toMSecsSinceEpoch());
        QCOMPARE(fileimport::runs(s, kSleepStage, begin.toMSecsSinceEpoch()), runs);
    }

    // Rows with a field that does not parse are skipped with a warning that names the file, the
    // row and the field; the file is noted for the run's summary.
    void invalidRows_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("reason");

        QTest::newRow("fraction in sleep efficiency") << "efficiency"
                                                      << "93.5"
                                                      << "its Sleep efficiency \"93.5\" is not a whole number";
        QTest::newRow("duration without seconds") << "onset"
                                                  << "0:07"
                                                  << "its Sleep Onset Duration \"0:07\" is no duration";
        QTest::newRow("awakenings not a number") << "awakenings"
                                                 << "many"
                                                 << "its Number of awakenings \"many\" is not a whole number";
        QTest::newRow("no stop time") << "stop"
                                      << ""
                                      << "its Stop Time \"\" is no date and time after the start";
        // A session without a length would be stored without an end.
        QTest::newRow("stop at the start")
            << "stop"
            << "2021-05-01T23:10:00"
            << "its Stop Time \"2021-05-01T23:10:00\" is no date and time after the start";
        QTest::newRow("no start time") << "start"
                                       << "05/01/2021 23:10"
                                       << "its Start Time \"05/01/2021 23:10\" is no date and time";
    }
    void invalidRows()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, reason);

        dreemexport::Night bad{"2021-05-01T23:10:00", "2021-05-02T06:00:00", "[WAKE]"};
        if (column == "efficiency")
            bad.efficiency = value;
        else if (column == "onset")
            bad.onset = value;
        else if (column == "awakenings")
            bad.awakenings = value;
        else if (column == "start")
            bad.start = value;
        else
            bad.stop = value;
        const dreemexport::Night good{"2021-05-02T23:00:00", "2021-05-03T06:00:00", "[REM]"};
        const QString path = write({bad, good});
        LogCapture log;
        QCOMPARE(m_h.fixture->importFiles({path}), 1);
        QCOMPARE(m_h.loader->results, QList<int>{1});
        QCOMPARE(fileimport::warningsNaming(log, {"Dreem", "columns"}),
                 QStringList{QStringLiteral("DreemLoader::readSessions: %1 row 1 (line 4) could not be read whole: %2")
                                 .arg(path, reason)});
        QCOMPARE(m_h.fixture->skippedFiles().size(), 1);
        QVERIFY(!session(QDateTime::fromString("2021-05-01T23:10:00", Qt::ISODate)));
        QVERIFY(session(QDateTime::fromString(good.start, Qt::ISODate)));
    }

    // Files refused whole, with what they log.
    void refusedFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("warning");

        QTest::newRow("zip archive") << "dreem.csv" << QByteArray("PK\x03\x04rest") << "zip archive";
        QTest::newRow("only comments") << "dreem.csv" << QByteArray("# a\n#b\n") << "no header row";
        QTest::newRow("not a .csv name") << "dreem.txt" << dreemexport::text({}) << QString();
    }
    void refusedFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, warning);

        const QString path = m_h.dir->filePath(name);
        QVERIFY(fileimport::writeText(path, content));
        LogCapture log;
        QCOMPARE(import(path), 0);
        QCOMPARE(m_h.loader->results, QList<int>{-1});
        QCOMPARE(nights(), 0);
        const QStringList warnings = fileimport::warningsNaming(log, {"Dreem", "columns"});
        QCOMPARE(warnings.size(), warning.isEmpty() ? 0 : 1);
        if (!warning.isEmpty()) {
            QVERIFY2(warnings.first().contains(warning), qPrintable(warnings.first()));
            QVERIFY(warnings.first().contains(path));
        }
    }

    void zipArchiveAsksWhenSomeoneIsThere()
    {
        const QString path = m_h.dir->filePath(QStringLiteral("dreem.csv"));
        QVERIFY(fileimport::writeText(path, QByteArray("PK\x03\x04")));
        // Without anybody to answer, the message box logs itself.
        LogCapture log;
        QCOMPARE(m_h.loader->OpenFile(path), -1);
        QVERIFY(!Prompts::isInteractive());
        QCOMPARE(fileimport::warningsNaming(log, {"Dreem", "columns"}).size(), 1);
    }

    // A quoted field keeps its semicolons: the row keeps its columns.
    void quotedFieldKeepsItsSeparator()
    {
        QByteArray text = dreemexport::text({{"2021-05-01T23:10:00", "2021-05-02T06:00:00", "[WAKE,Deep]"}});
        text.replace("\nnight;", "\n\"night; with \"\"notes\"\"; more\";");
        QVERIFY(text.contains("\"night; with"));
        const QString path = m_h.dir->filePath(QStringLiteral("quoted.csv"));
        QVERIFY(fileimport::writeText(path, text));
        LogCapture log;
        QCOMPARE(import(path), 1);
        QCOMPARE(fileimport::warningsNaming(log, {"Dreem", "columns"}), QStringList());
        QCOMPARE(m_h.loader->results, QList<int>{1});
        Session *s = session(QDateTime::fromString(QStringLiteral("2021-05-01T23:10:00"), Qt::ISODate));
        QVERIFY(s);
        QCOMPARE(s->settings().value(ch::ZeoZQ).toInt(), 93);
    }

    void nightsAlreadyHeldAddNothing()
    {
        const QString path = write({{"2021-05-01T23:10:00", "2021-05-02T06:00:00", "[WAKE,Deep]"},
                                    {"2021-05-02T23:10:00", "2021-05-03T06:00:00", "[Light]"}});
        QCOMPARE(import(path), 1);
        const auto before = m_h.fixture->snapshot();
        QCOMPARE(import(path), 1);
        QCOMPARE(m_h.loader->results, (QList<int>{2, 0}));
        QCOMPARE(m_h.fixture->snapshot(), before);
    }

    // Nights the machine refuses (older than the import cut-off) are neither stored nor counted.
    void refusedNightsAreNotCounted()
    {
        m_h.fixture->profile()->session->setIgnoreOlderSessions(true);
        m_h.fixture->profile()->session->setIgnoreOlderSessionsDate(QDate(2021, 5, 2));
        QCOMPARE(import(write({{"2021-04-20T23:10:00", "2021-04-21T06:00:00", "[WAKE]"},
                               {"2021-05-10T23:10:00", "2021-05-11T06:00:00", "[WAKE]"}})),
                 1);
        QCOMPARE(m_h.loader->results, QList<int>{1});
        QCOMPARE(nights(), 1);
    }
};

QUILM_TEST_GUILESS_MAIN(TestDreemLoader)
#include "tst_dreemLoader.moc"
