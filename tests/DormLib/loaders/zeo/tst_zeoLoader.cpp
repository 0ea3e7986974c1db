// ZEO exports imported as the window's file import runs them: nights, stage runs, figures,
// quoting, the real export of a ZEO sleep manager, and imports that must add nothing.

#include "DormLib/loaders/zeo/zeoLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"

#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/sleepstage/fileImport.h"
#include "support/sleepstage/fileLoaderHarness.h"
#include "support/storedProfile.h"
#include "support/testFiles.h"
#include "support/testMain.h"
#include "support/zeo/zeoExport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const int kSleepStage = 0x2000;

qint64 localSecs(const QDate &date, const QTime &time)
{
    return QDateTime(date, time).toSecsSinceEpoch();
}

} // namespace

class TestZeoLoader : public QObject
{
    Q_OBJECT

    fileimport::Harness<ZEOLoader> m_h;

    QString write(const QList<zeoexport::Night> &nights, const QString &name = QStringLiteral("zeo.csv"))
    {
        const QString path = m_h.dir->filePath(name);
        return zeoexport::write(path, nights) ? path : QString();
    }
    int import(const QString &path) { return m_h.import({path}); }
    Machine *machine() const { return m_h.fixture->machine(QString()); }
    Session *session(qint64 id) const
    {
        Machine *m = machine();
        return m ? m->SessionExists(SessionID(id)) : nullptr;
    }
    int nights() const { return m_h.fixture->scalar(QStringLiteral("SELECT COUNT(*) FROM sessions")); }

private slots:
    void initTestCase() { StoredProfile::prepareProcess(); }
    void cleanupTestCase() { StoredProfile::finishProcess(); }

    void init() { QVERIFY(m_h.open()); }
    void cleanup() { m_h.close(); }

    void nightWithFiguresAndRuns()
    {
        zeoexport::Night night{QStringLiteral("12/31/2011 23:05"), QStringLiteral("1 2 0 4 4")};
        night.zq = "81";
        night.morningFeel = "4";
        QCOMPARE(import(write({night})), 1);
        QCOMPARE(m_h.loader->results, QList<int>{1});

        const qint64 id = localSecs(QDate(2011, 12, 31), QTime(23, 5));
        Machine *m = machine();
        QVERIFY(m);
        QCOMPARE(m->loaderName(), QStringLiteral("ZEO"));
        QCOMPARE(m->type(), MT_SLEEPSTAGE);
        Session *s = session(id);
        QVERIFY(s);
        QCOMPARE(s->first(), id * 1000);
        QCOMPARE(s->last(), id * 1000 + 150000);
        const QHash<ChannelID, QVariant> &set = s->settings();
        QCOMPARE(set.value(ch::ZeoZQ).toInt(), 81);
        QCOMPARE(set.value(ch::TimeToZ).toInt(), 12);
        QCOMPARE(set.value(ch::TimeInWake).toInt(), 5);
        QCOMPARE(set.value(ch::TimeInREM).toInt(), 90);
        QCOMPARE(set.value(ch::TimeInLight).toInt(), 200);
        QCOMPARE(set.value(ch::TimeInDeep).toInt(), 60);
        QCOMPARE(set.value(ch::Awakenings).toInt(), 2);
        QCOMPARE(set.value(ch::MorningFeel).toInt(), 4);
        // A 0 epoch leaves a gap: each run ends repeating its last stage where it ends.
        QCOMPARE(fileimport::runs(s, kSleepStage, id * 1000), (QStringList{"0:-1 30:-2 60:-2", "90:-4 120:-4 150:-4"}));

        // What was stored reads back the same after the next start.
        QVERIFY(m_h.fixture->reopen());
        QCOMPARE(fileimport::runs(session(id), kSleepStage, id * 1000),
                 (QStringList{"0:-1 30:-2 60:-2", "90:-4 120:-4 150:-4"}));
    }

    // Stage codes and graph texts: (graph, runs, length in epochs, "unknown sleep stage" warnings).
    void graphs_data()
    {
        QTest::addColumn<QString>("graph");
        QTest::addColumn<QStringList>("runs");
        QTest::addColumn<int>("epochs");
        QTest::addColumn<int>("warnings");

        QTest::newRow("stage 6 between light and deep") << "3 6" << QStringList{"0:-3 30:-3.75 60:-3.75"} << 2 << 0;
        QTest::newRow("stage 5 is unknown, its time passes") << "1 5 1" << QStringList{"0:-1 60:-1 90:-1"} << 3 << 1;
        QTest::newRow("text is no stage") << "2 x" << QStringList{"0:-2 60:-2"} << 2 << 1;
        QTest::newRow("blanks at the ends removed") << "  1 3 " << QStringList{"0:-1 30:-3 60:-3"} << 2 << 0;
        QTest::newRow("two blanks make an empty epoch") << "1  3" << QStringList{"0:-1 60:-3 90:-3"} << 3 << 1;
        QTest::newRow("empty graph") << "" << QStringList{} << 1 << 1;
        QTest::newRow("leading gap") << "0 0 2" << QStringList{"60:-2 90:-2"} << 3 << 0;
    }
    void graphs()
    {
        QFETCH(QString, graph);
        QFETCH(QStringList, runs);
        QFETCH(int, epochs);
        QFETCH(int, warnings);

        const QString path = write({{QStringLiteral("2012-03-04 22:00:00"), graph}});
        LogCapture log;
        QCOMPARE(import(path), 1);
        int unknown = 0;
        for (const QString &line : log.texts(QtWarningMsg))
            unknown += line.contains(QStringLiteral("unknown sleep stage")) ? 1 : 0;
        QCOMPARE(unknown, warnings);
        const qint64 id = localSecs(QDate(2012, 3, 4), QTime(22, 0));
        Session *s = session(id);
        QVERIFY(s);
        QCOMPARE(s->last() - s->first(), qint64(epochs) * 30000);
        QCOMPARE(fileimport::runs(s, kSleepStage, id * 1000), runs);
    }

    // Which rows give a night: the two forms of a start, and the figures that must be numbers. A
    // row without a start is a day without a recording; a row whose start or figures cannot be
    // read is named with its file and row and noted for the run's summary. The next row's night
    // is imported either way.
    void rows_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("zq");
        QTest::addColumn<QString>("morningFeel");
        QTest::addColumn<bool>("imported");
        QTest::addColumn<QString>("damage");

        QTest::newRow("month first, minutes") << "12/31/2011 23:05"
                                              << "70"
                                              << "3" << true << "";
        QTest::newRow("ISO with seconds, same night") << "2011-12-31 23:05:00"
                                                      << "70"
                                                      << "3" << true << "";
        QTest::newRow("ISO without seconds")
            << "2011-12-31 23:05"
            << "70"
            << "3" << false << "its start of night \"2011-12-31 23:05\" is no date and time";
        QTest::newRow("a month 0") << "0/21/2011 23:05"
                                   << "70"
                                   << "3" << false << "its start of night \"0/21/2011 23:05\" is no date and time";
        QTest::newRow("no start") << ""
                                  << "70"
                                  << "3" << false << "";
        QTest::newRow("empty ZQ") << "12/31/2011 23:05"
                                  << ""
                                  << "3" << false << "its ZQ \"\" is not a whole number";
        QTest::newRow("fraction in ZQ") << "12/31/2011 23:05"
                                        << "70.5"
                                        << "3" << false << "its ZQ \"70.5\" is not a whole number";
        QTest::newRow("empty morning feel is 0") << "12/31/2011 23:05"
                                                 << "70"
                                                 << "" << true << "";
    }
    void rows()
    {
        QFETCH(QString, start);
        QFETCH(QString, zq);
        QFETCH(QString, morningFeel);
        QFETCH(bool, imported);
        QFETCH(QString, damage);

        zeoexport::Night night{start, QStringLiteral("3 3")};
        night.zq = zq;
        night.morningFeel = morningFeel;
        const QString path = write({night, {QStringLiteral("01/02/2012 23:00"), QStringLiteral("2 2")}});
        LogCapture log;
        QCOMPARE(m_h.fixture->importFiles({path}), 1);
        QCOMPARE(m_h.loader->results, QList<int>{imported ? 2 : 1});
        Session *s = session(localSecs(QDate(2011, 12, 31), QTime(23, 5)));
        QCOMPARE(s != nullptr, imported);
        if (s)
            QCOMPARE(s->settings().value(ch::MorningFeel).toInt(), morningFeel.toInt());
        const QStringList warnings = fileimport::warningsNaming(log, {"ZEOLoader", "columns"});
        if (damage.isEmpty()) {
            QCOMPARE(warnings, QStringList());
            QVERIFY(m_h.fixture->skippedFiles().isEmpty());
        } else {
            QCOMPARE(warnings,
                     QStringList{QStringLiteral("ZEOLoader::readSessions: %1 row 1 (line 2) could not be "
                                                "read whole: %2")
                                     .arg(path, damage)});
            QCOMPARE(m_h.fixture->skippedFiles().size(), 1);
            QCOMPARE(m_h.fixture->skippedFiles().first().path, path);
            QCOMPARE(m_h.fixture->skippedFiles().first().reason, QStringLiteral("row 1 (line 2): ") + damage);
        }
    }

    // Notes with commas inside quotation marks stay one field: the row and those after it import
    // with their own figures.
    void quotedNotes()
    {
        zeoexport::Night first{QStringLiteral("07/01/2012 22:20"), QStringLiteral("1 3")};
        first.notes = QStringLiteral("Slept late, woke twice, \"rested\" anyway");
        first.zq = "69";
        zeoexport::Night second{QStringLiteral("07/02/2012 22:10"), QStringLiteral("2 4")};
        second.notes = QStringLiteral("a, b");
        second.zq = "75";
        const QString path = write({first, second});
        QVERIFY(QFile(path).size() > 0);

        LogCapture log;
        QCOMPARE(import(path), 1);
        QCOMPARE(fileimport::warningsNaming(log, {"ZEOLoader", "columns"}), QStringList());
        QCOMPARE(m_h.loader->results, QList<int>{2});
        Session *a = session(localSecs(QDate(2012, 7, 1), QTime(22, 20)));
        Session *b = session(localSecs(QDate(2012, 7, 2), QTime(22, 10)));
        QVERIFY(a && b);
        QCOMPARE(a->settings().value(ch::ZeoZQ).toInt(), 69);
        QCOMPARE(b->settings().value(ch::ZeoZQ).toInt(), 75);
        QCOMPARE(b->settings().value(ch::TimeInDeep).toInt(), 60);
    }

    // A second import of the same file, or a file naming a night twice, adds nothing.
    void nightsAlreadyHeldAddNothing()
    {
        const QString path = write({{QStringLiteral("03/01/2012 23:00"), QStringLiteral("1 2 3")},
                                    {QStringLiteral("03/02/2012 23:00"), QStringLiteral("3 3")},
                                    {QStringLiteral("2012-03-02 23:00:00"), QStringLiteral("4 4")}});
        QCOMPARE(import(path), 1);
        QCOMPARE(m_h.loader->results, QList<int>{2});
        // The first row of a night wins.
        Session *s = session(localSecs(QDate(2012, 3, 2), QTime(23, 0)));
        QVERIFY(s);
        QCOMPARE(fileimport::runs(s, kSleepStage, s->first()), QStringList{"0:-3 30:-3 60:-3"});
        const auto before = m_h.fixture->snapshot();

        QCOMPARE(import(path), 1);
        QCOMPARE(m_h.loader->results, (QList<int>{2, 0}));
        QCOMPARE(m_h.fixture->snapshot(), before);
    }

    // Nights the machine refuses (older than the import cut-off) are neither stored nor counted.
    void refusedNightsAreNotCounted()
    {
        m_h.fixture->profile()->session->setIgnoreOlderSessions(true);
        m_h.fixture->profile()->session->setIgnoreOlderSessionsDate(QDate(2012, 3, 2));
        const QString path = write({{QStringLiteral("02/20/2012 23:00"), QStringLiteral("1 2 3")},
                                    {QStringLiteral("03/05/2012 23:00"), QStringLiteral("3 3")}});
        QCOMPARE(import(path), 1);
        QCOMPARE(m_h.loader->results, QList<int>{1});
        QCOMPARE(nights(), 1);
        QVERIFY(!session(localSecs(QDate(2012, 2, 20), QTime(23, 0))));
        QVERIFY(session(localSecs(QDate(2012, 3, 5), QTime(23, 0))));
    }

    // Files refused whole: the run stops there and stores nothing of them.
    void refusedFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("warning");

        QTest::newRow("not a .csv name") << "zeo.txt" << zeoexport::text({{"03/01/2012 23:00", "1"}}) << QString();
        QTest::newRow("empty file") << "empty.CSV" << QByteArray("\n\n") << "no header row";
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
        if (!warning.isEmpty()) {
            QCOMPARE(fileimport::warningsNaming(log, {"ZEOLoader", "columns"}).size(), 1);
            QVERIFY(fileimport::warningsNaming(log, {"ZEOLoader", "columns"}).first().contains(warning));
            QVERIFY(fileimport::warningsNaming(log, {"ZEOLoader", "columns"}).first().contains(path));
        }
    }

    // The export of a real ZEO sleep manager: every night with a start, with every epoch of its
    // graph; its quoted notes hold commas.
    void realExport()
    {
        const QString path = testfiles::realDataDir() + QStringLiteral("/zeo-myzeo-export/zeodata.csv");
        if (!QFile::exists(path))
            QSKIP("the real ZEO export is not there");

        // The figures, read from the raw file with a reader of its own: standard quoting.
        QFile raw(path);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(raw.readAll());
        QList<QStringList> records;
        QStringList fields;
        QString field;
        bool inQuotes = false;
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (inQuotes) {
                if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"')
                    field += text.at(++i);
                else if (c == u'"')
                    inQuotes = false;
                else
                    field += c;
            } else if (c == u'"') {
                inQuotes = true;
            } else if (c == u',') {
                fields.append(std::exchange(field, {}));
            } else if (c == u'\n') {
                fields.append(std::exchange(field, {}));
                records.append(std::exchange(fields, {}));
            } else if (c != u'\r') {
                field += c;
            }
        }
        const QStringList header = records.takeFirst();
        const int startColumn = int(header.indexOf(QStringLiteral("Start of Night")));
        const int graphColumn = int(header.indexOf(QStringLiteral("Detailed Sleep Graph")));
        QVERIFY(startColumn >= 0 && graphColumn >= 0);
        int withStart = 0;
        qint64 epochs = 0;
        for (const QStringList &r : std::as_const(records)) {
            QCOMPARE(r.size(), header.size());
            if (r.at(startColumn).isEmpty())
                continue;
            ++withStart;
            epochs += r.at(graphColumn).split(u' ', Qt::SkipEmptyParts).size();
        }
        QCOMPARE(records.size(), 167);
        QCOMPARE(withStart, 160);
        QCOMPARE(epochs, qint64(138159));

        QCOMPARE(import(path), 1);
        QCOMPARE(m_h.loader->results, QList<int>{160});
        QCOMPARE(nights(), 160);
        // Every night is as long as its epochs.
        QCOMPARE(qint64(m_h.fixture->scalar(QStringLiteral("SELECT SUM(end_time - start_time) / 30000 FROM sessions"))),
                 epochs);
        const auto before = m_h.fixture->snapshot();
        QCOMPARE(import(path), 1);
        QCOMPARE(m_h.loader->results, (QList<int>{160, 0}));
        QCOMPARE(m_h.fixture->snapshot(), before);
    }
};

QUILM_TEST_GUILESS_MAIN(TestZeoLoader)
#include "tst_zeoLoader.moc"
